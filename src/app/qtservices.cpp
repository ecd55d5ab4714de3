/*
 * Implements the core's message, dialog and file-dialog services with Qt. Message boxes map the
 * core's icons and answers onto QMessageBox. The dialog service fills the forms it was given with
 * the caller's values, runs them, and copies the edited values back. Several forms are optional;
 * when one is absent, its method answers false, returns early, or reads scan settings without
 * asking. KeyboardTracker is an event filter that follows the modifier keys from key events and
 * clears them when the application is deactivated.
 */
#include "app/qtservices.h"

#include "app/dialogs.h"
#include "app/drawingscaleform.h"
#include "app/fontdialog.h"
#include "app/pageform.h"
#include "app/qtext.h"
#include "app/scansettingsform.h"
#include "translate/translations.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pm {

namespace {
// Maps each MsgIcon onto a QMessageBox icon; None, and any value the switch does not name, gives
// no icon.
QMessageBox::Icon qtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box without a caption of its own carries the program's name, as a desktop expects.
QString captionOr(std::u16string_view caption) {
    return caption.empty() ? QApplication::applicationName() : qs(caption);
}

// X11 key symbol of the right CTRL key (the left one is 0xffe3).
constexpr quint32 kControlR = 0xffe4;
} // namespace

void QtMessageService::show(std::u16string_view text, std::u16string_view caption, MsgIcon icon) {
    QMessageBox box(qtIcon(icon), captionOr(caption), qs(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtMessageService::askYesNo(std::u16string_view text, std::u16string_view caption) {
    QMessageBox box(QMessageBox::Question, captionOr(caption), qs(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // Every result but Yes, closing the box included, counts as No.
    return box.exec() == QMessageBox::Yes;
}

SaveAnswer QtMessageService::askSave(std::u16string_view text, std::u16string_view caption) {
    QMessageBox box(QMessageBox::Warning, captionOr(caption), qs(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
    // The buttons get the built-in texts, passed through translate when it is set and shown as
    // written otherwise.
    const struct {
        QMessageBox::StandardButton button;
        const char16_t* text;
    } buttons[] = {{QMessageBox::Save, u"Speichern"},
                   {QMessageBox::Discard, u"Verwerfen"},
                   {QMessageBox::Cancel, u"Abbrechen"}};
    for (const auto& b : buttons)
        box.button(b.button)->setText(qs(translate ? translate(b.text) : b.text));
    // Save answers Enter, and Cancel answers Escape and the close box, so dismissing the box never
    // discards.
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveAnswer::Save;
    case QMessageBox::Discard:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::Cancel;
    }
}

Answer QtMessageService::askYesNoCancel(std::u16string_view text, std::u16string_view caption) {
    QMessageBox box(QMessageBox::Question, captionOr(caption), qs(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
    // Escape and the close box give Cancel, and the default branch below maps any other result to
    // Cancel too.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

void QtDialogService::showScaleDialog(ScaleDialogValues& values) {
    // The form is filled from values before it runs, so it opens showing the caller's current
    // scale.
    scale_->PixelEd->setValue(values.pixel);
    scale_->entsprichted->setValue(values.entspricht);
    scale_->EinheitEd->setEditText(qs(values.einheit));
    scale_->CheckBox1->setChecked(values.anzeigen);
    scale_->exec(); // OK and the close box alike: the values are taken
    values.pixel = scale_->PixelEd->value();
    values.entspricht = scale_->entsprichted->value();
    values.einheit = us(scale_->EinheitEd->currentText());
    values.anzeigen = scale_->CheckBox1->isChecked();
}

bool QtDialogService::askDrawingScale(DrawingScaleValues& values) {
    // Without a drawing-scale form the answer is false and values are left untouched.
    return drawing_ && drawing_->ask(values);
}

bool QtDialogService::askScanSettings(ScanOptionsPending& pending, ScanSettings& settings) {
    if (!scanSettings_) { // the settings read, unasked
        // Nothing shown waits for the options here, so the wait comes first; the choices read are
        // dropped.
        pending.wait();
        ScanChoices choices;
        pending.read(choices, settings);
        return true;
    }
    // The form gets this service's translate on every call, so its texts follow the translator
    // given at construction.
    scanSettings_->translate = [this](const QString& t) { return translate(t); };
    return scanSettings_->ask(pending, settings);
}

bool QtDialogService::choosePage(PagedDocument& doc, PageChoice& choice) {
    // Without a page form the answer is false and choice stays as it was.
    return page_ && page_->choose(doc, choice);
}

bool QtDialogService::askSlope(double& angle) {
    slope_->neiged->setValue(angle);
    // A rejected slope dialog leaves angle as it was.
    if (slope_->exec() != QDialog::Accepted)
        return false;
    angle = slope_->neiged->value();
    return true;
}

bool QtDialogService::askLabel(std::u16string& text) {
    label_->Edit1->setText(qs(text));
    if (label_->exec() != QDialog::Accepted)
        return false;
    text = us(label_->Edit1->text());
    return true;
}

void QtDialogService::askDxf(DxfChoice& choice) {
    // Without a DXF form the choice stays as passed in.
    if (!dxf_)
        return;
    dxf_->DivideEd->setValue(choice.pieces);
    dxf_->RealUnitsBox->setChecked(choice.realUnits);
    dxf_->OutlinesBox->setChecked(choice.outlines);
    dxf_->exec(); // however it is closed, its values count
    choice = {dxf_->DivideEd->value(), dxf_->RealUnitsBox->isChecked(),
              dxf_->OutlinesBox->isChecked()};
}

int QtDialogService::chooseScanner(const std::vector<std::string>& choices, int current) {
    QStringList items;
    for (const std::string& c : choices)
        items << QString::fromStdString(c);
    bool ok = false;
    // The list cannot be edited. The entry at current starts selected, with a negative current
    // taken as the first entry. The dialog's parent is the label form's parent widget when there
    // is a label form.
    const QString picked = QInputDialog::getItem(
        label_ ? label_->parentWidget() : nullptr, QApplication::applicationName(),
        translate(QStringLiteral("Scanner:")), items, std::max(0, current), false, &ok);
    // Cancel gives -1; otherwise the index of the picked text, which for two scanners of the same
    // name is the first.
    return ok ? int(items.indexOf(picked)) : -1;
}

bool QtDialogService::chooseColor(std::uint32_t& color) {
    const QColor picked =
        QColorDialog::getColor(QColor::fromRgb(color), label_ ? label_->parentWidget() : nullptr);
    if (!picked.isValid())
        return false;
    // Only the 24 colour bits are kept, since QColor::rgb() sets the alpha byte: 0xFF336699
    // becomes 0x336699.
    color = picked.rgb() & 0xFFFFFF;
    return true;
}

QString QtDialogService::translate(const QString& text) const {
    return translator_ ? qs(translator_->TranslateText(us(text))) : text;
}

bool QtDialogService::chooseFont(std::u16string& face, int& height, int& style,
                                 std::uint32_t& color) {
    // style is a bit set (1 bold, 2 italic, 4 underline, 8 strike-out). height may be negative, so
    // its magnitude, at least 1, becomes the pixel size.
    QFont start(qs(face));
    start.setPixelSize(std::max(1, std::abs(height)));
    start.setBold(style & 1);
    start.setItalic(style & 2);
    start.setUnderline(style & 4);
    start.setStrikeOut(style & 8);
    LabelFontDialog dialog(
        start, QColor::fromRgb(color), [this](const QString& text) { return translate(text); },
        label_ ? label_->parentWidget() : nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont f = dialog.currentFont();
    color = dialog.color().rgb() & 0xFFFFFF;
    face = us(f.family());
    // The dialog speaks points; the label font is a character height in pixels.
    const int px = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(f.pointSizeF() * 96 / 72));
    // The height is stored negative, for example -16, which the start font above reads back as its
    // magnitude.
    height = -std::max(1, px);
    style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
            (f.strikeOut() ? 8 : 0);
    return true;
}

std::string QtFileDialogService::openFileName(std::u16string_view caption,
                                              const std::string& filter) {
    // A cancelled dialog gives an empty string.
    return QFileDialog::getOpenFileName(parent_, qs(caption), QString(), qtFileFilter(filter))
        .toStdString();
}

std::string QtFileDialogService::saveFileName(std::u16string_view caption,
                                              const std::string& filter,
                                              const std::string& defaultSuffix) {
    QFileDialog dialog(parent_, qs(caption), QString(), qtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    // Cancel or no selection gives an empty string; the default suffix is appended when the chosen
    // name has none.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

KeyboardTracker::KeyboardTracker(QObject* parent) : QObject(parent) {}

bool KeyboardTracker::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool down = type == QEvent::KeyPress;
        if (key->key() == Qt::Key_Control) {
            // On X11 the native virtual key is the key symbol, so only the right CTRL's symbol
            // sets rightCtrl_; every other CTRL event goes to the left key.
            if (key->nativeVirtualKey() == kControlR)
                rightCtrl_ = down;
            else
                leftCtrl_ = down;
        } else if (key->key() == Qt::Key_Alt) {
            alt_ = down;
        }
    } else if (type == QEvent::ApplicationDeactivate) {
        // Keys released while another window had the focus are never reported to us.
        leftCtrl_ = rightCtrl_ = alt_ = false;
    }
    // The filter only watches: handing each event to the base class lets it reach its target
    // unchanged.
    return QObject::eventFilter(watched, event);
}

} // namespace pm
