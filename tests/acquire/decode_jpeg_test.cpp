// JPEG decoding against libjpeg itself: progressive files keep their coefficients in a compact
// store of ours, and every pixel must be what libjpeg gives when it decodes the file with its
// own arrays. Files written here with libjpeg's own writer (sampling, colour spaces, scan
// scripts, raw coefficients).
#include "acquire/decode.h"
#include "acquire/jpegstore.h"
#include "acquire/rasterio.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace pm {
namespace {

namespace fs = std::filesystem;
using test::Pixels;

struct Jump {
    jpeg_error_mgr err;
    std::jmp_buf jump;
};
[[noreturn]] void jumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Jump*>(info->err)->jump, 1);
}
void quiet(j_common_ptr, int) {}

struct JpegParams {
    JpegParams(J_COLOR_SPACE space = JCS_YCbCr, int h = 2, int v = 2, bool progressive = true,
               int quality = 90, std::vector<jpeg_scan_info> scans = {})
        : space(space), h(h), v(v), progressive(progressive), quality(quality), scans(scans) {}
    J_COLOR_SPACE space; // of the file
    int h, v;            // sampling of the first component
    bool progressive;
    int quality;
    std::vector<jpeg_scan_info> scans; // a scan script of our own instead of the usual one
};

// `px` has 1 channel for grey, 4 for CMYK, else 3 (red, green, blue).
std::string writeJpeg(const Pixels& px, const JpegParams& params) {
    jpeg_compress_struct c{};
    Jump j;
    c.err = jpeg_std_error(&j.err);
    j.err.error_exit = jumpBack;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    if (setjmp(j.jump)) {
        jpeg_destroy_compress(&c);
        std::free(mem);
        ADD_FAILURE() << "libjpeg cannot write the test file";
        return {};
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(px.width);
    c.image_height = JDIMENSION(px.height);
    c.input_components = px.channels;
    c.in_color_space = px.channels == 1 ? JCS_GRAYSCALE : px.channels == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, params.space);
    jpeg_set_quality(&c, params.quality, TRUE);
    c.comp_info[0].h_samp_factor = params.h;
    c.comp_info[0].v_samp_factor = params.v;
    if (params.progressive)
        jpeg_simple_progression(&c);
    if (!params.scans.empty()) {
        c.scan_info = params.scans.data();
        c.num_scans = int(params.scans.size());
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(px.width) * px.channels);
    while (c.next_scanline < c.image_height) {
        std::memcpy(row.data(), px.at(0, int(c.next_scanline)), row.size());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(mem), size);
    std::free(mem);
    return bytes;
}

// A progressive grey file from coefficients given block by block: values that no sequential
// file with the usual code tables carries, sent in two steps of precision.
std::string writeCoefficients(int width, int height,
                              const std::function<void(int bx, int by, JCOEF* block)>& fill) {
    jpeg_compress_struct c{};
    Jump j;
    c.err = jpeg_std_error(&j.err);
    j.err.error_exit = jumpBack;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    if (setjmp(j.jump)) {
        jpeg_destroy_compress(&c);
        std::free(mem);
        ADD_FAILURE() << "libjpeg cannot write the test file";
        return {};
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_simple_progression(&c);
    const JDIMENSION bw = JDIMENSION((width + 7) / 8), bh = JDIMENSION((height + 7) / 8);
    jvirt_barray_ptr array[1] = {(*c.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&c),
                                                               JPOOL_IMAGE, TRUE, bw, bh, 1)};
    jpeg_write_coefficients(&c, array);
    for (JDIMENSION by = 0; by < bh; ++by) {
        JBLOCKARRAY row =
            (*c.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&c), array[0], by, 1, TRUE);
        for (JDIMENSION bx = 0; bx < bw; ++bx) {
            std::memset(row[0][bx], 0, sizeof(JBLOCK));
            fill(int(bx), int(by), row[0][bx]);
        }
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(mem), size);
    std::free(mem);
    return bytes;
}

