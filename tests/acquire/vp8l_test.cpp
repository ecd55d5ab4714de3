// Lossless WebP through our own reader, against libwebp's decoding of the same files: files made
// by libwebp's encoder at every effort level, so that every transform, palette bundling, colour
// cache, meta prefix codes and backward references far enough to wrap the row window all occur;
// then damaged and cut-short files, which must be refused and never read out of bounds.
#include "acquire/decode.h"
#include "acquire/rasterio.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace pm {
namespace {

struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> data; // red, green, blue, alpha; rows top-down
    std::uint8_t* at(int x, int y) { return data.data() + (std::size_t(y) * width + x) * 4; }
};

Rgba blank(int width, int height) {
    Rgba p{width, height, {}};
    p.data.assign(std::size_t(width) * height * 4, 255);
    return p;
}

// A photograph's kind of content: smooth colour with some grain, which the predictor and colour
// transforms suit.
Rgba photo(int width, int height, bool alpha, unsigned seed) {
    Rgba p = blank(width, height);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = p.at(x, y);
            const int grain = int(rng() % 9) - 4;
            q[0] = std::uint8_t(std::clamp(40 + x * 180 / width + grain, 0, 255));
            q[1] = std::uint8_t(std::clamp(220 - y * 160 / height + grain, 0, 255));
            q[2] = std::uint8_t(std::clamp(60 + (x * y) % 97 + grain, 0, 255));
            if (alpha)
                q[3] = std::uint8_t((x * 7 + y * 3) % 256); // every coverage, 0 included
        }
    return p;
}

Rgba noise(int width, int height, bool alpha, unsigned seed) {
    Rgba p = blank(width, height);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < p.data.size(); ++i)
        if (alpha || i % 4 != 3)
            p.data[i] = std::uint8_t(rng());
    return p;
}

// `colours` distinct colours (transparent ones too with alpha) in an irregular pattern: the
// colour indexing transform with 8, 4, 2 or 1 pixels to a coded pixel.
Rgba palette(int width, int height, int colours, bool alpha, unsigned seed) {
    Rgba p = blank(width, height);
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> table(static_cast<std::size_t>(colours));
    for (std::uint32_t& c : table)
        c = rng();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = table[std::size_t((x / 3 + y * y + int(rng() % 2)) % colours)];
            std::uint8_t* q = p.at(x, y);
            q[0] = std::uint8_t(c);
            q[1] = std::uint8_t(c >> 8);
            q[2] = std::uint8_t(c >> 16);
            q[3] = alpha ? std::uint8_t(c >> 24) : 255;
        }
    return p;
}

// Noise rows repeated `period` rows further down: only backward references reach that far.
Rgba repeating(int width, int height, int period, unsigned seed) {
    Rgba p = noise(width, height, false, seed);
    for (int y = period; y < height; ++y)
        std::memcpy(p.at(0, y), p.at(0, y - period), std::size_t(width) * 4);
    return p;
}

std::string encode(Rgba& p, int level, bool exact) {
    WebPConfig config;
    EXPECT_TRUE(WebPConfigInit(&config));
    if (level >= 0) {
        EXPECT_TRUE(WebPConfigLosslessPreset(&config, level));
    } else { // the fastest method with the farthest reach of references
        config.lossless = 1;
        config.method = 0;
        config.quality = 100;
    }
    config.exact = exact;
    WebPPicture pic;
    EXPECT_TRUE(WebPPictureInit(&pic));
    pic.use_argb = 1;
    pic.width = p.width;
    pic.height = p.height;
    EXPECT_TRUE(WebPPictureImportRGBA(&pic, p.data.data(), p.width * 4));
    WebPMemoryWriter out;
    WebPMemoryWriterInit(&out);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &out;
    EXPECT_TRUE(WebPEncode(&config, &pic)) << pic.error_code;
    std::string bytes(reinterpret_cast<const char*>(out.mem), out.size);
    WebPMemoryWriterClear(&out);
    WebPPictureFree(&pic);
    return bytes;
}

