// The picture decoders against files made by the format libraries' own writers: every pixel of
// every kind of file, pictures cut short or damaged, orientation marks, progress and cancel,
// the resolution from the header.
#include "acquire/decode.h"
#include "acquire/rasterio.h"
#include "fixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;
using test::Pixels;

// Gives each test its own scratch directory under the system temporary directory; every file a
// test writes goes there through path() and is deleted with the directory after the test.
class Decode : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps two test processes running at once from sharing or
        // deleting each other's files.
        dir = fs::temp_directory_path() / ("picmetra-decode-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) { return (dir / name).string(); }
    // Writes img with Qt's writer under the given name in the scratch directory and returns the
    // file's bytes; a failed write counts as a test failure, but the test goes on with whatever
    // readFile returns. The WebP cases below use quality 100 for their lossless files.
    std::string qtSaved(const QImage& img, const char* name, const char* format, int quality,
                        bool progressive = false) {
        QImageWriter w(QString::fromStdString(path(name)), format);
        w.setQuality(quality);
        w.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(w.write(img)) << name;
        return test::readFile(path(name));
    }
    fs::path dir;
};

// Packs three 0..255 channels as 0xRRGGBB, the form getcolor returns and every expectation below
// is written in.
std::uint32_t rgb(int r, int g, int b) {
    return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}
std::uint32_t grey(int v) {
    return rgb(v, v, v);
}
// Expected channel when value v with alpha a is laid over white, rounded to nearest: a = 255 gives
// v, a = 0 gives 255, and v = 0 with a = 128 gives (0 + 32385 + 127) / 255 = 127.
int overWhite(int v, int a) {
    return (v * a + 255 * (255 - a) + 127) / 255;
}

using Expect = std::function<std::uint32_t(int x, int y)>;

// One file to decode: its bytes, the bit depth the decoded dib must have (which may differ from
// the file's), the colour expected at each pixel, and how far each channel may be off, 0 meaning
// exact.
struct Case {
    std::string name;
    std::string bytes;
    int bits;
    Expect expect;
    int tolerance = 0;
};

// Checks the dib's size and depth, then every pixel channel by channel against the case, then that
// the bytes after each row's last pixel are zero.
void checkPixels(const dib& d, const Case& c, int width, int height) {
    ASSERT_NE(d.poi, nullptr) << c.name;
    EXPECT_EQ(dibwidth(d), width) << c.name;
    EXPECT_EQ(dibheight(d), height) << c.name;
    EXPECT_EQ(dibbitcount(d), c.bits) << c.name;
    // Reporting stops after three wrong pixels, so a broken decoder gives three messages rather
    // than one per pixel.
    int wrong = 0;
    for (int y = 0; y < height && wrong < 3; ++y)
        for (int x = 0; x < width && wrong < 3; ++x) {
            const std::uint32_t got = getcolor(d, x, y), want = c.expect(x, y);
            // Red, green and blue are each compared within the tolerance; the break counts a pixel
            // with several wrong channels only once.
            for (int shift : {16, 8, 0})
                if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > c.tolerance) {
                    ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << std::hex << got
                                  << " instead of " << want;
                    ++wrong;
                    break;
                }
        }
    // The fill bytes at the end of each row are zero, as the project file keeps them.
    const std::size_t used = (std::size_t(width) * c.bits + 7) / 8;
    // Bytes from the first unused one up to bytew must be zero in every row; for 13 pixels at 4
    // bits, used is (52 + 7) / 8 = 7.
    for (int y = 0; y < height; ++y)
        for (std::size_t i = used; i < std::size_t(d.bytew); ++i)
            ASSERT_EQ(d.poi[std::size_t(y) * d.bytew + i], 0) << c.name << " row " << y;
}

