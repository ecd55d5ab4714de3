#pragma once
// The settings asked before a scan: the device's mode, resolution and area, built from the
// options the device offers.

#include "acquire/sanescan.h"
#include "model/services.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace pm {

class TScanSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TScanSettingsForm(QWidget* parent = nullptr);

    // Opens at once, busy until `pending` is read, then shows what the device offers starting
    // from the settings read; true with the choice on OK (see DialogService::askScanSettings).
    bool ask(ScanOptionsPending& pending, ScanSettings& settings);
    // Fills the dialog without showing it (tests drive it through its controls).
    void fill(const ScanChoices& choices, const ScanSettings& settings);
    // While the options are read: a moving bar and a word why, the fields and OK held.
    void setBusy(bool busy);
    bool busy() const;
    ScanSettings current() const;
    // Translates the names of the modes the dialog knows.
    std::function<QString(const QString&)> translate;

    QLabel* ModeLabel;
    QComboBox* ModeBox;
    QLabel* DpiLabel;
    QComboBox* DpiBox;
    QLabel* AreaLabel;
    QDoubleSpinBox* LeftEd;
    QDoubleSpinBox* TopEd;
    QDoubleSpinBox* RightEd;
    QDoubleSpinBox* BottomEd;
    QLabel* BusyLabel;
    QProgressBar* BusyBar;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

} // namespace pm
