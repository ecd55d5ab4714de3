// PDF pages rendered through Poppler, compared with what pdftoppm makes of the same page, and
// the pages of multi-page TIFF files.
#include "acquire/pdfpage.h"
#include "acquire/rasterio.h"
#include "model/units.h"
#include "support/testpdf.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace pm {
namespace {

// Each test gets its own QTemporaryDir, removed along with the fixture, and a two-page PDF is
// written into it before the test body runs. If that ASSERT fails in SetUp, the test body is
// skipped.
class PdfPages : public testing::Test {
protected:
    void SetUp() override {
        pdf = path("plan.pdf");
        ASSERT_TRUE(test::writeTwoPagePdf(QString::fromStdString(pdf)));
    }
    // Resolves a name inside the temporary directory. Both the code under test and the shell
    // commands use this path.
    std::string path(const char* name) {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    // pdftoppm's rendering of a page (1 the first).
    QImage pdftoppm(int page, int dpi) {
        const std::string out = path("ref");
        // The paths are wrapped in single quotes for the shell, so a directory name with spaces
        // still works. Setting both -f and -l to `page` renders exactly that page, and -singlefile
        // makes pdftoppm write out + ".png" with no page number added.
        const std::string cmd = "pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " +
                                std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                                "' '" + out + "'";
        // This is EXPECT rather than ASSERT because ASSERT only works in functions returning void.
        // A failed command leaves a null QImage, which the caller's ASSERT_FALSE(ref.isNull())
        // catches.
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        // Converted to RGB32 so each scan line can be read directly as QRgb values.
        return QImage(QString::fromStdString(out + ".png")).convertToFormat(QImage::Format_RGB32);
    }
    std::unique_ptr<PagedDocument> open(const std::string& file) {
        // Starts at Damaged, so Ok can only appear if open writes it.
        PageStatus s = PageStatus::Damaged;
        auto d = PagedDocument::open(file, s);
        EXPECT_EQ(s, PageStatus::Ok);
        return d;
    }

    QTemporaryDir dir;
    std::string pdf;
};

TEST_F(PdfPages, SecondPageAtTwoResolutionsIsWhatPdftoppmRenders) {
    auto doc = open(pdf);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isPdf());
    EXPECT_EQ(doc->pageCount(), 2);
    // 300 dpi makes more pixels than one band holds: the bands must join without a seam.
    for (int dpi : {100, 300}) {
        dib d;
        ASSERT_EQ(doc->render(1, dpi, d), PageStatus::Ok) << dpi;
        const QImage ref = pdftoppm(2, dpi);
        ASSERT_FALSE(ref.isNull());
        // ASSERT leaves the test at once, so when the sizes are about to fail the dib is freed
        // first instead of leaked.
        if (dibwidth(d) != ref.width() || dibheight(d) != ref.height())
            freedib(d);
        ASSERT_EQ(dibwidth(d), ref.width()) << dpi;
        ASSERT_EQ(dibheight(d), ref.height()) << dpi;
        EXPECT_EQ(doc->pixelSize(1, dpi), ref.size());
        EXPECT_EQ(dibbitcount(d), 24);
        EXPECT_EQ(dibResolution(d), (PixelsPerMetre{pixelsPerMetre(dpi), pixelsPerMetre(dpi)}));
        int differ = 0;
        for (int y = 0; y < ref.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
            for (int x = 0; x < ref.width(); ++x) {
                // getcolor gives 0xRRGGBB. A pixel counts once if any channel is more than 2 away
                // from pdftoppm's, with the bool adding 0 or 1.
                const std::uint32_t c = getcolor(d, x, y);
                const QRgb r = line[x];
                differ += std::abs(int(c >> 16 & 255) - qRed(r)) > 2 ||
                          std::abs(int(c >> 8 & 255) - qGreen(r)) > 2 ||
                          std::abs(int(c & 255) - qBlue(r)) > 2;
            }
        }
        EXPECT_EQ(differ, 0) << dpi;
        // Where the drawing says: the square from 100 to 172 points, the page white around.
        const auto px = [dpi](double pt) { return int(pt * dpi / 72); };
        EXPECT_EQ(getcolor(d, px(136), px(136)), 0x000000u);
        EXPECT_EQ(getcolor(d, px(90), px(136)), 0xFFFFFFu);
        EXPECT_EQ(getcolor(d, px(180), px(136)), 0xFFFFFFu);
        freedib(d);
    }
}

TEST_F(PdfPages, FirstPageAndItsSize) {
    auto doc = open(pdf);
    ASSERT_TRUE(doc);
    dib d;
    ASSERT_EQ(doc->render(0, 150, d), PageStatus::Ok);
    const QImage ref = pdftoppm(1, 150);
    EXPECT_EQ(dibwidth(d), ref.width());
    EXPECT_EQ(dibheight(d), ref.height());
    // A4 is about 595 points wide, and 595 * 150 / 72 ≈ 1240.
    EXPECT_EQ(dibwidth(d), 1240); // A4 at 150 dpi
    // The line 4 points thick at 144 points from the top, from 72 to 360 points.
    EXPECT_EQ(getcolor(d, 400, 300), 0x000000u);
    EXPECT_EQ(getcolor(d, 400, 290), 0xFFFFFFu);
    EXPECT_EQ(getcolor(d, 800, 300), 0xFFFFFFu);
    freedib(d);
    // thumbnail takes page index 1, the second page, and fits its longer side into 96 pixels.
    const QImage thumb = doc->thumbnail(1, 96);
    EXPECT_EQ(thumb.width(), 96); // across: the width is the longer side
    EXPECT_LT(thumb.height(), 96);
}

TEST_F(PdfPages, MissingPagesAndBadFilesAreRefused) {
    auto doc = open(pdf);
    ASSERT_TRUE(doc);
    // Pages count from 0, so with two pages, 2 is the first index past the end and -1 the first
    // before the start.
    for (int page : {-1, 2, 100}) {
        dib d;
        EXPECT_EQ(doc->render(page, 150, d), PageStatus::NoSuchPage) << page;
        EXPECT_FALSE(d.poi);
        EXPECT_TRUE(doc->pixelSize(page, 150).isEmpty());
    }
    // Too many pixels for a picture: an A3 page at a resolution no dialog offers.
    dib d;
    // An A3 page is about 842 by 1191 points, so at 6000 dpi it would be roughly 70000 by 99000
    // pixels.
    EXPECT_EQ(doc->render(1, 6000, d), PageStatus::TooLarge);
    EXPECT_FALSE(d.poi);

    // qpdf writes an encrypted copy with 256-bit keys, so opening it without its password must
    // report Locked.
    ASSERT_EQ(std::system(
                  ("qpdf --encrypt secret secret 256 -- '" + pdf + "' '" + path("locked.pdf") + "'")
                      .c_str()),
              0);
    // This file has a PDF header and one object but no cross-reference table or trailer. It is
    // recognised as a PDF yet cannot be read, which must give Damaged rather than CannotOpen.
    std::ofstream(path("damaged.pdf")) << "%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage";
    std::ofstream(path("text.txt")) << "not a picture";
    const struct {
        const char* name;
        PageStatus status;
    } bad[] = {
        {"locked.pdf", PageStatus::Locked},
        {"damaged.pdf", PageStatus::Damaged},
        {"text.txt", PageStatus::CannotOpen},
        {"missing.pdf", PageStatus::CannotOpen},
    };
    for (const auto& b : bad) {
        // Starts at Ok, so each expected failure status must come from open itself.
        PageStatus s = PageStatus::Ok;
        EXPECT_FALSE(PagedDocument::open(path(b.name), s)) << b.name;
        EXPECT_EQ(s, b.status) << b.name;
    }
}

TEST_F(PdfPages, TiffPagesAndWhatAsksForAPage) {
    // ImageMagick's convert builds the TIFFs. The ASSERT inside the lambda only returns from the
    // lambda, so a failed command fails the test but the test carries on.
    auto convert = [](const std::string& args) {
        ASSERT_EQ(std::system(("convert " + args).c_str()), 0);
    };
    // Two single-page TIFFs with different sizes, colours and resolution units, which the third
    // command joins into one two-page file.
    convert("-size 20x10 xc:white -density 300 -units PixelsPerInch '" + path("p1.tif") + "'");
    convert("-size 30x12 xc:red -units PixelsPerCentimeter -density 120 '" + path("p2.tif") + "'");
    convert("'" + path("p1.tif") + "' '" + path("p2.tif") + "' '" + path("two.tif") + "'");
    auto doc = open(path("two.tif"));
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->isPdf());
    EXPECT_EQ(doc->pageCount(), 2);
    dib d;
    ASSERT_EQ(doc->render(1, 150, d), PageStatus::Ok); // a picture page keeps its own size
    EXPECT_EQ(dibwidth(d), 30);
    EXPECT_EQ(dibheight(d), 12);
    EXPECT_EQ(getcolor(d, 5, 5), 0xFF0000u);
    // 120 pixels per centimetre is 12000 per metre. The value is read from the page itself, not
    // derived from the 150 dpi asked for.
    EXPECT_EQ(dibResolution(d), (PixelsPerMetre{12000, 12000}));
    freedib(d);
    EXPECT_EQ(doc->render(2, 150, d), PageStatus::NoSuchPage);

    // A PDF whatever its name, a TIFF of two pages; not a picture of one page.
    std::ifstream in(pdf, std::ios::binary);
    // The same PDF bytes under a name without .pdf, so the checks below show that detection goes
    // by content.
    std::ofstream(path("plan.bin"), std::ios::binary) << in.rdbuf();
    EXPECT_TRUE(hasPages(pdf));
    EXPECT_TRUE(hasPages(path("plan.bin")));
    EXPECT_TRUE(isPdfFile(path("plan.bin")));
    EXPECT_TRUE(hasPages(path("two.tif")));
    // A TIFF of one page is a plain picture, not a paged document.
    EXPECT_FALSE(hasPages(path("p1.tif")));
    EXPECT_FALSE(isPdfFile(path("p1.tif")));
    EXPECT_FALSE(hasPages(path("missing.tif")));
}

} // namespace
} // namespace pm
