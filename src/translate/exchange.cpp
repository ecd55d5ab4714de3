/*
 * Converts the translation table to and from two text formats: tab-separated text holding the
 * columns, and a gettext PO catalogue for one column. Both importers strip a byte order mark,
 * check UTF-8 and split lines. They then read the whole input into a Changes value without
 * touching the table, and only after the last line has been accepted does apply() write names and
 * rows through the Translator. Rows are matched by their German text via findRow. The column-names
 * row is kept out of the row data, its names travelling in the TSV header line or the PO
 * Language-Team instead.
 */
#include "translate/exchange.h"

#include "model/text.h"
#include "translate/translations.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pm {

namespace {

// Column indices chosen here are kept below this count.
constexpr int kColumns = Translator::kColumns;

// Drops a leading UTF-8 byte order mark; text without one is returned unchanged.
std::string_view withoutBom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

// Splits on LF and strips one CR before it, so CR LF files read the same. A final line break adds
// no empty line, but blank lines inside are kept, so index + 1 is the line number in the file:
// "a\r\n\r\nb\n" gives "a", "", "b". Empty text gives no lines.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Always yields at least one field: "" gives one empty field, and "a\tb\t" gives "a", "b", "".
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

// Whether the bytes are UTF-8 (texts of the table are UTF-16; anything else would be guessed).
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // n is the count of continuation bytes the lead byte announces: 0 for ASCII, 1 to 3 for
        // the 110, 1110 and 11110 patterns, and -1 for anything else.
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
        // For n > 0 this refuses a sequence running past the end: with size 2, i 0 and n 2, 2 >= 2
        // refuses. For n == 0 the added 1 keeps the test from ever being true.
        if (n < 0 || i + std::size_t(n) >= s.size() + (n == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + std::size_t(k)]) >> 6) != 2)
                return false;
        i += std::size_t(n) + 1;
    }
    return true;
}

// Escapes after converting to UTF-8; bytes of multi-byte sequences are 0x80 or above, so they
// never match the four ASCII cases. Doubling the backslash lets a text holding a backslash
// followed by t come back unchanged.
std::string tsvEscape(std::u16string_view text) {
    std::string out;
    for (char c : toUtf8(text)) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::u16string tsvUnescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A lone backslash at the end of the field is kept as a plain character.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char n = field[++i];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        if (n != 't' && n != 'n' && n != 'r' && n != '\\')
            out.insert(out.size() - 1, 1, '\\'); // not an escape: kept as it stands
    }
    return fromUtf8(out);
}

// Changes gathered while reading, applied only when the whole file was sound.
struct Changes {
    std::map<int, std::u16string> names; // column -> name
    // One entry per data line, in file order: the German text and its (column, text) pairs. A
    // German text listed twice appears twice, and the later line's cells are applied last.
    std::vector<std::pair<std::u16string, std::vector<std::pair<int, std::u16string>>>> rows;
};

// Writes the names first, then the rows. A row is looked up by its German text and appended when
// absent. Because appendRow also adds an index entry, a second entry with the same German reaches
// that same row. Empty texts and texts equal to the cell are skipped, so textsChanged counts real
// changes only. When appending fails, the result reports OutOfMemory with the counts reached so
// far.
ImportResult apply(Translator& t, const Changes& changes) {
    ImportResult r;
    for (const auto& [column, name] : changes.names)
        t.setColumnName(column, name);
    for (const auto& [german, cells] : changes.rows) {
        int row = t.findRow(german);
        if (row < 0) {
            row = t.appendRow(german);
            if (row < 0)
                return ImportResult{false,         ImportProblem::OutOfMemory, 0, {}, r.rowsAdded,
                                    r.textsChanged};
            ++r.rowsAdded;
        }
        for (const auto& [column, text] : cells) {
            if (text.empty() || t.cell(row, column) == text)
                continue;
            t.setCell(row, column, text);
            ++r.textsChanged;
        }
    }
    return r;
}

// Refusals report zero rows and texts because they are returned before apply runs.
ImportResult refused(int line, ImportProblem why, std::u16string detail = {}) {
    return ImportResult{false, why, line, std::move(detail), 0, 0};
}

