// First show, options, stored settings, languages and the translation editor.
#include "acquire/rasterio.h"
#include "app/mainform.h"
#include "app/qtext.h"
#include "app/qtservices.h"
#include "app/translateform.h"
#include "model/options.h"
#include "results/projectfile.h"
#include "support/appconfig.h"
#include "support/fakes.h"
#include "support/permissions.h"
#include "translate/exchange.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace pm {
namespace {

// Fixture for the main window: each test gets its own temporary folder, and an AppConfig rooted
// there whose message and dialog services are fakes, so questions and dialogs are recorded instead
// of shown. Tests may change config fields before calling make(), because make() hands config to
// the TMainForm constructor.
class LanguageTest : public testing::Test {
protected:
    void SetUp() override {
        // The test paths used below come from this config: the options file and the user's
        // translate.dat under data/ in dir, and the program's own translate.dat directly in dir.
        config = test::isolatedConfig(dir);
        // The fakes are fixture members, so they outlive every form a test makes with make() and
        // can be inspected after the form is gone.
        config.messages = &msgs;
        config.dialogs = &dialogs;
    }
    // Path of the stored options inside the temporary folder. Tests read it back with LoadOptions
    // or check whether it exists at all.
    std::string optionsFile() {
        return dir.filePath(QStringLiteral("data/Tervalo/Picmetra/options.dat")).toStdString();
    }
    // Creates the folder first, because SaveOptions is asserted to succeed. A failed ASSERT here
    // only leaves this helper, not the calling test, as with any gtest helper returning void.
    void storeLanguage(int index) {
        QDir().mkpath(dir.filePath(QStringLiteral("data/Tervalo/Picmetra")));
        ASSERT_TRUE(SaveOptions(optionsFile(), index));
    }
    // Shows the form as well as building it, because several tests depend on what happens at the
    // first show, such as the messages being collected into the table.
    std::unique_ptr<TMainForm> make() {
        auto f = std::make_unique<TMainForm>(config);
        f->show();
        return f;
    }
    // A translate.dat with English for the menu "Datei" and column 3 for "Linien Neu".
    void writeTable() {
        // TranslateText on a German text the table lacks appends it as a new row. So "Datei"
        // becomes row 0 and "Linien Neu" row 1, and setCell can then fill them. Row 0 gets nothing
        // in column 3, so in that language the first menu stays "Datei".
        Translator t;
        t.InitTranslations((dir.filePath(QStringLiteral("translate.dat"))).toStdString());
        t.TranslateText(u"Datei");
        t.TranslateText(u"Linien Neu");
        t.setCell(0, 1, u"File");
        t.setCell(1, 3, u"Nouveau");
        // The whole table is written at once. The form made afterwards reads this file as its
        // translation table.
        ASSERT_TRUE(t.SaveTranslations());
    }
    // Text of the first menu-bar entry, the menu whose German key is "Datei". It serves as a quick
    // probe of the active language.
    QString firstMenu(TMainForm& f) { return f.menuBar()->actions().first()->text(); }

