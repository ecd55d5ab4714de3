/*
 * Table models for the results view. HeaderModel supplies horizontal header texts and a column
 * count from a string list. ResultsModel shows one row per element that rows_ picks from the
 * element list, giving display text and raw numbers for sorting. refill rebuilds the rows and
 * empties the cache of type names. It signals changed data when the row count is the same and
 * resets the model otherwise.
 */
#include "app/resultsmodel.h"

#include "app/qtext.h"
#include "translate/translations.h"

#include <algorithm>

namespace pm {

HeaderModel::HeaderModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(headers) {}

QVariant HeaderModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return QAbstractTableModel::headerData(section, o, role);
}

int HeaderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

void HeaderModel::setHeaders(const QStringList& headers) {
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, int(headers_.size()) - 1);
}

ResultsModel::ResultsModel(const ElementList& list, Translator& tr, QObject* parent)
    : HeaderModel({QStringLiteral("Typ"), QStringLiteral("Bezeichnung"),
                   QStringLiteral("Länge/Umfang"), QStringLiteral("Flächeninhalt"),
                   QStringLiteral("Winkel")},
                  parent),
      list_(list), tr_(tr) {}

void ResultsModel::refill() {
    typTexts_.clear();
    const int before = rows_.count();
    rows_.refill(list_);
    if (rows_.count() == before) {
        // Same rows: new values only, so the view keeps its scroll position.
        if (before > 0)
            emit dataChanged(index(0, 0), index(before - 1, kResultColumns - 1));
        return;
    }
    // A different row count needs a reset, since rows may have come or gone anywhere in the table.
    beginResetModel();
    endResetModel();
}

// Binary search for the first row whose element index is not below element. With element indexes
// 2, 5, 9 and element 5, lo ends at 1 and that row matches; element 6 ends at row 2, whose index 9
// differs, so the answer is -1.
int ResultsModel::rowOf(int element) const {
    // Rows are in element order.
    int lo = 0, hi = rows_.count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (rows_.elementIndex(mid) < element)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < rows_.count() && rows_.elementIndex(lo) == element ? lo : -1;
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.count();
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if ((role != Qt::DisplayRole && role != SortRole) || !index.isValid() ||
        index.row() >= rows_.count())
        return {};
    const int i = rows_.elementIndex(index.row());
    // A row whose element index lies past the list's end gives no data.
    if (i >= list_.count())
        return {};
    const Telemente& e = list_.at(i);
    const int c = index.column();
    // Numeric columns sort by their raw values, so 10 comes after 9 and not between 1 and 2 as
    // text would; a type without the column gives an empty value.
    if (role == SortRole && c >= colLaenge) {
        if (!hasColumn(e.typ, c))
            return {};
        return c == colLaenge ? e.lang : c == colFlaeche ? e.flaeche : e.winkel;
    }
    return qs(resultCell(e, c, typText(e.typ)));
}

// Each type's name is translated once and cached until the next refill clears the cache.
const std::u16string& ResultsModel::typText(int typ) const {
    auto it = typTexts_.find(typ);
    if (it == typTexts_.end())
        it = typTexts_.emplace(typ, resultTypeName(typ, tr_)).first;
    return it->second;
}

} // namespace pm
