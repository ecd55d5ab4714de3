// The resolution pictures state about themselves reaches the picture header, and one they do
// not state is not made up.
#include "acquire/rasterio.h"
#include "acquire/resolution.h"
#include "model/units.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pm {
namespace {

class PictureResolution : public testing::Test {
protected:
    std::string file(const char* name) {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    static QImage sample(int ppmX, int ppmY) {
        QImage img(24, 16, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        img.setDotsPerMeterX(ppmX);
        img.setDotsPerMeterY(ppmY);
        return img;
    }
    void convert(const std::string& args) {
        ASSERT_EQ(std::system(("convert " + args).c_str()), 0) << args;
    }
    QTemporaryDir dir;
};

TEST_F(PictureResolution, WhatTheFileStatesReachesTheHeader) {
    // Files written by Qt's own writers, each format with its own way of stating it.
    const struct {
        const char* name;
        const char* format;
        PixelsPerMetre written;
        PixelsPerMetre read;
    } cases[] = {
        {"a.png", "PNG", {7874, 7874}, {7874, 7874}},     // pHYs, per metre exactly
        {"b.png", "PNG", {11811, 5906}, {11811, 5906}},   // across and down differ
        {"c.bmp", "BMP", {11811, 11811}, {11811, 11811}}, // the header's own fields
        {"d.jpg", "JPEG", {7874, 7874}, {7874, 7874}},    // JFIF in dots per inch
        {"e.tif", "TIFF", {23622, 23622}, {23622, 23622}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(
            sample(c.written.x, c.written.y).save(QString::fromStdString(file(c.name)), c.format));
        EXPECT_EQ(statedResolution(file(c.name)), c.read) << c.name;
        dib d;
        OpenDib(d, file(c.name));
        ASSERT_TRUE(d.poi) << c.name;
        EXPECT_EQ(dibResolution(d), c.read) << c.name;
        freedib(d);
    }
}

TEST_F(PictureResolution, AFileWithoutOneGivesNoneNotTheScreensDpi) {
    // ImageMagick writes no pHYs chunk and a JFIF marker with an aspect ratio only.
    convert("-size 20x10 xc:white '" + file("none.png") + "'");
    convert("-size 20x10 xc:white '" + file("none.jpg") + "'");
    for (const char* name : {"none.png", "none.jpg"}) {
        dib d;
        OpenDib(d, file(name));
        ASSERT_TRUE(d.poi) << name;
        EXPECT_FALSE(dibResolution(d).known()) << name;
        EXPECT_EQ(dibResolution(d), PixelsPerMetre{}) << name;
        freedib(d);
    }
}

TEST_F(PictureResolution, EachTiffPageHasItsOwn) {
    convert("-size 20x10 xc:white -density 300 -units PixelsPerInch '" + file("p1.tif") + "'");
    convert("-size 30x10 xc:black -units PixelsPerCentimeter -density 120 '" + file("p2.tif") +
            "'");
    convert("'" + file("p1.tif") + "' '" + file("p2.tif") + "' '" + file("m.tif") + "'");
    EXPECT_EQ(statedResolution(file("m.tif"), 0), (PixelsPerMetre{11811, 11811}));
    EXPECT_EQ(statedResolution(file("m.tif"), 1), (PixelsPerMetre{12000, 12000}));
    EXPECT_EQ(statedResolution(file("m.tif"), 2), PixelsPerMetre{});
    EXPECT_EQ(statedResolution(file("m.tif"), -1), PixelsPerMetre{});
}

// Big-endian helpers for a hand-made Exif block: cameras state their resolution there.
void put16(std::vector<unsigned char>& v, int x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}
void put32(std::vector<unsigned char>& v, std::uint32_t x) {
    put16(v, int(x >> 16));
    put16(v, int(x & 0xFFFF));
}
std::vector<unsigned char> exifJpeg(std::uint32_t dpi, int unit, int jfifUnit) {
    std::vector<unsigned char> tiff = {'M', 'M', 0, 42};
    put32(tiff, 8);
    put16(tiff, 3);
    const std::uint32_t values = 8 + 2 + 3 * 12 + 4;
    for (int tag : {282, 283}) {
        put16(tiff, tag);
        put16(tiff, 5);
        put32(tiff, 1);
        put32(tiff, values + (tag == 283 ? 8 : 0));
    }
    put16(tiff, 296);
    put16(tiff, 3);
    put32(tiff, 1);
    put16(tiff, unit);
    put16(tiff, 0);
    put32(tiff, 0); // no further directory
    for (int i = 0; i < 2; ++i) {
        put32(tiff, dpi * 2);
        put32(tiff, 2);
    }
    std::vector<unsigned char> j = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1};
    j.push_back(std::uint8_t(jfifUnit));
    for (int i = 0; i < 2; ++i)
        put16(j, 72);
    j.push_back(0);
    j.push_back(0);
    j.push_back(0xFF);
    j.push_back(0xE1);
    put16(j, int(2 + 6 + tiff.size()));
    for (char c : {'E', 'x', 'i', 'f', '\0', '\0'})
        j.push_back(std::uint8_t(c));
    j.insert(j.end(), tiff.begin(), tiff.end());
    j.insert(j.end(), {0xFF, 0xDA, 0, 2});
    return j;
}

TEST(StatedResolution, JpegTakesJfifUnitsFirstThenExif) {
    const struct {
        std::uint32_t dpi;
        int exifUnit;
        int jfifUnit;
        std::int32_t ppm;
    } cases[] = {
        {300, 2, 0, 11811}, // JFIF states an aspect only: Exif in inches
        {118, 3, 0, 11800}, // Exif in centimetres
        {300, 1, 0, 0},     // Exif without a unit
        {300, 2, 1, 2835},  // JFIF states 72 dpi: that counts
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> j = exifJpeg(c.dpi, c.exifUnit, c.jfifUnit);
        EXPECT_EQ(statedResolution(MemoryBytes(j.data(), j.size())), (PixelsPerMetre{c.ppm, c.ppm}))
            << c.dpi << " " << c.exifUnit;
        // Cut anywhere, the file states nothing it does not fully hold, and nothing breaks.
        for (std::size_t n = 0; n < j.size(); ++n) {
            const PixelsPerMetre cut = statedResolution(MemoryBytes(j.data(), n));
            EXPECT_TRUE(cut == PixelsPerMetre{} || cut == (PixelsPerMetre{c.ppm, c.ppm}) ||
                        cut == (PixelsPerMetre{2835, 2835}));
        }
    }
}

TEST(StatedResolution, DirectoriesThatLoopEnd) {
    // A TIFF whose first directory names itself as the next one.
    std::vector<unsigned char> t = {'M', 'M', 0, 42};
    put32(t, 8);
    put16(t, 0);
    put32(t, 8);
    for (int page : {0, 1, 5, 1000000})
        EXPECT_EQ(statedResolution(MemoryBytes(t.data(), t.size()), page), PixelsPerMetre{});
    const unsigned char garbage[] = {'B', 'M', 1, 2, 3};
    EXPECT_EQ(statedResolution(MemoryBytes(garbage, sizeof garbage)), PixelsPerMetre{});
    EXPECT_EQ(statedResolution(std::string("/nonexistent/file.png")), PixelsPerMetre{});
}

} // namespace
} // namespace pm
