/*
 * Draws shapes and labels with a QPainter, dropping or cutting what lies outside the device's
 * visible area, and keeps shaped text across repaints in a GlyphCache. Each QPainterCanvas starts
 * a cache pass in its constructor. setFont picks the font's text map, and shaped() first tries the
 * step that the last long repaint recorded at the cursor (next), then falls back to a lookup
 * (find) that shapes new texts. Entries that were only measured may be bare, so textOut and
 * outlineText call drawing() to shape them again. beginPass bounds the cache's bytes by clearing
 * it or through letGo, and dib bitmaps are turned into QImages for the painter.
 */
#include "drawing/qtcanvas.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>

#include <cstring>

namespace pm {

namespace {
QColor qc(Rgb c) {
    return QColor(c.r, c.g, c.b);
}
QPointF qp(Pt p) {
    return QPointF(p.x, p.y);
}
QString qstr(std::u16string_view s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// The memory of a cache entry without its glyphs: the node and its text.
std::size_t nodeBytes(std::size_t textSize) {
    // An estimate, not a measurement: the map node plus 32, and for texts longer than seven code
    // units two bytes per unit plus 16. letGo keeps exactly this much for a stripped entry.
    return sizeof(GlyphCache::PerFont::value_type) + 32 + (textSize > 7 ? 2 * textSize + 16 : 0);
}

// An empty list gives a null rectangle; a single point gives a rectangle of zero size at that
// point.
QRectF boundsOf(const std::vector<Pt>& points) {
    if (points.empty())
        return {};
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Pt& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}
} // namespace

// Liang–Barsky clipping of segment a–b to r: t0 and t1 bound, as fractions from a, the part that
// lies inside each side. For r from (0,0) to (10,10) with a = (-5,5) and b = (5,5), the left side
// gives t = 0.5, so a becomes (0,5) and b stays. A segment parallel to a side and outside it, or
// one whose t0 passes t1, returns false with a and b unchanged.
bool clipSegment(const QRectF& r, QPointF& a, QPointF& b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // a is overwritten first, so b is computed from the saved start.
    const QPointF a0 = a;
    a = a0 + QPointF(dx, dy) * t0;
    b = a0 + QPointF(dx, dy) * t1;
    return true;
}

// The entries, the kept raw fonts that compact entries point at, and the recorded orders that
// point at entries are all dropped together, so no pointer outlives what it names.
void GlyphCache::clear() {
    fonts_.clear();
    rawFonts_.clear();
    order_.clear();
    recording_.clear();
    size_ = 0;
    bytes_ = 0;
}

// Two ages apply. An entry used (measured) since olderThan but not drawn since then is stripped to
// its width and marked bare. An entry not used since then is erased. bytes_ falls by what each
// change frees, counted with the same estimates that added it.
void GlyphCache::letGo(std::uint32_t olderThan) {
    for (auto& [key, texts] : fonts_)
        for (auto it = texts.begin(); it != texts.end();) {
            Shaped& s = it->second;
            if (s.used >= olderThan && s.drawn < olderThan && !s.bare) {
                // Measured but not drawn lately: the width stays, the glyphs and outline
                // stamps go until it is drawn again.
                const std::size_t kept = nodeBytes(it->first.size());
                bytes_ -= s.bytes - kept;
                s.bytes = std::uint32_t(kept);
                s.glyphs.reset();
                s.runs.reset();
                s.outlines.reset();
                s.count = 0;
                s.font = nullptr;
                s.bare = true;
            }
            // An entry stripped just above has been used lately, so it stays.
            if (s.used >= olderThan) {
                ++it;
                continue;
            }
            bytes_ -= it->second.bytes;
            --size_;
            it = texts.erase(it);
        }
    order_.clear(); // it may point at what went
    recording_.clear();
}

// The swap keeps the order of the last long repaint. With 1000 recorded steps, a pass of 300
// leaves them, while one of 500 or more replaces them; an empty order is always replaced. Past
// bound_ the whole cache goes. Past keep_, a sweep runs at most every 16 passes and only after the
// fourth, dropping what the last four passes did not touch.
void GlyphCache::beginPass() {
    ++pass_;
    // The order of the last long repaint; a short one (the element being drawn, laid over the
    // bitmap) leaves it as it is.
    if (recording_.size() >= order_.size() / 2)
        order_.swap(recording_);
    recording_.clear();
    if (bytes_ > bound_) {
        clear(); // a drawing whose texts alone pass the bound
        return;
    }
    // Now and then, not on every repaint: the texts of the last few repaints stay.
    if (bytes_ > keep_ && pass_ > 4 && pass_ - sweptAt_ >= 16) {
        letGo(pass_ - 4);
        sweptAt_ = pass_;
    }
}

// A font key not met before gets an empty map.
GlyphCache::PerFont& GlyphCache::forFont(const QFont& font) {
    return fonts_[font.key()];
}

std::size_t GlyphCache::outlineStamps() const {
    std::size_t n = 0;
    for (const auto& [key, texts] : fonts_)
        for (const auto& [text, shaped] : texts)
            n += shaped.outlines ? shaped.outlines->count() : 0;
    return n;
}

namespace {
// The glyphs of one run on one baseline, each x exact as a float: the compact form.
bool compactable(const QList<QGlyphRun>& runs) {
    // True only for a single run whose positions match its glyphs one for one, all on one y, with
    // every coordinate unchanged by a round trip through float. Only then can shapeInto keep the x
    // values as floats with a single baseline.
    if (runs.size() != 1)
        return false;
    const QList<QPointF> positions = runs[0].positions();
    if (positions.size() != runs[0].glyphIndexes().size())
        return false;
    for (const QPointF& p : positions)
        if (p.y() != positions[0].y() || double(float(p.x())) != p.x() ||
            double(float(p.y())) != p.y())
            return false;
    return true;
}
} // namespace

// Equal raw fonts are kept once and found by a linear search. Each QRawFont lives in its own
// allocation, so growing rawFonts_ leaves the returned pointer valid until clear().
const QRawFont* GlyphCache::keptFont(const QRawFont& font) {
    for (const auto& kept : rawFonts_)
        if (*kept == font)
            return kept.get();
    rawFonts_.push_back(std::make_unique<QRawFont>(font));
    return rawFonts_.back().get();
}

// The compact form keeps count glyph indexes followed by count floats stored as their bits, and
// this rebuilds one QGlyphRun from them at the shared baseline. Entries without a font give their
// stored runs, or none when bare.
QList<QGlyphRun> GlyphCache::Shaped::asRuns() const {
    if (!font)
        return runs ? *runs : QList<QGlyphRun>();
    QList<quint32> indexes(count);
    QList<QPointF> positions(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        float x;
        std::memcpy(&x, &glyphs[count + i], sizeof x);
        indexes[i] = glyphs[i];
        positions[i] = QPointF(x, baseline);
    }
    QGlyphRun run;
    run.setRawFont(*font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    run.setFlags(flags);
    return {run};
}

// Lays the text out as one line with no width limit, so its width is the line's rounded advance,
// or 0 when no line was made. Returns the estimated bytes stored: 200 plus 28 per glyph for each
// stored run, or 16 plus 8 per glyph (an index and a float) for the compact form. The caller adds
// this to the entry's and the cache's counts.
std::size_t GlyphCache::shapeInto(Shaped& s, const QFont& font, std::u16string_view text) {
    QTextLayout layout(qstr(text), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    s.width = line.isValid() ? qRound(line.horizontalAdvance()) : 0;
    s.bare = false;
    ++shapings_;
    if (!compactable(runs)) {
        // Per run its font, glyphs and positions.
        s.runs = std::make_unique<QList<QGlyphRun>>(runs);
        std::size_t bytes = 0;
        for (const QGlyphRun& run : runs)
            bytes += 200 + 28 * std::size_t(run.glyphIndexes().size());
        return bytes;
    }
    const QGlyphRun& run = runs[0];
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    s.count = std::uint32_t(indexes.size());
    s.flags = run.flags();
    s.font = keptFont(run.rawFont());
    s.baseline = s.count ? float(positions[0].y()) : 0;
    // The indexes fill the first count slots and the x positions, as float bits, fill the second
    // count slots.
    s.glyphs = std::make_unique<std::uint32_t[]>(2 * std::size_t(s.count));
    for (std::uint32_t i = 0; i < s.count; ++i) {
        const float x = float(positions[i].x());
        s.glyphs[i] = indexes[i];
        std::memcpy(&s.glyphs[s.count + i], &x, sizeof x);
    }
    return 16 + 8 * std::size_t(s.count);
}

// Marks the entry as drawn in this pass. A bare entry, stripped by letGo, is shaped again and its
// bytes are counted anew.
void GlyphCache::drawing(Shaped& s, const QFont& font, std::u16string_view text) {
    s.drawn = pass_;
    if (!s.bare)
        return;
    const std::size_t n = shapeInto(s, font, text);
    s.bytes += std::uint32_t(n);
    bytes_ += n;
}

std::size_t GlyphCache::bareTexts() const {
    std::size_t n = 0;
    for (const auto& [key, texts] : fonts_)
        for (const auto& [text, shaped] : texts)
            n += shaped.bare;
    return n;
}

// A text missing from the font's map is shaped at once and counted in size_ and bytes_. texts
// records the owning map, so next can tell the same text in different fonts apart. Every entry
// found is marked used and appended to recording_, which beginPass may turn into the next order.
GlyphCache::Found GlyphCache::find(PerFont& texts, const QFont& font, std::u16string_view text) {
    auto it = texts.find(text);
    if (it == texts.end()) {
        Shaped s;
        s.bytes = std::uint32_t(nodeBytes(text.size()) + shapeInto(s, font, text));
        ++size_;
        bytes_ += s.bytes;
        s.texts = &texts;
        it = texts.emplace(std::u16string(text), std::move(s)).first;
    }
    it->second.used = pass_;
    recording_.push_back(&*it);
    return {&it->first, &it->second};
}

// cursor walks order_, the requests of the last long repaint, and a step at the cursor for this
// map and text is served without a lookup. Otherwise find serves the request and the cursor jumps
// past a matching step up to eight ahead. If one element was removed and the request sits at
// cursor + 1, the cursor moves by two; a request with no match leaves it where it is.
GlyphCache::Found GlyphCache::next(PerFont& texts, const QFont& font, std::u16string_view text,
                                   std::size_t& cursor) {
    if (cursor < order_.size()) {
        // The entries a few requests ahead are fetched while this one is served.
        if (cursor + 8 < order_.size()) {
            __builtin_prefetch(order_[cursor + 8]);
            __builtin_prefetch(reinterpret_cast<const char*>(order_[cursor + 8]) + 64);
        }
        if (cursor + 4 < order_.size())
            __builtin_prefetch(order_[cursor + 4]->first.data());
        const Step step = order_[cursor];
        if (step->second.texts == &texts && step->first == text) {
            ++cursor;
            step->second.used = pass_;
            recording_.push_back(step);
            return {&step->first, &step->second};
        }
    }
    const Found found = find(texts, font, text);
    // An element added or removed shifts the order: find the place again a little ahead.
    for (std::size_t k = 0; k < 8 && cursor + k < order_.size(); ++k)
        if (&order_[cursor + k]->second == found.shaped) {
            cursor += k + 1;
            break;
        }
    return found;
}

// Without a shared cache the canvas uses its own. visible_ is the device rectangle mapped back
// into the painter's coordinates. It stays empty when the transform cannot be inverted or the
// device has no size, and an empty visible_ turns off every cull and clip below.
QPainterCanvas::QPainterCanvas(QPainter& painter, GlyphCache* cache, bool textAsText)
    : p_(painter), cache_(cache ? cache : &ownCache_), textAsText_(textAsText) {
    cache_->beginPass();
    // Lines land on whole pixels as on the screen of old; only text is smoothed.
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    if (const QPaintDevice* dev = p_.device()) {
        bool invertible = false;
        const QTransform back = p_.combinedTransform().inverted(&invertible);
        if (invertible && dev->width() > 0 && dev->height() > 0)
            visible_ = back.mapRect(QRectF(0, 0, dev->width(), dev->height()));
    }
    // The painter's pen and brush are brought to the canvas's recorded state before anything is
    // drawn.
    strokePen();
    applyBrush();
}

// A shape is missed when its bounds do not meet the visible area, after widening them by the pen
// width plus two pixels so that thick strokes still count. With no visible area nothing is missed.
bool QPainterCanvas::missed(const QRectF& bounds) const {
    if (visible_.isEmpty())
        return false;
    const double m = penWidth_ + 2;
    return !visible_.intersects(bounds.adjusted(-m, -m, m, m));
}

// The painter's pen is set only when the kind of pen, its colour or its width changed since the
// last set. textPen and noPen share penUse_, so switching between kinds always sets the pen again.
void QPainterCanvas::strokePen() {
    if (penUse_ == PenUse::Stroke && painterPen_ == pen_ && painterWidth_ == penWidth_)
        return;
    p_.setPen(QPen(qc(pen_), penWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    penUse_ = PenUse::Stroke;
    painterPen_ = pen_;
    painterWidth_ = penWidth_;
}

void QPainterCanvas::textPen() {
    if (penUse_ == PenUse::Text && painterPen_ == text_)
        return;
    p_.setPen(qc(text_));
    penUse_ = PenUse::Text;
    painterPen_ = text_;
}

void QPainterCanvas::noPen() {
    if (penUse_ == PenUse::None)
        return;
    p_.setPen(Qt::NoPen);
    penUse_ = PenUse::None;
}

// The brush is handled the same way, tracked in brushUse_ and painterBrush_.
void QPainterCanvas::solidBrush(Rgb color) {
    if (brushUse_ == BrushUse::Solid && painterBrush_ == color)
        return;
    p_.setBrush(qc(color));
    brushUse_ = BrushUse::Solid;
    painterBrush_ = color;
}

// Sets the recorded solid brush, or removes the painter's brush when no solid brush was set.
void QPainterCanvas::applyBrush() {
    if (brushSolid_) {
        solidBrush(brush_);
    } else if (brushUse_ != BrushUse::None) {
        p_.setBrush(Qt::NoBrush);
        brushUse_ = BrushUse::None;
    }
}

// Only records the pen, with a width of at least one. strokePen hands it to the painter when a
// shape is drawn.
void QPainterCanvas::setPen(Rgb color, int width) {
    pen_ = color;
    penWidth_ = width < 1 ? 1 : width;
}

void QPainterCanvas::setBrush(Rgb color) {
    brush_ = color;
    brushSolid_ = true;
}

// Fills the single scratch_ polygon, which is reused across shapes; the returned reference stays
// good until the next call.
const QPolygonF& QPainterCanvas::points(const std::vector<Pt>& points) {
    scratch_.clear();
    scratch_.reserve(qsizetype(points.size()));
    for (const Pt& p : points)
        scratch_.append(qp(p));
    return scratch_;
}

// With a visible area, a segment with an end outside the widened area is cut to it first, and a
// segment wholly outside is dropped.
void QPainterCanvas::line(Pt a, Pt b) {
    QPointF from = qp(a), to = qp(b);
    if (!visible_.isEmpty()) {
        // Cut the segment to the visible area widened by the pen, so that lines a million
        // pixels long at high zoom cost what their visible part costs.
        const double m = penWidth_ + 2;
        const QRectF area = visible_.adjusted(-m, -m, m, m);
        if (!area.contains(from) || !area.contains(to)) {
            if (!clipSegment(area, from, to))
                return;
        }
    }
    strokePen();
    p_.drawLine(from, to);
}

void QPainterCanvas::polyline(const std::vector<Pt>& points) {
    if (missed(boundsOf(points)))
        return;
    strokePen();
    p_.drawPolyline(this->points(points));
}

void QPainterCanvas::rectangle(Pt a, Pt b) {
    const QRectF r = QRectF(qp(a), qp(b)).normalized();
    if (missed(r))
        return;
    // Only an unfilled rectangle is split into sides; a filled one is drawn whole because its
    // inside must be painted.
    if (!brushSolid_ && !visible_.isEmpty() && !visible_.contains(r)) {
        // An outline reaching past the visible area: its four sides, each cut to it.
        line({r.left(), r.top()}, {r.right(), r.top()});
        line({r.right(), r.top()}, {r.right(), r.bottom()});
        line({r.right(), r.bottom()}, {r.left(), r.bottom()});
        line({r.left(), r.bottom()}, {r.left(), r.top()});
        return;
    }
    strokePen();
    applyBrush();
    p_.drawRect(r);
}

void QPainterCanvas::ellipse(Pt a, Pt b) {
    const QRectF r = QRectF(qp(a), qp(b)).normalized();
    if (missed(r))
        return;
    strokePen();
    applyBrush();
    p_.drawEllipse(r);
}

void QPainterCanvas::bezier(Pt p0, Pt c1, Pt c2, Pt p3) {
    if (missed(boundsOf({p0, c1, c2, p3}))) // a Bezier curve stays inside its control points
        return;
    QPainterPath path(qp(p0));
    path.cubicTo(qp(c1), qp(c2), qp(p3));
    strokePen();
    p_.strokePath(path, p_.pen());
}

// Filled without an outline, in brush_'s colour.
void QPainterCanvas::fillPolygon(const std::vector<Pt>& points) {
    if (missed(boundsOf(points)))
        return;
    noPen();
    solidBrush(brush_);
    p_.drawPolygon(this->points(points));
}

// A negative height is the pixel size itself. A positive height is a cell height, turned into a
// pixel size through the face's ascent plus descent at 100 pixels. Zero keeps the default size.
// Example: height 20 with ascent plus descent of 120 at 100 pixels gives 20 × 100 / 120 + 0.5 =
// 17.17, so 17.
QFont qtFont(const LabelFont& font, int height) {
    QFont f(qstr(font.face));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    if (height < 0) {
        f.setPixelSize(-height);
    } else if (height > 0) {
        // A cell height includes the internal leading: scale by the face's own proportions.
        f.setPixelSize(100);
        const QFontMetricsF m(f);
        const double cell = m.ascent() + m.descent();
        f.setPixelSize(std::max(1, int(height * 100.0 / (cell > 0 ? cell : 100.0) + 0.5)));
    }
    return f;
}

void QPainterCanvas::setFont(const LabelFont& font, int height, int escapement) {
    // Rotated label fonts are never underlined or struck out.
    const bool lines = escapement == 0;
    // The underline and strikeout parts compare against font_'s own flags, so turning a label from
    // upright to rotated counts as a change when the spec has either flag.
    const bool same = fontSet_ && height == fontHeight_ && font.face == fontSpec_.face &&
                      font.bold == fontSpec_.bold && font.italic == fontSpec_.italic &&
                      (lines && font.underline) == font_.underline() &&
                      (lines && font.strikeout) == font_.strikeOut();
    // This is kept even when the font stays the same, as the escapement alone makes no new QFont.
    escapement_ = escapement;
    if (same)
        return;
    font_ = qtFont(font, height);
    font_.setUnderline(lines && font.underline);
    font_.setStrikeOut(lines && font.strikeout);
    metrics_.emplace(font_);
    height_ = metrics_->height();
    texts_ = &cache_->forFont(font_);
    // The one-entry memo in shaped() belongs to the previous font's map.
    lastShaped_ = nullptr;
    fontSpec_ = font;
    fontHeight_ = height;
    fontSet_ = true;
}

// A text asked for twice in a row, as by textExtent and then textOut, is served from lastShaped_.
// Otherwise the cache follows order_, the cursor, for this font.
GlyphCache::Shaped& QPainterCanvas::shaped(std::u16string_view text) {
    if (lastShaped_ && text == *lastText_)
        return *lastShaped_;
    if (!texts_)
        texts_ = &cache_->forFont(font_);
    const GlyphCache::Found found = cache_->next(*texts_, font_, text, order_);
    lastText_ = found.text;
    lastShaped_ = found.shaped;
    return *lastShaped_;
}

// Metrics are made on demand when no setFont has run yet.
int QPainterCanvas::textHeight() {
    if (!metrics_) {
        metrics_.emplace(font_);
        height_ = metrics_->height();
    }
    return height_;
}

// An empty text measures zero wide without making a cache entry.
TextSize QPainterCanvas::textExtent(std::u16string_view text) {
    return {text.empty() ? 0 : shaped(text).width, textHeight()};
}

namespace {
// Shaped glyphs with the top-left corner of their box at (x, y), turned by the escapement:
// the label's drawing and the outline stamp's coverage both come from here.
void drawRuns(QPainter& p, double x, double y, const QGlyphRun* runs, qsizetype n, int escapement) {
    // escapement is in tenths of a degree and turns negatively in the y-down device, so 900 turns
    // by -90 degrees. The painter's transform is restored afterward.
    if (escapement == 0) {
        // Upright text needs no turned coordinate system.
        for (qsizetype i = 0; i < n; ++i)
            p.drawGlyphRun(QPointF(x, y), runs[i]);
        return;
    }
    const QTransform saved = p.transform();
    p.translate(x, y);
    p.rotate(-escapement / 10.0);
    for (qsizetype i = 0; i < n; ++i)
        p.drawGlyphRun(QPointF(0, 0), runs[i]);
    p.setTransform(saved);
}

void drawShaped(QPainter& p, double x, double y, const QList<QGlyphRun>& runs, int escapement) {
    drawRuns(p, x, y, runs.constData(), runs.size(), escapement);
}
} // namespace

void QPainterCanvas::drawText(double x, double y, const GlyphCache::Shaped& s) {
    if (!s.font) {
        if (s.runs)
            drawShaped(p_, x, y, *s.runs, escapement_);
        return;
    }
    // The compact form lent to the painter as it is: no copy of the glyphs.
    const std::uint32_t n = s.count;
    // positions_ and run_ are members, reused from label to label.
    positions_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        float gx;
        std::memcpy(&gx, &s.glyphs[n + i], sizeof gx);
        positions_[i] = QPointF(gx, s.baseline);
    }
    run_.setRawFont(*s.font);
    run_.setRawData(s.glyphs.get(), positions_.data(), int(n));
    run_.setFlags(s.flags);
    drawRuns(p_, x, y, &run_, 1, escapement_);
}

// reach is the width plus the height: a square of half-side reach about (x, y) holds the text's
// box turned by any angle about its corner. The test runs before drawing(), so off-screen bare
// entries are not shaped again. With textAsText_, the string itself goes to the painter, with its
// baseline at the font's ascent, instead of the cached glyphs.
void QPainterCanvas::textOut(double x, double y, std::u16string_view text) {
    if (text.empty())
        return;
    const int height = textHeight();
    GlyphCache::Shaped& s = shaped(text);
    // Skip texts whose box (turned about its corner) misses the device.
    const double reach = s.width + height;
    if (!visible_.isEmpty() &&
        !visible_.intersects(QRectF(x - reach, y - reach, 2 * reach, 2 * reach)))
        return;
    cache_->drawing(s, font_, text);
    textPen();
    if (textAsText_) {
        const QTransform saved = p_.transform();
        p_.translate(x, y);
        if (escapement_ != 0)
            p_.rotate(-escapement_ / 10.0);
        p_.setFont(font_);
        p_.drawText(QPointF(0, metrics_->ascent()), qstr(text));
        p_.setTransform(saved);
    } else {
        drawText(x, y, s);
    }
}

// The cull square grows by three pixels on each side to cover the outline's offsets. When stamps
// can be used, the entry keeps an OutlineStamps made on first use. Its draw asks for the runs only
// when it makes a stamp, and the bytes it reports are added to the cache's count.
void QPainterCanvas::outlineText(double x, double y, std::u16string_view text, Rgb outline) {
    if (text.empty())
        return;
    const int height = textHeight();
    GlyphCache::Shaped& s = shaped(text);
    const int reach = s.width + height;
    // As textOut skips each write whose box misses the device, the outline is skipped whole.
    if (!visible_.isEmpty() &&
        !visible_.intersects(QRectF(x - reach - 3, y - reach - 3, 2 * reach + 6, 2 * reach + 6)))
        return;
    cache_->drawing(s, font_, text);
    auto* image = dynamic_cast<QImage*>(p_.device());
    // Stamps for labels of a readable size on a plain RGB32 image; anything else (a turned or
    // clipped painter, a printer, SVG, texts of hundreds of pixels at a high zoom) is written
    // 49 times.
    const bool stampable = image && !textAsText_ && image->format() == QImage::Format_RGB32 &&
                           image->devicePixelRatio() == 1.0 &&
                           p_.combinedTransform().isIdentity() && !p_.hasClipping() &&
                           p_.compositionMode() == QPainter::CompositionMode_SourceOver &&
                           reach <= 600;
    if (!stampable) {
        Canvas::outlineText(x, y, text, outline);
        return;
    }
    if (!s.outlines)
        s.outlines = std::make_unique<OutlineStamps>();
    cache_->addOutlineBytes(
        s, s.outlines->draw(
               *image, x, y, [&s] { return s.asRuns(); }, escapement_, reach, outline, drawShaped));
}

// DIB rows are stored bottom-up, so image row y reads row h - 1 - y. 24-bit pixels have their byte
// order reversed into RGB888, and palette entries of four bytes are read in reverse for red, green
// and blue. 1-bit rows are copied packed, 4-bit pixels are unpacked to one byte each with the high
// nibble first, and 8-bit rows are copied. A missing pixel pointer, a non-positive size or a
// failed allocation gives a null image.
QImage dibToQImage(const dib& d) {
    const int w = dibwidth(d), h = dibheight(d), bits = dibbitcount(d);
    if (!d.poi || w <= 0 || h <= 0)
        return {};
    QImage::Format format = bits == 24  ? QImage::Format_RGB888
                            : bits == 1 ? QImage::Format_Mono
                                        : QImage::Format_Indexed8;
    QImage img(w, h, format);
    if (img.isNull())
        return {};
    if (bits <= 8) {
        QList<QRgb> table;
        const std::uint8_t* e = dibPalette(d);
        for (int i = 0; i < dibPaletteEntries(d); ++i)
            table << qRgb(e[4 * i + 2], e[4 * i + 1], e[4 * i]);
        img.setColorTable(table);
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = d.poi + std::size_t(h - 1 - y) * std::size_t(d.bytew);
        uchar* dst = img.scanLine(y);
        switch (bits) {
        case 24:
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
            break;
        case 1:
            std::memcpy(dst, src, std::size_t((w + 7) / 8));
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                dst[x] = (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
            break;
        default:
            std::memcpy(dst, src, std::size_t(w));
            break;
        }
    }
    return img;
}

// sy counts from the bottom: for a DIB 100 rows high, sy = 10 and sh = 20 give a source top of 70.
// A DIB that cannot be converted returns false without drawing.
bool PainterDibDevice::stretchDIBits(int x, int y, int dw, int dh, const dib& d, int sx, int sy,
                                     int sw, int sh, RasterOp) {
    const QImage img = dibToQImage(d);
    if (img.isNull())
        return false;
    // sy counts rows from the bottom.
    const QRectF source(sx, dibheight(d) - sy - sh, sw, sh);
    p_.drawImage(QRectF(x, y, dw, dh), img, source);
    return true;
}

bool PainterDibDevice::setDIBitsToDevice(int x, int y, const dib& d) {
    const QImage img = dibToQImage(d);
    if (img.isNull())
        return false;
    p_.drawImage(QPointF(x, y), img);
    return true;
}

// A failed conversion reports NoBitmap.
DibDevice::BitmapResult PainterDibDevice::blitThroughBitmap(int x, int y, int dw, int dh,
                                                            const dib& d, int sx, int sy, int sw,
                                                            int sh, RasterOp rop) {
    return stretchDIBits(x, y, dw, dh, d, sx, sy, sw, sh, rop) ? BitmapResult::Ok
                                                               : BitmapResult::NoBitmap;
}

// The row stride is in 32-bit pixels: the image's bytes per line divided by four.
PixelSurface surfaceOf(QImage& image) {
    return {reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
            int(image.bytesPerLine() / 4)};
}

} // namespace pm
