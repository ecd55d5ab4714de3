// The view commands, the status bar and the magnifier in the real window.
#include "app/magnifier.h"
#include "app/mainform.h"
#include "app/resultsmodel.h"
#include "app/statusbar.h"
#include "app/widgets.h"
#include "support/appconfig.h"
#include "support/elements.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace pm {
namespace {

// Fixture that opens the real main window for each test, with its settings in a temporary folder
// and the message boxes, dialogs and keyboard state served by fakes, so no real dialog can block a
// test.
class ViewTest : public testing::Test {
protected:
    // The window is shown and made active before any test runs, because QTest key clicks go to the
    // active window; the assertion fails the test early if the window manager never activates it.
    void SetUp() override {
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.dialogs = &dialogs;
        config.keyboard = &keys;
        form = std::make_unique<TMainForm>(config);
        form->resize(1000, 700);
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Gives the document a white picture of w x h pixels, so the zoom and scroll tests have a
    // known picture size.
    void picture(int w, int h) {
        dib p;
        makeWhitePicture(p, w, h);
        form->document().replacePicture(p);
    }
    // Clicks a tool button found by its object name, so the test chooses a tool the way a user
    // does.
    void tool(const char* name) { form->findChild<QToolButton*>(QLatin1String(name))->click(); }
    // Sends one mouse move straight to the drawing area at (x, y) in its own coordinates, with no
    // button pressed and the given modifiers, so a test does not depend on where the real pointer
    // is.
    void moveTo(int x, int y, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), form->PaintBox1->mapToGlobal(QPointF(x, y)),
                      Qt::NoButton, Qt::NoButton, mods);
        QApplication::sendEvent(form->PaintBox1, &e);
    }
    // The status bar's position text and its live measure, read back as the user sees them.
    QString status() { return form->StatusBar1->position->text(); }
    QString live() { return form->StatusBar1->live->text(); }

    // Declared before config, which isolatedConfig fills from it.
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeDialogs dialogs;
    test::FakeKeyboard keys;
    AppConfig config;
    std::unique_ptr<TMainForm> form;
};

// Fit picture chooses the larger zoom that still shows the whole picture and centres it; fit width
// keeps the top row in place while it changes the zoom.
TEST_F(ViewTest, FitPictureCentresItAndFitWidthFillsTheWidth) {
    picture(2000, 1000);
    const int w = form->PaintBox1->width(), h = form->PaintBox1->height();
    QTest::keyClick(form.get(), Qt::Key_0, Qt::ControlModifier); // "Ganzes Bild"
    // The fitting zoom is the smaller of the two per-axis percentages, truncated by integer
    // division: in a 900 x 400 drawing area a 2000 x 1000 picture gives min(45, 40) = 40.
    const int z = std::min(w * 100 / 2000, h * 100 / 1000);
    View v = form->currentView();
    EXPECT_EQ(v.z, z);
    // The same margin on both sides, within a pixel of rounding.
    EXPECT_NEAR(v.X(0), w - v.X(2000), 1);
    EXPECT_NEAR(v.Y(0), h - v.Y(1000), 1);
    EXPECT_GE(v.X(0), 0);
    EXPECT_LE(v.X(2000), w);

    // Scrolls down first, so the last check can show that the vertical scroll position is scaled
    // with the zoom rather than reset.
    form->ScrollBar2->setValue(40);
    form->action(QStringLiteral("Breiteanpassen1"))->trigger();
    v = form->currentView();
    EXPECT_EQ(v.z, w * 100 / 2000);
    EXPECT_EQ(v.X(0), 0);
    // The row at the top stays there when the scroll value is scaled by new zoom / old zoom: at 40
    // % scrolled to 40, fit width at 45 % gives round(40 * 45 / 40) = 45.
    EXPECT_EQ(v.v, int(std::nearbyint(40.0 * v.z / z))); // the same row stays at the top
}

