/*
 * Checks CalcElement, which turns an element's picture coordinates and a Scale into a length
 * (lang), an area (flaeche) and an angle (winkel), and Numerisch, which edits a Scale through a
 * dialog. Fixture appends elements to its own ElementList and runs them through CalcElement with
 * its scale and sums. Tests set f.scale before calc when they need a factor; with the default
 * Scale the ellipse and polygon results come out in plain pixels. Expected values are worked out
 * by hand from the coordinates.
 */
#include "drawing/view.h"
#include "model/measure.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pm {
namespace {

struct Fixture {
    ElementList list;
    Scale scale;
    MeasureSums sums;

    // Builds a two-point element; slope goes into x4, which the slanted-distance case reads as an
    // angle in degrees.
    Telemente& element(int typ, double x1, double y1, double x2, double y2, double slope = 0) {
        Telemente* e = list.append();
        e->typ = typ;
        e->x1 = x1;
        e->y1 = y1;
        e->x2 = x2;
        e->y2 = y2;
        e->x4 = slope;
        return *e;
    }
    // Builds a multi-point element for polygons, paths and counts, keeping the vertices in the
    // given order; an empty list gives an element without vertices.
    Telemente& chain(int typ, std::initializer_list<Tvert> pts) {
        Telemente* e = list.append();
        e->typ = typ;
        for (const Tvert& p : pts)
            list.appendVertex(*e, p.x, p.y);
        return *e;
    }
    // Recalculates in place and returns the same element, so a test can run it again after
    // changing f.scale.
    Telemente& calc(Telemente& e) {
        CalcElement(e, scale, sums);
        return e;
    }
};

TEST(CalcElement, ResultsOfEveryKindAtAQuarterMillimetrePerPixel) {
    Fixture f;
    // 200 pixels correspond to 50 mm, so a pixel is 0.25 mm and a square pixel 0.0625 mm²: the 100
    // by 40 rectangle gives 280 × 0.25 = 70 and 4000 × 0.0625 = 250, and the 30-40-50 distance
    // gives 12.5 at atan2(40, 30) ≈ 53.13°.
    f.scale = {200, 50, u"mm"};
    struct Case {
        const char* what;
        int typ;
        double x1, y1, x2, y2, slope;
        double lang, flaeche, winkel;
    };
    // Swapping the corners must not change any result; a slope of 60 doubles the length to 25, as
    // 12.5 / cos 60° does; a distance from a point to itself has angle 0.
    const Case cases[] = {
        {"rectangle", typRechteck, 0, 0, 100, 40, 0, 70, 250, 0},
        {"rectangle from the other corner", typRechteck, 100, 40, 0, 0, 0, 70, 250, 0},
        {"distance", typAbstand, 0, 0, 30, 40, 0, 12.5, 0, 53.13010235415598},
        {"slanted distance at 60 degrees", typAbstand, 0, 0, 30, 40, 60, 25, 0, 53.13010235415598},
        {"graphical scale", typMassstab, 0, 0, 30, 40, 0, 12.5, 0, 53.13010235415598},
        {"zero-length distance", typAbstand, 5, 5, 5, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Telemente& e = f.calc(f.element(c.typ, c.x1, c.y1, c.x2, c.y2, c.slope));
        EXPECT_NEAR(e.lang, c.lang, 1e-9) << c.what;
        EXPECT_NEAR(e.flaeche, c.flaeche, 1e-9) << c.what;
        EXPECT_NEAR(e.winkel, c.winkel, 1e-9) << c.what;
    }
}

// The y axis points down the picture, so (0,0) to (0,10) reads +90°, going up reads -90°, and
// going left reads 180°, not -180°.
TEST(CalcElement, AngleFollowsPictureAxesWithYDownwards) {
    Fixture f;
    const struct {
        double x1, y1, x2, y2, winkel;
    } cases[] = {{10, 10, 0, 10, 180}, {0, 0, 0, 10, 90}, {0, 10, 0, 0, -90}, {0, 0, 10, 0, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(f.calc(f.element(typAbstand, c.x1, c.y1, c.x2, c.y2)).winkel, c.winkel);
}

TEST(CalcElement, EllipsesUseRamanujansApproximation) {
    Fixture f;
    // A 20 by 20 box gives radii 10 and 10, so perimeter 2π·10 and area π·100; the 20 by 10 box,
    // given from its far corner, gives radii 10 and 5 and area π·50.
    Telemente& circle = f.calc(f.element(typEllipse, 0, 0, 20, 20));
    EXPECT_NEAR(circle.lang, 2 * kPi * 10, 1e-12);
    EXPECT_NEAR(circle.flaeche, 314.1592653589793, 1e-12);
    Telemente& oval = f.calc(f.element(typEllipse, 20, 10, 0, 0));
    EXPECT_NEAR(oval.lang, 48.44224108065042, 1e-12);
    EXPECT_NEAR(oval.flaeche, 157.07963267948966, 1e-12);
    Telemente& empty = f.calc(f.element(typEllipse, 3, 3, 3, 3));
    EXPECT_EQ(empty.lang, 0.0);
    EXPECT_EQ(empty.flaeche, 0.0);
    // The perimeter must not depend on which radius comes first.
    EXPECT_DOUBLE_EQ(ellipseumfang(3, 7), ellipseumfang(7, 3));
}

TEST(CalcElement, PolygonAndPathSums) {
    Fixture f;
    // The closing vertex repeats the first one, and the perimeter 40 counts exactly four sides.
    Telemente& square = f.calc(f.chain(typPolygon, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    EXPECT_DOUBLE_EQ(square.flaeche, 100);
    EXPECT_DOUBLE_EQ(square.lang, 40);
    // An open path measures only its two segments, 10 + 10 = 20, while its area is that of the
    // triangle it would close to, 10·10/2 = 50.
    Telemente& path = f.calc(f.chain(typStrecke, {{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_DOUBLE_EQ(path.lang, 20);
    EXPECT_DOUBLE_EQ(path.flaeche, 50);
    // sums.calcabst holds the path's 20, without the square's 40.
    EXPECT_DOUBLE_EQ(f.sums.calcabst, 20);
    Telemente& single = f.calc(f.chain(typStrecke, {{4, 4}}));
    EXPECT_EQ(single.lang, 0);
    EXPECT_EQ(single.flaeche, 0);

    // 2 pixels per metre halves lengths, 40 to 20, and quarters areas, 100 to 25.
    f.scale = {2, 1, u"m"}; // areas go with the square of the factor
    EXPECT_DOUBLE_EQ(f.calc(square).flaeche, 25);
    EXPECT_DOUBLE_EQ(square.lang, 20);
}

TEST(CalcElement, LargeCoordinatesFollowSinglePrecision) {
    // 100001.3 is 100001.296875 in single precision: the width is 1.296875, not 1.3.
    Fixture f;
    Telemente& e = f.calc(
        f.chain(typPolygon, {{100000, 0}, {100001.3, 0}, {100001.3, 1}, {100000, 1}, {100000, 0}}));
    // The perimeter follows the same rounding, 2 × (1.296875 + 1) = 4.59375, which is why both
    // checks compare exactly.
    EXPECT_EQ(e.flaeche, 1.296875);
    EXPECT_EQ(e.lang, 4.59375);
}

// A text element's lang and winkel are set by hand and must survive calc unchanged.
TEST(CalcElement, TextLabelsKeepTheirValues) {
    Fixture f;
    Telemente& t = f.element(typText, 0, 0, 50, 50);
    t.lang = 3;
    t.winkel = 4;
    f.calc(t);
    EXPECT_EQ(t.lang, 3);
    EXPECT_EQ(t.winkel, 4);
}

// A typWinkel element takes its vertex from x1,y1, one arm end from x2,y2 and the other from
// x3,y3; the result is the angle between the arms, from 0 to 180, and 0 whenever an arm has length
// 0.
TEST(CalcElement, AngleBetweenTheArmsAtTheVertex) {
    Fixture f;
    f.scale = {200, 50, u"mm"}; // the scale never changes an angle
    const struct {
        const char* what;
        Pt vertex, a, b;
        double winkel;
    } cases[] = {
        {"right angle", {10, 10}, {30, 10}, {10, 0}, 90},
        {"arms given the other way round", {10, 10}, {10, 0}, {30, 10}, 90},
        {"45 degrees below the first arm", {0, 0}, {10, 0}, {5, 5}, 45},
        {"reflex side never counts: 270 reads 90", {0, 0}, {10, 0}, {0, -10}, 90},
        {"straight angle", {0, 0}, {-7, 0}, {3, 0}, 180},
        {"arms on top of each other", {0, 0}, {4, 4}, {8, 8}, 0},
        {"first arm of length 0", {3, 3}, {3, 3}, {9, 1}, 0},
        {"second arm of length 0", {3, 3}, {9, 1}, {3, 3}, 0},
        {"every point the same", {5, 5}, {5, 5}, {5, 5}, 0},
        {"60 degrees of an equilateral triangle", {0, 0}, {2, 0}, {1, 1.7320508075688772}, 60},
        {"a hair off straight", {0, 0}, {1e6, 0}, {-1e6, 1}, 180 - 5.729577951308232e-5},
        {"a hair off zero", {0, 0}, {1e6, 0}, {1e6, 1}, 5.729577951308232e-5},
    };
    // The last two cases put the arms 1e-6 radians, about 5.73e-5°, from straight and from zero,
    // where the cosine differs from ±1 by only about 5e-13, yet still ask for 1e-10° accuracy.
    for (const auto& c : cases) {
        Telemente& e = f.element(typWinkel, c.vertex.x, c.vertex.y, c.a.x, c.a.y);
        e.x3 = c.b.x;
        e.y3 = c.b.y;
        e.lang = e.flaeche = 7; // whatever was stored is replaced
        f.calc(e);
        EXPECT_NEAR(e.winkel, c.winkel, 1e-10) << c.what;
        EXPECT_EQ(e.lang, 0) << c.what;
        EXPECT_EQ(e.flaeche, 0) << c.what;
    }
}

// For a count, lang is the number of markers, duplicates included, and a scale of 3 pixels per 7 m
// leaves it untouched.
TEST(CalcElement, CountReportsItsMarkersWhateverTheScale) {
    Fixture f;
    f.scale = {3, 7, u"m"};
    const struct {
        std::initializer_list<Tvert> markers;
        double lang;
    } cases[] = {{{}, 0}, {{{5, 5}}, 1}, {{{0, 0}, {0, 0}, {9, 9}}, 3}};
    for (const auto& c : cases) {
        Telemente& e = f.calc(f.chain(typAnzahl, c.markers));
        EXPECT_EQ(e.lang, c.lang);
        EXPECT_EQ(e.flaeche, 0);
        EXPECT_EQ(e.winkel, 0);
    }
}

// Numerisch shows the current scale and the anzeigen flag in the dialog, then takes back what was
// typed.
TEST(Numerisch, FillsDialogAndTakesValuesBackReplacingZeros) {
    test::FakeDialogs dialogs;
    Scale scale{200, 50, u"mm"};
    bool anzeigen = true;

    dialogs.typed = {0, -2, u"cm", false};
    Numerisch(dialogs, scale, anzeigen);
    EXPECT_EQ(dialogs.seen.pixel, 200);
    EXPECT_EQ(dialogs.seen.entspricht, 50);
    EXPECT_EQ(dialogs.seen.einheit, u"mm");
    EXPECT_TRUE(dialogs.seen.anzeigen);
    // The typed 0 pixels becomes 1.0, while the typed -2 is kept.
    EXPECT_EQ(scale.mas1, 1.0);
    EXPECT_EQ(scale.mas2, -2);
    EXPECT_EQ(scale.einh, u"cm");
    EXPECT_FALSE(anzeigen);

    Fixture f;
    f.scale = scale; // negative scale: negative lengths
    // 5 pixels times -2 m per pixel gives -10.
    EXPECT_DOUBLE_EQ(f.calc(f.element(typAbstand, 0, 0, 3, 4)).lang, -10);

    dialogs.typed = {4, 0, u"m", true};
    Numerisch(dialogs, scale, anzeigen);
    // A typed 0 in the other field is replaced by 1.0 as well.
    EXPECT_EQ(scale.mas2, 1.0);
}

// Only the two numbers form the factor; the unit is a label, so every number stays exactly the
// same.
TEST(Numerisch, ChangingOnlyTheUnitKeepsEveryNumber) {
    Fixture f;
    f.scale = {200, 50, u"mm"};
    Telemente& d = f.calc(f.element(typAbstand, 0, 0, 30, 40));
    const double before = d.lang;
    f.scale.einh = u"cm";
    EXPECT_EQ(f.calc(d).lang, before);
}

} // namespace
} // namespace pm
