// Opening pictures in the main window.
#include "acquire/rasterio.h"
#include "app/mainform.h"
#include "app/widgets.h"
#include "results/projectfile.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDate>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pm {
namespace {

// Fixture that writes an 800x400 green PNG before each test. Windows are built on demand by
// make(), so a test can first change config, such as arguments or dialogs. Dialogs are not wired
// in SetUp; tests that need them set config.dialogs themselves before make().
class PictureTest : public testing::Test {
protected:
    void SetUp() override {
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.files = &files;
        QImage img(800, 400, QImage::Format_RGB32);
        img.fill(Qt::green);
        picture = dir.filePath(QStringLiteral("plan.png"));
        ASSERT_TRUE(img.save(picture));
    }
    std::unique_ptr<TMainForm> make() {
        auto form = std::make_unique<TMainForm>(config);
        form->show();
        return form;
    }
    // Returns the action that switches the automatic arrow length and font size on opening a
    // picture. The tests show it starts on, so the first trigger turns it off.
    QAction* adapt(TMainForm& f) {
        return f.action(
            QStringLiteral("PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1"));
    }
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeFiles files;
    test::FakeDialogs dialogs;
    AppConfig config;
    QString picture;
};

TEST_F(PictureTest, PictureFillsTheWidthAndAdaptsArrowsAndLabels) {
    auto form = make();
    // A pre-existing element that opening a picture must leave untouched.
    Telemente* e = form->document().elemente.append();
    e->typ = typRechteck;
    e->x2 = 33;
    files.next = picture.toStdString();
    form->action(QStringLiteral("Bildffnen1"))->trigger();
    EXPECT_EQ(dibwidth(form->document().di), 800);
    // The zoom is chosen so the 800-pixel picture fills the paint box width, using integer
    // division. For a 1000-pixel-wide box z = 125: the arrow length becomes round(3000 / 125 *
    // 100) / 100 = 24.00, and the font height becomes nearbyint(-1500 / 125) = -12.
    const int z = form->zoomed->value();
    EXPECT_EQ(z, form->PaintBox1->width() * 100 / 800);
    EXPECT_DOUBLE_EQ(form->PfeillangEd->value(), std::round(3000.0 / z * 100) / 100);
    EXPECT_EQ(form->labelFont.height, int(std::nearbyint(-1500.0 / z)));
    EXPECT_EQ(form->document().elemente.count(), 1);
    EXPECT_EQ(form->document().elemente.at(0).x2, 33);
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(PictureTest, WithTheOptionOffArrowAndFontStay) {
    auto form = make();
    adapt(*form)->trigger(); // off
    files.next = picture.toStdString();
    form->action(QStringLiteral("Bildffnen1"))->trigger();
    // With adaptation off, the defaults of 30 and -15 survive the open.
    EXPECT_EQ(form->PfeillangEd->value(), 30.0);
    EXPECT_EQ(form->labelFont.height, -15);
}

TEST_F(PictureTest, SwitchingTheOptionOnAdaptsAtOnce) {
    auto form = make();
    adapt(*form)->trigger(); // off
    // Turning the option back on adapts at the current zoom 200. The arrow becomes 3000 / 200 = 15
    // and the font height -1500 / 200 = -7.5.
    form->zoomed->setValue(200);
    adapt(*form)->trigger(); // on again
    EXPECT_EQ(form->PfeillangEd->value(), 15.0);
    EXPECT_EQ(form->labelFont.height, -8); // -7.5 to the even neighbour
}

TEST_F(PictureTest, UndecodableFileSaysSoAndChangesNothing) {
    auto form = make();
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    // A non-default zoom, so the test can see that the failed open did not refit it.
    form->zoomed->setValue(150);
    files.next = bad.toStdString();
    form->action(QStringLiteral("Bildffnen1"))->trigger();
    ASSERT_EQ(msgs.shown.size(), 1u);
    // Exactly one message with an empty caption. The document keeps the 320-pixel-wide picture a
    // new window starts with.
    EXPECT_EQ(msgs.shown[0].text, "Konnte das Bild nicht laden.");
    EXPECT_EQ(msgs.shown[0].caption, "");
    EXPECT_EQ(dibwidth(form->document().di), 320);
    EXPECT_EQ(form->zoomed->value(), 150);

    // An empty name from the fake stands for a cancelled dialog: no message and no change.
    files.next.clear(); // cancelled
    form->action(QStringLiteral("Bildffnen1"))->trigger();
    EXPECT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(dibwidth(form->document().di), 320);
}

TEST_F(PictureTest, FirstArgumentOpensAtFirstShowFittingTheSizeTheWindowGets) {
    // Only the first argument is opened; the second is never loaded.
    config.arguments = {picture, QStringLiteral("ignored.png")};
    auto form = make();
    // The window system applies a stored size or state a moment after the show.
    form->resize(1200, 700);
    // The picture loads asynchronously after the show, so the test polls until it arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dibwidth(form->document().di) == 800; }));
    EXPECT_TRUE(msgs.shown.empty());
    ASSERT_GT(form->PaintBox1->width(), 800);
    // As "Bild öffnen..." fits it now.
    EXPECT_EQ(form->zoomed->value(), form->PaintBox1->width() * 100 / 800);
}

} // namespace
} // namespace pm

