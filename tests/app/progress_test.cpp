// Long loads and saves in the main window: the question before a very large picture, progress
// told, cancelling that leaves the document and the files as they were.
#include "acquire/rasterio.h"
#include "app/mainform.h"
#include "app/progresswindow.h"
#include "results/projectfile.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace pm {
namespace {

class ProgressTest : public testing::Test {
protected:
    void SetUp() override {
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.files = &files;
        config.progress = &progress;
        form = std::make_unique<TMainForm>(config);
        form->show();
    }
    std::string path(const char* name) { return dir.filePath(QLatin1String(name)).toStdString(); }
    std::string bytesOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // A PNG whose header announces width x height pixels and whose data is a few bytes.
    std::string announcing(int width, int height) {
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::white);
        small.save(QString::fromStdString(path("small.png")));
        std::string png = bytesOf(path("small.png"));
        auto be = [](std::uint32_t v) {
            return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF),
                               char(v & 0xFF)};
        };
        png.replace(16, 8, be(std::uint32_t(width)) + be(std::uint32_t(height)));
        std::uint32_t crc = 0xFFFFFFFF;
        for (std::size_t i = 12; i < 29; ++i) {
            crc ^= std::uint8_t(png[i]);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        png.replace(29, 4, be(~crc));
        const std::string file = path("large.png");
        std::ofstream(file, std::ios::binary) << png;
        return file;
    }
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeFiles files;
    test::FakeProgress progress;
    AppConfig config;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ProgressTest, AbovePictureOf250MegapixelsTheWindowAsksFirst) {
    const std::string file = announcing(20000, 13000);
    form->zoomed->setValue(150);
    msgs.answerYes = false;
    form->LadeBild(QString::fromStdString(file));
    ASSERT_EQ(msgs.asked.size(), 1u);
    EXPECT_EQ(msgs.asked[0].text, "20000 × 13000 Pixel, 780 MB Arbeitsspeicher. Öffnen?");
    EXPECT_TRUE(msgs.shown.empty()) << "declined: no message";
    EXPECT_TRUE(progress.labels.empty()) << "nothing decoded";
    EXPECT_EQ(dibwidth(form->document().di), 320);
    EXPECT_EQ(form->zoomed->value(), 150);

    // Said yes: it is decoded, and this one is cut short.
    msgs.answerYes = true;
    form->LadeBild(QString::fromStdString(file));
    EXPECT_EQ(msgs.asked.size(), 2u);
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "Konnte das Bild nicht laden.");
    EXPECT_EQ(progress.labels, std::vector<std::string>{"Das Bild wird geladen..."});
    EXPECT_EQ(progress.running, 0);

    // At 250 megapixels exactly nothing is asked.
    announcing(25000, 10000);
    form->LadeBild(QString::fromStdString(path("large.png")));
    EXPECT_EQ(msgs.asked.size(), 2u);
}

TEST_F(ProgressTest, CancelledLoadingLeavesTheDocumentAsItWas) {
    QImage img(1200, 900, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(QString::fromStdString(path("plan.png"))));
    Telemente* e = form->document().elemente.append();
    e->typ = typRechteck;
    e->x2 = 40;
    form->zoomed->setValue(120);
    progress.cancelAt = 3;
    form->LadeBild(QString::fromStdString(path("plan.png")));
    EXPECT_GE(progress.steps, 3);
    EXPECT_EQ(progress.cancellable, std::vector<bool>{true});
    EXPECT_EQ(progress.running, 0);
    EXPECT_EQ(dibwidth(form->document().di), 320);
    EXPECT_EQ(form->zoomed->value(), 120);
    EXPECT_TRUE(msgs.shown.empty());

    // The same picture without cancelling: progress climbs to the end and the picture is in.
    progress.cancelAt = 0;
    form->LadeBild(QString::fromStdString(path("plan.png")));
    EXPECT_EQ(dibwidth(form->document().di), 1200);
    EXPECT_TRUE(std::is_sorted(progress.told.begin() + 3, progress.told.end()));
    EXPECT_GE(progress.told.back(), 0.95);

    // A project: cancelled, the elements and the picture stay.
    ASSERT_TRUE(form->saveprojekt(QString::fromStdString(path("p.ver"))));
    form->document().elemente.removeAll();
    progress.cancelAt = 2;
    EXPECT_FALSE(form->openprojekt(QString::fromStdString(path("p.ver"))));
    EXPECT_EQ(form->document().elemente.count(), 0);
    EXPECT_TRUE(msgs.shown.empty());
    progress.cancelAt = 0;
    EXPECT_TRUE(form->openprojekt(QString::fromStdString(path("p.ver"))));
    EXPECT_EQ(form->document().elemente.count(), 1);
    EXPECT_EQ(progress.labels.back(), "Das Projekt wird geöffnet...");
}