// Each case writes one file with a real writer and checks that decoding it from disk gives the
// expected size, depth and every pixel, and that the same bytes also decode from memory.
TEST_F(Decode, EveryKindOfFileGivesEveryPixelAtTheRightDepth) {
    const int W = 13, H = 11; // odd sizes: fill bytes, partial bytes, every interlace pass
    const Pixels rgb8 = test::pattern(W, H, 3), rgba = test::pattern(W, H, 4);
    const Pixels smooth = test::gradient(W, H); // for the lossy formats
    // Grey and index sources hold values below their level count: g2 holds 0 and 1, g16 holds
    // 0..15, and i6 holds six palette indexes; ga has a level in its first channel and an alpha in
    // its second.
    const Pixels g2 = test::pattern(W, H, 1, 2), g4 = test::pattern(W, H, 1, 4),
                 g16 = test::pattern(W, H, 1, 16), g256 = test::pattern(W, H, 1, 256),
                 i6 = test::pattern(W, H, 1, 6), i200 = test::pattern(W, H, 1, 200),
                 ga = test::pattern(W, H, 2, 256);
    // The expected colour is the first three channels, so for rgba the alpha is ignored.
    auto colourOf = [](const Pixels& p) {
        return [p](int x, int y) {
            const std::uint8_t* q = p.at(x, y);
            return rgb(q[0], q[1], q[2]);
        };
    };
    // Expects the decoder to lay alpha over white, with overWhite's rounding.
    auto onWhite = [](const Pixels& p) {
        return [p](int x, int y) {
            const std::uint8_t* q = p.at(x, y);
            return rgb(overWhite(q[0], q[3]), overWhite(q[1], q[3]), overWhite(q[2], q[3]));
        };
    };
    // Widens an n-level sample to 0..255 by v * 255 / (n - 1), so level 2 of 4 becomes 170;
    // inverted serves the formats where 0 is white.
    auto levels = [](const Pixels& p, int n, bool inverted = false) {
        return [p, n, inverted](int x, int y) {
            const int v = p.at(x, y)[0] * 255 / (n - 1);
            return grey(inverted ? 255 - v : v);
        };
    };
    // Red alone differs for all 256 indexes because 41 is odd, so any wrong index gives a
    // different colour.
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(rgb(i * 41 % 256, i * 97 % 256, 255 - i));
    auto indexed = [&colours](const Pixels& p) {
        return [p, colours](int x, int y) { return colours[p.at(x, y)[0]]; };
    };
    auto palette = [&colours](int n) {
        return std::vector<std::uint32_t>(colours.begin(), colours.begin() + n);
    };
    // The PNG and TIFF writers work on files, so each call overwrites the same scratch file and
    // keeps its bytes; BMP bytes are built in memory.
    auto png = [&](const Pixels& p, test::PngParams params) {
        test::writePng(path("x.png"), p, params);
        return test::readFile(path("x.png"));
    };
    auto tiff = [&](const Pixels& p, test::TiffParams params) {
        test::writeTiff(path("x.tif"), p, params);
        return test::readFile(path("x.tif"));
    };
    auto bmp = [](const Pixels& p, test::BmpParams params) { return test::bmpBytes(p, params); };
    // For 200 in 5 bits: 200 * 31 / 255 = 24, then (24 * 255 + 15) / 31 = 197.
    auto bits5 = [](const Pixels& p, int r, int g, int b) {
        // Channels stored with r, g and b bits and widened back, rounded.
        return [p, r, g, b](int x, int y) {
            const std::uint8_t* q = p.at(x, y);
            auto k = [](int v, int bits) {
                const int max = (1 << bits) - 1;
                return (v * max / 255 * 255 + max / 2) / max;
            };
            return rgb(k(q[0], r), k(q[1], g), k(q[2], b));
        };
    };
    // Palette entries 2 and 3 are transparent and half so.
    std::vector<std::uint8_t> alphas{255, 255, 0, 128};
    // Lays each palette colour over white with its entry in alphas; indexes from 4 up are opaque.
    auto transparentPalette = [&](const Pixels& p) {
        return [p, &colours, alphas](int x, int y) {
            const int i = p.at(x, y)[0];
            const int a = i < 4 ? alphas[std::size_t(i)] : 255;
            const std::uint32_t c = colours[std::size_t(i)];
            return rgb(overWhite(int(c >> 16), a), overWhite(int(c >> 8 & 0xFF), a),
                       overWhite(int(c & 0xFF), a));
        };
    };
    Pixels gaColour = ga; // grey with alpha, as colours
    // The depth column is the dib's, not the file's: 16-bit samples come out at 8 or 24 bits, and
    // 16-bit BMP and 32-bit files at 24. A six-colour 8-bit palette comes out at 4 bits, and 2-bit
    // PNG grey or palette at 4 bits when plain but 8 when interlaced.
    const Case cases[] = {
        {"png rgb", png(rgb8, {2, 8}), 24, colourOf(rgb8)},
        {"png rgb 16-bit", png(rgb8, {2, 16}), 24, colourOf(rgb8)},
        {"png rgba", png(rgba, {6, 8}), 24, onWhite(rgba), 1},
        {"png rgba interlaced", png(rgba, {6, 8, true}), 24, onWhite(rgba), 1},
        {"png rgb interlaced", png(rgb8, {2, 8, true}), 24, colourOf(rgb8)},
        {"png grey 1-bit", png(g2, {0, 1}), 1, levels(g2, 2)},
        {"png grey 2-bit", png(g4, {0, 2}), 4, levels(g4, 4)},
        {"png grey 2-bit interlaced", png(g4, {0, 2, true}), 8, levels(g4, 4)},
        {"png grey 4-bit", png(g16, {0, 4}), 4, levels(g16, 16)},
        {"png grey 8-bit", png(g256, {0, 8}), 8, levels(g256, 256)},
        {"png grey 16-bit", png(g256, {0, 16}), 8, levels(g256, 256)},
        {"png grey with alpha", png(ga, {4, 8}), 8,
         [gaColour](int x, int y) {
             // Grey level in the first channel and alpha in the second, laid over white.
             const std::uint8_t* q = gaColour.at(x, y);
             return grey(overWhite(q[0], q[1]));
         },
         1},
        {"png palette 1-bit", png(g2, {3, 1, false, palette(2)}), 1, indexed(g2)},
        {"png palette 2-bit", png(g4, {3, 2, false, palette(4)}), 4, indexed(g4)},
        {"png palette 2-bit interlaced", png(g4, {3, 2, true, palette(4)}), 8, indexed(g4)},
        {"png palette 8-bit, six colours", png(i6, {3, 8, false, palette(6)}), 4, indexed(i6)},
        {"png palette 8-bit, 200 colours", png(i200, {3, 8, false, palette(200)}), 8,
         indexed(i200)},
        {"png palette with transparency", png(g4, {3, 4, false, palette(4), alphas}), 4,
         transparentPalette(g4), 1},

        {"bmp 1-bit", bmp(g2, {1, 0, false, false, {}, palette(2)}), 1, indexed(g2)},
        {"bmp 4-bit", bmp(g16, {4, 0, false, false, {}, palette(16)}), 4, indexed(g16)},
        {"bmp 8-bit", bmp(i200, {8, 0, false, false, {}, palette(200)}), 8, indexed(i200)},
        {"bmp 8-bit RLE", bmp(i6, {8, 1, false, false, {}, palette(6)}), 8, indexed(i6)},
        {"bmp 4-bit RLE", bmp(i6, {4, 2, false, false, {}, palette(6)}), 4, indexed(i6)},
        {"bmp 24-bit", bmp(rgb8, {24}), 24, colourOf(rgb8)},
        {"bmp 24-bit top-down", bmp(rgb8, {24, 0, true}), 24, colourOf(rgb8)},
        {"bmp 24-bit core header", bmp(rgb8, {24, 0, false, true}), 24, colourOf(rgb8)},
        {"bmp 8-bit core header", bmp(i6, {8, 0, false, true, {}, palette(6)}), 8, indexed(i6)},
        {"bmp 16-bit 5-5-5", bmp(rgb8, {16}), 24, bits5(rgb8, 5, 5, 5)},
        {"bmp 16-bit 5-6-5", bmp(rgb8, {16, 3, false, false, {0xF800, 0x07E0, 0x001F}}), 24,
         bits5(rgb8, 5, 6, 5)},
        {"bmp 32-bit", bmp(rgba, {32}), 24, colourOf(rgba)},
        {"bmp 32-bit with alpha",
         bmp(rgba, {32, 3, false, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}}), 24,
         onWhite(rgba)},

        {"tiff rgb", tiff(rgb8, {}), 24, colourOf(rgb8)},
        {"tiff rgb lzw, strips of 3 rows",
         tiff(rgb8, {2, 8, COMPRESSION_LZW, false, false, 1, false, {}, 3}), 24, colourOf(rgb8)},
        {"tiff rgb 16-bit", tiff(rgb8, {2, 16}), 24, colourOf(rgb8)},
        {"tiff rgb with alpha", tiff(rgba, {2, 8, 1, false, false, 1, true}), 24, onWhite(rgba)},
        // An alpha mark with no sample left for it: the colours alone, nothing read past the row.
        {"tiff rgb 16-bit, alpha marked but missing", tiff(rgb8, {2, 16, 1, false, false, 1, true}),
         24, colourOf(rgb8)},
        {"tiff rgb tiled", tiff(rgb8, {2, 8, COMPRESSION_LZW, true}), 24, colourOf(rgb8)},
        {"tiff rgb in planes", tiff(rgb8, {2, 8, 1, false, true}), 24, colourOf(rgb8)},
        {"tiff grey", tiff(g256, {PHOTOMETRIC_MINISBLACK}), 8, levels(g256, 256)},
        {"tiff grey, white is 0", tiff(g256, {PHOTOMETRIC_MINISWHITE}), 8, levels(g256, 256, true)},
        {"tiff black and white", tiff(g2, {PHOTOMETRIC_MINISWHITE, 1, COMPRESSION_PACKBITS}), 1,
         levels(g2, 2, true)},
        {"tiff grey 16-bit", tiff(g256, {PHOTOMETRIC_MINISBLACK, 16}), 8, levels(g256, 256)},
        {"tiff grey 2-bit", tiff(g4, {PHOTOMETRIC_MINISBLACK, 2}), 4, levels(g4, 4)},
        {"tiff palette 4-bit",
         tiff(g16, {PHOTOMETRIC_PALETTE, 4, 1, false, false, 1, false, palette(16)}), 4,
         indexed(g16)},
        {"tiff palette 8-bit",
         tiff(i200,
              {PHOTOMETRIC_PALETTE, 8, COMPRESSION_LZW, false, false, 1, false, palette(200)}),
         8, indexed(i200)},
        {"tiff jpeg",
         tiff(smooth, {PHOTOMETRIC_YCBCR, 8, COMPRESSION_JPEG, false, false, 1, false, {}, 16}), 24,
         colourOf(smooth), 12},

        {"gif", test::gifBytes(i200, {palette(200)}), 8, indexed(i200)},
        {"gif interlaced", test::gifBytes(i6, {palette(6), -1, true}), 8, indexed(i6)},
        {"gif transparent colour", test::gifBytes(g4, {palette(4), 2}), 8,
         [g4, &colours](int x, int y) {
             // Index 2 is the transparent colour and must come out white; the others keep their
             // palette colour.
             const int i = g4.at(x, y)[0];
             return i == 2 ? grey(255) : colours[std::size_t(i)];
         }},

        {"pbm plain", test::pnmBytes(g2, 1), 1, levels(g2, 2, true)},
        {"pbm raw", test::pnmBytes(g2, 4), 1, levels(g2, 2, true)},
        {"pgm plain", test::pnmBytes(g256, 2), 8, levels(g256, 256)},
        {"pgm raw", test::pnmBytes(g256, 5), 8, levels(g256, 256)},
        {"pgm raw, 16 levels", test::pnmBytes(g256, 5, 15), 8,
         [g256](int x, int y) { return grey(g256.at(x, y)[0] * 15 / 255 * 255 / 15); }},
        {"pgm raw 16-bit", test::pnmBytes(g256, 5, 65535), 8, levels(g256, 256)},
        {"ppm plain", test::pnmBytes(rgb8, 3), 24, colourOf(rgb8)},
        {"ppm raw", test::pnmBytes(rgb8, 6), 24, colourOf(rgb8)},
        {"ppm raw, maximum 1000", test::pnmBytes(rgb8, 6, 1000), 24, colourOf(rgb8), 1},

        {"webp lossless", qtSaved(test::toQImage(rgb8), "x.webp", "webp", 100), 24, colourOf(rgb8)},
        {"webp lossless with alpha", qtSaved(test::toQImage(rgba), "a.webp", "webp", 100), 24,
         onWhite(rgba), 1},
        {"webp lossy", qtSaved(test::toQImage(smooth), "y.webp", "webp", 95), 24, colourOf(smooth),
         12},
        {"jpeg", qtSaved(test::toQImage(smooth), "x.jpg", "jpeg", 100), 24, colourOf(smooth), 12},
        {"jpeg progressive", qtSaved(test::toQImage(smooth), "p.jpg", "jpeg", 100, true), 24,
         colourOf(smooth), 12},
        {"jpeg grey",
         qtSaved(test::toQImage(g256).convertToFormat(QImage::Format_Grayscale8), "g.jpg", "jpeg",
                 100),
         8, levels(g256, 256), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case goes to the same file with no extension, so the decoder has to tell the
        // format from the bytes.
        const std::string file = path("case");
        test::writeFile(file, c.bytes);
        dib d;
        PictureInfo info;
        // The PictureInfo filled by the same call must agree with the expected size and depth.
        ASSERT_EQ(decodePicture(file, d, {}, &info), DecodeStatus::Ok) << c.name;
        EXPECT_EQ(info.width, W);
        EXPECT_EQ(info.height, H);
        EXPECT_EQ(info.bits, c.bits);
        checkPixels(d, c, W, H);
        freedib(d);
        // The same bytes from memory.
        ASSERT_EQ(decodePictureBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                     c.bytes.size(), d),
                  DecodeStatus::Ok);
        freedib(d);
    }
}

