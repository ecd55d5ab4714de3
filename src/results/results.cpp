/*
 * Turns the element list into the rows of the results list and into CSV text. Each kind of element
 * decides whether it gets a row (hasResultRow) and which value columns it fills (hasColumn), and
 * resultCell formats one cell from that. resultsCsv walks a ResultRows index over the list, so the
 * CSV holds the same rows in list order, then appends the per-kind sums from resultTotals when the
 * options ask for them. Text the user typed goes through csvText; everything else goes through
 * csvField.
 */
#include "results/results.h"

#include "drawing/numfmt.h"
#include "model/safefile.h"
#include "model/text.h"
#include "results/totals.h"
#include "translate/translations.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string_view>

namespace pm {

// Kinds not listed map to 0, which hasResultRow and resultTypeName read as "no message".
int resultTypeMessage(int typ) {
    switch (typ) {
    case typRechteck:
        return 21;
    case typEllipse:
        return 22;
    case typAbstand:
        return 18;
    case typPolygon:
        return 19;
    case typStrecke:
        return 20;
    default:
        return 0;
    }
}

bool hasResultRow(int typ) {
    // Angles and counts have rows but no message, so they are tested by kind.
    return resultTypeMessage(typ) != 0 || typ == typWinkel || typ == typAnzahl;
}

std::u16string resultTypeName(int typ, Translator& tr) {
    if (const int n = resultTypeMessage(typ))
        return tr.GetMessageText(n);
    if (typ == typWinkel)
        return tr.TranslateText(u"Winkel");
    if (typ == typAnzahl)
        return tr.TranslateText(u"Anzahl");
    return {};
}

// The kind and label columns are filled for every kind. Of the value columns, angles fill only the
// angle column, distances fill length and angle, counts fill only length, and every other kind
// fills length and area.
bool hasColumn(int typ, int column) {
    switch (column) {
    case colLaenge:
        return typ != typWinkel;
    case colFlaeche:
        return typ != typAbstand && typ != typWinkel && typ != typAnzahl;
    case colWinkel:
        return typ == typAbstand || typ == typWinkel;
    default:
        return true;
    }
}

std::u16string resultCell(const Telemente& e, int column, const std::u16string& typText) {
    switch (column) {
    case colTyp:
        return typText;
    case colBezeichnung:
        return std::u16string(labelOf(e));
    case colLaenge:
        if (!hasColumn(e.typ, column))
            return {};
        // A count's length is a number of markers, so it is written without decimals; every other
        // value gets four.
        return formatFixed16(e.lang, e.typ == typAnzahl ? 0 : 4);
    case colFlaeche:
        return hasColumn(e.typ, column) ? formatFixed16(e.flaeche, 4) : std::u16string();
    case colWinkel:
        return hasColumn(e.typ, column) ? formatFixed16(e.winkel, 4) : std::u16string();
    default:
        return {};
    }
}

void ResultRows::refill(const ElementList& list) {
    index_.clear();
    for (int i = 0; i < list.count(); ++i)
        if (hasResultRow(list.at(i).typ))
            index_.push_back(i);
}

std::string csvText(const std::string& text, char separator) {
    // A spreadsheet runs a cell that begins with one of these as a formula.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
        return csvField("'" + text, separator);
    return csvField(text, separator);
}

std::string csvField(const std::string& text, char separator) {
    if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos)
        return text;
    // Example: a"b,c becomes "a""b,c": each quote is doubled and the whole field is enclosed in
    // quotes.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// Angles and counts are not measured in the unit.
bool inUnit(int typ) {
    return typ != typWinkel && typ != typAnzahl;
}

} // namespace

std::string resultsCsv(const ElementList& list, Translator& tr, const std::u16string& unit,
                       const CsvOptions& options) {
    const char sep = options.separator;
    std::string out = options.bom ? "\xEF\xBB\xBF" : "";
    const char16_t* header[] = {u"Typ",           u"Bezeichnung", u"Länge/Umfang",
                                u"Flächeninhalt", u"Winkel",      u"Einheit"};
    std::string line;
    for (const char16_t* h : header) {
        if (!line.empty())
            line += sep;
        line += csvField(toUtf8(tr.TranslateText(h)), sep);
    }
    out += line + "\r\n";
    // The unit is typed text, so it gets the formula guard; it is built once and reused on every
    // line.
    const std::string unitText = csvText(toUtf8(unit), sep);
    ResultRows rows;
    rows.refill(list);
    // Caches each kind's translated name, so the translator is asked once per kind rather than
    // once per row.
    std::map<int, std::u16string> names;
    auto nameOf = [&](int typ) -> const std::u16string& {
        auto it = names.find(typ);
        if (it == names.end())
            it = names.emplace(typ, resultTypeName(typ, tr)).first;
        return it->second;
    };
    for (int r = 0; r < rows.count(); ++r) {
        const Telemente& e = list.at(rows.elementIndex(r));
        line.clear();
        for (int c = 0; c < kResultColumns; ++c) {
            if (c)
                line += sep;
            const std::string cell = toUtf8(resultCell(e, c, nameOf(e.typ)));
            // Only the label is typed by the user; kind names and numbers are quoted but not
            // guarded.
            line += c == colBezeichnung ? csvText(cell, sep) : csvField(cell, sep);
        }
        // For angles and counts the unit field stays empty, but its separator is still written, so
        // every line has six fields like the header.
        out += line + sep + (inUnit(e.typ) ? unitText : std::string()) + "\r\n";
    }
    if (options.totals) {
        for (const KindTotal& t : resultTotals(list)) {
            line.clear();
            for (int c = 0; c < kResultColumns; ++c) {
                if (c)
                    line += sep;
                // Totals lines follow the element rows' column and unit rules, with "Σ n" in the
                // label column.
                line += csvField(toUtf8(totalCell(t, c, nameOf(t.typ))), sep);
            }
            out += line + sep + (inUnit(t.typ) ? unitText : std::string()) + "\r\n";
        }
    }
    return out;
}

SaveResult writeResultsCsv(const std::string& fileName, const ElementList& list, Translator& tr,
                           const std::u16string& unit, const CsvOptions& options) {
    return writeFileSafely(fileName, resultsCsv(list, tr, unit, options));
}

} // namespace pm
