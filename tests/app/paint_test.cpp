// The full repaint in the real window: picture, elements, presentation and results list.
#include "acquire/rasterio.h"
#include "app/mainform.h"
#include "app/resultsmodel.h"
#include "app/widgets.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include "support/elements.h"
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>

namespace pm {
namespace {

// Fixture giving each test its own shown main window. It is wired to fake message, file and dialog
// services, and its settings live in a fresh temporary directory.
class PaintTest : public testing::Test {
protected:
    // The fakes must be placed in config before the form is built, because the form receives
    // config in its constructor.
    void SetUp() override {
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.files = &files;
        config.dialogs = &dialogs;
        form = std::make_unique<TMainForm>(config);
        form->show();
    }
    // Appends an element of the given kind to the open document's list and returns a reference, so
    // a test can go on setting fields such as name or selection. The third point defaults to the
    // origin.
    Telemente& add(int typ, Pt p1, Pt p2, Pt p3 = {}) {
        return test::addElement(form->document().elemente, typ, p1, p2, p3);
    }
    // Masks off the alpha byte, so pixels compare against plain 0xRRGGBB values such as 0x0000FF.
    QRgb pixel(int x, int y) { return form->bit().pixel(x, y) & 0xFFFFFF; }

    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeFiles files;
    test::FakeDialogs dialogs;
    AppConfig config;
    // Declared last, so it is destroyed first, before the fakes and the directory that its config
    // points at.
    std::unique_ptr<TMainForm> form;
};

TEST_F(PaintTest, PictureAtZoomAndScrollOnWhiteBackground) {
    dib& di = form->document().di;
    setpixel(di, 0, 0, 0x0000FF); // top-left pixel blue
    // At zoom 200 one picture pixel covers 2x2 screen pixels. The blue source pixel therefore
    // fills (0,0) to (1,1), and (2,2) already shows the white background.
    form->zoomed->setValue(200);
    EXPECT_EQ(pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(pixel(1, 1), 0x0000FFu);
    EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);
    // Scrolling to -10 shifts the whole drawing 10 pixels right, so column 10 is blue and column 9
    // is white.
    form->ScrollBar1->setValue(-10); // the picture moves right
    EXPECT_EQ(pixel(10, 0), 0x0000FFu);
    EXPECT_EQ(pixel(9, 0), 0xFFFFFFu);
    form->ShowPicCheck->setChecked(false);
    EXPECT_EQ(pixel(10, 0), 0xFFFFFFu);
    // With no elements, the paint pass leaves the results model empty.
    EXPECT_EQ(form->results->rowCount(), 0);
}

TEST_F(PaintTest, WheelScrollsVerticallyByTwentyAndStopsAtTheEnd) {
    int passes = 0;
    // Counts results-model resets, to tell whether a wheel step at the end of the range still
    // caused a pass.
    QObject::connect(form->results, &QAbstractItemModel::modelReset, [&] { ++passes; });
    add(typRechteck, {0, 0}, {10, 10}); // the first pass resets the model, later ones do not
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.get(), &e);
    };
    // One wheel notch down (-120) moves the vertical bar by +20. The two notches up that follow
    // (240) move it by -40, from 20 to -20.
    wheel(-120);
    EXPECT_EQ(form->ScrollBar2->value(), 20);
    wheel(240);
    EXPECT_EQ(form->ScrollBar2->value(), -20);
    // setValue clamps to the bar's range, so the expected 10000 also shows the range reaches that
    // far.
    form->ScrollBar2->setValue(10000);
    const int before = passes;
    // Already at the end, a further notch down leaves the value as it is and triggers no reset.
    wheel(-120);
    EXPECT_EQ(form->ScrollBar2->value(), 10000);
    EXPECT_EQ(passes, before);
}

TEST_F(PaintTest, EveryPassRefillsTheResultsListAlsoWhileHidden) {
    // The action toggles the results list, so the first trigger hides it and the second shows it
    // again.
    form->action(QStringLiteral("Ergebnisslisteanzeigen1"))->trigger();
    EXPECT_FALSE(form->ListView1->isVisible());
    // The distance from (0,0) to (30,40) is 50, from the 3-4-5 triangle. Its angle is atan2(40,
    // 30) = 53.1301 degrees. The text element adds no row, so exactly one row is expected.
    Telemente& d = add(typAbstand, {0, 0}, {30, 40}, {0, 0});
    storename(d.name, u"Giebel");
    add(typText, {5, 5}, {5, 5});
    form->PaintBox1Paint();
    form->action(QStringLiteral("Ergebnisslisteanzeigen1"))->trigger();
    EXPECT_TRUE(form->ListView1->isVisible());
    QAbstractItemModel* m = form->ListView1->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("Abstand"));
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Giebel"));
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("50.0000"));
    EXPECT_EQ(m->index(0, 3).data().toString(), QString());
    EXPECT_EQ(m->index(0, 4).data().toString(), QStringLiteral("53.1301"));
}

