// Opening a page of a PDF plan or of a multi-page TIFF in the main window, and the page dialog.
#include "acquire/pdfpage.h"
#include "acquire/rasterio.h"
#include "app/mainform.h"
#include "app/pageform.h"
#include "app/widgets.h"
#include "model/units.h"
#include "support/appconfig.h"
#include "support/fakes.h"
#include "support/testpdf.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace pm {
namespace {

class PagesTest : public testing::Test {
protected:
    // Each test gets a fresh two-page PDF in its own temporary directory; file, message and dialog
    // requests go to the fakes.
    void SetUp() override {
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.files = &files;
        config.dialogs = &dialogs;
        pdf = dir.filePath(QStringLiteral("plan.pdf")).toStdString();
        ASSERT_TRUE(test::writeTwoPagePdf(QString::fromStdString(pdf)));
    }
    std::unique_ptr<TMainForm> make() {
        auto form = std::make_unique<TMainForm>(config);
        form->show();
        return form;
    }
    std::string path(const char* name) {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeFiles files;
    test::FakeDialogs dialogs;
    AppConfig config;
    std::string pdf;
};

TEST_F(PagesTest, ThePageAtTheChosenResolutionBecomesThePictureAndTheResolutionIsRemembered) {
    auto form = make();
    // An element added before opening must survive the new picture, checked by the count of 1
    // below.
    Telemente* e = form->document().elemente.append();
    e->typ = typRechteck;
    e->x2 = 40;
    // Page index 1, the second page, at 200 dpi.
    dialogs.pageTyped = {1, 200};
    // The fake answers the open-file request with the PDF's path.
    files.next = pdf;
    form->action(QStringLiteral("Bildffnen1"))->trigger();
    EXPECT_EQ(dialogs.pageShown, 1);
    EXPECT_EQ(dialogs.pageSeen.page, 0);
    EXPECT_EQ(dialogs.pageSeen.dpi, 150); // the default at the first time
    EXPECT_TRUE(msgs.shown.empty());
    const dib& di = form->document().di;
    // 1191 / 72 × 200 = 3308.3 and 842 / 72 × 200 = 2338.9, both rounded up.
    EXPECT_EQ(dibwidth(di), 3309); // A3 across, 1191 x 842 points, at 200 dpi
    EXPECT_EQ(dibheight(di), 2339);
    EXPECT_EQ(dibbitcount(di), 24);
    // 200 dots per inch over 0.0254 m per inch is 7874 pixels per metre.
    EXPECT_EQ(dibResolution(di), (PixelsPerMetre{7874, 7874}));
    EXPECT_EQ(getcolor(di, 375, 375), 0x000000u); // inside the square
    EXPECT_EQ(form->document().elemente.count(), 1);
    // The zoom fits the page's width into the paint box, at least 10 %; for example, a paint box
    // 800 wide gives 800 × 100 / 3309 = 24 %.
    EXPECT_EQ(form->zoomed->value(), std::max(10, form->PaintBox1->width() * 100 / 3309));

    // The resolution is offered again, also at the next start.
    form->action(QStringLiteral("Bildffnen1"))->trigger();
    EXPECT_EQ(dialogs.pageSeen.dpi, 200);
    // The first form is destroyed before the second starts, so 200 can only come from what was
    // stored in the config directory.
    form.reset();
    form = make();
    form->LadeBild(QString::fromStdString(pdf));
    EXPECT_EQ(dialogs.pageSeen.dpi, 200);
    // One dialog for each of the two menu opens and one for LadeBild.
    EXPECT_EQ(dialogs.pageShown, 3);
}

TEST_F(PagesTest, CancelledLockedOrDamagedLeavesTheDocumentAsItWas) {
    // Needs the qpdf tool; it encrypts the plan with AES-256, pw serving as user and owner
    // password.
    ASSERT_EQ(
        std::system(
            ("qpdf --encrypt pw pw 256 -- '" + pdf + "' '" + path("locked.pdf") + "'").c_str()),
        0);
    // A PDF header followed by an object without the structure a reader needs.
    std::ofstream(path("damaged.pdf")) << "%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage";
    auto form = make();
    dialogs.pageOk = false;
    form->LadeBild(QString::fromStdString(pdf));
    EXPECT_EQ(dialogs.pageShown, 1);
    EXPECT_TRUE(msgs.shown.empty()); // cancelling says nothing
    const struct {
        const char* name;
        const char* says;
    } refused[] = {{"locked.pdf", "verschlüsselt"}, {"damaged.pdf", "beschädigt"}};
    for (const auto& r : refused) {
        msgs.shown.clear();
        form->LadeBild(QString::fromStdString(path(r.name)));
        ASSERT_EQ(msgs.shown.size(), 1u) << r.name;
        // Each refusal gives exactly one message, containing the German word for its cause.
        EXPECT_NE(msgs.shown[0].text.find(r.says), std::string::npos) << msgs.shown[0].text;
    }
    EXPECT_EQ(dialogs.pageShown, 1); // nothing to choose from in either
    // The white 320-pixel start picture and its empty resolution are still in place.
    EXPECT_EQ(dibwidth(form->document().di), 320);
    EXPECT_EQ(dibResolution(form->document().di), PixelsPerMetre{});
}

TEST_F(PagesTest, ATiffOfSeveralPagesAsksForThePage) {
    // Needs ImageMagick's convert: a 20 × 10 white page and a 30 × 12 blue page at 300 ppi are
    // joined into a two-page TIFF.
    ASSERT_EQ(std::system(("convert -size 20x10 xc:white '" + path("a.tif") +
                           "' && convert -size 30x12 xc:blue -density 300 -units PixelsPerInch '" +
                           path("b.tif") + "' && convert '" + path("a.tif") + "' '" +
                           path("b.tif") + "' '" + path("two.tif") + "'")
                              .c_str()),
              0);
    auto form = make();
    dialogs.pageTyped = {1, 150};
    form->LadeBild(QString::fromStdString(path("two.tif")));
    EXPECT_EQ(dialogs.pageShown, 1);
    EXPECT_EQ(dibwidth(form->document().di), 30);
    // 300 / 0.0254 = 11811 per metre: the file's own resolution, not the 150 dpi typed.
    EXPECT_EQ(dibResolution(form->document().di), (PixelsPerMetre{11811, 11811}));
    // A TIFF of one page opens straight away.
    form->LadeBild(QString::fromStdString(path("a.tif")));
    EXPECT_EQ(dialogs.pageShown, 1);
    EXPECT_EQ(dibwidth(form->document().di), 20);
}

TEST_F(PagesTest, ThePageDialogShowsEachPageItsSizeAndRefusesPagesTooLarge) {
    PageStatus status;
    auto doc = PagedDocument::open(pdf, status);
    ASSERT_TRUE(doc);
    TPageForm f;
    // Selects row 1 at 150 dpi before any user input.
    f.fill(*doc, {1, 150});
    ASSERT_EQ(f.PageList->count(), 2);
    EXPECT_EQ(f.PageList->currentRow(), 1);
    EXPECT_FALSE(f.DpiEd->isHidden());
    // 1191 / 72 × 150 = 2481.25 and 842 / 72 × 150 = 1754.2, rounded up.
    EXPECT_EQ(f.SizeLabel->text(), QStringLiteral("2482 × 1755"));
    f.DpiEd->setValue(300);
    // At 300 dpi, 4962.5 and 3508.3, rounded up.
    EXPECT_EQ(f.SizeLabel->text(), QStringLiteral("4963 × 3509"));
    f.PageList->setCurrentRow(0);
    EXPECT_EQ(f.SizeLabel->text(), QStringLiteral("2480 × 3509"));
    // current() follows the selected row and the spin box together.
    EXPECT_EQ(f.current().page, 0);
    EXPECT_EQ(f.current().dpi, 300);
    EXPECT_TRUE(f.OkBtn->isEnabled());
    // The spin box clamps the typed 10000 to kMaxPageDpi.
    f.DpiEd->setValue(10000); // bounded
    EXPECT_EQ(f.DpiEd->value(), kMaxPageDpi);
    // The previews arrive one by one: the A3 page across is wider than high.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QSize thumb = f.PageList->item(1)->icon().availableSizes().value(0);
    EXPECT_EQ(thumb.width(), 96);
    EXPECT_LT(thumb.height(), 96);

    // A page 5 m square has more pixels at 150 dpi than a picture may have.
    {
        QPdfWriter w(QString::fromStdString(path("huge.pdf")));
        // 5000 mm / 25.4 × 150 ≈ 29528 pixels a side, which is too many; at 72 dpi it is ≈ 14173,
        // which the check at the end accepts.
        w.setPageSize(QPageSize(QSizeF(5000, 5000), QPageSize::Millimeter));
        QPainter p(&w);
        p.drawLine(0, 0, 100, 100);
    }
    auto huge = PagedDocument::open(path("huge.pdf"), status);
    ASSERT_TRUE(huge);
    f.fill(*huge, {0, 150});
    EXPECT_FALSE(f.TooLargeLabel->isHidden());
    EXPECT_FALSE(f.OkBtn->isEnabled());
    f.DpiEd->setValue(72);
    EXPECT_TRUE(f.TooLargeLabel->isHidden());
    EXPECT_TRUE(f.OkBtn->isEnabled());
}

// Each preview, the placeholder before it as well, has a thin frame that stands out from the
// list's ground, so a white page shows; inside the frame the whole page is drawn.
TEST_F(PagesTest, EveryPagePreviewHasAFrameSoAWhitePageShows) {
    {
        QPdfWriter w(QString::fromStdString(path("white.pdf")));
        w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
        QPainter p(&w); // one empty page
    }
    TPageForm f;
    const QColor ground = f.PageList->palette().color(QPalette::Base);
    // The whole border must differ in lightness from the list's ground by at least 60; inside, the
    // image is all white exactly when whiteInside is set.
    auto framed = [&](const QImage& img, bool whiteInside, const std::string& what) {
        ASSERT_GE(img.width(), 3) << what;
        ASSERT_GE(img.height(), 3) << what;
        EXPECT_EQ(std::max(img.width(), img.height()), 96) << what;
        int unframed = 0, notWhite = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (x == 0 || y == 0 || x == img.width() - 1 || y == img.height() - 1)
                    unframed += std::abs(c.lightness() - ground.lightness()) < 60;
                else
                    notWhite += c != QColor(Qt::white);
            }
        EXPECT_EQ(unframed, 0) << what;
        EXPECT_EQ(notWhite == 0, whiteInside) << what;
    };
    auto preview = [&](int row) {
        const QIcon icon = f.PageList->item(row)->icon();
        // The icon is read at the first size it holds, which is the preview's own size.
        return icon.pixmap(icon.availableSizes().value(0)).toImage();
    };
    PageStatus status;
    auto white = PagedDocument::open(path("white.pdf"), status);
    ASSERT_TRUE(white);
    f.fill(*white, {0, 150});
    // Checked before any event is processed, so this is the placeholder, not yet the page.
    framed(preview(0), true, "placeholder ");
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    framed(preview(0), true, "white page ");
    // The landscape page gives a preview wider than high.
    EXPECT_GT(preview(0).width(), preview(0).height()) << "the page itself, across";

