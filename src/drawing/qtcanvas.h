#pragma once
// The canvas and picture device on QPainter: the screen bitmap, printers, SVG.

#include "drawing/canvas.h"
#include "drawing/dibdraw.h"
#include "drawing/outline.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRawFont>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;
class QPointF;
class QRectF;

namespace pm {

// Liang-Barsky: the part of the segment a-b inside r; false when none. Long lines at high zoom
// are cut to the visible area before they reach QPainter.
bool clipSegment(const QRectF& r, QPointF& a, QPointF& b);

// Shaped label texts, kept from one repaint to the next: the labels hardly change while the
// mouse moves, and shaping is most of what text costs. The cache holds what the drawing needs
// however many texts that is: past a small size the texts no repaint asked for lately are let
// go, and only past a large one is everything made afresh.
class GlyphCache {
public:
    // A text's glyphs. Nearly every label is one run of glyphs on one baseline: that is kept
    // as the glyph indexes and their x positions (a few bytes a glyph, the run's font once per
    // cache); anything else (fallback fonts, marks off the baseline) as Qt's runs.
    struct Shaped {
        int width = 0;
        std::uint32_t used = 0;  // the last repaint that asked for it
        std::uint32_t count = 0; // glyphs in the compact form
        std::uint32_t drawn = 0; // the last repaint that drew it
        std::uint32_t bytes = 0; // its memory, roughly, with its outline stamps
        QGlyphRun::GlyphRunFlags flags;
        float baseline = 0;
        // Only the width is kept: a text measured but not drawn lately (out of view).
        bool bare = false;
        const QRawFont* font = nullptr;          // the compact form's font; null: `runs` holds them
        std::unique_ptr<std::uint32_t[]> glyphs; // `count` indexes, then `count` x as float bits
        std::unique_ptr<QList<QGlyphRun>> runs;
        std::unique_ptr<OutlineStamps> outlines; // "Schrift umranden", made once
        const void* texts = nullptr;             // the PerFont holding it
        // The glyphs as Qt's runs, whichever form they are kept in.
        QList<QGlyphRun> asRuns() const;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const {
            return std::hash<std::u16string_view>()(s);
        }
    };
    using PerFont = std::unordered_map<std::u16string, Shaped, TextHash, std::equal_to<>>;

    // `keep`: the size up to which texts stay though no repaint asks for them; `bound`: the
    // size past which everything goes.
    explicit GlyphCache(std::size_t keep = std::size_t(32) << 20,
                        std::size_t bound = std::size_t(384) << 20)
        : keep_(keep), bound_(bound) {}

    // A repaint starts (each canvas on the cache is one): what was let go is let go now, never
    // while a canvas draws.
    void beginPass();
    // The shaped texts of one font; lookups then need no copy of the text.
    PerFont& forFont(const QFont& font);
    Shaped& get(PerFont& texts, const QFont& font, std::u16string_view text) {
        return *find(texts, font, text).shaped;
    }
    // The text as the cache keeps it (it stays put until the next repaint starts) and its shape.
    struct Found {
        const std::u16string* text;
        Shaped* shaped;
    };
    // The same, first trying the text the last repaint asked for at this point of its order
    // (`cursor` counts the canvas's requests): a repaint asks in the same order as the last
    // one, so most lookups need no hashing and no walk through scattered memory.
    Found next(PerFont& texts, const QFont& font, std::u16string_view text, std::size_t& cursor);
    // The text is drawn: its glyphs are made again if they were let go.
    void drawing(Shaped& s, const QFont& font, std::u16string_view text);
    std::size_t bareTexts() const; // texts of which only the width is kept
    void addOutlineBytes(Shaped& s, std::size_t n) {
        s.bytes += std::uint32_t(n);
        bytes_ += n;
    }
    std::size_t outlineStamps() const;
    std::size_t texts() const { return size_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t shapings() const { return shapings_; } // texts shaped since the cache was made

private:
    // A request of a repaint: the text and its shape as the cache holds them (one pointer, as
    // a large drawing makes hundreds of thousands of them).
    using Step = PerFont::value_type*;
    Found find(PerFont& texts, const QFont& font, std::u16string_view text);
    // Shapes the text into `s`; its glyphs' memory.
    std::size_t shapeInto(Shaped& s, const QFont& font, std::u16string_view text);
    const QRawFont* keptFont(const QRawFont& font);
    void clear();
    void letGo(std::uint32_t olderThan);

    std::map<QString, PerFont> fonts_; // nodes stay put: the order below points into them
    std::vector<std::unique_ptr<QRawFont>> rawFonts_; // the compact forms' fonts
    std::vector<Step> order_, recording_;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;
    std::size_t shapings_ = 0;
    std::size_t keep_, bound_;
    std::uint32_t pass_ = 0, sweptAt_ = 0;
};

class QPainterCanvas : public Canvas {
public:
    // Without a cache the canvas keeps one of its own for its lifetime. `textAsText` writes
    // texts as text (for SVG) instead of as shaped glyphs.
    explicit QPainterCanvas(QPainter& painter, GlyphCache* cache = nullptr,
                            bool textAsText = false);

