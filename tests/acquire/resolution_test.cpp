// The resolution pictures state about themselves reaches the picture header, and one they do
// not state is not made up.
#include "acquire/rasterio.h"
#include "model/units.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

} // namespace
} // namespace pm
