#pragma once
// A grid whose first column can stay in view while the others scroll under it: a second view of
// the same cells lies over the first column and follows the grid's rows.

#include <QTableWidget>

class QTableView;

namespace pm {

class FrozenColumnGrid : public QTableWidget {
    Q_OBJECT
public:
    FrozenColumnGrid(int rows, int columns, QWidget* parent = nullptr);

    void setFirstColumnFixed(bool fixed);
    bool firstColumnFixed() const { return fixed_; }
    // Scrolls so that `column` is the leftmost column in view, beside a fixed first column.
    void scrollToLeftColumn(int column);
    QTableView* fixedColumnView() const { return frozen_; }
    // Brings a cell into view; beside a fixed first column it is not left hidden under it.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateFrozenGeometry();
    QTableView* frozen_;
    bool fixed_ = false;
};

} // namespace pm
