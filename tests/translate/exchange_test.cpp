// The translation table as TSV and as gettext PO files, there and back.
#include "model/text.h"
#include "translate/exchange.h"
#include "translate/translations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;

// One fixed value handed to every exportPo call, so the exported text does not depend on the
// moment the test runs.
constexpr const char* kDate = "2024-05-01 12:00+0000";

// Each test gets a fresh folder with two tables backed by files in it: `table`, filled in SetUp
// with six rows and a named column, and `empty`, with no rows, as the target for imports.
class Exchange : public testing::Test {
protected:
    void SetUp() override {
        // The process id and test name in the folder name keep parallel runs and separate tests
        // apart; remove_all first clears anything an earlier aborted run left there.
        dir = fs::temp_directory_path() /
              ("picmetra-exchange-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        table.InitTranslations((dir / "translate.dat").string());
        empty.InitTranslations((dir / "empty.dat").string());
        // Texts with everything a file format may stumble over.
        add({u"Datei", u"File", u"", u"Fichier", u"", u"Plik"});
        add({u"Linien Neu", u"New lines"});
        // The leading and trailing blanks and the tab in the English text must survive every
        // format unchanged.
        add({u" Blanks around ", u" kept\t"});
        // A real line break in German and English and a literal backslash in French check that the
        // escapes for the two are told apart.
        add({u"Zwei\nZeilen", u"Two\nlines", u"", u"Deux\\lignes"});
        add({u"Anführung \"so\"", u"Quote \"so\"", u"", u"Guillemets «ainsi»"});
        // German only: this row has no translation in any column, so PO exports list it as
        // untranslated.
        add({u"Noch offen"});
        // Column 3 gets a name; column 5, also filled, keeps none, and the TSV header shows it as
        // "language5".
        table.setColumnName(3, u"Français");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Appends a row keyed by the first text, then sets the given cells from column 0 on; columns
    // past the list stay empty. The list must hold at least the German text.
    void add(std::initializer_list<std::u16string_view> cells) {
        const int row = table.appendRow(*cells.begin());
        int c = 0;
        for (std::u16string_view text : cells)
            table.setCell(row, c++, text);
    }
    // Writes the text byte for byte to a file in the test folder and returns its path, so msgfmt
    // can read an exported PO.
    std::string write(const char* name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // An independent reader: gettext's own compiler, its check and its count.
    std::string msgfmt(const std::string& po) {
        // 2>&1 gathers msgfmt's error output with its standard output, so the statistics line and
        // any complaint both end up in the returned string.
        const std::string cmd = "msgfmt --check --statistics -o /dev/null '" + po + "' 2>&1";
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        std::string out;
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p.get()))
            out += buf;
        // release() takes the stream out of the unique_ptr so pclose runs once and its exit status
        // can be read; a nonzero status prefixes "failed: ", so a rejected file never equals an
        // expected statistics line.
        const int status = pclose(p.release());
        return (status == 0 ? "" : "failed: ") + out;
    }
    // Zero only when the msgfmt command could be run, so tests that need it can skip where gettext
    // is absent.
    static bool haveMsgfmt() { return std::system("msgfmt --version > /dev/null 2>&1") == 0; }

    fs::path dir;
    Translator table, empty;
};

TEST_F(Exchange, TsvHasTheNamedColumnsAndEscapedTexts) {
    // Columns 2 and 4, empty in every row, do not appear; column 5 has texts but no name and is
    // headed "language5". Tab, line break and backslash are written as \t, \n and \\, quotes and
    // non-ASCII letters stay as they are, and short rows are padded with tabs to four cells.
    EXPECT_EQ(exportTsv(table), "German\tEnglish\tFrançais\tlanguage5\n"
                                "Datei\tFile\tFichier\tPlik\n"
                                "Linien Neu\tNew lines\t\t\n"
                                " Blanks around \t kept\\t\t\t\n"
                                "Zwei\\nZeilen\tTwo\\nlines\tDeux\\\\lignes\t\n"
                                "Anführung \"so\"\tQuote \"so\"\tGuillemets «ainsi»\t\n"
                                "Noch offen\t\t\t\n");
}

TEST_F(Exchange, TsvRoundTripKeepsEveryTextAndName) {
    const std::string tsv = exportTsv(table);
    // Into a table that has none of it: the rows come, the names find free columns.
    const ImportResult r = importTsv(empty, tsv);
    ASSERT_TRUE(r.ok) << int(r.problem) << " line " << r.line;
    // All six rows of `table` are new to `empty`.
    EXPECT_EQ(r.rowsAdded, 6);
    EXPECT_EQ(exportTsv(empty), tsv);
    EXPECT_EQ(empty.columnName(2), u"Français"); // the first free column took the name
    EXPECT_EQ(empty.cell(empty.findRow(u"Zwei\nZeilen"), 2), u"Deux\\lignes");
    EXPECT_EQ(empty.cell(empty.findRow(u" Blanks around "), 1), u" kept\t");
    // Into the table it came from: nothing changes.
    const ImportResult again = importTsv(table, tsv);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.rowsAdded + again.textsChanged, 0);
    // With Windows line ends and a byte order mark, as spreadsheets write it.
    std::string windows = "\xEF\xBB\xBF";
    for (char c : tsv)
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Translator third;
    third.InitTranslations((dir / "third.dat").string());
    ASSERT_TRUE(importTsv(third, windows).ok);
    EXPECT_EQ(exportTsv(third), tsv);
}