    // Declared first, so it is destroyed last, after config and the fakes that refer into it.
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeDialogs dialogs;
    AppConfig config;
};

TEST_F(LanguageTest, FirstStartWithoutOptionsComesUpInEnglish) {
    // The table has English for "Datei" but no options file exists, so the language comes from the
    // fallback.
    writeTable();
    auto f = make();
    EXPECT_TRUE(f->action(QStringLiteral("English1"))->isChecked());
    EXPECT_EQ(f->translator().language(), 1);
    EXPECT_EQ(firstMenu(*f), QStringLiteral("File"));
    // Starting in a default language must not create the options file; only an explicit menu
    // choice writes it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(optionsFile()))); // written only on a choice
    // The table holds no row for "Pixel", so the unit name passes through untranslated even in
    // English.
    EXPECT_EQ(f->document().scale.einh, u"Pixel");
}

TEST_F(LanguageTest, StoredLanguageDecidesAtStart) {
    writeTable();
    // The stored index 0 overrides the English default. Each block below destroys its form before
    // the next start.
    storeLanguage(0);
    {
        // The row count expected below is the two rows of writeTable plus 21 rows the translator
        // adds for its messages. EditorTest sees one fewer new row, because "Neu" is already
        // there.
        auto f = make();
        EXPECT_TRUE(f->action(QStringLiteral("Deutsch1"))->isChecked());
        EXPECT_EQ(firstMenu(*f), QStringLiteral("Datei"));
        // German: no form text is collected, only the messages.
        EXPECT_EQ(f->translator().rowCount(), 2 + 21);
    }
    storeLanguage(3);
    {
        auto f = make();
        // Column 3 has texts: the menu lists it, by the name of its header, with the mark.
        ASSERT_NE(f->action(QStringLiteral("Language3")), nullptr);
        EXPECT_EQ(f->action(QStringLiteral("Language3"))->text(), QStringLiteral("language3"));
        EXPECT_TRUE(f->action(QStringLiteral("Language3"))->isChecked());
        // Row 1 has a column-3 text, so the "Linien Neu" action shows it as soon as the form
        // starts in language 3.
        EXPECT_EQ(f->action(QStringLiteral("Neu1"))->text(), QStringLiteral("Nouveau"));
        EXPECT_EQ(firstMenu(*f), QStringLiteral("Datei")); // column 3 has no text for it
    }
    // Column 5 has no texts at all in this table.
    storeLanguage(5);
    auto f = make();
    EXPECT_EQ(f->action(QStringLiteral("Language5")), nullptr);      // no texts, not listed
    EXPECT_TRUE(f->action(QStringLiteral("English1"))->isChecked()); // no mark of its own
    // The translator keeps the stored index even though the menu has no item for it.
    EXPECT_EQ(f->translator().language(), 5);
}

TEST_F(LanguageTest, UnusableOptionsFileMeansEnglish) {
    // The options folder must exist for QFile to create the file inside it.
    QDir().mkpath(dir.filePath(QStringLiteral("data/Tervalo/Picmetra")));
    // Three contents that LoadOptions refuses; each is written in turn over the same file.
    for (const QByteArray& bytes : {QByteArray("\x01\x00", 2), QByteArray("\x1e\x00\x00\x00", 4),
                                    QByteArray("\xff\xff\xff\xff", 4)}) {
        QFile file(QString::fromStdString(optionsFile()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // An empty optional means refused. The form must then behave as if no options existed.
        EXPECT_FALSE(LoadOptions(optionsFile()).has_value());
        // A new form per content, destroyed at the end of each pass before the next bytes are
        // written.
        auto f = make();
        EXPECT_EQ(f->languagesetto, 1);
    }
}

// Every language of the menu switches the open windows at once, is stored for the next start,
// and needs no restart.
TEST_F(LanguageTest, LanguageCommandsSwitchAtOnceAndStoreTheChoice) {
    // Starts from the two-row table and reopens it below to add French.
    writeTable();
    {
        Translator t;
        t.InitTranslations(dir.filePath(QStringLiteral("translate.dat")).toStdString());
        t.setCell(0, 3, u"Fichier");
        // appendRow returns the index of the new row, so "Pixel" gets a French unit name that
        // later shows up in the document's scale.
        t.setCell(t.appendRow(u"Pixel"), 3, u"pixel");
        const int scale = t.appendRow(u"Maßstab anzeigen");
        t.setCell(scale, 1, u"Show the scale");
        t.setCell(scale, 3, u"Afficher l'échelle");
        // Naming column 3 makes its menu item carry that name instead of "language3".
        t.setColumnName(3, u"Français");
        ASSERT_TRUE(t.SaveTranslations());
    }
    // Starting in German means every step below is a switch away from the current language.
    storeLanguage(0);
    auto f = make();
    EXPECT_EQ(f->document().scale.einh, u"Pixel");
    // Two dialogs are open beside the window; a text typed into one is the user's.
    f->massstabForm->show();
    f->BezeichnungForm->show();
    QLineEdit* typed = f->BezeichnungForm->Edit1;
    // A user-typed value that a retranslation must leave untouched, as checked after each step.
    typed->setText(QStringLiteral("Elle"));
    QAction* french = f->action(QStringLiteral("Language3"));
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->text(), QStringLiteral("Français"));
    // The language menu is located by the menu that holds the English action, not by its German
    // title.
    QList<QAction*> menu; // "Sprache", the menu that holds "English"
    for (QAction* m : f->menuBar()->actions())
        if (m->menu() && m->menu()->actions().contains(f->action(QStringLiteral("English1"))))
            menu = m->menu()->actions();
    ASSERT_GE(menu.size(), 5);
    EXPECT_EQ(menu.indexOf(french), 2); // after English, before "Übersetzen..."

    // One row per command with everything it must change. The order French, English, German,
    // French makes every step a real switch and checks returning to a language already used.
    const struct {
        const char* command;
        int index;
        const char* file;
        const char* newLines;
        const char16_t* pixels;
        const char* showScale;
        const char* qtsCancel; // Qt's own texts: the column's name tells the language
    } steps[] = {{"Language3", 3, "Fichier", "Nouveau", u"pixel", "Afficher l'échelle", "Annuler"},
                 {"English1", 1, "File", "Linien Neu", u"Pixel", "Show the scale", "Cancel"},
                 {"Deutsch1", 0, "Datei", "Linien Neu", u"Pixel", "Maßstab anzeigen", "Abbrechen"},
                 {"Language3", 3, "Fichier", "Nouveau", u"pixel", "Afficher l'échelle", "Annuler"}};
    // A new QMessageBox on each call takes its Cancel text from whatever Qt translation is
    // installed at that moment.
    auto cancel = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Cancel);
        return box.button(QMessageBox::Cancel)->text();
    };
    for (const auto& step : steps) {
        f->action(QLatin1String(step.command))->trigger();
        // LoadOptions returns an optional index; comparing it with an int checks that the file was
        // rewritten by this command.
        EXPECT_EQ(LoadOptions(optionsFile()), step.index) << step.command;
        EXPECT_TRUE(f->action(QLatin1String(step.command))->isChecked());
        EXPECT_EQ(f->translator().language(), step.index);
        EXPECT_EQ(firstMenu(*f), QString::fromUtf8(step.file)) << step.command;
        EXPECT_EQ(f->action(QStringLiteral("Neu1"))->text(), QString::fromUtf8(step.newLines));
        // The unit follows the language: it is "pixel" only where column 3 has a text for it, and
        // the German key otherwise.
        EXPECT_EQ(f->document().scale.einh, step.pixels) << step.command;
        EXPECT_EQ(f->massstabForm->CheckBox1->text(), QString::fromUtf8(step.showScale));
        EXPECT_EQ(typed->text(), QStringLiteral("Elle"));
        EXPECT_EQ(cancel(), QString::fromUtf8(step.qtsCancel)) << step.command;
    }
    EXPECT_TRUE(msgs.shown.empty()); // no restart asked for
    f->dontchlang = true; // while the window sets the marks itself, the commands do nothing
    f->action(QStringLiteral("English1"))->trigger();
    // Still 3 from the last French step, so the English trigger neither stored anything nor
    // switched.
    EXPECT_EQ(LoadOptions(optionsFile()), 3);
}

TEST_F(LanguageTest, LinienNeuAsksAndKeepsPictureAndScale) {
    // German, so the question text checked below is the table's German key.
    storeLanguage(0);
    auto f = make();
    // One element gives the "start over" command something to clear.
    f->document().elemente.append()->typ = typRechteck;
    // The first field, mas1, is checked again after clearing to show that the scale survives.
    f->document().scale = {4, 1, u"m"};
    // The fake answers the next question with No.
    msgs.answerYes = false;
    f->action(QStringLiteral("Neu1"))->trigger();
    // Answering No leaves the document as it was.
    EXPECT_EQ(f->document().elemente.count(), 1);
    ASSERT_EQ(msgs.asked.size(), 1u);
    EXPECT_EQ(msgs.asked[0].text, "Wollen Sie wirklich neu anfangen?");
    // The fake records the text and the caption of each question separately.
    EXPECT_EQ(msgs.asked[0].caption, "Neu");
    msgs.answerYes = true;
    // Answering Yes clears the elements and the result list, but not the picture or the scale.
    f->action(QStringLiteral("Neu1"))->trigger();
    EXPECT_EQ(f->document().elemente.count(), 0);
    EXPECT_EQ(f->document().scale.mas1, 4);
    EXPECT_EQ(dibwidth(f->document().di), 320);
    EXPECT_EQ(f->ListView1->model()->rowCount(), 0);
}

