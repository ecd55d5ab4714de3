#pragma once
// The options of the CSV export: totals, the separator and the byte order mark that
// spreadsheets in German locales expect.

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace pm {

struct CsvOptions;

class TCsvOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TCsvOptionsForm(QWidget* parent = nullptr);
    void setOptions(const CsvOptions& options);
    CsvOptions options() const;

    QCheckBox* TotalsCheck;
    QCheckBox* SemicolonCheck;
    QCheckBox* BomCheck;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

} // namespace pm
