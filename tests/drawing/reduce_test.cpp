// "Glatte Darstellung": the area-averaged reductions, which level is drawn at which zoom, their
// memory, and a thin plan line that the plain drawing drops at fit zoom and this one keeps.
#include "acquire/rasterio.h"
#include "drawing/dibdraw.h"
#include "drawing/reduce.h"
#include "drawing/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pm {
namespace {

// A 24-bit picture from a function of (x, y) giving 0xRRGGBB.
template <class F> void picture24(dib& d, int w, int h, F colour) {
    newdib(d, w, h, 24, nullptr, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setpixel(d, x, y, colour(x, y));
}

TEST(Reductions, EachLevelAveragesItsBlockEdgesIncluded) {
    dib d;
    // 5 x 3: blue counts x, green counts y, red is 100 + 10 x.
    picture24(d, 5, 3, [](int x, int y) {
        return std::uint32_t(100 + 10 * x) << 16 | std::uint32_t(40 * y) << 8 | std::uint32_t(x);
    });
    dib one;
    reduceDib(one, d, 1, false);
    ASSERT_EQ(dibwidth(one), 3);
    ASSERT_EQ(dibheight(one), 2);
    ASSERT_EQ(dibbitcount(one), 24);
    // Blocks: columns {0,1}, {2,3}, {4}; rows {0,1}, {2}. Averages rounded to nearest.
    const std::uint32_t want[2][3] = {{0x691401, 0x7D1403, 0x8C1404},
                                      {0x695001, 0x7D5003, 0x8C5004}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(getcolor(one, x, y), want[y][x]) << x << "," << y;
    // Level 2 straight from the picture: columns 0-3 and the three rows there are.
    dib two, half;
    reduceDib(two, d, 2, false);
    ASSERT_EQ(dibwidth(two), 2);
    ASSERT_EQ(dibheight(two), 1);
    EXPECT_EQ(getcolor(two, 0, 0), 0x732802u);
    EXPECT_EQ(getcolor(two, 1, 0), 0x8C2804u);
    // And from level 1, 2 x 2 of its pixels: (0x69 + 0x7D + 0x69 + 0x7D) / 4 and so on.
    halveDib(half, one);
    ASSERT_EQ(dibwidth(half), 2);
    ASSERT_EQ(dibheight(half), 1);
    EXPECT_EQ(getcolor(half, 0, 0), 0x733202u);
    EXPECT_EQ(getcolor(half, 1, 0), 0x8C3204u);
    for (dib* p : {&d, &one, &two, &half})
        freedib(*p);
}

TEST(Reductions, PalettePicturesBecomeGreyOrColour) {
    // Black and white: a grey level, each pixel the share of white in its block.
    std::uint8_t bw[kInfoHeaderSize + 1024] = {};
    std::memset(bw + kInfoHeaderSize + 4, 255, 3); // entry 1 white
    dib plan;
    newdib(plan, 8, 8, 1, bw, 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            setpixel(plan, x, y, (x + y) % 4 == 0 ? 0 : 1); // a black diagonal every 4
    dib g;
    reduceDib(g, plan, 3, true);
    ASSERT_EQ(dibbitcount(g), 8);
    ASSERT_EQ(dibwidth(g), 1);
    // 16 of the 64 pixels black: 75 % white.
    EXPECT_EQ(getcolor(g, 0, 0), 0xBFBFBFu);
    // A colour palette: 24 bits.
    std::uint8_t colours[kInfoHeaderSize + 1024] = {};
    colours[kInfoHeaderSize + 2] = 200;     // entry 0 red 200
    colours[kInfoHeaderSize + 4 + 0] = 100; // entry 1 blue 100
    dib pal, c;
    newdib(pal, 2, 2, 8, colours, 256);
    setpixel(pal, 0, 0, 1);
    reduceDib(c, pal, 1, false);
    ASSERT_EQ(dibbitcount(c), 24);
    EXPECT_EQ(getcolor(c, 0, 0), 0x960019u); // (3 x 200 + 0) / 4 red, 100 / 4 blue
    for (dib* p : {&plan, &g, &pal, &c})
        freedib(*p);
}

// Below 100 % the level just smaller than the zoom: widened by less than 2, never a row
// dropped; the levels together a third of the picture's memory at most, so 1- and 4-bit
// pictures start further down.
TEST(Reductions, TheLevelJustSmallerThanTheZoomWithinAThirdMore) {
    dib colour;
    picture24(colour, 640, 480, [](int x, int) { return std::uint32_t(x); });
    std::uint8_t bw[kInfoHeaderSize + 1024] = {};
    std::memset(bw + kInfoHeaderSize + 4, 255, 3);
    dib plan;
    newdib(plan, 640, 480, 1, bw, 2);
    const struct {
        dib* picture;
        int zoom;
        int level; // 0: the picture itself
    } cases[] = {
        {&colour, 100, 0}, {&colour, 250, 0}, {&colour, 99, 1}, {&colour, 50, 1},
        {&colour, 49, 2},  {&colour, 27, 2},  {&colour, 25, 2}, {&colour, 12, 4},
        {&colour, 10, 4},  {&plan, 60, 0},    {&plan, 20, 3},   {&plan, 10, 4},
    };
    for (const auto& c : cases) {
        PictureReductions r;
        const dib* level = r.levelFor(*c.picture, 1, c.zoom);
        if (c.level == 0) {
            EXPECT_EQ(level, nullptr) << c.zoom;
            continue;
        }
        ASSERT_NE(level, nullptr) << c.zoom;
        EXPECT_EQ(dibwidth(*level), 640 >> c.level) << c.zoom;
        const double picture = double(c.picture->bytew) * 480;
        EXPECT_LE(double(r.bytes()), picture / 3) << c.zoom;
    }
    PictureReductions r;
    r.levelFor(plan, 1, 20);
    EXPECT_EQ(r.firstLevel(), 3);
    freedib(colour);
    freedib(plan);
}

// A plan line one pixel thin: at fit zoom the plain drawing skips its row; drawn from the
// reductions it stays as a grey trace. At 100 % both draw the picture itself.
TEST(Reductions, AThinLineStaysAtFitZoom) {
    dib plan;
    picture24(plan, 1000, 1000, [](int, int y) { return y == 501 ? 0u : 0xFFFFFFu; });
    PictureReductions reductions;
    auto darkest = [&](int zoom, bool smooth) {
        const int size = int(R(1000.0 * zoom / 100));
        std::vector<std::uint32_t> pixels(std::size_t(size) * size, 0);
        SurfaceDevice device({pixels.data(), size, size, size}, 32);
        const dib* picture = smooth ? reductions.levelFor(plan, 7, zoom) : nullptr;
        if (!picture)
            picture = &plan;
        drawdib(device, 0, 0, size, size, *picture, 0, 0, dibwidth(*picture), dibheight(*picture),
                false, RasterOp::Copy, nullptr);
        std::uint32_t low = 255;
        for (std::uint32_t p : pixels)
            low = std::min(low, p & 0xFF);
        return low;
    };
    EXPECT_EQ(darkest(27, false), 255u) << "the plain drawing loses the line";
    EXPECT_LT(darkest(27, true), 224u);
    EXPECT_EQ(darkest(100, false), 0u);
    EXPECT_EQ(darkest(100, true), 0u);
    freedib(plan);
}

// A new picture, even one of the same size at the same address, gets new reductions.
TEST(Reductions, AnotherPictureIsReducedAfresh) {
    dib a;
    picture24(a, 64, 64, [](int, int) { return 0x000000u; });
    PictureReductions r;
    EXPECT_EQ(getcolor(*r.levelFor(a, 1, 50), 0, 0), 0x000000u);
    for (int y = 0; y < 64; ++y) // the same memory, another picture
        for (int x = 0; x < 64; ++x)
            setpixel(a, x, y, 0xFFFFFF);
    EXPECT_EQ(getcolor(*r.levelFor(a, 1, 50), 0, 0), 0x000000u) << "the same picture: kept";
    EXPECT_EQ(getcolor(*r.levelFor(a, 2, 50), 0, 0), 0xFFFFFFu);
    r.clear();
    EXPECT_EQ(r.bytes(), 0u);
    freedib(a);
}

} // namespace
} // namespace pm
