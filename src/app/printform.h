#pragma once
// The print layout dialog: a preview of the page, the print's size and placement.

#include "drawing/dib.h"
#include "print/printlayout.h"
#include "print/printpage.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace pm {

class PaintBox;

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    TPrintForm(QPrinter& printer, int screenBits, QWidget* parent = nullptr);
    ~TPrintForm() override;

    // Takes the picture the preview shows (the blocks become the dialog's); the print's size
    // in picture pixels is the picture's unless setPrintSize gives another.
    void setPicture(dib& picture);
    const dib& picture() const { return di; }
    void setPrintSize(int width, int height);
    // Millimetres per picture pixel of a calibration in a length unit; none disables true scale.
    void setCalibration(std::optional<double> mmPerPixel);
    PrintChoice choice() const;
    // The choice with the true scale, when that is chosen.
    PrintOptions options() const;
    // Where the print goes on the printer's page (device pixels of its printable area).
    RectF placement() const;
    // The printer's printable area in device pixels.
    QSize pageSize() const;

    void FormShow();
    void PrintPaintBoxPaint(QPainter& painter);
    void UserdefCheckClick();
    void BreitEditChange();
    void HochEditChange();
    void PrintSetupBtnClick();

    QLabel* RxLabel1;
    PaintBox* PrintPaintBox;
    QGroupBox* GroupBox1;
    QRadioButton* UseFullCheck;
    QRadioButton* UserdefCheck;
    QSpinBox* BreitEdit;
    QSpinBox* HochEdit;
    QGroupBox* GroupBox2;
    QCheckBox* SverhCheck;
    QCheckBox* ZentrCheck;
    QPushButton* OkBitBtn1;
    QPushButton* CancelBitBtn2;
    QPushButton* PrintSetupBtn;
    QRadioButton* TrueScaleCheck; // "Maßstabsgetreu"
    QComboBox* ScaleCombo;        // "1 : 50"
    QLabel* NoScaleLabel;         // why true scale cannot be chosen
    QLabel* CutLabel;             // what the sheet cuts off
    QGroupBox* PaperBox;
    QComboBox* PaperCombo;
    QCheckBox* LandscapeCheck;
    bool inedit = false;
    // Texts made while the dialog runs, in the program's language.
    std::function<QString(const QString&)> translate = [](const QString& s) { return s; };

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rule(bool width, bool repaint);
    void updateTrueScale();
    void paperFromPrinter();
    void paperToPrinter();

    QPrinter& printer_;
    int screenBits_;
    dib di;
    int printWidth_ = 0, printHeight_ = 0;
    std::optional<double> mmPerPixel_;
    bool settingPaper_ = false;
    bool trueScaleChosen_ = false; // for the session, like the paper
};

} // namespace pm
