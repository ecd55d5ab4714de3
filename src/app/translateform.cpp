/*
 * Builds and runs the translation editor, where a grid mirrors the Translator's table cell for
 * cell. Every edit goes into the Translator at once, and a one-second single-shot timer holds back
 * the file write until typing pauses. FillStringGrid reloads the grid from the Translator and sets
 * filling_, so that the cellChanged signals raised by its own setItem calls are not written back.
 * Row deletion, column naming and import each save first and then refill. Search, the fixed first
 * column and the delete keys act on the grid.
 */
#include "app/translateform.h"

#include "app/frozengrid.h"
#include "app/qtext.h"
#include "app/qtservices.h"
#include "model/services.h"
#include "translate/translations.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace pm {

namespace {
// Letters a to z compare without case; everything else as it is.
QString upperAscii(QString s) {
    // Only a to z are shifted, by the 32 code points between lower and upper ASCII letters, so
    // "straße" becomes "STRAßE" and umlauts keep their case; the search ignores case for plain
    // letters only.
    for (QChar& c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}
// Reports every keystroke in a cell's editor, not only the committed text; an edit given up
// with Escape reports the cell's text as it was.
class LiveEditDelegate : public QStyledItemDelegate {
public:
    // Escape closes an editor with the RevertModelCache hint, but its keystrokes were already
    // passed on, so the item's unchanged text is sent again to give the Translator back the old
    // value. Other hints return here, because committed text reaches the form through the grid's
    // cellChanged.
    explicit LiveEditDelegate(QTableWidget* grid) : QStyledItemDelegate(grid), grid_(grid) {
        connect(this, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget* editor, EndEditHint hint) {
                    if (hint != RevertModelCache || !onText)
                        return;
                    // closeEditor hands over only the widget, so the cell is found from the row
                    // and column that createEditor stored on it.
                    const int row = editor->property("row").toInt();
                    const int column = editor->property("column").toInt();
                    const QTableWidgetItem* item = grid_->item(row, column);
                    // A cell without an item is reported as empty text.
                    onText(row, column, item ? item->text() : QString());
                });
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor->setProperty("row", index.row());
        editor->setProperty("column", index.column());
        // Only line edits are watched. textEdited fires for typing but not for text set by code,
        // and each editor captures its own row and column.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            connect(line, &QLineEdit::textEdited, this,
                    [this, row = index.row(), column = index.column()](const QString& text) {
                        if (onText)
                            onText(row, column, text);
                    });
        return editor;
    }
    // Set by the form after construction; while it is empty, nothing is reported.
    std::function<void(int row, int column, const QString& text)> onText;

private:
    QTableWidget* grid_;
};

} // namespace

