/*
 * Tests the results table and the CSV export. ResultRows picks the measured elements of a list,
 * resultCell formats one column of an element, and writeResultsCsv writes a header and one line
 * per listed element through a Translator. csvText and csvField quote fields and guard text that
 * starts like a formula.
 */
#include "drawing/render.h"
#include "model/measure.h"
#include "model/text.h"
#include "results/results.h"
#include "support/childprocess.h"
#include "translate/translations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;

// Rectangles and distances get rows, while text and scale elements are left out. elementIndex maps
// a row back to its place in the list.
TEST(ResultRows, OnlyMeasuredKindsInListOrder) {
    ElementList list;
    Scale scale;
    MeasureSums sums;
    for (int typ : {typRechteck, typText, typMassstab, typAbstand})
        list.append()->typ = typ;
    Telemente& d = list.at(3);
    d.x2 = 30;
    d.y2 = 40;
    d.lang = 12.5;
    d.winkel = 53.13010235415598;
    ResultRows rows;
    rows.refill(list);
    ASSERT_EQ(rows.count(), 2);
    EXPECT_EQ(resultTypeMessage(list.at(rows.elementIndex(0)).typ), 21);
    EXPECT_EQ(rows.elementIndex(1), 3);
    // For colTyp, resultCell returns the type name it is given. Values have four decimals, and a
    // cell stays empty where the kind has no such value: a distance has no area, a rectangle no
    // angle.
    EXPECT_EQ(resultCell(d, colTyp, u"Abstand"), u"Abstand");
    EXPECT_EQ(resultCell(d, colBezeichnung, u""), u"");
    EXPECT_EQ(resultCell(d, colLaenge, u""), u"12.5000");
    EXPECT_EQ(resultCell(d, colFlaeche, u""), u"");
    EXPECT_EQ(resultCell(d, colWinkel, u""), u"53.1301");
    Telemente& r = list.at(0);
    r.flaeche = -90;
    // A negative area keeps its sign.
    EXPECT_EQ(resultCell(r, colFlaeche, u""), u"-90.0000");
    EXPECT_EQ(resultCell(r, colWinkel, u""), u"");
}

class CsvExport : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("picmetra-csv-" + std::to_string(getpid()));
        fs::create_directories(dir);
        file = (dir / "out.csv").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string read() {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir;
    std::string file;
};

// The text element gets no line. A name with a comma or quotes is quoted, with each quote doubled,
// and a newline stays inside quotes. Lines end in CRLF and the unit comes last.
TEST_F(CsvExport, HeaderAndOneQuotedLinePerListedElement) {
    ElementList list;
    Telemente* a = list.append();
    a->typ = typAbstand;
    a->lang = 12.5;
    a->winkel = -90;
    storename(a->name, u"Wand, \"Nord\"");
    list.append()->typ = typText;
    Telemente* p = list.append();
    p->typ = typPolygon;
    p->lang = 40;
    p->flaeche = 100;
    storename(p->name, u"Küche\nneu");
    Translator tr;
    ASSERT_TRUE(writeResultsCsv(file, list, tr, u"mm"));
    EXPECT_EQ(read(), "Typ,Bezeichnung,Länge/Umfang,Flächeninhalt,Winkel,Einheit\r\n"
                      "Abstand,\"Wand, \"\"Nord\"\"\",12.5000,,-90.0000,mm\r\n"
                      "Polygon,\"Küche\nneu\",40.0000,100.0000,,mm\r\n");
}

// Text starting with =, +, -, @, tab or CR gets an apostrophe in front. Quotes are added only when
// the text holds the separator, a quote or a CR.
TEST(CsvText, FormulaStartsGetAnApostropheAndQuotesFollowTheSeparator) {
    const struct {
        const char* text;
        char separator;
        const char* field;
    } cases[] = {
        {"=SUM(A1:A9)", ',', "'=SUM(A1:A9)"},
        {"+49 30", ',', "'+49 30"},
        {"-3 dB", ';', "'-3 dB"},
        {"@home", ',', "'@home"},
        {"\tTab", ',', "'\tTab"},
        {"\rcr", ',', "\"'\rcr\""},
        {"=a,b", ',', "\"'=a,b\""},
        {"=a,b", ';', "'=a,b"},
        {"a;b", ';', "\"a;b\""},
        {"a;b", ',', "a;b"},
        {"x=1", ',', "x=1"},
        {"", ',', ""},
        {"Wand \"Nord\"", ';', "\"Wand \"\"Nord\"\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvText(c.text, c.separator), c.field) << c.text;
    // Numbers are written as they are: a negative value is no formula.
    EXPECT_EQ(csvField("-90.0000", ','), "-90.0000");
}

TEST_F(CsvExport, UnwritableFileReportsFailureAndKeepsTheOldFile) {
    ElementList list;
    // 100 lines make the output far longer than the 64 bytes allowed below.
    for (int i = 0; i < 100; ++i)
        list.append()->typ = typAbstand;
    Translator tr;
    std::ofstream(file) << "old";
    // A neighbour named as the temporary file once was is neither in the way nor harmed.
    std::ofstream(file + ".tmp") << "mine";
    ASSERT_TRUE(writeResultsCsv(file, list, tr, u"mm"));
    EXPECT_NE(read(), "old");
    std::ofstream(file) << "old";
    // A disk that takes no more than a few bytes.
    const std::string reason = test::inChild([&] {
        test::limitFileSize(64);
        return writeResultsCsv(file, list, tr, u"mm").reason;
    });
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(read(), "old");
    std::ifstream neighbour(file + ".tmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(neighbour), {}), "mine");
    // Only out.csv and its neighbour remain, so the failed write left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    EXPECT_EQ(writeResultsCsv((dir / "no" / "such.csv").string(), list, tr, u"mm").reason,
              "No such file or directory");
}

} // namespace
} // namespace pm
