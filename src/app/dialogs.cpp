/*
 * Builds the program's small modal dialogs: the pixel-to-unit scale, the slope angle, the name
 * entry, the DXF export settings and the about box. Each constructor creates its widgets as
 * children, stores the ones callers need in public members and lays them out; callers fill the
 * fields, call exec() and read the members afterwards. Only an OK button leads to accept(); the
 * close button or Escape rejects, as QDialog does. makeDecimalField gives the three number fields
 * the same unlimited, right-aligned spin box.
 */
#include "app/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace pm {

// The decimals setting fixes how many places the field keeps: with 4, a value of 1.23456 is held
// as 1.2346.
QDoubleSpinBox* makeDecimalField(QWidget* parent, const char* name, int decimals) {
    auto* ed = new QDoubleSpinBox(parent);
    ed->setObjectName(QLatin1String(name));
    ed->setDecimals(decimals);
    // The full double range makes the spin box take any finite number, negatives included, without
    // clamping.
    const double big = std::numeric_limits<double>::max();
    ed->setRange(-big, big);
    ed->setAlignment(Qt::AlignRight);
    ed->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return ed;
}

TmassstabForm::TmassstabForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("massstabForm"));
    setWindowTitle(QStringLiteral("Maßstab"));
    setModal(true);
    // The size is fixed; the grid spreads the widgets inside those 418 by 180 pixels.
    setFixedSize(418, 180);

    auto* grid = new QGridLayout(this);
    PixelEd = makeDecimalField(this, "PixelEd", 4);
    auto* pixelLabel = new QLabel(QStringLiteral("Pixel"), this);
    pixelLabel->setObjectName(QStringLiteral("Label1"));
    auto* entsprLabel = new QLabel(QStringLiteral("Entsprechen:"), this);
    entsprLabel->setObjectName(QStringLiteral("Label2"));
    // Sits under the caption "Entsprechen:" and holds the amount that the pixel count corresponds
    // to, in the unit chosen beside it.
    entsprichted = makeDecimalField(this, "entsprichted", 4);
    EinheitEd = new QComboBox(this);
    EinheitEd->setObjectName(QStringLiteral("EinheitEd"));
    EinheitEd->setEditable(true);
    // Typed text stays in the edit line and is read from currentText(); it is never added to the
    // list.
    EinheitEd->setInsertPolicy(QComboBox::NoInsert);
    // The unit is free text: completing a typed "m" to "mm" would change what the user meant.
    EinheitEd->setCompleter(nullptr);
    EinheitEd->addItems({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("dm"),
                         QStringLiteral("m"), QStringLiteral("km"), QStringLiteral("Fuß"),
                         QStringLiteral("Yard"), QStringLiteral("Inch"), QStringLiteral("Meilen"),
                         QStringLiteral("Seemeilen")});
    CheckBox1 = new QCheckBox(QStringLiteral("Maßstab anzeigen"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    // Only OK is wired; there is no cancel button, so rejecting needs the close button or Escape.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    grid->addWidget(PixelEd, 0, 0);
    grid->addWidget(pixelLabel, 0, 1);
    grid->addWidget(entsprLabel, 1, 0);
    grid->addWidget(entsprichted, 2, 0);
    grid->addWidget(EinheitEd, 2, 1);
    grid->addWidget(CheckBox1, 3, 0);
    grid->addWidget(BitBtn1, 3, 1, Qt::AlignRight);
    // Spare width is shared 3 to 2, so the number fields grow more than the labels and the unit
    // box.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
}

TNeigungForm::TNeigungForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NeigungForm"));
    setWindowTitle(QStringLiteral("Neigungswinkel eingeben"));
    setModal(true);
    // A fixed dialog border: no resizing, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* box = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Neigungswinkel eingeben:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    // Two decimals: an angle typed as 12.346 is kept as 12.35.
    neiged = makeDecimalField(this, "neiged", 2);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("BitBtn1"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    box->addWidget(label);
    box->addWidget(neiged);
    box->addWidget(OKBtn, 0, Qt::AlignRight);
    // The layout pins the dialog to its size hint, which matches the fixed border set above.
    box->setSizeConstraint(QLayout::SetFixedSize);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(true);
    // A fixed dialog border: no resizing, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* box = new QVBoxLayout(this);
    box->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    // A pixmap not found in the resources is null and the label stays empty.
    picture->setPixmap(QPixmap(QStringLiteral(":/picmetra/about.png")));
    row->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    ProductName = new QLabel(QStringLiteral("Tervalo Picmetra 1.0"), this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    // The product name is drawn bold at 1.4 times the label's font size, e.g. 9 pt becomes 12.6
    // pt.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    ProductName->setFont(big);
    Copyright = new QLabel(QStringLiteral("Copyright © XXXX Tervalo"), this);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    // The year the box is made in, in place of the first "XXXX".
    Copyright->setText(Copyright->text().replace(Copyright->text().indexOf(QStringLiteral("XXXX")),
                                                 4, QString::number(QDate::currentDate().year())));
    // A dynamic property on the two labels whose text is a name and a year; the dialog itself
    // never reads it.
    ProductName->setProperty("untranslated", true);
    Copyright->setProperty("untranslated", true);
    Comments =
        new QLabel(QStringLiteral("Messen auf Bildern: Fotos, Scans und Baupläne kalibrieren, "
                                  "Strecken, Flächen und Winkel messen, als Projekt "
                                  "speichern und für CAD, CNC und Druck ausgeben."),
                   this);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);
    Comments->setFixedWidth(320); // the box's height follows the text in every language
    texts->addWidget(ProductName);
    texts->addWidget(Copyright);
    texts->addWidget(Comments);
    row->addLayout(texts, 1);
    box->addLayout(row);
    auto* buttons = new QHBoxLayout;
    WebBtn = new QPushButton(QStringLiteral("www.tervalo.de"), this);
    WebBtn->setObjectName(QStringLiteral("WebBtn"));
    WebBtn->setProperty("untranslated", true);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    buttons->addWidget(WebBtn);
    // The stretch pushes the web button to the left edge and OK to the right.
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    box->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Opens the site in the system's default browser; the dialog stays open.
    connect(WebBtn, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.tervalo.de"))); });
}

TDXFExportForm::TDXFExportForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DXFExportForm"));
    setWindowTitle(QStringLiteral("DXF Export"));
    setModal(true);
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label1 = new QLabel(QStringLiteral("Splines teilen in:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    DivideEd = new QSpinBox(this);
    DivideEd->setObjectName(QStringLiteral("DivideEd"));
    // Each spline is split into 1 to 20 pieces, 4 unless the caller sets another count.
    DivideEd->setRange(1, 20);
    DivideEd->setValue(4);
    DivideEd->setAlignment(Qt::AlignRight);
    auto* label2 = new QLabel(QStringLiteral("Kreisbögen/Linien"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    BitBtnXP1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtnXP1->setObjectName(QStringLiteral("BitBtnXP1"));
    BitBtnXP1->setDefault(true);
    // OK is the default button, so Enter in the count field accepts.
    connect(BitBtnXP1, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(label1);
    row->addWidget(DivideEd);
    row->addWidget(label2);
    row->addWidget(BitBtnXP1);
    box->addLayout(row);
    // For the workshop: millimetres from the calibration, and what was measured as outlines.
    RealUnitsBox = new QCheckBox(QStringLiteral("In echten Einheiten (mm)"), this);
    RealUnitsBox->setObjectName(QStringLiteral("RealUnitsBox"));
    OutlinesBox = new QCheckBox(QStringLiteral("Mit gemessenen Umrissen"), this);
    OutlinesBox->setObjectName(QStringLiteral("OutlinesBox"));
    box->addWidget(RealUnitsBox);
    box->addWidget(OutlinesBox);
    // Only BitBtnXP1 accepts; closing the window rejects.
    box->setSizeConstraint(QLayout::SetFixedSize);
}

TBezeichnungForm::TBezeichnungForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BezeichnungForm"));
    setWindowTitle(QStringLiteral("Bezeichnung eingeben"));
    setModal(true);
    auto* box = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Bezeichnung eingeben:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    // Free text with no validator: an empty name is accepted as well.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(260);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("BitBtn1"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    box->addWidget(label);
    box->addWidget(Edit1);
    box->addWidget(OKBtn, 0, Qt::AlignRight);
}

void TBezeichnungForm::showEvent(QShowEvent* event) {
    // The base handler runs first; then focus and selection are set on every showing, so typing
    // replaces the previous name at once.
    QDialog::showEvent(event);
    Edit1->setFocus();
    Edit1->selectAll();
}

} // namespace pm