// A GIF whose 9 x 7 screen holds a 5 x 4 frame at left 3, top 2: the decoded picture has the
// screen's size, the frame's pixels in place and white everywhere else.
TEST_F(Decode, AFirstPictureSmallerThanTheScreenStandsOnWhite) {
    const Pixels px = test::pattern(5, 4, 1, 6);
    std::vector<std::uint32_t> pal{0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x102030};
    const std::string gif = test::gifBytes(px, {pal, -1, false, 9, 7, 3, 2});
    dib d;
    ASSERT_EQ(decodePictureBytes(reinterpret_cast<const std::uint8_t*>(gif.data()), gif.size(), d),
              DecodeStatus::Ok);
    ASSERT_EQ(dibwidth(d), 9);
    ASSERT_EQ(dibheight(d), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            // The frame covers x 3..7 and y 2..5; inside it the colour is the palette entry of the
            // pixel at the frame-relative position.
            const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
            EXPECT_EQ(getcolor(d, x, y), inside ? pal[px.at(x - 3, y - 2)[0]] : 0xFFFFFFu)
                << x << "," << y;
        }
    freedib(d);
}

// Each orientation mark gives the picture Qt's reader gives when it turns pictures itself.
TEST_F(Decode, OrientationMarksTurnThePictureAsQtDoes) {
    // Six solid 16 x 16 blocks of distinct colours, so every turn or mirror moves a recognisable
    // colour, and JPEG blurring stays near the block edges.
    QImage img(48, 32, QImage::Format_RGB32);
    const QRgb blocks[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                               {qRgb(255, 255, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            img.setPixel(x, y, blocks[y / 16][x / 16]);
    const std::string jpeg = qtSaved(img, "o.jpg", "jpeg", 100);
    // A 7 x 5 TIFF has distinct sides, so the orientations that swap width and height show it in
    // the size check, and every one of its pixels is compared.
    Pixels small = test::pattern(7, 5, 3);
    // Orientation marks 1 to 8: the JPEG gets one inserted into its saved bytes, and the TIFF is
    // written with it.
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        std::vector<std::pair<std::string, std::string>> files = {
            {"o.jpg", test::withExifOrientation(jpeg, o)}};
        test::TiffParams params;
        params.orientation = o;
        test::writeTiff(path("o.tif"), small, params);
        files.push_back({"o.tif", test::readFile(path("o.tif"))});
        for (const auto& [name, bytes] : files) {
            test::writeFile(path(name), bytes);
            QImageReader reader(QString::fromStdString(path(name)));
            reader.setAutoTransform(true);
            // Qt's reader with automatic transform gives the reference picture for the same file.
            const QImage want = reader.read().convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(want.isNull());
            dib d;
            PictureInfo info;
            ASSERT_EQ(decodePicture(path(name), d, {}, &info), DecodeStatus::Ok) << name;
            ASSERT_EQ(dibwidth(d), want.width()) << name;
            ASSERT_EQ(dibheight(d), want.height()) << name;
            EXPECT_EQ(info.width, want.width());
            // JPEG: the middle of each block; TIFF: every pixel.
            const bool blocky = name == "o.jpg";
            // Both sides are multiples of 16, so the turned JPEG is still made of 16 x 16 blocks,
            // and starting at 8 with step 16 visits each block's middle.
            for (int y = blocky ? 8 : 0; y < want.height(); y += blocky ? 16 : 1)
                for (int x = blocky ? 8 : 0; x < want.width(); x += blocky ? 16 : 1) {
                    const std::uint32_t got = getcolor(d, x, y);
                    const QRgb w = want.pixel(x, y);
                    // The tolerance of 12 allows for JPEG compression and is applied to the
                    // lossless TIFF as well.
                    EXPECT_NEAR(int(got >> 16), qRed(w), 12) << name << " " << x << "," << y;
                    EXPECT_NEAR(int(got >> 8 & 0xFF), qGreen(w), 12) << name;
                    EXPECT_NEAR(int(got & 0xFF), qBlue(w), 12) << name;
                }
            freedib(d);
        }
    }
}

// A picture that does not decode completely is refused, whatever the format: no grey filler,
// no half picture.
TEST_F(Decode, PicturesCutShortOrDamagedAreRefusedInEveryFormat) {
    // Random pixels from fixed seeds, so the pixel data does not compress into a few bytes; idx
    // holds 0..255 indexes for the 256-entry grey palette.
    const Pixels px = test::noise(64, 48, 3), idx = test::noise(64, 48, 1, 5);
    std::vector<std::uint32_t> pal;
    for (int i = 0; i < 256; ++i)
        pal.push_back(std::uint32_t(i) * 0x010101u);
    const QImage img = test::toQImage(px);
    auto png = [&](bool interlaced) {
        test::writePng(path("c.png"), px, {2, 8, interlaced});
        return test::readFile(path("c.png"));
    };
    auto tiff = [&](int compression, bool tiled) {
        test::writeTiff(path("c.tif"), px, {2, 8, compression, tiled});
        return test::readFile(path("c.tif"));
    };
    // Saved once, so the turned variant is the same picture with only an orientation segment
    // added.
    const std::string jpeg = qtSaved(img, "c.jpg", "jpeg", 90);
    const std::pair<std::string, std::string> files[] = {
        {"png", png(false)},
        {"png interlaced", png(true)},
        {"bmp", test::bmpBytes(px, {24})},
        {"bmp RLE", test::bmpBytes(idx, {8, 1, false, false, {}, pal})},
        {"gif", test::gifBytes(idx, {pal})},
        {"jpeg", jpeg},
        {"jpeg progressive", qtSaved(img, "p.jpg", "jpeg", 90, true)},
        {"jpeg turned", test::withExifOrientation(jpeg, 6)},
        {"tiff", tiff(COMPRESSION_NONE, false)},
        {"tiff lzw", tiff(COMPRESSION_LZW, false)},
        {"tiff tiled", tiff(COMPRESSION_LZW, true)},
        {"webp", qtSaved(img, "c.webp", "webp", 80)},
        {"webp lossless", qtSaved(img, "l.webp", "webp", 100)},
        {"ppm", test::pnmBytes(px, 6)},
        {"ppm plain", test::pnmBytes(px, 3)},
        {"pbm", test::pnmBytes(test::noise(64, 48, 1, 7), 4)},
    };
    // Each file must first decode whole, so any refusal after a cut is due to the cut alone.
    for (const auto& [name, bytes] : files) {
        // The whole file decodes.
        dib d;
        ASSERT_EQ(decodePictureBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size(), d),
                  DecodeStatus::Ok)
            << name;
        freedib(d);
        for (double share : {0.5, 0.85}) {
            // Keeps the first half of the bytes, then the first 85 %.
            const std::string cut = bytes.substr(0, std::size_t(double(bytes.size()) * share));
            test::writeFile(path("cut"), cut);
            const DecodeStatus s = decodePicture(path("cut"), d);
            // Either status is accepted, since a cut can leave too little for the decoder to
            // recognise the format.
            EXPECT_TRUE(s == DecodeStatus::Incomplete || s == DecodeStatus::NotAPicture)
                << name << " cut at " << share << ": " << int(s);
            // A refused decode leaves the dib with neither pixels nor header.
            EXPECT_EQ(d.poi, nullptr) << name;
            EXPECT_EQ(d.pmi, nullptr) << name;
            freedib(d);
        }
    }
    // Damage in the middle of compressed data: a checksum or a code that cannot be.
    for (const char* name : {"png", "tiff lzw"}) {
        // The first letter of name picks the writer.
        std::string bytes = name[0] == 'p' ? png(false) : tiff(COMPRESSION_LZW, false);
        for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
            bytes[i] = char(0xFF);
        test::writeFile(path("damaged"), bytes);
        dib d;
        // Any status but Ok passes here.
        EXPECT_NE(decodePicture(path("damaged"), d), DecodeStatus::Ok) << name;
        EXPECT_EQ(d.poi, nullptr) << name;
    }
}

TEST_F(Decode, ProgressIsToldAndCancellingLeavesNoPicture) {
    // 300 x 200 random pixels give enough rows for at least ten progress reports from both
    // decoders.
    const Pixels px = test::noise(300, 200, 3);
    test::writePng(path("p.png"), px, {2, 8});
    test::writeFile(path("p.bmp"), test::bmpBytes(px, {24}));
    for (const char* name : {"p.png", "p.bmp"}) {
        std::vector<double> told;
        DecodeOptions options;
        // Records every value and always lets the decode go on.
        options.progress = [&](double done) {
            told.push_back(done);
            return true;
        };
        dib d;
        ASSERT_EQ(decodePicture(path(name), d, options), DecodeStatus::Ok) << name;
        freedib(d);
        // Values must never go down, must start above 0, and must end between 0.95 and 1.
        ASSERT_GE(told.size(), 10u) << name;
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << name;
        EXPECT_GT(told.front(), 0.0);
        EXPECT_GE(told.back(), 0.95) << name;
        EXPECT_LE(told.back(), 1.0);

        int calls = 0;
        // Returns false on the third call; exactly three calls show that the decoder stops at the
        // first refusal and asks no more.
        options.progress = [&](double) { return ++calls < 3; };
        EXPECT_EQ(decodePicture(path(name), d, options), DecodeStatus::Cancelled) << name;
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(d.poi, nullptr);
        EXPECT_EQ(d.pmi, nullptr);
    }
}

// probePicture reads only the header: the format, the resolution and the size, checked here even
// for a size too large to decode.
TEST_F(Decode, TheHeaderGivesSizeDepthAndResolutionWithoutThePixels) {
    test::writePng(path("small.png"), test::pattern(2, 2, 3), {2, 8, false, {}, {}, 3937});
    std::string bytes = test::readFile(path("small.png"));
    // A 32-bit value as four big-endian bytes, the byte order of PNG's header fields.
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF),
                           char(v & 0xFF)};
    };
    PictureInfo info;
    ASSERT_EQ(probePicture(path("small.png"), info), DecodeStatus::Ok);
    EXPECT_EQ(info.format, PictureFormat::Png);
    EXPECT_EQ(info.xPixelsPerMetre, 3937);
    EXPECT_EQ(info.yPixelsPerMetre, 3937);

    QImage img = test::toQImage(test::pattern(16, 16, 3));
    img.setDotsPerMeterX(3937); // 100 per inch
    img.setDotsPerMeterY(7874);
    qtSaved(img, "r.jpg", "jpeg", 90);
    qtSaved(img, "r.tif", "tiff", 0);
    test::writeFile(path("r.bmp"),
                    test::bmpBytes(test::pattern(3, 3, 3), {24, 0, false, false, {}, {}, 2835}));
    const struct {
        const char* name;
        PictureFormat format;
        int x, y;
    } withRes[] = {{"r.jpg", PictureFormat::Jpeg, 3937, 7874},
                   {"r.tif", PictureFormat::Tiff, 3937, 7874},
                   {"r.bmp", PictureFormat::Bmp, 2835, 2835}};
    // JPEG and TIFF take both resolutions from Qt's writer, and BMP the one value bmpBytes writes
    // for both axes; each may be off by 1.
    for (const auto& c : withRes) {
        ASSERT_EQ(probePicture(path(c.name), info), DecodeStatus::Ok) << c.name;
        EXPECT_EQ(info.format, c.format);
        EXPECT_NEAR(info.xPixelsPerMetre, c.x, 1) << c.name;
        EXPECT_NEAR(info.yPixelsPerMetre, c.y, 1) << c.name;
    }

    // The same file announcing 40000 x 30000 pixels: with IHDR's checksum wrong it is no
    // picture; with it right the size is read and the picture refused as too large before
    // anything is allocated.
    std::string huge = bytes;
    // Bytes 16 to 23 are IHDR's width and height, after the 8-byte signature and the chunk's
    // length and type.
    huge.replace(16, 8, be(40000) + be(30000));
    test::writeFile(path("huge.png"), huge);
    // The old checksum no longer matches the changed header, so the file is not recognised.
    EXPECT_EQ(probePicture(path("huge.png"), info), DecodeStatus::NotAPicture);
    // Bitwise CRC-32 as PNG uses it, over the chunk type and data at bytes 12 to 28, started at
    // all ones and stored complemented.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= std::uint8_t(huge[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    // The checksum goes in bytes 29 to 32, right after the 13 data bytes.
    huge.replace(29, 4, be(~crc));
    test::writeFile(path("huge.png"), huge);
    // Only the header is read, so the announced size costs nothing here.
    ASSERT_EQ(probePicture(path("huge.png"), info), DecodeStatus::Ok);
    EXPECT_EQ(info.width, 40000);
    EXPECT_EQ(info.height, 30000);
    // At 3 bytes per pixel this is 3.6 billion bytes, beyond 32 bits.
    EXPECT_EQ(info.bytes(), 40000ull * 3 * 30000);
    dib d;
    DecodeOptions options;
    // 1.2 billion pixels exceed this limit of 250 million, so the decode must refuse before
    // allocating.
    options.maxPixels = 250'000'000;
    EXPECT_EQ(decodePicture(path("huge.png"), d, options), DecodeStatus::TooLarge);
    EXPECT_EQ(d.poi, nullptr);
}

} // namespace
} // namespace pm
