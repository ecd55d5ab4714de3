/*
 * Tests the DXF writer. dxfnumber's number text, the document's CR LF line structure, and the
 * merging of chained lines are checked as strings. Files written by savedxfArc are checked through
 * readBackAll, which runs a Python script with ezdxf and parses its word output into polylines,
 * vertices with bulges, closed flags and units. The DxfFile fixture gives each test a fresh
 * directory under the system temp path, named by process id and removed afterwards. Curves and
 * ellipses become polylines with bulge arcs. DxfOptions adds millimetre scaling and, optionally,
 * closed outlines of measured elements.
 */
#include "dxf/dxf.h"

#include "support/elements.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;

// Splits on CR LF. Trailing text with no CR LF fails the test and is dropped.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Numbers use at most 15 significant digits with no trailing zeros. An exponent appears from 1e15
// upward and below 1e-4, and -0 prints as "0".
TEST(DxfNumber, ShortestFormWithFifteenDigits) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{1, "1"},
                 {0.5, "0.5"},
                 {-2.25, "-2.25"},
                 {100.0 / 72, "1.38888888888889"},
                 {0.0001, "0.0001"},
                 {0.00001, "1E-5"},
                 {1.5e20, "1.5E20"},
                 {0, "0"},
                 {-0.0, "0"},
                 {123456789012345.0, "123456789012345"},
                 {1e14, "100000000000000"},
                 {1e15, "1E15"},
                 {-1.0 / 72, "-0.0138888888888889"}};
    for (const auto& c : cases)
        EXPECT_EQ(dxfnumber(c.v), c.text) << c.v;
}

// Rectangles, distances, texts, angles and counts add no entities, so the whole file is the 50
// header lines plus the closing four.
TEST(Dxf, EmptyDrawingIsTheHeaderAndTheEnd) {
    ElementList list;
    test::addElement(list, typRechteck, {0, 0}, {10, 10});
    test::addElement(list, typAbstand, {0, 0}, {10, 10});
    test::addElement(list, typText, {0, 0}, {10, 10});
    test::addElement(list, typWinkel, {0, 0}, {10, 10}, {10, 0});
    Telemente& count = test::addElement(list, typAnzahl, {0, 0}, {10, 10});
    list.appendVertex(count, 4, 4);
    const auto l = lines(dxfDocument(list, 4));
    ASSERT_EQ(l.size(), 54u);
    EXPECT_EQ(l[0], " 0");
    EXPECT_EQ(l[17], "Ausgezogenen Linie");
    EXPECT_EQ(l[49], "ENTITIES");
    EXPECT_EQ((std::vector<std::string>(l.end() - 4, l.end())),
              (std::vector<std::string>{"  0", "ENDSEC", "  0", "EOF"}));
}

TEST(Dxf, ChainedLinesShareOnePolyline) {
    ElementList list;
    test::addElement(list, typLine, {72, 144}, {144, 72});
    test::addElement(list, typLine, {144, 72}, {216, 72});
    // An end that misses the previous one by 1e-7 breaks the chain, so the lines form two
    // polylines rather than one.
    test::addElement(list, typLine, {216.0000001, 72}, {0, 0});
    const auto l = lines(dxfDocument(list, 4));
    // The first vertex (72, 144) comes out as 1 and -2: 72 pixels to a unit, with Y negated.
    const std::vector<std::string> first(l.begin() + 50, l.begin() + 56 + 15);
    EXPECT_EQ(first, (std::vector<std::string>{
                         "0", "POLYLINE", "8",  "0",  "66", "1", "0",      "VERTEX", "8", "0", "10",
                         "1", "20",       "-2", "42", "0",  "0", "VERTEX", "8",      "0", "10"}));
    int polylines = 0, seqends = 0, vertices = 0;
    for (const auto& s : l) {
        polylines += s == "POLYLINE";
        seqends += s == "SEQEND";
        vertices += s == "VERTEX";
    }
    EXPECT_EQ(polylines, 2);
    EXPECT_EQ(seqends, 2);
    EXPECT_EQ(vertices, 6);
}

struct Vertex {
    double x, y, bulge;
};
using Polylines = std::vector<std::vector<Vertex>>;

// What ezdxf, an independent reader, finds in the file.
struct ReadBack {
    int units = -1; // $INSUNITS
    Polylines lines;
    std::vector<bool> closed;
};

