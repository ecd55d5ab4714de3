/*
 * Sums the element rows per kind for the totals lines. resultTotals counts each kind's rows and
 * adds their length and area where hasColumn says the kind fills them; totalCell formats one
 * column of such a line the way resultCell formats an element row.
 */
#include "results/totals.h"

#include "drawing/numfmt.h"
#include "results/results.h"

namespace pm {

std::vector<KindTotal> resultTotals(const ElementList& list) {
    std::vector<KindTotal> out;
    for (int i = 0; i < list.count(); ++i) {
        const Telemente& e = list.at(i);
        if (!hasResultRow(e.typ))
            continue;
        KindTotal* t = nullptr;
        // A linear search over the kinds seen so far; a new kind is appended, which keeps
        // first-appearance order. t is taken after push_back, so a reallocation never leaves it
        // pointing into an old buffer.
        for (KindTotal& k : out)
            if (k.typ == e.typ)
                t = &k;
        if (!t) {
            out.push_back({e.typ, 0, 0, 0});
            t = &out.back();
        }
        ++t->count;
        if (hasColumn(e.typ, colLaenge))
            t->length += e.lang;
        if (hasColumn(e.typ, colFlaeche))
            t->area += e.flaeche;
    }
    return out;
}

std::u16string totalCell(const KindTotal& t, int column, const std::u16string& typText) {
    switch (column) {
    case colTyp:
        return typText;
    case colBezeichnung:
        return u"Σ " + formatFixed16(t.count, 0);
    case colLaenge:
        if (!hasColumn(t.typ, column))
            return {};
        return formatFixed16(t.length, t.typ == typAnzahl ? 0 : 4);
    case colFlaeche:
        return hasColumn(t.typ, column) ? formatFixed16(t.area, 4) : std::u16string();
    default: // the angle column: a sum of angles means nothing
        return {};
    }
}

} // namespace pm