// What libjpeg gives for the file, decoded directly with its defaults: rows top-down of blue,
// green, red (grey: one byte; CMYK: the four inverted inks).
struct Reference {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> data;
    const std::uint8_t* at(int x, int y) const {
        return data.data() + (std::size_t(y) * width + x) * channels;
    }
};
// With `mayFail`, a file libjpeg refuses gives an empty reference instead of a failure.
Reference libjpegDecode(const std::string& bytes, bool mayFail = false) {
    Reference ref;
    jpeg_decompress_struct d{};
    Jump j;
    d.err = jpeg_std_error(&j.err);
    j.err.error_exit = jumpBack;
    j.err.emit_message = quiet;
    if (setjmp(j.jump)) {
        jpeg_destroy_decompress(&d);
        if (!mayFail)
            ADD_FAILURE() << "libjpeg cannot read the test file";
        return {};
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    const J_COLOR_SPACE s = d.jpeg_color_space;
    d.out_color_space = s == JCS_GRAYSCALE               ? JCS_GRAYSCALE
                        : s == JCS_CMYK || s == JCS_YCCK ? JCS_CMYK
                                                         : JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    ref.width = int(d.output_width);
    ref.height = int(d.output_height);
    ref.channels = d.output_components;
    ref.data.resize(std::size_t(ref.width) * ref.height * ref.channels);
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = ref.data.data() + std::size_t(d.output_scanline) * ref.width * ref.channels;
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return ref;
}

class DecodeJpeg : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("picmetra-jpeg-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) { return (dir / name).string(); }
    fs::path dir;
};

// The picture's pixel at X, Y as it stands, in the reference's channel order.
std::vector<std::uint8_t> pictureAt(const dib& d, int X, int Y, int channels) {
    const std::uint8_t* row = dibRowFromTop(d, Y);
    if (channels == 1)
        return {row[X]};
    return {row[3 * X], row[3 * X + 1], row[3 * X + 2]};
}

// Every pixel of the picture against libjpeg's; `orientation` 6 turns a quarter clockwise.
void expectSamePixels(const std::string& name, const dib& d, const Reference& ref,
                      int orientation = 1) {
    ASSERT_NE(d.poi, nullptr) << name;
    const bool turned = orientation == 6;
    ASSERT_EQ(dibwidth(d), turned ? ref.height : ref.width) << name;
    ASSERT_EQ(dibheight(d), turned ? ref.width : ref.height) << name;
    ASSERT_EQ(dibbitcount(d), ref.channels == 1 ? 8 : 24) << name;
    int wrong = 0;
    for (int y = 0; y < ref.height && wrong < 3; ++y)
        for (int x = 0; x < ref.width && wrong < 3; ++x) {
            const std::uint8_t* p = ref.at(x, y);
            std::vector<std::uint8_t> want(p, p + ref.channels);
            if (ref.channels == 4) // inverted inks on white paper, as blue, green, red
                want = {std::uint8_t(p[3] * p[2] / 255), std::uint8_t(p[3] * p[1] / 255),
                        std::uint8_t(p[3] * p[0] / 255)};
            const int X = turned ? ref.height - 1 - y : x, Y = turned ? x : y;
            const auto got = pictureAt(d, X, Y, ref.channels == 1 ? 1 : 3);
            if (got != want) {
                ADD_FAILURE() << name << ": pixel " << x << "," << y << " differs";
                ++wrong;
            }
        }
}

dib decodeBytes(const std::string& bytes, DecodeStatus& s, const DecodeOptions& options = {}) {
    dib d;
    s = decodePictureBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), d,
                           options);
    return d;
}

// The file decodes, to every pixel libjpeg makes of it.
void expectLibjpegsPixels(const std::string& name, const std::string& bytes) {
    const Reference ref = libjpegDecode(bytes);
    DecodeStatus s;
    dib d = decodeBytes(bytes, s);
    EXPECT_EQ(s, DecodeStatus::Ok) << name;
    expectSamePixels(name, d, ref);
    freedib(d);
}

// Scan scripts that leave coefficients unsent (only the DC values; or the AC values without
// their last bit): libjpeg smooths such a picture from the neighbouring blocks.
std::vector<jpeg_scan_info> partialScans(int components, bool lastBit) {
    std::vector<jpeg_scan_info> s;
    jpeg_scan_info dc{components, {0, 1, 2, 3}, 0, 0, 0, 0};
    s.push_back(dc);
    if (lastBit)
        for (int c = 0; c < components; ++c)
            s.push_back({1, {c}, 1, 63, 0, 1});
    return s;
}