TEST_F(LanguageTest, StoredPropertiesComeBackAtTheNextStart) {
    // German start; the settings written by the first form are what the second one reads.
    storeLanguage(0);
    {
        auto f = make();
        f->action(QStringLiteral("Ergebnisslisteanzeigen1"))->trigger();             // off
        f->action(QStringLiteral("NachMessungwiederdenZeigerauswhlen1"))->trigger(); // on
        f->ShowPicCheck->setChecked(false);
        f->labelFont.face = u"DejaVu Sans";
        f->labelFont.height = -19;
        f->labelFont.italic = true;
        // Closing the window is when these settings are written.
        f->close();
    }
    auto f = make();
    // The result-list action was switched off, so the list stays hidden after the restart.
    EXPECT_FALSE(f->ListView1->isVisible());
    EXPECT_TRUE(f->action(QStringLiteral("NachMessungwiederdenZeigerauswhlen1"))->isChecked());
    EXPECT_TRUE(f->action(QStringLiteral("Anzeigen1"))->isChecked());
    EXPECT_FALSE(f->ShowPicCheck->isChecked());
    EXPECT_EQ(f->labelFont.face, u"DejaVu Sans");
    EXPECT_EQ(f->labelFont.height, -19);
    EXPECT_TRUE(f->labelFont.italic);
}

// The table in a program folder that cannot be written, as in a package: what the program
// meets and what the editor changes go to the user's copy, which the next start reads first.
TEST_F(LanguageTest, ReadOnlyProgramFolderKeepsTextsAndEditsInTheUsersCopy) {
    // A program folder inside the temporary folder, handed to the form as progpath.
    const QString prog = dir.filePath(QStringLiteral("prog"));
    ASSERT_TRUE(QDir().mkpath(prog));
    config.progpath = prog;
    {
        Translator t;
        // The table that ships with the program, with English for both texts.
        t.InitTranslations(QDir(prog).filePath(QStringLiteral("translate.dat")).toStdString());
        t.TranslateText(u"Datei");
        t.TranslateText(u"Linien Neu");
        t.setCell(0, 1, u"File");
        t.setCell(1, 1, u"New lines");
        ASSERT_TRUE(t.SaveTranslations());
    }
    // The shipped bytes are kept to prove at the end that nothing wrote into them.
    QFile shipped(QDir(prog).filePath(QStringLiteral("translate.dat")));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray before = shipped.readAll();
    shipped.close();
    const QString userCopy = dir.filePath(QStringLiteral("data/Tervalo/Picmetra/translate.dat"));
    // Read and execute only, with no write bit, so the folder refuses new files.
    ASSERT_TRUE(QFile::setPermissions(prog, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther));
    {
        test::PermissionsBind bind;
        // If the folder still accepts files, the write bit is restored before skipping; otherwise
        // QTemporaryDir could not delete the folder's contents.
        if (!test::refusesNewFiles(prog)) {
            QFile::setPermissions(prog, QFile::permissions(prog) | QFile::WriteOwner);
            GTEST_SKIP() << "a folder without write permission still takes files here";
        }
        {
            auto f = make(); // the messages met at the first show are new texts
            EXPECT_EQ(firstMenu(*f), QStringLiteral("File"));
            Translator copy;
            copy.InitTranslations(userCopy.toStdString());
            // The user's copy has as many rows as the running table, so every text met at the
            // first show reached the copy, not the shipped file.
            EXPECT_EQ(copy.rowCount(), f->translator().rowCount());
            // More than the two shipped rows, because the messages were added at the first show.
            EXPECT_GT(copy.rowCount(), 2);
            // The grid is filled by hand; the editor is never opened through the menu here.
            f->TranslateForm->FillStringGrid();
            // Row 1 is "Linien Neu"; its English becomes "Start over".
            f->TranslateForm->StringGrid1->item(1, 1)->setText(QStringLiteral("Start over"));
            f->TranslateForm->show();
            f->TranslateForm->close(); // saved at once
        }
        // The second start must prefer the user's copy, since only that file holds the edit.
        auto f = make();
        EXPECT_EQ(f->action(QStringLiteral("Neu1"))->text(), QStringLiteral("Start over"));
        EXPECT_EQ(firstMenu(*f), QStringLiteral("File"));
        EXPECT_TRUE(test::refusesNewFiles(prog));
    }
    // The write bit is given back so the checks below can run and the temporary folder can be
    // removed.
    QFile::setPermissions(prog, QFile::permissions(prog) | QFile::WriteOwner);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(shipped.readAll(), before);
    // Hidden files are listed too, so not even a temporary or backup file may have been left in
    // the program folder.
    EXPECT_EQ(QDir(prog).entryList(QDir::Files | QDir::Hidden), QStringList{"translate.dat"});
}