// Quotes a text as one PO string, escaping quote, backslash, LF, tab and CR after converting to
// UTF-8; other bytes pass unchanged.
std::string poQuote(std::u16string_view text) {
    std::string out = "\"";
    for (char c : toUtf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// A quoted PO string, escapes resolved; nullopt when it is not one.
std::optional<std::string> poString(std::string_view s) {
    // Spaces and tabs around the string are allowed, so the rest of a keyword line such as `
    // "Neu"` parses directly.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return std::nullopt;
    // Strips the outer quotes; `""` yields an empty string.
    s = s.substr(1, s.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            return std::nullopt; // an unescaped quote inside
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash ending the content is refused.
        if (++i == s.size())
            return std::nullopt;
        switch (s[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'v':
            out += '\v';
            break;
        case '"':
        case '\\':
        case '\'':
        case '?':
            out += s[i];
            break;
        default:
            if (s[i] >= '0' && s[i] <= '7') { // up to three octal digits
                int v = 0, k = 0;
                for (; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i)
                    v = v * 8 + (s[i] - '0');
                // The digit loop stops one past the last digit; stepping back lets the outer ++i
                // move on correctly. Example: \12 gives 1*8+2 = 10.
                --i;
                out += char(v);
            } else {
                // Any other escape, such as \x, refuses the whole string.
                return std::nullopt;
            }
        }
    }
    return out;
}

} // namespace

// German and English are always written. A further column is written only when some row other than
// the names row holds a text in it, so a named column without texts is left out too.
std::string exportTsv(const Translator& t) {
    std::vector<int> columns{0, 1};
    for (int c = 2; c < kColumns; ++c)
        if (t.columnHasTexts(c))
            columns.push_back(c);
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out += '\t';
        out += tsvEscape(t.columnName(columns[i]));
    }
    out += '\n';
    // The names row appears only as the header line. Rows with an empty German text are skipped
    // too, so every data line carries a key that importTsv can match.
    const int names = t.findRow(Translator::kColumnNamesKey);
    for (int r = 0; r < t.rowCount(); ++r) {
        if (r == names || t.cell(r, 0).empty())
            continue;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i)
                out += '\t';
            out += tsvEscape(t.cell(r, columns[i]));
        }
        out += '\n';
    }
    return out;
}

ImportResult importTsv(Translator& t, std::string_view text) {
    text = withoutBom(text);
    if (!validUtf8(text))
        return refused(0, ImportProblem::NotUtf8);
    const std::vector<std::string_view> lines = splitLines(text);
    // An empty file is refused as lacking its header. So is a first line whose first field is not
    // exactly "German", compared before unescaping.
    if (lines.empty())
        return refused(1, ImportProblem::NoHeader);
    const std::vector<std::string_view> header = splitTabs(lines[0]);
    if (header[0] != "German")
        return refused(1, ImportProblem::NoHeader);
    // Each header field to a column: first the columns of those names, then a free column for
    // each new name (one with no name and no texts, whose number the header does not name).
    Changes changes;
    std::vector<std::u16string> names;
    for (std::string_view field : header)
        names.push_back(tsvUnescape(field));
    // columnOf maps each header field to a column; taken stops two fields from claiming one
    // column.
    std::vector<int> columnOf(header.size(), -1);
    std::vector<bool> taken(kColumns, false);
    columnOf[0] = 0;
    taken[0] = true;
    // First pass: each field takes the lowest unclaimed column whose current name equals it,
    // including "English" and the generated "languageN" names. columnName never returns an empty
    // name, so an empty field never matches and is refused below.
    for (std::size_t i = 1; i < names.size(); ++i)
        for (int c = 1; c < kColumns && columnOf[i] < 0; ++c)
            if (!taken[std::size_t(c)] && t.columnName(c) == names[i])
                columnOf[i] = c, taken[std::size_t(c)] = true;
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (columnOf[i] >= 0)
            continue;
        if (names[i].empty())
            return refused(1, ImportProblem::UnnamedColumn);
        // Second pass, for unmatched names: the lowest column from 2 up that is unclaimed, unnamed
        // and without texts, and whose generated name appears nowhere in the header. Example:
        // "German", "English", "Polski" on an empty table puts Polski in column 2, but with
        // "language2" also in the header it goes to column 3.
        for (int c = 2; c < kColumns && columnOf[i] < 0; ++c)
            if (!taken[std::size_t(c)] && !t.columnNamed(c) && !t.columnHasTexts(c) &&
                std::find(names.begin(), names.end(), t.columnName(c)) == names.end()) {
                columnOf[i] = c;
                taken[std::size_t(c)] = true;
                // The name is only recorded here; setColumnName runs in apply.
                changes.names[c] = names[i];
            }
        if (columnOf[i] < 0)
            return refused(1, ImportProblem::NoFreeColumn, names[i]);
    }
    for (std::size_t l = 1; l < lines.size(); ++l) {
        // Blank lines are skipped but still counted, so refusals name the file's own line.
        if (lines[l].empty())
            continue;
        const std::vector<std::string_view> fields = splitTabs(lines[l]);
        // Fewer fields than the header is fine: the missing cells stay as they are.
        if (fields.size() > header.size())
            return refused(int(l) + 1, ImportProblem::TooManyTexts);
        std::u16string german = tsvUnescape(fields[0]);
        if (german.empty())
            return refused(int(l) + 1, ImportProblem::NoGerman);
        if (german == Translator::kColumnNamesKey)
            continue; // the names come from the first line
        std::vector<std::pair<int, std::u16string>> cells;
        for (std::size_t i = 1; i < fields.size(); ++i)
            cells.emplace_back(columnOf[i], tsvUnescape(fields[i]));
        changes.rows.emplace_back(std::move(german), std::move(cells));
    }
    // Reached only when every line was accepted.
    return apply(t, changes);
}