TEST_F(DecodeJpeg, ProgressiveFilesGiveLibjpegsOwnPixels) {
    const Pixels smooth = test::gradient(61, 45);
    const Pixels pat = test::pattern(37, 23, 3);
    const Pixels grey = test::noise(53, 29, 1, 4);
    const Pixels cmyk = test::noise(19, 27, 4, 5);
    const Pixels big = test::noise(640, 480, 3, 6); // a copy of several pieces
    struct Case {
        const char* name;
        Pixels px;
        JpegParams params;
    };
    const Case cases[] = {
        {"4:2:0", smooth, {JCS_YCbCr, 2, 2}},
        {"4:2:0 odd size", pat, {JCS_YCbCr, 2, 2}},
        {"4:2:2", pat, {JCS_YCbCr, 2, 1}},
        {"4:4:4", pat, {JCS_YCbCr, 1, 1}},
        {"4:4:4 large noise", big, {JCS_YCbCr, 1, 1, true, 100}},
        {"4:2:0 large noise", big, {JCS_YCbCr, 2, 2, true, 98}},
        {"grey", grey, {JCS_GRAYSCALE, 1, 1}},
        {"one pixel", test::pattern(1, 1, 3), {JCS_YCbCr, 2, 2}},
        {"RGB", pat, {JCS_RGB, 1, 1}},
        {"CMYK", cmyk, {JCS_CMYK, 1, 1}},
        {"YCCK", cmyk, {JCS_YCCK, 2, 2}},
        {"DC only", pat, {JCS_YCbCr, 2, 2, true, 90, partialScans(3, false)}},
        {"AC without their last bit", pat, {JCS_YCbCr, 1, 1, true, 90, partialScans(3, true)}},
        {"grey DC only", grey, {JCS_GRAYSCALE, 1, 1, true, 90, partialScans(1, false)}},
        {"sequential", pat, {JCS_YCbCr, 2, 2, false}},
    };
    for (const Case& c : cases) {
        const std::string bytes = writeJpeg(c.px, c.params);
        const Reference ref = libjpegDecode(bytes);
        DecodeStatus s;
        dib d = decodeBytes(bytes, s);
        ASSERT_EQ(s, DecodeStatus::Ok) << c.name;
        expectSamePixels(c.name, d, ref);
        freedib(d);

        if (c.params.progressive && c.px.channels == 3) { // the same file turned by its EXIF mark
            const std::string turned = test::withExifOrientation(bytes, 6);
            d = decodeBytes(turned, s);
            ASSERT_EQ(s, DecodeStatus::Ok) << c.name;
            expectSamePixels(std::string(c.name) + " turned", d, ref, 6);
            freedib(d);
        }
    }
}