TEST_F(ProgressTest, CancelledSaveLeavesThePreviousFile) {
    dib big;
    newdib(big, 1500, 1000, 24, nullptr, 0);
    form->document().replacePicture(big);
    const std::string file = path("keep.ver");
    std::ofstream(file, std::ios::binary) << "the previous project";
    progress.cancelAt = 2;
    EXPECT_FALSE(form->saveprojekt(QString::fromStdString(file)));
    EXPECT_EQ(bytesOf(file), "the previous project");
    EXPECT_TRUE(msgs.shown.empty()) << "a cancel is no failure";
    EXPECT_EQ(progress.labels, std::vector<std::string>{"Das Projekt wird gespeichert..."});
    // No stray temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("keep")).size(), 1);
    progress.cancelAt = 0;
    EXPECT_TRUE(form->saveprojekt(QString::fromStdString(file)));
    EXPECT_GT(bytesOf(file).size(), 4500000u);
}

// A project or picture sets many fields, each of which would render the whole drawing on its
// own; with many elements every extra pass is seconds. One pass shows them all, at the end.
TEST_F(ProgressTest, OpeningRendersTheDrawingOnceAfterEverythingIsSet) {
    Telemente* e = form->document().elemente.append();
    e->typ = typRechteck;
    e->x1 = 10;
    e->y1 = 10;
    e->x2 = 60;
    e->y2 = 40;
    form->WidthEd->setValue(4.0);
    form->PfeillangEd->setValue(50.0);
    form->zoomed->setValue(200);
    form->action(QStringLiteral("Ergebnisslisteanzeigen1"))->setChecked(false);
    ASSERT_TRUE(form->saveprojekt(QString::fromStdString(path("p.ver"))));
    form->WidthEd->setValue(1.0);
    form->PfeillangEd->setValue(20.0);
    form->zoomed->setValue(100);
    form->action(QStringLiteral("Ergebnisslisteanzeigen1"))->setChecked(true);
    form->document().elemente.removeAll();
    form->PaintBox1Paint();

    int before = form->renderPasses();
    ASSERT_TRUE(form->openprojekt(QString::fromStdString(path("p.ver"))));
    EXPECT_EQ(form->renderPasses() - before, 1);
    EXPECT_EQ(form->WidthEd->value(), 4.0);
    EXPECT_EQ(form->PfeillangEd->value(), 50.0);
    EXPECT_EQ(form->zoomed->value(), 200);
    // The frame is that of the project: its rectangle at zoom 200, top edge at y = 20.
    auto pixel = [&](int x, int y) { return form->bit().pixel(x, y) & 0xFFFFFF; };
    EXPECT_NE(pixel(70, 20), 0xFFFFFFu);
    EXPECT_EQ(pixel(70, 10), 0xFFFFFFu);
    // Changing a field afterwards renders again, as before.
    before = form->renderPasses();
    form->WidthEd->setValue(2.0);
    EXPECT_EQ(form->renderPasses() - before, 1);

    // A picture with its zoom and, by the option, its arrow length: one pass as well.
    QImage img(1200, 900, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(QString::fromStdString(path("plan.png"))));
    form->action(
            QStringLiteral("PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1"))
        ->setChecked(true);
    before = form->renderPasses();
    form->LadeBild(QString::fromStdString(path("plan.png")));
    EXPECT_EQ(dibwidth(form->document().di), 1200);
    EXPECT_EQ(form->renderPasses() - before, 1);
    EXPECT_NEAR(form->PfeillangEd->value(), 3000.0 / form->zoomed->value(), 0.005);
}

// The real progress window: modal to the main window, its label translated, and its cancel
// button heard by the next step.
TEST(ProgressWindow, CancelIsHeardAtTheNextStep) {
    QWidget parent;
    Translator tr;
    QtProgressService service(&parent, tr);
    service.begin(u"Das Projekt wird geöffnet...", true);
    auto* dialog = parent.findChild<QProgressDialog*>(QStringLiteral("ProgressForm"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Das Projekt wird geöffnet..."));
    EXPECT_EQ(dialog->minimumDuration(), 500);
    EXPECT_TRUE(service.step(0.25));
    EXPECT_EQ(dialog->value(), 250);
    dialog->cancel();
    EXPECT_FALSE(service.step(0.5));
    service.end();
    EXPECT_EQ(parent.findChild<QProgressDialog*>(QStringLiteral("ProgressForm")), nullptr);
    EXPECT_TRUE(service.step(0.9)) << "no work running: nothing to cancel";
}

} // namespace
} // namespace pm
