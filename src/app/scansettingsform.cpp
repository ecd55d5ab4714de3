/*
 * Builds the scan settings dialog and moves values between its controls and ScanChoices and
 * ScanSettings. ask shows the dialog busy at once and sets a listener on the pending read that
 * calls fill when the options arrive; fill sets the lists, ranges and enabled states, and current
 * reads the choice back on OK. When the read fails the dialog closes itself and ask returns true
 * with default settings.
 */
#include "app/scansettingsform.h"

#include "app/widgets.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {
// The mode names SANE's backends use, in words for people.
QString modeText(const std::string& mode) {
    // Backends may name one mode two ways, so several names share one text; unknown modes show
    // their own name.
    static const std::pair<const char*, const char*> known[] = {{"Color", "Farbe"},
                                                                {"Gray", "Graustufen"},
                                                                {"Grey", "Graustufen"},
                                                                {"Lineart", "Strichzeichnung"},
                                                                {"Binary", "Strichzeichnung"}};
    for (const auto& [name, text] : known)
        if (mode == name)
            return QString::fromUtf8(text);
    return QString::fromStdString(mode);
}

// The usual resolutions within a device's range, and the range's ends.
std::vector<int> dpiSteps(const ScanChoices& c) {
    // A device listing exact resolutions gets them unchanged.
    if (!c.resolutions.empty())
        return c.resolutions;
    std::vector<int> out;
    // No range known gives an empty list, which leaves the resolution box disabled.
    if (c.maxDpi <= 0)
        return out;
    // Example: a range of 75 to 1200 gives 75, 100, 150, 200, 300, 400, 600, 1200; steps equal to
    // an end are skipped in the loop and the ends added once each.
    out.push_back(c.minDpi);
    for (int d : {50, 75, 100, 150, 200, 300, 400, 600, 1200, 2400, 4800})
        if (d > c.minDpi && d < c.maxDpi)
            out.push_back(d);
    out.push_back(c.maxDpi);
    // unique removes only neighbouring duplicates, which is enough because only a minimum equal to
    // the maximum can repeat, and then in a row.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Only the display is set here; fill sets the range once the device's size is known.
QDoubleSpinBox* millimetres(QWidget* parent, const char* name) {
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    e->setDecimals(1);
    e->setAlignment(Qt::AlignRight);
    return e;
}
} // namespace

TScanSettingsForm::TScanSettingsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ScanSettingsForm"));
    setWindowTitle(QStringLiteral("Scaneinstellungen"));
    setModal(true);
    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    ModeLabel = new QLabel(QStringLiteral("Modus:"), this);
    ModeLabel->setObjectName(QStringLiteral("ModeLabel"));
    ModeBox = new QComboBox(this);
    ModeBox->setObjectName(QStringLiteral("ModeBox"));
    ModeLabel->setBuddy(ModeBox);
    DpiLabel = new QLabel(QStringLiteral("Auflösung (dpi):"), this);
    DpiLabel->setObjectName(QStringLiteral("DpiLabel"));
    DpiBox = new QComboBox(this);
    DpiBox->setObjectName(QStringLiteral("DpiBox"));
    DpiLabel->setBuddy(DpiBox);
    AreaLabel = new QLabel(QStringLiteral("Bereich (mm):"), this);
    AreaLabel->setObjectName(QStringLiteral("AreaLabel"));
    LeftEd = millimetres(this, "LeftEd");
    TopEd = millimetres(this, "TopEd");
    RightEd = millimetres(this, "RightEd");
    BottomEd = millimetres(this, "BottomEd");
    AreaLabel->setBuddy(LeftEd);
    grid->addWidget(ModeLabel, 0, 0);
    grid->addWidget(ModeBox, 0, 1, 1, 3);
    grid->addWidget(DpiLabel, 1, 0);
    grid->addWidget(DpiBox, 1, 1, 1, 3);
    grid->addWidget(AreaLabel, 2, 0);
    auto* area = new QGridLayout;
    const std::pair<const char*, QDoubleSpinBox*> edges[] = {
        {"Links", LeftEd}, {"Oben", TopEd}, {"Rechts", RightEd}, {"Unten", BottomEd}};
    int k = 0;
    for (const auto& [text, edit] : edges) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QStringLiteral("%1Label").arg(edit->objectName()));
        l->setBuddy(edit);
        // Two edges per row: k from 0 to 3 puts Left at (0,0), Top at (0,2), Right at (1,0),
        // Bottom at (1,2), each field right of its label.
        area->addWidget(l, k / 2, (k % 2) * 2);
        area->addWidget(edit, k / 2, (k % 2) * 2 + 1);
        ++k;
    }
    grid->addLayout(area, 2, 1, 1, 3);
    box->addLayout(grid);
    BusyLabel =
        new QLabel(QStringLiteral("Die Einstellungen des Scanners werden gelesen..."), this);
    BusyLabel->setObjectName(QStringLiteral("BusyLabel"));
    BusyBar = new QProgressBar(this);
    BusyBar->setObjectName(QStringLiteral("BusyBar"));
    BusyBar->setRange(0, 0); // moving: how long a device takes to answer is unknown
    BusyBar->setTextVisible(false);
    box->addWidget(BusyLabel);
    box->addWidget(BusyBar);
    addOkCancel(this, box, OkBtn, CancelBtn);
    // Starts not busy so the dialog can be filled and used directly, as tests do.
    setBusy(false);
}

