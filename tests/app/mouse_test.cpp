// The real main window driven by mouse and key events.
#include "app/mainform.h"
#include "app/widgets.h"
#include "drawing/geometry.h"
#include "support/mousewindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <random>

namespace pm {
namespace {

using MouseTest = test::MouseWindow;

// At 200 % zoom each tool draws one element; label prompts are answered with x, and the scale tool
// is told 100 pixels equal 25 mm.
TEST_F(MouseTest, MeasureEveryKindWithTheMouse) {
    form->zoomed->setValue(200);
    dialogs.labelTyped = u"x";
    tool("DimensionBtn");
    // The two ends lie 200 window pixels apart, 100 picture pixels; a third click, after moving
    // there, ends the dimension input.
    click(20, 20);
    click(220, 20);
    move(120, 60);
    click(120, 60);
    tool("RectBtn");
    click(20, 100);
    click(120, 200);
    tool("CircleBtn");
    click(140, 100);
    click(240, 160);
    tool("PolygonBtn");
    click(20, 240);
    click(120, 240);
    click(120, 300);
    // The right click ends the polygon; with three left clicks it ends up with four vertices,
    // checked below.
    click(20, 300, Qt::RightButton);
    tool("StreckeBtn");
    click(160, 240);
    click(260, 240);
    // For a line the right click adds no point: two left clicks give two vertices.
    click(260, 300, Qt::RightButton);
    tool("TextBtn");
    click(300, 40);
    // Set before the scale tool is chosen, since its dialog opens on the second click.
    dialogs.typed = {100, 25, u"mm", true};
    tool("massstabBtn");
    click(300, 100);
    click(500, 100);
    ASSERT_EQ(list().count(), 7);
    const int kinds[] = {typAbstand, typRechteck, typEllipse, typPolygon,
                         typStrecke, typText,     typMassstab};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list().at(i).typ, kinds[i]) << i;
    // Window pixels at 200 % are half picture pixels.
    EXPECT_EQ(list().at(0).x2, 110);
    EXPECT_EQ(vertexCount(list().at(3)), 4); // closed
    EXPECT_EQ(vertexCount(list().at(4)), 2);
    // The scale dialog saw the reference line's length (100 picture pixels).
    EXPECT_EQ(dialogs.seen.pixel, 100);
    EXPECT_EQ(form->document().scale.mas1, 100);
    EXPECT_EQ(form->document().scale.mas2, 25);
    // Results at 0.25 mm per pixel, in the list.
    QAbstractItemModel* m = form->ListView1->model();
    // Seven elements give five rows. Row 0 holds 100 px × 0.25 mm = 25 mm. Row 1 is the rectangle
    // from (20,100) to (120,200) in the window, 50 × 50 = 2500 px² in the picture, times 0.0625
    // mm² per px² = 156.25.
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("25.0000"));  // 100 px
    EXPECT_EQ(m->index(1, 3).data().toString(), QStringLiteral("156.2500")); // 50 x 50 px
}

TEST_F(MouseTest, DeleteKeyRemovesTheSelectedElement) {
    tool("RectBtn");
    // The label dialog is cancelled for each rectangle, yet both rectangles are kept.
    dialogs.labelOk = false;
    // Four clicks give two rectangles, (10,10)–(100,100) and (200,200)–(300,300).
    click(10, 10);
    click(100, 100);
    click(200, 200);
    click(300, 300);
    tool("ZeigerBtn");
    click(50, 10); // the first rectangle's top edge
    ASSERT_TRUE(list().at(0).selected);
    // Key events reach PaintBox1 only once the window is really active, so the test waits for it.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->PaintBox1, Qt::Key_Delete);
    ASSERT_EQ(list().count(), 1);
    // The element left is the second rectangle, which starts at x 200.
    EXPECT_EQ(list().at(0).x1, 200);
}

