// The calibration kept in the project's extension: round trip, files without it, damaged ones,
// and a reader of the fixed layout reading a file that has it.
#include "acquire/rasterio.h"
#include "model/document.h"
#include "model/text.h"
#include "results/projectext.h"
#include "results/projectfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;

// Reads the little-endian 32-bit value stored at offset at of the byte string.
std::uint32_t u32(const std::string& b, std::size_t at) {
    return std::uint32_t(getLE32(reinterpret_cast<const unsigned char*>(b.data()) + at));
}

// A reader that knows only the fixed layout, step by step as it lies in the file: where it
// stops after the label font, or npos when the bytes do not follow the layout.
struct FixedLayout {
    std::size_t end = std::string::npos;
    std::uint32_t elements = 0;
    std::uint32_t width = 0;
    double zoom = 0;
    std::u16string face;
};

// Walks the layout with a bounds check before each read, and returns r with end still npos as soon
// as a field would run past the bytes. Each element is 179 fixed bytes, then a counted list of
// 16-byte entries, then a counted run of 2-byte units. A picture, some fixed fields, the zoom and
// the font's face name follow.
FixedLayout readFixedLayout(const std::string& b) {
    FixedLayout r;
    std::size_t at = 0;
    auto need = [&](std::size_t n) { return at + n <= b.size(); };
    if (!need(4))
        return r;
    r.elements = u32(b, at);
    at += 4;
    for (std::uint32_t i = 0; i < r.elements; ++i) {
        if (!need(179 + 4))
            return r;
        at += 179;
        // Skips the count and its 16-byte entries; the need check below guards the next count
        // before it is read.
        at += 4 + 16 * std::size_t(u32(b, at));
        if (!need(4))
            return r;
        // Skips a count and that many 2-byte units.
        at += 4 + 2 * std::size_t(u32(b, at));
    }
    if (!need(8))
        return r;
    // S is the size of the picture header that follows these eight bytes. Width sits 4 bytes into
    // it, height 8 and the bit count 14, as in a bitmap info header.
    const std::uint32_t S = u32(b, at);
    at += 8;
    if (!need(S))
        return r;
    r.width = u32(b, at + 4);
    const std::uint32_t height = u32(b, at + 8);
    const std::uint32_t bits = std::uint8_t(b[at + 14]) | std::uint8_t(b[at + 15]) << 8;
    // Pixel rows are padded to whole 4-byte words: 320 pixels at 24 bits give (7680 + 31) / 32 * 4
    // = 960 bytes per row.
    at += S + std::size_t((r.width * bits + 31) / 32 * 4) * height;
    at += 4 + 8 + 8 + 6;
    if (!need(8 + 1 + 4 + 1))
        return r;
    // The zoom is copied as the raw eight bytes of a double.
    std::memcpy(&r.zoom, b.data() + at, 8);
    at += 8 + 1 + 4;
    // One byte gives the face name's length in UTF-16 units.
    const std::size_t m = std::uint8_t(b[at]);
    at += 1;
    if (!need(2 * m + 1 + 4 + 4 + 1))
        return r;
    for (std::size_t k = 0; k < m; ++k)
        r.face.push_back(
            char16_t(std::uint8_t(b[at + 2 * k]) | std::uint8_t(b[at + 2 * k + 1]) << 8));
    // end is where the fixed layout stops; in a file with an extension, the extension starts here.
    at += 2 * m + 1 + 4 + 4 + 1;
    r.end = at;
    return r;
}

// Each test gets its own directory under the temp path, named by process id. It also gets a
// document with one element, so element counts after reading can be checked against 1.
class Extension : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("picmetra-ext-" + std::to_string(getpid()));
        fs::create_directories(dir);
        Telemente* d = doc.elemente.append();
        d->typ = typAbstand;
        d->x2 = 200;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }
    std::string fileBytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
    Document doc;
    ProjectSettings settings;
};