    auto plan = PagedDocument::open(pdf, status);
    ASSERT_TRUE(plan);
    f.fill(*plan, {0, 150});
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    for (int row : {0, 1}) {
        const QImage img = preview(row);
        framed(img, false, "plan page " + std::to_string(row + 1) + " ");
        // Page 2's blue frame lies inside the thumbnail's frame, not under it.
        if (row == 1) {
            bool blue = false;
            // Scans the middle row without the border columns, looking for a pixel clearly bluer
            // than red.
            for (int x = 1; x + 1 < img.width(); ++x)
                blue = blue || img.pixelColor(x, img.height() / 2).blue() >
                                   img.pixelColor(x, img.height() / 2).red() + 60;
            EXPECT_TRUE(blue);
        }
    }
}

TEST_F(PagesTest, TheDialogAndTheMessagesSpeakEnglish) {
    // The table is placed in the temporary directory, where the isolated config lets the form load
    // it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                            dir.filePath(QStringLiteral("translate.dat"))));
    std::ofstream(path("damaged.pdf")) << "%PDF-1.4\ngarbage";
    auto form = make();
    const int shipped = form->translator().rowCount();
    EXPECT_EQ(form->PageForm->windowTitle(), QStringLiteral("Choose page"));
    EXPECT_EQ(form->PageForm->DpiLabel->text(), QStringLiteral("Resolution (dpi):"));
    EXPECT_EQ(form->PageForm->TooLargeLabel->text(),
              QStringLiteral("The page is too large at this resolution."));
    form->LadeBild(QString::fromStdString(path("damaged.pdf")));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "The PDF file is damaged.");
    // A growing row count would mean the message's text was missing from the table and had to be
    // added.
    EXPECT_EQ(form->translator().rowCount(), shipped) << "a text the table does not hold";
}

} // namespace
} // namespace pm