void TScanSettingsForm::setBusy(bool busy) {
    BusyLabel->setVisible(busy);
    BusyBar->setVisible(busy);
    OkBtn->setEnabled(!busy);
    // Busy disables the fields; leaving busy does not enable them, fill decides each by what the
    // device offers.
    for (QWidget* w : std::initializer_list<QWidget*>{ModeLabel, ModeBox, DpiLabel, DpiBox,
                                                      AreaLabel, LeftEd, TopEd, RightEd, BottomEd})
        if (busy)
            w->setEnabled(false);
}

bool TScanSettingsForm::busy() const {
    // isHidden rather than isVisible, so the answer holds before the dialog is shown.
    return !BusyBar->isHidden();
}

void TScanSettingsForm::fill(const ScanChoices& choices, const ScanSettings& settings) {
    ModeBox->clear();
    for (const std::string& m : choices.modes) {
        const QString text = modeText(m);
        ModeBox->addItem(translate ? translate(text) : text, QString::fromStdString(m));
    }
    // findData gives -1 for a mode the device lacks; max then picks the first entry.
    ModeBox->setCurrentIndex(std::max(0, ModeBox->findData(QString::fromStdString(settings.mode))));
    // A device without modes leaves the label and box disabled.
    ModeLabel->setEnabled(ModeBox->count() > 0);
    ModeBox->setEnabled(ModeBox->count() > 0);

    DpiBox->clear();
    std::vector<int> steps = dpiSteps(choices);
    // A remembered resolution the device takes stays offered even between the usual steps.
    const bool inRange = choices.resolutions.empty() && settings.dpi >= choices.minDpi &&
                         settings.dpi <= choices.maxDpi && choices.maxDpi > 0;
    // Example: range 50 to 1200 with a remembered 250 adds 250 between 200 and 300.
    if (inRange && std::find(steps.begin(), steps.end(), settings.dpi) == steps.end()) {
        steps.push_back(settings.dpi);
        std::sort(steps.begin(), steps.end());
    }
    for (int d : steps)
        DpiBox->addItem(QString::number(d), d);
    DpiBox->setCurrentIndex(std::max(0, DpiBox->findData(settings.dpi)));
    DpiLabel->setEnabled(DpiBox->count() > 0);
    DpiBox->setEnabled(DpiBox->count() > 0);

    // The area fields are used only when both sizes of the glass are known.
    const bool area = choices.width > 0 && choices.height > 0;
    for (QDoubleSpinBox* e : {LeftEd, RightEd})
        e->setRange(0, std::max(0.0, choices.width));
    for (QDoubleSpinBox* e : {TopEd, BottomEd})
        e->setRange(0, std::max(0.0, choices.height));
    // A remembered area that is empty or reversed stands for the whole glass, shown as 0 up to the
    // full width and height.
    const bool whole = !(settings.right > settings.left && settings.bottom > settings.top);
    LeftEd->setValue(whole ? 0 : settings.left);
    TopEd->setValue(whole ? 0 : settings.top);
    RightEd->setValue(whole ? choices.width : settings.right);
    BottomEd->setValue(whole ? choices.height : settings.bottom);
    AreaLabel->setEnabled(area);
    for (QDoubleSpinBox* e : {LeftEd, TopEd, RightEd, BottomEd})
        e->setEnabled(area);
}

ScanSettings TScanSettingsForm::current() const {
    ScanSettings s;
    s.mode = ModeBox->currentData().toString().toStdString();
    s.dpi = DpiBox->currentData().toInt();
    // The whole glass is no area of its own: the device's full size, whatever it is.
    const bool whole = LeftEd->value() == 0 && TopEd->value() == 0 &&
                       RightEd->value() == RightEd->maximum() &&
                       BottomEd->value() == BottomEd->maximum();
    // Disabled fields, an empty or reversed area, or one at the full glass all leave the settings'
    // area at its defaults.
    if (LeftEd->isEnabled() && !whole && RightEd->value() > LeftEd->value() &&
        BottomEd->value() > TopEd->value()) {
        s.left = LeftEd->value();
        s.top = TopEd->value();
        s.right = RightEd->value();
        s.bottom = BottomEd->value();
    }
    return s;
}

bool TScanSettingsForm::ask(ScanOptionsPending& pending, ScanSettings& settings) {
    // Set by the listener when the read fails, so ask returns without waiting on exec.
    bool unread = false;
    setBusy(true);
    // Cancel and the close box go at any time; the options, when they come, fill the fields.
    pending.whenDone([&, this] {
        ScanChoices choices;
        ScanSettings start;
        // May run inside whenDone when the read is already done, before the dialog shows;
        // isVisible then skips accept and unread skips exec.
        if (!pending.read(choices, start)) {
            unread = true;
            if (isVisible())
                accept();
            return;
        }
        fill(choices, start);
        setBusy(false);
        adjustSize(); // without the busy row
    });
    // A failed read known before exec never opens the dialog.
    const bool ok = unread || exec() == QDialog::Accepted;
    // The listener captures locals of this call, so it is dropped before they go.
    pending.whenDone({});
    setBusy(false);
    if (!ok)
        return false;
    // A failed read still returns true, with default settings; otherwise the dialog's choice.
    settings = unread ? ScanSettings{} : current();
    return true;
}

} // namespace pm