// Installed as a package: the program in /usr/bin, its table in /usr/share/picmetra, which it
// reads but never writes.
TEST_F(LanguageTest, InstalledProgramFindsItsTableInTheDataFolder) {
    // A fake installation tree: bin for the program and share for its table.
    const QString usr = dir.filePath(QStringLiteral("usr"));
    ASSERT_TRUE(QDir().mkpath(usr + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(usr + QStringLiteral("/share/picmetra")));
    const QString table = usr + QStringLiteral("/share/picmetra/translate.dat");
    // The shipped table, whose path the build supplies through this macro, copied to where an
    // installed program reads it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT), table));
    const qint64 size = QFileInfo(table).size();
    // Only the bin folder is given. The table is found in the share folder beside it.
    config.progpath = usr + QStringLiteral("/bin");
    auto f = make();
    EXPECT_EQ(firstMenu(*f), QStringLiteral("File"));
    EXPECT_EQ(f->action(QStringLiteral("Bildffnen1"))->text(), QStringLiteral("Open picture..."));
    // A new text makes the translator write; the write must go to the user's copy.
    f->translator().TranslateText(u"Ein Text, den das Programm noch nicht kennt");
    EXPECT_EQ(QFileInfo(table).size(), size);
    EXPECT_FALSE(QFile::exists(usr + QStringLiteral("/bin/translate.dat")));
    Translator copy;
    copy.InitTranslations(
        dir.filePath(QStringLiteral("data/Tervalo/Picmetra/translate.dat")).toStdString());
    // The new text was appended as the last row of the user's copy.
    EXPECT_EQ(copy.cell(copy.rowCount() - 1, 0), u"Ein Text, den das Programm noch nicht kennt");
}

// The desktop opens a project file with "picmetra FILE": it opens as a project, whatever the
// letter case of its extension; any other file as a picture.
TEST_F(LanguageTest, ProjectOnTheCommandLineOpensAsAProject) {
    storeLanguage(0);
    Document doc;
    dib picture;
    // The second argument is the width, 40, which is what is checked after the project is loaded.
    newdib(picture, 40, 30, 24, nullptr, 0);
    doc.replacePicture(picture);
    doc.elemente.append()->typ = typRechteck;
    // Two names that differ in the case of the extension.
    for (const QString& name : {QStringLiteral("a.ver"), QStringLiteral("B.VER")}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(saveprojekt(path.toStdString(), doc.elemente, doc.di, ProjectSettings{}));
        // The command line must be in config before make(), since the form reads it at
        // construction.
        config.arguments = QStringList{path};
        auto f = make(); // it opens once the layout has settled
        // The file is opened only after the form has settled, so the test polls the event loop
        // with qWaitFor until the element appears.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->document().elemente.count() == 1; }))
            << name.toStdString();
        EXPECT_EQ(dibwidth(f->document().di), 40);
        // The streamed text is evaluated only when the check fails, that is, when shown is not
        // empty.
        EXPECT_TRUE(msgs.shown.empty()) << msgs.shown.front().text;
    }
    // A file that does not exist and lacks the project extension is tried as a picture, so exactly
    // one load error follows.
    config.arguments = QStringList{dir.filePath(QStringLiteral("not-a-picture.txt"))};
    auto f = make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "Konnte das Bild nicht laden.");
}

// Fixture for the translation editor on its own: a Translator bound to a file in the temporary
// folder, with a grid filled from it.
class EditorTest : public testing::Test {
protected:
    void SetUp() override {
        file = dir.filePath(QStringLiteral("translate.dat")).toStdString();
        tr.InitTranslations(file);
        // Five rows, 0 to 4. "Neu" and "NEU" differ only in case, "neugierig" contains "neu", and
        // "Über" starts with an upper-case umlaut, for the search tests.
        for (const char16_t* t : {u"Neu", u"NEU", u"Bild öffnen...", u"Über", u"neugierig"})
            tr.TranslateText(t);
        tr.RegisterMessages(); // rows 5 to 24 ("Neu" is a message too), as after the first show
        // The editor works directly on tr, so tests check the grid and the table side by side.
        editor = std::make_unique<TTranslateForm>(tr, msgs, nullptr, &files);
        editor->FillStringGrid();
    }
    QTemporaryDir dir;
    std::string file;
    test::FakeMessages msgs;
    test::FakeFiles files;
    Translator tr;
    std::unique_ptr<TTranslateForm> editor;
};

TEST_F(EditorTest, GridShowsTheTableWithNamedColumns) {
    QTableWidget* g = editor->StringGrid1;
    // 25 rows: the five texts plus the 20 message rows registered above.
    EXPECT_EQ(g->rowCount(), 25);
    EXPECT_EQ(g->columnCount(), 30);
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), QStringLiteral("German"));
    // Column 2 has no name of its own, so the header falls back to "language" plus the column
    // number.
    EXPECT_EQ(g->horizontalHeaderItem(2)->text(), QStringLiteral("language2"));
    EXPECT_EQ(g->item(2, 0)->text(), QStringLiteral("Bild öffnen..."));
    EXPECT_EQ(g->columnWidth(5), 250);
}

TEST_F(EditorTest, EditsReachTheTableAndTheFileOneSecondLaterOrOnClosing) {
    // Setting an item's text is enough to reach tr; no commit step is needed.
    editor->StringGrid1->item(0, 1)->setText(QStringLiteral("New"));
    EXPECT_EQ(tr.cell(0, 1), u"New");
    EXPECT_TRUE(editor->Timer1->isActive());
    EXPECT_EQ(editor->Timer1->interval(), 1000);
    Translator before;
    before.InitTranslations(file);
    // A second Translator reads the file, which still lacks the edit, because the timer has not
    // fired yet.
    EXPECT_EQ(before.cell(0, 1), u""); // not yet written
    editor->show();
    // The save on closing happens at once and stops the pending timer.
    editor->BackBtn->click(); // closing saves at once
    EXPECT_FALSE(editor->Timer1->isActive());
    Translator after;
    after.InitTranslations(file);
    EXPECT_EQ(after.cell(0, 1), u"New");
}

TEST_F(EditorTest, SearchIgnoresTheCaseOfLettersAToZOnly) {
    // Each hit asks "continue?"; answering Yes goes on to the next hit, so the number of questions
    // equals the number of hits.
    msgs.answerYes = true;
    editor->FilterEdit->setText(QStringLiteral("neu"));
    editor->FilterBtn->click();
    // "Neu", "NEU", "neugierig" and the messages with "neu" and "erneut" in them.
    EXPECT_EQ(msgs.asked.size(), 5u);
    EXPECT_EQ(msgs.asked[0].text, "Weiter suchen?");
    EXPECT_EQ(msgs.asked[0].caption, "Suchen");
    msgs.asked.clear();
    // Only "Über" contains this word, in upper case.
    editor->FilterEdit->setText(QStringLiteral("über"));
    editor->FilterBtn->click();
    EXPECT_TRUE(msgs.asked.empty()); // a lower-case umlaut does not find its upper case
    // With No, the search stops at the first hit and leaves it as the current cell.
    msgs.answerYes = false;
    editor->FilterEdit->setText(QStringLiteral("bild"));
    editor->FilterBtn->click();
    EXPECT_EQ(msgs.asked.size(), 1u); // "No" ends the search
    // Row 2, "Bild öffnen...", matches "bild" in spite of the upper-case B.
    EXPECT_EQ(editor->StringGrid1->currentRow(), 2);
}

