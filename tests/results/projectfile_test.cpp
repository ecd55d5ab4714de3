/*
 * Tests the project file format. projectBytes turns an element list, a picture and ProjectSettings
 * into the exact bytes of a project file, and saveprojekt writes those bytes to disk. readProject
 * reads a file and parseProject reads a buffer, each into ProjectData, and takeElements then moves
 * the elements into an ElementList. The tests check byte offsets of the element records, the
 * picture block and the settings tail, and round trips at every depth. They also check that cut or
 * forged files are refused, that a failed or cancelled save keeps the old file, that progress and
 * cancel work, and that opened elements edit and undo like drawn ones.
 */
#include "acquire/rasterio.h"
#include "model/document.h"
#include "model/text.h"
#include "results/projectfile.h"
#include "support/childprocess.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;

// Reads the little-endian 32-bit value at byte offset at, so the tests can check fields by their
// place in the format.
std::int32_t le32(const std::string& b, std::size_t at) {
    return getLE32(reinterpret_cast<const unsigned char*>(b.data()) + at);
}

// One element with no vertices and no label takes 187 bytes: a 179-byte record, a 4-byte vertex
// count and a 4-byte label length. Adding the 4-byte element count, 8 bytes of header and palette
// sizes, the 40-byte info header, 307200 pixel bytes and a 62-byte settings tail gives 307501.
TEST(ProjectFile, OneDistanceOverTheStartPictureIsExactly307501Bytes) {
    Document doc;
    Telemente* d = doc.elemente.append();
    d->typ = typAbstand;
    d->x1 = 1.5;
    d->selected = true;
    d->dragit3 = true;
    ProjectSettings s;
    const std::string b = projectBytes(doc.elemente, doc.di, s);
    ASSERT_EQ(b.size(), 307501u);
    EXPECT_EQ(le32(b, 0), 1);
    // The record starts after the 4-byte element count, and typ lies 8 bytes into it.
    EXPECT_EQ(le32(b, 4 + 8), typAbstand);
    double x1;
    // Copied with memcpy because the double sits at an unaligned offset (record byte 36).
    std::memcpy(&x1, b.data() + 4 + 36, 8);
    EXPECT_EQ(x1, 1.5);
    EXPECT_EQ(b[4 + 166], 1);       // selected
    EXPECT_EQ(b[4 + 169], 1);       // dragit3
    EXPECT_EQ(le32(b, 4 + 171), 0); // the two pointer places
    EXPECT_EQ(le32(b, 4 + 175), 0);
    EXPECT_EQ(le32(b, 4 + 179), 0); // no vertices
    EXPECT_EQ(le32(b, 4 + 183), 0); // empty label
    // The picture block follows the 187-byte element block. It starts with the header size (40
    // when there is no palette) and the palette count (0), then the info header, whose width field
    // is 4 bytes in.
    const std::size_t pic = 4 + 187;
    EXPECT_EQ(le32(b, pic), 40);
    EXPECT_EQ(le32(b, pic + 4), 0);
    EXPECT_EQ(le32(b, pic + 8 + 4), 320);
    // The settings tail starts right after the 320 * 960 pixel bytes, with the colour as a 32-bit
    // value.
    const std::size_t tail = pic + 8 + 40 + 320 * 960;
    EXPECT_EQ(le32(b, tail), 0x0000FF); // red as 0x00BBGGRR
    EXPECT_EQ(b[tail + 4 + 16], 1);     // "Anzeigen"
    EXPECT_EQ(b[tail + 4 + 16 + 2], 0); // "Schrift umranden"
    // The font part starts after the colour (4 bytes), two doubles (16), the six option bytes and
    // 8 further bytes.
    const std::size_t font = tail + 4 + 8 + 8 + 6 + 8;
    EXPECT_EQ(b[font + 5], 6);                     // "Tahoma"
    // 15 * 72 / 96 = 11.25, which is stored as 11.
    EXPECT_EQ(le32(b, font + 6 + 12 + 1 + 4), 11); // 15 pixels at 96 per inch: 11 points
}

