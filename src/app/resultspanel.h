#pragma once
// The results list beside the drawing with the totals under it. Its rows and the drawing point at
// each other: selecting rows selects their elements, selecting on the drawing selects the rows.
// A click on a column title sorts what is shown; the element order stays as it is.

#include <QWidget>

#include <string>
#include <vector>

class QSortFilterProxyModel;
class QTreeView;

namespace pm {

class ElementList;
class ResultsModel;
class TotalsPanel;
class Translator;

class ResultsPanel : public QWidget {
    Q_OBJECT
public:
    ResultsPanel(const ElementList& list, Translator& tr, QWidget* parent = nullptr);
    // The element list may go before the widgets do: the views let go of it first.
    void detach();

    // ListObjekte: rows and totals anew from the elements, the selected elements' rows selected.
    void refill(const std::u16string& unit);
    // Every column at least as wide as designed and as its title needs.
    void fitColumnsToTitles();
    // The elements of the selected rows, in element order.
    std::vector<int> selectedElements() const;
    // The element shown in a row of the view (sorted or not), -1 for none.
    int elementAtViewRow(int row) const;
    QSize sizeHint() const override;

    QTreeView* list; // ListView1
    ResultsModel* model;
    QSortFilterProxyModel* proxy;
    TotalsPanel* totals;

signals:
    // The user selected rows (click, Ctrl, Shift, keys).
    void elementsPicked(const std::vector<int>& elements);
    // A row was double-clicked.
    void elementActivated(int element);

private:
    void selectRowsOfSelectedElements();
    void userSelectionChanged();

    const ElementList& elements_;
    bool syncing_ = false;
    bool reset_ = true;
    std::vector<int> shown_; // the selection the rows last showed
};

} // namespace pm
