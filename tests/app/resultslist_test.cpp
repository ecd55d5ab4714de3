// The results list in the real window: linked to the drawing both ways, sorted for display,
// titles that fit, the totals under it and the CSV export's options.
#include "app/mainform.h"
#include "app/resultsmodel.h"
#include "app/resultspanel.h"
#include "app/totalspanel.h"
#include "app/widgets.h"
#include "drawing/geometry.h"
#include "support/appconfig.h"
#include "support/elements.h"
#include "support/fakes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace pm {
namespace {

class ResultsListTest : public testing::Test {
protected:
    void SetUp() override {
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.dialogs = &dialogs;
        config.files = &files;
        config.keyboard = &keys;
    }
    void make() {
        form = std::make_unique<TMainForm>(config);
        form->resize(1000, 700);
        form->show();
    }
    ElementList& list() { return form->document().elemente; }
    Telemente& add(int typ, Pt p1, Pt p2, Pt p3 = {}) {
        return test::addElement(list(), typ, p1, p2, p3);
    }
    Telemente& chain(int typ, std::initializer_list<Pt> pts) {
        Telemente& e = add(typ, {}, {});
        for (const Pt& p : pts)
            list().appendVertex(e, p.x, p.y);
        return e;
    }
    // A plan: a room, a note, a wall, a second room, and sockets far off to the right.
    void plan() {
        chain(typPolygon, {{10, 10}, {110, 10}, {110, 60}, {10, 60}, {10, 10}});
        storename(add(typText, {5, 80}, {5, 80}).name, u"Notiz");
        add(typAbstand, {10, 100}, {40, 140}, {30, 150});
        chain(typPolygon, {{200, 10}, {220, 10}, {220, 20}, {200, 20}, {200, 10}});
        chain(typAnzahl, {{2500, 300}, {2520, 300}, {2540, 310}});
        form->PaintBox1Paint();
    }
    QTreeView* view() { return form->ListView1; }
    void clickRow(int row, Qt::KeyboardModifiers mods = {}) {
        const QRect r = view()->visualRect(view()->model()->index(row, 0));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, mods, r.center());
    }
    std::vector<int> selectedElements() {
        std::vector<int> out;
        for (int i = 0; i < list().count(); ++i)
            if (list().at(i).selected)
                out.push_back(i);
        return out;
    }
    std::vector<int> selectedRows() {
        std::vector<int> out;
        for (const QModelIndex& i : view()->selectionModel()->selectedRows())
            out.push_back(i.row());
        std::sort(out.begin(), out.end());
        return out;
    }
    QString cell(int row, int column) {
        return view()->model()->index(row, column).data().toString();
    }

    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeDialogs dialogs;
    test::FakeFiles files;
    test::FakeKeyboard keys;
    AppConfig config;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ResultsListTest, RowsAndDrawingSelectEachOther) {
    make();
    plan();
    ASSERT_EQ(view()->model()->rowCount(), 4); // the note has no row
    // Rows select their elements; Ctrl adds, Shift extends.
    const struct {
        int row;
        Qt::KeyboardModifiers mods;
        std::vector<int> elements;
    } clicks[] = {
        {1, Qt::NoModifier, {2}},
        {2, Qt::ControlModifier, {2, 3}},
        {0, Qt::ShiftModifier, {0, 2, 3}}, // from the last row clicked
        {0, Qt::ControlModifier, {2, 3}},
    };
    for (const auto& c : clicks) {
        clickRow(c.row, c.mods);
        EXPECT_EQ(selectedElements(), c.elements) << c.row;
    }
    // The selected elements show their handles in the drawing.
    const View v = form->currentView();
    const QRgb mark = form->bit().pixel(int(v.X(10)) + 4, int(v.Y(100)));
    EXPECT_EQ(mark & 0xFFFFFF, 0x000000u); // the black outer square of p1's mark

    // An element in view leaves the view where it is; one off screen is brought into view.
    clickRow(0);
    EXPECT_EQ(form->currentView().h, 0);
    EXPECT_EQ(form->currentView().v, 0);
    ASSERT_FALSE(QRect(QPoint(), form->PaintBox1->size()).contains(int(v.X(2520)), int(v.Y(300))));
    clickRow(3);
    EXPECT_EQ(selectedElements(), std::vector<int>{4});
    const View moved = form->currentView();
    for (int k = 0; k < 3; ++k) {
        const Tvert& t = vertexAt(list().at(4), k);
        EXPECT_TRUE(
            QRect(QPoint(), form->PaintBox1->size()).contains(int(moved.X(t.x)), int(moved.Y(t.y))))
            << k;
    }
    // Selecting on the drawing selects the rows.
    form->ScrollBar1->setValue(0);
    form->ScrollBar2->setValue(0);
    form->findChild<QToolButton*>(QStringLiteral("ZeigerBtn"))->click();
    form->PaintBox1MouseDown(MouseButton::Left, 60, 10); // the first room's top edge
    form->PaintBox1MouseUp(MouseButton::Left, 60, 10);
    EXPECT_EQ(selectedElements(), std::vector<int>{0});
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
    form->PaintBox1MouseDown(MouseButton::Left, 600, 600); // nothing there
    form->PaintBox1MouseUp(MouseButton::Left, 600, 600);
    EXPECT_TRUE(selectedRows().empty());
}

