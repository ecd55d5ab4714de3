#pragma once
// Exchanging the translation table with other tools: the whole table as tab-separated text
// (German first, then each language, the columns named in the first line) and one language as
// a gettext PO file. Imports add rows and replace translations; they never remove a text.

#include <string>
#include <string_view>

namespace pm {

class Translator;

// Why a file was refused; the editor says it in the user's language.
enum class ImportProblem {
    None,
    NotUtf8,
    NoHeader,      // the first line does not name the columns, German first
    TooManyTexts,  // more texts on a line than the first line names columns
    NoGerman,      // a row without its German text
    UnnamedColumn, // a column without a name in the first line
    NoFreeColumn,  // no free column for a new language (detail: its name)
    BadLine,       // a line that is no part of a PO file
    BadString,     // a string not quoted properly
    BadEntry,      // a PO entry without msgid or msgstr
    NoColumn,      // no language column chosen for a PO file
    OutOfMemory,
};

struct ImportResult {
    bool ok = true;
    ImportProblem problem = ImportProblem::None;
    int line = 0; // where the file went wrong (1-based), 0 for the whole file
    std::u16string detail;
    int rowsAdded = 0;
    int textsChanged = 0;
};

// UTF-8 text: the header line "German", "English" and the names of the further columns that
// have texts, then one line per row. Tabs, line breaks and backslashes in a text are written
// as \t, \n, \r and \\.
std::string exportTsv(const Translator& table);
// Reads such a text (a byte order mark and CR LF line ends are fine). Columns are found by
// their names: "German" must come first; "English" and "languageN" are those columns; another
// name is the column of that name, else the first unnamed column without texts, which takes
// the name. Rows are found by their German text; new ones are appended. An empty cell leaves
// the table's text. Nothing changes when the file is refused.
ImportResult importTsv(Translator& table, std::string_view text);

// One language column as a gettext catalogue: the German texts as msgid, the column's texts as
// msgstr (empty where there is none yet), each German text once. `revised` is the header's
// PO-Revision-Date ("2024-05-01 12:00+0000").
std::string exportPo(const Translator& table, int column, std::string_view languageCode,
                     std::string_view revised);
// Reads a catalogue into the column: translated, not fuzzy entries replace the column's text;
// German texts the table lacks become new rows. An unnamed column takes the name of the
// catalogue's "Language-Team". Nothing changes when the file is refused.
ImportResult importPo(Translator& table, int column, std::string_view text);

} // namespace pm
