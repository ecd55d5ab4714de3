/*
 * Declares five modal dialogs and a shared number-field helper; each class exposes its input
 * widgets as public pointers, created and owned as children by its constructor, which callers
 * prefill before exec() and read afterwards.
 */
#pragma once
// The numeric scale dialog and the slope dialog.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QPushButton;

namespace pm {

class TmassstabForm : public QDialog {
    Q_OBJECT
public:
    explicit TmassstabForm(QWidget* parent = nullptr);

    QDoubleSpinBox* PixelEd;
    QDoubleSpinBox* entsprichted;
    QComboBox* EinheitEd;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1;
};

class TNeigungForm : public QDialog {
    Q_OBJECT
public:
    explicit TNeigungForm(QWidget* parent = nullptr);

    QDoubleSpinBox* neiged;
    QPushButton* OKBtn;
};

// Only this dialog overrides showEvent, to put the cursor in Edit1 with its text selected.
class TBezeichnungForm : public QDialog {
    Q_OBJECT
public:
    explicit TBezeichnungForm(QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

// DivideEd holds the split count from 1 to 20; the two boxes start unchecked.
class TDXFExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TDXFExportForm(QWidget* parent = nullptr);

    QSpinBox* DivideEd;
    QCheckBox* RealUnitsBox;
    QCheckBox* OutlinesBox;
    QPushButton* BitBtnXP1;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    QLabel* ProductName;
    QLabel* Copyright;
    QLabel* Comments;
    QPushButton* WebBtn;
    QPushButton* OKButton;
};

// A decimal spin field without limits, right-aligned, in the program's number format.
QDoubleSpinBox* makeDecimalField(QWidget* parent, const char* name, int decimals);

} // namespace pm