TEST_F(ResultsListTest, DeleteAndDoubleClickWorkOnTheRows) {
    make();
    plan();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    clickRow(1);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_EQ(list().count(), 4);
    EXPECT_EQ(list().at(2).typ, typPolygon); // the wall is gone
    EXPECT_EQ(view()->model()->rowCount(), 3);

    dialogs.labelTyped = u"Bad";
    const QRect r = view()->visualRect(view()->model()->index(1, 0));
    // A double click arrives as a press and release, then the double click.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(dialogs.labelsSeen.size(), 1u);
    EXPECT_EQ(labelOf(list().at(2)), u"Bad");
    EXPECT_EQ(cell(1, 1), QStringLiteral("Bad"));
    EXPECT_EQ(labelOf(list().at(0)), u""); // only that row's element
}

TEST_F(ResultsListTest, UndoingADeleteFromTheListSelectsWhatWasDeleted) {
    make();
    plan();
    list().at(0).selected = true; // as a project may open
    form->document().history.reset();
    form->PaintBox1Paint();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    clickRow(1); // the wall alone
    ASSERT_EQ(selectedElements(), std::vector<int>{2});
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_EQ(list().count(), 4);
    form->action(QStringLiteral("Rckgngig1"))->trigger();
    ASSERT_EQ(list().count(), 5);
    // The wall comes back selected; the room picked before it stays unselected, so a second
    // Delete takes the wall again and nothing else.
    EXPECT_EQ(selectedElements(), std::vector<int>{2});
    EXPECT_EQ(selectedRows(), std::vector<int>{1});
}

TEST_F(ResultsListTest, TitlesSortTheDisplayOnly) {
    make();
    plan();
    QHeaderView* header = view()->header();
    const QPoint lengthTitle(header->sectionViewportPosition(colLaenge) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, lengthTitle);
    // Ascending by length: the count (3 markers), the small room (60), the wall (50)...
    QStringList lengths;
    for (int r = 0; r < 4; ++r)
        lengths << cell(r, colLaenge);
    EXPECT_EQ(lengths.join(QLatin1Char(' ')), QStringLiteral("3 50.0000 60.0000 300.0000"));
    EXPECT_EQ(list().at(0).typ, typPolygon); // the elements keep their order
    EXPECT_EQ(list().at(4).typ, typAnzahl);
    clickRow(2); // the small room, by the sorted display
    EXPECT_EQ(selectedElements(), std::vector<int>{3});
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, lengthTitle);
    EXPECT_EQ(cell(0, colLaenge), QStringLiteral("300.0000"));
    EXPECT_EQ(selectedElements(), std::vector<int>{3}); // the selection stays with it
    EXPECT_EQ(selectedRows(), std::vector<int>{1});
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, lengthTitle);
    EXPECT_EQ(cell(0, colTyp), QStringLiteral("Polygon")); // back to the element order
    EXPECT_EQ(cell(3, colTyp), QStringLiteral("Anzahl"));
}

TEST_F(ResultsListTest, ColumnTitlesAreNeverCutOffInEitherLanguage) {
    for (bool english : {false, true}) {
        if (english)
            ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                                    dir.filePath(QStringLiteral("translate.dat"))));
        else
            config.progpath = dir.filePath(QStringLiteral("none")); // no table: German
        make();
        plan();
        for (QTreeView* v : {view(), form->resultsPanel->totals->view}) {
            QHeaderView* h = v->header();
            for (int c = 0; c < v->model()->columnCount(); ++c) {
                EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c))
                    << english << " "
                    << v->model()->headerData(c, Qt::Horizontal).toString().toStdString();
            }
        }
        EXPECT_EQ(view()->width(), 280);
        EXPECT_GE(view()->columnWidth(colFlaeche), 75);
        config.progpath = dir.path();
    }
}