std::string exportPo(const Translator& t, int column, std::string_view languageCode,
                     std::string_view revised) {
    std::string out = "# Picmetra: the translation table's column " + std::to_string(column) +
                      " (" + toUtf8(t.columnName(column)) + ")\n";
    // The header entry has an empty msgid, and its msgstr lines carry the header fields. The
    // Language line is written only when a code is given.
    out += "msgid \"\"\nmsgstr \"\"\n";
    out += "\"Project-Id-Version: Picmetra\\n\"\n";
    out += "\"PO-Revision-Date: " + std::string(revised) + "\\n\"\n";
    out += "\"Last-Translator: \\n\"\n";
    out += "\"Language-Team: " + toUtf8(t.columnName(column)) + "\\n\"\n";
    if (!languageCode.empty())
        out += "\"Language: " + std::string(languageCode) + "\\n\"\n";
    out += "\"MIME-Version: 1.0\\n\"\n";
    out += "\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    out += "\"Content-Transfer-Encoding: 8bit\\n\"\n";
    // As in the TSV export, the names row is never written as an entry.
    const int names = t.findRow(Translator::kColumnNamesKey);
    for (int r = 0; r < t.rowCount(); ++r) {
        const std::u16string_view german = t.cell(r, 0);
        // Each German text once: the row the lookup uses.
        if (r == names || german.empty() || t.findRow(german) != r)
            continue;
        out += "\nmsgid " + poQuote(german) + "\nmsgstr " + poQuote(t.cell(r, column)) + "\n";
    }
    return out;
}