TEST_F(EditorTest, DeletingARowAsksAndMovesLaterRowsUp) {
    // Row 1 is "NEU", the row that the delete button targets.
    editor->StringGrid1->setCurrentCell(1, 0);
    // Both No and Cancel must leave the row in place.
    for (const Answer keep : {Answer::No, Answer::Cancel}) {
        msgs.answer = keep;
        editor->DeleteRowBtn->click();
        EXPECT_EQ(tr.rowCount(), 25);
        // Here the row's own text is the message and the question is the caption.
        EXPECT_EQ(msgs.asked.back().text, "NEU");
        EXPECT_EQ(msgs.asked.back().caption, "Wollen Sie die Zeile wirklich löschen?");
        EXPECT_EQ(msgs.asked.back().buttons, 3); // Yes, No and Cancel
    }
    msgs.answer = Answer::Yes;
    editor->DeleteRowBtn->click();
    // Yes removes the row, so "Bild öffnen..." moves up from row 2 to row 1.
    EXPECT_EQ(tr.rowCount(), 24);
    EXPECT_EQ(tr.cell(1, 0), u"Bild öffnen...");
    tr.setCell(1, 1, u"Open picture...");
    tr.setLanguage(1);
    // The lookup finds the key at its new row, so the index from text to row is rebuilt on
    // deletion.
    EXPECT_EQ(tr.TranslateText(u"Bild öffnen..."), u"Open picture..."); // key follows its row
    EXPECT_EQ(tr.rowCount(), 24);
    // A lookup of the deleted key returns it unchanged and appends it again, which restores the
    // count of 25.
    EXPECT_EQ(tr.TranslateText(u"NEU"), u"NEU"); // gone: collected again as a new last row
    EXPECT_EQ(tr.rowCount(), 25);
    Translator saved;
    saved.InitTranslations(file);
    EXPECT_EQ(saved.rowCount(), 25);
    // The selection stays on the same row number after the deletion.
    EXPECT_EQ(editor->StringGrid1->currentRow(), 1);
}