// Runs the script through popen with stderr merged. Any word other than UNITS, ENTITY, CLOSED or V
// fails the test and stops parsing, so script errors appear in the failure message. CLOSED and V
// apply to the last ENTITY seen and are ignored before the first one.
ReadBack readBackAll(const std::string& file) {
    const std::string cmd =
        "/usr/bin/python3 " PICMETRA_TESTS_DIR "/dxf/read_dxf.py '" + file + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buf;
    while (p && std::fgets(buf.data(), int(buf.size()), p.get()))
        out += buf.data();
    ReadBack result;
    std::istringstream in(out);
    std::string word;
    while (in >> word) {
        if (word == "UNITS") {
            in >> result.units;
        } else if (word == "ENTITY") {
            std::string type, layer;
            in >> type >> layer;
            EXPECT_EQ(type, "POLYLINE") << out;
            EXPECT_EQ(layer, "0");
            result.lines.emplace_back();
            result.closed.push_back(false);
        } else if (word == "CLOSED") {
            int c = 0;
            in >> c;
            if (!result.closed.empty())
                result.closed.back() = c != 0;
        } else if (word == "V") {
            Vertex v{};
            in >> v.x >> v.y >> v.bulge;
            if (!result.lines.empty())
                result.lines.back().push_back(v);
        } else {
            ADD_FAILURE() << "ezdxf said: " << out;
            break;
        }
    }
    return result;
}

Polylines readBack(const std::string& file) {
    return readBackAll(file).lines;
}

class DxfFile : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps separate test processes from sharing the directory.
        dir = fs::temp_directory_path() / ("picmetra-dxf-" + std::to_string(getpid()));
        fs::create_directories(dir);
        file = (dir / "out.dxf").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string file;
};

TEST_F(DxfFile, QuarterCircleBecomesArcsWithPositiveBulgesCounterClockwise) {
    // A quarter circle of radius 72 pixels as a cubic, running counter-clockwise in DXF
    // coordinates (Y up): from (72, 0) to (0, -72) in picture pixels.
    const double k = 0.5522847498 * 72;
    for (int n : {1, 4}) {
        ElementList list;
        test::addElement(list, typCubicCurve, {72, 0}, {0, -72}, {72, -k}, {k, -72});
        ASSERT_TRUE(savedxfArc(file, list, n));
        const Polylines p = readBack(file);
        ASSERT_EQ(p.size(), 1u);
        // Each of the n arcs contributes two vertices.
        ASSERT_EQ(p[0].size(), std::size_t(2 * n));
        for (const Vertex& v : p[0]) {
            EXPECT_GT(v.bulge, 0);
            EXPECT_NEAR(std::hypot(v.x, v.y), 1, 1e-3); // on the unit circle
        }
        // n arcs of about 90/n degrees: bulge = tan(angle / 4), in steps of 0.001 (the cubic
        // is not exactly a circle, nor its parameter exactly the angle).
        EXPECT_NEAR(p[0][0].bulge, std::tan(3.14159265358979323846 / 2 / n / 4), 0.01);
        // The bulge must be a whole number of thousandths.
        EXPECT_NEAR(p[0][0].bulge * 1000, std::round(p[0][0].bulge * 1000), 1e-6);
        EXPECT_NEAR(p[0][0].x, 1, 1e-12);
        EXPECT_NEAR(p[0].back().y, 1, 1e-12);
    }
    ElementList reverse; // the other way round: negative bulges
    test::addElement(reverse, typCubicCurve, {0, -72}, {72, 0}, {k, -72}, {72, -k});
    ASSERT_TRUE(savedxfArc(file, reverse, 2));
    const Polylines back = readBack(file);
    ASSERT_EQ(back.size(), 1u);
    for (const Vertex& v : back[0])
        EXPECT_LT(v.bulge, 0);
}

TEST_F(DxfFile, StraightCurvesAndFlatEllipsesAreStraightSegments) {
    ElementList list;
    test::addElement(list, typCubicCurve, {0, 0}, {300, 0}, {100, 0}, {200, 0});
    test::addElement(list, typEllipse, {0, 50}, {100, 50}); // zero height
    test::addElement(list, typEllipse, {20, 10}, {20, 90}); // zero width: no direction for its axis
    test::addElement(list, typEllipse, {0, 0}, {144, 72});
    ASSERT_TRUE(savedxfArc(file, list, 3));
    const Polylines p = readBack(file);
    ASSERT_EQ(p.size(), 4u);
    // The collinear cubic still yields 2 × 3 vertices, all with zero bulge.
    EXPECT_EQ(p[0].size(), 6u);
    for (int i : {0, 1, 2})
        for (const Vertex& v : p[std::size_t(i)]) {
            EXPECT_EQ(v.bulge, 0) << i;
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        }
    EXPECT_EQ(p[1].size(), 2u * 16 * 3);
    EXPECT_EQ(p[2].size(), 2u * 16 * 3);
    // The ellipse starts at the middle of its box edge at the first corner's y and stays on
    // the ellipse x^2/1 + y^2/0.25 = 1 around its centre (1, -0.5).
    EXPECT_NEAR(p[3][0].x, 1, 1e-12);
    EXPECT_NEAR(p[3][0].y, 0, 1e-12);
    for (const Vertex& v : p[3]) {
        const double dx = v.x - 1, dy = v.y + 0.5;
        EXPECT_NEAR(dx * dx + dy * dy / 0.25, 1, 0.01);
        EXPECT_NE(v.bulge, 0);
    }
}