// The saved file must begin with exactly the bytes projectBytes gives without an extension, and
// only then the extension. Reading it back restores the calibration and the element.
TEST_F(Extension, TheCalibrationTravelsWithTheProjectAfterUnchangedFixedBytes) {
    const Scale scale{200, 50.5, u"Fuß"};
    ASSERT_TRUE(saveprojekt(path("p.ver"), doc.elemente, doc.di, settings, {},
                            projectExtension(scale, u"Pixel")));
    const std::string file = fileBytes(path("p.ver"));
    const std::string fixed = projectBytes(doc.elemente, doc.di, settings);
    ASSERT_GT(file.size(), fixed.size());
    EXPECT_EQ(file.substr(0, fixed.size()), fixed) << "the fixed bytes are those without it";

    ProjectData back;
    ASSERT_EQ(readProject(path("p.ver"), back), ReadResult::Ok);
    ProjectExtension ext;
    ASSERT_EQ(readProjectExtension(back.extension, ext), ExtensionRead::Ok);
    ASSERT_TRUE(ext.scale.has_value());
    EXPECT_EQ(ext.scale->mas1, 200);
    EXPECT_EQ(ext.scale->mas2, 50.5);
    EXPECT_EQ(ext.scale->einh, u"Fuß");
    EXPECT_EQ(back.elements.count(), 1);

    // The layout as documented in the header.
    const std::string e = file.substr(fixed.size());
    EXPECT_EQ(e.substr(0, 4), "PMEX");
    // Bytes 4 to 7 hold the length of everything after the first eight. With one SCAL chunk for
    // Fuß that is 4 tag + 4 length + 26 payload + 4 check = 38.
    EXPECT_EQ(u32(e, 4), e.size() - 8);
    EXPECT_EQ(e.substr(8, 4), "SCAL");
    // The payload is two doubles, a 32-bit unit length and the unit as UTF-16; Fuß has three
    // units, so 8 + 8 + 4 + 6 = 26.
    EXPECT_EQ(u32(e, 12), 8 + 8 + 4 + 2 * 3u);
    // The chunk's check is the CRC-32 of its payload, continued from the CRC of its tag; with a
    // single chunk it is the last four bytes.
    EXPECT_EQ(u32(e, e.size() - 4), crc32(e.substr(16, u32(e, 12)), crc32("SCAL")));
}

TEST_F(Extension, AReaderOfTheFixedLayoutReadsTheFileAndStopsAfterTheFont) {
    settings.zoom = 250;
    settings.font.face = u"Tahoma";
    const std::string ext = projectExtension(Scale{3, 1, u"m"}, u"Pixel");
    ASSERT_TRUE(saveprojekt(path("p.ver"), doc.elemente, doc.di, settings, {}, ext));
    const std::string file = fileBytes(path("p.ver"));
    // A reader that knows only the fixed layout must end exactly where the extension begins and
    // still find the element count, the zoom and the face name.
    const FixedLayout r = readFixedLayout(file);
    ASSERT_NE(r.end, std::string::npos);
    EXPECT_EQ(r.end, file.size() - ext.size());
    EXPECT_EQ(r.elements, 1u);
    EXPECT_EQ(r.width, 320u);
    EXPECT_EQ(r.zoom, 250);
    EXPECT_EQ(r.face, u"Tahoma");
}

TEST_F(Extension, TheStartScaleWritesNoExtensionSoTheFileIsTheFixedOne) {
    const struct {
        Scale scale;
        std::u16string defaultUnit;
        bool stored;
    } cases[] = {
        {{1, 1, u"Pixel"}, u"Pixel", false},   {{1, 1, u"Pixel"}, u"Pixels", false},
        {{1, 1, u"Pixels"}, u"Pixels", false}, {{1, 1, u"mm"}, u"Pixel", true},
        {{2, 1, u"Pixel"}, u"Pixel", true},    {{1, -1, u"Pixel"}, u"Pixel", true},
    };
    // For 1, 1 with einh Pixel or Pixels, against either default unit, the extension is empty.
    // Another unit, another mas1 or a negative mas2 does produce one.
    for (const auto& c : cases) {
        const std::string ext = projectExtension(c.scale, c.defaultUnit);
        EXPECT_EQ(!ext.empty(), c.stored) << toUtf8(c.scale.einh) << " " << c.scale.mas1;
    }
    ASSERT_TRUE(saveprojekt(path("p.ver"), doc.elemente, doc.di, settings, {},
                            projectExtension(Scale{1, 1, u"Pixel"}, u"Pixel")));
    // With an empty extension the file is exactly the fixed layout for this document.
    EXPECT_EQ(fs::file_size(path("p.ver")), 307501u);
    ProjectData back;
    ASSERT_EQ(readProject(path("p.ver"), back), ReadResult::Ok);
    ProjectExtension ext;
    // Missing extension bytes read as None rather than Damaged, and give no scale.
    EXPECT_EQ(readProjectExtension(back.extension, ext), ExtensionRead::None);
    EXPECT_FALSE(ext.scale.has_value());
}

