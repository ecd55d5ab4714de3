#pragma once
// The settings asked before a scan: the device's mode, resolution and area, built from the
// options the device offers.

#include "acquire/sanescan.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace pm {

class TScanSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TScanSettingsForm(QWidget* parent = nullptr);

    // Shows what the device offers starting from `settings`; true with the choice on OK.
    bool ask(const ScanChoices& choices, ScanSettings& settings);
    // Fills the dialog without showing it (tests drive it through its controls).
    void fill(const ScanChoices& choices, const ScanSettings& settings);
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
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

} // namespace pm
