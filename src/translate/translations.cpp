/*
 * Holds the translation table: rows of UTF-16 texts, one per column, keyed by the German text in
 * column 0, plus a 256-bucket index from German text to row number. Rows and index entries live in
 * TDynaArray storage as raw pointers to heap copies made by copyText and freed with delete[].
 * Loading fills the rows from the user's, the program's or the packaged file, or from bytes, and
 * buildIndex then builds the index. While buckets_[0] is null, findRow, appendRow and
 * TranslateText treat the table as absent. TranslateText appends unknown German texts and saves at
 * once, and SaveTranslations falls back to the user's file when the program's cannot be written.
 */
#include "translate/translations.h"

#include "model/safefile.h"
#include "model/services.h"
#include "model/text.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pm {

namespace {

// Index 0 is never returned, since germanMessage accepts 1 to kMessages only. Empty entries
// translate to empty text and are never added to the table.
const char16_t* const kMessageTexts[Translator::kMessages + 1] = {
    u"",
    u"Bitte schließen Sie das Programm und starten Sie es erneut.",
    u"Übersetzen",
    u"Pixel",
    u"",
    u"Konnte das Bild nicht laden.",
    u"Neigung",
    u"Beschriftung",
    u"Wollen Sie wirklich neu anfangen?",
    u"Neu",
    u"",
    u"",
    u"M",
    u"Ausdruck Picmetra",
    u"Konnte Datei nicht erzeugen.",
    u"Konnte Datei nicht öffnen.",
    u"",
    u"Konnte diese Datei nicht erstellen:",
    u"Abstand",
    u"Polygon",
    u"Strecke",
    u"Rechteck",
    u"Ellipse",
    u"",
    u"",
    u"Wollen Sie die Zeile wirklich löschen?",
    u"Weiter suchen?",
    u"Suchen",
};

// Heap copy with a terminating zero; cells and index keys own such copies and free them with
// delete[].
char16_t* copyText(std::u16string_view s) {
    auto* buf = new char16_t[s.size() + 1];
    std::memcpy(buf, s.data(), s.size() * sizeof(char16_t));
    buf[s.size()] = 0;
    return buf;
}

// Null cells read as empty text.
std::u16string_view view(const char16_t* p) {
    return p ? std::u16string_view(p) : std::u16string_view();
}

} // namespace

Translator::Translator(MessageService* messages, std::uint32_t rowStep)
    : messages_(messages), rows_(sizeof(Row), &arow_, messages) {
    rows_.setBuffersize(rowStep);
}

Translator::~Translator() {
    clearAll();
}

// Frees every cell and every index key, then leaves all buckets null, which the lookups read as no
// table. buildIndex must follow before lookups work again.
void Translator::clearAll() {
    for (std::uint32_t r = 0; r < rows_.count(); ++r)
        for (char16_t* t : rowAt(int(r)))
            delete[] t;
    rows_.Clear();
    for (TDynaArray*& b : buckets_) {
        if (!b)
            continue;
        // &b - buckets_ is the bucket's number, since b refers into the array itself.
        for (std::uint32_t i = 0; i < b->count(); ++i)
            delete[] entryAt(int(&b - buckets_), int(i)).key;
        delete b;
        b = nullptr;
    }
}

Translator::Row& Translator::rowAt(int row) const {
    return *reinterpret_cast<Row*>(const_cast<unsigned char*>(rows_.data()) +
                                   std::size_t(row) * sizeof(Row));
}

Translator::Entry& Translator::entryAt(int bucket, int i) const {
    return *reinterpret_cast<Entry*>(const_cast<unsigned char*>(buckets_[bucket]->data()) +
                                     std::size_t(i) * sizeof(Entry));
}

// Out-of-range rows or columns, including -1 from a failed findRow, read as empty.
std::u16string_view Translator::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return {};
    return view(rowAt(row)[column]);
}

// An empty text is stored as null, so cells never hold empty strings.
void Translator::setCell(int row, int column, std::u16string_view text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return;
    char16_t*& t = rowAt(row)[column];
    delete[] t;
    t = text.empty() ? nullptr : copyText(text);
}