namespace pm {
namespace {

TEST_F(PictureTest, AProjectWhoseZoomIsNoFiniteNumberOpensAtOneHundred) {
    // Non-finite stored zooms fall back to 100. Finite ones land within 10 to 30000 and are
    // truncated, so 150.7 becomes 150.
    const struct {
        double stored;
        int shown;
    } cases[] = {{std::nan(""), 100},
                 {std::numeric_limits<double>::infinity(), 100},
                 {-std::numeric_limits<double>::infinity(), 100},
                 {1e300, 30000},
                 {-5, 10},
                 {150.7, 150}};
    auto form = make();
    ElementList none;
    dib white;
    // A tiny 4x4, 24-bit picture saved with each project. It is released after the loop.
    newdib(white, 4, 4, 24, nullptr, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ProjectSettings s;
        s.zoom = c.stored;
        const std::string name = dir.filePath(QStringLiteral("z.ver")).toStdString();
        ASSERT_TRUE(saveprojekt(name, none, white, s).ok());
        // Reset to 500 before each open, so a value left unchanged by the open cannot pass as the
        // expected one.
        form->zoomed->setValue(500);
        ASSERT_TRUE(form->openprojekt(QString::fromStdString(name)));
        EXPECT_EQ(form->zoomed->value(), c.shown);
    }
    freedib(white);
}

TEST_F(PictureTest, ProjectSavedAndOpenedInAnotherWindow) {
    auto form = make();
    form->LadeBild(picture);
    Telemente* e = form->document().elemente.append();
    e->typ = typRechteck;
    e->x2 = 50;
    e->y2 = 20;
    storename(e->name, u"Raum");
    form->Shape1->setColor(QColor(0, 128, 0));
    form->WidthEd->setValue(3.5);
    form->zoomed->setValue(230);
    // This hides the results list, which the reopened window must also hide.
    form->action(QStringLiteral("Ergebnisslisteanzeigen1"))->trigger(); // hidden
    form->labelFont.height = -21;
    files.next = dir.filePath(QStringLiteral("haus.ver")).toStdString();
    form->action(QStringLiteral("Projektspeichern1"))->trigger();
    EXPECT_EQ(files.lastSuffix, "ver");
    EXPECT_EQ(files.lastFilter, "Vermessungsprojekt (*.ver)|*.ver");

    auto other = make();
    // This scale is set before opening, so the recomputed area depends on it.
    other->document().scale = {2, 1, u"m"}; // the scale is not in the file and stays
    // The file dialog fake still returns the name just saved, so this opens haus.ver.
    other->action(QStringLiteral("Projektffnen1"))->trigger();
    EXPECT_TRUE(msgs.shown.empty());
    ASSERT_EQ(other->document().elemente.count(), 1);
    EXPECT_EQ(labelOf(other->document().elemente.at(0)), u"Raum");
    EXPECT_EQ(dibwidth(other->document().di), 800);
    EXPECT_EQ(other->Shape1->color(), QColor(0, 128, 0));
    EXPECT_EQ(other->WidthEd->value(), 3.5);
    EXPECT_EQ(other->zoomed->value(), 230);
    EXPECT_FALSE(other->ListView1->isVisible());
    EXPECT_EQ(other->labelFont.height, -21);
    EXPECT_EQ(other->document().scale.mas1, 2);
    // A 50x20 rectangle is 1000 square pixels. At 0.5 m per pixel that is 1000 x 0.25 = 250.
    EXPECT_DOUBLE_EQ(other->document().elemente.at(0).flaeche, 250); // recomputed at 0.5 m/px
}

TEST_F(PictureTest, DamagedProjectLeavesTheDocumentAsItWas) {
    auto form = make();
    Telemente* e = form->document().elemente.append();
    e->typ = typRechteck;
    const QString bad = dir.filePath(QStringLiteral("bad.ver"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A header followed by filler that the loader must reject.
    f.write(QByteArray("\x01\x00\x00\x00", 4) + QByteArray(100, 'x'));
    f.close();
    files.next = bad.toStdString();
    form->action(QStringLiteral("Projektffnen1"))->trigger();
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text.rfind("Konnte Datei nicht öffnen.", 0), 0u);
    // After the failed open the element list still holds its one element and the picture is still
    // the initial one.
    EXPECT_EQ(form->document().elemente.count(), 1);
    EXPECT_EQ(dibwidth(form->document().di), 320);

    files.next = dir.filePath(QStringLiteral("nowhere/x.ver")).toStdString();
    form->action(QStringLiteral("Projektspeichern1"))->trigger();
    ASSERT_EQ(msgs.shown.size(), 2u);
    // The message carries the system's error text after a line break.
    EXPECT_EQ(msgs.shown[1].text, "Konnte Datei nicht erzeugen.\nNo such file or directory");
}

} // namespace
} // namespace pm

namespace pm {
namespace {

TEST_F(PictureTest, ExportsByTheFileNamesExtension) {
    config.dialogs = &dialogs;
    QImage big(1000, 500, QImage::Format_RGB32);
    big.fill(QColor(0, 0, 200));
    const QString bigFile = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(bigFile));
    auto form = make();
    form->LadeBild(bigFile);
    // The export is at full picture size, so 1000x500 at zoom 50 still gives a 500x250 image.
    form->zoomed->setValue(50);
    form->ScrollBar1->setValue(300); // the export ignores the scroll position
    Telemente* d = form->document().elemente.append();
    d->typ = typAbstand;
    d->x1 = 100;
    d->y1 = 100;
    d->x2 = 900;
    d->y2 = 100;
    d->x3 = 500;
    d->y3 = 200;
    d->selected = true;
    Telemente* e = form->document().elemente.append();
    e->typ = typEllipse;
    e->x1 = 10;
    e->y1 = 20;
    e->x2 = 30;
    e->y2 = 60;