TEST_F(ResultsListTest, TotalsPerKindInTheUnitUnderTheList) {
    make();
    TotalsPanel* totals = form->resultsPanel->totals;
    form->PaintBox1Paint();
    EXPECT_FALSE(totals->isVisible()); // nothing measured, no totals
    plan();
    chain(typAnzahl, {{5, 5}, {6, 6}});
    form->document().scale = {2, 1, u"m"};
    form->PaintBox1Paint();
    ASSERT_TRUE(totals->isVisible());
    EXPECT_GT(totals->geometry().top(), view()->geometry().bottom());
    QAbstractItemModel* m = totals->view->model();
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->index(r, 0).data().toString() + "|" + m->index(r, 1).data().toString();
    EXPECT_EQ(rows.join(QLatin1Char('\n')), QStringLiteral("Polygon|2\n"
                                                           "    Länge/Umfang|180.0000 m\n"
                                                           "    Flächeninhalt|1300.0000 m²\n"
                                                           "Abstand|1\n"
                                                           "    Länge/Umfang|25.0000 m\n"
                                                           "Anzahl|2\n"
                                                           "    Marken|5"));
    EXPECT_TRUE(m->index(0, 0).data(Qt::FontRole).value<QFont>().bold()); // the kinds stand out
    // Every line is shown without a scroll bar of its own.
    EXPECT_GE(totals->view->viewport()->height(), 7 * totals->view->sizeHintForRow(0));
    // ... and the sums fit the list's width, with no scroll bar sideways either.
    EXPECT_LE(totals->view->header()->length(), totals->view->viewport()->width());
    EXPECT_FALSE(totals->view->horizontalScrollBar()->isVisible());
    // In a short window the list keeps at least half the column and the totals scroll.
    auto* panel = form->resultsPanel;
    for (int height : {260, 700}) {
        form->resize(1000, height);
        QApplication::processEvents();
        const int shown = totals->view->viewport()->height();
        const bool all = shown >= 7 * totals->view->sizeHintForRow(0);
        EXPECT_EQ(all, height == 700) << height;
        EXPECT_EQ(totals->view->verticalScrollBar()->maximum() > 0, !all) << height;
        EXPECT_LE(totals->height(), panel->height() / 2 + 1) << height;
        EXPECT_GE(view()->height(), totals->height()) << height;
    }
    list().removeAll();
    form->PaintBox1Paint();
    EXPECT_FALSE(totals->isVisible());
}

// Choosing a language renames the kinds in the totals at once, as in the list above them.
TEST_F(ResultsListTest, TotalsSpeakTheLanguageChosenAtOnce) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                            dir.filePath(QStringLiteral("translate.dat"))));
    make(); // no language stored: English
    plan();
    QAbstractItemModel* m = form->resultsPanel->totals->view->model();
    const struct {
        const char* command;
        QStringList shown, notShown;
    } steps[] = {{"Deutsch1", {"Abstand", "Anzahl"}, {"Distance", "Count"}},
                 {"English1", {"Distance", "Count"}, {"Abstand", "Anzahl"}}};
    for (const auto& step : steps) {
        form->action(QLatin1String(step.command))->trigger();
        QStringList names;
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->index(r, 0).data().toString().trimmed();
        for (const QString& n : step.shown)
            EXPECT_TRUE(names.contains(n))
                << step.command << ": " << names.join(u'|').toStdString();
        for (const QString& n : step.notShown)
            EXPECT_FALSE(names.contains(n))
                << step.command << ": " << names.join(u'|').toStdString();
    }
}

TEST_F(ResultsListTest, CsvExportOffersTotalsSemicolonAndByteOrderMark) {
    make();
    plan();
    files.next = dir.filePath(QStringLiteral("r.csv")).toStdString();
    dialogs.csvTyped = {true, ';', true};
    form->action(QStringLiteral("MessergebnissealsCSVDateiexportieren1"))->trigger();
    EXPECT_EQ(dialogs.csvAsked, 1);
    EXPECT_EQ(dialogs.csvSeen.separator, ','); // the described layout first
    QFile f(QString::fromStdString(files.next));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    f.close();
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFTyp;Bezeichnung;")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("Polygon;Σ 2;360.0000;5200.0000;;Pixel\r\n")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("Anzahl;Σ 1;3;;;\r\n")) << csv.toStdString();

    // The choice is offered again next time; cancelling it writes nothing.
    dialogs.csvOk = false;
    ASSERT_TRUE(QFile::remove(QString::fromStdString(files.next)));
    form->action(QStringLiteral("MessergebnissealsCSVDateiexportieren1"))->trigger();
    EXPECT_TRUE(dialogs.csvSeen.totals);
    EXPECT_EQ(dialogs.csvSeen.separator, ';');
    EXPECT_FALSE(QFile::exists(QString::fromStdString(files.next)));
    EXPECT_TRUE(msgs.shown.empty());

    // ... also in the next session.
    form.reset();
    dialogs.csvSeen = {};
    make();
    plan();
    form->action(QStringLiteral("MessergebnissealsCSVDateiexportieren1"))->trigger();
    EXPECT_TRUE(dialogs.csvSeen.totals);
    EXPECT_EQ(dialogs.csvSeen.separator, ';');
    EXPECT_TRUE(dialogs.csvSeen.bom);
}

} // namespace
} // namespace pm