void Translator::deleteRow(int row) {
    if (row < 0 || row >= rowCount())
        return;
    Row gone;
    // The pointers are copied first so they are freed only if the delete succeeds.
    std::memcpy(gone, rowAt(row), sizeof(Row));
    const std::uint32_t before = rows_.count();
    rows_.Delete(row);
    if (rows_.count() == before)
        return; // out of memory: the row stays
    for (char16_t* t : gone)
        delete[] t;
    // Index entries of the row are dropped and later rows renumbered. Walking each bucket
    // backwards keeps Delete from skipping the entry after a removed one.
    for (int b = 0; b < 256; ++b) {
        if (!buckets_[b])
            continue;
        for (int i = int(buckets_[b]->count()) - 1; i >= 0; --i) {
            Entry& e = entryAt(b, i);
            if (e.row == row) {
                delete[] e.key;
                buckets_[b]->Delete(i);
            } else if (e.row > row) {
                --e.row;
            }
        }
    }
}

Translator::Row* Translator::addRow() {
    return static_cast<Row*>(rows_.Add());
}

void Translator::addEntry(std::u16string_view key, int row) {
    // The bucket is the low byte of the first UTF-16 unit: "Neu" (N is 0x4E) goes to bucket 0x4E,
    // as does any text starting with U+014E. New entries are appended unsorted, which findRow's
    // full scan tolerates. The key must be non-empty and the index built; when Add fails, the row
    // has no entry and findRow misses it.
    TDynaArray* b = buckets_[key[0] & 0xFF];
    auto* e = static_cast<Entry*>(b->Add());
    if (!e)
        return;
    e->key = copyText(key);
    e->row = row;
}

void Translator::InitTranslations(const std::string& fileName) {
    InitTranslations(TableFiles{fileName, {}, {}});
}

namespace {
bool readable(const std::string& fileName) {
    return !fileName.empty() && std::ifstream(fileName, std::ios::binary).is_open();
}
} // namespace

void Translator::InitTranslations(const TableFiles& files) {
    clearAll();
    // A user path equal to the program path counts as none, so SaveTranslations has no separate
    // copy to fall back to.
    userFile_ = files.user == files.program ? std::string() : files.user;
    if (readable(userFile_)) {
        fileName_ = userFile_;
        LoadTranslations();
        // A newer program brings texts and translations the user's copy does not have yet.
        if (readable(files.program))
            mergeMissing(files.program);
        else if (readable(files.packaged))
            mergeMissing(files.packaged);
    } else if (readable(files.program) || !readable(files.packaged)) {
        fileName_ = files.program; // the described place, also when there is no table yet
        LoadTranslations();
    } else {
        fileName_ = userFile_; // the package's copy is read, never written
        loadFile(files.packaged);
    }
    // Built once, after all loading and merging, so rows added by mergeMissing are indexed too.
    buildIndex();
}

// The other file is read into a temporary table without an index, so only cell is used on it.
// Existing texts are never overwritten: matched rows gain only the cells they lack, and German
// texts not yet present become new rows, copied whole. rowOf keeps the first row per German text
// and learns appended rows, so a text repeated in the other file fills the row it added.
void Translator::mergeMissing(const std::string& fileName) {
    Translator other(messages_, 1000);
    other.loadFile(fileName);
    std::unordered_map<std::u16string, int> rowOf;
    for (int r = 0; r < rowCount(); ++r)
        rowOf.try_emplace(std::u16string(cell(r, 0)), r);
    for (int r = 0; r < other.rowCount(); ++r) {
        const std::u16string key(other.cell(r, 0));
        if (key.empty())
            continue;
        if (auto it = rowOf.find(key); it != rowOf.end()) {
            for (int c = 1; c < kColumns; ++c)
                if (cell(it->second, c).empty() && !other.cell(r, c).empty())
                    setCell(it->second, c, other.cell(r, c));
            continue;
        }
        Row* row = addRow();
        if (!row)
            return; // out of memory, already reported
        for (int c = 0; c < kColumns; ++c) {
            const std::u16string_view t = other.cell(r, c);
            (*row)[c] = t.empty() ? nullptr : copyText(t);
        }
        rowOf.emplace(key, rowCount() - 1);
    }
}