TEST_F(MouseTest, PanningRepaintsOncePerStep) {
    tool("HandBtn");
    int passes = 0;
    // Both refill signals are counted, since the list may update rows or reset when it has none.
    QObject::connect(form->ListView1->model(), &QAbstractItemModel::dataChanged, [&] { ++passes; });
    QObject::connect(form->ListView1->model(), &QAbstractItemModel::modelReset, [&] { ++passes; });
    send(QEvent::MouseButtonPress, Qt::LeftButton, 100, 100);
    const int before = passes;
    // Dragging the hand by (−20, −30) moves the scroll values by (+20, +30).
    send(QEvent::MouseMove, Qt::LeftButton, 80, 70);
    EXPECT_EQ(form->ScrollBar1->value(), 20);
    EXPECT_EQ(form->ScrollBar2->value(), 30);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, 80, 70);
    // The results list refills once per pass; with no rows it only resets on the first.
    EXPECT_LE(passes - before, 1);
}

// Long random sequences of presses, moves, releases, keys and commands: nothing may crash,
// leak or leave the element list inconsistent.
TEST_F(MouseTest, RandomUseNeverBreaksTheElementList) {
    // A fixed seed makes any failing step reproduce exactly.
    std::mt19937 rng(20261211);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* tools[] = {"ZeigerBtn", "HandBtn",   "DimensionBtn", "StreckeBtn",  "PolygonBtn",
                           "RectBtn",   "CircleBtn", "SchraegBtn",   "massstabBtn", "TextBtn"};
    const char* commands[] = {"Lschen1",
                              "Kopieren1",
                              "Einfgen1",
                              "Beschreibungbearbeiten1",
                              "Numerisch1",
                              "Anzeigen1",
                              "SchriftumrandenumdieLesbarkeitzuverbessern1",
                              "NachMessungwiederdenZeigerauswhlen1",
                              "BezeichnungfrElementeeingebenlassen1"};
    // The left button is listed twice, so it makes half of all presses and releases.
    Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::MiddleButton, Qt::RightButton};
    for (int step = 0; step < 2000; ++step) {
        dialogs.labelOk = pick(4) != 0;
        dialogs.slopeOk = pick(2) != 0;
        dialogs.labelTyped = pick(3) ? u"Label" : u"";
        // Scale values run from −50 to 349, so zero and negative references occur.
        dialogs.typed = {double(pick(400)) - 50, double(pick(100)), u"m", pick(2) != 0};
        // Coordinates run from −50 to 649 and from −50 to 449, reaching outside the paint box.
        const int x = pick(700) - 50, y = pick(500) - 50;
        // Of twelve cases, moves take three and presses two, so drags with pending input are
        // common.
        switch (pick(12)) {
        case 0:
            tool(tools[pick(10)]);
            break;
        case 1:
        case 2:
            send(QEvent::MouseButtonPress, buttons[pick(4)], x, y);
            break;
        case 3:
        case 4:
        case 5:
            send(QEvent::MouseMove, Qt::NoButton, x, y);
            break;
        case 6:
            send(QEvent::MouseButtonRelease, buttons[pick(4)], x, y);
            break;
        case 7:
            keys.leftCtrl = pick(3) == 0;
            keys.rightCtrl = pick(4) == 0;
            keys.alt = pick(4) == 0;
            break;
        case 8:
            form->action(QLatin1String(commands[pick(9)]))->trigger();
            break;
        case 9:
            // Zoom runs from 10 % to 600 % in steps of 10.
            form->zoomed->setValue(10 * (1 + pick(60)));
            break;
        case 10:
            form->ScrollBar1->setValue(pick(400) - 200);
            break;
        case 11:
            if (pick(20) == 0)
                list().removeAll(); // what clearing the drawing does
            break;
        }
        // After every step each element must have a vertex array, and lines and polygons at least
        // two vertices.
        for (int i = 0; i < list().count(); ++i) {
            const Telemente& e = list().at(i);
            ASSERT_NE(e.vert, nullptr) << "step " << step;
            if (e.typ == typPolygon || e.typ == typStrecke) {
                ASSERT_GE(vertexCount(e), 2) << "step " << step;
            }
        }
    }
}

} // namespace
} // namespace pm