// Files whose scans leave coefficients unsent or unrefined, over many rows of blocks in every
// sampling: libjpeg smooths them from the neighbouring rows' DC values (two rows either side),
// which the store must hand it as its own arrays would. Files of separate sequential scans per
// component go through the store too, without smoothing.
TEST_F(DecodeJpeg, IncompleteScansAreSmoothedAsLibjpegDoes) {
    using Scans = std::vector<jpeg_scan_info>;
    const Scans lumaOnly = {{3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
    const Scans firstBand = {
        {3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 5, 0, 0}, {1, {1}, 1, 5, 0, 0}};
    const Scans dcCoarse = {{3, {0, 1, 2}, 0, 0, 0, 2}, {1, {0}, 1, 63, 0, 1}};
    const Scans perComponent = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    const Pixels px = test::gradient(301, 203);
    const Pixels grain = test::noise(120, 97, 3, 9);
    struct Case {
        const char* name;
        const Pixels& px;
        JpegParams params;
    };
    const Case cases[] = {
        {"4:4:4 luma only", px, {JCS_YCbCr, 1, 1, true, 85, lumaOnly}},
        {"4:2:0 luma only", px, {JCS_YCbCr, 2, 2, true, 85, lumaOnly}},
        {"4:2:2 first band", px, {JCS_YCbCr, 2, 1, true, 85, firstBand}},
        {"4:2:0 first band", grain, {JCS_YCbCr, 2, 2, true, 95, firstBand}},
        {"4:4:4 coarse DC", px, {JCS_YCbCr, 1, 1, true, 85, dcCoarse}},
        {"4:2:0 DC only", grain, {JCS_YCbCr, 2, 2, true, 90, partialScans(3, false)}},
        {"1:2 DC only", px, {JCS_YCbCr, 1, 2, true, 90, partialScans(3, false)}},
        {"sequential scan per component 4:2:0", grain, {JCS_YCbCr, 2, 2, false, 90, perComponent}},
        {"sequential scan per component 4:4:4", px, {JCS_YCbCr, 1, 1, false, 90, perComponent}},
    };
    for (const Case& c : cases)
        expectLibjpegsPixels(c.name, writeJpeg(c.px, c.params));
}

// Progressive files with bytes changed inside their scans: refused, or decoded to exactly what
// libjpeg makes of the same bytes; never a read outside the store (the sanitizers watch).
TEST_F(DecodeJpeg, DamagedProgressiveFilesAreRefusedOrGiveLibjpegsOwnPixels) {
    const std::string bytes = writeJpeg(test::noise(150, 110, 3, 10), {JCS_YCbCr, 2, 2});
    std::mt19937 rng(11);
    int refused = 0, decoded = 0;
    for (int i = 0; i < 40; ++i) {
        std::string bad = bytes;
        // Past the headers, into the scans: a few bytes anywhere, markers included.
        for (int k = 0; k < 1 + i % 4; ++k) {
            const std::size_t at = 700 + rng() % (bad.size() - 702);
            bad[at] = char(i % 5 == 0 ? 0xFF : rng());
        }
        const Reference ref = libjpegDecode(bad, true);
        DecodeStatus s;
        dib d = decodeBytes(bad, s);
        if (s != DecodeStatus::Ok) {
            EXPECT_TRUE(s == DecodeStatus::Incomplete || s == DecodeStatus::NotAPicture)
                << i << ": " << int(s);
            EXPECT_EQ(d.poi, nullptr);
            ++refused;
            continue;
        }
        ++decoded;
        ASSERT_FALSE(ref.data.empty()) << i << ": libjpeg refuses what was decoded";
        expectSamePixels("damaged " + std::to_string(i), d, ref);
        freedib(d);
    }
    // Both ways are met, or the test shows less than it says.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0);
}

// Values beyond what a sequential file with the usual tables can carry, in a valid
// progressive file: still exactly libjpeg's picture.
TEST_F(DecodeJpeg, CoefficientsBeyondSequentialRangeGiveLibjpegsOwnPixels) {
    struct Case {
        const char* name;
        JCOEF dc, ac;
    };
    for (const Case& c : {Case{"large AC", 0, 1500}, Case{"large DC", 1700, 3},
                          Case{"large DC steps", -1700, 3}, Case{"negative AC", -40, -1900}}) {
        const std::string bytes = writeCoefficients(43, 35, [&](int bx, int by, JCOEF* b) {
            b[0] = JCOEF((bx + by) % 2 ? c.dc : c.dc < 0 ? -c.dc : c.dc / 3);
            b[1] = JCOEF((bx * 7 + by) % 3 ? c.ac : 5);
            b[9] = JCOEF(bx - by);
        });
        expectLibjpegsPixels(c.name, bytes);
    }
}

TEST_F(DecodeJpeg, ProgressiveFilesCutShortAreRefused) {
    const std::string bytes = writeJpeg(test::noise(96, 64, 3, 7), {JCS_YCbCr, 2, 2});
    ASSERT_GT(bytes.size(), 1000u);
    std::vector<std::size_t> cuts = {bytes.size() - 2, bytes.size() - 1};
    for (int i = 1; i < 20; ++i)
        cuts.push_back(bytes.size() * std::size_t(i) / 20);
    for (std::size_t cut : cuts) {
        test::writeFile(path("cut.jpg"), bytes.substr(0, cut));
        dib d;
        const DecodeStatus s = decodePicture(path("cut.jpg"), d);
        EXPECT_TRUE(s == DecodeStatus::Incomplete || s == DecodeStatus::NotAPicture)
            << "cut at " << cut << " of " << bytes.size() << ": " << int(s);
        EXPECT_EQ(d.poi, nullptr);
        EXPECT_EQ(d.pmi, nullptr);
        freedib(d);
    }
}

// Progress runs from the start of reading to the last row, and cancelling at any point of the
// work (reading, copying, rows) leaves no picture.
TEST_F(DecodeJpeg, ProgressiveProgressIsToldThroughoutAndCancelAnywhere) {
    test::writeFile(path("p.jpg"), writeJpeg(test::noise(320, 240, 3, 8), {JCS_YCbCr, 2, 2}));
    std::vector<double> told;
    DecodeOptions options;
    options.progress = [&](double done) {
        told.push_back(done);
        return true;
    };
    dib d;
    ASSERT_EQ(decodePicture(path("p.jpg"), d, options), DecodeStatus::Ok);
    freedib(d);
    ASSERT_GE(told.size(), 20u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_LT(told.front(), 0.2);
    EXPECT_GE(told.back(), 0.95);
    EXPECT_LE(told.back(), 1.0);
    // Reports in every quarter of the work: none of it is silent.
    for (double q : {0.0, 0.25, 0.5, 0.75})
        EXPECT_TRUE(std::any_of(told.begin(), told.end(), [q](double t) {
            return t > q && t <= q + 0.25;
        })) << q;

    for (double at : {0.1, 0.4, 0.6, 0.8, 0.97}) {
        bool asked = false;
        options.progress = [&](double done) {
            if (done < at)
                return true;
            asked = true;
            return false;
        };
        EXPECT_EQ(decodePicture(path("p.jpg"), d, options), DecodeStatus::Cancelled) << at;
        EXPECT_TRUE(asked);
        EXPECT_EQ(d.poi, nullptr);
        EXPECT_EQ(d.pmi, nullptr);
    }
}

// ---- The compact store on its own, through libjpeg's memory manager -------------------------

// A decompressor that lends its memory manager to the store.
struct StoreHarness {
    JpegBlockStore store; // outlives the decompressor
    jpeg_decompress_struct d{};
    Jump j;
    StoreHarness() {
        d.err = jpeg_std_error(&j.err);
        j.err.error_exit = jumpBack;
        j.err.emit_message = quiet;
        jpeg_create_decompress(&d);
        store.install(&d);
    }
    ~StoreHarness() { jpeg_destroy_decompress(&d); }
    j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&d); }
    jvirt_barray_ptr request(JDIMENSION width, JDIMENSION rows, JDIMENSION window) {
        return (*d.mem->request_virt_barray)(common(), JPOOL_IMAGE, TRUE, width, rows, window);
    }
    JBLOCKARRAY access(jvirt_barray_ptr a, JDIMENSION start, JDIMENSION count, bool writable) {
        return (*d.mem->access_virt_barray)(common(), a, start, count, writable);
    }
};

// Blocks of every kind the packing tells apart: all zero, the DC alone at both ends of its
// range, AC values that fit a byte and ones just past it, every coefficient set, the extremes.
void fillBlock(int pass, int row, int col, JCOEF* b) {
    std::memset(b, 0, sizeof(JBLOCK));
    switch ((row * 5 + col + pass * 3) % 8) {
    case 0:
        break;
    case 1:
        b[0] = -32768;
        break;
    case 2:
        b[0] = 32767;
        b[63] = -1;
        break;
    case 3:
        for (int k = 0; k < DCTSIZE2; ++k) {
            const int v = (k * 37 + row + col) % 255 - 127;
            b[k] = JCOEF(v ? v : 1);
        }
        break;
    case 4:
        for (int k = 0; k < DCTSIZE2; ++k)
            b[k] = JCOEF(k % 2 ? 32767 : -32768);
        break;
    case 5: // the edges of a byte, and one step past each alone
        if (row % 3 == 0) {
            b[1] = -128;
            b[2] = 127;
        } else {
            b[row % 3 == 1 ? 8 : 9] = JCOEF(row % 3 == 1 ? -129 : 128);
        }
        break;
    case 6:
        b[0] = JCOEF(row - col);
        b[1 + (row * 7 + col * 3 + pass) % 63] = 127;
        b[1 + (row * 3 + col * 7 + pass) % 63] = -128;
        break;
    default:
        for (int k = 1; k < DCTSIZE2; k += 3)
            b[k] = JCOEF(-32768 + k * 1000 + pass);
        break;
    }
}

// The DC values a scan of DC values writes over pass 1 in its first rows, across their whole
// range.
constexpr int kDcRows = 10;
JCOEF scanDc(int y, int x) {
    return JCOEF((y * 31 + x * 17) * 311 % 65536 - 32768);
}

// Pass 2 is pass 1 with the DC values of scanDc in its first rows.
void expectBlocks(const char* when, JBLOCKROW row, int pass, int y, int width) {
    for (int x = 0; x < width; ++x) {
        JBLOCK want;
        fillBlock(std::min(pass, 1), y, x, want);
        if (pass == 2 && y < kDcRows)
            want[0] = scanDc(y, x);
        ASSERT_EQ(std::memcmp(row[x], want, sizeof(JBLOCK)), 0)
            << when << ": block " << x << " of row " << y << ", pass " << pass;
    }
}

// What is written through one window comes back exactly through any other, rewritten rows
// replace the old ones whatever their new size, a scan of DC values changes those alone, and
// rows never written read as zero.
TEST(JpegBlockStore, BlocksComeBackExactlyThroughAnyWindow) {
    StoreHarness h;
    const int width = 11, rows = 15, window = 5;
    jvirt_barray_ptr a = h.request(width, rows, window);
    jvirt_barray_ptr untouched = h.request(3, 4, 2);
    (*h.d.mem->realize_virt_arrays)(h.common());
    // Two sweeps of two rows at a time, as scans write; the second changes every block.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < rows; y += 2) {
            const int n = std::min(2, rows - y);
            JBLOCKARRAY r = h.access(a, JDIMENSION(y), JDIMENSION(n), true);
            for (int i = 0; i < n; ++i)
                for (int x = 0; x < width; ++x)
                    fillBlock(pass, y + i, x, r[i][x]);
        }
    // A progressive scan of DC values reads them and changes only them, also in rows never
    // written before. It stops short of the last rows, so that the window's slots hold rows
    // other than the ones they held last in full.
    h.d.progressive_mode = TRUE;
    h.d.Ss = 0;
    for (int y = 0; y < kDcRows; y += 2) {
        const int n = 2;
        JBLOCKARRAY r = h.access(a, JDIMENSION(y), JDIMENSION(n), true);
        for (int i = 0; i < n; ++i)
            for (int x = 0; x < width; ++x) {
                JBLOCK before;
                fillBlock(1, y + i, x, before);
                ASSERT_EQ(r[i][x][0], before[0]) << "DC of block " << x << " of row " << y + i;
                r[i][x][0] = scanDc(y + i, x);
            }
    }
    h.access(untouched, 0, 2, true)[1][2][0] = 77;
    h.d.Ss = 1;
    // The rows the scan left in the window, then back to front one row at a time, then the
    // whole window at each place.
    JBLOCKARRAY left = h.access(a, kDcRows - window, window, false);
    for (int i = 0; i < window; ++i)
        expectBlocks("left in the window", left[i], 2, kDcRows - window + i, width);
    for (int y = rows - 1; y >= 0; --y)
        expectBlocks("backwards", h.access(a, JDIMENSION(y), 1, false)[0], 2, y, width);
    for (int y = 0; y + window <= rows; y += 3) {
        JBLOCKARRAY r = h.access(a, JDIMENSION(y), window, false);
        for (int i = 0; i < window; ++i)
            expectBlocks("window", r[i], 2, y + i, width);
    }
    for (int y = 0; y < 4; y += 2) {
        JBLOCKARRAY z = h.access(untouched, JDIMENSION(y), 2, false);
        for (int i = 0; i < 2; ++i)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < DCTSIZE2; ++k)
                    ASSERT_EQ(z[i][x][k], y + i == 1 && x == 2 && k == 0 ? 77 : 0);
    }

    // Read in order as the rows are made, with smoothing's reach of two rows behind.
    h.store.readingRows();
    for (int y = 0; y < rows; ++y) {
        const int start = std::max(0, y - 2), n = std::min(window, rows - start);
        JBLOCKARRAY r = h.access(a, JDIMENSION(start), JDIMENSION(n), false);
        for (int i = 0; i < n; ++i)
            expectBlocks("reading", r[i], 2, start + i, width);
    }
}

