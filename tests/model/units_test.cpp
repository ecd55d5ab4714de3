/*
 * Checks the length units, resolution and calibration helpers against worked values. It covers
 * which unit names count as lengths and how many metres each is, and conversion between them. It
 * covers the round trip of dots per inch through a whole pixels-per-metre count, and the parsing
 * of a drawing scale written as two numbers around a colon. It also covers the calibration built
 * from resolution, scale and unit. Each test walks a table of inputs and expected results; a
 * refused input gives an empty optional or an error value, and a refused calibration must leave
 * the Scale it was given untouched.
 */
#include "model/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pm {
namespace {

// Names match exactly apart from surrounding blanks, so both the German and the English spellings
// are accepted but case variants such as MM or M are not.
TEST(Units, KnownNamesInBothLanguagesAreLengths) {
    const struct {
        const char16_t* name;
        double metres;
    } cases[] = {
        {u"mm", 0.001},
        {u"cm", 0.01},
        {u"dm", 0.1},
        {u"m", 1},
        {u"km", 1000},
        {u"Inch", 0.0254},
        {u"Fuß", 0.3048},
        {u"Feet", 0.3048},
        {u"Yard", 0.9144},
        {u"Meilen", 1609.344},
        {u"Miles", 1609.344},
        {u"Seemeilen", 1852},
        {u"Nautical miles", 1852},
        {u" mm ", 0.001}, // typed with blanks around
    };
    for (const auto& c : cases) {
        const auto m = unitMetres(c.name);
        // Only the name's length goes into the failure message, since the name itself is UTF-16
        // text.
        ASSERT_TRUE(m.has_value()) << std::u16string(c.name).size();
        EXPECT_DOUBLE_EQ(*m, c.metres);
    }
    // Free labels stay labels: no guessing at letter case or at other words.
    for (const char16_t* label : {u"Pixel", u"", u"MM", u"M", u"Meter", u"px", u"mm²", u"Schritt"})
        EXPECT_FALSE(isKnownUnit(label));
}

TEST(Units, ConvertsBetweenKnownLengthsOnly) {
    const struct {
        double value;
        const char16_t* from;
        const char16_t* to;
        double expected;
    } cases[] = {
        {1, u"Meilen", u"m", 1609.344}, {1, u"Seemeilen", u"km", 1.852}, {12, u"Inch", u"Fuß", 1},
        {3, u"Feet", u"Yard", 1},       {5280, u"Fuß", u"Miles", 1},     {2.5, u"m", u"mm", 2500},
        {1, u"Inch", u"mm", 25.4},      {1, u"km", u"cm", 100000},
    };
    for (const auto& c : cases) {
        const auto v = convertLength(c.value, c.from, c.to);
        ASSERT_TRUE(v.has_value());
        // The tolerance is relative, 1e-12 of the expected value, so 100000 cm and 1 Feet are held
        // to the same number of digits.
        EXPECT_NEAR(*v, c.expected, 1e-12 * c.expected);
    }
    EXPECT_FALSE(convertLength(1, u"Pixel", u"mm"));
    EXPECT_FALSE(convertLength(1, u"mm", u"Schritt"));
    // Ten names are listed, fewer than the thirteen accepted above, and mm comes first.
    EXPECT_EQ(knownUnitNames().size(), 10u);
    EXPECT_EQ(knownUnitNames().front(), u"mm");
}

// 72 dpi is 72 / 0.0254 = 2834.65 pixels per metre, rounded to 2835; reading back, 2835 * 0.0254 =
// 72.009 is snapped to the whole 72.
TEST(Units, ResolutionAsPixelsPerMetreComesBackAsTheWholeDpi) {
    const struct {
        double dpi;
        std::int32_t ppm;
    } cases[] = {{72, 2835}, {96, 3780}, {150, 5906}, {200, 7874}, {300, 11811}, {600, 23622}};
    for (const auto& c : cases) {
        EXPECT_EQ(pixelsPerMetre(c.dpi), c.ppm) << c.dpi;
        EXPECT_EQ(dpiOf(c.ppm), c.dpi);
    }
    // Every whole resolution a scanner or the page dialog offers survives the header.
    for (int dpi = 1; dpi <= 4800; ++dpi)
        ASSERT_EQ(dpiOf(pixelsPerMetre(dpi)), dpi);
    // Writers that cut the value down are read as meant (96 dpi as 3779, not 3780)...
    EXPECT_EQ(dpiOf(3779), 96);
    EXPECT_EQ(dpiOf(2834), 72);
    // ...but a value that no whole dpi gives stays as it is (2833 is 71.96 dpi).
    EXPECT_DOUBLE_EQ(dpiOf(2833), 2833 * 0.0254);
    // 23624 * 0.0254 = 600.05, but 600 dpi writes 23622 and 601 dpi writes 23661, so no whole
    // value claims it and the raw product is returned.
    EXPECT_DOUBLE_EQ(dpiOf(23624), 23624 * 0.0254);
    // A zero or negative count reads as 0 dpi, meaning no resolution.
    EXPECT_EQ(dpiOf(0), 0);
    EXPECT_EQ(dpiOf(-5), 0);
    // Every one of these gives 0, the value for no resolution; 1e12 / 0.0254 would not fit the
    // int32 result.
    for (double bad : {0.0, -72.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e12})
        EXPECT_EQ(pixelsPerMetre(bad), 0) << bad;
}

// The factor is the right number divided by the left: 2:1 gives 0.5. A missing side, a third part,
// a zero or negative side, and 1e400, which overflows a double, are all refused.
TEST(Units, DrawingScaleText) {
    const struct {
        const char* text;
        double factor; // 0: refused
    } cases[] = {
        {"1:100", 100}, {" 1 : 50 ", 50}, {"2:1", 0.5},   {"1:2.5", 2.5}, {"100", 0},
        {"1:0", 0},     {"0:1", 0},       {"1:-5", 0},    {"a:b", 0},     {"1:100:3", 0},
        {":100", 0},    {"1:", 0},        {"1:1e400", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        const auto f = parseDrawingScale(c.text);
        if (c.factor == 0)
            EXPECT_FALSE(f.has_value()) << c.text;
        else
            EXPECT_DOUBLE_EQ(f.value_or(-1), c.factor) << c.text;
    }
}

// 200 dpi is 25.4 / 200 = 0.127 mm per pixel; at 1 : 100 that is 12.7 mm of reality, written as
// mas1 = 1 and mas2 = 0.0127 in metres or 1.27 in centimetres.
TEST(Units, CalibrationFromTheDrawingScale) {
    const struct {
        double dpi;
        double n;
        const char16_t* unit;
        double mas2;
    } cases[] = {
        {200, 100, u"m", 0.0127},    // a plan at 1 : 100 rendered at 200 dpi
        {200, 100, u"cm", 1.27},     //
        {300, 1, u"mm", 25.4 / 300}, // a part drawn at 1 : 1, scanned at 300 dpi
        {150, 50, u"Fuß", 25.4 / 150 * 50 / 304.8},
        {72, 2500, u"Meilen", 25.4 / 72 * 2500 / 1609344},
        {600, 0.5, u"mm", 25.4 / 600 * 0.5}, // a detail at 2 : 1
    };
    for (const auto& c : cases) {
        // Starting from 7, 7 and Pixel shows that the call overwrites both numbers and the unit.
        Scale s{7, 7, u"Pixel"};
        ASSERT_EQ(drawingScale({pixelsPerMetre(c.dpi), pixelsPerMetre(c.dpi)}, c.n, c.unit, s),
                  DrawingScaleError::None);
        EXPECT_EQ(s.mas1, 1.0);
        EXPECT_NEAR(s.mas2, c.mas2, 1e-12 * c.mas2) << c.dpi << " " << c.n;
        EXPECT_EQ(s.einh, c.unit);
    }
    const struct {
        PixelsPerMetre ppm;
        double n;
        const char16_t* unit;
        DrawingScaleError error;
    } refused[] = {
        {{0, 0}, 100, u"m", DrawingScaleError::NoResolution},
        {{7874, 0}, 100, u"m", DrawingScaleError::NoResolution},
        {{7874, 3937}, 100, u"m", DrawingScaleError::NotSquare},
        {{7874, 7874}, 0, u"m", DrawingScaleError::BadScale},
        {{7874, 7874}, -100, u"m", DrawingScaleError::BadScale},
        {{7874, 7874}, 100, u"Pixel", DrawingScaleError::UnknownUnit},
    };
    // A refused calibration returns its reason and leaves mas1 and mas2 as given. A resolution
    // missing on one axis counts as none, and 7874 against 3937 is not square.
    for (const auto& r : refused) {
        Scale s{7, 8, u"Pixel"};
        EXPECT_EQ(drawingScale(r.ppm, r.n, r.unit, s), r.error);
        EXPECT_EQ(s.mas1, 7); // left as it was
        EXPECT_EQ(s.mas2, 8);
    }
    // A plan scanned at 600 x 601 pixels per metre-ish rounding is still square.
    Scale s;
    // A difference of one pixel per metre between the axes is still accepted as square.
    EXPECT_EQ(drawingScale({23622, 23623}, 1, u"mm", s), DrawingScaleError::None);
}

// The result is mas2 / mas1 in the unit, turned into millimetres: 50 / 200 = 0.25 mm, and 1 Feet
// over 2 pixels is 304.8 / 2 = 152.4 mm. Pixel, an unknown unit and a negative mas2 give none.
TEST(Units, MillimetresPerPixelOfACalibration) {
    const struct {
        Scale scale;
        double mm; // 0: none
    } cases[] = {
        {{200, 50, u"mm"}, 0.25}, {{1, 0.0127, u"m"}, 12.7}, {{1, 1, u"Inch"}, 25.4},
        {{2, 1, u"Feet"}, 152.4}, {{1, 1, u"Pixel"}, 0},     {{1, -1, u"mm"}, 0},
        {{1, 1, u"Schritt"}, 0},
    };
    for (const auto& c : cases) {
        const auto mm = millimetresPerPixel(c.scale);
        if (c.mm == 0)
            EXPECT_FALSE(mm.has_value());
        else
            EXPECT_NEAR(mm.value_or(-1), c.mm, 1e-12);
    }
}

} // namespace
} // namespace pm
