/*
 * Checks the EMF writer from two sides: the raw bytes that emfDocument returns, whose header
 * fields are read at fixed offsets, and the SVG that the external emf2svg-conv tool makes from a
 * file written by saveasemf. The fixture gives each test its own temporary directory in SetUp,
 * which throughEmf2svg writes into and TearDown deletes. Drawn shapes are recognised by their SVG
 * path or ellipse text at four decimals.
 */
#include "drawing/emf.h"

#include "support/elements.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

namespace pm {
namespace {

namespace fs = std::filesystem;

class EmfFile : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the directory name keeps test processes that run at the same time from
        // sharing out.emf and out.svg.
        dir = fs::temp_directory_path() / ("picmetra-emf-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Writes the EMF and converts it with emf2svg, an independent reader; the SVG it made.
    std::string throughEmf2svg(const ElementList& list, int zoom, Rgb color, int width) {
        const std::string emf = (dir / "out.emf").string(), svg = (dir / "out.svg").string();
        EXPECT_TRUE(saveasemf(emf, list, zoom, color, width));
        // Single quotes keep spaces in the temporary path intact for the shell, and 2>&1 sends the
        // tool's error text to the same output. A nonzero exit, including when the tool is
        // missing, fails the next check, but the function still returns whatever SVG it can read,
        // possibly nothing.
        const std::string cmd = "emf2svg-conv -i '" + emf + "' -o '" + svg + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(svg);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static int count(const std::string& s, const std::string& what) {
        int n = 0;
        // Searching again from at + 1 rather than past the whole match also counts overlapping
        // occurrences.
        for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            ++n;
        return n;
    }
    fs::path dir;
};

TEST_F(EmfFile, LinesCurvesEllipsesAndClosingLinesAtTheZoom) {
    ElementList list;
    test::addElement(list, typLine, {10, 20}, {110, 70});
    // The curve starts at (110,70), ends at (170,70) and has its control at (140,10). Raised to a
    // cubic, the first control is 110 + 2/3·30 = 130, 70 − 2/3·60 = 30, and the second is the
    // mirror of it from the end, 150, 30.
    Telemente& q = test::addElement(list, typQuadCurve, {110, 70}, {170, 70}, {140, 10});
    q.nr = 1;
    q.closed = true;
    test::addElement(list, typEllipse, {10, 20}, {30, 60});
    test::addElement(list, typCubicCurve, {0, 0}, {100, 0}, {30, 50}, {70, 50});
    test::addElement(list, typRechteck, {0, 0}, {500, 500}); // measurement kinds are not in it
    test::addElement(list, typAbstand, {0, 0}, {500, 500});
    // At zoom 100 the SVG keeps picture coordinates unchanged; the pen is RGB (0,128,255) and 4
    // wide.
    const std::string svg = throughEmf2svg(list, 100, {0, 128, 255}, 4);
    EXPECT_NE(svg.find("M 10.0000,20.0000 L 110.0000,70.0000"), std::string::npos) << svg;
    // The quadratic curve raised to a cubic: controls 2/3 of the way to its control point.
    EXPECT_NE(svg.find("M 110.0000,70.0000 C 130.0000,30.0000 150.0000,30.0000 170.0000,70.0000"),
              std::string::npos)
        << svg;
    // The closing segment runs from the curve's end back to (10,20), the start of the line before
    // it, not to the curve's own start (110,70).
    EXPECT_NE(svg.find("M 170.0000,70.0000 L 10.0000,20.0000"), std::string::npos)
        << svg; // closing
    // The box (10,20)–(30,60) becomes centre (20,40) with radii 10 and 20.
    EXPECT_NE(svg.find(R"(cx="20.0000" cy="40.0000" rx="10.0000" ry="20.0000" fill="none")"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("C 30.0000,50.0000 70.0000,50.0000 100.0000,0.0000"), std::string::npos);
    // Five strokes: the line, the curve, its closing segment, the ellipse and the cubic. The two
    // measurement kinds add none, and the next check confirms this through their 500 coordinate.
    EXPECT_EQ(count(svg, R"(stroke="#0080FF" stroke-width="4.0000")"), 5);
    EXPECT_EQ(svg.find("500.0000"), std::string::npos);

    // At zoom 50 every coordinate is halved, so centre (20,40) and radii 10, 20 become 10, 20, 5,
    // 10.
    const std::string half = throughEmf2svg(list, 50, {0, 128, 255}, 2);
    EXPECT_NE(half.find(R"(cx="10.0000" cy="20.0000" rx="5.0000" ry="10.0000")"), std::string::npos)
        << half;
}

TEST_F(EmfFile, MeasurementsOnlyGiveAnEmptyMetafile) {
    ElementList list;
    test::addElement(list, typRechteck, {0, 0}, {50, 50});
    test::addElement(list, typStrecke, {0, 0}, {50, 50});
    test::addElement(list, typWinkel, {0, 0}, {50, 50}, {50, 0});
    // The count element also gets a vertex at (9,9), yet it still adds only a move record.
    list.appendVertex(test::addElement(list, typAnzahl, {0, 0}, {50, 50}), 9, 9);
    const std::string bytes = emfDocument(list, 100, kRed, 2);
    // The offsets are those of the EMF header record: the record type at 0, the total byte size at
    // 48 and the record count at 52. Type 1 is the header.
    std::uint32_t type, size, records;
    std::memcpy(&type, bytes.data(), 4);
    std::memcpy(&size, bytes.data() + 48, 4);
    std::memcpy(&records, bytes.data() + 52, 4);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(size, bytes.size());
    // Four elements here make 3 + 4 + 2.
    EXPECT_EQ(records, 9u); // header, pen, select, a move for each element, delete, end
    const std::string svg = throughEmf2svg(list, 100, kRed, 2);
    EXPECT_EQ(count(svg, "<path"), 0);
    EXPECT_EQ(count(svg, "<ellipse"), 0);
}

// Copies the eight 32-bit integers from byte 8 of the header: the bounds rectangle (left, top,
// right, bottom) followed by the frame rectangle.
std::array<std::int32_t, 8> boundsAndFrame(const std::string& emf) {
    std::array<std::int32_t, 8> out{};
    std::memcpy(out.data(), emf.data() + 8, sizeof out);
    return out;
}

TEST_F(EmfFile, BoundsAndFrameAreTheExtentOfWhatIsDrawnWithThePen) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The bounds widen what is drawn by pen/2 + 1 on each side. For example, the line
    // (10,20)–(110,70) with pen 4 gives 7, 17, 113, 73, and the ellipse box with pen 2 gives 8,
    // 18, 32, 62. The cubic's y peaks at 0.75·50 = 37.5 at t = 0.5, which gives bottom 40. With
    // nothing drawn, both rectangles are the empty 0, 0, −1, −1.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::array<Pt, 4>>> elements;
        int pen;
        std::array<std::int32_t, 8> expected; // bounds, then frame in 0.01 mm
    } cases[] = {
        {"measurements and text only: nothing is drawn",
         {{typRechteck, {Pt{0, 0}, {50, 50}}},
          {typStrecke, {Pt{0, 0}, {50, 50}}},
          {typText, {Pt{5000, 5000}, {5000, 5000}}}},
         2,
         {0, 0, -1, -1, 0, 0, -1, -1}},
        {"a far-away text label does not stretch a line's frame",
         {{typLine, {Pt{10, 20}, {110, 70}}}, {typText, {Pt{5000, 5000}, {5000, 5000}}}},
         4,
         {7, 17, 113, 73, 185, 450, 3016, 1960}},
        {"a curve reaches as far as it bulges, not to its control points",
         {{typCubicCurve, {Pt{0, 0}, {100, 0}, {30, 50}, {70, 50}}}},
         2,
         {-2, -2, 102, 40, -53, -53, 2725, 1086}},
        {"an ellipse fills its box",
         {{typEllipse, {Pt{10, 20}, {30, 60}}}},
         2,
         {8, 18, 32, 62, 212, 477, 873, 1668}},
        {"elements with a non-finite coordinate are skipped",
         {{typLine, {Pt{nan, 0}, {10, 10}}},
          {typLine, {Pt{0, 0}, {inf, 10}}},
          {typCubicCurve, {Pt{0, 0}, {10, 10}, {-inf, 5}, {0, 0}}},
          {typEllipse, {Pt{0, 0}, {10, nan}}},
          {typLine, {Pt{0, 0}, {10, 10}}}},
         2,
         {-2, -2, 12, 12, -53, -53, 344, 344}},
    };
    for (const Case& c : cases) {
        ElementList list;
        for (const auto& [typ, p] : c.elements)
            test::addElement(list, typ, p[0], p[1], p[2], p[3]);
        const std::string emf = emfDocument(list, 100, kRed, c.pen);
        EXPECT_EQ(boundsAndFrame(emf), c.expected) << c.what;
        // An independent reader takes every one of them.
        const std::string svg = throughEmf2svg(list, 100, kRed, c.pen);
        // The closing tag shows that the reader got through the whole file, and the absence of
        // "nan" shows that no non-finite value reached the output.
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << c.what;
        EXPECT_EQ(svg.find("nan"), std::string::npos) << c.what;
    }
    // Runs the non-finite case again on its own so the shapes the reader actually drew can be
    // counted.
    ElementList skipped;
    for (const auto& [typ, p] : cases[4].elements)
        test::addElement(skipped, typ, p[0], p[1], p[2], p[3]);
    const std::string svg = throughEmf2svg(skipped, 100, kRed, 2);
    EXPECT_EQ(count(svg, "<path"), 1) << svg; // the one finite line
    EXPECT_EQ(count(svg, "<ellipse"), 0) << svg;
}

} // namespace
} // namespace pm
