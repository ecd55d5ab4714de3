/*
 * Shows the totals per element kind under the results list. TotalsModel flattens the kinds into
 * lines: a bold kind line with its count, then one indented line per value column the kind has,
 * and refill either updates values in place or rebuilds the lines. TotalsPanel holds the view,
 * hides itself when there are no lines and sizes the view so it does not take more than about half
 * of the parent's height.
 */
#include "app/totalspanel.h"

#include "app/qtext.h"
#include "drawing/numfmt.h"
#include "translate/translations.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace pm {

TotalsModel::TotalsModel(const ElementList& list, Translator& tr, QObject* parent)
    : HeaderModel({QStringLiteral("Typ"), QStringLiteral("Summe")}, parent), list_(list), tr_(tr) {}

void TotalsModel::refill(const std::u16string& unit) {
    std::vector<KindTotal> totals = resultTotals(list_);
    // Same kinds in the same order and the same language mean the lines and names still fit, so
    // only the values change.
    const bool sameKinds =
        totals.size() == totals_.size() &&
        std::equal(totals.begin(), totals.end(), totals_.begin(),
                   [](const KindTotal& a, const KindTotal& b) { return a.typ == b.typ; }) &&
        tr_.language() == language_;
    // Kept before the branch, so both the update and the rebuild use the new totals and unit.
    totals_ = std::move(totals);
    language_ = tr_.language();
    unit_ = unit;
    if (sameKinds) {
        // dataChanged over every line and both columns; with no lines there is no valid range to
        // name.
        if (!lines_.empty())
            emit dataChanged(index(0, 0), index(int(lines_.size()) - 1, 1));
        return;
    }
    beginResetModel();
    // The words are looked up only when the kinds or the language change, not at every repaint.
    auto word = [this](std::u16string_view german) {
        // At language 0 the source words are used unchanged; otherwise they are translated.
        return tr_.language() == 0 ? std::u16string(german) : tr_.TranslateText(german);
    };
    lengthName_ = word(u"Länge/Umfang");
    areaName_ = word(u"Flächeninhalt");
    markersName_ = word(u"Marken");
    names_.clear();
    lines_.clear();
    for (std::size_t k = 0; k < totals_.size(); ++k) {
        const int typ = totals_[k].typ;
        names_.push_back(resultTypeName(typ, tr_));
        // Example: a kind with both length and area columns gives three lines, its own, then
        // length, then area; a kind with neither gives one.
        lines_.push_back({k, colTyp});
        for (int c : {int(colLaenge), int(colFlaeche)})
            if (hasColumn(typ, c))
                lines_.push_back({k, c});
    }
    endResetModel();
}

int TotalsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(lines_.size());
}

std::u16string TotalsModel::text(const Line& line, int column) const {
    const KindTotal& t = totals_[line.kind];
    if (line.column == colTyp)
        return column == 0 ? names_[line.kind] : formatFixed16(t.count, 0);
    const bool markers = t.typ == typAnzahl;
    // Value lines are indented under their kind; a marker kind's length line is labelled as
    // markers instead.
    if (column == 0)
        return u"    " + (line.column == colFlaeche ? areaName_
                          : markers                 ? markersName_
                                                    : lengthName_);
    const std::u16string sum = totalCell(t, line.column, {});
    // Marker sums are counts, so no unit follows; area sums get the unit squared, e.g. 12.5 mm².
    if (markers)
        return sum;
    return sum + u" " + unit_ + (line.column == colFlaeche ? u"²" : u"");
}

QVariant TotalsModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range indexes give no data.
    if (!index.isValid() || index.row() >= int(lines_.size()))
        return {};
    const Line& line = lines_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return qs(text(line, index.column()));
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::FontRole:
        if (line.column == colTyp) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

TotalsPanel::TotalsPanel(const ElementList& list, Translator& tr, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TotalsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);
    caption = new QLabel(QStringLiteral("Summen"), this);
    caption->setObjectName(QStringLiteral("TotalsCaption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    column->addWidget(caption);
    view = new QTreeView(this);
    view->setObjectName(QStringLiteral("TotalsView"));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The view owns the model; detach takes it off the view before the element list goes.
    model = new TotalsModel(list, tr, view);
    view->setModel(model);
    // Every column as wide as its widest text; the sums keep to the right edge.
    view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view->header()->setStretchLastSection(true);
    view->setHeaderHidden(true);
    column->addWidget(view);
    // Hidden until a refill finds lines to show.
    hide();
    // A short window: the list keeps room for its rows, the totals scroll instead.
    if (parent)
        parent->installEventFilter(this);
}

bool TotalsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

void TotalsPanel::detach() {
    view->setModel(nullptr);
}

void TotalsPanel::refill(const std::u16string& unit) {
    model->refill(unit);
    // Shown before fitting, since fitHeight is called only while visible, as in eventFilter.
    setVisible(model->rowCount() > 0);
    if (isVisible())
        fitHeight();
}

void TotalsPanel::fitHeight() {
    // All kinds at once, without a scroll bar of its own, as long as that leaves the list above
    // at least half of the column; then as much as that half holds, three lines at the least.
    const int rows = model->rowCount();
    // Uniform row heights let the first row's height stand for every row.
    const int rowHeight = rows > 0 ? view->sizeHintForRow(0) : 0;
    int frame = 2 * view->frameWidth();
    // A horizontal scroll bar takes height from the rows, so it is added when shown or when the
    // columns are wider than the view.
    if (view->horizontalScrollBar()->isVisible() || view->header()->length() > view->width())
        frame += view->horizontalScrollBar()->sizeHint().height();
    int height = rows * rowHeight + frame;
    if (const QWidget* column = parentWidget()) {
        const QMargins m = layout()->contentsMargins();
        // room: half the parent's height less the caption, spacing and margins above the view.
        const int room = column->height() / 2 - caption->sizeHint().height() - layout()->spacing() -
                         m.top() - m.bottom();
        // Example: 8 rows of 20 with a frame of 2 want 162; with room 100 the view gets 100, with
        // room 40 it still gets 3 rows, 62.
        height = std::min(height, std::max(room, std::min(rows, 3) * rowHeight + frame));
    }
    view->setFixedHeight(height);
}

} // namespace pm
