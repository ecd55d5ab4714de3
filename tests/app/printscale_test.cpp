// Printing and PDF export at the picture's own pixels and at true scale, read back by pdfimages
// and pdftoppm.
#include "acquire/rasterio.h"
#include "app/mainform.h"
#include "app/printform.h"
#include "model/text.h"
#include "model/units.h"
#include "support/appconfig.h"
#include "support/fakes.h"
#include "support/pdfcheck.h"
#include "support/testpdf.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace pm {
namespace {

bool reddish(const QImage& img, int x, int y) {
    const QColor c = img.pixelColor(x, y);
    return c.red() > 160 && c.green() < 150 && c.blue() < 150;
}

class PrintScaleTest : public testing::Test {
protected:
    void SetUp() override {
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.files = &files;
        config.dialogs = &dialogs;
        form = std::make_unique<TMainForm>(config);
        form->show();
    }
    std::string path(const char* name) {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    // Page 2 of the test plan (A3 across, drawn at 1 : 100) at 200 dpi, calibrated from its
    // drawing scale in metres, with a distance along the square's lower edge.
    void openPlan() {
        const std::string plan = path("plan.pdf");
        ASSERT_TRUE(test::writeTwoPagePdf(QString::fromStdString(plan)));
        dialogs.pageTyped = {1, 200};
        form->LadeBild(QString::fromStdString(plan));
        ASSERT_EQ(dibwidth(form->document().di), 3309);
        ASSERT_EQ(
            drawingScale(dibResolution(form->document().di), 100, u"m", form->document().scale),
            DrawingScaleError::None);
        Telemente* e = form->document().elemente.append();
        e->typ = typAbstand;
        e->x1 = 100 * 200 / 72.0; // the square's corners, in pixels at 200 dpi
        e->x2 = 172 * 200 / 72.0;
        e->y1 = e->y2 = 600;
        e->x3 = e->x1;
        e->y3 = 620;
        form->WidthEd->setValue(10);
    }
    void printTo(const std::string& pdf, QPageSize::PageSizeId paper, bool landscape) {
        QPrinter& p = form->printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        p.setPageLayout(QPageLayout(QPageSize(paper),
                                    landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0)));
    }
    // Accepts the print dialog at true scale 1 : n, noting what it said about cutting.
    void acceptAtTrueScale(const char* scale) {
        QTimer::singleShot(0, form->PrintForm, [this, scale] {
            TPrintForm& f = *form->PrintForm;
            trueScaleOffered = f.TrueScaleCheck->isEnabled();
            f.TrueScaleCheck->click();
            f.ScaleCombo->setCurrentText(QLatin1String(scale));
            cutSaid = f.CutLabel->isVisibleTo(&f) ? f.CutLabel->text() : QString();
            f.OkBitBtn1->click();
        });
    }

    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeFiles files;
    test::FakeDialogs dialogs;
    AppConfig config;
    std::unique_ptr<TMainForm> form;
    bool trueScaleOffered = false;
    QString cutSaid;
};

TEST_F(PrintScaleTest, AtOneToTwoHundredTheWholePlanGoesOnA3AtFourHundredPixelsPerInch) {
    openPlan();
    const std::string pdf = path("a3.pdf");
    printTo(pdf, QPageSize::A3, true);
    acceptAtTrueScale("1 : 200");
    form->action(QStringLiteral("Drucken1"))->trigger();
    EXPECT_TRUE(trueScaleOffered);
    EXPECT_TRUE(cutSaid.isEmpty()) << cutSaid.toStdString();
    EXPECT_TRUE(msgs.shown.empty());
    // Every pixel of the picture, at 12.7 mm / 200 = 0.0635 mm on paper: 400 per inch.
    const std::vector<test::PdfImage> images = test::pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 3309);
    EXPECT_EQ(images[0].height, 2339);
    EXPECT_EQ(images[0].xppi, 400);
    EXPECT_EQ(images[0].yppi, 400);
    EXPECT_NE(images[0].encoding, "jpeg"); // no lossy compression on a plan
    // The page at 100 dpi: A3 across; the print (210.1 x 148.5 mm) centred. The square of the
    // plan, 25.4 mm there, measures 12.7 mm (50 pixels) on paper, from 122.6 mm to 135.3 mm.
    const QImage page = test::pdfPage(pdf, 100, path("look"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 1655); // the writer's page box in whole points, 1191 x 842
    EXPECT_EQ(page.height(), 1170);
    const int y = int((74.23 + 30) / 25.4 * 100); // inside the square
    EXPECT_EQ(page.pixelColor(507, y), QColor(0, 0, 0));
    EXPECT_EQ(page.pixelColor(476, y), QColor(255, 255, 255));
    EXPECT_EQ(page.pixelColor(539, y), QColor(255, 255, 255));
    // The distance's dimension line, a vector drawn where the picture says: 620 pixels down.
    const int lineY = int((74.23 + 620 * 0.0635) / 25.4 * 100 + 0.5);
    bool red = false;
    for (int dy = -2; dy <= 2; ++dy)
        red = red || reddish(page, 507, lineY + dy);
    EXPECT_TRUE(red);
}

TEST_F(PrintScaleTest, AtOneToFiftyTheDialogSaysWhatIsCutAndOnlyThatPartIsSent) {
    openPlan();
    const std::string pdf = path("cut.pdf");
    printTo(pdf, QPageSize::A3, true);
    acceptAtTrueScale("1 : 50");
    form->action(QStringLiteral("Drucken1"))->trigger();
    EXPECT_EQ(cutSaid.toStdString(), "Der Ausdruck misst 840 × 594 mm, das Blatt nur 420 × 297 "
                                     "mm: was nicht darauf passt, wird abgeschnitten.");
    const std::vector<test::PdfImage> images = test::pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].xppi, 100); // a picture pixel is 0.254 mm on paper
    // The middle half across and down is on the sheet; the rest is not in the file.
    EXPECT_NEAR(images[0].width, 3309 / 2, 3);
    EXPECT_NEAR(images[0].height, 2339 / 2, 3);
}