TEST_F(ViewTest, PlusAndMinusZoomAboutTheMiddleKeepingThePointThere) {
    picture(800, 600);
    // With the mouse outside the drawing, plus and minus zoom about the middle of the drawing area
    // rather than about the pointer.
    QTest::mouseMove(form.get(), QPoint(-50, -50)); // the mouse is away from the drawing
    form->PaintBox1->setFocus();
    const QPoint c = form->PaintBox1->rect().center();
    // The picture point under the middle before zooming; after zooming it must land within a pixel
    // of the same screen point.
    const Pt before = form->currentView().toPicture(c.x(), c.y());
    QTest::keyClick(form.get(), Qt::Key_Plus);
    // One step of plus takes the zoom from 100 % to 125 %, and minus brings it back.
    EXPECT_EQ(form->zoomed->value(), 125);
    View v = form->currentView();
    EXPECT_NEAR(v.X(before.x), c.x(), 1);
    EXPECT_NEAR(v.Y(before.y), c.y(), 1);
    QTest::keyClick(form.get(), Qt::Key_Minus);
    EXPECT_EQ(form->zoomed->value(), 100);
    // Typing in a number field is typing, not zooming.
    form->WidthEd->setFocus();
    QTest::keyClick(form->WidthEd, Qt::Key_Plus);
    EXPECT_EQ(form->zoomed->value(), 100);
    // At the ends of the range nothing moves.
    form->zoomed->setValue(10);
    form->PaintBox1->setFocus();
    const int h = form->ScrollBar1->value();
    QTest::keyClick(form.get(), Qt::Key_Minus);
    EXPECT_EQ(form->zoomed->value(), 10);
    EXPECT_EQ(form->ScrollBar1->value(), h);
}

// With 200 pixels = 50 mm (0.25 mm per pixel) and a zoom of 200 %, screen point (100, 50) is
// picture point (50, 25), which is 12.50 by 6.25 mm.
TEST_F(ViewTest, StatusBarTellsPositionAndTheLiveMeasure) {
    form->document().scale = {200, 50, u"mm"};
    form->zoomed->setValue(200);
    tool("DimensionBtn");
    moveTo(100, 50);
    EXPECT_EQ(status(), QStringLiteral("X: 50.0  Y: 25.0 Pixel   (12.50, 6.25 mm)"));
    EXPECT_EQ(live(), QString());
    // Starts a dimension at the origin; the live label stays empty until a first point exists.
    form->PaintBox1MouseDown(MouseButton::Left, 0, 0);
    // 30 x 40 picture pixels make 50 pixels, 12.50 mm, at atan2(40, 30) = 53.13°.
    moveTo(60, 80); // 30 x 40 picture pixels
    EXPECT_EQ(live(), QStringLiteral("Länge: 12.50 mm   Richtung: 53.13°"));
    // With the fake left Ctrl key down the measure is forced horizontal: only the 30 pixels across
    // count, 7.50 mm at 0°.
    keys.leftCtrl = true; // horizontal
    moveTo(60, 80);
    EXPECT_EQ(live(), QStringLiteral("Länge: 7.50 mm   Richtung: 0.00°"));
    keys.leftCtrl = false;
    // The second click fixes the length; later moves only place the dimension line and must not
    // change the measure.
    form->PaintBox1MouseDown(MouseButton::Left, 60, 80);
    moveTo(200, 200); // the dimension line follows; the length stays
    EXPECT_EQ(live(), QStringLiteral("Länge: 12.50 mm   Richtung: 53.13°"));
    // The fake label dialog answers with cancel, and the live label must still be cleared once the
    // element is finished.
    dialogs.labelOk = false;
    form->PaintBox1MouseDown(MouseButton::Left, 200, 200);
    EXPECT_EQ(live(), QString()); // finished

    // Picture points (0, 0), (40, 0) and the pointer at (40, 40) form a right triangle: 800 px² ×
    // 0.0625 = 50 mm², and (40 + 40 + 56.57) px × 0.25 = 34.14 mm around.
    tool("PolygonBtn");
    form->PaintBox1MouseDown(MouseButton::Left, 0, 0);
    form->PaintBox1MouseDown(MouseButton::Left, 80, 0);
    moveTo(80, 80);
    EXPECT_EQ(live(), QStringLiteral("Fläche: 50.0000 mm²   Umfang: 34.1421 mm"));
}

