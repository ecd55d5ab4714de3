#pragma once
// The translation editor: the whole table in a grid, search, row deletion, delayed saving.

#include "app/frozengrid.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTimer;

namespace pm {

class FileDialogService;
enum class ImportProblem;
class MessageService;
class QtFileDialogService;
class Translator;

class TTranslateForm : public QDialog {
    Q_OBJECT
public:
    TTranslateForm(Translator& tr, MessageService& messages, QWidget* parent = nullptr,
                   FileDialogService* files = nullptr);
    ~TTranslateForm() override;

    void FillStringGrid();
    void FilterBtnClick();
    void DeleteRowBtnClick();
    // A cell's text changed: at each keystroke in its editor, and when an edit is committed.
    void StringGrid1SetEditText(int row, int column, const QString& text);
    void Timer1Timer();
    void FixedColCheckClick();
    void BackBtnClick() { close(); }

    QPushButton* BackBtn;
    QLineEdit* FilterEdit;
    QPushButton* FilterBtn;
    QPushButton* DeleteRowBtn;
    QCheckBox* FixedColCheck;
    FrozenColumnGrid* StringGrid1;
    QTimer* Timer1;
    QStatusBar* StatusBar1;

    // Exchange with other tools, the column names and the filter (translateform_exchange.cpp).
    QPushButton* ExportBtn;
    QPushButton* ImportBtn;
    QComboBox* ColumnBox;    // the language column of PO files and of the filter
    QCheckBox* MissingCheck; // only rows without a text in that column
    void ExportBtnClick();
    void ImportBtnClick();
    // By the file name's extension: ".po" the chosen column as a gettext catalogue, else the
    // whole table as TSV. Failures are said in a message box.
    bool exportTable(const std::string& fileName);
    bool importTable(const std::string& fileName);
    int chosenColumn() const;
    void chooseColumn(int column);
    void applyMissingFilter();
    // Names a language column (a double click on its header), for the grid, the exports and
    // the menu "Sprache".
    void nameColumn(int column, const QString& name);
    // Why an import was refused, the program's own (German) text.
    static const char16_t* problemText(ImportProblem problem);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildExchangeBar(QVBoxLayout* column);
    void fillColumnBox();
    void headerDoubleClicked(int column);
    QString text(const char16_t* german) const;
    void reportFile(int message, const std::string& fileName, const std::string& reason);

    Translator& tr_;
    MessageService& messages_;
    std::unique_ptr<QtFileDialogService> ownFiles_;
    FileDialogService* files_;
    bool filling_ = false;
};

} // namespace pm