TEST_F(Exchange, TsvImportAddsAndReplacesButNeverClears) {
    // Columns are matched by header name, not position: the French texts go to column 3 although
    // they come second here.
    const ImportResult r =
        importTsv(table, "German\tFrançais\tEnglish\n"
                         "Datei\tFichier (nouveau)\t\n" // empty English: File stays
                         "Neue Zeile\t\tNew row\n"      // a row the table lacks
                         "Linien Neu\n"                 // fewer texts than columns
                         "\n");
    ASSERT_TRUE(r.ok) << int(r.problem) << " line " << r.line;
    // Worked count: "Neue Zeile" is the one new row; the two changed texts are "Fichier (nouveau)"
    // and the new row's "New row", so texts put into a new row count as changes too. The empty
    // English of "Datei" and the short "Linien Neu" line change nothing, and the blank last line
    // is skipped.
    EXPECT_EQ(r.rowsAdded, 1);
    EXPECT_EQ(r.textsChanged, 2);
    EXPECT_EQ(table.cell(0, 1), u"File");
    EXPECT_EQ(table.cell(0, 3), u"Fichier (nouveau)");
    EXPECT_EQ(table.cell(table.findRow(u"Neue Zeile"), 1), u"New row");
    EXPECT_EQ(table.cell(1, 1), u"New lines");
    table.setLanguage(1);
    // The row added by the import is found by TranslateText right away, so the import also brings
    // the lookup up to date.
    EXPECT_EQ(table.TranslateText(u"Neue Zeile"), u"New row"); // found by the lookup at once
}