// The magnifier appears with Shift only for tools that place points, or always through its menu
// action; it enlarges the frame already drawn rather than drawing the picture again.
TEST_F(ViewTest, MagnifierShowsTheNeighbourhoodFourTimesWithoutARepaint) {
    Magnifier* m = form->magnifier;
    test::addElement(form->document().elemente, typRechteck, {300, 200}, {500, 400});
    // Paints once so the frame that the magnifier copies from already holds the rectangle.
    form->PaintBox1Paint();
    const QPoint mouse(400, 210); // 10 pixels under the rectangle's top edge
    tool("HandBtn");
    moveTo(mouse.x(), mouse.y(), Qt::ShiftModifier);
    EXPECT_FALSE(m->visible()); // the hand places no points
    tool("DimensionBtn");
    moveTo(mouse.x(), mouse.y());
    EXPECT_FALSE(m->visible());
    // A real key press, not a modifier on a move event, is what makes the magnifier appear at
    // once.
    QTest::keyPress(form.get(), Qt::Key_Shift);
    EXPECT_TRUE(m->visible());

    // Moving with it shows the new place on the frame already presented.
    int passes = 0;
    // Counts every change signal of the results model; moving with the magnifier up must raise
    // none of them.
    QObject::connect(form->results, &QAbstractItemModel::dataChanged, [&] { ++passes; });
    QObject::connect(form->results, &QAbstractItemModel::modelReset, [&] { ++passes; });
    for (int dx = 0; dx < 5; ++dx) {
        moveTo(mouse.x() + dx, mouse.y(), Qt::ShiftModifier);
        QApplication::processEvents();
    }
    moveTo(mouse.x(), mouse.y(), Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(passes, 0);

    const QImage frame = form->bit();
    const QImage shown = form->PaintBox1->grab().toImage();
    // The magnifier's screen rectangle for this mouse position; here it sits 6 pixels in from the
    // top-left corner.
    const QRect at = Magnifier::placement(form->PaintBox1->size(), mouse);
    EXPECT_EQ(at.topLeft(), QPoint(6, 6));
    // The number of frame pixels shown across the magnifier.
    const int span = Magnifier::kSize / Magnifier::kFactor;
    // Every frame pixel around the mouse is a 4 x 4 block (away from the crosshair lines).
    int red = 0;
    // Samples every third column of the shown neighbourhood, leaving out the outer edge and
    // everything within 3 pixels of the mouse, where the crosshair covers the enlarged pixels.
    for (int sy = -span / 2 + 1; sy < span / 2 - 1; ++sy)
        for (int sx = -span / 2 + 1; sx < span / 2 - 1; sx += 3) {
            if (std::abs(sx) < 3 || std::abs(sy) < 3)
                continue;
            const QRgb want = frame.pixel(mouse.x() + sx, mouse.y() + sy);
            // Where frame offset (sx, sy) starts in the magnifier: shifted so the mouse lands in
            // the middle, then 4 screen pixels for each frame pixel.
            const QPoint block = at.topLeft() + QPoint(sx + span / 2, sy + span / 2) * 4;
            // The top-left and bottom-right pixels of the 4 x 4 block must both have the frame
            // pixel's colour; the alpha byte is masked off before comparing.
            for (const QPoint& p : {block, block + QPoint(3, 3)})
                ASSERT_EQ(shown.pixel(p) & 0xFFFFFF, want & 0xFFFFFF) << sx << "," << sy;
            // Counts sampled pixels that are pure red, which the rectangle's edge 10 pixels above
            // the mouse is drawn in.
            red += (want & 0xFFFFFF) == 0xFF0000;
        }
    EXPECT_GT(red, 0); // the rectangle's edge is in it
    // The crosshair runs through the mouse's block.
    const QPoint centre = at.topLeft() + QPoint(span / 2, span / 2) * 4 + QPoint(2, 2);
    // The horizontal crosshair line is black at the magnifier's left edge, on the row through the
    // mouse's block.
    EXPECT_EQ(shown.pixel(at.left() + 2, centre.y()) & 0xFFFFFF, 0x000000u);

    // Near the top-left corner it moves to the top-right one.
    EXPECT_EQ(Magnifier::placement(QSize(800, 600), QPoint(20, 20)).topLeft(),
              QPoint(800 - Magnifier::kSize - 6, 6));

    // After Shift is released, the next move hides the magnifier again.
    QTest::keyRelease(form.get(), Qt::Key_Shift);
    moveTo(mouse.x(), mouse.y());
    EXPECT_FALSE(m->visible());
    // The menu action toggles the magnifier on and off without any key.
    form->action(QStringLiteral("Lupe1"))->trigger(); // always on, no key needed
    EXPECT_TRUE(m->visible());
    form->action(QStringLiteral("Lupe1"))->trigger();
    EXPECT_FALSE(m->visible());
}

} // namespace
} // namespace pm
