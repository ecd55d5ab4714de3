#include "app/totalspanel.h"

#include "app/qtext.h"
#include "drawing/numfmt.h"
#include "translate/translations.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace pm {

TotalsModel::TotalsModel(const ElementList& list, Translator& tr, QObject* parent)
    : HeaderModel({QStringLiteral("Typ"), QStringLiteral("Anzahl"), QStringLiteral("Länge/Umfang"),
                   QStringLiteral("Flächeninhalt")},
                  parent),
      list_(list), tr_(tr) {}

void TotalsModel::refill(const std::u16string& unit) {
    std::vector<KindTotal> totals = resultTotals(list_);
    const bool sameKinds =
        totals.size() == totals_.size() &&
        std::equal(totals.begin(), totals.end(), totals_.begin(),
                   [](const KindTotal& a, const KindTotal& b) { return a.typ == b.typ; });
    totals_ = std::move(totals);
    unit_ = unit;
    if (sameKinds) {
        if (!totals_.empty())
            emit dataChanged(index(0, 0), index(int(totals_.size()) - 1, kColumns - 1));
        return;
    }
    beginResetModel();
    names_.clear();
    for (const KindTotal& t : totals_)
        names_.push_back(resultTypeName(t.typ, tr_));
    endResetModel();
}

int TotalsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(totals_.size());
}

QVariant TotalsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(totals_.size()))
        return {};
    if (role == Qt::TextAlignmentRole && index.column() != colKind)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const KindTotal& t = totals_[std::size_t(index.row())];
    switch (index.column()) {
    case colKind:
        return qs(names_[std::size_t(index.row())]);
    case colCount:
        return qs(formatFixed16(t.count, 0));
    case colLength: {
        const std::u16string sum = totalCell(t, pm::colLaenge, {});
        // A count's length column holds markers, not units.
        return sum.empty() || t.typ == typAnzahl ? qs(sum) : qs(sum + u" " + unit_);
    }
    case colArea: {
        const std::u16string sum = totalCell(t, pm::colFlaeche, {});
        return sum.empty() ? QString() : qs(sum + u" " + unit_ + u"²");
    }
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
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model = new TotalsModel(list, tr, view);
    view->setModel(model);
    // Titles and sums are never cut off: every column as wide as its widest text.
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->header()->setStretchLastSection(false);
    column->addWidget(view);
    hide();
}

void TotalsPanel::detach() {
    view->setModel(nullptr);
}

void TotalsPanel::refill(const std::u16string& unit) {
    model->refill(unit);
    setVisible(model->rowCount() > 0);
    if (isVisible())
        fitHeight();
}

void TotalsPanel::fitHeight() {
    // All kinds at once, without a scroll bar of its own.
    const int rows = model->rowCount();
    const int rowHeight = rows > 0 ? view->sizeHintForRow(0) : 0;
    const int frame = 2 * view->frameWidth();
    int height = view->header()->sizeHint().height() + rows * rowHeight + frame;
    if (view->horizontalScrollBar()->isVisible() || view->header()->length() > view->width())
        height += view->horizontalScrollBar()->sizeHint().height();
    view->setFixedHeight(height);
}

} // namespace pm