ImportResult importPo(Translator& t, int column, std::string_view text) {
    // Column 0 holds the German keys and cannot be a target.
    if (column < 1 || column >= kColumns)
        return refused(0, ImportProblem::NoColumn);
    text = withoutBom(text);
    if (!validUtf8(text))
        return refused(0, ImportProblem::NotUtf8);
    Changes changes;
    // part says which string a continuation line extends. id and str collect the current entry,
    // haveId and haveStr record which keywords were seen, and entryLine is where the entry began,
    // used when reporting BadEntry.
    enum class Part { None, Id, Plural, Str, Context } part = Part::None;
    std::string id, str;
    bool fuzzy = false, nextFuzzy = false, plural = false, haveId = false, haveStr = false;
    int entryLine = 0;
    std::u16string team;
    // Closes the current entry and resets it. It fails only for an entry missing msgid or msgstr;
    // an entry with neither succeeds. The header (empty msgid) only supplies Language-Team. Other
    // entries are queued as one-cell rows in the chosen column only when they are not fuzzy, not
    // plural and translated, and never for the names-row key.
    auto finish = [&]() -> bool {
        if (!haveId)
            return !haveStr; // a msgstr of no entry
        if (!haveStr)
            return false;
        if (id.empty()) { // the header
            for (std::string_view line : splitLines(str))
                if (line.substr(0, 14) == "Language-Team:") {
                    std::string_view v = line.substr(14);
                    if (const auto lt = v.find('<'); lt != std::string_view::npos)
                        v = v.substr(0, lt);
                    while (!v.empty() && v.front() == ' ')
                        v.remove_prefix(1);
                    while (!v.empty() && v.back() == ' ')
                        v.remove_suffix(1);
                    team = fromUtf8(v);
                }
        } else if (!fuzzy && !plural && !str.empty() &&
                   fromUtf8(id) != Translator::kColumnNamesKey) {
            changes.rows.push_back({fromUtf8(id), {{column, fromUtf8(str)}}});
        }
        id.clear();
        str.clear();
        haveId = haveStr = plural = false;
        fuzzy = false;
        return true;
    };
    const std::vector<std::string_view> lines = splitLines(text);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::string_view line = lines[l];
        const int number = int(l) + 1;
        // Matches only when the keyword is followed by a space or tab, so "msgid" does not match
        // "msgid_plural". On a match it strips the keyword, leaving the string to parse.
        auto keyword = [&](std::string_view k) {
            if (line.substr(0, k.size()) != k || line.size() == k.size() ||
                (line[k.size()] != ' ' && line[k.size()] != '\t'))
                return false;
            line.remove_prefix(k.size());
            return true;
        };
        if (line.empty() || line.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        } else if (line[0] == '#') {
            if (line.substr(0, 2) == "#," && line.find("fuzzy") != std::string_view::npos)
                nextFuzzy = true;
            continue;
        }
        // Where this line's string goes. It stays null for msgctxt, msgid_plural and msgstr[n],
        // whose strings are checked but dropped.
        std::string* into = nullptr;
        if (keyword("msgctxt")) {
            // msgctxt closes the previous entry and starts a new one; the msgid that follows then
            // does not close it again.
            if ((haveId || haveStr) && !finish())
                return refused(entryLine, ImportProblem::BadEntry);
            part = Part::Context;
            entryLine = number;
            // The table has no contexts: entries with one are read as without.
        } else if (keyword("msgid")) {
            if (part != Part::Context && (haveId || haveStr) && !finish())
                return refused(entryLine, ImportProblem::BadEntry);
            if (part != Part::Context)
                entryLine = number;
            part = Part::Id;
            haveId = true;
            fuzzy = nextFuzzy;
            nextFuzzy = false;
            into = &id;
        } else if (keyword("msgid_plural")) {
            part = Part::Plural;
            plural = true;
        } else if (keyword("msgstr")) {
            // A msgstr without a msgid is refused at its own line.
            if (!haveId)
                return refused(number, ImportProblem::BadEntry);
            part = Part::Str;
            haveStr = true;
            into = &str;
        } else if (line.substr(0, 7) == "msgstr[") {
            if (!haveId)
                return refused(number, ImportProblem::BadEntry);
            const auto close = line.find(']');
            if (close == std::string_view::npos)
                return refused(number, ImportProblem::BadLine);
            line.remove_prefix(close + 1);
            part = Part::Str;
            haveStr = true;
            plural = true; // the table has no plural forms
        } else if (line.find_first_not_of(" \t") != std::string_view::npos &&
                   line[line.find_first_not_of(" \t")] == '"') {
            if (part == Part::None)
                return refused(number, ImportProblem::BadLine);
            // Continuation lines extend id or str. After msgctxt or msgid_plural they are parsed
            // and discarded; after msgstr[n] they go into str, which finish then drops.
            into = part == Part::Id ? &id : part == Part::Str ? &str : nullptr;
        } else {
            return refused(number, ImportProblem::BadLine);
        }
        // Each accepted line must hold exactly one properly quoted string after its keyword.
        const std::optional<std::string> s = poString(line);
        if (!s)
            return refused(number, ImportProblem::BadString);
        if (into)
            *into += *s;
    }
    // The last entry has no following keyword to close it.
    if ((haveId || haveStr) && !finish())
        return refused(entryLine, ImportProblem::BadEntry);
    // The team name applies only to a column from 2 up that has no name yet; an empty or missing
    // Language-Team leaves the name alone.
    if (!team.empty() && !t.columnNamed(column) && column >= 2)
        changes.names[column] = team;
    return apply(t, changes);
}

} // namespace pm
