/*
 * Keeps the first column of a table widget in view by laying a second, headerless view of the same
 * model and selection over it. Signal connections keep that overlay's column 0 width, row heights
 * and vertical scroll position equal to the grid's. Only column 0 shows in the overlay, and the
 * overlay is visible only after setFirstColumnFixed(true). scrollTo and scrollToLeftColumn take
 * the fixed column's width into account so a cell does not end up behind it. resizeEvent and width
 * changes of column 0 call updateFrozenGeometry to place the overlay again.
 */
#include "app/frozengrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace pm {

FrozenColumnGrid::FrozenColumnGrid(int rows, int columns, QWidget* parent)
    : QTableWidget(rows, columns, parent), frozen_(new QTableView(this)) {
    frozen_->setObjectName(QStringLiteral("FixedColumn"));
    // Sharing both the model and the selection model makes a cell picked in either view show as
    // selected in both.
    frozen_->setModel(model());
    frozen_->setSelectionModel(selectionModel());
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->setFrameShape(QFrame::NoFrame); // its cells line up with the grid's own
    frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers); // a fixed column is not edited
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    // The grid's viewport goes beneath the overlay, so the overlay is drawn on top of column 0; it
    // stays hidden until setFirstColumnFixed turns it on.
    viewport()->stackUnder(frozen_);
    frozen_->hide();

    // Columns the model gains later are hidden in the overlay too.
    connect(model(), &QAbstractItemModel::columnsInserted, this, [this] {
        // Every column from 1 on is hidden again on each insertion, so only column 0 remains
        // visible in the overlay.
        for (int c = 1; c < columnCount(); ++c)
            frozen_->setColumnHidden(c, true);
    });
    // The same hiding for the columns the grid starts with.
    for (int c = 1; c < columnCount(); ++c)
        frozen_->setColumnHidden(c, true);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                // Only column 0 is visible in the overlay, so only its width is copied; the
                // overlay's own width follows through updateFrozenGeometry.
                if (section == 0) {
                    frozen_->setColumnWidth(0, size);
                    updateFrozenGeometry();
                }
            });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { frozen_->setRowHeight(section, size); });
    // The two vertical scroll bars drive each other; setValue with an unchanged value emits
    // nothing, so the exchange stops after one round.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
}

void FrozenColumnGrid::setFirstColumnFixed(bool fixed) {
    fixed_ = fixed;
    // Width and geometry are set before the overlay is shown, so it appears already in place.
    frozen_->setColumnWidth(0, columnWidth(0));
    updateFrozenGeometry();
    frozen_->setVisible(fixed);
    // Brings the overlay's rows to the grid's current scroll position as it is switched on.
    frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void FrozenColumnGrid::scrollToLeftColumn(int column) {
    // Example: with the column fixed, column 0 is 80 wide and column 3 starts at 300, so the bar
    // goes to 220 and column 3 lies just right of the fixed column.
    const int skip = fixed_ ? columnWidth(0) : 0;
    if (fixed_ && column == 0)
        return; // always in view
    horizontalScrollBar()->setValue(horizontalHeader()->sectionPosition(column) - skip);
}

void FrozenColumnGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    updateFrozenGeometry();
}

void FrozenColumnGrid::updateFrozenGeometry() {
    // Placed just right of the vertical header and inside the frame, as wide as column 0, and tall
    // enough to cover both the horizontal header and the viewport.
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
                         viewport()->height() + horizontalHeader()->height());
}

void FrozenColumnGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!fixed_) {
        QTableWidget::scrollTo(index, hint);
        return;
    }
    // The horizontal position is kept because the base scrollTo may move it sideways.
    const int h = horizontalScrollBar()->value();
    QTableWidget::scrollTo(index, hint);
    // For column 0 the old horizontal position is restored. For any other cell whose left edge
    // ends up under the fixed column, the bar moves left by the overlap. Example: the left edge is
    // at 30 and column 0 is 80 wide, so the bar moves 50 to the left and the cell's edge lands at
    // 80.
    if (index.column() == 0) {
        horizontalScrollBar()->setValue(h); // in view already: only the row is brought in
    } else if (const int left = visualRect(index).left(); left < columnWidth(0)) {
        // Not hidden under the fixed column.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - columnWidth(0));
    }
}

} // namespace pm