    void setPen(Rgb color, int width) override;
    Rgb penColor() const override { return pen_; }
    int penWidth() const override { return penWidth_; }
    void setBrush(Rgb color) override;
    void setBrushClear() override { brushSolid_ = false; }
    void setBrushSolid() override { brushSolid_ = true; }
    void line(Pt a, Pt b) override;
    void polyline(const std::vector<Pt>& points) override;
    void rectangle(Pt a, Pt b) override;
    void ellipse(Pt a, Pt b) override;
    void bezier(Pt p0, Pt c1, Pt c2, Pt p3) override;
    void fillPolygon(const std::vector<Pt>& points) override;
    void setFont(const LabelFont& font, int height, int escapement) override;
    TextSize textExtent(std::u16string_view text) override;
    void setTextColor(Rgb color) override { text_ = color; }
    Rgb textColor() const override { return text_; }
    void textOut(double x, double y, std::u16string_view text) override;
    // On an RGB32 image drawn without turns, clips or scaling: from the label's stamp, the
    // same pixels as the 49 writes.
    void outlineText(double x, double y, std::u16string_view text, Rgb outline) override;

private:
    // The painter's pen and brush are set only when what a drawing needs differs from what
    // they are: a label after a line, a line after a label.
    enum class PenUse { Unknown, Stroke, Text, None };
    enum class BrushUse { Unknown, Solid, None };
    void strokePen();
    void textPen();
    void noPen();
    void applyBrush();
    void solidBrush(Rgb color);
    int textHeight();

    GlyphCache::Shaped& shaped(std::u16string_view text);
    void drawText(double x, double y, const GlyphCache::Shaped& s);
    bool missed(const QRectF& bounds) const;
    const QPolygonF& points(const std::vector<Pt>& points);

    QPainter& p_;
    GlyphCache ownCache_;
    GlyphCache* cache_;
    GlyphCache::PerFont* texts_ = nullptr;
    // A label is measured and then drawn: the second lookup is the first one again.
    const std::u16string* lastText_ = nullptr;
    GlyphCache::Shaped* lastShaped_ = nullptr;
    std::size_t order_ = 0; // this canvas's requests so far
    bool textAsText_;
    QRectF visible_; // the device area widened by the widest pen: what lies outside is skipped
    Rgb pen_ = kBlack;
    int penWidth_ = 1;
    Rgb brush_ = kWhite;
    bool brushSolid_ = true;
    Rgb text_ = kBlack;
    PenUse penUse_ = PenUse::Unknown;
    Rgb painterPen_ = kBlack; // the painter's pen or text colour, as penUse_ says
    int painterWidth_ = 0;
    BrushUse brushUse_ = BrushUse::Unknown;
    Rgb painterBrush_ = kWhite;
    QPolygonF scratch_; // points handed to the painter, its memory kept for the next shape
    QGlyphRun run_;     // a compact text's glyphs, lent to the painter
    std::vector<QPointF> positions_;
    QFont font_;
    std::optional<QFontMetrics> metrics_;
    int height_ = 0; // metrics_'s height
    LabelFont fontSpec_;
    int fontHeight_ = 0;
    bool fontSet_ = false;
    int escapement_ = 0;
};

// The font a label font asks for at a height in pixels (negative: character height, positive:
// cell height, 0: the default).
QFont qtFont(const LabelFont& font, int height);

// A top-down QImage of the picture (palette pictures keep their colour table).
QImage dibToQImage(const dib& d);

// A picture device over any QPainter: it stretches the pictures itself.
class PainterDibDevice : public DibDevice {
public:
    PainterDibDevice(QPainter& painter, bool rasterPrinter, int screenBits)
        : p_(painter), printer_(rasterPrinter), screenBits_(screenBits) {}
    bool isRasterPrinter() const override { return printer_; }
    int screenBits() const override { return screenBits_; }
    PixelSurface* surface() override { return nullptr; }
    bool stretchDIBits(int x, int y, int dw, int dh, const dib& d, int sx, int sy, int sw, int sh,
                       RasterOp rop) override;
    bool canTakeDibs() const override { return true; }
    bool setDIBitsToDevice(int x, int y, const dib& d) override;
    BitmapResult blitThroughBitmap(int x, int y, int dw, int dh, const dib& d, int sx, int sy,
                                   int sw, int sh, RasterOp rop) override;

private:
    QPainter& p_;
    bool printer_;
    int screenBits_;
};

// The surface of an RGB32 image.
PixelSurface surfaceOf(QImage& image);

} // namespace pm