// Wraps a payload with writeExtension, so the framing and check are valid and only the payload's
// content can make a read fail.
std::string withChunk(const std::string& tag, const std::string& payload) {
    return writeExtension({ExtensionChunk{tag, payload}});
}

// Builds a valid SCAL payload, then overwrites the 32-bit unit length at offset 16, after the two
// doubles, so the count can disagree with the unit that follows.
std::string scalePayload(double mas1, double mas2, std::int32_t count, std::u16string unit) {
    std::string p = scaleChunk(Scale{mas1, mas2, unit}).payload;
    unsigned char le[4];
    putLE32(le, count);
    std::memcpy(p.data() + 16, le, 4);
    return p;
}

TEST_F(Extension, ADamagedExtensionIsIgnoredAndTheRestOpens) {
    const std::string good = projectExtension(Scale{200, 50, u"mm"}, u"Pixel");
    // Flips bits of one byte. Offset 3 is the mark's last byte, 4 the length's low byte, 12 the
    // chunk length's low byte and 20 a byte of the first double; the last byte is the check.
    auto altered = [&](std::size_t at, char by) {
        std::string b = good;
        b[at] = char(b[at] ^ by);
        return b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 1)},
        {"only part of the mark", good.substr(0, 3)},
        {"another mark", altered(3, 1)},
        {"length too large", altered(4, 1)},
        {"a payload byte changed", altered(20, 0x10)},
        {"the check changed", altered(good.size() - 1, 1)},
        {"chunk longer than the rest", altered(12, 0x40)},
        {"bytes after the last chunk", good + "x"},
        {"text that is no extension", "hello, world"},
        {"zero pixels", withChunk("SCAL", scalePayload(0, 50, 2, u"mm"))},
        {"no number of units", withChunk("SCAL", scalePayload(200, nan, 2, u"mm"))},
        {"infinite pixels", withChunk("SCAL", scalePayload(HUGE_VAL, 5, 2, u"mm"))},
        {"unit longer than its chunk", withChunk("SCAL", scalePayload(200, 50, 3, u"mm"))},
        {"negative unit length", withChunk("SCAL", scalePayload(200, 50, -1, u"mm"))},
        {"calibration too short", withChunk("SCAL", std::string(12, '\0'))},
    };
    std::string fixed = projectBytes(doc.elemente, doc.di, settings);
    // Every case must read as Damaged with no scale. The project in front of it still parses with
    // its one element and keeps the extension bytes unchanged in data.extension.
    for (const auto& c : cases) {
        ProjectExtension ext;
        EXPECT_EQ(readProjectExtension(c.bytes, ext), ExtensionRead::Damaged) << c.what;
        EXPECT_FALSE(ext.scale.has_value()) << c.what;
        const std::string file = fixed + c.bytes;
        ProjectData data;
        EXPECT_EQ(
            parseProject(reinterpret_cast<const unsigned char*>(file.data()), file.size(), data),
            ReadResult::Ok)
            << c.what;
        EXPECT_EQ(data.elements.count(), 1) << c.what;
        EXPECT_EQ(data.extension, c.bytes) << c.what;
    }
}

