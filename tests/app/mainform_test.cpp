/*
 * Checks that the main window and its dialogs keep their designed layout and behaviour. This
 * covers the white start picture, control ranges, header and menu texts, tool buttons, number
 * formatting under a comma locale, quitting, the scale and slope dialogs, the left/right Ctrl
 * tracker and the conversion of pipe-separated file filters. The fixture gives every form a config
 * rooted in its own temporary directory and routes messages and dialogs to fakes, so tests read
 * what was asked or shown instead of waiting on real windows. The dialog tests build the three
 * dialog forms themselves and drive them through QtDialogService. Each modal dialog is closed from
 * a zero-delay timer that fires inside its event loop.
 */
#include "app/mainform.h"
#include "app/qtext.h"
#include "app/widgets.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace pm {
namespace {

class MainFormTest : public testing::Test {
protected:
    void SetUp() override {
        // Without a valid temporary directory the isolated config has nowhere to live, so the test
        // stops before any form is built.
        ASSERT_TRUE(dir.isValid());
        config = test::isolatedConfig(dir);
        // The config keeps only pointers to the fakes; as fixture members they outlive every form
        // a test creates.
        config.messages = &msgs;
        config.dialogs = &dialogs;
    }
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeDialogs dialogs;
    AppConfig config;
};

TEST_F(MainFormTest, StartsWithWhitePictureEmptyListAndDesignedControls) {
    TMainForm form(config);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tervalo Picmetra 1.0"));
    // The menu bar's own height is subtracted, so 555 is checked as the client height whatever
    // height the style gives the menu.
    EXPECT_EQ(form.height() - form.menuBar()->height(), 555); // client area below the menu
    EXPECT_EQ(form.width(), 904);

    const dib& di = form.document().di;
    ASSERT_NE(di.poi, nullptr);
    EXPECT_EQ(dibwidth(di), 320);
    EXPECT_EQ(dibheight(di), 320);
    EXPECT_EQ(dibbitcount(di), 24);
    // bytew is the length of one stored row, so this spans all 320 rows including any padding at
    // row ends; no zero byte and every byte 255 means every pixel is white.
    const std::size_t bytes = std::size_t(di.bytew) * 320;
    EXPECT_EQ(std::memchr(di.poi, 0, bytes), nullptr);
    EXPECT_EQ(std::count(di.poi, di.poi + bytes, 255), std::ptrdiff_t(bytes));

    EXPECT_EQ(form.document().elemente.count(), 0);
    EXPECT_EQ(form.document().scale.mas1, 1.0);
    EXPECT_EQ(form.document().scale.mas2, 1.0);
    EXPECT_EQ(form.WidthEd->value(), 2.0);
    EXPECT_EQ(form.PfeillangEd->value(), 30.0);
    EXPECT_EQ(form.zoomed->value(), 100);
    EXPECT_EQ(form.zoomed->minimum(), 10);
    EXPECT_EQ(form.zoomed->maximum(), 30000);
    EXPECT_EQ(form.zoomed->singleStep(), 10);
    // Both scrollbars share one range, so panning works alike across and down.
    for (QScrollBar* s : {form.ScrollBar1, form.ScrollBar2}) {
        EXPECT_EQ(s->minimum(), -10000);
        EXPECT_EQ(s->maximum(), 10000);
        EXPECT_EQ(s->singleStep(), 10);
        EXPECT_EQ(s->pageStep(), 50);
    }
    EXPECT_TRUE(form.ShowPicCheck->isChecked());
    EXPECT_EQ(form.ListView1->width(), 280);
    QStringList headers;
    // Five columns; reading more would return empty header data and spoil the joined string.
    for (int c = 0; c < 5; ++c)
        headers << form.ListView1->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers.join(QLatin1Char('|')),
              QStringLiteral("Typ|Bezeichnung|Länge/Umfang|Flächeninhalt|Winkel"));