// ownFiles_ is made only when no service is passed, and files_ then points at it. ownFiles_ is
// declared before files_, so it already exists when files_ is initialised.
TTranslateForm::TTranslateForm(Translator& tr, MessageService& messages, QWidget* parent,
                               FileDialogService* files)
    : QDialog(parent), tr_(tr), messages_(messages),
      ownFiles_(files ? nullptr : std::make_unique<QtFileDialogService>(this)),
      files_(files ? files : ownFiles_.get()) {
    setObjectName(QStringLiteral("TranslateForm"));
    setWindowTitle(QStringLiteral("Übersetzen"));
    setModal(true);
    resize(900, 600);
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    BackBtn = new QPushButton(QStringLiteral("Zurück..."), this);
    BackBtn->setObjectName(QStringLiteral("BackBtn"));
    FilterEdit = new QLineEdit(this);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterBtn = new QPushButton(QStringLiteral("Suchen"), this);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    DeleteRowBtn = new QPushButton(QStringLiteral("Zeile löschen"), this);
    DeleteRowBtn->setObjectName(QStringLiteral("DeleteRowBtn"));
    FixedColCheck = new QCheckBox(QStringLiteral("Erste Spalte fixieren"), this);
    FixedColCheck->setObjectName(QStringLiteral("FixedColCheck"));
    // Auto-default is off, so Enter in the dialog does not press whichever of these buttons has
    // focus.
    for (QPushButton* b : {BackBtn, FilterBtn, DeleteRowBtn})
        b->setAutoDefault(false);
    bar->addWidget(BackBtn);
    bar->addWidget(FilterEdit, 1);
    bar->addWidget(FilterBtn);
    bar->addWidget(DeleteRowBtn);
    bar->addWidget(FixedColCheck);
    column->addLayout(bar);

    // The column count is fixed by Translator::kColumns; FillStringGrid adds the rows.
    StringGrid1 = new FrozenColumnGrid(0, Translator::kColumns, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->setDefaultSectionSize(250);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Lets eventFilter catch Delete on the grid.
    StringGrid1->installEventFilter(this);
    column->addWidget(StringGrid1, 1);
    // The exchange bar connects to the grid's header, so it can only be built after the grid
    // exists.
    buildExchangeBar(column); // between the top bar and the grid
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    column->addWidget(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);

    connect(BackBtn, &QPushButton::clicked, this, &TTranslateForm::BackBtnClick);
    connect(FilterBtn, &QPushButton::clicked, this, &TTranslateForm::FilterBtnClick);
    connect(DeleteRowBtn, &QPushButton::clicked, this, &TTranslateForm::DeleteRowBtnClick);
    connect(FixedColCheck, &QCheckBox::clicked, this, &TTranslateForm::FixedColCheckClick);
    connect(Timer1, &QTimer::timeout, this, &TTranslateForm::Timer1Timer);
    // cellChanged fires for committed edits and for every setItem, including those in
    // FillStringGrid, which filling_ then suppresses.
    connect(StringGrid1, &QTableWidget::cellChanged, this, [this](int row, int column) {
        const QTableWidgetItem* item = StringGrid1->item(row, column);
        StringGrid1SetEditText(row, column, item ? item->text() : QString());
    });
    // The delegate is parented to the grid, which therefore deletes it.
    auto* live = new LiveEditDelegate(StringGrid1);
    live->onText = [this](int row, int column, const QString& text) {
        StringGrid1SetEditText(row, column, text);
    };
    StringGrid1->setItemDelegate(live);
}

TTranslateForm::~TTranslateForm() = default;

void TTranslateForm::FillStringGrid() {
    // Stays set for the whole refill, so setItem calls neither write back nor start the save
    // timer. It is cleared before applyMissingFilter, which does nothing while it is set.
    filling_ = true;
    // "German", "English", then each column's name, "language" and its number when it has none.
    QStringList headers;
    for (int c = 0; c < Translator::kColumns; ++c)
        headers << qs(tr_.columnName(c));
    StringGrid1->setHorizontalHeaderLabels(headers);
    // The row count follows the Translator, and the new items replace the old ones.
    StringGrid1->setRowCount(tr_.rowCount());
    for (int r = 0; r < tr_.rowCount(); ++r)
        for (int c = 0; c < Translator::kColumns; ++c)
            StringGrid1->setItem(r, c, new QTableWidgetItem(qs(tr_.cell(r, c))));
    // Reapplies the fixed column's flags to the new first-column items. fillColumnBox then renames
    // the box's entries after the new headers.
    FixedColCheckClick();
    fillColumnBox();
    filling_ = false;
    applyMissingFilter();
}

void TTranslateForm::StringGrid1SetEditText(int row, int column, const QString& text) {
    if (filling_)
        return;
    // Each keystroke already lands in the Translator; only the file write waits.
    tr_.setCell(row, column, us(text));
    Timer1->start(); // restarts a running timer: saved one second after the last keystroke
}

void TTranslateForm::Timer1Timer() {
    // Stopping first means a direct call from closeEvent leaves no second save pending.
    Timer1->stop();
    tr_.SaveTranslations();
}

void TTranslateForm::FilterBtnClick() {
    // An empty filter does nothing. Otherwise both sides are uppercased, so "datei" matches "Datei
    // öffnen" because both become "DATEI".
    const QString wanted = upperAscii(FilterEdit->text());
    if (wanted.isEmpty())
        return;
    // The header row first, then every row, each from the first column to the last.
    for (int r = -1; r < StringGrid1->rowCount(); ++r) {
        if (r >= 0 && StringGrid1->isRowHidden(r))
            continue; // filtered out
        for (int c = 0; c < Translator::kColumns; ++c) {
            const QTableWidgetItem* item =
                r < 0 ? StringGrid1->horizontalHeaderItem(c) : StringGrid1->item(r, c);
            if (!item || !upperAscii(item->text()).contains(wanted))
                continue;
            // A match in the header is not scrolled to, but the question is asked all the same.
            if (r >= 0) {
                StringGrid1->setCurrentCell(r, c);
                StringGrid1->scrollTo(StringGrid1->model()->index(r, c),
                                      QAbstractItemView::PositionAtTop);
                StringGrid1->scrollToLeftColumn(c);
            }
            // Each match asks whether to go on. No ends the search, and Yes continues with the
            // next cell.
            if (!messages_.askYesNo(tr_.GetMessageText(26), tr_.GetMessageText(27)))
                return;
        }
    }
}

void TTranslateForm::DeleteRowBtnClick() {
    // currentRow is -1 when no cell is current, and then no question is asked.
    const int r = StringGrid1->currentRow();
    if (r >= 0 && r < tr_.rowCount()) {
        // The question shows the row's German text. Only Yes deletes; No and Cancel keep the row.
        if (messages_.askYesNoCancel(tr_.cell(r, 0), tr_.GetMessageText(25)) == Answer::Yes)
            tr_.deleteRow(r);
    }
    // Saves and refills even when nothing was deleted.
    tr_.SaveTranslations();
    FillStringGrid();
    // The cursor goes back to the same row number, which now holds the row after the deleted one,
    // unless the table has become too short. A column of -1 after the refill becomes 0.
    if (r >= 0 && r < StringGrid1->rowCount())
        StringGrid1->setCurrentCell(r, std::max(0, StringGrid1->currentColumn()));
}

void TTranslateForm::FixedColCheckClick() {
    // A fixed first column stays in view and cannot be edited.
    const bool fixed = FixedColCheck->isChecked();
    StringGrid1->setFirstColumnFixed(fixed);
    // Called from FillStringGrid while filling_ is true and from the check box while it is false.
    // Saving and restoring the flag keeps both cases right, and the cellChanged signals from
    // setFlags are not taken as edits.
    const bool was = filling_;
    filling_ = true;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        if (QTableWidgetItem* item = StringGrid1->item(r, 0))
            item->setFlags(fixed ? item->flags() & ~Qt::ItemIsEditable
                                 : item->flags() | Qt::ItemIsEditable);
    filling_ = was;
}

void TTranslateForm::closeEvent(QCloseEvent* event) {
    // A pending save is made before the dialog closes, so the last second of typing is not lost.
    if (Timer1->isActive())
        Timer1Timer();
    QDialog::closeEvent(event);
}

void TTranslateForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) { // Escape presses "Zeile löschen", as it always has
        DeleteRowBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TTranslateForm::eventFilter(QObject* watched, QEvent* event) {
    // While a cell is being edited its editor gets the keys, not the grid.
    if (watched == StringGrid1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Calls the handler directly; returning true keeps the grid from handling Delete itself.
        DeleteRowBtnClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace pm