// readProjectExtension finds the calibration among unknown tags, while readExtension returns all
// three chunks in order, including one with an empty payload.
TEST_F(Extension, ChunksOfLaterVersionsAreSkipped) {
    const std::string bytes =
        writeExtension({ExtensionChunk{"ZZZZ", "later"}, scaleChunk(Scale{4, 1, u"cm"}),
                        ExtensionChunk{"QQQQ", ""}});
    ProjectExtension ext;
    ASSERT_EQ(readProjectExtension(bytes, ext), ExtensionRead::Ok);
    ASSERT_TRUE(ext.scale.has_value());
    EXPECT_EQ(ext.scale->mas1, 4);
    EXPECT_EQ(ext.scale->einh, u"cm");
    std::vector<ExtensionChunk> chunks;
    ASSERT_EQ(readExtension(bytes, chunks), ExtensionRead::Ok);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].payload, "later");
    EXPECT_EQ(chunks[2].tag, "QQQQ");
}

// A save writes back the chunks its project came with: those of later versions in their order
// and byte for byte, the calibration where it stood.
TEST(ExtensionRewrite, ChunksOfLaterVersionsKeepTheirPlaceAndBytes) {
    // The payload of a is built with an explicit length of 7, so its zero byte and 0xff byte are
    // kept and must survive byte for byte.
    const ExtensionChunk a{"ZZZZ", std::string("later\0\xff", 7)}, b{"QQQQ", ""},
        oldScale = scaleChunk(Scale{4, 1, u"cm"}), dropped = scaleChunk(Scale{9, 9, u"m"});
    const Scale none{1, 1, u"Pixel"}, calibrated{200, 50, u"mm"};
    const ExtensionChunk newScale = scaleChunk(calibrated);
    const struct {
        const char* what;
        std::vector<ExtensionChunk> kept;
        Scale scale;
        std::vector<ExtensionChunk> written;
    } cases[] = {
        {"nothing kept, start scale", {}, none, {}},
        {"nothing kept, calibrated", {}, calibrated, {newScale}},
        {"calibration replaced in its place", {a, oldScale, b}, calibrated, {a, newScale, b}},
        {"calibration cleared", {a, oldScale, b}, none, {a, b}},
        {"calibration added after them", {b, a}, calibrated, {b, a, newScale}},
        {"later chunks only, start scale", {a, b}, none, {a, b}},
        {"a second calibration would win when read",
         {oldScale, a, dropped},
         calibrated,
         {newScale, a}},
    };
    // Given kept chunks, projectExtension replaces the first SCAL in place and drops it for the
    // start scale. It appends one after the others when there was none, and discards a later
    // second SCAL.
    for (const auto& c : cases) {
        const std::string bytes = projectExtension(c.scale, u"Pixel", c.kept);
        EXPECT_EQ(bytes, writeExtension(c.written)) << c.what;
        ProjectExtension back;
        EXPECT_EQ(readProjectExtension(bytes, back),
                  bytes.empty() ? ExtensionRead::None : ExtensionRead::Ok)
            << c.what;
        EXPECT_EQ(back.chunks.size(), c.written.size()) << c.what;
        // Here mas1 is 1 only for the start scale, so it tells whether a calibration should come
        // back.
        EXPECT_EQ(back.scale.has_value(), c.scale.mas1 != 1) << c.what;
    }

    // An unusable calibration gives no scale, but the chunks around it still come back, so the
    // next save keeps them and replaces the calibration.
    std::string bad = scaleChunk(calibrated).payload;
    // Zeroing the first eight bytes sets mas1 to 0, which the damage cases above refuse.
    bad.replace(0, 8, std::string(8, '\0')); // zero pixels
    ProjectExtension read;
    ASSERT_EQ(readProjectExtension(writeExtension({a, ExtensionChunk{"SCAL", bad}, b}), read),
              ExtensionRead::Damaged);
    EXPECT_FALSE(read.scale.has_value());
    // read.chunks still holds a, the bad SCAL and b, so saving the new calibration puts it where
    // the bad one stood.
    EXPECT_EQ(projectExtension(calibrated, u"Pixel", read.chunks),
              writeExtension({a, newScale, b}));
}

// 0xCBF43926 is the standard CRC-32 check value for the digits 1 to 9. The second argument
// continues a running CRC, so splitting the input gives the same result, and the empty input gives
// 0.
TEST(ExtensionCheck, IsTheCrc32OfPngAndZlib) {
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
    EXPECT_EQ(crc32("6789", crc32("12345")), 0xCBF43926u);
}

} // namespace
} // namespace pm
