/*
 * Checks the view arithmetic of the drawing window: stepping the zoom by notches, zooming about a
 * window point, fitting a picture, bounding an element, scrolling a box into view and scrolling at
 * the window's edges. Each test feeds fixed numbers and compares them with hand-worked results, so
 * a changed step factor, range or margin shows up as a failed case. Scroll positions are checked
 * against kScrollLimit, the end of the scroll range on either side.
 */
#include "drawing/navigation.h"

#include "support/elements.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

// Each notch multiplies or divides by 1.25 and the result stays within 10 to 30000: 125 up gives
// 156 (from 156.25), 10 up gives 12, 3 up is raised to 10, and 29000 up stops at 30000.
TEST(Navigation, ZoomStepsAQuarterAtLeastOnePercentWithinTheRange) {
    const struct {
        int z, notches, want;
    } cases[] = {
        {100, 1, 125},     {125, 1, 156},     {100, -1, 80},      {100, 2, 156}, {100, -2, 64},
        {10, -1, 10},      {11, -3, 10},      {10, 1, 12},        {12, -1, 10},  {3, 1, 10},
        {29000, 1, 30000}, {30000, 1, 30000}, {30000, -1, 24000}, {100, 0, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zoomStep(c.z, c.notches), c.want) << c.z << " by " << c.notches;
}

TEST(Navigation, ZoomAboutTheMouseKeepsThePicturePointUnderIt) {
    const struct {
        View view;
        int newZ, X, Y;
    } cases[] = {
        {{100, 0, 0}, 200, 100, 50},
        {{100, 40, -30}, 125, 317, 211},
        {{250, 1000, 800}, 80, 5, 600},
        {{37, -200, 10}, 30000, 640, 400},
    };
    for (const auto& c : cases) {
        // This is the picture point under (X, Y) before the zoom; the new view must map it back to
        // the same window pixel.
        const Pt before = c.view.toPicture(c.X, c.Y);
        const ScrollPos s = zoomAbout(c.view, c.newZ, c.X, c.Y);
        const View after{c.newZ, s.h, s.v};
        // Within the rounding of one window pixel, unless the scroll range stops it.
        if (s.h > -kScrollLimit && s.h < kScrollLimit) {
            EXPECT_NEAR(after.X(before.x), c.X, 1.0) << c.newZ;
        }
        if (s.v > -kScrollLimit && s.v < kScrollLimit) {
            EXPECT_NEAR(after.Y(before.y), c.Y, 1.0) << c.newZ;
        }
    }
    // The scroll range stops a zoom far into a corner.
    EXPECT_EQ(zoomAbout({100, 0, 0}, 30000, 300, 300).h, kScrollLimit);
}

// 80 is the window width 800 over the picture width 1000; without the width flag, a 1000 x 2000
// picture takes the smaller of 80 and 600 / 2000 = 30.
TEST(Navigation, FitZoomTakesTheSmallerSideOrTheWidth) {
    EXPECT_EQ(fitZoom(1000, 500, 800, 600, true), 80);
    EXPECT_EQ(fitZoom(1000, 2000, 800, 600, false), 30);
    EXPECT_EQ(fitZoom(1000, 2000, 800, 600, true), 80);
    EXPECT_EQ(fitZoom(20000, 100, 800, 600, false), 10); // no lower than 10
    EXPECT_EQ(fitZoom(2, 2, 800, 600, false), 30000);    // no higher than 30000
    EXPECT_EQ(fitZoom(0, 100, 800, 600, false), 100);    // nothing to fit
}

TEST(Navigation, BoundsOfEveryKind) {
    ElementList list;
    // Distance bounds span all three points. The rectangle's third point and the count's first two
    // points lie outside their bounds, which come only from the count's appended vertices.
    Telemente& d = test::addElement(list, typAbstand, {10, 20}, {30, 5}, {50, 50});
    Telemente& r = test::addElement(list, typRechteck, {40, 40}, {0, 10}, {999, 999});
    Telemente& c = test::addElement(list, typAnzahl, {999, 999}, {999, 999});
    list.appendVertex(c, 5, 6);
    list.appendVertex(c, -3, 9);
    // A count with no vertices has no bounds.
    Telemente& none = test::addElement(list, typAnzahl, {1, 1}, {2, 2});
    const struct {
        const Telemente* e;
        Pt min, max;
    } cases[] = {{&d, {10, 5}, {50, 50}}, {&r, {0, 10}, {40, 40}}, {&c, {-3, 6}, {5, 9}}};
    for (const auto& k : cases) {
        Pt min, max;
        ASSERT_TRUE(elementBounds(*k.e, min, max));
        EXPECT_EQ(min, k.min);
        EXPECT_EQ(max, k.max);
    }
    Pt min, max;
    EXPECT_FALSE(elementBounds(none, min, max));
}

TEST(Navigation, ScrollToShowCentresOnlyWhatIsOutOfView) {
    const View v{200, 100, 50};
    // In view: nothing to do.
    EXPECT_FALSE(scrollToShow(v, 800, 600, {100, 100}, {200, 200}).has_value());
    // Beyond the right edge: its centre goes to the middle.
    const auto right = scrollToShow(v, 800, 600, {600, 100}, {700, 200});
    ASSERT_TRUE(right.has_value());
    // The box's centre (650, 150) at 200 % is (1300, 300); subtracting half the 800 x 600 window
    // gives (900, 0).
    EXPECT_EQ(*right, (ScrollPos{1300 - 400, 300 - 300}));
    // Larger than the area but covering it: nothing to do; covering it not: centred.
    EXPECT_FALSE(scrollToShow(v, 800, 600, {0, 0}, {2000, 2000}).has_value());
    EXPECT_TRUE(scrollToShow(v, 800, 600, {500, 0}, {2000, 2000}).has_value());
    // Far away: the scroll range stops it.
    EXPECT_EQ(*scrollToShow(v, 800, 600, {90000, -90000}, {90001, -90000}),
              (ScrollPos{kScrollLimit, -kScrollLimit}));
}

TEST(Navigation, EdgeScrollingGrowsTowardsAndBeyondTheEdge) {
    const struct {
        int X, Y;
        ScrollPos want;
    } cases[] = {
        {400, 300, {0, 0}},   {24, 300, {0, 0}},     {23, 300, {-1, 0}}, {0, 300, {-24, 0}},
        {-30, 300, {-54, 0}}, {-500, 300, {-60, 0}}, {775, 300, {0, 0}}, {776, 300, {1, 0}},
        {799, 599, {24, 24}}, {400, 900, {0, 60}},
    };
    // The margin is 24 pixels: 23 gives -1 and 0 gives -24. Beyond the edge the step keeps growing
    // up to 60, as -30 giving -54 and -500 giving -60 show.
    for (const auto& c : cases)
        EXPECT_EQ(edgeScrollStep(c.X, c.Y, 800, 600), c.want) << c.X << "," << c.Y;
}

} // namespace
} // namespace pm