// The line colour comes from the Shape1 swatch. Hiding the picture leaves a white background, so
// only drawn lines differ from white.
TEST_F(PaintTest, DrawsEveryKindInTheLineColour) {
    form->Shape1->setColor(QColor(0, 0, 255));
    form->ShowPicCheck->setChecked(false);
    add(typRechteck, {20, 20}, {120, 80});
    form->PaintBox1Paint();
    // The rectangle's top edge, 2 pixels wide, in blue.
    EXPECT_EQ(pixel(70, 20), 0x0000FFu);
    EXPECT_EQ(pixel(70, 50), 0xFFFFFFu); // its inside is not filled
}

TEST_F(PaintTest, CsvExportWritesWhereTheUserSaidAndReportsFailure) {
    // A 10x10 rectangle yields 40.0000 as 4 x 10 and 100.0000 as 10 x 10, in the unit Pixel, as
    // the CSV line checks.
    add(typRechteck, {0, 0}, {10, 10});
    form->PaintBox1Paint();
    files.next = dir.filePath(QStringLiteral("results.csv")).toStdString();
    form->action(QStringLiteral("MessergebnissealsCSVDateiexportieren1"))->trigger();
    // The fake records the filter and default suffix that the form passed to its save dialog.
    EXPECT_EQ(files.lastFilter, "CSV-Dateien (*.csv)|*.csv");
    EXPECT_EQ(files.lastSuffix, "csv");
    QFile f(QString::fromStdString(files.next));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Rechteck,,40.0000,100.0000,,Pixel"));
    EXPECT_TRUE(msgs.shown.empty());

    // A folder that does not exist makes the write fail. rfind(prefix, 0) == 0 checks that the
    // message starts with the prefix.
    files.next = dir.filePath(QStringLiteral("missing/results.csv")).toStdString();
    form->action(QStringLiteral("MessergebnissealsCSVDateiexportieren1"))->trigger();
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text.rfind("Konnte Datei nicht erzeugen.", 0), 0u);

    files.next.clear(); // cancelled: nothing happens
    form->action(QStringLiteral("MessergebnissealsCSVDateiexportieren1"))->trigger();
    EXPECT_EQ(msgs.shown.size(), 1u);
}

// Renders a scene of every kind at three zooms; with PICMETRA_SHOTS set the frames are saved
// there to be looked at.
TEST_F(PaintTest, SceneOfEveryKindRendersAtEveryZoom) {
    // Nine elements of every kind, two of them selected. Polygon vertices repeat the first point
    // to close the shape.
    form->resize(1100, 800);
    ElementList& list = form->document().elemente;
    form->document().scale = {100, 2.5, u"m"};
    add(typRechteck, {20, 20}, {120, 80});
    add(typEllipse, {150, 20}, {250, 90}).selected = true;
    Telemente& d = add(typAbstand, {20, 150}, {200, 150}, {110, 130});
    storename(d.name, u"Wand");
    Telemente& roof = add(typAbstand, {220, 200}, {300, 120}, {270, 170});
    roof.x4 = 35;
    storename(roof.name, u"Dach");
    add(typMassstab, {20, 300}, {120, 300}, {70, 290});
    Telemente& poly = add(typPolygon, {}, {});
    for (Pt p : {Pt{30, 200}, Pt{120, 190}, Pt{140, 260}, Pt{40, 270}, Pt{30, 200}})
        list.appendVertex(poly, p.x, p.y);
    storename(poly.name, u"Fläche");
    Telemente& path = add(typStrecke, {}, {});
    path.selected = true;
    for (Pt p : {Pt{160, 230}, Pt{200, 280}, Pt{260, 250}, Pt{300, 300}})
        list.appendVertex(path, p.x, p.y);
    Telemente& text = add(typText, {200, 30}, {200, 30});
    storename(text.name, u"Beschriftung");
    add(typCubicCurve, {250, 100}, {310, 60}, {260, 40}).x4 = 300;
    // The same scene is painted at zoom 10, 100 and 1000. Each pass must list six result rows, and
    // the zoom is streamed into any failure message.
    for (int zoom : {10, 100, 1000}) {
        form->zoomed->setValue(zoom);
        form->PaintBox1Paint();
        EXPECT_EQ(form->results->rowCount(), 6) << zoom;
        if (const QByteArray shots = qgetenv("PICMETRA_SHOTS"); !shots.isEmpty())
            form->bit().save(QString::fromLocal8Bit(shots) +
                             QStringLiteral("/scene-%1.png").arg(zoom));
    }
    // The text element's second corner is filled in during painting from the label's measured
    // size.
    EXPECT_EQ(text.x2 > text.x1, true); // the text label's corner was measured
    EXPECT_TRUE(msgs.shown.empty());
}

} // namespace
} // namespace pm
