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

// One quantity a line, so that the sums read in the list's narrow width: the kind with the
// number of its elements, then its length and its area sum in the unit.
class TotalsModel : public HeaderModel {
    Q_OBJECT
public:
    TotalsModel(const ElementList& list, Translator& tr, QObject* parent = nullptr);
    void refill(const std::u16string& unit);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Line {
        std::size_t kind; // index into totals_
        int column;       // colTyp for the kind's own line, else colLaenge or colFlaeche
    };
    std::u16string text(const Line& line, int column) const;
    const ElementList& list_;
    Translator& tr_;
    std::vector<KindTotal> totals_;
    std::vector<Line> lines_;
    std::vector<std::u16string> names_;
    std::u16string unit_, lengthName_, areaName_, markersName_;
    int language_ = -1; // the language the names are in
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
};

} // namespace pm
