#pragma once
// The results list's rows over the element list. The view asks only for the rows it shows,
// so refilling after every repaint costs no more than finding which elements have rows.

#include "results/results.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <map>

namespace pm {

class Translator;

// A table whose column titles the form translation replaces.
class HeaderModel : public QAbstractTableModel {
    Q_OBJECT
public:
    HeaderModel(const QStringList& headers, QObject* parent);
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    void setHeaders(const QStringList& headers);

private:
    QStringList headers_;
};

class ResultsModel : public HeaderModel {
    Q_OBJECT
public:
    // What sorting compares: the number of a value column, the text of the others.
    static constexpr int SortRole = Qt::UserRole;

    ResultsModel(const ElementList& list, Translator& tr, QObject* parent = nullptr);

    // ListObjekte: takes the rows and texts anew from the elements.
    void refill();
    // The element of a row, and the row of an element (-1 when it has none).
    int elementIndex(int row) const { return rows_.elementIndex(row); }
    int rowOf(int element) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const ElementList& list_;
    Translator& tr_;
    ResultRows rows_;
    // Kind names by type code, looked up when a kind is first shown after a refill.
    mutable std::map<int, std::u16string> typTexts_;
    const std::u16string& typText(int typ) const;
};

} // namespace pm