const std::uint8_t* bytesOf(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// What the picture looked like through libwebp: premultiplied blue, green, red, then laid on
// white; or blue, green, red for a file without alpha. 0xRRGGBB, rows top-down.
std::vector<std::uint32_t> libwebpPixels(const std::string& file, int& width, int& height) {
    WebPDecoderConfig config;
    EXPECT_TRUE(WebPInitDecoderConfig(&config));
    EXPECT_EQ(WebPGetFeatures(bytesOf(file), file.size(), &config.input), VP8_STATUS_OK);
    EXPECT_EQ(config.input.format, 2); // lossless
    const bool alpha = config.input.has_alpha;
    config.output.colorspace = alpha ? MODE_bgrA : MODE_BGR;
    EXPECT_EQ(WebPDecode(bytesOf(file), file.size(), &config), VP8_STATUS_OK);
    width = config.output.width;
    height = config.output.height;
    std::vector<std::uint32_t> px;
    const WebPRGBABuffer& b = config.output.u.RGBA;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* q =
                b.rgba + std::size_t(y) * std::size_t(b.stride) + std::size_t(x) * (alpha ? 4 : 3);
            const int paper = alpha ? 255 - q[3] : 0;
            std::uint32_t c = 0;
            for (int k = 0; k < 3; ++k)
                c |= std::uint32_t(std::min(255, q[k] + paper)) << (8 * k);
            px.push_back(c);
        }
    WebPFreeDecBuffer(&config.output);
    return px;
}

void expectSameAsLibwebp(const std::string& name, const std::string& file) {
    SCOPED_TRACE(name);
    int width = 0, height = 0;
    const std::vector<std::uint32_t> want = libwebpPixels(file, width, height);
    dib d;
    ASSERT_EQ(decodePictureBytes(bytesOf(file), file.size(), d), DecodeStatus::Ok);
    ASSERT_EQ(dibwidth(d), width);
    ASSERT_EQ(dibheight(d), height);
    ASSERT_EQ(dibbitcount(d), 24);
    int wrong = 0;
    for (int y = 0; y < height && wrong < 3; ++y)
        for (int x = 0; x < width && wrong < 3; ++x) {
            const std::uint32_t got = getcolor(d, x, y), w = want[std::size_t(y) * width + x];
            if (got != w) {
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " instead of "
                              << w;
                ++wrong;
            }
        }
    const std::size_t used = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        for (std::size_t i = used; i < std::size_t(d.bytew); ++i)
            ASSERT_EQ(d.poi[std::size_t(y) * d.bytew + i], 0) << "fill byte, row " << y;
    freedib(d);
}

TEST(LosslessWebP, EveryPixelAsLibwebpDecodesIt) {
    struct Case {
        std::string name;
        Rgba picture;
        std::vector<int> levels; // libwebp's lossless presets, 0 (fast) to 9 (densest); -1 far
    };
    const std::vector<int> all = {0, 1, 3, 5, 6, 9}, few = {0, 6};
    std::vector<Case> cases = {
        {"1x1 opaque", noise(1, 1, false, 1), few},
        {"1x1 with alpha", noise(1, 1, true, 2), few},
        {"one row", photo(37, 1, false, 3), all},
        {"one column", photo(1, 41, true, 4), all},
        {"photo", photo(67, 45, false, 5), all},
        {"photo with alpha", photo(67, 45, true, 6), all},
        {"noise", noise(50, 33, false, 7), few},
        {"noise with alpha", noise(50, 33, true, 8), few},
        {"2 colours", palette(61, 19, 2, false, 9), all},
        {"2 colours with alpha", palette(9, 7, 2, true, 10), all},
        {"4 colours", palette(63, 17, 4, false, 11), all},
        {"3 colours with alpha", palette(30, 20, 3, true, 12), few},
        {"16 colours", palette(65, 23, 16, true, 13), all},
        {"11 colours", palette(1, 30, 11, false, 14), few},
        {"200 colours", palette(70, 40, 200, true, 15), all},
        {"256 colours", palette(64, 64, 256, false, 16), few},
        // Wide enough that the farthest reference spans fewer rows than the picture has: the
        // row window wraps round, and references reach back across it.
        {"wider than the reference window", repeating(16000, 80, 50, 17), {-1}},
        {"rows repeating far down", repeating(3000, 400, 300, 18), {-1}},
    };
    for (Case& c : cases)
        for (int level : c.levels)
            for (bool exact : {true, false}) {
                if (!exact && c.picture.width * c.picture.height > 100000)
                    continue; // the same bitstream features; spare the time
                expectSameAsLibwebp(c.name + " level " + std::to_string(level) +
                                        (exact ? " exact" : ""),
                                    encode(c.picture, level, exact));
            }
}