TEST(ProjectFile, AnglesAndCountsUseTheElementRecordAndReadBack) {
    Document doc;
    Telemente* a = doc.elemente.append();
    a->typ = typWinkel;
    a->x1 = 10, a->y1 = 20, a->x2 = 30, a->y2 = 20, a->x3 = 10, a->y3 = 5;
    Telemente* c = doc.elemente.append();
    c->typ = typAnzahl;
    for (int i = 0; i < 3; ++i)
        doc.elemente.appendVertex(*c, i * 2.5, 7 - i);
    storename(c->name, u"Dosen");
    ProjectSettings s;
    const std::string b = projectBytes(doc.elemente, doc.di, s);
    // Two element blocks of the described layout: 179 bytes, the vertices, the label.
    const std::size_t second = 4 + 179 + 4 + 4;
    // Only the count element adds to the size: 179 + 4, three 16-byte vertices, a 4-byte length
    // and five UTF-16 units for "Dosen". The angle has no vertices and no label, so the second
    // block starts 187 bytes after the count.
    ASSERT_EQ(b.size(), 307501u + (179 + 4 + 3 * 16 + 4 + 5 * 2));
    EXPECT_EQ(le32(b, 0), 2);
    EXPECT_EQ(le32(b, 4 + 8), 102);
    EXPECT_EQ(le32(b, second + 8), 103);
    // The vertex count follows the 179-byte record, and the label length follows the 48 vertex
    // bytes.
    EXPECT_EQ(le32(b, second + 179), 3);
    EXPECT_EQ(le32(b, second + 183 + 48), 5);

    // The process id in the name keeps parallel test runs from sharing a file.
    const fs::path file =
        fs::temp_directory_path() / ("picmetra-kinds-" + std::to_string(getpid()));
    { std::ofstream(file, std::ios::binary) << b; }
    ProjectData back;
    ASSERT_EQ(readProject(file.string(), back), ReadResult::Ok);
    fs::remove(file);
    Document reopened;
    ASSERT_TRUE(takeElements(back, reopened.elemente));
    ASSERT_EQ(reopened.elemente.count(), 2);
    const Telemente& ra = reopened.elemente.at(0);
    EXPECT_EQ(ra.typ, typWinkel);
    EXPECT_EQ(ra.x2, 30);
    EXPECT_EQ(ra.y3, 5);
    const Telemente& rc = reopened.elemente.at(1);
    EXPECT_EQ(rc.typ, typAnzahl);
    ASSERT_EQ(rc.vert->count(), 3u);
    // The third vertex was appended with x = 2 * 2.5.
    EXPECT_EQ(reinterpret_cast<const Tvert*>(rc.vert->data())[2].x, 5);
    EXPECT_EQ(labelOf(rc), u"Dosen");
}

// newdib gets a palette count of 0, yet the file holds the full table for the depth. The header
// size is 40 + 4 * 2^bits and the count is 2^bits, so 8 bits give 1064 and 256.
TEST(ProjectFile, PalettePicturesWriteTheirColourTable) {
    for (int bits : {1, 4, 8}) {
        Document doc;
        dib p;
        std::uint8_t info[kInfoHeaderSize + 1024] = {};
        newdib(p, 3, 2, bits, info, 0);
        doc.replacePicture(p);
        const std::string b = projectBytes(doc.elemente, doc.di, ProjectSettings{});
        EXPECT_EQ(le32(b, 0), 0); // no elements: four zero bytes first
        EXPECT_EQ(le32(b, 4), 40 + 4 * (1 << bits));
        EXPECT_EQ(le32(b, 8), 1 << bits);
    }
}

// Each process gets its own temporary folder, which TearDown removes with everything in it.
class ProjectFiles : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("picmetra-ver-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }
    fs::path dir;
};

