// Any bytes as a TSV table and as a PO catalogue imported into a small table, then the
// exports of what came in.
#include "translate/exchange.h"
#include "translate/translations.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pm::Translator tr(nullptr, 100);
    tr.InitTranslationsFromBytes(nullptr, 0);
    tr.appendRow(u"Datei");
    tr.setCell(0, 1, u"File");
    tr.setColumnName(3, u"Français");
    pm::importTsv(tr, text);
    pm::importPo(tr, 2, text);
    pm::importPo(tr, 3, text);
    (void)pm::exportTsv(tr);
    (void)pm::exportPo(tr, 2, "pl", "2024-01-01 00:00+0000");
    return 0;
}
