// picmetra-cli with plans: PDF and TIFF pages, the picture's resolution.
#include "acquire/rasterio.h"
#include "model/document.h"
#include "model/units.h"
#include "results/projectfile.h"
#include "support/clirun.h"
#include "support/pdfcheck.h"
#include "support/testpdf.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace pm {
namespace {

// Runs the real command line program on PDF plans and TIFF pages, each test in its own temporary
// folder, with a two-page test PDF written first.
class CliPlans : public testing::Test {
protected:
    void SetUp() override {
        pdf = path("plan.pdf");
        ASSERT_TRUE(test::writeTwoPagePdf(QString::fromStdString(pdf)));
    }
    // A path inside the test's temporary folder.
    std::string path(const char* name) {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    // Runs the program with args as shell text, with standard error caught in stderr.txt in the
    // temporary folder.
    test::CliRun run(const std::string& args) {
        return test::runCli(PICMETRA_CLI, args, path("stderr.txt"));
    }
    // The picture a project holds.
    dib pictureOf(const std::string& project) {
        // Reads the project back and takes its picture out, emptying data.picture so that only the
        // caller holds it and must free it.
        ProjectData data;
        EXPECT_EQ(readProject(project, data), ReadResult::Ok);
        dib d = data.picture;
        data.picture = dib{};
        return d;
    }
    QTemporaryDir dir;
    std::string pdf;
};

TEST_F(CliPlans, NewTakesAPdfPageAtAResolution) {
    // Each case gives the page and resolution options, with the picture size and pixels per metre
    // that must result.
    const struct {
        const char* args;
        int width, height;
        std::int32_t ppm;
    } cases[] = {
        {"", 1240, 1755, 5906},                   // page 1 at 150 dpi
        {"--page 2 --dpi 200", 3309, 2339, 7874}, // A3 across
        {"--dpi 72 --page 1", 595, 842, 2835},
    };
    // A PDF page at D dpi becomes a picture with D / 0.0254 pixels per metre: 150 dpi gives
    // 5905.5, stored as 5906; 200 gives 7874, and 72 gives 2834.6, stored as 2835. An A4 page of
    // about 595 x 842 points is 595 x 842 pixels at 72 dpi.
    for (const auto& c : cases) {
        const test::CliRun r = run("new '" + pdf + "' " + c.args + " -o '" + path("p.ver") + "'");
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        dib d = pictureOf(path("p.ver"));
        EXPECT_EQ(dibwidth(d), c.width) << c.args;
        EXPECT_EQ(dibheight(d), c.height) << c.args;
        // The picture keeps its resolution, the same across and down.
        EXPECT_EQ(dibResolution(d), (PixelsPerMetre{c.ppm, c.ppm})) << c.args;
        freedib(d);
    }
    // p.ver now holds the last case, page 1 at 72 dpi, which info reports in dots per inch again.
    const test::CliRun info = run("info '" + path("p.ver") + "'");
    EXPECT_NE(info.out.find("picture: 595 x 842 pixels, 24 bits per pixel\nresolution: 72 dpi\n"),
              std::string::npos)
        << info.out;
}

TEST_F(CliPlans, ResolutionOfPicturesAndTiffPages) {
    // Uses the convert tool to write a TIFF without a resolution, a 300 dpi TIFF, a two-page TIFF
    // made of both, and a PNG with different resolutions across and down.
    ASSERT_EQ(std::system(("convert -size 20x10 xc:white '" + path("a.tif") +
                           "' && convert -size 30x12 xc:blue -density 300 -units PixelsPerInch '" +
                           path("b.tif") + "' && convert '" + path("a.tif") + "' '" +
                           path("b.tif") + "' '" + path("two.tif") +
                           "' && convert -size 8x8 xc:red -density 96x48 -units PixelsPerInch '" +
                           path("c.png") + "'")
                              .c_str()),
              0);
    const struct {
        const char* file;
        const char* args;
        const char* info;
    } cases[] = {
        {"two.tif", "--page 2",
         "picture: 30 x 12 pixels, 24 bits per pixel\nresolution: 300 dpi\n"},
        {"c.png", "", "resolution: 96 x 48 dpi\n"},
        {"a.tif", "", "resolution: none\n"},
    };
    for (const auto& c : cases) {
        const test::CliRun r =
            run("new '" + path(c.file) + "' " + c.args + " -o '" + path("t.ver") + "'");
        ASSERT_EQ(r.status, 0) << c.file << r.err;
        const test::CliRun info = run("info '" + path("t.ver") + "'");
        EXPECT_NE(info.out.find(c.info), std::string::npos) << c.file << "\n" << info.out;
    }
}

// Each refusal exits with a nonzero status and writes exactly one line to standard error,
// beginning with the program's name, and leaves no project behind.
TEST_F(CliPlans, PagesThatDoNotExistAndBadPlansFailWithOneLine) {
    // Writes an encrypted copy of the test PDF with the qpdf tool and a single-page PNG for the
    // page and resolution checks.
    ASSERT_EQ(std::system(("qpdf --encrypt pw pw 256 -- '" + pdf + "' '" + path("locked.pdf") +
                           "' && convert -size 8x8 xc:red '" + path("one.png") + "'")
                              .c_str()),
              0);
    // A PDF header followed by bytes that are no PDF, for the damaged case.
    std::ofstream(path("damaged.pdf")) << "%PDF-1.4\ngarbage";
    const std::string out = " -o '" + path("x.ver") + "'";
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"new '" + pdf + "' --page 3" + out, "has no page 3 (it has 2)"},
        {"new '" + pdf + "' --page 0" + out, "--page takes a page number from 1"},
        {"new '" + pdf + "' --dpi 601" + out, "--dpi takes a resolution from 72 to 600"},
        {"new '" + pdf + "' --dpi 7.5" + out, "--dpi takes a resolution"},
        {"new '" + path("locked.pdf") + "'" + out, "is an encrypted PDF"},
        {"new '" + path("damaged.pdf") + "'" + out, "is a damaged PDF"},
        {"new '" + path("one.png") + "' --page 2" + out, "has no page 2 (it has 1)"},
        {"new '" + path("one.png") + "' --dpi 200" + out, "--dpi is for PDF pages"},
    };
    for (const auto& c : cases) {
        const test::CliRun r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("picmetra-cli: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(std::ifstream(path("x.ver")).good()); // no project left behind
}

// Prints a project made from page 2 at 100 dpi on several paper sizes and checks the page size
// pdfinfo reports and the embedded picture.
TEST_F(CliPlans, PdfFitsThePrintOnThePaperWithEveryPicturePixel) {
    const std::string project = path("p.ver");
    ASSERT_EQ(run("new '" + pdf + "' --page 2 --dpi 100 -o '" + project + "'").status, 0);
    const struct {
        const char* args;
        const char* pageSize; // as pdfinfo says it
        int images;
    } cases[] = {
        {"--paper A3 --landscape", "Page size:       1191 x 842 pts (A3)", 1},
        {"", "Page size:       595 x 842 pts (A4)", 1},
        {"--paper letter --lines-only", "Page size:       612 x 792 pts (letter)", 0},
        {"--paper A0 --zoom 25", "Page size:       2384 x 3370 pts (A0)", 1},
    };
    for (const auto& c : cases) {
        const std::string out = path("out.pdf");
        const test::CliRun r = run("pdf '" + project + "' -o '" + out + "' " + c.args);
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        EXPECT_NE(test::commandOutput("pdfinfo '" + out + "'").find(c.pageSize), std::string::npos)
            << c.args;
        const std::vector<test::PdfImage> images = test::pdfImages(out);
        ASSERT_EQ(int(images.size()), c.images) << c.args;
        // Whatever the paper and zoom, the one image holds the whole picture at its own size: A3
        // across at 100 dpi, 1655 x 1170 pixels, not cropped or resampled.
        if (c.images) {
            EXPECT_EQ(images[0].width, 1655) << c.args; // A3 across at 100 dpi, whole
            EXPECT_EQ(images[0].height, 1170) << c.args;
        }
    }
    // Standard output takes the file as well.
    const test::CliRun r = run("pdf '" + project + "' -o -");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("%PDF-", 0), 0u);
}

// Print options that cannot be met fail with one line on standard error, and no PDF is written.
TEST_F(CliPlans, PdfRefusesWhatItCannotPrintWithOneLine) {
    const std::string project = path("p.ver");
    ASSERT_EQ(run("new '" + pdf + "' -o '" + project + "'").status, 0);
    const std::string out = " -o '" + path("x.pdf") + "'";
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"pdf '" + project + "' --paper A5" + out, "--paper takes A4, A3, A2, A1, A0"},
        {"pdf '" + project + "' --drawing 50" + out, "--drawing takes a scale like 1:50"},
        {"pdf '" + project + "' --drawing 1:50" + out, "needs a calibration in a length unit"},
        {"pdf '" + project + "' --zoom 5" + out, "--zoom takes a percentage"},
        {"pdf '" + project + "'", "pdf needs -o FILE"},
        {"pdf '" + path("missing.ver") + "'" + out, "cannot open"},
    };
    for (const auto& c : cases) {
        const test::CliRun r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(std::ifstream(path("x.pdf")).good());
}