// With no file name, SaveTranslations returns false, so this table is never saved.
void Translator::InitTranslationsFromBytes(const unsigned char* data, std::size_t size) {
    clearAll();
    fileName_.clear();
    parseTable(data, size);
    buildIndex();
}

// Assumes clearAll ran, as it creates all 256 buckets afresh.
void Translator::buildIndex() {
    for (TDynaArray*& b : buckets_)
        b = new TDynaArray(sizeof(Entry), &aentry_, messages_);
    for (int r = 0; r < rowCount(); ++r) {
        const std::u16string_view key = view(rowAt(r)[0]);
        if (!key.empty())
            addEntry(key, r);
    }
    for (int b = 0; b < 256; ++b)
        if (buckets_[b]->count() > 1)
            SortBucket(b, 0, int(buckets_[b]->count()) - 1);
}

void Translator::LoadTranslations() {
    loadFile(fileName_);
}

// A missing or unreadable file leaves the table as it is, without a message.
void Translator::loadFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return;
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    parseTable(data.data(), data.size());
}

// Reads the layout SaveTranslations writes: column count, row count, then each row's texts column
// by column. Columns beyond kColumns are read and dropped; columns the file lacks stay empty. On a
// read failure the rows before it stay loaded and one message is shown.
void Translator::parseTable(const unsigned char* bytes, std::size_t size) {
    ByteReader rd(bytes, size);
    std::int32_t columns = 0;
    std::int32_t rowsInFile = 0;
    bool corrupt =
        !rd.readInt32(columns) || !rd.readInt32(rowsInFile) || columns < 0 || rowsInFile < 0;
    // Rows without columns would carry nothing; a huge count of them is a forged file.
    if (!corrupt && columns == 0 && rowsInFile > 0)
        corrupt = true;
    for (std::int32_t r = 0; !corrupt && r < rowsInFile; ++r) {
        // Read the whole row first: a row is only kept when it is complete.
        Row texts = {};
        for (std::int32_t c = 0; c < columns; ++c) {
            std::u16string s;
            if (!rd.readWString(s)) {
                corrupt = true;
                break;
            }
            if (c < kColumns && !s.empty())
                texts[c] = copyText(s);
        }
        Row* row = corrupt ? nullptr : addRow();
        if (!row) { // corrupt, or out of memory (already reported)
            for (char16_t* t : texts)
                delete[] t;
            break;
        }
        // The row takes over the copies, so nothing is freed when texts goes out of scope.
        std::memcpy(*row, texts, sizeof(Row));
    }
    if (corrupt && messages_)
        messages_->show(u"The file translation.dat has been corrupted.", u"", MsgIcon::Error);
}