TEST_F(PrintScaleTest, TrueScaleIsOfferedOnlyWithACalibrationInALengthUnit) {
    const struct {
        const char16_t* unit;
        bool offered;
    } cases[] = {{u"Pixel", false}, {u"Schritt", false}, {u"mm", true}, {u"Feet", true}};
    TPrintForm& f = *form->PrintForm;
    for (const auto& c : cases) {
        form->document().scale = {2, 1, c.unit};
        QTimer::singleShot(0, &f, [&] {
            EXPECT_EQ(f.TrueScaleCheck->isEnabled(), c.offered);
            EXPECT_EQ(f.NoScaleLabel->isVisibleTo(&f), !c.offered);
            f.CancelBitBtn2->click();
        });
        form->action(QStringLiteral("Drucken1"))->trigger();
    }
    // A scale that is no scale keeps OK from printing it.
    form->document().scale = {2, 1, u"mm"};
    QTimer::singleShot(0, &f, [&] {
        f.TrueScaleCheck->click();
        f.ScaleCombo->setCurrentText(QStringLiteral("1 : 0"));
        EXPECT_FALSE(f.OkBitBtn1->isEnabled());
        f.ScaleCombo->setCurrentText(QStringLiteral("1:25"));
        EXPECT_TRUE(f.OkBitBtn1->isEnabled());
        EXPECT_EQ(f.options().trueScale, 25);
        f.CancelBitBtn2->click();
    });
    form->action(QStringLiteral("Drucken1"))->trigger();
}

