/*
 * Builds the results panel: a tree view over a sort proxy over ResultsModel, with a TotalsPanel
 * below, and keeps the view's selection and the elements' selected flags in step. Data goes from
 * the element list through the model's refill, and the proxy maps source rows to sorted view rows,
 * so every step between a view row and an element goes through mapToSource or mapFromSource.
 * refill reselects rows from the elements' flags, while syncing_ keeps that programmatic selection
 * from being reported back as a user pick. detach lets the views drop their models before the
 * element list goes.
 */
#include "app/resultspanel.h"

#include "app/resultsmodel.h"
#include "app/totalspanel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace pm {

namespace {
// Preferred width handed out by sizeHint; the height stays whatever the layout asks.
constexpr int kPanelWidth = 280;
// Least width of every column after the first; the first column takes the header's default section
// size instead.
constexpr int kValueColumnWidth = 75;
} // namespace

ResultsPanel::ResultsPanel(const ElementList& elements, Translator& tr, QWidget* parent)
    : QWidget(parent), elements_(elements) {
    setObjectName(QStringLiteral("ResultsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    list = new QTreeView(this);
    list->setObjectName(QStringLiteral("ListView1"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model and proxy are children of the panel, so they live as long as it; the view only
    // ever sees the proxy.
    model = new ResultsModel(elements, tr, this);
    proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(model);
    // The proxy compares SortRole data, so value columns sort by number rather than as text, 9
    // before 10.
    proxy->setSortRole(ResultsModel::SortRole);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    list->setModel(proxy);
    // Unsorted at first; a third click on a title goes back to the element order.
    QHeaderView* header = list->header();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorClearable(true);
    // Enabled only after the indicator is cleared, because enabling sorting sorts at once by the
    // current indicator, which here is no column, so the source order stays.
    list->setSortingEnabled(true);
    header->setSectionsMovable(false);
    column->addWidget(list, 1);

    totals = new TotalsPanel(elements, tr, this);
    column->addWidget(totals);

    // A reset rebuilds every row and loses the view's selection; reset_ forces the next reselect
    // even when the selected elements are the same as before.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { reset_ = true; });
    // Translated titles can be wider, so columns are widened again whenever the header texts
    // change.
    connect(model, &QAbstractItemModel::headerDataChanged, this, &ResultsPanel::fitColumnsToTitles);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsPanel::userSelectionChanged);
    // The double-clicked index is a proxy row; elementAtViewRow maps it back to the element.
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int e = elementAtViewRow(index.row());
        if (e >= 0)
            emit elementActivated(e);
    });
    fitColumnsToTitles();
}

// The view drops the proxy before the proxy drops the model, and the totals view lets go of its
// own model, so neither view keeps asking a model that reads the element list.
void ResultsPanel::detach() {
    list->setModel(nullptr);
    proxy->setSourceModel(nullptr);
    totals->detach();
}

QSize ResultsPanel::sizeHint() const {
    return {kPanelWidth, QWidget::sizeHint().height()};
}

void ResultsPanel::fitColumnsToTitles() {
    QHeaderView* header = list->header();
    for (int c = 0; c < model->columnCount(); ++c) {
        // Example: with a header default of 100 and a title needing 120, column 0 gets 120; a
        // value column whose title needs 60 keeps 75.
        const int designed = c == 0 ? header->defaultSectionSize() : kValueColumnWidth;
        list->setColumnWidth(c, std::max(designed, header->sectionSizeHint(c)));
    }
}

int ResultsPanel::elementAtViewRow(int row) const {
    // Column 0 is enough to name the row; an out-of-range row gives an invalid proxy index, which
    // maps to an invalid source index and so -1.
    const QModelIndex source = proxy->mapToSource(proxy->index(row, 0));
    return source.isValid() ? model->elementIndex(source.row()) : -1;
}

std::vector<int> ResultsPanel::selectedElements() const {
    std::vector<int> out;
    for (const QModelIndex& i : list->selectionModel()->selectedRows())
        if (const QModelIndex s = proxy->mapToSource(i); s.isValid())
            out.push_back(model->elementIndex(s.row()));
    // selectedRows comes in selection order, which after sorting or Ctrl-clicks is not element
    // order; sorting gives element order and lets the result be compared with shown_.
    std::sort(out.begin(), out.end());
    return out;
}

void ResultsPanel::refill(const std::u16string& unit) {
    // Model first, so the reselect below sees the new rows.
    model->refill();
    totals->refill(unit);
    selectRowsOfSelectedElements();
}

void ResultsPanel::selectRowsOfSelectedElements() {
    std::vector<int> selected;
    // Walks source rows, not view rows, so the column sorted on does not change the vector
    // compared with shown_.
    for (int r = 0; r < model->rowCount(); ++r) {
        const int e = model->elementIndex(r);
        if (elements_.at(e).selected)
            selected.push_back(e);
    }
    if (!reset_ && selected == shown_)
        return; // most passes change values only
    reset_ = false;
    shown_ = selected;
    QItemSelection rows;
    for (int e : selected) {
        const QModelIndex s = model->index(model->rowOf(e), 0);
        const QModelIndex v = proxy->mapFromSource(s);
        // Each row is selected from its first to its last column, as the SelectRows behaviour does
        // for clicks.
        rows.select(v, v.siblingAtColumn(model->columnCount() - 1));
    }
    // select emits selectionChanged before it returns; syncing_ makes userSelectionChanged ignore
    // it, so the drawing is not told of a selection it made itself.
    syncing_ = true;
    list->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    if (!selected.empty())
        list->scrollTo(proxy->mapFromSource(model->index(model->rowOf(selected.front()), 0)));
    syncing_ = false;
}

void ResultsPanel::userSelectionChanged() {
    if (syncing_)
        return;
    // Remembering the user's pick lets the next refill with the same selection leave the rows
    // alone.
    shown_ = selectedElements();
    emit elementsPicked(shown_);
}

} // namespace pm