// A document with every kind of content, over a picture of the given depth.
void fill(Document& doc, int bits, ProjectSettings& s) {
    // In each 4-byte blue, green, red, reserved entry, the green byte (offset 1) is set to 255 -
    // i, so every index has its own colour. newdib is told that there are 256 entries.
    std::uint8_t info[kInfoHeaderSize + 1024] = {};
    for (int i = 0; i < 256; ++i)
        info[kInfoHeaderSize + 4 * i + 1] = std::uint8_t(255 - i);
    dib p;
    newdib(p, 7, 5, bits, info, 256);
    // Pixel values are masked to the depth, so 1- and 4-bit pictures only get valid indices. For
    // example, x = 6, y = 4 gives 214, and at 4 bits 214 & 15 = 6.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            setpixel(p, x, y,
                     std::uint32_t(x * 31 + y * 7) & (bits == 24 ? 0xFFFFFFu : (1u << bits) - 1));
    doc.replacePicture(p);
    Telemente* poly = doc.elemente.append();
    poly->typ = typPolygon;
    for (int k = 0; k < 5; ++k)
        doc.elemente.appendVertex(*poly, k * 1.25, -k * 3.5);
    // 300 non-ASCII characters test the label length and the UTF-16 bytes of a long label.
    storename(poly->name, std::u16string(300, u'ß'));
    Telemente* d = doc.elemente.append();
    d->typ = typAbstand;
    d->x1 = 0.1;
    // A near-smallest double, a negative dragvertnr and an empty label must all come back exactly.
    d->y3 = 1e-300;
    d->x4 = 35;
    d->selected = true;
    d->closed = true;
    d->nr = 3;
    d->dragvertnr = -7;
    storename(d->name, u"");
    s.color = {1, 2, 3};
    s.lineWidth = 0.7;
    s.arrowLength = 12.25;
    s.options = {false, false, true, true, false, true};
    s.zoom = 250;
    s.font.face = u"DejaVu Serif";
    s.font.height = -21;
    s.font.color = {0, 128, 255};
    s.font.bold = true;
    s.font.strikeout = true;
    s.font.charset = 0;
    s.font.pitch = 2;
}

// Writing the reopened document again and comparing the bytes covers every field, not only the
// ones checked one by one below.
TEST_F(ProjectFiles, SavedAndReopenedReproducesEverythingAtEveryDepth) {
    for (int bits : {1, 4, 8, 24}) {
        Document doc;
        ProjectSettings s;
        fill(doc, bits, s);
        ASSERT_TRUE(saveprojekt(path("p.ver"), doc.elemente, doc.di, s)) << bits;
        ProjectData back;
        ASSERT_EQ(readProject(path("p.ver"), back), ReadResult::Ok) << bits;
        Document reopened;
        ASSERT_TRUE(takeElements(back, reopened.elemente));
        // The picture comes back in ProjectData apart from the elements and is put into the
        // document on its own.
        reopened.replacePicture(back.picture);
        // Writing the reopened document again gives the same bytes.
        EXPECT_EQ(projectBytes(reopened.elemente, reopened.di, back.settings),
                  projectBytes(doc.elemente, doc.di, s))
            << bits;
        EXPECT_EQ(labelOf(reopened.elemente.at(0)).size(), 300u);
        EXPECT_EQ(reopened.elemente.at(1).y3, 1e-300);
        // An empty label comes back as an empty string, not as a null name.
        EXPECT_NE(reopened.elemente.at(1).name, nullptr);
        EXPECT_EQ(back.settings.font.face, u"DejaVu Serif");
        EXPECT_EQ(back.settings.font.height, -21);
        EXPECT_TRUE(back.settings.font.bold);
        EXPECT_FALSE(back.settings.font.italic);
        EXPECT_EQ(back.settings.options, s.options);
        // The pixels are compared as colours, so palette pictures are checked through their colour
        // tables.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(getcolor(reopened.di, x, y), getcolor(doc.di, x, y)) << bits;
    }
}

TEST_F(ProjectFiles, EveryDamagedFileIsRefused) {
    Document doc;
    ProjectSettings s;
    fill(doc, 8, s);
    const std::string good = projectBytes(doc.elemente, doc.di, s);
    auto parse = [](const std::string& b) {
        ProjectData d;
        return parseProject(reinterpret_cast<const unsigned char*>(b.data()), b.size(), d);
    };
    ASSERT_EQ(parse(good), ReadResult::Ok);
    // Every shortened file.
    for (std::size_t n = 0; n < good.size(); ++n)
        ASSERT_EQ(parse(good.substr(0, n)), ReadResult::Damaged) << n;
    // Forged counts and impossible pictures.
    auto forged = [&](std::size_t at, std::int32_t v) {
        std::string b = good;
        unsigned char le[4];
        putLE32(le, v);
        std::memcpy(b.data() + at, le, 4);
        return b;
    };
    // The vertex count of the first element (the polygon, with five vertices).
    const std::size_t firstV = 4 + 179;
    // Counted back from the end: the 74-byte settings tail (its 24 bytes are "DejaVu Serif" in
    // UTF-16), 40 pixel bytes (7 pixels at 8 bits pad to 8 bytes, times 5 rows), the 1064-byte
    // header with palette, and the 8 bytes of the two size fields.
    const std::size_t pic = good.size() - (4 + 8 + 8 + 6 + 8 + 6 + 2 * 12 + 10) - 1064 - 8 - 8 * 5;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"huge element count", forged(0, 0x7fffffff)},
        {"negative element count", forged(0, -1)},
        {"huge vertex count", forged(firstV, 0x10000000)},
        {"negative vertex count", forged(firstV, -3)},
        {"huge label", forged(firstV + 4 + 80, 0x7ffffff0)},
        {"palette size that does not fit", forged(pic, 41)},
        {"negative palette count", forged(pic + 4, -256)},
        {"negative height", forged(pic + 8 + 8, -5)},
        {"picture larger than the file", forged(pic + 8 + 4, 100000)},
    };
    // Confirms that pic really points at the header size field of an 8-bit picture.
    ASSERT_EQ(le32(good, pic), 1064);
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.bytes), ReadResult::Damaged) << c.what;
    ProjectData d;
    // A file that does not exist gives CannotOpen, which is kept apart from Damaged.
    EXPECT_EQ(readProject(path("missing.ver"), d), ReadResult::CannotOpen);
}