// Like paper and orientation, true scale and its ratio come back at the next print of the
// session; a print without a calibration in a length unit cannot take it, but does not forget
// it; choosing another size does.
TEST_F(PrintScaleTest, TrueScaleAndItsRatioComeBackAtTheNextPrint) {
    TPrintForm& f = *form->PrintForm;
    form->document().scale = {2, 1, u"mm"};
    printTo(path("first.pdf"), QPageSize::A4, true);
    acceptAtTrueScale("1 : 200");
    form->action(QStringLiteral("Drucken1"))->trigger();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path("first.pdf"))));

    const struct {
        const char16_t* unit;
        bool atTrueScale;
        const char* then; // the size the user picks before cancelling, if any
    } runs[] = {
        {u"mm", true, nullptr},          {u"Pixel", false, nullptr},   {u"m", true, "UseFullCheck"},
        {u"m", false, "TrueScaleCheck"}, {u"m", true, "UserdefCheck"}, {u"m", false, nullptr},
    };
    for (const auto& r : runs) {
        form->document().scale = {2, 1, r.unit};
        bool ran = false;
        QTimer::singleShot(0, &f, [&] {
            ran = true;
            EXPECT_EQ(f.TrueScaleCheck->isChecked(), r.atTrueScale) << toUtf8(r.unit);
            EXPECT_EQ(f.UseFullCheck->isChecked(), !r.atTrueScale) << toUtf8(r.unit);
            EXPECT_EQ(f.ScaleCombo->currentText(), QStringLiteral("1 : 200"));
            EXPECT_EQ(f.options().trueScale, r.atTrueScale ? 200 : 0);
            if (r.then)
                f.findChild<QRadioButton*>(QLatin1String(r.then))->click();
            f.CancelBitBtn2->click();
        });
        form->action(QStringLiteral("Drucken1"))->trigger();
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(form->printer().pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(PrintScaleTest, PdfExportKeepsThePicturesPixelsWhateverTheZoom) {
    // A 400 x 300 picture at zoom 142 once landed in the print as 568 x 426; at zoom 1000 a
    // 3000 x 2000 picture was refused as too large to print.
    const struct { int w, h, zoom; } cases[] = {{400, 300, 142}, {3000, 2000, 1000}};
    for (const auto& c : cases) {
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(QColor(20, 120, 220));
        const std::string picture = path("picture.png");
        ASSERT_TRUE(img.save(QString::fromStdString(picture)));
        form->LadeBild(QString::fromStdString(picture));
        form->zoomed->setValue(c.zoom);
        const std::string pdf = path("export.pdf");
        files.next = pdf;
        QTimer::singleShot(0, form->PrintForm, [this] { form->PrintForm->OkBitBtn1->click(); });
        form->action(QStringLiteral("AlsPDFexportieren1"))->trigger();
        EXPECT_TRUE(msgs.shown.empty());
        const std::vector<test::PdfImage> images = test::pdfImages(pdf);
        ASSERT_EQ(images.size(), 1u) << c.zoom;
        EXPECT_EQ(images[0].width, c.w) << c.zoom;
        EXPECT_EQ(images[0].height, c.h) << c.zoom;
        const QImage page = test::pdfPage(pdf, 30, path("look"));
        const QColor mid = page.pixelColor(page.width() / 2, page.height() / 2);
        EXPECT_NEAR(mid.red(), 20, 2);
        EXPECT_NEAR(mid.green(), 120, 2);
        EXPECT_NEAR(mid.blue(), 220, 2);
        QFile::remove(QString::fromStdString(pdf));
    }
}

TEST_F(PrintScaleTest, WithoutAPrinterThePrintCanBecomeAPdfFile) {
    // The printer as the program starts without one set up.
    const std::string pdf = path("fallback.pdf");
    files.next = pdf;
    msgs.answerYes = false;
    QTimer::singleShot(0, form->PrintForm, [this] { form->PrintForm->OkBitBtn1->click(); });
    form->action(QStringLiteral("Drucken1"))->trigger();
    ASSERT_EQ(msgs.asked.size(), 1u);
    EXPECT_NE(msgs.asked[0].text.find("kein Drucker"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
    EXPECT_TRUE(msgs.shown.empty()); // not "the printer could not be reached"
    msgs.answerYes = true;
    QTimer::singleShot(0, form->PrintForm, [this] { form->PrintForm->OkBitBtn1->click(); });
    form->action(QStringLiteral("Drucken1"))->trigger();
    EXPECT_TRUE(msgs.shown.empty());
    const std::vector<test::PdfImage> images = test::pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 320); // the start picture
    EXPECT_EQ(files.lastSuffix, "pdf");
}

} // namespace
} // namespace pm
