// The angle and count tools, the context menu, zooming with Ctrl and the wheel, the middle
// button and scrolling at the edge, in the real window.
#include "app/mainform.h"
#include "drawing/geometry.h"
#include "drawing/navigation.h"
#include "support/elements.h"
#include "support/mousewindow.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>

#include <functional>

namespace pm {
namespace {

class ToolsTest : public test::MouseWindow {
protected:
    QString result(int row, int column) {
        return form->ListView1->model()->index(row, column).data().toString();
    }
    std::vector<Pt> vertices(const Telemente& e) {
        std::vector<Pt> out;
        for (int k = 0; k < vertexCount(e); ++k)
            out.push_back({vertexAt(e, k).x, vertexAt(e, k).y});
        return out;
    }
    // Right-clicks at (x, y); when a menu opens, `pick` gets it and answers with the keys a
    // user presses.
    bool contextMenu(int x, int y, const std::function<void(QMenu&)>& pick) {
        click(x, y, Qt::RightButton);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        pick(*menu);
        QApplication::processEvents();
        return true;
    }
    static QStringList entries(QMenu& m) {
        QStringList out;
        for (QAction* a : m.actions())
            out << (a->isEnabled() ? QString() : QStringLiteral("-")) + a->text();
        return out;
    }
    void wheel(QPoint at, int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(at), form->PaintBox1->mapToGlobal(QPointF(at)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form->PaintBox1, &e);
    }
};

TEST_F(ToolsTest, AngleAndCountWithTheMouseListedWithTheirValues) {
    form->document().scale = {2, 1, u"m"};
    dialogs.labelTyped = u"Dach";
    tool("WinkelBtn");
    click(100, 200);
    click(300, 200);
    move(100, 50);
    click(100, 40);
    tool("AnzahlBtn");
    dialogs.labelTyped = u"Dosen";
    for (int x : {50, 80, 110, 140})
        click(x, 300);
    click(0, 0, Qt::RightButton);
    ASSERT_EQ(list().count(), 2);
    EXPECT_EQ(list().at(0).typ, typWinkel);
    EXPECT_EQ(list().at(1).typ, typAnzahl);
    EXPECT_EQ(vertexCount(list().at(1)), 4);
    ASSERT_EQ(form->ListView1->model()->rowCount(), 2);
    const QString rows = result(0, 0) + "|" + result(0, 1) + "|" + result(0, 2) + "|" +
                         result(0, 3) + "|" + result(0, 4) + "\n" + result(1, 0) + "|" +
                         result(1, 1) + "|" + result(1, 2) + "|" + result(1, 3) + "|" +
                         result(1, 4);
    EXPECT_EQ(rows, QStringLiteral("Winkel|Dach|||90.0000\nAnzahl|Dosen|4||"));
    // Both buttons carry their hints and icons like the others.
    for (const char* name : {"WinkelBtn", "AnzahlBtn"}) {
        auto* b = form->findChild<QToolButton*>(QLatin1String(name));
        EXPECT_FALSE(b->toolTip().isEmpty()) << name;
        EXPECT_FALSE(b->icon().pixmap(24, 24).toImage().isNull()) << name;
    }
}

TEST_F(ToolsTest, ContextMenuFixesAPolygonCornerAndIsInEnglishTooWithTheTable) {
    // The shipped table: the menu speaks English.
    form.reset();
    QFile::remove(dir.filePath(QStringLiteral("translate.dat")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                            dir.filePath(QStringLiteral("translate.dat"))));
    form = std::make_unique<TMainForm>(config);
    form->show();
    Telemente& p = test::addElement(list(), typPolygon, {}, {});
    for (Pt q : {Pt{100, 100}, Pt{300, 100}, Pt{300, 250}, Pt{100, 250}, Pt{100, 100}})
        list().appendVertex(p, q.x, q.y);
    form->PaintBox1Paint();
    tool("ZeigerBtn");
    QStringList seen;
    // On an edge: insert a point there.
    EXPECT_TRUE(contextMenu(200, 102, [&](QMenu& m) {
        seen = entries(m);
        QTest::keyClick(&m, Qt::Key_Down);
        QTest::keyClick(&m, Qt::Key_Return);
    }));
    EXPECT_EQ(seen.join(QLatin1Char('|')),
              QStringLiteral("Insert point|-Delete point|Edit label...|Delete"));
    EXPECT_EQ(
        vertices(list().at(0)),
        (std::vector<Pt>{{100, 100}, {200, 100}, {300, 100}, {300, 250}, {100, 250}, {100, 100}}));
    // On a corner: delete it (the first entry a key reaches is the enabled one).
    EXPECT_TRUE(contextMenu(301, 251, [&](QMenu& m) {
        seen = entries(m);
        QTest::keyClick(&m, Qt::Key_Down);
        QTest::keyClick(&m, Qt::Key_Return);
    }));
    EXPECT_EQ(seen.join(QLatin1Char('|')),
              QStringLiteral("-Insert point|Delete point|Edit label...|Delete"));
    EXPECT_EQ(vertices(list().at(0)),
              (std::vector<Pt>{{100, 100}, {200, 100}, {300, 100}, {100, 250}, {100, 100}}));
    EXPECT_EQ(result(0, 3), QStringLiteral("15000.0000")); // the list follows at once
    // Escape closes the menu and changes nothing; empty space opens none.
    EXPECT_TRUE(contextMenu(200, 102, [&](QMenu& m) { QTest::keyClick(&m, Qt::Key_Escape); }));
    EXPECT_EQ(vertexCount(list().at(0)), 5);
    EXPECT_FALSE(contextMenu(600, 400, [&](QMenu& m) { m.close(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(ToolsTest, CtrlAndTheWheelZoomAboutTheMousePlainWheelScrolls) {
    dib pic;
    makeWhitePicture(pic, 1000, 800);
    form->document().replacePicture(pic);
    form->PaintBox1Paint();
    const QPoint at(237, 151);
    const Pt under = form->currentView().toPicture(at.x(), at.y());
    wheel(at, 120, Qt::ControlModifier);
    EXPECT_EQ(form->zoomed->value(), 125);
    View v = form->currentView();
    EXPECT_NEAR(v.X(under.x), at.x(), 1);
    EXPECT_NEAR(v.Y(under.y), at.y(), 1);
    wheel(at, 60, Qt::ControlModifier); // half a notch waits for the other half
    EXPECT_EQ(form->zoomed->value(), 125);
    wheel(at, 60, Qt::ControlModifier);
    EXPECT_EQ(form->zoomed->value(), 156);
    wheel(at, -240, Qt::ControlModifier);
    EXPECT_EQ(form->zoomed->value(), 100);
    v = form->currentView();
    EXPECT_NEAR(v.X(under.x), at.x(), 1);
    const int before = form->ScrollBar2->value();
    wheel(at, -120, Qt::NoModifier); // without Ctrl it scrolls as it always did
    EXPECT_EQ(form->zoomed->value(), 100);
    EXPECT_EQ(form->ScrollBar2->value(), before + 20);
}

TEST_F(ToolsTest, MiddleButtonPansWhileDrawingAndDragsScrollAtTheEdge) {
    tool("PolygonBtn");
    dialogs.labelOk = false;
    click(50, 50);
    click(150, 50);
    send(QEvent::MouseButtonPress, Qt::MiddleButton, 300, 300);
    send(QEvent::MouseMove, Qt::NoButton, 260, 280, Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, Qt::MiddleButton, 260, 280);
    EXPECT_EQ(form->ScrollBar1->value(), 40);
    EXPECT_EQ(form->ScrollBar2->value(), 20);
    EXPECT_EQ(vertexCount(list().at(0)), 2); // still in progress, nothing added
    click(150, 150);                         // where the panned view shows picture point (190, 170)
    click(0, 0, Qt::RightButton);
    EXPECT_EQ(vertices(list().at(0)), (std::vector<Pt>{{50, 50}, {150, 50}, {190, 170}, {50, 50}}));

    // Dragging a corner to the right edge: the view scrolls on and the corner follows.
    form->ScrollBar1->setValue(0);
    form->ScrollBar2->setValue(0);
    tool("ZeigerBtn");
    click(100, 50); // select the polygon on its top edge
    ASSERT_TRUE(list().at(0).selected);
    const int right = form->PaintBox1->width() - 3;
    send(QEvent::MouseButtonPress, Qt::LeftButton, 190, 170); // the corner (190, 170)
    send(QEvent::MouseMove, Qt::NoButton, right, 170, Qt::LeftButton);
    EXPECT_TRUE(form->edgeScrolling());
    EXPECT_EQ(vertexAt(list().at(0), 2).x, right);
    form->edgeScrollTick();
    form->edgeScrollTick();
    const int scrolled = form->ScrollBar1->value();
    EXPECT_EQ(scrolled, 2 * (kEdgeMargin - 2));
    EXPECT_EQ(vertexAt(list().at(0), 2).x, right + scrolled);        // still under the mouse
    send(QEvent::MouseMove, Qt::NoButton, 300, 170, Qt::LeftButton); // back inside: it stops
    EXPECT_FALSE(form->edgeScrolling());
    send(QEvent::MouseButtonRelease, Qt::LeftButton, 300, 170);
    EXPECT_EQ(vertexAt(list().at(0), 2).x, 300 + scrolled);
    // A move without a drag never scrolls.
    send(QEvent::MouseMove, Qt::NoButton, right, 170, Qt::NoButton);
    EXPECT_FALSE(form->edgeScrolling());
}

} // namespace
} // namespace pm
