// The screen canvas keeps the painter's pen and brush from one drawing to the next, and the
// shaped texts from one repaint to the next, most of them in a compact form of its own.
// Whatever it keeps, a repaint of every kind of element draws the pixels of a plain canvas that
// sets pen and brush for each shape and shapes each text afresh: labels in one font's run, with
// marks off the baseline, in two fonts' runs, underlined and struck out, turned, outlined.
#include "drawing/qtcanvas.h"
#include "drawing/render.h"
#include "support/elements.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pm {
namespace {

class PlainCanvas : public Canvas {
public:
    explicit PlainCanvas(QPainter& p) : p_(p) {
        p_.setRenderHint(QPainter::Antialiasing, false);
        p_.setRenderHint(QPainter::TextAntialiasing, true);
    }
    void setPen(Rgb c, int w) override {
        pen_ = c;
        width_ = w < 1 ? 1 : w;
    }
    Rgb penColor() const override { return pen_; }
    int penWidth() const override { return width_; }
    void setBrush(Rgb c) override {
        brush_ = c;
        solid_ = true;
    }
    void setBrushClear() override { solid_ = false; }
    void setBrushSolid() override { solid_ = true; }
    void line(Pt a, Pt b) override {
        stroke();
        p_.drawLine(q(a), q(b));
    }
    void polyline(const std::vector<Pt>& pts) override {
        stroke();
        p_.drawPolyline(poly(pts));
    }
    void rectangle(Pt a, Pt b) override {
        stroke();
        fill();
        p_.drawRect(QRectF(q(a), q(b)).normalized());
    }
    void ellipse(Pt a, Pt b) override {
        stroke();
        fill();
        p_.drawEllipse(QRectF(q(a), q(b)).normalized());
    }
    void bezier(Pt p0, Pt c1, Pt c2, Pt p3) override {
        QPainterPath path(q(p0));
        path.cubicTo(q(c1), q(c2), q(p3));
        stroke();
        p_.strokePath(path, p_.pen());
    }
    void fillPolygon(const std::vector<Pt>& pts) override {
        p_.setPen(Qt::NoPen);
        p_.setBrush(QColor(brush_.r, brush_.g, brush_.b));
        p_.drawPolygon(poly(pts));
    }
    void setFont(const LabelFont& f, int height, int escapement) override {
        font_ = qtFont(f, height);
        font_.setUnderline(escapement == 0 && f.underline);
        font_.setStrikeOut(escapement == 0 && f.strikeout);
        escapement_ = escapement;
    }
    TextSize textExtent(std::u16string_view t) override {
        return {t.empty() ? 0 : qRound(layout(t)->lineAt(0).horizontalAdvance()),
                QFontMetrics(font_).height()};
    }
    void setTextColor(Rgb c) override { text_ = c; }
    Rgb textColor() const override { return text_; }
    void textOut(double x, double y, std::u16string_view t) override {
        if (t.empty())
            return;
        const QList<QGlyphRun> runs = layout(t)->glyphRuns();
        p_.setPen(QColor(text_.r, text_.g, text_.b));
        if (escapement_ == 0) {
            for (const QGlyphRun& run : runs)
                p_.drawGlyphRun(QPointF(x, y), run);
            return;
        }
        p_.save();
        p_.translate(x, y);
        p_.rotate(-escapement_ / 10.0);
        for (const QGlyphRun& run : runs)
            p_.drawGlyphRun(QPointF(0, 0), run);
        p_.restore();
    }

private:
    static QPointF q(Pt p) { return {p.x, p.y}; }
    static QPolygonF poly(const std::vector<Pt>& pts) {
        QPolygonF out;
        for (const Pt& p : pts)
            out << q(p);
        return out;
    }
    void stroke() {
        p_.setPen(QPen(QColor(pen_.r, pen_.g, pen_.b), width_, Qt::SolidLine, Qt::RoundCap,
                       Qt::RoundJoin));
    }
    void fill() {
        p_.setBrush(solid_ ? QBrush(QColor(brush_.r, brush_.g, brush_.b)) : QBrush(Qt::NoBrush));
    }
    std::unique_ptr<QTextLayout> layout(std::u16string_view t) {
        auto l =
            std::make_unique<QTextLayout>(QString::fromUtf16(t.data(), qsizetype(t.size())), font_);
        l->beginLayout();
        l->createLine();
        l->endLayout();
        return l;
    }

    QPainter& p_;
    Rgb pen_ = kBlack, brush_ = kWhite, text_ = kBlack;
    int width_ = 1;
    bool solid_ = true;
    QFont font_;
    int escapement_ = 0;
};

// Every kind, some selected (their handles switch pens in between), labels in another colour
// than the lines, shapes with and without a filling brush one after the other.
struct Drawing {
    ElementList list;
    Scale scale{200, 50, u"mm"};
    MeasureSums sums;
    std::u16string unit = u"mm";