    QStringList menus;
    for (QAction* a : form.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus.join(QLatin1Char('|')),
              QStringLiteral("Datei|Bearbeiten|Einstellungen|Ansicht|Maßstab|Sprache|Hilfe"));
    EXPECT_FALSE(form.action(QStringLiteral("LinienalsSVGspeichern1"))->isVisible());
    EXPECT_EQ(form.action(QStringLiteral("Lschen1"))->shortcut(), QKeySequence(Qt::Key_Delete));

    // Ten tool buttons of 31 x 31 and the angle and count tools, none down at start.
    QStringList names;
    // buttons() returns the buttons in the order they were added to the group, which the joined
    // name string fixes.
    for (QAbstractButton* b : form.tools->buttons()) {
        names << b->objectName();
        EXPECT_EQ(b->size(), QSize(31, 31));
    }
    EXPECT_EQ(names.join(QLatin1Char(' ')),
              QStringLiteral("ZeigerBtn HandBtn DimensionBtn StreckeBtn PolygonBtn RectBtn "
                             "CircleBtn SchraegBtn massstabBtn TextBtn WinkelBtn AnzahlBtn"));
    EXPECT_EQ(form.tools->checkedButton(), nullptr);
    // Clicking the pressed tool a second time leaves it down instead of toggling it off.
    form.findChild<QToolButton*>(QStringLiteral("RectBtn"))->click();
    form.findChild<QToolButton*>(QStringLiteral("RectBtn"))->click(); // stays down
    EXPECT_EQ(form.tools->checkedButton()->objectName(), QStringLiteral("RectBtn"));
}

TEST_F(MainFormTest, NumbersUseAPointUnderAGermanLocale) {
    // scripts/deps generates the locale.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // Formatting 2.5 before any form exists proves the C library honours the comma locale, so the
    // point seen at the end must come from constructing TMainForm.
    char comma[16];
    std::snprintf(comma, sizeof comma, "%.1f", 2.5);
    ASSERT_STREQ(comma, "2,5"); // the locale really uses a comma
    // Qt's default locale is German as well, so the points expected in the spin boxes below come
    // from the form, not from the defaults.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TMainForm form(config);
    EXPECT_EQ(form.WidthEd->text(), QStringLiteral("2.0"));
    EXPECT_EQ(form.PfeillangEd->text(), QStringLiteral("30.00"));
    // PixelEd shows four decimals, so 1234.5 reads 1234.5000.
    form.massstabForm->PixelEd->setValue(1234.5);
    EXPECT_EQ(form.massstabForm->PixelEd->text(), QStringLiteral("1234.5000"));
    EXPECT_EQ(QString::number(0.5), QStringLiteral("0.5"));
    char buf[32];
    // The same call as above now yields a point: constructing the form changed the C numeric
    // locale for the whole process.
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    EXPECT_STREQ(buf, "2.5");
}

TEST_F(MainFormTest, ClosingAsksNothingAndReleasesEverything) {
    auto* form = new TMainForm(config);
    form->show();
    ElementList& list = form->document().elemente;
    // Three polygons, one selected and copied, give the form unsaved data it could warn about;
    // quitting must still ask and show nothing.
    for (int i = 0; i < 3; ++i) {
        Telemente* e = list.append();
        e->typ = typPolygon;
        list.appendVertex(*e, 1, 2);
        storename(e->name, u"Fläche");
    }
    list.GetObject(0)->selected = true;
    list.copySelectedToKopie();
    form->action(QStringLiteral("Beenen1"))->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(msgs.asked.empty());
    EXPECT_TRUE(msgs.shown.empty());
    // The form was made with new so it can be destroyed here, after the quit action has only
    // hidden it.
    delete form; // the sanitizer build fails on anything left behind
}

