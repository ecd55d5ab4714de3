// The outline from the label's stamp against the 49 writes it stands for: the same pixels, on
// any background, for upright and turned texts, small and large fonts, whole and fractional
// positions, black and white outlines, at the image's edges.
#include "drawing/qtcanvas.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <random>

namespace pm {
namespace {

QImage background(int kind) {
    QImage img(420, 260, QImage::Format_RGB32);
    std::mt19937 rng(unsigned(kind) + 5);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = kind == 0 ? qRgb(int(rng() & 255), int(rng() & 255), int(rng() & 255))
                               : qRgb(x * 255 / 420, y * 255 / 260, 128);
    }
    return img;
}

struct Case {
    const char16_t* text;
    int height; // pixels, negative: character height
    bool bold, italic;
    int escapement;
    double x, y;
};

TEST(Outline, TheStampDrawsThePixelsOfTheFortyNineWrites) {
    const Case cases[] = {
        {u"12.50 mm", -15, false, false, 0, 100, 60},
        {u"Wand Süd ffi", -9, false, false, 0, 37.5, 80.25},
        {u"M: 200.00 mm", -22, true, true, 0, 150, 120},
        {u"Neigung 30°", -15, false, false, -300, 200, 130},
        {u"4.50 m (30.00° Neigung)", -15, false, false, 900, 60.5, 20.75},
        {u"Ag", -80, false, false, 0, 180, 40},    // large: drawn from outlines, not cached glyphs
        {u"Ag", -70, true, false, 450, 260, 180},  // large and turned
        {u"Rand", -15, false, false, 0, -12, 250}, // cut by the image's edges
        {u"Rand", -15, false, false, 0, 400, -6},
    };
    for (const Case& c : cases)
        for (int bg = 0; bg < 2; ++bg)
            for (const Rgb outline : {kBlack, kWhite}) {
                SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString() + " " +
                             std::to_string(c.escapement) +
                             (outline == kWhite ? " white" : " black"));
                LabelFont font;
                font.face = u"DejaVu Sans";
                font.bold = c.bold;
                font.italic = c.italic;
                QImage stamped = background(bg), written = background(bg);
                GlyphCache cache;
                {
                    QPainter p(&stamped);
                    QPainterCanvas canvas(p, &cache);
                    canvas.setFont(font, c.height, c.escapement);
                    canvas.outlineText(c.x, c.y, c.text, outline);
                    canvas.setTextColor(kRed);
                    canvas.textOut(c.x, c.y, c.text);
                }
                {
                    QPainter p(&written);
                    QPainterCanvas canvas(p);
                    canvas.setFont(font, c.height, c.escapement);
                    canvas.Canvas::outlineText(c.x, c.y, c.text, outline); // the 49 writes
                    canvas.setTextColor(kRed);
                    canvas.textOut(c.x, c.y, c.text);
                }
                EXPECT_EQ(cache.outlineStamps(), 1u);
                ASSERT_NE(stamped, background(bg)) << "something was drawn";
                int differ = 0;
                for (int y = 0; y < stamped.height(); ++y)
                    for (int x = 0; x < stamped.width(); ++x)
                        differ += stamped.pixel(x, y) != written.pixel(x, y);
                EXPECT_EQ(differ, 0);
            }
}

// A stamp serves every label with its text, on whatever background each has, and the next
// pass (the same view, or another background under it) again.
TEST(Outline, EachLabelsStampIsMadeOnceAndKeptAcrossPasses) {
    GlyphCache cache;
    LabelFont font;
    font.face = u"DejaVu Sans";
    auto labels = [&](QImage& img, bool stamped) {
        QPainter p(&img);
        QPainterCanvas canvas(p, stamped ? &cache : nullptr);
        canvas.setFont(font, -4, 0); // fit zoom: hardly a pixel of it fully covered
        auto outline = [&](double x, double y, const char16_t* text, Rgb c) {
            if (stamped)
                canvas.outlineText(x, y, text, c);
            else
                canvas.Canvas::outlineText(x, y, text, c);
        };
        for (int i = 0; i < 3; ++i) // three labels with the same text, at other places
            outline(20 + 100 * i, 40, u"12.50 mm", kBlack);
        outline(20, 140, u"7.25 mm", kBlack);
        outline(20, 180, u"7.25 mm", kWhite);
    };
    for (int bg : {0, 0, 1, 0}) {
        QImage stamped = background(bg), written = background(bg);
        labels(stamped, true);
        labels(written, false);
        int differ = 0;
        for (int y = 0; y < stamped.height(); ++y)
            for (int x = 0; x < stamped.width(); ++x)
                if (stamped.pixel(x, y) != written.pixel(x, y)) {
                    if (differ < 5)
                        ADD_FAILURE() << x << "," << y << " " << std::hex << stamped.pixel(x, y)
                                      << " " << written.pixel(x, y);
                    ++differ;
                }
        EXPECT_EQ(differ, 0) << bg;
    }
    EXPECT_EQ(cache.outlineStamps(), 3u);
}