// Accesses outside the rows, wider than the window, behind the rows already given back or
// writing once reading has begun are refused through the error handler.
TEST(JpegBlockStore, RefusesAccessOutsideWhatItHolds) {
    struct Bad {
        const char* name;
        JDIMENSION start, count;
        bool writable, reading;
    };
    const Bad cases[] = {
        {"past the end", 8, 3, false, false},          {"start past the end", 11, 1, false, false},
        {"wider than the window", 0, 5, false, false}, {"no rows", 3, 0, false, false},
        {"behind the rows read", 2, 1, false, true},   {"writing while reading", 6, 1, true, true},
    };
    for (const Bad& b : cases) {
        StoreHarness h;
        jvirt_barray_ptr a = h.request(3, 10, 4);
        (*h.d.mem->realize_virt_arrays)(h.common());
        if (b.reading) {
            for (JDIMENSION y = 0; y < 10; y += 2)
                h.access(a, y, 2, true)[0][0][0] = JCOEF(y + 1);
            h.store.readingRows();
            EXPECT_EQ(h.access(a, 4, 4, false)[0][0][0], 5) << b.name;
        }
        volatile bool returned = false;
        h.j.err.msg_code = 0;
        if (setjmp(h.j.jump) == 0) {
            h.access(a, b.start, b.count, b.writable);
            returned = true;
        }
        EXPECT_FALSE(returned) << b.name;
        EXPECT_EQ(h.j.err.msg_code, JERR_BAD_VIRTUAL_ACCESS) << b.name;
    }
}

