// The stored form properties: window placement and state, seven check marks and the label
// font, kept per user in an INI file of the organisation Tervalo.
#include "app/mainform.h"

#include "app/qtext.h"
#include "app/widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>

#include "app/printform.h"

namespace pm {

namespace {
// Object names of the actions whose check marks are kept, each stored under its name plus
// .Checked.
const char* const kStoredMarks[] = {
    "Anzeigen1",
    "BezeichnungfrElementeeingebenlassen1",
    "Ergebnisslisteanzeigen1",
    "NachMessungwiederdenZeigerauswhlen1",
    "PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1",
    "SchriftumrandenumdieLesbarkeitzuverbessern1",
    "GlatteDarstellung1",
};
} // namespace

std::unique_ptr<QSettings> TMainForm::storage() const {
    // A settings file name, when set, replaces the per-user INI location.
    if (!settingsFile_.isEmpty())
        return std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Tervalo"), QStringLiteral("Picmetra"));
}

void TMainForm::restoreStoredProps() {
    const auto s = storage();
    s->beginGroup(QStringLiteral("MainForm"));
    // Only keys present are applied; without stored values the form keeps its own defaults.
    if (s->contains(QStringLiteral("geometry")))
        restoreGeometry(s->value(QStringLiteral("geometry")).toByteArray());
    // Maximised is applied on top of the restored normal geometry.
    if (s->value(QStringLiteral("maximized"), false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    for (const char* name : kStoredMarks) {
        const QString key = QLatin1String(name) + QStringLiteral(".Checked");
        if (s->contains(key))
            action(QLatin1String(name))->setChecked(s->value(key).toBool());
    }
    if (s->contains(QStringLiteral("ShowPicCheck.Checked"))) {
        // No repaint yet: it would enter texts into the translation table before the messages.
        const QSignalBlocker quiet(ShowPicCheck);
        ShowPicCheck->setChecked(s->value(QStringLiteral("ShowPicCheck.Checked")).toBool());
    }
    if (s->contains(QStringLiteral("Font/Name"))) {
        LabelFont f;
        f.face = us(s->value(QStringLiteral("Font/Name")).toString());
        // Defaults for keys missing beside the name: height -15, colour 0xFF0000 which qRed reads
        // as full red, no style, charset 1, pitch 0, 96 pixels per inch.
        f.height = s->value(QStringLiteral("Font/Height"), -15).toInt();
        const QRgb c = s->value(QStringLiteral("Font/Color"), 0xFF0000u).toUInt();
        f.color = {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))};
        // Style bits: 1 bold, 2 italic, 4 underline, 8 strikeout; 5 means bold and underlined.
        const int style = s->value(QStringLiteral("Font/Style"), 0).toInt();
        f.bold = style & 1;
        f.italic = style & 2;
        f.underline = style & 4;
        f.strikeout = style & 8;
        f.charset = s->value(QStringLiteral("Font/Charset"), 1).toInt();
        f.pitch = s->value(QStringLiteral("Font/Pitch"), 0).toInt();
        f.pixelsPerInch = s->value(QStringLiteral("Font/PixelsPerInch"), 96).toInt();
        // An empty face or a non-positive resolution keeps the current font.
        if (!f.face.empty() && f.pixelsPerInch > 0)
            labelFont = f;
    }
    s->endGroup();
    // Print sizes sit outside the MainForm group, under their own prefix.
    if (s->contains(QStringLiteral("PrintForm/BreitEdit"))) {
        PrintForm->inedit = true; // the values as stored, not one made from the other
        PrintForm->BreitEdit->setValue(s->value(QStringLiteral("PrintForm/BreitEdit")).toInt());
        PrintForm->HochEdit->setValue(s->value(QStringLiteral("PrintForm/HochEdit")).toInt());
        PrintForm->inedit = false;
    }
    if (s->contains(QStringLiteral("PrintForm/Scale")))
        PrintForm->ScaleCombo->setCurrentText(
            s->value(QStringLiteral("PrintForm/Scale")).toString());
}

void TMainForm::saveStoredProps() {
    // Writes at most once per form; propsSaved_ stops a second call, and nothing is written while
    // openfirst_ is false.
    if (propsSaved_ || !openfirst_)
        return;
    propsSaved_ = true;
    const auto s = storage();
    s->beginGroup(QStringLiteral("MainForm"));
    s->setValue(QStringLiteral("geometry"), saveGeometry());
    s->setValue(QStringLiteral("maximized"), isMaximized());
    for (const char* name : kStoredMarks)
        s->setValue(QLatin1String(name) + QStringLiteral(".Checked"),
                    action(QLatin1String(name))->isChecked());
    s->setValue(QStringLiteral("ShowPicCheck.Checked"), ShowPicCheck->isChecked());
    const LabelFont& f = labelFont;
    s->setValue(QStringLiteral("Font/Name"), qs(f.face));
    s->setValue(QStringLiteral("Font/Height"), f.height);
    // Stored as one unsigned qRgb value, which restoring splits again with qRed, qGreen and qBlue.
    s->setValue(QStringLiteral("Font/Color"), uint(qRgb(f.color.r, f.color.g, f.color.b)));
    // The same bits restoring reads: bold 1, italic 2, underline 4, strikeout 8.
    s->setValue(QStringLiteral("Font/Style"), (f.bold ? 1 : 0) | (f.italic ? 2 : 0) |
                                                  (f.underline ? 4 : 0) | (f.strikeout ? 8 : 0));
    s->setValue(QStringLiteral("Font/Charset"), f.charset);
    s->setValue(QStringLiteral("Font/Pitch"), f.pitch);
    s->setValue(QStringLiteral("Font/PixelsPerInch"), f.pixelsPerInch);
    s->endGroup();
    s->setValue(QStringLiteral("PrintForm/BreitEdit"), PrintForm->BreitEdit->value());
    s->setValue(QStringLiteral("PrintForm/HochEdit"), PrintForm->HochEdit->value());
    s->setValue(QStringLiteral("PrintForm/Scale"), PrintForm->ScaleCombo->currentText());
    // sync writes now, so status reports a failure while the user can still be told.
    s->sync();
    if (s->status() != QSettings::NoError)
        messages_->show(trText(u"Die Einstellungen konnten nicht gespeichert werden."), u"",
                        MsgIcon::Warning);
}

} // namespace pm