std::string le32s(std::size_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// The same bitstream in the extended container, after a colour profile of `profile` bytes.
std::string extended(const std::string& simple, int width, int height, std::size_t profile) {
    const std::string vp8l = simple.substr(12); // its chunk, padding included
    const bool alpha = (std::uint8_t(simple[24]) >> 4) & 1;
    std::string x = "VP8X" + le32s(10);
    x += char(0x20 | (alpha ? 0x10 : 0)); // a profile, and alpha
    x += std::string(3, '\0');
    x += le32s(std::size_t(width - 1)).substr(0, 3) + le32s(std::size_t(height - 1)).substr(0, 3);
    std::string icc = "ICCP" + le32s(profile) + std::string(profile, '\x5a');
    if (profile % 2)
        icc += '\0';
    const std::string body = "WEBP" + x + icc + vp8l;
    return "RIFF" + le32s(body.size()) + body;
}

TEST(LosslessWebP, TheExtendedContainerWithAProfileBeforeThePicture) {
    for (bool alpha : {false, true})
        for (std::size_t profile : {std::size_t(1), std::size_t(5001)}) {
            Rgba p = photo(29, 21, alpha, 40);
            const std::string file = extended(encode(p, 6, true), 29, 21, profile);
            expectSameAsLibwebp((alpha ? "alpha, profile " : "profile ") + std::to_string(profile),
                                file);
        }
}

// The bytes of the lossless bitstream inside a simple RIFF file.
std::size_t bitstreamEnd(const std::string& file) {
    EXPECT_EQ(file.compare(12, 4, "VP8L"), 0);
    const auto* p = bytesOf(file);
    return 20 + (std::size_t(p[16]) | std::size_t(p[17]) << 8 | std::size_t(p[18]) << 16 |
                 std::size_t(p[19]) << 24);
}

TEST(LosslessWebP, CutShortOrDamagedIsRefusedWithoutReadingAstray) {
    for (int level : {0, 6, 9}) {
        for (Rgba p : {photo(23, 17, true, 20), palette(19, 13, 3, false, 21),
                       palette(31, 9, 40, true, 22)}) {
            const std::string file = encode(p, level, true);
            const std::size_t end = bitstreamEnd(file);
            ASSERT_LE(end, file.size());
            // Every length short of the whole bitstream (the header must at least give the
            // size, else libwebp's header reader already refuses).
            for (std::size_t n = 30; n < end; ++n) {
                const std::string cut = file.substr(0, n);
                dib d;
                const DecodeStatus s = decodePictureBytes(bytesOf(cut), cut.size(), d);
                ASSERT_EQ(s, DecodeStatus::Incomplete) << "level " << level << ", " << n;
                EXPECT_EQ(d.poi, nullptr);
            }
            // Any byte of the bitstream spoilt: refused as damaged, or (where the change
            // happens to make sense) a whole picture; never a crash or a stray read.
            std::mt19937 rng(static_cast<unsigned>(level));
            for (std::size_t i = 25; i < end; ++i) // past the size, which sets the memory
                for (int k = 0; k < 2; ++k) {
                    std::string bad = file;
                    bad[i] = char(bad[i] ^ (k ? 0xff : 1 << (rng() % 8)));
                    dib d;
                    const DecodeStatus s = decodePictureBytes(bytesOf(bad), bad.size(), d);
                    ASSERT_TRUE(s == DecodeStatus::Ok || s == DecodeStatus::Incomplete)
                        << "byte " << i << " gave " << int(s);
                    if (s == DecodeStatus::Ok)
                        freedib(d);
                }
        }
    }
}

// Lossless bitstreams written bit by bit, for what libwebp's encoder never writes.
class Bits {
public:
    Bits& put(std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i, ++count_) {
            if (count_ % 8 == 0)
                bytes_.push_back(0);
            if (value >> i & 1)
                bytes_.back() = char(bytes_.back() | 1 << (count_ % 8));
        }
        return *this;
    }
    // A code of one symbol, which takes no bits in the pixels.
    Bits& oneSymbol(int symbol) {
        return put(1, 1).put(0, 1).put(1, 1).put(std::uint32_t(symbol), 8);
    }
    // The RIFF file around the bitstream.
    std::string file() const {
        std::string b = bytes_;
        if (b.size() % 2)
            b.push_back(0);
        auto le = [](std::size_t v) {
            return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        };
        return "RIFF" + le(12 + b.size()) + "WEBPVP8L" + le(bytes_.size()) + b;
    }

private:
    std::string bytes_;
    int count_ = 0;
};