// A plan at 1 : 100 scanned at 200 dpi with a wall measured: 4 m in reality are 40 mm on the
// plan, 314.96 pixels.
std::string wallProject(const std::string& file, PixelsPerMetre ppm) {
    Document doc;
    dib p;
    newdib(p, 1000, 700, 24, nullptr, 0);
    setDibResolution(p, ppm);
    doc.replacePicture(p);
    Telemente* e = doc.elemente.append();
    e->typ = typAbstand;
    e->x1 = 100;
    e->y1 = e->y2 = 300;
    e->x2 = 100 + 4000 / 12.7;
    e->x3 = 100;
    e->y3 = 320;
    storename(e->name, u"Wand");
    EXPECT_TRUE(saveprojekt(file, doc.elemente, doc.di, ProjectSettings{}).ok());
    return file;
}

// scale --drawing turns the drawing scale and the picture's resolution into a calibration, and
// results then give the wall in that unit.
TEST_F(CliPlans, ScaleFromTheDrawingScaleMeasuresInRealUnits) {
    const struct {
        const char* args;
        const char* row; // the wall in the results
    } cases[] = {
        {"--drawing 1:100 --unit m", "Abstand,Wand,4.0000,,0.0000,m\r\n"},
        {"--drawing '1 : 100'", "Abstand,Wand,4000.0000,,0.0000,mm\r\n"}, // mm by default
        {"--drawing 1:50 --unit cm", "Abstand,Wand,200.0000,,0.0000,cm\r\n"},
        {"--drawing 1:100 --unit Fuß", "Abstand,Wand,13.1234,,0.0000,Fuß\r\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from a freshly written project, so one case's calibration cannot carry
        // into the next.
        const std::string project = wallProject(path("w.ver"), {7874, 7874});
        const test::CliRun r = run("scale '" + project + "' " + c.args);
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        const test::CliRun results = run("results '" + project + "'");
        EXPECT_NE(results.out.find(c.row), std::string::npos) << c.args << "\n" << results.out;
    }
    // At true scale the stored calibration places the plan: at 1 : 50 a pixel of 12.7 mm is
    // 0.254 mm on paper, 100 pixels per inch.
    const std::string project = wallProject(path("w.ver"), {7874, 7874});
    // Calibrates at 1 : 100 in metres before the PDF is printed at 1 : 50.
    ASSERT_EQ(run("scale '" + project + "' --drawing 1:100 --unit m").status, 0);
    const test::CliRun r = run("pdf '" + project + "' -o '" + path("w.pdf") +
                               "' --paper A3 --landscape --drawing 1:50");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<test::PdfImage> images = test::pdfImages(path("w.pdf"));
    ASSERT_EQ(images.size(), 1u);
    // The image is placed at 100 pixels per inch, and 1000 pixels at 0.254 mm make 254 mm,
    // narrower than an A3 sheet across.
    EXPECT_EQ(images[0].xppi, 100);
    EXPECT_EQ(images[0].width, 1000); // 254 mm across: the whole picture fits the A3 sheet
}

// The drawing scale needs a stated resolution, the same across and down, and a length unit; a
// wrong form or mixing with a ratio or --clear is refused, and the project's bytes stay as they
// were.
TEST_F(CliPlans, ScaleFromTheDrawingScaleNeedsAResolutionAndALength) {
    const std::string bare = wallProject(path("bare.ver"), {});
    // 7874 and 3937 pixels per metre are 200 and 100 dpi, different across and down.
    const std::string skew = wallProject(path("skew.ver"), {7874, 3937});
    const std::string good = wallProject(path("good.ver"), {7874, 7874});
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"scale '" + bare + "' --drawing 1:100", "states no resolution"},
        {"scale '" + skew + "' --drawing 1:100", "different resolutions across and down"},
        {"scale '" + good + "' --drawing 1:100 --unit Pixel", "needs a length unit"},
        {"scale '" + good + "' --drawing 100", "--drawing takes a scale like 1:100"},
        {"scale '" + good + "' --drawing 1:100 2:1", "scale takes PIXELS:UNITS, --drawing 1:N"},
        {"scale '" + good + "' --drawing 1:100 --clear", "scale takes PIXELS:UNITS, --drawing"},
    };
    // The good project's bytes before the refused commands, compared afterwards.
    const std::string before = test::readAll(good);
    for (const auto& c : cases) {
        const test::CliRun r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(test::readAll(good), before); // nothing stored
}