TEST_F(MainFormTest, NumerischTakesTheDialogValues) {
    TMainForm form(config);
    // The fake scale dialog answers 200 pixels equal 50 mm, with the display option switched off.
    dialogs.typed = {200, 50, u"mm", false};
    form.action(QStringLiteral("Numerisch1"))->trigger();
    EXPECT_EQ(dialogs.scaleShown, 1);
    // The dialog was opened with the display option on, its state before the test changed it.
    EXPECT_TRUE(dialogs.seen.anzeigen);
    EXPECT_EQ(form.document().scale.mas1, 200);
    EXPECT_EQ(form.document().scale.mas2, 50);
    EXPECT_EQ(form.document().scale.einh, u"mm");
    // The false display option returned by the dialog is carried into the menu mark.
    EXPECT_FALSE(form.action(QStringLiteral("Anzeigen1"))->isChecked());
}

TEST_F(MainFormTest, ResultsListFollowsItsMenuMark) {
    TMainForm form(config);
    form.show();
    QAction* a = form.action(QStringLiteral("Ergebnisslisteanzeigen1"));
    EXPECT_TRUE(form.ListView1->isVisible());
    // Each trigger toggles the list: visible, hidden, visible again.
    a->trigger();
    EXPECT_FALSE(form.ListView1->isVisible());
    a->trigger();
    EXPECT_TRUE(form.ListView1->isVisible());
}

TEST(ScaleDialog, ShowsTheDescribedControlsAndTakesValuesHoweverClosed) {
    TmassstabForm scale;
    TNeigungForm slope;
    TBezeichnungForm label;
    // The service works only on the three forms created here, so no main window is needed.
    QtDialogService service(&scale, &slope, &label);
    EXPECT_EQ(scale.windowTitle(), QStringLiteral("Maßstab"));
    EXPECT_EQ(scale.size(), QSize(418, 180));
    EXPECT_EQ(scale.PixelEd->decimals(), 4);
    EXPECT_EQ(scale.entsprichted->decimals(), 4);
    EXPECT_TRUE(scale.PixelEd->alignment() & Qt::AlignRight);
    EXPECT_TRUE(scale.EinheitEd->isEditable());
    QStringList units;
    for (int i = 0; i < scale.EinheitEd->count(); ++i)
        units << scale.EinheitEd->itemText(i);
    EXPECT_EQ(units.join(QLatin1Char(',')),
              QStringLiteral("mm,cm,dm,m,km,Fuß,Yard,Inch,Meilen,Seemeilen"));

    // Typing a unit that begins another one keeps what was typed.
    scale.show();
    // Key clicks reach the focus widget only while its window is active.
    QApplication::setActiveWindow(&scale);
    scale.EinheitEd->setFocus();
    scale.EinheitEd->clearEditText();
    // m begins mm, the first unit in the list, yet the edit text must stay m rather than be
    // completed.
    QTest::keyClicks(scale.EinheitEd, QStringLiteral("m"));
    EXPECT_EQ(scale.EinheitEd->currentText(), QStringLiteral("m"));
    scale.hide();

    for (bool viaOk : {true, false}) {
        // showScaleDialog blocks in the dialog's event loop, so the edits are made from a
        // zero-delay timer that runs once that loop starts; the first two checks prove the passed
        // values were loaded into the controls before showing.
        QTimer::singleShot(0, &scale, [&] {
            EXPECT_EQ(scale.PixelEd->value(), 163.25);
            EXPECT_EQ(scale.EinheitEd->currentText(), QStringLiteral("Pixel"));
            // A negative value is accepted and comes back unchanged.
            scale.entsprichted->setValue(-2);
            scale.EinheitEd->setEditText(QStringLiteral("Ellen"));
            scale.CheckBox1->setChecked(false);
            if (viaOk)
                scale.BitBtn1->click();
            else
                scale.reject(); // the close box
        });
        ScaleDialogValues v{163.25, 1, u"Pixel", true};
        service.showScaleDialog(v);
        // Whether closed by OK or by the close box, all four fields come back holding what the
        // controls held.
        EXPECT_EQ(v.pixel, 163.25);
        EXPECT_EQ(v.entspricht, -2);
        EXPECT_EQ(v.einheit, u"Ellen");
        EXPECT_FALSE(v.anzeigen);
    }
}