TEST_F(DxfFile, FileThatCannotBeCreatedIsReported) {
    ElementList list;
    // The parent directory does not exist, so the save reports false instead of throwing.
    EXPECT_FALSE(savedxfArc((dir / "no" / "such.dxf").string(), list, 4));
}

// A calibration of 0.5 mm a pixel: a 200 pixel line is 100 mm, in a file that says it is in
// millimetres; Y points up as in every DXF file.
TEST_F(DxfFile, RealUnitsAreMillimetresAndTheFileSaysSo) {
    ElementList list;
    test::addElement(list, typLine, {10, 20}, {210, 20});
    const double k = 0.5522847498 * 72;
    test::addElement(list, typCubicCurve, {72, 0}, {0, -72}, {72, -k}, {k, -72});
    DxfOptions options;
    options.mmPerPixel = 0.5;
    ASSERT_TRUE(savedxfArc(file, list, options));
    const ReadBack r = readBackAll(file);
    EXPECT_EQ(r.units, 4); // millimetres
    ASSERT_EQ(r.lines.size(), 2u);
    ASSERT_EQ(r.lines[0].size(), 2u);
    // (10, 20) × 0.5 with Y negated gives (5, -10), and the 200-pixel length becomes 100.
    EXPECT_DOUBLE_EQ(r.lines[0][0].x, 5);
    EXPECT_DOUBLE_EQ(r.lines[0][0].y, -10);
    EXPECT_DOUBLE_EQ(
        std::hypot(r.lines[0][1].x - r.lines[0][0].x, r.lines[0][1].y - r.lines[0][0].y), 100);
    for (const Vertex& v : r.lines[1]) // the arc of radius 72 pixels: 36 mm
        EXPECT_NEAR(std::hypot(v.x, v.y), 36, 36e-3);

    // Without a usable factor the file is the described one, byte for byte.
    for (double f : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        DxfOptions plain;
        plain.mmPerPixel = f;
        EXPECT_EQ(dxfDocument(list, plain), dxfDocument(list, 4)) << f;
    }
}

TEST_F(DxfFile, MeasuredOutlinesAreClosedPolygonsAndRectanglesAndOpenPaths) {
    ElementList list;
    test::addElement(list, typLine, {0, 0}, {72, 0}); // a chain left open before the outlines
    test::addElement(list, typRechteck, {0, 0}, {144, 72});
    Telemente& polygon = test::addElement(list, typPolygon, {}, {});
    for (const Pt p : {Pt{0, 0}, Pt{72, 0}, Pt{72, 72}, Pt{0, 0}}) // finished: first repeated
        list.appendVertex(polygon, p.x, p.y);
    Telemente& path = test::addElement(list, typStrecke, {}, {});
    for (const Pt p : {Pt{0, 0}, Pt{72, 0}, Pt{72, 72}})
        list.appendVertex(path, p.x, p.y);
    Telemente& single = test::addElement(list, typStrecke, {}, {}); // one point: no outline
    list.appendVertex(single, 5, 5);
    Telemente& broken = test::addElement(list, typPolygon, {}, {});
    for (const Pt p : {Pt{0, 0}, Pt{std::nan(""), 0}, Pt{72, 72}, Pt{0, 72}, Pt{0, 0}})
        list.appendVertex(broken, p.x, p.y);

    // Without the option only the line is there, as always.
    ASSERT_TRUE(savedxfArc(file, list, 4));
    // Without outlines, only the open line is written.
    EXPECT_EQ(readBack(file).size(), 1u);

    DxfOptions options;
    options.outlines = true;
    // 72 pixels become 25.4 mm.
    options.mmPerPixel = 25.4 / 72; // 72 dpi at 1 : 1
    ASSERT_TRUE(savedxfArc(file, list, options));
    const ReadBack r = readBackAll(file);
    ASSERT_EQ(r.lines.size(), 5u);
    // Order: the line, the rectangle, the polygon, the path, and the broken polygon. The one-point
    // path writes nothing. A polygon's repeated first point is dropped, and the closed flag stands
    // in for it.
    EXPECT_EQ(r.closed, (std::vector<bool>{false, true, true, false, true}));
    const std::vector<std::vector<Pt>> expected = {
        {{0, 0}, {25.4, 0}},
        {{0, 0}, {50.8, 0}, {50.8, -25.4}, {0, -25.4}},
        {{0, 0}, {25.4, 0}, {25.4, -25.4}},
        {{0, 0}, {25.4, 0}, {25.4, -25.4}},
        {{0, 0}, {25.4, -25.4}, {0, -25.4}}, // the point that is no number left out
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(r.lines[i].size(), expected[i].size()) << i;
        for (std::size_t v = 0; v < expected[i].size(); ++v) {
            EXPECT_NEAR(r.lines[i][v].x, expected[i][v].x, 1e-9) << i << " " << v;
            EXPECT_NEAR(r.lines[i][v].y, expected[i][v].y, 1e-9) << i << " " << v;
            EXPECT_EQ(r.lines[i][v].bulge, 0);
        }
    }
}

} // namespace
} // namespace pm
