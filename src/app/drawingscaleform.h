#pragma once
// "Aus Zeichnungsmaßstab...": the calibration of a plan from its drawing scale and the
// picture's resolution.

#include "model/services.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace pm {

class TZeichnungsmassstabForm : public QDialog {
    Q_OBJECT
public:
    explicit TZeichnungsmassstabForm(QWidget* parent = nullptr);

    // Fills the dialog, shows it and takes its values back on OK.
    bool ask(DrawingScaleValues& values);
    void fill(const DrawingScaleValues& values);
    DrawingScaleValues current() const;

    QLabel* ResolutionCaption;
    QLabel* ResolutionLabel;
    QLabel* ScaleCaption;
    QComboBox* ScaleEd;
    QLabel* UnitCaption;
    QComboBox* UnitEd;
    QLabel* ResultLabel;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

private:
    void update();
    double dpi_ = 0;
};

} // namespace pm