    files.next = dir.filePath(QStringLiteral("with.png")).toStdString();
    form->action(QStringLiteral("AlsBildspeichern1"))->trigger();
    // The dialog offers bmp as its default suffix, but the chosen name's .png decides the format.
    EXPECT_EQ(files.lastSuffix, "bmp");
    QImage with(QString::fromStdString(files.next));
    ASSERT_EQ(with.size(), QSize(500, 250));
    EXPECT_EQ(with.pixelColor(490, 240), QColor(0, 0, 200));
    EXPECT_EQ(with.pixelColor(250, 100), QColor(255, 0, 0)); // the dimension line at y = 200 / 2

    // Without an extension the file is written as BMP, which its leading "BM" signature shows.
    files.next = dir.filePath(QStringLiteral("lines")).toStdString(); // no extension: BMP
    form->action(QStringLiteral("AlsBildspeichernnurLinien1"))->trigger();
    QFile bmp(QString::fromStdString(files.next));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bmp.read(2) == "BM");
    bmp.close();
    QImage lines(QString::fromStdString(files.next), "BMP");
    // The lines-only export drops the picture, so the former blue corner is white.
    EXPECT_EQ(lines.pixelColor(490, 240), QColor(255, 255, 255));

    files.next = dir.filePath(QStringLiteral("drawing.svg")).toStdString();
    form->action(QStringLiteral("AlsBildspeichernnurLinien1"))->trigger();
    QFile svg(QString::fromStdString(files.next));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    // The SVG's coordinate space covers the whole picture, regardless of zoom or scroll.
    EXPECT_TRUE(text.contains("viewBox=\"0 0 1000 500\"")) << text.left(400).toStdString();
    // Its stated size is the picture's at 96 pixels per inch, as a viewer reads it.
    EXPECT_TRUE(text.contains("width=\"1000\" height=\"500\"")) << text.left(400).toStdString();
    // An external renderer must accept the file and produce an image of the stated size.
    QProcess viewer;
    viewer.start(QStringLiteral("rsvg-convert"),
                 {QString::fromStdString(files.next), QStringLiteral("-o"),
                  dir.filePath(QStringLiteral("viewed.png"))});
    ASSERT_TRUE(viewer.waitForFinished(60000));
    ASSERT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("viewed.png"))).size(), QSize(1000, 500));
    // The distance from x = 100 to x = 900 is labelled 800.00 Pixel as real text. No raster image
    // is embedded in the SVG.
    EXPECT_TRUE(text.contains("800.00 Pixel")); // the label as text
    EXPECT_FALSE(text.contains("<image"));

    files.next = dir.filePath(QStringLiteral("lines.emf")).toStdString();
    form->action(QStringLiteral("AlsBildspeichernnurLinien1"))->trigger();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(files.next)));

    // The fake dialog types 7 when asked for a count and records the value it was offered, which
    // must be 4. The vertex count then scales with the typed 7.
    dialogs.piecesTyped = 7;
    files.next = dir.filePath(QStringLiteral("cnc.dxf")).toStdString();
    form->action(QStringLiteral("AlsBildspeichernnurLinien1"))->trigger();
    EXPECT_EQ(dialogs.piecesSeen, 4);
    QFile dxf(QString::fromStdString(files.next));
    ASSERT_TRUE(dxf.open(QIODevice::ReadOnly));
    EXPECT_EQ(dxf.readAll().count("VERTEX"), 2 * 16 * 7); // the ellipse only
    EXPECT_TRUE(msgs.shown.empty());

    // A path through folders that do not exist makes the DXF write fail with a prefixed message.
    files.next = dir.filePath(QStringLiteral("no/such/dir.dxf")).toStdString();
    form->action(QStringLiteral("AlsBildspeichernnurLinien1"))->trigger();
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text.rfind("Konnte diese Datei nicht erstellen: ", 0), 0u);
}

} // namespace
} // namespace pm

