#pragma once
// The sums under the results list and at the end of the CSV: one line per kind.

#include "model/elemente.h"

#include <string>
#include <vector>

namespace pm {

struct KindTotal {
    int typ = 0;
    int count = 0;     // elements of the kind
    double length = 0; // sum of the length column (markers, for counts)
    double area = 0;   // sum of the area column
};

// One entry per kind that has rows, in the order in which each kind first appears in the list.
std::vector<KindTotal> resultTotals(const ElementList& list);

// The text of one column of a kind's totals line, formatted as the element rows' columns are:
// the name, "Σ n", the sums of the length and area columns where the kind fills them, and an
// empty angle column.
std::u16string totalCell(const KindTotal& t, int column, const std::u16string& typText);

} // namespace pm
