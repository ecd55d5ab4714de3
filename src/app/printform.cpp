/*
 * The print dialog: a preview of the picture on the sheet, and a print size chosen as the whole
 * page, as percentages, or at true scale when a calibration is set. Paper size and orientation are
 * read from and written to the shared QPrinter; settingPaper_ stops a read from being written
 * straight back. rule() keeps the width and height percentages consistent through widthRule or
 * heightRule, and inedit stops the spin boxes' own signals from running it again.
 * updateTrueScale() enables the controls that fit the calibration and warns when a true-scale
 * print is larger than the sheet. After the dialog closes, the caller reads options() and
 * placement().
 */
#include "app/printform.h"

#include "app/widgets.h"
#include "drawing/dibdraw.h"
#include "drawing/qtcanvas.h"
#include "model/units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pm {

// The printer is held by reference: settings chosen here go straight into the caller's QPrinter,
// which must outlive the dialog.
TPrintForm::TPrintForm(QPrinter& printer, int screenBits, QWidget* parent)
    : QDialog(parent), printer_(printer), screenBits_(screenBits) {
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Bild drucken..."));
    setModal(true);
    auto* row = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    RxLabel1 = new QLabel(QStringLiteral("Vorschau:"), this);
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* panelBox = new QVBoxLayout(panel);
    panelBox->setContentsMargins(2, 2, 2, 2);
    PrintPaintBox = new PaintBox(panel);
    PrintPaintBox->setObjectName(QStringLiteral("PrintPaintBox"));
    PrintPaintBox->setFixedSize(190, 190);
    PrintPaintBox->onPaint = [this](QPainter& p) { PrintPaintBoxPaint(p); };
    panelBox->addWidget(PrintPaintBox);
    left->addWidget(RxLabel1);
    left->addWidget(panel);
    left->addStretch(1);
    row->addLayout(left);

    auto* right = new QVBoxLayout;
    GroupBox1 = new QGroupBox(QStringLiteral("Druckgröße"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* g1 = new QGridLayout(GroupBox1);
    UseFullCheck = new QRadioButton(QStringLiteral("Seite voll nutzen"), GroupBox1);
    UseFullCheck->setObjectName(QStringLiteral("UseFullCheck"));
    UseFullCheck->setChecked(true);
    UserdefCheck = new QRadioButton(QStringLiteral("Benutzerdefiniert"), GroupBox1);
    UserdefCheck->setObjectName(QStringLiteral("UserdefCheck"));
    auto* l2 = new QLabel(QStringLiteral("Breite in %:"), GroupBox1);
    l2->setObjectName(QStringLiteral("RxLabel2"));
    auto* l3 = new QLabel(QStringLiteral("Höhe in %:"), GroupBox1);
    l3->setObjectName(QStringLiteral("RxLabel3"));
    BreitEdit = new QSpinBox(GroupBox1);
    BreitEdit->setObjectName(QStringLiteral("BreitEdit"));
    HochEdit = new QSpinBox(GroupBox1);
    HochEdit->setObjectName(QStringLiteral("HochEdit"));
    // Both percentages run from 1 to 100 and start at 50.
    for (QSpinBox* s : {BreitEdit, HochEdit}) {
        s->setRange(1, 100);
        s->setValue(50);
    }
    g1->addWidget(UseFullCheck, 0, 0, 1, 2);
    g1->addWidget(UserdefCheck, 1, 0, 1, 2);
    g1->addWidget(l2, 2, 0);
    g1->addWidget(BreitEdit, 2, 1);
    g1->addWidget(l3, 3, 0);
    g1->addWidget(HochEdit, 3, 1);
    TrueScaleCheck = new QRadioButton(QStringLiteral("Maßstabsgetreu"), GroupBox1);
    TrueScaleCheck->setObjectName(QStringLiteral("TrueScaleCheck"));
    ScaleCombo = new QComboBox(GroupBox1);
    ScaleCombo->setObjectName(QStringLiteral("ScaleCombo"));
    ScaleCombo->setProperty("untranslated", true);
    ScaleCombo->setEditable(true);
    // The user may type a scale that is not listed; it is not added to the list, and
    // parseDrawingScale reads the text each time it is needed.
    ScaleCombo->setInsertPolicy(QComboBox::NoInsert);
    for (const char* s : {"1 : 1", "1 : 2", "1 : 5", "1 : 10", "1 : 20", "1 : 25", "1 : 50",
                          "1 : 100", "1 : 200", "1 : 250", "1 : 500", "1 : 1000"})
        ScaleCombo->addItem(QLatin1String(s));
    ScaleCombo->setCurrentText(QStringLiteral("1 : 50"));
    NoScaleLabel = new QLabel(
        QStringLiteral("Maßstabsgetreu braucht einen Maßstab in einer Längeneinheit."), GroupBox1);
    NoScaleLabel->setObjectName(QStringLiteral("NoScaleLabel"));
    NoScaleLabel->setWordWrap(true);
    NoScaleLabel->setEnabled(false);
    g1->addWidget(TrueScaleCheck, 4, 0);
    g1->addWidget(ScaleCombo, 4, 1);
    g1->addWidget(NoScaleLabel, 5, 0, 1, 2);
    PaperBox = new QGroupBox(QStringLiteral("Papier"), this);
    PaperBox->setObjectName(QStringLiteral("PaperBox"));
    auto* g3 = new QHBoxLayout(PaperBox);
    PaperCombo = new QComboBox(PaperBox);
    PaperCombo->setObjectName(QStringLiteral("PaperCombo"));
    PaperCombo->setProperty("untranslated", true);
    for (const auto id : {QPageSize::A4, QPageSize::A3, QPageSize::A2, QPageSize::A1, QPageSize::A0,
                          QPageSize::Letter, QPageSize::Legal})
        PaperCombo->addItem(QPageSize::name(id), int(id));
    LandscapeCheck = new QCheckBox(QStringLiteral("Querformat"), PaperBox);
    LandscapeCheck->setObjectName(QStringLiteral("LandscapeCheck"));
    g3->addWidget(PaperCombo);
    g3->addWidget(LandscapeCheck);
    CutLabel = new QLabel(this);
    CutLabel->setObjectName(QStringLiteral("CutLabel"));
    CutLabel->setProperty("untranslated", true); // made while the dialog runs, translated then
    CutLabel->setWordWrap(true);
    CutLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    // Capped so that a long wrapped warning does not widen the fixed-size dialog.
    CutLabel->setMaximumWidth(320);
    CutLabel->hide();
    GroupBox2 = new QGroupBox(QStringLiteral("Druckoptionen"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QVBoxLayout(GroupBox2);
    SverhCheck = new QCheckBox(QStringLiteral("Seitenverhältnis beibehalten"), GroupBox2);
    SverhCheck->setObjectName(QStringLiteral("SverhCheck"));
    ZentrCheck = new QCheckBox(QStringLiteral("Zentrierte Ausgabe"), GroupBox2);
    ZentrCheck->setObjectName(QStringLiteral("ZentrCheck"));
    for (QCheckBox* c : {SverhCheck, ZentrCheck}) {
        c->setChecked(true);
        g2->addWidget(c);
    }
    OkBitBtn1 = new QPushButton(QStringLiteral("&OK"), this);
    OkBitBtn1->setObjectName(QStringLiteral("OkBitBtn1"));
    OkBitBtn1->setDefault(true);
    CancelBitBtn2 = new QPushButton(QStringLiteral("A&bbrechen"), this);
    CancelBitBtn2->setObjectName(QStringLiteral("CancelBitBtn2"));
    PrintSetupBtn = new QPushButton(QStringLiteral("Drucker &einrichten..."), this);
    PrintSetupBtn->setObjectName(QStringLiteral("PrintSetupBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PrintSetupBtn);
    buttons->addStretch(1);
    buttons->addWidget(OkBitBtn1);
    buttons->addWidget(CancelBitBtn2);
    right->addWidget(GroupBox1);
    right->addWidget(GroupBox2);
    right->addWidget(PaperBox);
    right->addWidget(CutLabel);
    right->addStretch(1);
    right->addLayout(buttons);
    row->addLayout(right);
    // The dialog takes its layout's size and cannot be resized; showing or hiding CutLabel or
    // NoScaleLabel resizes it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(PrintSetupBtn, &QPushButton::clicked, this, &TPrintForm::PrintSetupBtnClick);
    connect(UserdefCheck, &QRadioButton::clicked, this, &TPrintForm::UserdefCheckClick);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(UseFullCheck), static_cast<QAbstractButton*>(SverhCheck),
          static_cast<QAbstractButton*>(ZentrCheck)})
        connect(b, &QAbstractButton::clicked, PrintPaintBox, qOverload<>(&QWidget::update));
    connect(BreitEdit, &QSpinBox::valueChanged, this, &TPrintForm::BreitEditChange);
    connect(HochEdit, &QSpinBox::valueChanged, this, &TPrintForm::HochEditChange);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(UseFullCheck), static_cast<QAbstractButton*>(UserdefCheck),
          static_cast<QAbstractButton*>(TrueScaleCheck), static_cast<QAbstractButton*>(ZentrCheck)})
        connect(b, &QAbstractButton::toggled, this, &TPrintForm::updateTrueScale);
    connect(TrueScaleCheck, &QRadioButton::clicked, PrintPaintBox, qOverload<>(&QWidget::update));
    // The user's choice of size, not one the dialog made for want of a calibration.
    connect(UseFullCheck, &QRadioButton::clicked, this, [this] { trueScaleChosen_ = false; });
    connect(UserdefCheck, &QRadioButton::clicked, this, [this] { trueScaleChosen_ = false; });
    connect(TrueScaleCheck, &QRadioButton::clicked, this, [this] { trueScaleChosen_ = true; });
    connect(ScaleCombo, &QComboBox::currentTextChanged, this, [this] {
        updateTrueScale();
        PrintPaintBox->update();
    });
    // Paper and orientation changes go straight to the printer.
    connect(PaperCombo, &QComboBox::currentIndexChanged, this, &TPrintForm::paperToPrinter);
    connect(LandscapeCheck, &QCheckBox::toggled, this, &TPrintForm::paperToPrinter);
    // With no calibration yet, this disables true scale and shows NoScaleLabel.
    updateTrueScale();
}

TPrintForm::~TPrintForm() {
    freedib(di);
}

// Takes over the caller's picture: any previous one is freed, the caller's dib is reset so it is
// not freed twice, and the print size starts at the picture's pixel size.
void TPrintForm::setPicture(dib& picture) {
    freedib(di);
    di = picture;
    picture = dib{};
    printWidth_ = dibwidth(di);
    printHeight_ = dibheight(di);
}

// Must come after setPicture, which resets these values.
void TPrintForm::setPrintSize(int width, int height) {
    printWidth_ = width;
    printHeight_ = height;
}

void TPrintForm::setCalibration(std::optional<double> mmPerPixel) {
    mmPerPixel_ = mmPerPixel;
    updateTrueScale();
}

// trueScale stays 0 when true scale is not chosen or the typed scale does not parse.
PrintOptions TPrintForm::options() const {
    PrintOptions o;
    o.choice = choice();
    if (TrueScaleCheck->isChecked())
        o.trueScale = parseDrawingScale(ScaleCombo->currentText().toStdString()).value_or(0);
    return o;
}

// Placed within the printable area in printer pixels, starting at (0,0), with the printer's
// resolution used for both axes.
RectF TPrintForm::placement() const {
    const QSize page = pageSize();
    return printPlacement({0, 0, page.width(), page.height()}, printer_.resolution(),
                          printer_.resolution(), printWidth_, printHeight_, options(), mmPerPixel_);
}

void TPrintForm::updateTrueScale() {
    TrueScaleCheck->setEnabled(mmPerPixel_.has_value());
    NoScaleLabel->setVisible(!mmPerPixel_);
    // With no calibration the mode falls back to the whole page; trueScaleChosen_ is left as it
    // is, so FormShow can restore true scale once a calibration returns.
    if (!mmPerPixel_ && TrueScaleCheck->isChecked())
        UseFullCheck->setChecked(true);
    const bool trueScale = TrueScaleCheck->isChecked();
    ScaleCombo->setEnabled(trueScale);
    const PrintOptions o = options();
    // OK stays disabled while true scale has no scale that parses.
    OkBitBtn1->setEnabled(!trueScale || o.trueScale > 0);
    // Said before anything is printed: at this scale the sheet cuts part of the print off.
    const QSize page = pageSize();
    const RectF r = placement();
    const bool cut = trueScale && o.trueScale > 0 && page.width() > 0 &&
                     cutBySheet(r, {0, 0, page.width(), page.height()});
    if (cut) {
        // Millimetres per printer dot: at 600 dpi a printable width of 4961 dots gives 4961 × 25.4
        // / 600 ≈ 210 mm.
        const double mm = 25.4 / printer_.resolution();
        CutLabel->setText(translate(QStringLiteral("Der Ausdruck misst %1 × %2 mm, das Blatt nur "
                                                   "%3 × %4 mm: was nicht darauf passt, wird "
                                                   "abgeschnitten."))
                              .arg(qRound(r.w * mm))
                              .arg(qRound(r.h * mm))
                              .arg(qRound(page.width() * mm))
                              .arg(qRound(page.height() * mm)));
    }
    CutLabel->setVisible(cut);
}

void TPrintForm::paperFromPrinter() {
    settingPaper_ = true;
    const QPageLayout layout = printer_.pageLayout();
    int index = PaperCombo->findData(int(layout.pageSize().id()));
    if (index < 0) { // a size the printer offers beyond ours
        PaperCombo->addItem(layout.pageSize().name(), int(layout.pageSize().id()));
        index = PaperCombo->count() - 1;
    }
    PaperCombo->setCurrentIndex(index);
    LandscapeCheck->setChecked(layout.orientation() == QPageLayout::Landscape);
    // Cleared only after both setters, so the currentIndexChanged and toggled signals they raise
    // do not write the values back through paperToPrinter.
    settingPaper_ = false;
}

void TPrintForm::paperToPrinter() {
    if (settingPaper_)
        return;
    printer_.setPageSize(QPageSize(QPageSize::PageSizeId(PaperCombo->currentData().toInt())));
    printer_.setPageOrientation(LandscapeCheck->isChecked() ? QPageLayout::Landscape
                                                            : QPageLayout::Portrait);
    rule(true, true); // the page's proportion changed
    updateTrueScale();
}

PrintChoice TPrintForm::choice() const {
    PrintChoice c;
    c.fullPage = UseFullCheck->isChecked();
    c.keepRatio = SverhCheck->isChecked();
    c.centred = ZentrCheck->isChecked();
    c.breit = BreitEdit->value();
    c.hoch = HochEdit->value();
    return c;
}

QSize TPrintForm::pageSize() const {
    // The printable area in device pixels, not the whole sheet of paper.
    return printer_.pageLayout().paintRectPixels(printer_.resolution()).size();
}

void TPrintForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TPrintForm::FormShow() {
    // Each run starts with the defaults, or at true scale when that was chosen last and the
    // scale allows it, as paper and orientation stay with the printer; the percentages and the
    // ratio are kept.
    if (trueScaleChosen_ && mmPerPixel_)
        TrueScaleCheck->setChecked(true);
    else
        UseFullCheck->setChecked(true);
    SverhCheck->setChecked(true);
    ZentrCheck->setChecked(true);
    // The paper is read from the printer before rule(), so the percentages are worked out for the
    // current page.
    paperFromPrinter();
    rule(true, true);
    updateTrueScale();
}

void TPrintForm::PrintPaintBoxPaint(QPainter& painter) {
    const QSize page = pageSize();
    const int BW = PrintPaintBox->width(), BH = PrintPaintBox->height();
    QImage box(BW, BH, QImage::Format_RGB32);
    box.fill(palette().color(QPalette::Window));
    const Rect sheet = previewSheet(page.width(), page.height(), BW, BH);
    {
        QPainter p(&box);
        p.fillRect(sheet.x, sheet.y, sheet.w, sheet.h, Qt::white);
    }
    if (di.poi && TrueScaleCheck->isChecked()) {
        // At true scale the print may reach past the sheet: what lies beyond is not shown.
        const RectF r = placement();
        // Scale factors from printer pixels to preview pixels; max(1, …) avoids a division by zero
        // for an empty page. A 4961-dot page shown 130 pixels wide gives fx ≈ 0.026.
        const double fx = double(sheet.w) / std::max(1, page.width());
        const double fy = double(sheet.h) / std::max(1, page.height());
        QPainter p(&box);
        p.setClipRect(sheet.x, sheet.y, sheet.w, sheet.h);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(sheet.x + r.x * fx, sheet.y + r.y * fy, r.w * fx, r.h * fy),
                    dibToQImage(di));
    } else if (di.poi) {
        // The other modes place the picture on the preview sheet by the same choice that is used
        // for printing.
        const Rect r = printRect(sheet, printWidth_, printHeight_, choice());
        SurfaceDevice device(surfaceOf(box), screenBits_);
        drawdib(device, r.x, r.y, r.w, r.h, di, 0, 0, dibwidth(di), dibheight(di), true,
                RasterOp::Copy, nullptr);
    }
    // The preview is built off-screen and drawn in one step.
    painter.drawImage(0, 0, box);
    rule(true, false); // the height follows the width after every preview
}

// Setting the spin boxes below raises valueChanged, which calls rule() again; inedit ends that at
// once. `width` chooses which percentage leads: true for the width, false for the height.
void TPrintForm::rule(bool width, bool repaint) {
    if (inedit)
        return;
    inedit = true;
    PrintChoice c = choice();
    const QSize page = pageSize();
    if (width)
        widthRule(c, printWidth_, printHeight_, page.width(), page.height());
    else
        heightRule(c, printWidth_, printHeight_, page.width(), page.height());
    BreitEdit->setValue(c.breit);
    HochEdit->setValue(c.hoch);
    // Calls from the paint handler pass false, so a preview never schedules another one.
    if (repaint)
        PrintPaintBox->update();
    inedit = false;
}

void TPrintForm::UserdefCheckClick() {
    // Only when the button becomes checked; clicking it while it is already on changes nothing.
    if (UserdefCheck->isChecked())
        rule(true, true);
}

void TPrintForm::BreitEditChange() {
    rule(true, true);
}

void TPrintForm::HochEditChange() {
    rule(false, true);
}

void TPrintForm::PrintSetupBtnClick() {
    QPrintDialog dialog(&printer_, this);
    // The result is ignored: the paper is read back from the printer whether the user accepted or
    // cancelled.
    dialog.exec();
    paperFromPrinter();
    updateTrueScale();
    PrintPaintBox->update(); // the page's proportion may have changed
}

} // namespace pm