// The buttons a translator uses: the table out as TSV, one language as PO, back into another
// table; the file dialogs offer both kinds; a bad file is refused with the line and the reason.
TEST_F(EditorTest, ExportAndImportThroughTheButtons) {
    tr.setCell(0, 1, u"New");
    tr.setCell(2, 1, u"Open picture...");
    tr.setCell(2, 4, u"Ouvrir l'image...");
    // Column 4 gets a name, which the export then uses as its header.
    editor->nameColumn(4, QStringLiteral("Français"));
    const QString tsv = dir.filePath(QStringLiteral("table.tsv"));
    // The fake file dialog returns this path; an empty value stands for a cancelled dialog.
    files.next = tsv.toStdString();
    editor->ExportBtn->click();
    EXPECT_EQ(files.lastCaption, "Übersetzungen exportieren");
    // Each entry is a label and a pattern separated by '|'.
    EXPECT_EQ(files.lastFilter, "Tabelle mit Tabulatoren (*.tsv)|*.tsv|"
                                "gettext-Katalog der gewählten Spalte (*.po)|*.po");
    EXPECT_EQ(files.lastSuffix, "tsv");
    QFile out(tsv);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray written = out.readAll();
    // Columns 2 and 3 have neither texts nor names and are left out of the header.
    EXPECT_TRUE(written.startsWith("German\tEnglish\tFrançais\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("Bild öffnen...\tOpen picture...\tOuvrir l'image...\n"));

    // For the PO export, the chosen column is the one written.
    editor->chooseColumn(4);
    const QString po = dir.filePath(QStringLiteral("fr.po"));
    files.next = po.toStdString();
    // The .po ending of the returned path selects the PO format.
    editor->ExportBtn->click();

    // Another user's table takes both.
    Translator other;
    other.InitTranslations(dir.filePath(QStringLiteral("other.dat")).toStdString());
    test::FakeMessages otherMsgs;
    // Shares the fake file dialog, so the captions and paths of both editors go through one
    // object.
    TTranslateForm otherEditor(other, otherMsgs, nullptr, &files);
    otherEditor.FillStringGrid();
    files.next.clear();
    // Cancelled with an empty path, so nothing is imported, but the dialog's caption is recorded.
    otherEditor.ImportBtn->click(); // cancelled; the dialog's own texts are met
    EXPECT_EQ(files.lastCaption, "Übersetzungen importieren");
    int fresh = 0; // rows of the file the table lacks
    // Skips the header line and counts the rows whose German key the other table does not yet
    // have.
    for (const QByteArray& line : written.split('\n').mid(1))
        fresh += !line.isEmpty() && other.findRow(us(QString::fromUtf8(line.split('\t')[0]))) < 0;
    files.next = tsv.toStdString();
    otherEditor.ImportBtn->click();
    ASSERT_EQ(otherMsgs.shown.size(), 1u);
    EXPECT_EQ(otherMsgs.shown[0].text,
              "Neue Zeilen: " + std::to_string(fresh) + "\nGeänderte Texte: 3");
    // The exported file also holds the message rows, so most rows are new to an empty table.
    EXPECT_GT(fresh, 20);
    EXPECT_EQ(otherMsgs.shown[0].caption, "Importieren");
    // The named French column goes to the first further column, 2, and keeps its name in the grid
    // and in the column box.
    EXPECT_EQ(other.cell(other.findRow(u"Bild öffnen..."), 2), u"Ouvrir l'image...");
    EXPECT_EQ(otherEditor.StringGrid1->horizontalHeaderItem(2)->text(), QStringLiteral("Français"));
    // Index 1 of the column box is column 2, so the box lists the columns from column 1 onward.
    EXPECT_EQ(otherEditor.ColumnBox->itemText(1), QStringLiteral("Français"));
    Translator saved; // written at once
    saved.InitTranslations(dir.filePath(QStringLiteral("other.dat")).toStdString());
    EXPECT_EQ(saved.cell(saved.findRow(u"Bild öffnen..."), 2), u"Ouvrir l'image...");

    // Column 7 is chosen, and the PO file, which carries a single language, fills that column.
    otherEditor.chooseColumn(7);
    files.next = po.toStdString();
    otherEditor.ImportBtn->click();
    EXPECT_EQ(other.cell(other.findRow(u"Bild öffnen..."), 7), u"Ouvrir l'image...");

    QFile bad(dir.filePath(QStringLiteral("bad.po")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("msgid \"a\"\nmsgstr \"b\"\nkaputt\n");
    bad.close();
    files.next = bad.fileName().toStdString();
    otherEditor.ImportBtn->click();
    EXPECT_EQ(otherMsgs.shown.back().text,
              "Die Datei wurde nicht eingelesen.\nZeile 3: Diese Zeile gehört nicht in eine "
              "PO-Datei.");
    // The message for a missing file carries the path and the system's reason.
    files.next = dir.filePath(QStringLiteral("missing.tsv")).toStdString();
    otherEditor.ImportBtn->click();
    EXPECT_EQ(otherMsgs.shown.back().text,
              "Konnte Datei nicht öffnen.\n" + files.next + "\nNo such file or directory");
}

// "Only rows without a translation" in the chosen column; the search looks at those rows only.
TEST_F(EditorTest, MissingFilterShowsRowsWithoutATranslationInTheColumn) {
    tr.setCell(0, 1, u"New");
    tr.setCell(1, 1, u"NEW");
    tr.setCell(2, 3, u"Ouvrir");
    // tr was changed directly, so the grid is filled again to show it.
    editor->FillStringGrid();
    auto shown = [&] {
        QList<int> rows;
        for (int r = 0; r < editor->StringGrid1->rowCount(); ++r)
            if (!editor->StringGrid1->isRowHidden(r))
                rows << r;
        return rows;
    };
    // Without the filter every row is visible.
    EXPECT_EQ(shown().size(), 25);
    editor->MissingCheck->setChecked(true);
    // English is the chosen column; rows 0 and 1 have English and are hidden.
    EXPECT_EQ(shown().size(), 23);
    EXPECT_FALSE(shown().contains(0));
    EXPECT_TRUE(shown().contains(2));
    // Column 3: only row 2 has a text there, so 24 rows remain visible.
    editor->chooseColumn(3);
    EXPECT_EQ(shown().size(), 24);
    EXPECT_FALSE(shown().contains(2));
    editor->FillStringGrid(); // the filter holds when the grid is filled again
    EXPECT_EQ(shown().size(), 24);
    msgs.answerYes = true;
    // The only match is row 2, which the filter hides in column 3.
    editor->FilterEdit->setText(QStringLiteral("bild öffnen"));
    editor->FilterBtn->click();
    EXPECT_TRUE(msgs.asked.empty()); // row 2 is filtered out
    // Row 2 lacks English, so it is shown again and the same search finds it once.
    editor->chooseColumn(1);
    editor->FilterBtn->click();
    EXPECT_EQ(msgs.asked.size(), 1u);
    editor->MissingCheck->setChecked(false);
    EXPECT_EQ(shown().size(), 25);
}

TEST_F(EditorTest, NamedColumnsShowTheirNamesAndOnlyFurtherColumnsTakeOne) {
    // Column 5 is a further column and takes the name.
    editor->nameColumn(5, QStringLiteral("Polski"));
    editor->nameColumn(1, QStringLiteral("Anglais")); // English keeps its name
    EXPECT_EQ(editor->StringGrid1->horizontalHeaderItem(5)->text(), QStringLiteral("Polski"));
    EXPECT_EQ(editor->StringGrid1->horizontalHeaderItem(1)->text(), QStringLiteral("English"));
    EXPECT_EQ(editor->StringGrid1->horizontalHeaderItem(6)->text(), QStringLiteral("language6"));
    // Index 4 of the box is column 5, since the box starts at column 1.
    EXPECT_EQ(editor->ColumnBox->itemText(4), QStringLiteral("Polski"));
    Translator saved;
    saved.InitTranslations(file);
    // The name is written to the file at once.
    EXPECT_EQ(saved.columnName(5), u"Polski");
    editor->nameColumn(5, QString()); // unnamed again
    EXPECT_EQ(editor->StringGrid1->horizontalHeaderItem(5)->text(), QStringLiteral("language5"));
}

TEST_F(EditorTest, TheDeleteQuestionIsARealBoxWithYesNoAndCancel) {
    // The real message service, parented to the editor, shows actual QMessageBox dialogs.
    QtMessageService real(editor.get());
    // A second editor on the same tr; unlike the fixture's editor, it uses the real message
    // service.
    TTranslateForm withBoxes(tr, real);
    withBoxes.FillStringGrid();
    withBoxes.StringGrid1->setCurrentCell(1, 0);
    QStringList offered;
    // Queued before the click, so it runs from the modal box's own event loop once the box is up.
    QTimer::singleShot(0, &withBoxes, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons())
            offered << QString::number(box->standardButton(b), 16);
        QTest::keyClick(box, Qt::Key_Escape); // closing it is Cancel
    });
    withBoxes.DeleteRowBtn->click();
    // Both lists are sorted, so the order of the buttons in the box does not matter.
    offered.sort();
    const QStringList expected{QString::number(QMessageBox::Yes, 16),
                               QString::number(QMessageBox::No, 16),
                               QString::number(QMessageBox::Cancel, 16)};
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(offered, sorted);
    // Escape counts as Cancel, so no row was deleted.
    EXPECT_EQ(tr.rowCount(), 25);
}

TEST_F(EditorTest, EveryKeystrokeReachesTheTableAndRestartsTheDelayedSave) {
    editor->resize(900, 600);
    // Shown so that editing opens a real line edit in the viewport.
    editor->show();
    QTableWidget* g = editor->StringGrid1;
    g->setCurrentCell(0, 1);
    g->editItem(g->item(0, 1));
    // The open cell editor is the QLineEdit inside the viewport.
    auto* field = g->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Ne"));
    // Not committed yet, already in the table and due to be saved.
    EXPECT_EQ(g->item(0, 1)->text(), QString());
    // Each keystroke already reached the table, before any commit.
    EXPECT_EQ(tr.cell(0, 1), u"Ne");
    EXPECT_TRUE(editor->Timer1->isActive());
    QTest::keyClick(field, Qt::Key_W);
    // The third key extends the same cell text in the table.
    EXPECT_EQ(tr.cell(0, 1), u"New");
    // Escape gives the edit up: the table holds what the cell shows.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(g->item(0, 1)->text(), QString());
    EXPECT_EQ(tr.cell(0, 1), u"");
    EXPECT_EQ(tr.rowCount(), 25); // the grid was not refilled nor a row deleted
    editor->close();
}

TEST_F(EditorTest, AFixedFirstColumnStaysInViewWhileTheGridScrolls) {
    // The height is small enough that the rows need a vertical scroll bar.
    editor->resize(900, 400);
    editor->show();
    QTableWidget* g = editor->StringGrid1;
    // Scrolled to the far right and to the bottom, so that column 0 and row 0 are out of view.
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
    // What the user sees at the left edge of the cells, a little below the header.
    auto cellAtLeftEdge = [&] {
        // The point 10,10 inside the cell area, in table coordinates. childAt returns the topmost
        // widget there, which may be a view laid over the table, and indexAt is asked in that
        // view's coordinates.
        const QPoint at = g->viewport()->mapTo(g, QPoint(10, 10));
        QWidget* shown = g->childAt(at);
        auto* view = shown ? qobject_cast<QAbstractItemView*>(shown->parentWidget()) : nullptr;
        return view ? view->indexAt(shown->mapFrom(g, at)) : QModelIndex();
    };
    const int topRow = g->rowAt(10);
    // Scrolled down, so the top visible row is not row 0.
    ASSERT_GT(topRow, 0);
    // Before fixing, a column beyond 1 is at the left edge.
    ASSERT_GT(cellAtLeftEdge().column(), 1);
    editor->FixedColCheck->click();
    QModelIndex shown = cellAtLeftEdge();
    EXPECT_EQ(shown.column(), 0);
    EXPECT_EQ(shown.row(), topRow);
    // The fixed column shows the German key of the same row.
    EXPECT_EQ(shown.data().toString(), qs(tr.cell(topRow, 0)));
    // The fixed copy of column 0 cannot be edited.
    EXPECT_FALSE(shown.flags() & Qt::ItemIsEditable);
    // Scrolling the rows moves the fixed column with them.
    g->verticalScrollBar()->setValue(0);
    EXPECT_EQ(cellAtLeftEdge().row(), 0);
    // A search hit beyond it comes to the left, beside it, not under it.
    msgs.answerYes = false;
    editor->FilterEdit->setText(QStringLiteral("language7"));
    editor->FilterBtn->click();
    g->setCurrentCell(3, 12);
    g->scrollTo(g->model()->index(3, 12));
    // A cell scrolled into view starts at or right of column 0's width, so it is not hidden under
    // the fixed column.
    EXPECT_GE(g->visualRect(g->model()->index(3, 12)).left(), g->columnWidth(0));
    editor->FixedColCheck->click();
    EXPECT_GT(cellAtLeftEdge().column(), 0);
    // Without the fixed column, column 0 is editable again.
    EXPECT_TRUE(g->item(3, 0)->flags() & Qt::ItemIsEditable);
    editor->close();
}

} // namespace
} // namespace pm