TEST(SlopeDialog, GivesTheAngleOnlyOnOk) {
    TmassstabForm scale;
    TNeigungForm slope;
    TBezeichnungForm label;
    QtDialogService service(&scale, &slope, &label);
    EXPECT_EQ(slope.windowTitle(), QStringLiteral("Neigungswinkel eingeben"));
    QTimer::singleShot(0, &slope, [&] {
        slope.neiged->setValue(35);
        slope.OKBtn->click();
    });
    double angle = 0;
    // OK returns true and writes the spin box value, 35, into angle.
    EXPECT_TRUE(service.askSlope(angle));
    EXPECT_EQ(angle, 35);

    QTimer::singleShot(0, &slope, [&] {
        slope.neiged->setValue(50);
        QTest::keyClick(&slope, Qt::Key_Escape);
    });
    angle = 0;
    // Escape rejects: false is returned and the 50 typed is not written back, so angle keeps 0.
    EXPECT_FALSE(service.askSlope(angle));
    EXPECT_EQ(angle, 0);
}

TEST(Keyboard, TellsLeftAndRightCtrlApartByKeySymbol) {
    KeyboardTracker tracker;
    // As an application-wide filter the tracker sees events sent to any widget, here an unshown
    // target.
    qApp->installEventFilter(&tracker);
    QWidget target;
    auto send = [&](QEvent::Type type, int key, quint32 keysym) {
        // The native scan code is 0; the native virtual key carries the X11 keysym that tells the
        // two Ctrl keys apart.
        QKeyEvent e(type, key, Qt::NoModifier, 0, keysym, 0);
        QCoreApplication::sendEvent(&target, &e);
    };
    send(QEvent::KeyPress, Qt::Key_Control, 0xffe4); // Control_R
    EXPECT_TRUE(tracker.ctrlDown());
    EXPECT_FALSE(tracker.leftCtrlDown());
    send(QEvent::KeyPress, Qt::Key_Control, 0xffe3); // Control_L
    EXPECT_TRUE(tracker.leftCtrlDown());
    // Releasing the right Ctrl while the left is still down keeps ctrlDown true; only the second
    // release clears it.
    send(QEvent::KeyRelease, Qt::Key_Control, 0xffe4);
    EXPECT_TRUE(tracker.ctrlDown());
    send(QEvent::KeyRelease, Qt::Key_Control, 0xffe3);
    EXPECT_FALSE(tracker.ctrlDown());
    send(QEvent::KeyPress, Qt::Key_Alt, 0xffe9);
    EXPECT_TRUE(tracker.altDown());
    // Deactivating the application clears held modifiers, so a key released while another
    // application has focus does not stay down.
    QEvent away(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &away);
    EXPECT_FALSE(tracker.altDown());
    qApp->removeEventFilter(&tracker);
}

TEST(FileFilter, PipeListBecomesQtFilterShowingEachPatternOnce) {
    const struct {
        const char* pipe;
        const char* qt;
    } cases[] = {
        {"Alle Bilder|*.bmp;*.png|PNG|*.png", "Alle Bilder (*.bmp *.png);;PNG (*.png)"},
        {"Vermessungsprojekt (*.ver)|*.ver", "Vermessungsprojekt (*.ver)"},
        {"Measurement project (*.ver)|*.ver|CSV-Dateien (*.csv)|*.csv",
         "Measurement project (*.ver);;CSV-Dateien (*.csv)"},
        {"Bilder (*.bmp;*.png)|*.bmp;*.png", "Bilder (*.bmp;*.png)"},
        // A bracket that is not the patterns keeps them added.
        {"Projekt (neu)|*.ver", "Projekt (neu) (*.ver)"},
        {"Projekt (*.ver)|*.ver;*.VER", "Projekt (*.ver) (*.ver *.VER)"},
        {"", ""},
    };
    // Streaming c.pipe names the failing input in the assertion message.
    for (const auto& c : cases)
        EXPECT_EQ(qtFileFilter(c.pipe).toStdString(), c.qt) << c.pipe;
}

} // namespace
} // namespace pm