// Tens of thousands of elements: records and labels cross the reader's buffer, the blocks are
// large enough to be made present ahead of the writes. Every value comes back; a file cut
// anywhere among them is refused.
TEST_F(ProjectFiles, ManyElementsReopenAsSavedAndCutOnesAreRefused) {
    // Every seventh element is a Strecke with i % 13 vertices, the others have none, and labels
    // run from 0 to 49 characters. This gives records of many different lengths.
    Document doc;
    const int n = 30000;
    for (int i = 0; i < n; ++i) {
        Telemente* e = doc.elemente.append();
        e->typ = i % 7 == 0 ? typStrecke : typAbstand;
        e->nr = i;
        e->x1 = i * 0.5;
        e->oy4 = -i;
        e->selected = i % 3 == 0;
        for (int k = 0; k < (e->typ == typStrecke ? i % 13 : 0); ++k)
            doc.elemente.appendVertex(*e, k + i, -k);
        storename(e->name, std::u16string(std::size_t(i % 50), char16_t(u'A' + i % 26)));
    }
    ASSERT_TRUE(saveprojekt(path("many.ver"), doc.elemente, doc.di, ProjectSettings{}));
    // The expected bytes, compared with what writing the reopened document gives.
    const std::string original = projectBytes(doc.elemente, doc.di, ProjectSettings{});
    ProjectData back;
    ASSERT_EQ(readProject(path("many.ver"), back), ReadResult::Ok);
    Document reopened;
    ASSERT_TRUE(takeElements(back, reopened.elemente));
    reopened.replacePicture(back.picture);
    ASSERT_EQ(reopened.elemente.count(), n);
    EXPECT_EQ(projectBytes(reopened.elemente, reopened.di, back.settings), original);
    for (int i : {0, 1, 1396, 1397, 14000, n - 1}) {
        const Telemente& e = reopened.elemente.at(i);
        EXPECT_EQ(e.nr, i);
        EXPECT_EQ(e.x1, i * 0.5);
        EXPECT_EQ(e.oy4, -i);
        EXPECT_EQ(e.selected, i % 3 == 0);
        EXPECT_EQ(e.vert->count(), e.typ == typStrecke ? std::uint32_t(i % 13) : 0u);
        EXPECT_EQ(labelOf(e), std::u16string(std::size_t(i % 50), char16_t(u'A' + i % 26)));
    }
    // Cut inside the first buffer, inside a later one, halfway and among the last elements.
    ASSERT_EQ(fs::file_size(path("many.ver")), original.size());
    for (const std::size_t cut : {std::size_t(100000), std::size_t(262144 * 5 + 7),
                                  original.size() / 2, original.size() - 307300}) {
        {
            std::ofstream f(path("cut.ver"), std::ios::binary);
            f.write(original.data(), std::streamsize(cut));
        }
        ProjectData d;
        EXPECT_EQ(readProject(path("cut.ver"), d), ReadResult::Damaged) << cut;
    }
}

