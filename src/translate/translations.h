#pragma once
// The translation table: rows of 30 texts (column 0 German, column k language k), the key
// index of 256 buckets, the lookup, the message table and the file translate.dat.

#include "model/dynaarray.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pm {

class MessageService;

// Where the table is kept. Beside the program (the described place) it is read and rewritten.
// An installed package's copy in its data folder is only read. The user's own copy is read
// first when it exists, the others only filling in what it lacks, and it takes every write
// the program folder refuses, so that nothing collected or edited is lost.
struct TableFiles {
    std::string program;  // beside the program
    std::string packaged; // the package's data folder; never written ("" for none)
    std::string user;     // <data home>/Tervalo/Picmetra/translate.dat ("" for none)
};

class Translator {
public:
    static constexpr int kColumns = 30;
    static constexpr int kMessages = 27;

    // Rows grow in steps of `rowStep` (a large step, so that loading a big table allocates
    // once; tests and the fuzzer take a small one).
    explicit Translator(MessageService* messages = nullptr, std::uint32_t rowStep = 100000);
    ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Reads the file (missing: empty table) and builds the sorted key index.
    void InitTranslations(const std::string& fileName);
    void InitTranslations(const TableFiles& files);
    // The same from bytes held in memory; the table then has no file to be saved to.
    void InitTranslationsFromBytes(const unsigned char* data, std::size_t size);
    std::u16string TranslateText(std::u16string_view text);
    // Message n (1..27) in the current language; empty outside 1..27.
    std::u16string GetMessageText(int n);
    static std::u16string_view germanMessage(int n);
    void RegisterMessages();
    // Rewrites the file through a temporary file; a failure leaves the old file and is silent.
    // When the file cannot be written and a user copy is named, the table goes there, and so
    // does every later write. Returns whether the table was written.
    bool SaveTranslations();

    int language() const { return language_; }
    void setLanguage(int index) { language_ = index >= 0 && index < kColumns ? index : 0; }

    int rowCount() const { return int(rows_.count()); }
    std::u16string_view cell(int row, int column) const;
    // The editor's changes. A changed German text keeps the key it is found under until the
    // table is read again.
    void setCell(int row, int column, std::u16string_view text);
    // Removes a row; the key index forgets it and later rows move up by one.
    void deleteRow(int row);
    // The row the lookup finds for a German text, or -1.
    int findRow(std::u16string_view german) const;
    // A new last row with this German text, found by the lookup at once (nothing is saved);
    // -1 when out of memory.
    int appendRow(std::u16string_view german);

    // The names of the language columns live in a row of their own, the row whose German text
    // is kColumnNamesKey (the program never shows that text, so the lookup never meets it).
    static constexpr std::u16string_view kColumnNamesKey = u"Name der Sprache";
    // "German", "English", else the column's name, or "language" and its number.
    std::u16string columnName(int column) const;
    // Whether the name is the column's own (given in the editor or brought by an import).
    bool columnNamed(int column) const;
    void setColumnName(int column, std::u16string_view name);
    // Whether any row but the names' row has a text in the column.
    bool columnHasTexts(int column) const;
    const std::string& fileName() const { return fileName_; }

private:
    struct Entry {
        char16_t* key;
        std::int32_t row;
    };
    using Row = char16_t* [kColumns];

    void LoadTranslations();
    void loadFile(const std::string& fileName);
    // Rows whose German text the table lacks, and translations its rows lack, from another file.
    void mergeMissing(const std::string& fileName);
    void parseTable(const unsigned char* data, std::size_t size);
    void buildIndex();
    void clearAll();
    Row& rowAt(int row) const;
    Entry& entryAt(int bucket, int i) const;
    Row* addRow();
    void addEntry(std::u16string_view key, int row);
    void SortBucket(int bucket, int lo, int hi);

    MessageService* messages_;
    std::string fileName_;
    std::string userFile_;
    int language_ = 0;
    Cursor<Row> arow_;
    Cursor<Entry> aentry_;
    TDynaArray rows_;
    TDynaArray* buckets_[256] = {};
};

} // namespace pm
