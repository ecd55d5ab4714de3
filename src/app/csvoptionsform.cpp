/*
 * Lets the user pick the CSV export's options: setOptions() copies a CsvOptions into three check
 * boxes, options() reads them back, and QtDialogService::askCsvOptions() runs the modal dialog
 * between the two.
 */
#include "app/csvoptionsform.h"

#include "app/qtservices.h"
#include "results/results.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

TCsvOptionsForm::TCsvOptionsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CsvOptionsForm"));
    setWindowTitle(QStringLiteral("CSV Export"));
    setModal(true);
    // Check boxes, hint and button row stack top to bottom; OK is the default button, so Enter
    // accepts.
    auto* box = new QVBoxLayout(this);
    TotalsCheck = new QCheckBox(QStringLiteral("mit Summen"), this);
    TotalsCheck->setObjectName(QStringLiteral("TotalsCheck"));
    SemicolonCheck = new QCheckBox(QStringLiteral("Semikolon als Trennzeichen"), this);
    SemicolonCheck->setObjectName(QStringLiteral("SemicolonCheck"));
    BomCheck = new QCheckBox(QStringLiteral("UTF-8-Kennung (BOM) am Anfang"), this);
    BomCheck->setObjectName(QStringLiteral("BomCheck"));
    auto* hint = new QLabel(
        QStringLiteral("Tabellenkalkulationen mit deutschen Einstellungen erwarten Semikolon "
                       "und UTF-8-Kennung."),
        this);
    hint->setObjectName(QStringLiteral("HintLabel"));
    hint->setWordWrap(true);
    box->addWidget(TotalsCheck);
    box->addWidget(SemicolonCheck);
    box->addWidget(BomCheck);
    box->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    box->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(340);
}

void TCsvOptionsForm::setOptions(const CsvOptions& o) {
    TotalsCheck->setChecked(o.totals);
    // Only ';' checks the box; any other separator shows unchecked and comes back from options()
    // as ','.
    SemicolonCheck->setChecked(o.separator == ';');
    BomCheck->setChecked(o.bom);
}

CsvOptions TCsvOptionsForm::options() const {
    CsvOptions o;
    o.totals = TotalsCheck->isChecked();
    o.separator = SemicolonCheck->isChecked() ? ';' : ',';
    o.bom = BomCheck->isChecked();
    return o;
}

bool QtDialogService::askCsvOptions(CsvOptions& options) {
    // Without a dialog the export goes ahead with the options unchanged.
    if (!csv_)
        return true;
    csv_->setOptions(options);
    // Cancel or closing the window returns false and leaves the caller's options as they were.
    if (csv_->exec() != QDialog::Accepted)
        return false;
    // On OK the options are taken from the boxes as a whole.
    options = csv_->options();
    return true;
}

} // namespace pm