// A photo-like picture: smooth shading with grain.
Pixels grainyPhoto(int width, int height) {
    Pixels p = test::gradient(width, height);
    std::mt19937 rng(12);
    for (auto& v : p.data)
        v = std::uint8_t(std::min(255, v + int(rng() % 24)));
    return p;
}

// Decoding a progressive file with the store: far less than libjpeg's own arrays while the file
// is read, given back to the system while the rows are read, and libjpeg's own pixels.
TEST(JpegBlockStore, GivesMemoryBackAsTheRowsAreRead) {
    const std::string bytes = writeJpeg(grainyPhoto(2000, 1500), {JCS_YCbCr, 1, 1, true, 90});
    const Reference ref = libjpegDecode(bytes);
    StoreHarness h;
    if (setjmp(h.j.jump)) {
        FAIL() << "libjpeg refuses the file";
    }
    jpeg_mem_src(&h.d, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&h.d, TRUE);
    h.d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&h.d);
    h.store.readingRows();
    std::size_t own = 0; // what libjpeg's own arrays hold
    for (int c = 0; c < h.d.num_components; ++c)
        own += std::size_t(h.d.comp_info[c].width_in_blocks) * h.d.comp_info[c].height_in_blocks *
               sizeof(JBLOCK);
    const std::size_t whole = h.store.mapped();
    EXPECT_GT(whole, 0u);
    EXPECT_LT(h.store.mostMapped(), own / 4);

    std::vector<std::uint8_t> rows(std::size_t(ref.width) * ref.height * 3);
    std::vector<std::size_t> held;
    while (h.d.output_scanline < h.d.output_height) {
        JSAMPROW r = rows.data() + std::size_t(h.d.output_scanline) * ref.width * 3;
        jpeg_read_scanlines(&h.d, &r, 1);
        held.push_back(h.store.mapped());
    }
    jpeg_finish_decompress(&h.d);
    EXPECT_TRUE(std::is_sorted(held.rbegin(), held.rend())) << "grew while reading";
    EXPECT_LT(held[held.size() / 2], whole * 3 / 4);
    EXPECT_LT(held.back(), whole / 4);
    EXPECT_EQ(h.store.mapped(), 0u); // the image's memory went with the decompression
    EXPECT_TRUE(rows == ref.data) << "not libjpeg's own pixels";
}

} // namespace
} // namespace pm