// The header of a w x h bitstream without alpha.
Bits header(int w, int h) {
    Bits b;
    return std::move(b.put(0x2f, 8)
                         .put(std::uint32_t(w - 1), 14)
                         .put(std::uint32_t(h - 1), 14)
                         .put(0, 1)
                         .put(0, 3));
}

TEST(LosslessWebP, HandWrittenBitstreamsAreReadOrRefused) {
    // Five codes of one symbol each: every pixel is green 0x80, red 0x40, blue 0x20.
    auto solid = [](Bits b) {
        return std::move(
            b.oneSymbol(0x80).oneSymbol(0x40).oneSymbol(0x20).oneSymbol(0xff).oneSymbol(0));
    };
    struct Case {
        const char* name;
        std::string file;
        DecodeStatus status;
    };
    const Case cases[] = {
        {"codes that take no bits", solid(header(3, 2).put(0, 1).put(0, 1).put(0, 1)).file(),
         DecodeStatus::Ok},
        {"subtract green",
         solid(header(3, 2).put(1, 1).put(2, 2).put(0, 1).put(0, 1).put(0, 1)).file(),
         DecodeStatus::Ok},
        {"a colour cache of 0 bits",
         solid(header(3, 2).put(0, 1).put(1, 1).put(0, 4).put(0, 1)).file(),
         DecodeStatus::Incomplete},
        {"a colour cache of 12 bits",
         solid(header(3, 2).put(0, 1).put(1, 1).put(12, 4).put(0, 1)).file(),
         DecodeStatus::Incomplete},
        {"a transform twice",
         solid(header(3, 2).put(1, 1).put(2, 2).put(1, 1).put(2, 2).put(0, 1).put(0, 1).put(0, 1))
             .file(),
         DecodeStatus::Incomplete},
        {"a distance symbol past its alphabet",
         header(3, 2)
             .put(0, 1)
             .put(0, 1)
             .put(0, 1)
             .oneSymbol(1)
             .oneSymbol(2)
             .oneSymbol(3)
             .oneSymbol(4)
             .oneSymbol(200)
             .file(),
         DecodeStatus::Incomplete},
        // Code-length codes of lengths 2 and 2 (half the codes missing), and 1, 1, 1 (too many).
        {"an incomplete code",
         header(3, 2)
             .put(0, 1)
             .put(0, 1)
             .put(0, 1)
             .put(0, 1)
             .put(0, 4)
             .put(0, 3)
             .put(0, 3)
             .put(2, 3)
             .put(2, 3)
             .file(),
         DecodeStatus::Incomplete},
        {"an over-full code",
         header(3, 2)
             .put(0, 1)
             .put(0, 1)
             .put(0, 1)
             .put(0, 1)
             .put(1, 4)
             .put(0, 3)
             .put(0, 3)
             .put(1, 3)
             .put(1, 3)
             .put(1, 3)
             .file(),
         DecodeStatus::Incomplete},
        {"codes cut short", header(3, 2).put(0, 1).put(0, 1).put(0, 1).oneSymbol(1).file(),
         DecodeStatus::Incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dib d;
        ASSERT_EQ(decodePictureBytes(bytesOf(c.file), c.file.size(), d), c.status);
        if (c.status != DecodeStatus::Ok) {
            EXPECT_EQ(d.poi, nullptr);
            continue;
        }
        // Subtract green adds the green to red and blue.
        const std::uint32_t want = std::string(c.name) == "subtract green" ? 0xc080a0 : 0x408020;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(getcolor(d, x, y), want) << x << "," << y;
        freedib(d);
        expectSameAsLibwebp(c.name, c.file);
    }
}

TEST(LosslessWebP, ProgressIsToldAndCancellingLeavesNoPicture) {
    Rgba p = photo(200, 150, true, 30);
    const std::string file = encode(p, 3, false);
    std::vector<double> told;
    DecodeOptions options;
    options.progress = [&](double done) {
        told.push_back(done);
        return true;
    };
    dib d;
    ASSERT_EQ(decodePictureBytes(bytesOf(file), file.size(), d, options), DecodeStatus::Ok);
    freedib(d);
    ASSERT_GE(told.size(), 10u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GE(told.back(), 0.95);
    EXPECT_LE(told.back(), 1.0);

    int calls = 0;
    options.progress = [&](double) { return ++calls < 3; };
    EXPECT_EQ(decodePictureBytes(bytesOf(file), file.size(), d, options), DecodeStatus::Cancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(d.poi, nullptr);
}

} // namespace
} // namespace pm