    Drawing() {
        using test::addElement;
        auto named = [](Telemente& e, std::u16string_view name, bool selected = false) {
            storename(e.name, name);
            e.selected = selected;
            return &e;
        };
        named(addElement(list, typAbstand, {20, 30}, {150, 40}, {90, 10}), u"Wand", true);
        named(addElement(list, typRechteck, {30, 70}, {120, 120}), u"Raum 1");
        named(addElement(list, typEllipse, {150, 60}, {230, 110}), u"Säule", true);
        named(addElement(list, typAbstand, {250, 150}, {200, 40}, {260, 90}), u"steil");
        Telemente* poly = named(addElement(list, typPolygon, {}, {}), u"Fläche");
        for (const Pt& p : {Pt{40, 150}, Pt{110, 140}, Pt{120, 200}, Pt{50, 210}})
            list.appendVertex(*poly, p.x, p.y);
        Telemente* path = named(addElement(list, typStrecke, {}, {}), u"Weg", true);
        for (const Pt& p : {Pt{150, 150}, Pt{190, 200}, Pt{240, 180}, Pt{280, 230}})
            list.appendVertex(*path, p.x, p.y);
        // A mark off the baseline; an arrow some faces lack (a second font's run).
        named(addElement(list, typText, {20, 250}, {}), u"Notiz ffi q\u0301 A\u2192B");
        named(addElement(list, typMassstab, {160, 250}, {260, 250}, {210, 240}), u"");
        addElement(list, typLine, {290, 20}, {340, 60});
        addElement(list, typQuadCurve, {290, 80}, {350, 120}, {360, 70});
        addElement(list, typCubicCurve, {290, 140}, {360, 190}, {300, 190}, {350, 130});
        named(addElement(list, typWinkel, {60, 260}, {120, 270}, {80, 220}), u"Ecke");
        Telemente* count = named(addElement(list, typAnzahl, {}, {}), u"Dübel");
        for (const Pt& p : {Pt{300, 250}, Pt{330, 260}, Pt{360, 240}})
            list.appendVertex(*count, p.x, p.y);
    }
};

QImage drawn(Drawing& d, const RenderContext& ctx, bool moved, bool plain, GlyphCache* cache) {
    QImage img(560, 440, QImage::Format_RGB32);
    img.fill(QColor(235, 240, 230));
    QPainter p(&img);
    if (moved) // as a print moves it: outlines are then written 49 times in their own colour
        p.translate(7, 5);
    if (plain) {
        PlainCanvas canvas(p);
        renderElements(canvas, ctx, d.list, d.scale, d.sums);
    } else {
        QPainterCanvas canvas(p, cache);
        renderElements(canvas, ctx, d.list, d.scale, d.sums);
    }
    return img;
}

TEST(QPainterCanvas, ARepaintDrawsThePixelsOfAPlainCanvas) {
    const struct {
        int zoom;
        bool outline;
        Rgb lines, labels;
        bool moved = false;
        const char16_t* face = u"DejaVu Sans";
        bool decorated = false; // underlined and struck out
    } cases[] = {
        {100, false, kRed, Rgb{0, 0, 255}},
        {150, false, Rgb{0, 128, 0}, kRed},      // wider pens
        {150, true, kRed, Rgb{250, 250, 120}},   // light labels, black outline
        {60, true, Rgb{0, 0, 255}, kRed},        // thin pens, small labels
        {100, false, kRed, kRed},                // labels in the line colour
        {100, true, kRed, Rgb{0, 0, 255}, true}, // moved as on paper: outlines in 49 writes
        {100, false, kRed, Rgb{0, 0, 255}, false, u"Nimbus Sans", true},
        {150, true, kRed, Rgb{0, 0, 255}, false, u"Nimbus Sans"},
    };
    for (const auto& c : cases) {
        Drawing d;
        RenderContext ctx;
        ctx.unit = &d.unit;
        ctx.view.z = c.zoom;
        ctx.settings.lineColor = c.lines;
        ctx.settings.font.face = c.face;
        ctx.settings.font.underline = ctx.settings.font.strikeout = c.decorated;
        ctx.settings.font.color = c.labels;
        ctx.settings.outline = c.outline;
        // Qt's glyph cache draws a glyph otherwise once it has met some texts (a mark off the
        // baseline): the reference is drawn after a first drawing met them all.
        drawn(d, ctx, c.moved, true, nullptr);
        const QImage plain = drawn(d, ctx, c.moved, true, nullptr);
        GlyphCache cache;
        // Twice on one cache: the second repaint finds every text shaped.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(drawn(d, ctx, c.moved, false, &cache), plain)
                << "zoom " << c.zoom << (c.outline ? " outlined" : "") << (c.moved ? " moved" : "")
                << (c.decorated ? " underlined" : "") << " pass " << pass;
    }
}

} // namespace
} // namespace pm
