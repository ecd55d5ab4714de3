/*
 * Checks the text shown while a measurement is in progress, and the pointer position line.
 * liveMeasure takes the tool, whether an element is being drawn, how many points it has so far,
 * the last fixed point, the mouse and the element so far, and works out the figures. liveText then
 * words them in the scale's unit. positionText formats a picture position, adding a part in the
 * calibrated unit. Each table row runs through liveMeasure and then liveText.
 */
#include "interaction/livemeasure.h"

#include "support/elements.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

// Returns each text unchanged, so the expected strings are the German ones liveText builds.
std::u16string german(std::u16string_view s) {
    return std::u16string(s);
}

TEST(LiveMeasure, TheElementInProgressAsIfThePressCameNow) {
    ElementList list;
    // The rows that need an element so far point at these: a distance with both ends and its
    // offset point, a polygon with two vertices, an angle with its first arm, and a count with
    // four markers.
    Telemente& dist = test::addElement(list, typAbstand, {0, 0}, {100, 0}, {50, 20});
    Telemente& poly = test::addElement(list, typPolygon, {0, 0}, {10, 0});
    list.appendVertex(poly, 0, 0);
    list.appendVertex(poly, 10, 0);
    Telemente& angle = test::addElement(list, typWinkel, {0, 0}, {10, 0}, {10, 0});
    Telemente& count = test::addElement(list, typAnzahl, {1, 1}, {1, 1});
    for (int i = 0; i < 4; ++i)
        list.appendVertex(count, i, i);
    // In these rows the mm scale works out at 0.25 mm per pixel and 0.0625 mm² per square pixel.
    // The first segment from (0, 0) to (30, 40) is 50 pixels long, so it shows as 12.50 mm at
    // atan2(40, 30) = 53.13°.
    const Scale mm{200, 50, u"mm"}, px{1, 1, u"Pixel"};
    const struct {
        const char* what;
        Tool tool;
        bool inlinie;
        int lastnr;
        Pt start, mouse;
        const Telemente* last;
        Scale scale;
        const char16_t* text;
    } cases[] = {
        {"nothing in progress", Tool::Dimension, false, 0, {0, 0}, {30, 40}, nullptr, mm, u""},
        {"first segment of a distance",
         Tool::Dimension,
         true,
         0,
         {0, 0},
         {30, 40},
         nullptr,
         mm,
         u"Länge: 12.50 mm   Richtung: 53.13°"},
        {"both ends set: the offset point moves",
         Tool::Schraeg,
         true,
         1,
         {100, 0},
         {3, 77},
         &dist,
         mm,
         u"Länge: 25.00 mm   Richtung: 0.00°"},
        {"graphical scale upwards",
         Tool::Massstab,
         true,
         0,
         {0, 10},
         {0, 0},
         nullptr,
         px,
         u"Länge: 10.00 Pixel   Richtung: -90.00°"},
        {"rectangle from any corner",
         Tool::Rect,
         true,
         0,
         {100, 40},
         {0, 0},
         nullptr,
         mm,
         u"Fläche: 250.0000 mm²   Umfang: 70.0000 mm"},
        {"circle",
         Tool::Circle,
         true,
         0,
         {0, 0},
         {20, 20},
         nullptr,
         px,
         u"Fläche: 314.1593 Pixel²   Umfang: 62.8319 Pixel"},
        {"polygon closed through the mouse",
         Tool::Polygon,
         true,
         1,
         {10, 0},
         {10, 10},
         &poly,
         px,
         u"Fläche: 50.0000 Pixel²   Umfang: 34.1421 Pixel"},
        {"polygon before its first segment",
         Tool::Polygon,
         true,
         0,
         {0, 0},
         {10, 0},
         nullptr,
         px,
         u"Fläche: 0.0000 Pixel²   Umfang: 20.0000 Pixel"},
        {"path up to the mouse",
         Tool::Strecke,
         true,
         1,
         {10, 0},
         {10, 10},
         &poly,
         mm,
         u"Länge: 5.0000 mm"},
        {"first arm of an angle",
         Tool::Winkel,
         true,
         0,
         {0, 0},
         {0, 40},
         nullptr,
         mm,
         u"Länge: 10.00 mm   Richtung: 90.00°"},
        {"the second arm follows the mouse",
         Tool::Winkel,
         true,
         1,
         {0, 0},
         {-5, 5},
         &angle,
         mm,
         u"Winkel: 135.00°"},
        {"markers so far", Tool::Anzahl, true, 1, {3, 3}, {50, 50}, &count, px, u"Anzahl: 4"},
        {"the pointer measures nothing", Tool::Zeiger, true, 0, {0, 0}, {5, 5}, nullptr, px, u""},
    };
    // In the Schraeg row the value comes from the distance's two ends, 100 pixels = 25 mm at 0°,
    // and the mouse does not change it. The direction is atan2 of the raw coordinate differences,
    // so going from (0, 10) to (0, 0) reads -90°.
    for (const auto& c : cases) {
        // Traced rows: the rectangle of 100 × 40 pixels gives 4000 × 0.0625 = 250 mm² and 280 ×
        // 0.25 = 70 mm. The 20 × 20 circle has radius 10, giving π·100 and 2π·10. The polygon
        // closed through (10, 10) is a right triangle with area 50 and outline 10 + 10 + √200.
        // With only its start set, the polygon's outline goes there and back, 2 × 10. The angle
        // between arms toward (10, 0) and (-5, 5) is 135°. The count shows its four markers; the
        // mouse adds none.
        const LiveMeasure m =
            liveMeasure(c.tool, c.inlinie, c.lastnr, c.start, c.mouse, c.last, c.scale);
        EXPECT_EQ(liveText(m, c.scale.einh, german), c.text) << c.what;
    }
}

TEST(LiveMeasure, PositionInPicturePixelsAndInTheUnit) {
    // At 1 : 1 with the pixel word as the unit, only the picture position shows, with one decimal.
    // With the mm scale the same point also shows as 30.14, 8.25 mm, that is 120.54 × 0.25 and 33
    // × 0.25, with two decimals.
    EXPECT_EQ(positionText({120.54, 33}, {1, 1, u"Pixel"}, u"Pixel"), u"X: 120.5  Y: 33.0 Pixel");
    EXPECT_EQ(positionText({120.54, 33}, {200, 50, u"mm"}, u"Pixel"),
              u"X: 120.5  Y: 33.0 Pixel   (30.14, 8.25 mm)");
    // A unit named otherwise at 1 : 1 is still a calibration worth showing.
    EXPECT_EQ(positionText({-2, 4}, {1, 1, u"m"}, u"Pixel"),
              u"X: -2.0  Y: 4.0 Pixel   (-2.00, 4.00 m)");
}

} // namespace
} // namespace pm
