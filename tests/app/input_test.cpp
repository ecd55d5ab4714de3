// Mouse, keyboard and wheel in the real window: gestures end before any dialog, the drawing
// area takes the keyboard, only an element in progress is finished or cancelled, and the wheel
// scrolls the drawing wherever it turns over the window.
#include "app/mainform.h"
#include "drawing/geometry.h"
#include "support/elements.h"
#include "support/mousewindow.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

namespace pm {
namespace {

// The fixture drives the real main window through test::MouseWindow, using its form, element list,
// tool switching, fake dialogs and mouse helpers.
class InputTest : public test::MouseWindow {
protected:
    // Keyboard tests call this first, so that the focus widget key() sends to belongs to an active
    // window.
    void activate() {
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // A key as the user presses it: to whatever has the keyboard.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    // Reads each vertex through vertexCount and vertexAt. As the expected lists below show, a
    // closed polygon repeats its first corner as its last entry.
    std::vector<Pt> vertices(const Telemente& e) {
        std::vector<Pt> out;
        for (int k = 0; k < vertexCount(e); ++k)
            out.push_back({vertexAt(e, k).x, vertexAt(e, k).y});
        return out;
    }
    // Text of one cell of the results list; the tests read column 2 as a length and column 3 as an
    // area.
    QString result(int row, int column) {
        return form->ListView1->model()->index(row, column).data().toString();
    }
    // Triggers the checkable action only when its state differs, so asking for the state it
    // already has changes nothing.
    void option(const char* name, bool on) {
        QAction* a = form->action(QLatin1String(name));
        if (a->isChecked() != on)
            a->trigger();
    }
};

TEST_F(InputTest, MovePanAndDragEndAtARightClickOrAMoveWithoutButton) {
    // Each gesture is pressed at A, held to B, ended at B, then the mouse wanders to C with no
    // button down and clicks on empty space: the gesture must have stopped at B.
    struct Gesture {
        const char* name;
        const char* tool;
        bool selectFirst;
        int ax, ay, bx, by;
        std::function<std::string(TMainForm&)> state;
        std::string atB;
    };
    // The first corner of the first element, as whole numbers.
    auto p1 = [](TMainForm& f) {
        const Telemente& e = f.document().elemente.at(0);
        return std::to_string(int(e.x1)) + "," + std::to_string(int(e.y1));
    };
    // Horizontal and vertical scroll positions.
    auto scroll = [](TMainForm& f) {
        return std::to_string(f.ScrollBar1->value()) + "," + std::to_string(f.ScrollBar2->value());
    };
    // Move presses the rectangle's top edge at 150,100 and holds to 170,120, so corner 100,100
    // shifts by 20,20 to 120,120. Pan drags from 300,300 to 280,270, which scrolls by 20 and 30.
    // Handle drag takes the selected rectangle's corner 100,100 to 90,80.
    const Gesture gestures[] = {
        {"move", "ZeigerBtn", false, 150, 100, 170, 120, p1, "120,120"},
        {"pan", "HandBtn", false, 300, 300, 280, 270, scroll, "20,30"},
        {"handle drag", "ZeigerBtn", true, 100, 100, 90, 80, p1, "90,80"},
    };
    // Both endings are tried for all three gestures: a right click while the left button is still
    // held, or a move at B reported with no button down.
    for (const bool byRightClick : {true, false}) {
        for (const Gesture& g : gestures) {
            SCOPED_TRACE(std::string(g.name) + (byRightClick ? " ended by a right click"
                                                             : " ended by a buttonless move"));
            // Each pass starts from one rectangle spanning 100..200, with both scroll bars at 0.
            list().removeAll();
            form->ScrollBar1->setValue(0);
            form->ScrollBar2->setValue(0);
            test::addElement(list(), typRechteck, {100, 100}, {200, 200}, {200, 200});
            tool(g.tool);
            // A click on the top edge selects the rectangle, so that its corner handle can be
            // dragged.
            if (g.selectFirst)
                click(150, 100);
            dialogs.labelsSeen.clear();
            send(QEvent::MouseButtonPress, Qt::LeftButton, g.ax, g.ay);
            // The last argument of send is the set of buttons held during the event, here the left
            // one.
            send(QEvent::MouseMove, Qt::NoButton, g.bx, g.by, Qt::LeftButton);
            if (byRightClick) {
                // The left button stays down; its release never reaches the drawing area.
                send(QEvent::MouseButtonPress, Qt::RightButton, g.bx, g.by,
                     Qt::LeftButton | Qt::RightButton);
                send(QEvent::MouseButtonRelease, Qt::RightButton, g.bx, g.by, Qt::LeftButton);
            } else {
                move(g.bx, g.by);
            }
            // If the gesture had not stopped at B, the wander to 380,390 and the click at 400,400
            // would move, pan or drag it further.
            move(380, 390);
            click(400, 400);
            EXPECT_EQ(g.state(*form), g.atB);
            EXPECT_FALSE(form->interaction().inmove || form->interaction().inhand ||
                         form->interaction().dragpoint);
            EXPECT_TRUE(dialogs.labelsSeen.empty()); // nothing was in progress to be labelled
            // The click on empty space must not add an element either.
            EXPECT_EQ(list().count(), 1);
        }
    }
}

TEST_F(InputTest, AnyDialogEndsAMoveWhereTheMouseWasLastSeen) {
    test::addElement(list(), typRechteck, {100, 100}, {200, 200}, {200, 200});
    tool("ZeigerBtn");
    // Pressed on the top edge, then held 30 to the right and 30 down.
    send(QEvent::MouseButtonPress, Qt::LeftButton, 150, 100);
    send(QEvent::MouseMove, Qt::NoButton, 180, 130, Qt::LeftButton);
    // A dialog opens while the button is held (a shortcut, a message): it takes the release.
    bool endedBefore = false;
    // Queued before exec, so it runs inside the message box's event loop. It records whether the
    // move had already ended, then closes the box.
    QTimer::singleShot(0, form.get(), [&] {
        endedBefore = !form->interaction().inmove;
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("!"), QMessageBox::Ok,
                    form.get());
    box.exec();
    EXPECT_TRUE(endedBefore);
    move(300, 300);
    // The corner stops at 100 + 30 = 130 on both axes, the last position seen before the box. The
    // later move to 300,300 no longer drags it.
    EXPECT_EQ((Pt{list().at(0).x1, list().at(0).y1}), (Pt{130, 130}));
}

TEST_F(InputTest, DeleteReachesTheSelectionAfterTypingAZoom) {
    activate();
    test::addElement(list(), typRechteck, {10, 10}, {100, 100}, {100, 100});
    tool("ZeigerBtn");
    form->zoomed->setFocus();
    // Ctrl+A selects the spin box's text, so the typed 200 replaces it rather than adding to it.
    QTest::keyClick(form->zoomed, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->zoomed, QStringLiteral("200"));
    ASSERT_EQ(form->zoomed->value(), 200);
    // The click lands on the rectangle's right edge at x = 100; it must both select the rectangle
    // and take the keyboard from the spin box.
    QTest::mouseClick(form->PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    ASSERT_TRUE(list().at(0).selected);
    EXPECT_EQ(QApplication::focusWidget(), form->PaintBox1);
    // key() goes to whatever has focus, so the element is deleted only if the drawing area took
    // the keyboard back.
    key(Qt::Key_Delete);
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(form->zoomed->value(), 200); // the typed zoom stays
}

TEST_F(InputTest, TheResultsShowTheSlopeWhateverTheDialogsAnswer) {
    // A 100-pixel slanted distance with a slope of 60 degrees is 200 pixels long.
    const struct {
        bool labelOption, labelOk, slopeOk;
        const char* length;
    } cases[] = {
        {false, false, true, "200.0000"},
        {true, false, true, "200.0000"},
        {true, true, true, "200.0000"},
        {true, false, false, "100.0000"},
    };
    // The slanted distance is 100 pixels across, and 100 / cos 60° = 200. The rows cover the label
    // option off, on but cancelled, and on and accepted; cancelling the slope leaves the plain
    // 100.
    dialogs.slopeTyped = 60;
    tool("SchraegBtn");
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        option("BezeichnungfrElementeeingebenlassen1", cases[i].labelOption);
        dialogs.labelOk = cases[i].labelOk;
        dialogs.slopeOk = cases[i].slopeOk;
        // Each case draws 40 pixels lower, so its clicks miss the earlier elements; the third
        // click, 15 below the line, finishes the distance.
        const int y = 20 + 40 * i;
        click(10, y);
        click(110, y);
        click(60, y + 15);
        // Each case adds exactly one element, whose length is read from row i.
        ASSERT_EQ(list().count(), i + 1);
        EXPECT_EQ(result(i, 2), QLatin1String(cases[i].length));
    }
}

TEST_F(InputTest, DeletingTheElementInProgressLeavesTheFinishedOnesAlone) {
    dialogs.labelOk = false;
    // A slanted distance of 30 degrees, then a distance waiting for its third click.
    dialogs.slopeTyped = 30;
    tool("SchraegBtn");
    click(10, 10);
    click(110, 10);
    // The slope of 30 and the third point 60,30 are stored in the finished distance and checked
    // after the deletion.
    click(60, 30);
    tool("DimensionBtn");
    click(10, 200);
    click(110, 200);
    tool("ZeigerBtn");
    click(60, 200); // selects the distance in progress
    ASSERT_TRUE(list().at(1).selected);
    // Deleting the selection must remove only the distance in progress.
    form->action(QStringLiteral("Lschen1"))->trigger();
    ASSERT_EQ(list().count(), 1);
    tool("DimensionBtn");
    // The move and click must start a new distance rather than continue the deleted one, and must
    // leave the finished distance's third point and slope untouched.
    move(300, 300);
    click(300, 300);
    const Telemente& slanted = list().at(0);
    EXPECT_EQ(slanted.x4, 30);
    EXPECT_EQ((Pt{slanted.x3, slanted.y3}), (Pt{60, 30}));
    EXPECT_TRUE(form->interaction().inlinie); // the click began a new distance
    EXPECT_EQ(list().count(), 1);
    // The right click ends the distance just begun, before the polygon half of the test.
    click(300, 300, Qt::RightButton);

    // A closed polygon, then another one with two points, deleted while in progress.
    list().removeAll();
    tool("PolygonBtn");
    click(10, 10);
    click(100, 10);
    click(100, 100);
    // A right click on the last corner closes the triangle 10,10 / 100,10 / 100,100.
    click(100, 100, Qt::RightButton);
    click(200, 200);
    click(300, 200);
    tool("ZeigerBtn");
    // 250,200 lies midway along the second polygon's only edge.
    click(250, 200);
    ASSERT_TRUE(list().at(1).selected);
    form->action(QStringLiteral("Lschen1"))->trigger();
    tool("PolygonBtn");
    // After the deletion, this click must begin afresh and leave the closed triangle as it was.
    click(400, 300);
    ASSERT_GE(list().count(), 1);
    EXPECT_EQ(vertices(list().at(0)), (std::vector<Pt>{{10, 10}, {100, 10}, {100, 100}, {10, 10}}));
}

TEST_F(InputTest, RightClickFinishesOnlyAnElementInProgress) {
    // Before each right click: nothing in progress, or only a first point set.
    const struct {
        const char* tool;
        bool firstPoint;
    } cases[] = {{"PolygonBtn", false},
                 {"PolygonBtn", true},
                 {"RectBtn", false},
                 {"ZeigerBtn", false},
                 {"StreckeBtn", true}};
    // Only the first polygon is labelled "A". The label answer is then emptied, so any label
    // dialog opened later shows up in labelsSeen.
    dialogs.labelTyped = u"A";
    tool("PolygonBtn");
    click(10, 10);
    click(100, 10);
    click(100, 100);
    click(100, 100, Qt::RightButton);
    ASSERT_EQ(labelOf(list().at(0)), u"A");
    const std::vector<Pt> closed{{10, 10}, {100, 10}, {100, 100}, {10, 10}};
    ASSERT_EQ(vertices(list().at(0)), closed);
    dialogs.labelTyped = u"";
    // For each case, the right click at 120,120 must leave nothing in progress, open no label
    // dialog, add nothing, and keep the triangle and its label.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        dialogs.labelsSeen.clear();
        tool(c.tool);
        if (c.firstPoint)
            click(300, 300);
        click(120, 120, Qt::RightButton);
        EXPECT_FALSE(form->interaction().inlinie);
        EXPECT_TRUE(dialogs.labelsSeen.empty());
        ASSERT_EQ(list().count(), 1);
        EXPECT_EQ(vertices(list().at(0)), closed);
        EXPECT_EQ(labelOf(list().at(0)), u"A");
    }
    // Dragging the first corner moves the closing vertex with it: still a triangle, no bow-tie.
    tool("ZeigerBtn");
    // 55,10 is the middle of the first edge, so this click selects the triangle.
    click(55, 10);
    send(QEvent::MouseButtonPress, Qt::LeftButton, 10, 10);
    send(QEvent::MouseMove, Qt::NoButton, 10, 100, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, 10, 100);
    // Dragging corner 10,10 to 10,100 gives 10,100 / 100,10 / 100,100 / 10,100. Its legs of 90 run
    // along x = 100 and y = 100, so the area is 90 × 90 / 2 = 4050. A closing vertex left at 10,10
    // would make the outline cross itself.
    EXPECT_EQ(result(0, 3), QStringLiteral("4050.0000"));
}

TEST_F(InputTest, TextToolClosesThePolygonInProgressOrDropsItBelowThreeCorners) {
    dialogs.labelOk = false; // no labels for the polygons
    tool("PolygonBtn");
    click(10, 10);
    click(100, 10);
    click(100, 100);
    // Switching to the text tool while a three-corner polygon is in progress.
    tool("TextBtn");
    dialogs.labelOk = true;
    dialogs.labelTyped = u"Notiz";
    // Labels are turned on again, so the click places a text holding "Notiz".
    click(200, 50);
    ASSERT_EQ(list().count(), 2);
    EXPECT_EQ(vertices(list().at(0)), (std::vector<Pt>{{10, 10}, {100, 10}, {100, 100}, {10, 10}}));
    // The closed triangle keeps its area of 90 × 90 / 2.
    EXPECT_EQ(result(0, 3), QStringLiteral("4050.0000"));
    EXPECT_EQ(list().at(1).typ, typText);

    list().removeAll();
    tool("PolygonBtn");
    click(10, 10);
    click(100, 10);
    // This time only two corners are in progress when the tool changes.
    tool("TextBtn");
    click(200, 50);
    // Only the text remains: the two-corner polygon is dropped, and nothing is left in progress.
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(list().at(0).typ, typText);
    EXPECT_FALSE(form->interaction().inlinie);
}

TEST_F(InputTest, EscapeRemovesTheElementInProgressAndNothingElse) {
    activate();
    dialogs.labelOk = false;
    // A selected rectangle that every Escape must leave in place and still selected.
    test::addElement(list(), typRechteck, {300, 300}, {400, 400}, {400, 400}).selected = true;
    // Escape with a polygon of three points, with only a first point, with nothing going on.
    const int firstPoints[] = {3, 1, 0};
    for (const int points : firstPoints) {
        SCOPED_TRACE(points);
        tool("PolygonBtn");
        // The passes click 3, 1 and 0 corners, at 10,10, 60,30 and 110,50 in turn.
        for (int k = 0; k < points; ++k)
            click(10 + 50 * k, 10 + 20 * k);
        key(Qt::Key_Escape);
        EXPECT_FALSE(form->interaction().inlinie);
        ASSERT_EQ(list().count(), 1);
        EXPECT_EQ(list().at(0).typ, typRechteck);
        EXPECT_TRUE(list().at(0).selected);
    }
    // The next click starts afresh.
    click(50, 50);
    click(150, 50);
    // The tool is still the polygon tool from the last pass, which had no points; the two clicks
    // build a new element holding exactly those two vertices.
    ASSERT_EQ(list().count(), 2);
    EXPECT_EQ(vertices(list().at(1)), (std::vector<Pt>{{50, 50}, {150, 50}}));
}

// Sends a wheel event straight to the target at local 5,5, with delta as the angle delta and no
// pixel delta. In Qt's eighths of a degree, 120 is one notch.
void wheel(QWidget* target, QPoint delta) {
    QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), delta, Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

TEST_F(InputTest, TheWheelScrollsTheDrawingByTwentyWhereverItTurns) {
    // The zoom spin box and the width edit are among the targets; their own values must stay
    // unchanged while the drawing scrolls.
    QWidget* targets[] = {form->PaintBox1,
                          form->zoomed,
                          form->ScrollBar1,
                          form->ScrollBar2,
                          form->ListView1->viewport(),
                          form->ToolBar2,
                          form->WidthEd};
    for (QWidget* w : targets) {
        SCOPED_TRACE(w->objectName().toStdString());
        form->ScrollBar2->setValue(0);
        // One notch towards the user scrolls down by 20. The two notches away then take 20 to −20.
        wheel(w, {0, -120}); // towards the user
        EXPECT_EQ(form->ScrollBar2->value(), 20);
        wheel(w, {0, 240});
        EXPECT_EQ(form->ScrollBar2->value(), -20);
        // A sideways turn moves neither scroll bar.
        wheel(w, {-120, 0}); // across: nothing
        EXPECT_EQ(form->ScrollBar2->value(), -20);
        EXPECT_EQ(form->ScrollBar1->value(), 0);
        EXPECT_EQ(form->zoomed->value(), 100);
        EXPECT_DOUBLE_EQ(form->WidthEd->value(), 2.0);
    }
}

TEST_F(InputTest, TurnsBelowOneNotchAddUpToWholeSteps) {
    // Delta sent, then the vertical scroll position.
    const std::pair<int, int> turns[] = {{-30, 0}, {-30, 0}, {-30, 0},   {-30, 20}, {-90, 20},
                                         {60, 20}, {60, 0},  {-200, 20}, {-40, 40}, {-120, 60}};
    for (const auto& [delta, v] : turns) {
        wheel(form->PaintBox1, {0, delta});
        EXPECT_EQ(form->ScrollBar2->value(), v) << "after " << delta;
    }
}

TEST_F(InputTest, ZoomTextThatIsNoWholeNumberReadsAsTen) {
    activate();
    const struct {
        const char* text;
        int zoom;
    } cases[] = {{"", 10}, {"5", 10}, {"0", 10}, {"1.5", 10}, {"x", 10}, {"250", 250}};
    auto* edit = form->zoomed->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from 500, so a result of 10 cannot be left over from an earlier case.
        form->zoomed->setValue(500);
        form->zoomed->setFocus();
        edit->setText(QLatin1String(c.text));
        QTest::keyClick(form->zoomed, Qt::Key_Return);
        EXPECT_EQ(form->zoomed->value(), c.zoom);
        // The edit is rewritten to show the number the spin box actually took.
        EXPECT_EQ(edit->text(), QString::number(c.zoom));
    }
}

} // namespace
} // namespace pm