namespace pm {
namespace {

// Starts in English with the shipped table, opens every form and every file dialog and runs
// the commands that show texts: nothing may be met that the table does not translate.
TEST_F(LanguageTest, EnglishCoversEveryTextTheProgramShows) {
    // The table that ships with the program becomes this start's table.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                            dir.filePath(QStringLiteral("translate.dat"))));
    test::FakeFiles files;
    // Fake file dialogs record captions and filters and return the paths set in next.
    config.files = &files;
    auto f = make();
    Translator& tr = f->translator();
    // Any row added later would be a text the shipped table did not have.
    const int shipped = tr.rowCount();
    // Collects the German keys of all rows whose English cell is empty, joined for a readable
    // failure message.
    auto untranslated = [&] {
        QStringList missing;
        for (int r = 0; r < tr.rowCount(); ++r)
            if (tr.cell(r, 1).empty())
                missing << qs(tr.cell(r, 0));
        return missing.join(QStringLiteral(" | ")).toStdString();
    };
    EXPECT_EQ(untranslated(), "");
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Tervalo Picmetra 1.0"));
    EXPECT_EQ(f->menuBar()->actions().first()->text(), QStringLiteral("File"));

    // Every dialog and command that brings a text of its own.
    files.next.clear();
    for (const char* command : {"Bildffnen1", "Projektffnen1", "Projektspeichern1",
                                "MessergebnissealsCSVDateiexportieren1"})
        f->action(QLatin1String(command))->trigger();
    files.next = dir.filePath(QStringLiteral("r.csv")).toStdString();
    f->action(QStringLiteral("MessergebnissealsCSVDateiexportieren1"))->trigger();
    // The folder of this path does not exist, so saving fails and its message is met.
    files.next = dir.filePath(QStringLiteral("missing/x.ver")).toStdString();
    f->action(QStringLiteral("Projektspeichern1"))->trigger();
    QFile bad(dir.filePath(QStringLiteral("bad.ver")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Content that is not a project, so opening it produces a refusal message.
    bad.write("xxxxxxxx");
    bad.close();
    files.next = bad.fileName().toStdString();
    f->action(QStringLiteral("Projektffnen1"))->trigger();
    f->action(QStringLiteral("English1"))->trigger();
    // Saved at this point, before the editor's own dialogs overwrite these fields.
    const std::string openCaption = files.lastCaption, openFilter = files.lastFilter;
    // Queued before the command that opens the editor, so it runs from the event loop while the
    // editor is up and closes it at the end.
    QTimer::singleShot(0, f->TranslateForm, [&] {
        // The editor's exchange: both file dialogs, a refused file, every reason, the result.
        files.next.clear();
        f->TranslateForm->ExportBtn->click();
        f->TranslateForm->ImportBtn->click();
        files.next = bad.fileName().toStdString();
        f->TranslateForm->ImportBtn->click();
        const QString tsv = dir.filePath(QStringLiteral("t.tsv"));
        files.next = tsv.toStdString();
        f->TranslateForm->ExportBtn->click();
        f->TranslateForm->ImportBtn->click();
        // Runs through every import problem from NotUtf8 to OutOfMemory, which requires the enum
        // values in between to be consecutive.
        for (int p = int(ImportProblem::NotUtf8); p <= int(ImportProblem::OutOfMemory); ++p)
            tr.TranslateText(TTranslateForm::problemText(ImportProblem(p)));
        f->TranslateForm->close();
    });
    f->action(QStringLiteral("bersetzen1"))->trigger();
    // Every message number from 1 to kMessages, so each message passes through the table.
    for (int n = 1; n <= Translator::kMessages; ++n)
        tr.GetMessageText(n);

    EXPECT_EQ(untranslated(), "");
    EXPECT_EQ(tr.rowCount(), shipped) << "texts met that the table does not hold";
    // In English, no failure message may still carry the German word of the untranslated messages.
    for (const auto& m : msgs.shown)
        EXPECT_EQ(QString::fromStdString(m.text).contains(QStringLiteral("Konnte")), false)
            << m.text;
    EXPECT_EQ(openCaption, "Open project");
    EXPECT_EQ(openFilter, "Measurement project (*.ver)|*.ver");
    EXPECT_EQ(files.lastCaption, "Import translations");
    ASSERT_GE(msgs.shown.size(), 2u);
    // The second-to-last message is the result of importing the file that was just exported, so it
    // reports no new rows and no changed texts.
    EXPECT_EQ(msgs.shown[msgs.shown.size() - 2].text, "New rows: 0\nChanged texts: 0");
}

} // namespace
} // namespace pm

namespace pm {
namespace {

// The dialogs made on the spot and the messages of the window speak the interface language.
TEST_F(LanguageTest, FontDialogAndSettingsMessageSpeakEnglishAndEscapeClosesTheDialog) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                            dir.filePath(QStringLiteral("translate.dat"))));
    // With no fake, the form shows the real font dialog.
    config.dialogs = nullptr; // the real font dialog
    auto f = make();
    const LabelFont before = f->labelFont;
    // Escape must cancel; Return only has to close the dialog.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        bool seen = false;
        // Runs from the modal dialog's event loop, which starts when FontBtn is clicked below.
        QTimer::singleShot(0, f.get(), [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = true;
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Font"));
            auto* colour = d->findChild<QPushButton*>(QStringLiteral("FontColorBtn"));
            ASSERT_NE(colour, nullptr);
            EXPECT_EQ(colour->text(), QStringLiteral("Colour..."));
            // The key where the user types: the font family field.
            QTest::keyClick(d->findChild<QLineEdit*>(), key);
            // The dialog is rejected if it is still open, so that the click below returns and the
            // test can go on.
            if (d->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                d->reject();
            }
        });
        f->FontBtn->click();
        // Fails if no modal dialog was open when the timer fired.
        EXPECT_TRUE(seen);
        if (key == Qt::Key_Escape) {
            EXPECT_EQ(f->labelFont.face, before.face); // cancelled
        }
    }