void Translator::SortBucket(int bucket, int lo, int hi) {
    // Hoare partitioning with the middle pivot; the loop on the larger part keeps the stack
    // shallow whatever order a file holds.
    while (lo < hi) {
        const std::u16string pivot(view(entryAt(bucket, (lo + hi) / 2).key));
        int i = lo, j = hi;
        do {
            while (view(entryAt(bucket, i).key).compare(pivot) < 0)
                ++i;
            while (view(entryAt(bucket, j).key).compare(pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(entryAt(bucket, i), entryAt(bucket, j));
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j)
                SortBucket(bucket, lo, j);
            lo = i;
        } else {
            if (i < hi)
                SortBucket(bucket, i, hi);
            hi = j;
        }
    }
}

// Leading and trailing spaces are not part of the key and are put back around the translation. For
// example, "  Neu " looks up "Neu" with i 2 and j 1 and returns two spaces, the translation, then
// one space. The translation itself is trimmed of anything up to U+0020. An unknown text is
// appended as a new German row and the table saved; the text comes back unchanged when no
// translation exists.
std::u16string Translator::TranslateText(std::u16string_view text) {
    if (text.empty())
        return std::u16string(text);
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i == text.size())
        return std::u16string(text);
    std::size_t j = 0;
    // Cannot run off the start, because a non-space character was found above.
    while (text[text.size() - 1 - j] == u' ')
        ++j;
    const std::u16string_view s = text.substr(i, text.size() - i - j);
    if (!buckets_[0]) // no table yet
        return std::u16string(text);
    if (const int row = findRow(s); row >= 0) {
        std::u16string_view t = cell(row, language_);
        if (t.empty())
            return std::u16string(text);
        while (!t.empty() && t.front() <= u' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() <= u' ')
            t.remove_suffix(1);
        return std::u16string(i, u' ') + std::u16string(t) + std::u16string(j, u' ');
    }
    if (appendRow(s) >= 0)
        SaveTranslations();
    return std::u16string(text);
}

// A linear search in the key's bucket; with duplicate German texts, the first entry in bucket
// order wins. Returns -1 for empty text or when there is no index.
int Translator::findRow(std::u16string_view german) const {
    if (german.empty() || !buckets_[0])
        return -1;
    const int bucket = german[0] & 0xFF;
    for (std::uint32_t k = 0; k < buckets_[bucket]->count(); ++k) {
        const Entry& e = entryAt(bucket, int(k));
        if (view(e.key) == german)
            return e.row;
    }
    return -1;
}

// No duplicate check: the callers here look the text up first.
int Translator::appendRow(std::u16string_view german) {
    if (german.empty() || !buckets_[0])
        return -1;
    Row* row = addRow();
    if (!row)
        return -1;
    (*row)[0] = copyText(german);
    addEntry(german, rowCount() - 1);
    return rowCount() - 1;
}

// An unnamed column gets a generated name, column 7 becoming "language7", which importTsv matches
// like a real name.
std::u16string Translator::columnName(int column) const {
    if (column == 0)
        return u"German";
    if (column == 1)
        return u"English";
    if (columnNamed(column))
        return std::u16string(cell(findRow(kColumnNamesKey), column));
    std::u16string name = u"language";
    for (char c : std::to_string(column))
        name += char16_t(c);
    return name;
}

// Columns 0 and 1 are never named this way. Without a names row, findRow gives -1 and cell reads
// empty.
bool Translator::columnNamed(int column) const {
    return column >= 2 && !cell(findRow(kColumnNamesKey), column).empty();
}

// Names live in the names row, which is created only when a non-empty name needs it. A failed
// appendRow leaves row at -1, which setCell ignores.
void Translator::setColumnName(int column, std::u16string_view name) {
    if (column < 2 || column >= kColumns)
        return;
    int row = findRow(kColumnNamesKey);
    if (row < 0 && name.empty())
        return;
    if (row < 0)
        row = appendRow(kColumnNamesKey);
    setCell(row, column, name);
}

// The names row does not count as texts.
bool Translator::columnHasTexts(int column) const {
    const int names = findRow(kColumnNamesKey);
    for (int r = 0; r < rowCount(); ++r)
        if (r != names && !cell(r, column).empty())
            return true;
    return false;
}

std::u16string_view Translator::germanMessage(int n) {
    if (n < 1 || n > kMessages)
        return {};
    return kMessageTexts[n];
}

// Translating also adds the German text to the table when it is missing.
std::u16string Translator::GetMessageText(int n) {
    return TranslateText(germanMessage(n));
}

// Running each message through TranslateText puts all non-empty ones into the table for
// translators.
void Translator::RegisterMessages() {
    for (int n = 1; n <= kMessages; ++n)
        GetMessageText(n);
}

// Always writes kColumns columns, whatever the loaded file had. When writing fails, the user's
// copy is tried, and if that works it becomes the file for later saves.
bool Translator::SaveTranslations() {
    if (fileName_.empty())
        return false;
    std::ostringstream out;
    unsigned char head[8];
    putLE32(head, kColumns);
    putLE32(head + 4, rowCount());
    out.write(reinterpret_cast<const char*>(head), 8);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < kColumns; ++c)
            WriteWString(out, cell(r, c));
    const std::string bytes = out.str();
    auto writeTo = [&](const std::string& fileName) {
        if (fileName == userFile_) { // its folder is made on the first write
            std::error_code ignored;
            std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(),
                                                ignored);
        }
        return writeFileSafely(fileName, bytes).ok();
    };
    if (writeTo(fileName_))
        return true;
    // A read-only program folder (an installed package): the user's own copy takes the table.
    if (userFile_.empty() || fileName_ == userFile_ || !writeTo(userFile_))
        return false;
    fileName_ = userFile_;
    return true;
}

} // namespace pm