namespace pm {
namespace {

TEST_F(PictureTest, ColourFontAboutAndGraphicalScaleCommands) {
    config.dialogs = &dialogs;
    auto form = make();
    // The swatch and the button open the same colour dialog; cancelling keeps the colour.
    dialogs.colorOk = false;
    form->ChooseColorBtn->click();
    // The fake records the colour it was opened with, which is the current red. Because of colorOk
    // = false it is cancelled, so red stays.
    EXPECT_EQ(dialogs.colorSeen, 0xFF0000u);
    EXPECT_EQ(form->Shape1->color(), QColor(255, 0, 0));
    dialogs.colorOk = true;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press on the swatch opens the same dialog; this time it is accepted, and the fake returns
    // green.
    QApplication::sendEvent(form->Shape1, &press);
    EXPECT_EQ(form->Shape1->color(), QColor(0, 255, 0));

    // Every label font field is taken from the fake font dialog's answer.
    form->FontBtn->click();
    EXPECT_EQ(dialogs.fontShown, 1);
    EXPECT_EQ(form->labelFont.face, u"DejaVu Serif");
    EXPECT_EQ(form->labelFont.height, -20);
    EXPECT_TRUE(form->labelFont.bold);
    EXPECT_EQ(form->labelFont.color, (Rgb{0, 0, 255}));

    // This menu command selects the scale tool's button in the tool group.
    form->action(QStringLiteral("Grafisch1"))->trigger();
    EXPECT_EQ(form->tools->checkedButton()->objectName(), QStringLiteral("massstabBtn"));

    EXPECT_EQ(form->AboutBox->windowTitle(), QStringLiteral("Info"));
    // It holds the program's own picture and cannot be resized.
    const auto* picture = form->AboutBox->findChild<QLabel*>(QStringLiteral("ProgramIcon"));
    ASSERT_NE(picture, nullptr);
    const QImage shown = picture->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(64, 64));
    EXPECT_EQ(QColor(shown.pixel(32, 3)), QColor(0x2a, 0x5a, 0x8a));
    EXPECT_TRUE(form->AboutBox->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    // Only once shown does the fixed size take effect, with minimum equal to maximum and the
    // content fitting its size hint.
    form->AboutBox->show();
    EXPECT_EQ(form->AboutBox->minimumSize(), form->AboutBox->maximumSize());
    EXPECT_GE(form->AboutBox->height(), form->AboutBox->sizeHint().height());
    form->AboutBox->hide();
    EXPECT_EQ(form->AboutBox->Copyright->text(),
              QStringLiteral("Copyright © %1 Tervalo").arg(QDate::currentDate().year()));
}

} // namespace
} // namespace pm
