#include "print/printlayout.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

TEST(PrintLayout, SheetFillsTheBoxAlongItsLongerSide) {
    EXPECT_EQ(previewSheet(3000, 2000, 190, 190), (Rect{0, 32, 190, 126})); // landscape
    EXPECT_EQ(previewSheet(2000, 3000, 190, 190), (Rect{32, 0, 126, 190})); // portrait
}

TEST(PrintLayout, WidePictureOnAPortraitPageFillsTheWidthCentred) {
    const Rect sheet = previewSheet(2000, 3000, 190, 190);
    const Rect r = printRect(sheet, 800, 400, PrintChoice{});
    EXPECT_EQ(r.w, sheet.w);
    EXPECT_EQ(r.h, sheet.w / 2);
    EXPECT_EQ(r.y, sheet.y + (sheet.h - r.h) / 2);
    EXPECT_EQ(r.x, sheet.x);
    PrintChoice stretch;
    stretch.keepRatio = false;
    stretch.centred = false;
    EXPECT_EQ(printRect(sheet, 800, 400, stretch), sheet);
    PrintChoice full;
    full.fullPage = false;
    full.breit = full.hoch = 100;
    EXPECT_EQ(printRect(sheet, 800, 400, full), sheet);
    full.breit = 50;
    full.hoch = 25;
    full.centred = false;
    EXPECT_EQ(printRect({0, 0, 1000, 1000}, 1, 1, full), (Rect{0, 0, 500, 250}));
}

TEST(PrintLayout, PercentagesKeepThePicturesProportion) {
    PrintChoice c;
    // A square picture on a page 2000 x 3000: 60 % of the width is 1200, so 40 % of the height.
    c.breit = 60;
    widthRule(c, 100, 100, 2000, 3000);
    EXPECT_EQ(c.hoch, 40);
    c.hoch = 50;
    heightRule(c, 100, 100, 2000, 3000);
    EXPECT_EQ(c.breit, 75);
    // Too high: the height is bounded to 100 and the width follows from it, once.
    c.breit = 100;
    widthRule(c, 100, 300, 2000, 3000);
    EXPECT_EQ(c.hoch, 100);
    EXPECT_EQ(c.breit, 50);
    PrintChoice free;
    free.keepRatio = false;
    free.breit = 80;
    widthRule(free, 100, 100, 2000, 3000);
    EXPECT_EQ(free.hoch, 50);
}

TEST(PrintLayout, TrueScaleMakesARealLengthMeasureItsShareOnPaper) {
    // A plan at 1 : 100 rendered at 200 dpi: a pixel is 12.7 mm in reality. At 1200 dpi on paper.
    const double mmPerPixel = 25.4 / 200 * 100, pxPerMm = 1200 / 25.4;
    const struct {
        double n;
        Rect sheet;
        bool centred;
        RectF expected;
        bool cut;
    } cases[] = {
        // 1 : 100 gives the plan's own size, 3309 x 2339 pixels at 200 dpi on a 1200 dpi sheet.
        {100, {0, 0, 19854, 14034}, true, {0, 0, 19854, 14034}, false},
        // 1 : 50 twice as large: centred, it reaches past all four edges.
        {50, {0, 0, 19854, 14034}, true, {-9927, -7017, 39708, 28068}, true},
        // From the top-left corner of a sheet that starts inside the page.
        {50, {300, 200, 19000, 13000}, false, {300, 200, 39708, 28068}, true},
        // 1 : 200 half as large, centred.
        {200, {0, 0, 19854, 14034}, true, {4963.5, 3508.5, 9927, 7017}, false},
    };
    for (const auto& c : cases) {
        const RectF r =
            trueScaleRect(c.sheet, 3309, 2339, mmPerPixel, c.n, pxPerMm, pxPerMm, c.centred);
        EXPECT_NEAR(r.x, c.expected.x, 1e-6) << c.n;
        EXPECT_NEAR(r.y, c.expected.y, 1e-6) << c.n;
        EXPECT_NEAR(r.w, c.expected.w, 1e-6) << c.n;
        EXPECT_NEAR(r.h, c.expected.h, 1e-6) << c.n;
        EXPECT_EQ(cutBySheet(r, c.sheet), c.cut) << c.n;
        // A wall 4 m long in reality is 4000 / 12.7 pixels; on paper it measures 4000 / n mm.
        const double wallPixels = 4000 / mmPerPixel;
        EXPECT_NEAR(wallPixels * r.w / 3309 / pxPerMm, 4000 / c.n, 1e-9);
    }
    // Across and down at different device resolutions (a printer of 600 x 300 dpi).
    const RectF r =
        trueScaleRect({0, 0, 5000, 3000}, 100, 100, 1, 1, 600 / 25.4, 300 / 25.4, false);
    EXPECT_NEAR(r.w, 100 * 600 / 25.4, 1e-9);
    EXPECT_NEAR(r.h, 100 * 300 / 25.4, 1e-9);
    // No calibration, no scale, no picture: no print.
    for (const auto& bad : {trueScaleRect({0, 0, 10, 10}, 100, 100, 0, 50, 1, 1, true),
                            trueScaleRect({0, 0, 10, 10}, 100, 100, 1, 0, 1, 1, true),
                            trueScaleRect({0, 0, 10, 10}, 0, 100, 1, 50, 1, 1, true)})
        EXPECT_EQ(bad.w * bad.h, 0);
}

TEST(PrintLayout, HalfADevicePixelPastTheSheetIsNoCut) {
    const Rect sheet{10, 20, 100, 50};
    const struct {
        RectF print;
        bool cut;
    } cases[] = {
        {{10, 20, 100, 50}, false},  {{9.6, 20, 100.8, 50}, false}, {{9.4, 20, 100, 50}, true},
        {{10, 20, 101, 50}, true},   {{10, 19, 50, 20}, true},      {{50, 40, 10, 10}, false},
        {{10, 20, 100, 50.6}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutBySheet(c.print, sheet), c.cut) << c.print.x << " " << c.print.w;
}

} // namespace
} // namespace pm
