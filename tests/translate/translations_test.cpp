/*
 * Tests how Translator reads, looks up, extends and rewrites its binary table file. DatWriter
 * builds the file's bytes by hand: a 32-bit column count and row count, then, for each row and
 * column, a 32-bit length followed by that many UTF-16 code units, all little-endian. The
 * TranslationFile fixture writes such bytes to a per-test file, loads them, and compares the
 * file's bytes afterwards, so each test shows both what lookups return and what they write back.
 * Later tests choose among a program, a package and a user copy of the table, and merge the
 * program's rows into the user's.
 */
#include "model/text.h"
#include "support/childprocess.h"
#include "support/fakes.h"
#include "translate/translations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;

// Builds translate.dat bytes.
struct DatWriter {
    std::string bytes;
    // Writes v low byte first: 30 becomes 1E 00 00 00, and -1 four bytes of FF, since the cast to
    // uint32_t keeps the bit pattern.
    DatWriter& i32(std::int32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(char(std::uint32_t(v) >> (8 * k) & 0xFF));
        return *this;
    }
    // The length counts UTF-16 code units, not bytes: "Neu" takes 4 length bytes plus 6 text
    // bytes, each unit low byte first.
    DatWriter& str(std::u16string_view s) {
        i32(std::int32_t(s.size()));
        for (char16_t c : s) {
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
        return *this;
    }
    // A row of `columns` texts, the given ones first.
    DatWriter& row(int columns, std::initializer_list<std::u16string_view> texts) {
        int c = 0;
        for (auto t : texts)
            str(t), ++c;
        for (; c < columns; ++c)
            str(u"");
        return *this;
    }
};

class TranslationFile : public testing::Test {
protected:
    // The folder is named by process id and test name and cleared first, so tests and runs never
    // see each other's files.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("picmetra-tr-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "translate.dat").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    // The whole file as raw bytes, for comparison with what DatWriter built.
    std::string read() {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void load(Translator& t, const DatWriter& w) {
        write(w.bytes);
        t.InitTranslations(file);
    }
    // Three rows in 30 columns: the English of "Abstand" is stored with a leading blank and a
    // trailing tab to test trimming, and "Strecke" has German only.
    DatWriter neuNew() {
        DatWriter w;
        w.i32(30).i32(3);
        w.row(30, {u"Neu", u"New"});
        w.row(30, {u"Abstand", u" Distance\t"});
        w.row(30, {u"Strecke"});
        return w;
    }

    fs::path dir;
    std::string file;
    test::FakeMessages msgs;
};

TEST_F(TranslationFile, LookupKeepsTheSourceBlanksAroundTheTrimmedTranslation) {
    Translator t(&msgs);
    load(t, neuNew());
    const std::string before = read();
    // In language 0, German, the text comes back as given, blanks and all.
    EXPECT_EQ(t.TranslateText(u"  Neu "), u"  Neu "); // German: the text itself
    t.setLanguage(1);
    // Worked: "Abstand " looks up "Abstand", takes " Distance\t" trimmed to "Distance" and puts
    // the source's trailing blank back: "Distance ". Empty and blank-only texts come back
    // unchanged.
    const struct {
        std::u16string_view in, out;
    } cases[] = {
        {u"  Neu ", u"  New "},
        {u"Neu", u"New"},
        {u"Abstand ", u"Distance "}, // stored with a leading blank and a trailing tab
        {u"Strecke", u"Strecke"},    // no English text
        {u"", u""},
        {u"   ", u"   "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.TranslateText(c.in), c.out) << toUtf8(c.in);
    // No byte changed, so none of these lookups, not even the blank ones, added a row.
    EXPECT_EQ(read(), before); // nothing new was met
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(TranslationFile, NewTextIsAddedAsLastRowAndFileRewritten) {
    Translator t(&msgs);
    load(t, neuNew());
    t.setLanguage(1);
    // The unknown text comes back as given and is added, trimmed, as the fourth row.
    EXPECT_EQ(t.TranslateText(u" Zeige Bild "), u" Zeige Bild ");
    EXPECT_EQ(t.rowCount(), 4);
    EXPECT_EQ(t.cell(3, 0), u"Zeige Bild");

    DatWriter tail;
    tail.row(30, {u"Zeige Bild"});
    std::string want = neuNew().bytes;
    // The row count sits in bytes 4 to 7, after the column count; the expected file is the old one
    // with that count raised to 4 and the new row, padded to 30 columns, appended.
    want.replace(4, 4, DatWriter().i32(4).bytes);
    want += tail.bytes;
    EXPECT_EQ(read(), want);

    // Found now, in the reloaded table too.
    Translator again(&msgs);
    again.InitTranslations(file);
    again.setLanguage(1);
    EXPECT_EQ(again.rowCount(), 4);
    EXPECT_EQ(again.TranslateText(u"Neu"), u"New");
    EXPECT_EQ(read(), want);
}

TEST_F(TranslationFile, ColumnCountsOtherThanThirty) {
    Translator narrow(&msgs);
    DatWriter two;
    // Only two columns in the file: the rest read as empty.
    two.i32(2).i32(1).row(2, {u"Neu", u"New"});
    load(narrow, two);
    narrow.setLanguage(1);
    EXPECT_EQ(narrow.TranslateText(u"Neu"), u"New");
    EXPECT_EQ(narrow.cell(0, 2), u"");

    Translator wide(&msgs);
    DatWriter w;
    // 31 columns: a text past the table's own columns is read and discarded, and the second row
    // still lines up.
    w.i32(31).i32(2);
    w.row(31, {u"Neu", u"New"});
    // Removes the 4-byte length of the row's last empty text so "dropped" takes its place as the
    // 31st text.
    w.bytes.resize(w.bytes.size() - 4);
    w.str(u"dropped");
    w.row(31, {u"Abstand", u"Distance"});
    load(wide, w);
    EXPECT_EQ(wide.rowCount(), 2);
    EXPECT_EQ(wide.cell(1, 1), u"Distance");
    // Unusual column counts are not reported as corrupt.
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(TranslationFile, DuplicateGermanTextUsesFirstEntryOfSortedBucket) {
    Translator t(&msgs);
    DatWriter w;
    w.i32(30).i32(2).row(30, {u"Neu", u"A"}).row(30, {u"Neu", u"B"});
    load(t, w);
    t.setLanguage(1);
    // The quicksort swaps the two equal keys, so the second row comes first.
    EXPECT_EQ(t.TranslateText(u"Neu"), u"B");
}

TEST_F(TranslationFile, CorruptFilesKeepCompleteRowsAndSaySo) {
    const DatWriter good = neuNew();
    // Prefixes of the good neuNew file, cut at chosen byte counts.
    auto cut = [&](std::size_t n) { return good.bytes.substr(0, n); };
    // Worked offsets: the header is 8 bytes and a 30-column row of "Neu" and "New" is 120 length
    // bytes plus 12 text bytes, so 8+120+6+6 ends the first row and 40 more stop inside the
    // second, leaving 1 row; 8+4+3 stops three bytes into "Neu". Counts larger than the data keep
    // the complete rows that are there.
    const struct {
        const char* what;
        std::string bytes;
        int rows;
    } cases[] = {
        {"ends inside the second row", cut(8 + 30 * 4 + 6 + 6 + 40), 1},
        {"ends inside a text", cut(8 + 4 + 3), 0},
        {"negative text length", DatWriter().i32(30).i32(1).i32(-5).bytes, 0},
        {"negative row count", DatWriter().i32(30).i32(-1).bytes, 0},
        {"negative column count", DatWriter().i32(-3).i32(1).bytes, 0},
        {"huge row count", DatWriter().i32(30).i32(0x7fffffff).row(30, {u"Neu", u"New"}).bytes, 1},
        {"rows without columns", DatWriter().i32(0).i32(0x7fffffff).bytes, 0},
        {"huge text length", DatWriter().i32(1).i32(1).i32(0x7fffffff).i32(0).bytes, 0},
        {"shorter than its counts", std::string("\x1e\x00\x00", 3), 0},
    };
    // A new message sink per case, so each case must report exactly one error.
    for (const auto& c : cases) {
        test::FakeMessages m;
        Translator t(&m);
        write(c.bytes);
        t.InitTranslations(file);
        EXPECT_EQ(t.rowCount(), c.rows) << c.what;
        ASSERT_EQ(m.shown.size(), 1u) << c.what;
        EXPECT_EQ(m.shown[0].text, "The file translation.dat has been corrupted.");
        EXPECT_EQ(m.shown[0].caption, "");
        EXPECT_EQ(m.shown[0].icon, MsgIcon::Error);
        // A surviving row is also usable for lookups.
        if (c.rows == 1) {
            t.setLanguage(1);
            EXPECT_EQ(t.TranslateText(u"Neu"), u"New") << c.what;
        }
    }
}

TEST_F(TranslationFile, MissingFileStartsEmptyAndSilently) {
    Translator t(&msgs);
    // A missing file is no error: the table starts empty and no message is shown.
    t.InitTranslations((dir / "nothing-here.dat").string());
    EXPECT_EQ(t.rowCount(), 0);
    // Message 3 is "Pixel"; looking it up collects it as a new text, which writes the file.
    EXPECT_EQ(t.GetMessageText(3), u"Pixel");
    EXPECT_TRUE(msgs.shown.empty());
    EXPECT_TRUE(fs::exists(dir / "nothing-here.dat")); // the new text was collected
}

TEST_F(TranslationFile, FailedRewriteKeepsThePreviousFile) {
    Translator t(&msgs);
    load(t, neuNew());
    const std::string before = read();
    // A disk that takes no more bytes: the rewrite after the new text fails.
    const std::string inChild = test::inChild([&] {
        test::limitFileSize(16);
        const bool saved = t.SaveTranslations();
        const std::string met = toUtf8(t.TranslateText(u"Linien Neu"));
        return std::string(saved ? "saved" : "kept") + " " + met + " " +
               std::to_string(t.rowCount()) + " " + std::to_string(msgs.shown.size());
    });
    // Worked: SaveTranslations returns false ("kept"), the unknown text comes back as given and
    // stays in memory as the fourth row, and no message is shown.
    EXPECT_EQ(inChild, "kept Linien Neu 4 0"); // kept in memory, nothing said
    EXPECT_EQ(read(), before);
    // The folder holds only the table file, so the failed rewrite left no other file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    Translator nowhere(&msgs);
    // A table in a folder that does not exist: lookups still work and collect texts in memory.
    nowhere.InitTranslations((dir / "missing-folder" / "translate.dat").string());
    EXPECT_EQ(nowhere.TranslateText(u"Neu"), u"Neu");
    EXPECT_EQ(nowhere.rowCount(), 1);
}

TEST_F(TranslationFile, MessagesAreTranslatedAndRegistered) {
    Translator t(&msgs);
    DatWriter w;
    w.i32(30).i32(1).row(30, {u"Konnte das Bild nicht laden.", u"Could not load the picture."});
    load(t, w);
    // Message 5 maps to a German text, which the table then translates; in German it comes back as
    // is.
    EXPECT_EQ(t.GetMessageText(5), u"Konnte das Bild nicht laden.");
    t.setLanguage(1);
    EXPECT_EQ(t.GetMessageText(5), u"Could not load the picture.");
    // Numbers without a message text, negative ones included, give an empty string.
    for (int n : {0, 4, 10, 28, -1})
        EXPECT_EQ(t.GetMessageText(n), u"") << n;
    // Adds each message text the table lacks as a row: with message 5 already there, twenty are
    // added and the last is "Suchen".
    t.RegisterMessages();
    EXPECT_EQ(t.rowCount(), 21); // every message with a text, each once
    EXPECT_EQ(t.cell(20, 0), u"Suchen");
}

// The program's, the package's and the user's copy of the table: which one is read, and where
// the texts met and the editor's changes go.
TEST_F(TranslationFile, UserCopyIsReadFirstAndTakesWhatTheProgramFolderRefuses) {
    // Three places for the same table under the test folder; only which of them exist changes
    // between cases.
    const fs::path program = dir / "prog" / "translate.dat";
    const fs::path packaged = dir / "share" / "translate.dat";
    const fs::path user = dir / "data" / "Tervalo" / "Picmetra" / "translate.dat";
    auto table = [](std::u16string_view english) {
        DatWriter w;
        w.i32(30).i32(1).row(30, {u"Neu", english});
        return w.bytes;
    };
    auto put = [](const fs::path& f, const std::string& bytes) {
        fs::create_directories(f.parent_path());
        std::ofstream(f, std::ios::binary) << bytes;
    };
    auto bytesOf = [](const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Which files and whether the program's folder exist at the start, what "Neu" then reads in
    // English, and which file receives a text met for the first time. As the reads show, a user
    // copy wins over the program's, which wins over the package's.
    const struct {
        bool user, program, packaged, programFolder;
        const char16_t* read;   // what "Neu" reads in English
        const fs::path* writes; // where a new text goes (null: nowhere)
    } cases[] = {
        {false, false, false, true, u"Neu", &program}, // no table yet: beside the program
        {false, true, true, true, u"New p", &program}, // the described place first
        {false, false, true, true, u"New s", &user},   // the package's copy is never written
        {true, true, false, true, u"New u", &user},    // once there, the user's copy is used
        {true, false, true, true, u"New u", &user},
        {false, false, false, false, u"Neu", &user}, // the program folder cannot be written
    };
    for (const auto& c : cases) {
        // All three locations are removed before each case so no file of an earlier case decides
        // this one.
        fs::remove_all(dir / "prog");
        fs::remove_all(dir / "share");
        fs::remove_all(dir / "data");
        if (c.programFolder)
            fs::create_directories(program.parent_path());
        if (c.program)
            put(program, table(u"New p"));
        if (c.packaged)
            put(packaged, table(u"New s"));
        if (c.user)
            put(user, table(u"New u"));
        // bytesOf gives an empty string for a missing file, so the comparisons below also catch a
        // file appearing where none was.
        const std::string programBefore = bytesOf(program), packagedBefore = bytesOf(packaged);
        // The case's index, printed with each failing check.
        const std::string where = std::to_string(&c - cases);
        Translator t(&msgs);
        t.InitTranslations(TableFiles{program.string(), packaged.string(), user.string()});
        t.setLanguage(1);
        EXPECT_EQ(t.TranslateText(u"Neu"), c.read) << where;
        // The unknown text is collected and the table saved at once to the case's target.
        EXPECT_EQ(t.TranslateText(u"Linien Neu"), u"Linien Neu") << where; // collected: saved
        Translator saved;
        // A fresh Translator reads the target; the collected text must be its last row.
        saved.InitTranslations(c.writes->string());
        EXPECT_EQ(saved.cell(saved.rowCount() - 1, 0), u"Linien Neu") << where;
        if (c.writes == &user) {
            EXPECT_EQ(bytesOf(program), programBefore) << where;
            // The editor's changes follow the same way.
            t.setCell(0, 1, u"Start over");
            EXPECT_TRUE(t.SaveTranslations()) << where;
            saved.InitTranslations(user.string());
            EXPECT_EQ(saved.cell(0, 1), u"Start over") << where;
        }
        // The package's copy never changes in any case.
        EXPECT_EQ(bytesOf(packaged), packagedBefore) << where;
    }
    EXPECT_TRUE(msgs.shown.empty());
}

// A newer program brings rows and translations the user's copy lacks; the user's own
// translations stay.
TEST_F(TranslationFile, UserCopyIsCompletedFromTheProgramsTable) {
    // The program's table is the fixture's own file here, so read() shows it afterwards.
    const fs::path program = dir / "translate.dat";
    const fs::path user = dir / "user.dat";
    // The user's copy: its own English for "Neu", a French text for "Abstand" and a row the
    // program lacks.
    DatWriter mine;
    mine.i32(30).i32(3);
    mine.row(30, {u"Neu", u"Start over"});
    mine.row(30, {u"Abstand", u"", u"", u"Écart"});
    mine.row(30, {u"Meine Zeile", u"My row"});
    std::ofstream(user, std::ios::binary) << mine.bytes;
    // The program's table: rows in another order, a row the user lacks, and translations the
    // user's copy has or lacks.
    DatWriter shipped;
    shipped.i32(30).i32(3);
    shipped.row(30, {u"Abstand", u"Distance", u"", u"Distance (fr)"});
    shipped.row(30, {u"Bild öffnen...", u"Open picture..."});
    shipped.row(30, {u"Neu", u"New"});
    write(shipped.bytes);
    Translator t(&msgs);
    // No package copy: an empty path.
    t.InitTranslations(TableFiles{program.string(), {}, user.string()});
    // Worked merge: the user's three rows keep their order and the program's "Bild öffnen..."
    // comes last, 4 rows. "Neu" keeps "Start over" over "New"; "Abstand" gains the missing
    // "Distance" but keeps "Écart" over "Distance (fr)".
    ASSERT_EQ(t.rowCount(), 4);
    EXPECT_EQ(t.cell(0, 1), u"Start over");
    EXPECT_EQ(t.cell(1, 1), u"Distance");
    EXPECT_EQ(t.cell(1, 3), u"Écart");
    EXPECT_EQ(t.cell(2, 0), u"Meine Zeile");
    EXPECT_EQ(t.cell(3, 0), u"Bild öffnen...");
    t.setLanguage(1);
    // The merged row is found, so the lookup adds nothing.
    EXPECT_EQ(t.TranslateText(u"Bild öffnen..."), u"Open picture...");
    EXPECT_EQ(t.rowCount(), 4);
    EXPECT_EQ(read(), shipped.bytes); // the program's table is not touched
}

} // namespace
} // namespace pm
