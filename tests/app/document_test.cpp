// The document in the real main window: undo and redo from the menu, Save with the project's
// name, the caption, the questions before unsaved work goes, the calibration kept in the
// project, the autosave and its recovery, the recently opened files.
#include "app/mainform.h"
#include "app/qtext.h"
#include "app/widgets.h"
#include "results/projectext.h"
#include "results/projectfile.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pm {
namespace {

// Each test gets a fresh temporary directory, an application config confined to it, fakes that
// stand in for message boxes, dialogs, file choosers and the keyboard, and a 400 x 200 yellow
// picture, plan.png. Tests set a fake's answer first and then run the command that will ask for
// it.
class DocumentTest : public testing::Test {
protected:
    // Runs before every test: the config is built first and the fakes are hooked in afterwards, so
    // every window made later by make() sees them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Built from the temporary directory, the same tree under which autosaveFolder() looks for
        // autosaved projects.
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.dialogs = &dialogs;
        config.files = &files;
        config.keyboard = &keys;
        // 400 pixels wide on purpose: several tests tell that this picture was opened by checking
        // dibwidth == 400, while the window's picture before any open is 320 wide.
        QImage img(400, 200, QImage::Format_RGB32);
        img.fill(Qt::yellow);
        picture = dir.filePath(QStringLiteral("plan.png"));
        ASSERT_TRUE(img.save(picture));
    }
    // Shown, painted, recovery offered and the command line's file opened.
    std::unique_ptr<TMainForm> make() {
        // Each call builds a new window from the fixture's config, so changes made to config
        // between calls (such as config.arguments) reach only the windows made afterwards.
        auto f = std::make_unique<TMainForm>(config);
        f->show();
        // Polls until startup has finished; a timeout is only an EXPECT failure, so the window is
        // still returned and the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->startupDone(); }));
        return f;
    }
    // A press followed by a release at the same point, sent straight to the drawing area in its
    // own coordinates. The press reports the button as held and the release reports none, as real
    // mouse events do.
    void click(TMainForm& f, int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The global position is mapped from the widget, so code that reads either position
            // gets a matching point.
            QMouseEvent e(t, QPointF(x, y), f.PaintBox1->mapToGlobal(QPointF(x, y)), b,
                          t == QEvent::MouseButtonPress ? Qt::MouseButtons(b) : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(f.PaintBox1, &e);
        }
    }
    // Presses at `from`, moves there in three steps and releases at `to`, all with the left
    // button.
    void drag(TMainForm& f, QPoint from, QPoint to) {
        auto send = [&](QEvent::Type t, QPoint p, Qt::MouseButtons held) {
            QMouseEvent e(t, QPointF(p), f.PaintBox1->mapToGlobal(QPointF(p)), Qt::LeftButton, held,
                          Qt::NoModifier);
            QApplication::sendEvent(f.PaintBox1, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // QPoint divided by an int rounds. From (20,50) to (60,90) the moves land on (33,63),
        // (47,77) and (60,90), so the last move already reaches the release point.
        for (int k = 1; k <= 3; ++k)
            send(QEvent::MouseMove, from + (to - from) * k / 3, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // The button is found by its object name, and clicking it selects that tool for the next
    // clicks on the drawing area.
    void tool(TMainForm& f, const char* name) {
        f.findChild<QToolButton*>(QLatin1String(name))->click();
    }
    // Two clicks with the rectangle tool give a 100 x 60 pixel rectangle; by default its corners
    // are (20,20) and (120,80).
    void rectangle(TMainForm& f, int x = 20, int y = 20) {
        tool(f, "RectBtn");
        click(f, x, y);
        click(f, x + 100, y + 60);
    }
    // The undo and redo actions are looked up by object name; their texts name the step they would
    // take, or stand alone when there is none.
    QString undoText(TMainForm& f) { return f.action(QStringLiteral("Rckgngig1"))->text(); }
    QString redoText(TMainForm& f) { return f.action(QStringLiteral("Wiederholen1"))->text(); }
    void trigger(TMainForm& f, const char* name) { f.action(QLatin1String(name))->trigger(); }
    QString path(const char* name) { return dir.filePath(QLatin1String(name)); }
    // Only .ver files here count as autosaves; autosaved() lists them.
    QString autosaveFolder() {
        return dir.filePath(QStringLiteral("data/Tervalo/Picmetra/autosave"));
    }
    QStringList autosaved() {
        return QDir(autosaveFolder()).entryList({QStringLiteral("*.ver")}, QDir::Files);
    }

    // Declared first, so it is destroyed last, after the config and the fakes. Windows are local
    // to each test and are gone before that.
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeDialogs dialogs;
    test::FakeFiles files;
    test::FakeKeyboard keys;
    // Holds the addresses of the four fakes above, which live as long as the fixture does.
    AppConfig config;
    QString picture;
};

TEST_F(DocumentTest, UndoAndRedoNameWhatTheyTakeAndAreDisabledWithNothing) {
    auto f = make();
    // An empty history: the plain label, with no step name after it.
    EXPECT_EQ(undoText(*f), QStringLiteral("Rückgängig"));
    EXPECT_FALSE(f->action(QStringLiteral("Rckgngig1"))->isEnabled());
    EXPECT_FALSE(f->action(QStringLiteral("Wiederholen1"))->isEnabled());
    // The label the fake dialog gives when the rectangle is finished; the check at the end shows
    // it comes back with redo.
    dialogs.labelTyped = u"Tür";
    rectangle(*f);
    ASSERT_EQ(f->document().elemente.count(), 1);
    EXPECT_EQ(undoText(*f), QStringLiteral("Rückgängig: Rechteck messen"));
    EXPECT_TRUE(f->action(QStringLiteral("Rckgngig1"))->isEnabled());

    tool(*f, "ZeigerBtn");
    drag(*f, {20, 50}, {60, 90}); // by the left edge
    // Moving a whole element is one step, whatever the number of mouse moves in between.
    EXPECT_EQ(undoText(*f), QStringLiteral("Rückgängig: Verschieben"));
    // The drag ran from x 20 to x 60, so the left edge moves by 40, from 20 to 60.
    EXPECT_EQ(f->document().elemente.at(0).x1, 60);

    // The first undo takes back the move and the second takes back the rectangle, so redo then
    // offers the move's name.
    trigger(*f, "Rckgngig1");
    EXPECT_EQ(f->document().elemente.at(0).x1, 20);
    EXPECT_EQ(redoText(*f), QStringLiteral("Wiederholen: Verschieben"));
    trigger(*f, "Rckgngig1");
    EXPECT_EQ(f->document().elemente.count(), 0);
    EXPECT_EQ(f->ListView1->model()->rowCount(), 0) << "the results list follows";
    EXPECT_FALSE(f->action(QStringLiteral("Rckgngig1"))->isEnabled());
    // The two redos replay the steps in their order: first the rectangle with its label, then the
    // move to 60.
    trigger(*f, "Wiederholen1");
    trigger(*f, "Wiederholen1");
    ASSERT_EQ(f->document().elemente.count(), 1);
    EXPECT_EQ(f->document().elemente.at(0).x1, 60);
    EXPECT_EQ(labelOf(f->document().elemente.at(0)), u"Tür");
    EXPECT_FALSE(f->action(QStringLiteral("Wiederholen1"))->isEnabled());
}

TEST_F(DocumentTest, TheUsualShortcuts) {
    auto f = make();
    // Each action must carry exactly these shortcuts in this order; redo has two of them.
    const struct {
        const char* action;
        QList<QKeySequence> keys;
    } cases[] = {
        {"Bildffnen1", {QKeySequence(QStringLiteral("Ctrl+O"))}},
        {"Projektffnen1", {QKeySequence(QStringLiteral("Ctrl+Shift+O"))}},
        {"Speichern1", {QKeySequence(QStringLiteral("Ctrl+S"))}},
        {"Projektspeichern1", {QKeySequence(QStringLiteral("Ctrl+Shift+S"))}},
        {"Drucken1", {QKeySequence(QStringLiteral("Ctrl+P"))}},
        {"Kopieren1", {QKeySequence(QStringLiteral("Ctrl+C"))}},
        {"Einfgen1", {QKeySequence(QStringLiteral("Ctrl+V"))}},
        {"Rckgngig1", {QKeySequence(QStringLiteral("Ctrl+Z"))}},
        {"Wiederholen1",
         {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))}},
        {"Lschen1", {QKeySequence(Qt::Key_Delete)}},
        {"Beenen1", {QKeySequence(QStringLiteral("Ctrl+Q"))}},
    };
    // The whole list is compared, so an added or missing key sequence fails.
    for (const auto& c : cases)
        EXPECT_EQ(f->action(QLatin1String(c.action))->shortcuts(), c.keys) << c.action;
    // In the menu "Datei": "Speichern" before "Projekt speichern...", the recent files after
    // "Projekt öffnen...".
    const QList<QAction*> file = f->menuBar()->actions().first()->menu()->actions();
    // The position of an action in the "Datei" menu found by object name, or -1 when it is not
    // there.
    const auto at = [&](const QString& name) {
        for (qsizetype i = 0; i < file.size(); ++i)
            if (file[i]->objectName() == name)
                return i;
        return qsizetype(-1);
    };
    // The recent-files submenu has to come directly after "Projekt öffnen...".
    EXPECT_EQ(at(QStringLiteral("Projektffnen1")) + 1, at(QStringLiteral("Zuletztgeffnet1Action")));
    EXPECT_EQ(at(QStringLiteral("Speichern1")) + 1, at(QStringLiteral("Projektspeichern1")));
}

TEST_F(DocumentTest, SettingsScaleAndPictureAreUndoneInTheControls) {
    auto f = make();
    // Five settings are changed in a row, and each one becomes a step of its own: colour, font,
    // the results list, the numeric scale and opening the picture.
    dialogs.colorTyped = 0x0000FF;
    f->ChooseColorBtn->click();
    dialogs.fontFace = u"DejaVu Serif";
    f->FontBtn->click();
    trigger(*f, "Ergebnisslisteanzeigen1");
    dialogs.typed = {200, 50, u"mm", false};
    trigger(*f, "Numerisch1");
    files.next = picture.toStdString();
    trigger(*f, "Bildffnen1");
    EXPECT_EQ(dibwidth(f->document().di), 400);

    // Listed newest first, in the order undo takes them. Each predicate tells whether the step has
    // been undone, by checking the start state: picture 320 wide, scale 1, the list shown, Tahoma,
    // red.
    const struct {
        QString text;
        std::function<bool()> undone;
    } steps[] = {
        {QStringLiteral("Bild öffnen"), [&] { return dibwidth(f->document().di) == 320; }},
        {QStringLiteral("Maßstab"),
         [&] {
             return f->document().scale.mas1 == 1 &&
                    f->action(QStringLiteral("Anzeigen1"))->isChecked();
         }},
        {QStringLiteral("Ergebnissliste anzeigen"), [&] { return f->ListView1->isVisible(); }},
        {QStringLiteral("Schriftart"), [&] { return f->labelFont.face == u"Tahoma"; }},
        {QStringLiteral("Farbe wählen"), [&] { return f->Shape1->color() == QColor(Qt::red); }},
    };
    // For each step, undo has to name it before it runs, and the state has to change only once
    // undo has run.
    for (const auto& s : steps) {
        EXPECT_EQ(undoText(*f), QStringLiteral("Rückgängig: ") + s.text);
        EXPECT_FALSE(s.undone()) << s.text.toStdString();
        trigger(*f, "Rckgngig1");
        EXPECT_TRUE(s.undone()) << s.text.toStdString();
    }
    // Once all five are undone the document is back at its start state, so it counts as
    // unmodified.
    EXPECT_FALSE(f->isModified());
    // Five redos restore every setting; the checks cover the newest and the oldest and two in
    // between.
    for (int i = 0; i < 5; ++i)
        trigger(*f, "Wiederholen1");
    EXPECT_EQ(f->Shape1->color(), QColor(Qt::blue));
    EXPECT_EQ(f->document().scale.einh, u"mm");
    EXPECT_FALSE(f->ListView1->isVisible());
    EXPECT_EQ(dibwidth(f->document().di), 400);
}

TEST_F(DocumentTest, HoldingASpinArrowIsOneStepLettingGoStartsTheNext) {
    auto f = make();
    // These values come while the arrow is held, so all three merge into a single step.
    for (double w : {2.1, 2.2, 2.3}) // auto-repeat while the arrow is held
        f->WidthEd->setValue(w);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The release ends the hold, so the next value begins a new step.
    QApplication::sendEvent(f->WidthEd, &release);
    f->WidthEd->setValue(2.4);
    f->PfeillangEd->setValue(31);
    // Three steps in all, undone in turn: arrow length 31 back to 30, width 2.4 back to 2.3, then
    // the held run 2.3 back to 2.0.
    EXPECT_EQ(undoText(*f), QStringLiteral("Rückgängig: Pfeillänge"));
    trigger(*f, "Rckgngig1");
    EXPECT_EQ(f->PfeillangEd->value(), 30);
    EXPECT_EQ(undoText(*f), QStringLiteral("Rückgängig: Linienbreite"));
    trigger(*f, "Rckgngig1");
    EXPECT_DOUBLE_EQ(f->WidthEd->value(), 2.3);
    trigger(*f, "Rckgngig1");
    EXPECT_DOUBLE_EQ(f->WidthEd->value(), 2.0);
    // After those three undos nothing is left to undo: the starting values were never a step.
    EXPECT_FALSE(f->action(QStringLiteral("Rckgngig1"))->isEnabled());
}

TEST_F(DocumentTest, ArrowStepsThatAddUpUnroundedStillUndoAndRedo) {
    auto f = make();
    // 2.8 and the release that follows close one step; the eight arrow steps of 0.1 that come next
    // form a single new one, from 2.8 to 3.6.
    f->WidthEd->setValue(2.8);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f->WidthEd, &release); // the next hold
    for (int i = 0; i < 8; ++i)
        f->WidthEd->stepBy(1); // 3.6000000000000005 until the field reads its text
    {
        // Leaving the field reads it again, rounded, without a signal.
        const QSignalBlocker quiet(f->WidthEd);
        f->WidthEd->setValue(f->WidthEd->value());
    }
    f->PfeillangEd->setValue(12);
    // The first undo takes back the arrow length and the second takes the width back to 2.8, the
    // value before the hold.
    trigger(*f, "Rckgngig1");
    trigger(*f, "Rckgngig1");
    EXPECT_DOUBLE_EQ(f->WidthEd->value(), 2.8);
    // Redo replays the width step and then the arrow length, and the top of the undo list is the
    // arrow length again.
    trigger(*f, "Wiederholen1");
    EXPECT_EQ(redoText(*f), QStringLiteral("Wiederholen: Pfeillänge"));
    trigger(*f, "Wiederholen1");
    EXPECT_DOUBLE_EQ(f->WidthEd->value(), 3.6);
    EXPECT_EQ(f->PfeillangEd->value(), 12);
    EXPECT_EQ(undoText(*f), QStringLiteral("Rückgängig: Pfeillänge"));
}

TEST_F(DocumentTest, UndoWhileDrawingTakesTheElementInProgressOnly) {
    auto f = make();
    rectangle(*f);
    tool(*f, "PolygonBtn");
    // Three clicks with the polygon tool create a second element that is still being drawn.
    click(*f, 200, 200);
    click(*f, 260, 200);
    click(*f, 260, 260);
    ASSERT_EQ(f->document().elemente.count(), 2);
    // Undo removes only the polygon being drawn and ends the drawing; the rectangle's step stays
    // on top.
    trigger(*f, "Rckgngig1");
    EXPECT_EQ(f->document().elemente.count(), 1);
    EXPECT_FALSE(f->interaction().inlinie);
    EXPECT_EQ(undoText(*f), QStringLiteral("Rückgängig: Rechteck messen"));
}

TEST_F(DocumentTest, CaptionCarriesTheFileAndItsMark) {
    auto f = make();
    // With no project file the caption is only the program's name, and a change to the drawing
    // does not alter it.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Tervalo Picmetra 1.0"));
    rectangle(*f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Tervalo Picmetra 1.0"));
    files.next = path("Grundriss.ver").toStdString();
    trigger(*f, "Projektspeichern1");
    // Once a file is saved, its name comes first; Qt replaces "[*]" with the modified mark while
    // isWindowModified() is true, and an en dash separates the name from the program.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Grundriss.ver[*] \u2013 Tervalo Picmetra 1.0"));
    EXPECT_FALSE(f->isWindowModified());
    rectangle(*f, 150, 150);
    EXPECT_TRUE(f->isWindowModified());
    trigger(*f, "Rckgngig1");
    // Undo that returns to the saved state clears the mark, and redo sets it again.
    EXPECT_FALSE(f->isWindowModified()) << "back at the saved state";
    trigger(*f, "Wiederholen1");
    EXPECT_TRUE(f->isWindowModified());

    // "Speichern" saves to the project's file without asking.
    files.next.clear();
    files.lastCaption.clear();
    trigger(*f, "Speichern1");
    EXPECT_EQ(files.lastCaption, "");
    EXPECT_FALSE(f->isWindowModified());
    ProjectData back;
    ASSERT_EQ(readProject(path("Grundriss.ver").toStdString(), back), ReadResult::Ok);
    // The file holds both rectangles, the one saved before and the one added after.
    EXPECT_EQ(back.elements.count(), 2);
    // "Projekt speichern..." still asks.
    trigger(*f, "Projektspeichern1");
    EXPECT_EQ(files.lastCaption, "Projekt speichern");
}

TEST_F(DocumentTest, SpeichernWithoutAFileAsksForOne) {
    auto f = make();
    rectangle(*f);
    files.next = path("neu.ver").toStdString();
    trigger(*f, "Speichern1");
    // With no project file yet, Speichern opens the same dialog as "Projekt speichern..." and then
    // takes that file as the project's file.
    EXPECT_EQ(files.lastCaption, "Projekt speichern");
    EXPECT_EQ(f->projectFile(), path("neu.ver"));
    EXPECT_TRUE(QFile::exists(path("neu.ver")));
    EXPECT_FALSE(f->isModified());
}

// Every command that would lose unsaved work, with every answer.
TEST_F(DocumentTest, UnsavedWorkIsNotLostWithoutAQuestion) {
    // A project to open, and the one being worked on.
    {
        // A second project, saved with line width 7, so that the "open project" command can be
        // seen to have gone through.
        auto other = make();
        other->WidthEd->setValue(7);
        files.next = path("other.ver").toStdString();
        trigger(*other, "Projektspeichern1");
    }
    // Each command comes with a check that tells whether it went through.
    const struct {
        const char* name;
        std::function<void(TMainForm&)> command;
        std::function<bool(TMainForm&)> done; // the command went through
    } commands[] = {
        {"close", [](TMainForm& f) { f.close(); }, [](TMainForm& f) { return !f.isVisible(); }},
        {"Linien Neu", [&](TMainForm& f) { trigger(f, "Neu1"); },
         [](TMainForm& f) { return f.document().elemente.count() == 0; }},
        {"open project",
         [&](TMainForm& f) {
             files.next = path("other.ver").toStdString();
             trigger(f, "Projektffnen1");
         },
         [](TMainForm& f) { return f.WidthEd->value() == 7; }},
        {"open picture",
         [&](TMainForm& f) {
             files.next = picture.toStdString();
             trigger(f, "Bildffnen1");
         },
         [](TMainForm& f) { return dibwidth(f.document().di) == 400; }},
    };
    // Four commands times three answers: twelve fresh windows, each holding one saved rectangle
    // and one unsaved rectangle.
    for (const auto& c : commands) {
        for (SaveAnswer answer : {SaveAnswer::Cancel, SaveAnswer::Discard, SaveAnswer::Save}) {
            SCOPED_TRACE(std::string(c.name) + " answered " + std::to_string(int(answer)));
            auto f = make();
            // Saving asks for this file. The commands that open something change files.next
            // themselves, and Save then writes to work.ver without asking.
            files.next = path("work.ver").toStdString();
            rectangle(*f);
            trigger(*f, "Projektspeichern1");
            rectangle(*f, 150, 150); // unsaved
            // Earlier questions are cleared, so the counts below cover only the command.
            msgs.savesAsked.clear();
            msgs.asked.clear();
            msgs.saveAnswer = answer;
            c.command(*f);
            ASSERT_EQ(msgs.savesAsked.size(), 1u);
            EXPECT_EQ(msgs.savesAsked[0].text,
                      "Es gibt ungespeicherte Änderungen. Sollen sie gespeichert werden?");
            EXPECT_TRUE(msgs.asked.empty()) << "one question is enough";
            // Only Cancel stops the command; Discard and Save both let it go ahead.
            EXPECT_EQ(c.done(*f), answer != SaveAnswer::Cancel);
            ProjectData saved;
            ASSERT_EQ(readProject(path("work.ver").toStdString(), saved), ReadResult::Ok);
            // The file holds 2 elements only after Save. Cancel and Discard leave it as first
            // saved, with 1.
            EXPECT_EQ(saved.elements.count(), answer == SaveAnswer::Save ? 2 : 1);
            if (answer == SaveAnswer::Cancel) {
                EXPECT_EQ(f->document().elemente.count(), 2);
                EXPECT_TRUE(f->isModified());
            }
        }
    }
}

TEST_F(DocumentTest, SavedWorkGoesWithoutTheSaveQuestion) {
    auto f = make();
    rectangle(*f);
    files.next = path("work.ver").toStdString();
    trigger(*f, "Projektspeichern1");
    msgs.answerYes = true;
    // The work is saved, so instead of the save question Neu asks its own yes/no question, which
    // the fake answers yes.
    trigger(*f, "Neu1"); // saved: the question to start anew, as ever
    EXPECT_TRUE(msgs.savesAsked.empty());
    ASSERT_EQ(msgs.asked.size(), 1u);
    EXPECT_EQ(msgs.asked[0].text, "Wollen Sie wirklich neu anfangen?");
    EXPECT_EQ(f->document().elemente.count(), 0);
    // Undo brings the saved drawing back, so the document is unmodified again and closing asks
    // nothing.
    trigger(*f, "Rckgngig1"); // "Linien Neu" is a step too
    EXPECT_EQ(f->document().elemente.count(), 1);
    EXPECT_FALSE(f->isModified());
    f->close();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(msgs.savesAsked.empty());
}

TEST_F(DocumentTest, TheCalibrationComesBackWithTheProject) {
    auto f = make();
    // 200 pixels to 50 mm, that is 4 pixels to the millimetre.
    dialogs.typed = {200, 50, u"mm", true};
    trigger(*f, "Numerisch1");
    rectangle(*f);
    files.next = path("kalibriert.ver").toStdString();
    trigger(*f, "Projektspeichern1");
    // Without calibration: the file is the fixed layout only.
    dialogs.typed = {1, 1, u"Pixel", true};
    trigger(*f, "Numerisch1");
    files.next = path("pixel.ver").toStdString();
    trigger(*f, "Projektspeichern1");
    ProjectData plain;
    ASSERT_EQ(readProject(path("pixel.ver").toStdString(), plain), ReadResult::Ok);
    EXPECT_TRUE(plain.extension.empty());

    auto g = make();
    files.next = path("kalibriert.ver").toStdString();
    trigger(*g, "Projektffnen1");
    EXPECT_EQ(g->document().scale.mas1, 200);
    EXPECT_EQ(g->document().scale.mas2, 50);
    EXPECT_EQ(g->document().scale.einh, u"mm");
    // Opening a project sets its calibration without marking the document as modified.
    EXPECT_FALSE(g->isModified());
    // The results list shows the calibrated values: 100 x 60 pixels is 25 x 15 mm.
    const QModelIndex length = g->ListView1->model()->index(0, 2);
    EXPECT_TRUE(g->ListView1->model()->data(length).toString().startsWith(QStringLiteral("80")))
        << g->ListView1->model()->data(length).toString().toStdString();

    // A project without calibration keeps the scale in use.
    files.next = path("pixel.ver").toStdString();
    trigger(*g, "Projektffnen1");
    EXPECT_EQ(g->document().scale.mas1, 200);
    EXPECT_EQ(g->document().scale.einh, u"mm");
}

TEST_F(DocumentTest, ADamagedExtensionIsReportedAndTheProjectOpens) {
    auto f = make();
    dialogs.typed = {200, 50, u"mm", true};
    trigger(*f, "Numerisch1");
    rectangle(*f);
    files.next = path("p.ver").toStdString();
    trigger(*f, "Projektspeichern1");
    QFile file(path("p.ver"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 6); // inside the unit name: the check no longer fits
    file.write("X");
    file.close();

    auto g = make();
    files.next = path("p.ver").toStdString();
    trigger(*g, "Projektffnen1");
    // The elements still load while the scale falls back to 1, and one warning naming the damage
    // is shown; the file is still the project's file.
    EXPECT_EQ(g->document().elemente.count(), 1);
    EXPECT_EQ(g->document().scale.mas1, 1);
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].icon, MsgIcon::Warning);
    EXPECT_NE(msgs.shown[0].text.find("beschädigt"), std::string::npos);
    EXPECT_EQ(g->projectFile(), path("p.ver"));
}

// A project from a later version carries chunks this one does not know: every save from the
// window (Speichern, Projekt speichern..., the autosave) writes them back in their order and
// byte for byte, around the calibration it does know.
TEST_F(DocumentTest, ChunksOfALaterVersionSurviveEverySaveFromTheWindow) {
    // The first payload has a NUL and two high bytes inside it; the explicit length of 13 keeps
    // them all, where a plain literal would end at the NUL.
    const ExtensionChunk first{"LAYR", std::string("two layers\0\x80\xff", 13)},
        second{"NOTE", "Aufmaß vom 3. Mai"};
    // The raw extension bytes that a file holds, compared as a whole so that order and every byte
    // count.
    auto extensionOf = [](const QString& file) {
        ProjectData back;
        EXPECT_EQ(readProject(file.toStdString(), back), ReadResult::Ok);
        return back.extension;
    };
    {
        // Written outside any window: spaeter.ver gets LAYR, SCAL and NOTE after its fixed layout,
        // and alt.ver gets the fixed layout only.
        Document doc;
        Telemente* d = doc.elemente.append();
        d->typ = typAbstand;
        d->x2 = 200;
        ASSERT_TRUE(pm::saveprojekt(
            path("spaeter.ver").toStdString(), doc.elemente, doc.di, ProjectSettings{}, {},
            writeExtension({first, scaleChunk(Scale{200, 50, u"mm"}), second})));
        ASSERT_TRUE(pm::saveprojekt(path("alt.ver").toStdString(), doc.elemente, doc.di,
                                    ProjectSettings{}));
    }
    auto f = make();
    files.next = path("spaeter.ver").toStdString();
    trigger(*f, "Projektffnen1");
    ASSERT_EQ(f->document().elemente.count(), 1);
    EXPECT_EQ(f->document().scale.einh, u"mm");

    rectangle(*f);
    dialogs.typed = {100, 1, u"m", true};
    trigger(*f, "Numerisch1");
    // The same order, with the scale chunk replaced where it stood.
    const std::string recalibrated =
        writeExtension({first, scaleChunk(Scale{100, 1, u"m"}), second});
    trigger(*f, "Speichern1");
    EXPECT_EQ(extensionOf(path("spaeter.ver")), recalibrated);
    files.next = path("kopie.ver").toStdString();
    trigger(*f, "Projektspeichern1");
    EXPECT_EQ(extensionOf(path("kopie.ver")), recalibrated);
    rectangle(*f, 200, 150);
    // The autosave carries the chunks too.
    f->autosaveNow();
    ASSERT_EQ(autosaved().size(), 1);
    EXPECT_EQ(extensionOf(QDir(autosaveFolder()).filePath(autosaved()[0])), recalibrated);
    // Back at 1 : 1 the calibration goes, the others stay.
    dialogs.typed = {1, 1, u"Pixel", true};
    trigger(*f, "Numerisch1");
    trigger(*f, "Speichern1");
    EXPECT_EQ(extensionOf(path("kopie.ver")), writeExtension({first, second}));
    EXPECT_TRUE(msgs.shown.empty());

    // They belong to their project: another one opened in the same window is saved without
    // them, as the fixed layout alone.
    files.next = path("alt.ver").toStdString();
    // Opening another project leaves the unknown chunks behind, so the next save writes an empty
    // extension.
    trigger(*f, "Projektffnen1");
    rectangle(*f);
    trigger(*f, "Speichern1");
    EXPECT_EQ(extensionOf(path("alt.ver")), "");

    // An unusable calibration is reported as damaged as before; the chunks around it survive.
    std::string zeroPixels = scaleChunk(Scale{200, 50, u"mm"}).payload;
    zeroPixels.replace(0, 8, std::string(8, '\0'));
    QFile file(path("alt.ver"));
    // Appended after the fixed layout that alt.ver already holds, where the extension belongs.
    ASSERT_TRUE(file.open(QIODevice::Append));
    const std::string damaged = writeExtension({first, ExtensionChunk{"SCAL", zeroPixels}, second});
    file.write(damaged.data(), qint64(damaged.size()));
    file.close();
    auto g = make();
    files.next = path("alt.ver").toStdString();
    trigger(*g, "Projektffnen1");
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_NE(msgs.shown[0].text.find("beschädigt"), std::string::npos);
    EXPECT_EQ(g->document().scale.mas1, 1);
    // The two elements are the opened distance and the rectangle added at 1017.
    EXPECT_EQ(g->document().elemente.count(), 2);
    trigger(*g, "Speichern1");
    // The damaged scale is dropped when saving, and the unknown chunks keep their places.
    EXPECT_EQ(extensionOf(path("alt.ver")), writeExtension({first, second}));
}

TEST_F(DocumentTest, KilledWorkIsOfferedBackAtTheNextStart) {
    {
        auto f = make();
        // Calibrated and saved, and then one more rectangle that exists only in the autosave.
        dialogs.typed = {200, 50, u"mm", true};
        trigger(*f, "Numerisch1");
        files.next = path("baustelle.ver").toStdString();
        trigger(*f, "Projektspeichern1");
        rectangle(*f);
        f->autosaveNow();
        ASSERT_EQ(autosaved().size(), 1);
        // A second program running now does not take the work of the first.
        auto other = make();
        EXPECT_TRUE(msgs.asked.empty());
        // The window goes without closing, as in a crash: its work stays.
    }
    ASSERT_EQ(autosaved().size(), 1);
    msgs.answerYes = true;
    auto g = make();
    // Offered once and accepted: the recovered work keeps its elements, its scale, its project
    // file and its caption, and it counts as unsaved.
    ASSERT_EQ(msgs.asked.size(), 1u);
    EXPECT_EQ(msgs.asked[0].caption, "Wiederherstellen");
    ASSERT_EQ(g->document().elemente.count(), 1);
    EXPECT_EQ(g->document().scale.einh, u"mm");
    EXPECT_TRUE(g->isModified());
    EXPECT_EQ(g->projectFile(), path("baustelle.ver"));
    EXPECT_EQ(g->windowTitle(), QStringLiteral("baustelle.ver[*] \u2013 Tervalo Picmetra 1.0"));
    EXPECT_TRUE(g->isWindowModified());
    ASSERT_EQ(autosaved().size(), 1) << "kept again by the program that has it now";

    // Saving it takes the autosave away; so does a clean close.
    trigger(*g, "Speichern1");
    EXPECT_TRUE(autosaved().isEmpty());
    ProjectData back;
    ASSERT_EQ(readProject(path("baustelle.ver").toStdString(), back), ReadResult::Ok);
    EXPECT_EQ(back.elements.count(), 1);
    rectangle(*g, 200, 200);
    g->autosaveNow();
    EXPECT_EQ(autosaved().size(), 1);
    msgs.saveAnswer = SaveAnswer::Discard;
    g->close();
    EXPECT_TRUE(autosaved().isEmpty());
}

TEST_F(DocumentTest, DecliningTheRecoveryForgetsTheWork) {
    {
        auto f = make();
        rectangle(*f);
        f->autosaveNow();
    }
    // Declined: the autosave is deleted, so the next start finds nothing to offer.
    msgs.answerYes = false;
    auto g = make();
    EXPECT_EQ(msgs.asked.size(), 1u);
    EXPECT_EQ(g->document().elemente.count(), 0);
    EXPECT_FALSE(g->isModified());
    EXPECT_TRUE(autosaved().isEmpty());
    g.reset();
    auto h = make();
    // msgs lives across the windows, so a count of 1 means the third start asked nothing.
    EXPECT_EQ(msgs.asked.size(), 1u) << "asked once only";
}

TEST_F(DocumentTest, ALargePictureIsKeptOnAThreadOfItsOwn) {
    auto f = make();
    // A threshold set below the picture's size, so this autosave runs in the background and busy()
    // is true straight away.
    f->autosave().backgroundFrom = 1000; // the 400 x 200 picture is larger
    files.next = picture.toStdString();
    trigger(*f, "Bildffnen1");
    f->autosaveNow();
    EXPECT_TRUE(f->autosave().busy());
    f->autosave().finish();
    QApplication::processEvents(); // the result arrives on the window's thread
    ASSERT_EQ(autosaved().size(), 1);
    ProjectData back;
    ASSERT_EQ(readProject(QDir(autosaveFolder()).filePath(autosaved()[0]).toStdString(), back),
              ReadResult::Ok);
    EXPECT_EQ(dibwidth(back.picture), 400);
}

TEST_F(DocumentTest, RecentFilesListTheLastEightNewestFirst) {
    auto f = make();
    QStringList made;
    // Ten projects saved one after another; prepending keeps `made` newest first, in the order the
    // list has to show.
    for (int i = 0; i < 10; ++i) {
        const QString name = path(("p" + std::to_string(i) + ".ver").c_str());
        files.next = name.toStdString();
        trigger(*f, "Projektspeichern1");
        made.prepend(name);
    }
    files.next = picture.toStdString();
    trigger(*f, "Bildffnen1");
    made.prepend(picture);
    // Eleven entries were opened and only the newest eight remain: plan.png, then p9 down to p3.
    EXPECT_EQ(f->recentFiles().files(), made.mid(0, 8));
    auto* menu = f->findChild<QMenu*>(QStringLiteral("Zuletztgeffnet1"));
    ASSERT_EQ(menu->actions().size(), 8);
    // Entries are numbered with an & mnemonic, starting at 1.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("&1 plan.png"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("&2 p9.ver"));

    // An entry opens its file; a file that has gone is said so and leaves the list.
    menu->actions()[1]->trigger();
    EXPECT_EQ(f->projectFile(), path("p9.ver"));
    QFile::remove(path("p8.ver"));
    f->findChild<QMenu*>(QStringLiteral("Zuletztgeffnet1"))->actions()[2]->trigger();
    ASSERT_EQ(msgs.shown.size(), 1u);
    // The missing file is named in one message and then removed from the list, while p9 stays
    // open.
    EXPECT_NE(msgs.shown[0].text.find("p8.ver"), std::string::npos);
    EXPECT_FALSE(f->recentFiles().files().contains(path("p8.ver")));
    EXPECT_EQ(f->projectFile(), path("p9.ver"));

    // A new window reads the list back from the settings in the same directory.
    auto g = make(); // kept with the settings
    EXPECT_EQ(g->recentFiles().files().first(), path("p9.ver"));
}

TEST_F(DocumentTest, AProjectOnTheCommandLineOpensAsAProject) {
    {
        auto f = make();
        rectangle(*f);
        // Uppercase .VER and a non-ASCII name still count as a project when given on the command
        // line.
        files.next = path("Aufmaß.VER").toStdString();
        trigger(*f, "Projektspeichern1");
    }
    config.arguments = {path("Aufmaß.VER")};
    auto g = make();
    EXPECT_EQ(g->document().elemente.count(), 1);
    EXPECT_EQ(g->projectFile(), path("Aufmaß.VER"));
    // A picture given on the command line opens as a picture, with no project file.
    config.arguments = {picture};
    auto h = make();
    EXPECT_EQ(dibwidth(h->document().di), 400);
    EXPECT_TRUE(h->projectFile().isEmpty());
}

// In English with the shipped table: the steps' names, the questions and the messages of this
// part of the program all have their English.
TEST_F(DocumentTest, EnglishCoversTheHistoryTheQuestionsAndTheRecovery) {
    // The shipped translation table, copied into the temporary directory where the window reads
    // its settings.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                            dir.filePath(QStringLiteral("translate.dat"))));
    {
        // Leaves an autosave behind, so the next window asks its recovery question, here in
        // English.
        auto crashed = make();
        rectangle(*crashed);
        crashed->autosaveNow();
    }
    msgs.answerYes = false;
    auto f = make();
    Translator& tr = f->translator();
    // Must not change by the end of the test; if it grows, the failure message prints the last
    // row.
    const int shipped = tr.rowCount();
    ASSERT_EQ(msgs.asked.size(), 1u);
    EXPECT_EQ(msgs.asked[0].caption, "Restore");
    EXPECT_EQ(undoText(*f), QStringLiteral("Undo"));
    EXPECT_EQ(f->action(QStringLiteral("Speichern1"))->text(), QStringLiteral("Save"));
    EXPECT_EQ(f->findChild<QMenu*>(QStringLiteral("Zuletztgeffnet1"))->title(),
              QStringLiteral("Recently opened"));

    QStringList names;
    // Records the undo text after each command, so that every kind of step is checked in English.
    auto note = [&] { names << undoText(*f); };
    rectangle(*f);
    note();
    tool(*f, "ZeigerBtn");
    drag(*f, {20, 50}, {40, 70});
    note();
    // Copy followed by paste: only the paste is a step.
    trigger(*f, "Kopieren1");
    trigger(*f, "Einfgen1");
    note();
    trigger(*f, "Beschreibungbearbeiten1");
    note();
    trigger(*f, "Lschen1");
    note();
    f->WidthEd->setValue(3);
    note();
    f->PfeillangEd->setValue(12);
    note();
    f->ChooseColorBtn->click();
    note();
    f->FontBtn->click();
    note();
    trigger(*f, "Numerisch1");
    note();
    trigger(*f, "SchriftumrandenumdieLesbarkeitzuverbessern1");
    note();
    files.next = picture.toStdString();
    trigger(*f, "Bildffnen1");
    note();
    trigger(*f, "Neu1");
    note();
    for (const QString& n : names)
        EXPECT_TRUE(n.startsWith(QStringLiteral("Undo: "))) << n.toStdString();
    EXPECT_EQ(names[0], QStringLiteral("Undo: Measure rectangle"));
    EXPECT_EQ(names[1], QStringLiteral("Undo: Move"));
    // Every tool's creation text is looked up as well, so a text missing from the table also shows
    // in the row count.
    for (int t = int(Tool::None); t <= int(Tool::Text); ++t)
        tr.TranslateText(creationText(Tool(t)));
    EXPECT_EQ(redoText(*f), QStringLiteral("Redo"));
    // Another language names the steps at once, not only from the next one on.
    trigger(*f, "Rckgngig1");
    trigger(*f, "Deutsch1");
    EXPECT_EQ(undoText(*f).toStdString(), "Rückgängig: Bild öffnen");
    EXPECT_EQ(redoText(*f).toStdString(), "Wiederholen: Linien Neu");
    trigger(*f, "English1");
    EXPECT_EQ(undoText(*f).toStdString(), "Undo: Open picture");
    EXPECT_EQ(redoText(*f).toStdString(), "Redo: New drawing");

    // The save question asked before Neu, in English.
    ASSERT_FALSE(msgs.savesAsked.empty());
    EXPECT_EQ(msgs.savesAsked.back().text, "There are unsaved changes. Do you want to save them?");
    EXPECT_EQ(tr.rowCount(), shipped) << qs(tr.cell(tr.rowCount() - 1, 0)).toStdString();
}

} // namespace
} // namespace pm
