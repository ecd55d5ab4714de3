/*
 * Derives a scale from a drawing's ratio such as "1 : 50" and the picture's resolution: fill()
 * shows the resolution and preselects ratio and unit, exec() lets the user change them, and
 * current() hands them back with the resolution unchanged. update() runs on every change of either
 * box, tries the conversion with drawingScale() and shows the size of one pixel, enabling OK only
 * when it works.
 */
#include "app/drawingscaleform.h"

#include "app/widgets.h"
#include "model/text.h"
#include "model/units.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

namespace {
QString number(double v) {
    // Six significant digits: 299.999 stays as it is, 1234567 is shown as 1.23457e+06.
    return QString::number(v, 'g', 6);
}
} // namespace

TZeichnungsmassstabForm::TZeichnungsmassstabForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ZeichnungsmassstabForm"));
    setWindowTitle(QStringLiteral("Aus Zeichnungsmaßstab"));
    setModal(true);
    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    ResolutionCaption = new QLabel(QStringLiteral("Auflösung des Bildes:"), this);
    ResolutionCaption->setObjectName(QStringLiteral("ResolutionCaption"));
    ResolutionLabel = new QLabel(this);
    ResolutionLabel->setObjectName(QStringLiteral("ResolutionLabel"));
    ResolutionLabel->setProperty("untranslated", true);
    ScaleCaption = new QLabel(QStringLiteral("Zeichnungsmaßstab:"), this);
    ScaleCaption->setObjectName(QStringLiteral("ScaleCaption"));
    ScaleEd = new QComboBox(this);
    ScaleEd->setObjectName(QStringLiteral("ScaleEd"));
    ScaleEd->setProperty("untranslated", true);
    ScaleEd->setEditable(true);
    // The ratio can be typed freely; typed ratios are not added to the list and are parsed only in
    // update().
    ScaleEd->setInsertPolicy(QComboBox::NoInsert);
    for (const char* s : {"1 : 1", "1 : 2", "1 : 5", "1 : 10", "1 : 20", "1 : 25", "1 : 50",
                          "1 : 100", "1 : 200", "1 : 250", "1 : 500", "1 : 1000", "1 : 2500",
                          "1 : 5000", "1 : 10000", "2 : 1", "5 : 1", "10 : 1"})
        ScaleEd->addItem(QLatin1String(s));
    ScaleCaption->setBuddy(ScaleEd);
    UnitCaption = new QLabel(QStringLiteral("Einheit:"), this);
    UnitCaption->setObjectName(QStringLiteral("UnitCaption"));
    // Not editable: the unit is always one of the names knownUnitNames() gives.
    UnitEd = new QComboBox(this);
    UnitEd->setObjectName(QStringLiteral("UnitEd"));
    for (const std::u16string& u : knownUnitNames())
        UnitEd->addItem(QString::fromStdU16String(u));
    UnitCaption->setBuddy(UnitEd);
    ResultLabel = new QLabel(this);
    ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
    ResultLabel->setProperty("untranslated", true);
    grid->addWidget(ResolutionCaption, 0, 0);
    grid->addWidget(ResolutionLabel, 0, 1);
    grid->addWidget(ScaleCaption, 1, 0);
    grid->addWidget(ScaleEd, 1, 1);
    grid->addWidget(UnitCaption, 2, 0);
    grid->addWidget(UnitEd, 2, 1);
    grid->addWidget(ResultLabel, 3, 0, 1, 2);
    box->addLayout(grid);
    addOkCancel(this, box, OkBtn, CancelBtn);
    connect(ScaleEd, &QComboBox::currentTextChanged, this, &TZeichnungsmassstabForm::update);
    connect(UnitEd, &QComboBox::currentTextChanged, this, &TZeichnungsmassstabForm::update);
}

void TZeichnungsmassstabForm::fill(const DrawingScaleValues& v) {
    // Stored first, so the update calls set off by changing the boxes below already use the new
    // resolution.
    dpi_ = v.dpi;
    ResolutionLabel->setText(number(v.dpi) + QStringLiteral(" dpi"));
    ScaleEd->setCurrentText(QString::fromStdString(v.scale));
    const int unit = UnitEd->findText(QString::fromStdU16String(v.unit));
    // A unit not in the list falls back to the first entry.
    UnitEd->setCurrentIndex(unit >= 0 ? unit : 0);
    // Needed when neither box's text changed, since then no signal calls update().
    update();
}

bool TZeichnungsmassstabForm::ask(DrawingScaleValues& values) {
    fill(values);
    if (exec() != QDialog::Accepted)
        return false;
    // On cancel, values stay as the caller passed them.
    values = current();
    return true;
}

DrawingScaleValues TZeichnungsmassstabForm::current() const {
    DrawingScaleValues v;
    v.dpi = dpi_;
    v.scale = ScaleEd->currentText().toStdString();
    v.unit = UnitEd->currentText().toStdU16String();
    return v;
}

void TZeichnungsmassstabForm::update() {
    // What one picture pixel will measure, shown before it is taken.
    const auto n = parseDrawingScale(ScaleEd->currentText().toStdString());
    const std::u16string unit = UnitEd->currentText().toStdU16String();
    Scale s;
    // The same resolution is passed for both axes.
    const std::int32_t ppm = pixelsPerMetre(dpi_);
    // A ratio that does not parse, or any error from drawingScale(), empties the result line and
    // disables OK.
    const bool ok = n && drawingScale({ppm, ppm}, *n, unit, s) == DrawingScaleError::None;
    ResultLabel->setText(ok ? QStringLiteral("1 Pixel = ") + number(s.mas2) + QLatin1Char(' ') +
                                  QString::fromStdU16String(unit)
                            : QString());
    OkBtn->setEnabled(ok);
}

} // namespace pm
