#pragma once
// The totals under the results list: for each kind present, the number of its elements and the
// sums of its length and area columns in the unit.

#include "app/resultsmodel.h"
#include "results/totals.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTreeView;

namespace pm {

class Translator;

class TotalsModel : public HeaderModel {
    Q_OBJECT
public:
    enum Column { colKind, colCount, colLength, colArea, kColumns };
    TotalsModel(const ElementList& list, Translator& tr, QObject* parent = nullptr);
    void refill(const std::u16string& unit);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const ElementList& list_;
    Translator& tr_;
    std::vector<KindTotal> totals_;
    std::vector<std::u16string> names_;
    std::u16string unit_;
};

class TotalsPanel : public QWidget {
    Q_OBJECT
public:
    TotalsPanel(const ElementList& list, Translator& tr, QWidget* parent = nullptr);
    void detach();
    // Takes the sums anew; the panel shows only while some kind has rows.
    void refill(const std::u16string& unit);
    QLabel* caption;
    QTreeView* view;
    TotalsModel* model;

private:
    void fitHeight();
};

} // namespace pm