TEST_F(ProjectFiles, FailedOrCancelledSaveLeavesThePreviousProject) {
    Document doc;
    ProjectSettings s;
    // Reads old.ver whole, to show whether a save replaced it.
    auto previous = [&] {
        std::ifstream in(path("old.ver"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(path("old.ver")) << "previous";
    fs::create_directory(path("old.ver.tmp")); // the name an earlier writer used is no obstacle
    // The file size limit is set inside the callable given to test::inChild, and only the reason
    // text comes back. The save must fail and leave old.ver as it was.
    const std::string reason = test::inChild([&] {
        test::limitFileSize(100000); // the start picture alone takes 307200 bytes
        return saveprojekt(path("old.ver"), doc.elemente, doc.di, s).reason;
    });
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(previous(), "previous");
    std::uint64_t total = 0;
    // The progress callback gets the bytes done and the total; returning false cancels the save.
    const SaveResult cancelled = saveprojekt(path("old.ver"), doc.elemente, doc.di, s,
                                             [&](std::uint64_t, std::uint64_t all) {
                                                 total = all;
                                                 return false;
                                             });
    EXPECT_TRUE(cancelled.cancelled());
    EXPECT_EQ(total, projectBytes(doc.elemente, doc.di, s).size());
    EXPECT_EQ(previous(), "previous");
    // Only old.ver and the folder old.ver.tmp remain, so neither the failed save nor the cancelled
    // one leaves a file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    // A folder that does not exist is reported with the system's error text.
    EXPECT_EQ(saveprojekt(path("no/such/dir.ver"), doc.elemente, doc.di, s).reason,
              "No such file or directory");
}

// Pictures of 16 and 32 bits (no colour table in the file) open as 24 bits: 5-5-5, and blue,
// green, red with the fourth byte unused.
TEST(ProjectFile, SixteenAndThirtyTwoBitPicturesOpenAsTwentyFourBits) {
    Document doc;
    // The settings tail of a default project: everything after the element count, the two size
    // fields, the info header and the default picture's pixels. It ends the file built by hand
    // below.
    const std::string plain = projectBytes(doc.elemente, doc.di, ProjectSettings{});
    const std::string tail = plain.substr(4 + 8 + 40 + 320 * 960);
    for (int bits : {16, 32}) {
        std::string b(4, '\0'); // no elements
        auto le = [&b](std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                b.push_back(char(v >> (8 * i)));
        };
        // With header size 40 and palette count 0, no colour table follows the info header.
        le(40, 4); // S
        le(0, 4);  // P
        le(40, 4);
        le(3, 4); // width
        le(2, 4); // height, bottom-up
        le(1, 2);
        le(std::uint32_t(bits), 2);
        // Compression, image size and the two colour-count fields at the end are all zero.
        le(0, 4);
        le(0, 4);
        le(2835, 4); // resolution, kept
        le(2835, 4);
        le(0, 8);
        // Rows from the bottom: 16 bits pad to 8 bytes, 32 bits take 12.
        const std::uint32_t px16[2][3] = {{0x7C00, 0x03E0, 0x001F}, {0x7FFF, 0x0000, 0x4210}};
        const std::uint32_t px32[2][3] = {{0xAA112233, 0x00FF0000, 0x0000FF00},
                                          {0x000000FF, 0xFFFFFFFF, 0x00808080}};
        for (int r = 0; r < 2; ++r) {
            for (int x = 0; x < 3; ++x)
                le(bits == 16 ? px16[r][x] : px32[r][x], bits / 8);
            if (bits == 16)
                le(0, 2);
        }
        ProjectData d;
        const std::string file = b + tail;
        ASSERT_EQ(parseProject(reinterpret_cast<const unsigned char*>(file.data()), file.size(), d),
                  ReadResult::Ok)
            << bits;
        ASSERT_EQ(dibbitcount(d.picture), 24);
        ASSERT_EQ(dibwidth(d.picture), 3);
        // Offset 24 of the 40-byte info header is the horizontal resolution, and it must keep the
        // value from the file.
        EXPECT_EQ(le32(std::string(reinterpret_cast<const char*>(d.picture.pmi), 40), 24), 2835);
        // getcolor counts rows from the top: row 1 is the bottom row, the first in the file.
        const std::uint32_t want16[2][3] = {{0xFFFFFF, 0x000000, 0x848484},
                                            {0xFF0000, 0x00FF00, 0x0000FF}};
        // The fourth byte is dropped, so 0xAA112233 reads as 0x112233.
        const std::uint32_t want32[2][3] = {{0x0000FF, 0xFFFFFF, 0x808080},
                                            {0x112233, 0xFF0000, 0x00FF00}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(getcolor(d.picture, x, y), bits == 16 ? want16[y][x] : want32[y][x])
                    << bits << " at " << x << "," << y;
        // A row of three 24-bit pixels is 9 bytes, padded to 12, so poi[9] is the first fill byte
        // of the first row.
        EXPECT_EQ(d.picture.poi[9], 0) << "fill bytes are zero";
        // The tail came from a default project, so the default font face comes back.
        EXPECT_EQ(d.settings.font.face, u"Tahoma");
    }
}

// The file is read, not mapped: when another program shortens it while it is being read, the
// project is damaged; nothing crashes and nothing is taken.
TEST_F(ProjectFiles, AFileShortenedOrChangedWhileReadIsDamagedNeverACrash) {
    Document doc;
    dib big;
    // A large 24-bit picture and many vertex records make the file big enough to be read in
    // several steps with progress calls in between.
    newdib(big, 3000, 2000, 24, nullptr, 0);
    doc.replacePicture(big);
    for (int i = 0; i < 5000; ++i) {
        Telemente* e = doc.elemente.append();
        e->typ = typStrecke;
        for (int k = 0; k < 20; ++k)
            doc.elemente.appendVertex(*e, k, i);
    }
    ASSERT_TRUE(saveprojekt(path("big.ver"), doc.elemente, doc.di, ProjectSettings{}));
    const auto size = fs::file_size(path("big.ver"));
    for (const std::uint64_t cutAt : {size / 20, size / 2, size - 10}) {
        // Saved again each round, because the previous round shortened the file.
        ASSERT_TRUE(saveprojekt(path("big.ver"), doc.elemente, doc.di, ProjectSettings{}));
        ProjectData d;
        bool cut = false;
        const ReadResult r =
            readProject(path("big.ver"), d, [&](std::uint64_t done, std::uint64_t) {
                // The file is cut at the first progress call that comes before cutAt, so the cut
                // happens while the reader still has data ahead of it.
                if (!cut && done > 0 && done < cutAt) {
                    fs::resize_file(path("big.ver"), cutAt);
                    cut = true;
                }
                return true;
            });
        EXPECT_TRUE(cut) << cutAt;
        EXPECT_EQ(r, ReadResult::Damaged) << cutAt;
    }
    // Changed in place (the same size, other bytes) while read: read through, or refused.
    ASSERT_TRUE(saveprojekt(path("big.ver"), doc.elemente, doc.di, ProjectSettings{}));
    ProjectData d;
    bool changed = false;
    // On the first progress call the whole file is overwritten with 0xAB bytes. The reader may
    // already hold the good bytes, so Ok and Damaged are both allowed.
    const ReadResult r = readProject(path("big.ver"), d, [&](std::uint64_t, std::uint64_t) {
        if (!changed) {
            std::fstream f(path("big.ver"), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(0);
            f << std::string(std::size_t(size), '\xAB');
            changed = true;
        }
        return true;
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(r == ReadResult::Damaged || r == ReadResult::Ok);
}

TEST_F(ProjectFiles, ReadingTellsProgressAndCanBeCancelled) {
    Document doc;
    dib big;
    newdib(big, 2000, 1500, 24, nullptr, 0);
    doc.replacePicture(big);
    ASSERT_TRUE(saveprojekt(path("p.ver"), doc.elemente, doc.di, ProjectSettings{}));
    const std::uint64_t size = fs::file_size(path("p.ver"));
    std::vector<std::uint64_t> told;
    ProjectData whole;
    ASSERT_EQ(readProject(path("p.ver"), whole,
                          [&](std::uint64_t done, std::uint64_t total) {
                              EXPECT_EQ(total, size);
                              told.push_back(done);
                              return true;
                          }),
              ReadResult::Ok);
    // There must be at least two progress calls, the byte counts must never go down, and the last
    // call must report the whole file size.
    ASSERT_GE(told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), size);
    int calls = 0;
    ProjectData cancelled;
    EXPECT_EQ(readProject(path("p.ver"), cancelled,
                          [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }),
              ReadResult::Cancelled);
    EXPECT_EQ(calls, 2);
}

// Opened elements are made in place in the list they are read into and taken as they lie: from
// then on their vertex lists and labels behave as those of drawn elements.
TEST_F(ProjectFiles, OpenedElementsAreEditedRemovedAndUndoneLikeDrawnOnes) {
    // The third element (i == 2) is the selected one, and its six vertices have x = 20 to 25.
    Document saved;
    for (int i = 0; i < 3; ++i) {
        Telemente* p = saved.elemente.append();
        p->typ = typStrecke;
        p->selected = i == 2;
        for (int k = 0; k < 4 + i; ++k)
            saved.elemente.appendVertex(*p, i * 10 + k, k);
        // A label longer than a block of pooled labels, an empty one and a short one.
        storename(p->name, i == 1 ? std::u16string()
                                  : std::u16string(i == 0 ? 70000 : 20, char16_t(u'a' + i)));
    }
    ASSERT_TRUE(saveprojekt(path("p.ver"), saved.elemente, saved.di, ProjectSettings{}));
    const std::string original = projectBytes(saved.elemente, saved.di, ProjectSettings{});

    // Collects the messages the document shows, so out-of-memory reports can be counted.
    test::FakeMessages msgs;
    Document doc(&msgs);
    ElementList& list = doc.elemente;
    auto open = [&] {
        ProjectData data;
        ASSERT_EQ(readProject(path("p.ver"), data), ReadResult::Ok);
        ASSERT_TRUE(takeElements(data, list));
        // After the history is reset, the opened state is where undo stops.
        doc.history.reset();
    };
    auto bytes = [&] { return projectBytes(list, doc.di, ProjectSettings{}); };
    open();
    ASSERT_EQ(bytes(), original);
    EXPECT_EQ(labelOf(list.at(0)), std::u16string(70000, u'a'));
    EXPECT_EQ(list.at(1).name[0], 0); // empty, not none

    // Walking an opened vertex list moves the document's cursor.
    list.avert.raw = nullptr;
    list.at(0).vert->First();
    ASSERT_TRUE(list.at(0).vert->WhileNext());
    EXPECT_EQ(list.avert.get(), reinterpret_cast<Tvert*>(list.at(0).vert->data()));

    // Vertices added past the first step, one deleted, a label replaced, an element removed;
    // then undone and redone.
    for (int k = 0; k < 150; ++k)
        ASSERT_NE(list.appendVertex(list.at(0), k, -k), nullptr);
    // Deleting index 1 of x = 20..25 leaves 20, 22, 23, 24, 25.
    list.at(2).vert->Delete(1);
    replacename(list.at(2).name, u"neu");
    doc.history.commit(u"Bearbeiten");
    list.remove(1);
    doc.history.commit(u"Löschen");
    const std::string edited = bytes();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0).vert->count(), 154u);
    EXPECT_EQ(labelOf(list.at(1)), u"neu");
    // Two undos take back both commits, the removal and then the edits, and bring back the bytes
    // as opened.
    ASSERT_TRUE(doc.history.undo());
    ASSERT_TRUE(doc.history.undo());
    EXPECT_EQ(bytes(), original);
    ASSERT_TRUE(doc.history.redo());
    ASSERT_TRUE(doc.history.redo());
    EXPECT_EQ(bytes(), edited);

    // Running out of memory in an opened vertex list is told through the document's service.
    list.at(0).vert->setAllocator([](std::size_t) -> void* { return nullptr; });
    int added = 0;
    while (list.appendVertex(list.at(0), 1, 1) && added < 1000)
        ++added;
    EXPECT_EQ(added, 200 - 154);
    EXPECT_EQ(msgs.shown.size(), 1u);

    // "Kopieren" of an opened element outlives opening the project again.
    ASSERT_TRUE(list.copySelectedToKopie());
    open();
    ASSERT_EQ(bytes(), original);
    Telemente* pasted = list.appendCopy(list.kopie);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(labelOf(*pasted), u"neu");
    EXPECT_EQ(pasted->vert->count(), 5u);
    EXPECT_EQ(reinterpret_cast<const Tvert*>(pasted->vert->data())[1].x, 22);
}

TEST(ProjectFile, FontSizeInPointsAsTheFontDialogConverts) {
    // 15 * 72 / 96 = 11.25 gives 11; 11 * 96 / 72 = 14.67 gives -15; 15 * 72 / 120 = 9.
    EXPECT_EQ(fontPoints(-15, 96), 11);
    EXPECT_EQ(fontHeight(11, 96), -15);
    EXPECT_EQ(fontHeight(fontPoints(-8, 96), 96), -8);
    EXPECT_EQ(fontPoints(-15, 120), 9);
}

} // namespace
} // namespace pm