// The workshop's DXF: the wall drawn as a line and a room as a rectangle on the plan of
// 1 : 100 at 200 dpi, read back by ezdxf.
TEST_F(CliPlans, DxfInRealUnitsIsInMillimetresWithTheMeasuredOutlines) {
    // Writes, in its own block, a project with the 4 m wall as a line and a 3 x 2 m room as a
    // rectangle at the top-left corner, at the same 12.7 mm per pixel.
    const std::string project = path("cut.ver");
    {
        Document doc;
        dib p;
        newdib(p, 1000, 700, 24, nullptr, 0);
        setDibResolution(p, {7874, 7874});
        doc.replacePicture(p);
        Telemente* line = doc.elemente.append();
        line->typ = typLine;
        line->x1 = 100;
        line->y1 = line->y2 = 300;
        line->x2 = 100 + 4000 / 12.7;
        Telemente* room = doc.elemente.append();
        room->typ = typRechteck;
        room->x1 = room->y1 = 0;
        room->x2 = 3000 / 12.7;
        room->y2 = 2000 / 12.7;
        ASSERT_TRUE(saveprojekt(project, doc.elemente, doc.di, ProjectSettings{}).ok());
    }
    const std::string dxf = path("cut.dxf");
    // No calibration in a length yet: refused in one line, nothing written.
    for (const char* args : {" --real-units", " --real-units --outlines"}) {
        const test::CliRun r = run("export '" + project + "' --dxf '" + dxf + "'" + args);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("calibration in a known length unit"), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(dxf).good());
    }
    // --outlines, like --real-units, is only for the DXF export, so an SVG export with it fails.
    const test::CliRun svg =
        run("export '" + project + "' --svg '" + path("x.svg") + "' --outlines");
    EXPECT_NE(svg.status, 0);
    EXPECT_NE(svg.err.find("--real-units and --outlines are for --dxf"), std::string::npos);

    ASSERT_EQ(run("scale '" + project + "' --drawing 1:100 --unit m").status, 0);
    const test::CliRun r =
        run("export '" + project + "' --dxf '" + dxf + "' --real-units --outlines");
    ASSERT_EQ(r.status, 0) << r.err;
    // A Python script reads the DXF back and prints its units and each entity's vertices.
    const test::CliRun read =
        test::runCli("/usr/bin/python3", "'" PICMETRA_TESTS_DIR "/dxf/read_dxf.py' '" + dxf + "'",
                     path("stderr.txt"));
    ASSERT_EQ(read.status, 0) << read.err;
    // The unit, the 4 m wall as 4000 mm, the 3 × 2 m room closed.
    EXPECT_EQ(read.out, "UNITS 4\n"
                        "ENTITY POLYLINE 0\nCLOSED 0\nV 1270 -3810 0\nV 5270 -3810 0\n"
                        "ENTITY POLYLINE 0\nCLOSED 1\nV 0 0 0\nV 3000 0 0\n"
                        "V 3000 -2000 0\nV 0 -2000 0\n");
}

} // namespace
} // namespace pm