// The next pass meets a background that changed under part of a label only (a line drawn
// through it, a few pixels, the window narrowed so the label is cut): the changed pixels are
// made afresh, the others taken from the last pass, and all equal the 49 writes.
TEST(Outline, ARepaintOverAPartlyChangedBackgroundDrawsTheFortyNineWrites) {
    LabelFont font;
    font.face = u"DejaVu Sans";
    struct Change {
        const char* what;
        int width; // of the second pass's image
        void (*edit)(QImage&);
    };
    const Change changes[] = {
        {"line", 420,
         [](QImage& img) {
             QPainter p(&img);
             p.setPen(QPen(Qt::green, 2));
             p.drawLine(QPointF(118, 20), QPointF(132, 90));
         }},
        {"pixels", 420,
         [](QImage& img) {
             for (int x = 100; x < 200; x += 7)
                 img.setPixel(x, 55 + x % 5, qRgb(x, 255 - x, 40));
         }},
        {"narrower", 150, [](QImage&) {}},
    };
    for (const Change& c : changes)
        for (const Rgb outline : {kBlack, kWhite})
            for (const int height : {-4, -15}) {
                SCOPED_TRACE(std::string(c.what) + (outline == kWhite ? " white " : " black ") +
                             std::to_string(height));
                GlyphCache cache;
                auto pass = [&](QImage& img, bool stamped) {
                    QPainter p(&img);
                    QPainterCanvas canvas(p, stamped ? &cache : nullptr);
                    canvas.setFont(font, height, 0);
                    for (const double x : {100.25, 130.5})
                        if (stamped)
                            canvas.outlineText(x, 50.75, u"Wand 12.50 mm", outline);
                        else
                            canvas.Canvas::outlineText(x, 50.75, u"Wand 12.50 mm", outline);
                };
                QImage first = background(0);
                pass(first, true);
                QImage stamped = background(0).copy(0, 0, c.width, 260);
                c.edit(stamped);
                QImage written = stamped.copy();
                pass(stamped, true);
                pass(written, false);
                ASSERT_NE(stamped, background(0).copy(0, 0, c.width, 260));
                int differ = 0;
                for (int y = 0; y < stamped.height(); ++y)
                    for (int x = 0; x < stamped.width(); ++x)
                        differ += stamped.pixel(x, y) != written.pixel(x, y);
                EXPECT_EQ(differ, 0);
                EXPECT_EQ(cache.outlineStamps(), 2u); // kept from the first pass
            }
}

// Where the stamp cannot stand for the writes (a turned or clipped painter, other devices), the
// canvas writes 49 times as before.
TEST(Outline, ATransformedPainterWritesFortyNineTimes) {
    LabelFont font;
    font.face = u"DejaVu Sans";
    QImage a = background(1), b = background(1);
    GlyphCache cache;
    for (QImage* img : {&a, &b}) {
        QPainter p(img);
        p.scale(1.5, 1.5);
        QPainterCanvas canvas(p, img == &a ? &cache : nullptr);
        canvas.setFont(font, -15, 0);
        if (img == &a)
            canvas.outlineText(30, 30, u"skaliert", kBlack);
        else
            canvas.Canvas::outlineText(30, 30, u"skaliert", kBlack);
    }
    EXPECT_EQ(cache.outlineStamps(), 0u);
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace pm
