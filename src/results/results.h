#pragma once
// The results list as rows over the element list, and the CSV export of the same rows.

#include "model/elemente.h"
#include "model/safefile.h"

#include <string>
#include <vector>

namespace pm {

class Translator;

enum ResultColumn { colTyp, colBezeichnung, colLaenge, colFlaeche, colWinkel, kResultColumns };

// The message number of the kind's name, or 0 for kinds named without a message and for kinds
// without a row (88, 101, others).
int resultTypeMessage(int typ);
// Whether the kind has a row in the results list.
bool hasResultRow(int typ);
// The kind's name in the current language: the message for the described kinds, the table's
// translation of "Winkel" and "Anzahl" for angles and counts; empty for kinds without a row.
std::u16string resultTypeName(int typ, Translator& tr);
// Which value columns a kind fills; a count's length column is a whole number of markers.
bool hasColumn(int typ, int column);
// The text of one cell; `typText` is the translated kind name.
std::u16string resultCell(const Telemente& e, int column, const std::u16string& typText);

// Which elements have rows, in list order. Refilled at the end of every repaint.
class ResultRows {
public:
    void refill(const ElementList& list);
    int count() const { return int(index_.size()); }
    int elementIndex(int row) const { return index_[std::size_t(row)]; }

private:
    std::vector<int> index_;
};

// How the CSV suits the spreadsheet that reads it.
struct CsvOptions {
    bool totals = false;  // one row per kind after the element rows
    char separator = ','; // ';' for spreadsheets in German locales
    bool bom = false;     // a UTF-8 byte order mark first
};

// Writes a header line and one line per listed element: type, label, length/perimeter, area,
// angle, unit (empty for angles and counts, which are not in the unit); RFC 4180 quoting,
// UTF-8, CR LF; numbers always with a point. Labels and the unit that a spreadsheet would run as
// a formula get a leading apostrophe. Through a temporary file and a rename: a failure leaves
// any earlier file as it was and the result says why.
SaveResult writeResultsCsv(const std::string& fileName, const ElementList& list, Translator& tr,
                           const std::u16string& unit, const CsvOptions& options = {});
std::string resultsCsv(const ElementList& list, Translator& tr, const std::u16string& unit,
                       const CsvOptions& options = {});

// RFC 4180 field quoting for the given separator.
std::string csvField(const std::string& text, char separator = ',');
// A text the user typed: guarded against formulas, then quoted.
std::string csvText(const std::string& text, char separator = ',');

} // namespace pm