TEST_F(Exchange, BadTsvIsRefusedAndChangesNothing) {
    // A table where every column already holds a text, so a header with an unknown language name
    // finds no column to take it.
    Translator full;
    full.InitTranslations((dir / "full.dat").string());
    const int row = full.appendRow(u"Datei");
    for (int c = 1; c < Translator::kColumns; ++c)
        full.setCell(row, c, u"x");
    using P = ImportProblem;
    const struct {
        Translator* into;
        std::string text;
        int line;
        ImportProblem problem;
    } cases[] = {
        {&table, "", 1, P::NoHeader},
        {&table, "English\tGerman\nFile\tDatei\n", 1, P::NoHeader},
        {&table, "German\tEnglish\nDatei\tFile\tzu viel\n", 2, P::TooManyTexts},
        {&table, "German\tEnglish\nNeu\tNew\n\tohne Deutsch\n", 3, P::NoGerman},
        {&table, "German\t\nDatei\tx\n", 1, P::UnnamedColumn},
        {&table, "German\tEnglish\nD\xE4tei\tFile\n", 0, P::NotUtf8}, // Latin-1
        {&full, "German\tKlingon\nDatei\tx\n", 1, P::NoFreeColumn},   // none left
    };
    for (const auto& c : cases) {
        // A snapshot of the table's text and row count before each import; a refused import must
        // leave both as they were.
        const std::string before = exportTsv(*c.into);
        const int rows = c.into->rowCount();
        const ImportResult r = importTsv(*c.into, c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_EQ(r.problem, c.problem) << c.text;
        EXPECT_EQ(exportTsv(*c.into), before) << c.text;
        EXPECT_EQ(c.into->rowCount(), rows);
    }
}

TEST_F(Exchange, PoFileIsWhatGettextReads) {
    // Column 3 exported with language code "fr": the header's Language-Team comes from the column
    // name, and texts are escaped in C style.
    const std::string po = exportPo(table, 3, "fr", kDate);
    EXPECT_NE(po.find("\"Language-Team: Français\\n\"\n\"Language: fr\\n\""), std::string::npos);
    EXPECT_NE(po.find("\nmsgid \"Zwei\\nZeilen\"\nmsgstr \"Deux\\\\lignes\"\n"), std::string::npos);
    // A row with no French text is still written, with an empty msgstr.
    EXPECT_NE(po.find("\nmsgid \"Noch offen\"\nmsgstr \"\"\n"), std::string::npos);
    // The checks above run before the skip, so they hold even where gettext is missing.
    if (!haveMsgfmt())
        GTEST_SKIP() << "msgfmt missing (gettext)";
    // Worked count: Datei, Zwei Zeilen and Anführung have French texts; Linien Neu, Blanks around
    // and Noch offen do not: 3 and 3.
    EXPECT_EQ(msgfmt(write("fr.po", po)), "3 translated messages, 3 untranslated messages.\n");
    // A German text twice in the table is one message, as gettext requires.
    add({u"Datei", u"File again"});
    // Column 1 now has seven rows but six distinct German texts; msgfmt refuses duplicate msgids,
    // so this statistics line only comes out when the two Datei rows are written as one message:
    // five with English, Noch offen without.
    EXPECT_EQ(msgfmt(write("twice.po", exportPo(table, 1, "en", kDate))),
              "5 translated messages, 1 untranslated message.\n");
}

TEST_F(Exchange, PoRoundTripIntoAnotherColumn) {
    const std::string po = exportPo(table, 3, "fr", kDate);
    // Into column 4 of the empty table, a column other than the one exported.
    const ImportResult r = importPo(empty, 4, po);
    ASSERT_TRUE(r.ok) << int(r.problem) << " line " << r.line;
    // Entries with an empty msgstr create no rows, so only the three French texts arrive.
    EXPECT_EQ(r.rowsAdded, 3); // the translated ones
    // The column takes its name from the PO header's Language-Team.
    EXPECT_EQ(empty.columnName(4), u"Français");
    for (int row = 0; row < table.rowCount(); ++row) {
        const std::u16string_view german = table.cell(row, 0);
        // A row keyed by kColumnNamesKey holds column names rather than a text, and rows without
        // French were never imported; both are passed over.
        if (german == Translator::kColumnNamesKey || table.cell(row, 3).empty())
            continue;
        EXPECT_EQ(empty.cell(empty.findRow(german), 4), table.cell(row, 3)) << toUtf8(german);
    }
    const std::string back = exportPo(empty, 4, "fr", kDate);
    // The entries come out in the order the rows were imported, with the escapes as they went in;
    // everything before the first entry is cut off for the comparison.
    EXPECT_EQ(back.substr(back.find("\nmsgid \"Datei\"")),
              "\nmsgid \"Datei\"\nmsgstr \"Fichier\"\n"
              "\nmsgid \"Zwei\\nZeilen\"\nmsgstr \"Deux\\\\lignes\"\n"
              "\nmsgid \"Anführung \\\"so\\\"\"\nmsgstr \"Guillemets «ainsi»\"\n");
}

TEST_F(Exchange, PoImportReadsWhatTranslatorsToolsWrite) {
    // Written the way gettext tools write files: comments, a header entry, strings split over
    // lines, flags, a context, plural forms and obsolete entries.
    const std::string po = "# a translator's comment\n"
                           "msgid \"\"\n"
                           "msgstr \"\"\n"
                           "\"Language-Team: Polski <pl@example.org>\\n\"\n"
                           "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                           "\n"
                           "#: somewhere.cpp:12\n"
                           "msgid \"Linien \"\n"
                           "\"Neu\"\n"
                           "msgstr \"\"\n"
                           "\"Nowe \"\n"
                           "\"linie\"\n"
                           "\n"
                           "#, fuzzy\n"
                           "msgid \"Datei\"\n"
                           "msgstr \"Plik (niepewny)\"\n"
                           "\n"
                           "msgctxt \"menu\"\n"
                           "msgid \"Neu\"\n"
                           "msgstr \"Nowy\\t\\\"x\\\"\\101\"\n"
                           "\n"
                           "msgid \"Bild\"\n"
                           "msgid_plural \"Bilder\"\n"
                           "msgstr[0] \"Obraz\"\n"
                           "msgstr[1] \"Obrazy\"\n"
                           "\n"
                           "msgid \"Noch offen\"\n"
                           "msgstr \"\"\n"
                           "#~ msgid \"Alt\"\n"
                           "#~ msgstr \"Stary\"\n";
    const ImportResult r = importPo(table, 2, po);
    ASSERT_TRUE(r.ok) << int(r.problem) << " line " << r.line;
    // Worked count: "Neu", from the msgctxt entry, is the only new row; the changes are column 2
    // of "Linien Neu", joined from its split strings, and of the new "Neu". The fuzzy entry, the
    // plural one, the obsolete "#~" lines and the empty msgstr of "Noch offen" add nothing.
    EXPECT_EQ(r.rowsAdded, 1); // "Neu"
    EXPECT_EQ(r.textsChanged, 2);
    EXPECT_EQ(table.cell(table.findRow(u"Linien Neu"), 2), u"Nowe linie");
    // \t, \" and the octal escape \101 are decoded; octal 101 is the letter A.
    EXPECT_EQ(table.cell(table.findRow(u"Neu"), 2), u"Nowy\t\"x\"A");
    EXPECT_EQ(table.cell(0, 2), u"");      // fuzzy: not taken
    EXPECT_EQ(table.findRow(u"Bild"), -1); // plural forms: not taken
    EXPECT_EQ(table.findRow(u"Alt"), -1);
    // Column 2 had no name, so it takes the Language-Team text without the address.
    EXPECT_EQ(table.columnName(2), u"Polski");
    EXPECT_EQ(table.columnName(3), u"Français"); // a named column keeps its name
    // Importing into the already named column 3 leaves its name as it was.
    ASSERT_TRUE(importPo(table, 3, po).ok);
    EXPECT_EQ(table.columnName(3), u"Français");
}

TEST_F(Exchange, BadPoIsRefusedAtItsLineAndChangesNothing) {
    using P = ImportProblem;
    const struct {
        int column;
        std::string text;
        int line;
        ImportProblem problem;
    } cases[] = {
        {2, "msgstr \"x\"\n", 1, P::BadEntry},
        {2, "msgid \"a\"\nmsgstr \"b\n", 2, P::BadString},
        {2, "msgid \"a\"\nmsgstr \"b\"\nfoo \"c\"\n", 3, P::BadLine},
        {2, "msgid \"a\"\nmsgstr \"b\" \"c\"\n", 2, P::BadString},
        {2, "msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"c\"\n", 1, P::BadEntry},
        {2, "\"orphan\"\n", 1, P::BadLine},
        {2, "msgid \"\xE4\"\nmsgstr \"x\"\n", 0, P::NotUtf8},
        {0, "msgid \"Datei\"\nmsgstr \"x\"\n", 0, P::NoColumn},
    };
    // One snapshot serves all cases, since no refused import may change anything.
    const std::string before = exportTsv(table);
    for (const auto& c : cases) {
        const ImportResult r = importPo(table, c.column, c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_EQ(r.problem, c.problem) << c.text;
        EXPECT_EQ(exportTsv(table), before) << c.text;
    }
}

} // namespace
} // namespace pm