    // Settings that cannot be kept: the message in English.
    auto g = make();
    f.reset();
    // A plain file takes the place of a folder, so the settings file beneath it cannot be created.
    QFile blocker(dir.filePath(QStringLiteral("notafolder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    config.settingsFile = dir.filePath(QStringLiteral("notafolder/settings.ini"));
    auto h = make();
    // Earlier messages are cleared, so only the one from closing is counted.
    msgs.shown.clear();
    // The settings are written on closing, which fails here and produces the message.
    h->close();
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "The settings could not be saved.");
}

// The scanner choice asks in the words of the translation table, as a user edited them.
TEST_F(LanguageTest, TheScannerChoiceAsksThroughTheTranslationTable) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                            dir.filePath(QStringLiteral("translate.dat"))));
    Translator tr;
    tr.InitTranslations(dir.filePath(QStringLiteral("translate.dat")).toStdString());
    const int shipped = tr.rowCount();
    // The prompt of the scanner choice must be a row of the shipped table.
    const int row = tr.findRow(u"Scanner:");
    ASSERT_GE(row, 0) << "the prompt has its English";
    EXPECT_EQ(tr.cell(row, 1), u"Scanner:");
    // A user's edit of the English text, which the prompt must show.
    tr.setCell(row, 1, u"Device:");
    // A dialog service given only the translator.
    QtDialogService service(nullptr, nullptr, nullptr, nullptr, &tr);
    for (const int language : {1, 0}) {
        tr.setLanguage(language);
        QString prompt;
        // Queued before the call, so it runs from the input dialog's loop and reads its label
        // before cancelling it.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                prompt = d->labelText();
                d->reject();
            }
        });
        // The dialog was cancelled, which the service reports as -1.
        EXPECT_EQ(service.chooseScanner({"test:0 Noname frontend-tester"}, 0), -1);
        // German shows the key itself; English shows the edited text.
        EXPECT_EQ(prompt, language == 1 ? QStringLiteral("Device:") : QStringLiteral("Scanner:"));
    }
    // Asking did not add any row to the table.
    EXPECT_EQ(tr.rowCount(), shipped);
}

TEST_F(LanguageTest, QtsOwnTextsFollowTheInterfaceLanguage) {
    // Reads Qt's own texts fresh each time: two message-box buttons and a file-dialog label.
    auto yes = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        return box.button(QMessageBox::Yes)->text() + QLatin1Char('|') +
               box.button(QMessageBox::Cancel)->text() + QLatin1Char('|') +
               QCoreApplication::translate("QFileDialog", "File &name:");
    };
    // The texts before any form exists, for comparison after each form is gone.
    const QString english = yes();
    storeLanguage(0);
    {
        auto f = make();
        // While a German form exists, Qt's own dialogs speak German too.
        EXPECT_EQ(yes(), QStringLiteral("&Ja|Abbrechen|Datei&name:"));
    }
    EXPECT_EQ(yes(), english); // gone with the window
    storeLanguage(1);
    auto f = make();
    // An English form leaves Qt's texts as they were without a form.
    EXPECT_EQ(yes(), english);
}

TEST_F(LanguageTest, AFreshTableBeginsWithTheMessagesInOrder) {
    storeLanguage(0);
    {
        auto f = make();
        // Changing a setting makes the first form write its settings on closing.
        f->ShowPicCheck->setChecked(false); // restored at the next start, which repaints
        f->close();
    }
    // The first start wrote the table file; removing it makes the next start begin with an empty
    // table.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("translate.dat"))));
    auto f = make();
    Translator& tr = f->translator();
    int row = 0;
    // Messages with no German text are skipped; the others must fill rows 0 upward in message
    // order.
    for (int n = 1; n <= Translator::kMessages; ++n) {
        if (Translator::germanMessage(n).empty())
            continue;
        // Stops this test at once rather than reading beyond the last row.
        ASSERT_LT(row, tr.rowCount());
        EXPECT_EQ(qs(tr.cell(row++, 0)), qs(Translator::germanMessage(n))) << "message " << n;
    }
}

} // namespace
} // namespace pm
