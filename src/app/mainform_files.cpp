// The main window's file commands: options and languages, opening and saving pictures and
// projects, the exports, the colour and font choice.
#include "app/mainform.h"

#include "acquire/pdfpage.h"
#include "acquire/rasterio.h"
#include "app/language.h"
#include "app/pictureload.h"
#include "app/qtext.h"
#include "app/resultspanel.h"
#include "app/translateform.h"
#include "app/widgets.h"
#include "drawing/emf.h"
#include "drawing/scene.h"
#include "dxf/dxf.h"
#include "model/options.h"
#include "model/text.h"
#include "model/units.h"
#include "results/projectext.h"
#include "results/projectfile.h"
#include "results/results.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QSettings>
#include <QSpinBox>
#include <QTreeView>

namespace pm {

namespace {
// A failed write: the message, the file name when given, and why, in the system's words. A
// cancelled write is no failure.
void reportWrite(MessageService& messages, const std::u16string& message, const std::string& name,
                 const SaveResult& r, MsgIcon icon, char16_t beforeName = u'\n') {
    if (!r.failed())
        return;
    std::u16string text = message;
    // Appended piece by piece: GCC 12 warns falsely about "\n" + text in Release builds.
    if (!name.empty()) {
        text += beforeName;
        text += us(QString::fromStdString(name));
    }
    if (!r.reason.empty()) {
        text += u'\n';
        text += us(QString::fromStdString(r.reason));
    }
    messages.show(text, u"", icon);
}
} // namespace

std::string TMainForm::trFilter(const std::string& filter) {
    // Descriptions and patterns alternate; format names in capitals are the same everywhere.
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool name = parts[i] == parts[i].toUpper();
        out << (i % 2 == 0 && !name ? qs(trText(us(parts[i]))) : parts[i]);
    }
    return out.join(QLatin1Char('|')).toStdString();
}

std::string TMainForm::GetProgramDir(bool create) const {
    return pm::GetProgramDir(create, dataHome_.toStdString(), progpath_.toStdString());
}

void TMainForm::LoadOptions() {
    languagesetto = 1;
    translator_.setLanguage(1);
    dontchlang = true;
    action(QStringLiteral("English1"))->setChecked(true);
    dontchlang = false;
    const std::optional<int> stored = pm::LoadOptions(GetProgramDir(false) + "options.dat");
    if (!stored)
        return; // missing or unusable: English
    languagesetto = *stored;
    dontchlang = true;
    checkLanguage(languagesetto);
    dontchlang = false;
}

void TMainForm::SaveOptions() {
    pm::SaveOptions(GetProgramDir(true) + "options.dat", translator_.language());
}

void TMainForm::Deutsch1Click() {
    setLanguage(0);
}

void TMainForm::English1Click() {
    setLanguage(1);
}

void TMainForm::bersetzen1Click() {
    TranslateForm->FillStringGrid();
    TranslateForm->exec();
    // Columns the editor filled or named are languages of the menu now.
    fillLanguageMenu();
    checkLanguage(translator_.language());
    messages_->show(translator_.GetMessageText(1), translator_.GetMessageText(2),
                    MsgIcon::Information);
}

// The picture exports also take the vector formats by the file name's extension: that is how
// the SVG, EMF and DXF exports reach the user while their menu entries stay hidden.
void TMainForm::savePictureCommand(bool withBackground) {
    const std::u16string caption =
        withBackground ? u"Als Bild speichern mit Hintergrund" : u"Als Bild speichern nur Linien";
    const std::string name = files_->saveFileName(trText(caption), "", "bmp");
    if (!name.empty())
        exportTo(name, withBackground);
}

void TMainForm::exportTo(const std::string& fileName, bool withBackground) {
    const QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
    if (suffix == QLatin1String("emf")) {
        saveasemf(fileName);
        return;
    }
    if (suffix == QLatin1String("dxf")) {
        dialogs_->askDxf(dxfChoice_);
        savedxfArc(fileName);
        return;
    }
    RenderContext ctx = renderContext();
    ctx.texts = {translator_.GetMessageText(6), translator_.GetMessageText(12)};
    SaveResult r;
    if (suffix == QLatin1String("svg")) {
        r = saveSvg(fileName, *doc_, ctx, withBackground);
    } else if (!pictureFormatFor(fileName)) {
        // Never another format's bytes under this name.
        r = SaveResult::failure(toUtf8(
            translator_.TranslateText(u"Bilder dieser Art können nicht geschrieben werden.")));
    } else if (const QSize size = pictureSizeAt(doc_->di, ctx.view); !exportSizeFits(size)) {
        r = SaveResult::failure(
            qs(translator_.TranslateText(u"Das Bild hätte %1 × %2 Pixel bei Zoom %3."))
                .arg(size.width())
                .arg(size.height())
                .arg(ctx.view.z)
                .toStdString());
    } else {
        r = savePicture(fileName, *doc_, ctx, withBackground, messages_);
    }
    reportWrite(*messages_, translator_.GetMessageText(14), fileName, r, MsgIcon::Error);
    PaintBox1Paint(); // the export wrote results into the elements as the view does
}

void TMainForm::LinienalsSVGspeichern1Click() {
    const std::string name = files_->saveFileName(trText(u"Linien als SVG exportieren"),
                                                  trFilter("SVG-Dateien (*.svg)|*.svg"), "svg");
    if (!name.empty())
        exportTo(name, false);
}

void TMainForm::LinienalsDXFexportieren1Click() {
    const std::string name = files_->saveFileName(trText(u"Linien als EMF exportieren"),
                                                  trFilter("EMF Dateien (*.emf)|*.emf"), "emf");
    if (!name.empty())
        saveasemf(name);
}

void TMainForm::LinienDXFfrCNCexportierenKreisbgenkeineSplines1Click() {
    dialogs_->askDxf(dxfChoice_);
    const std::string name = files_->saveFileName(
        trText(u"Linien als DXF für CNC exportieren (Kreisbögen, keine Splines)"),
        trFilter("DXF Dateien (*.dxf)|*.dxf"), "dxf");
    if (!name.empty())
        savedxfArc(name);
}

void TMainForm::saveasemf(const std::string& fileName) {
    const RenderContext ctx = renderContext();
    reportWrite(*messages_, translator_.GetMessageText(14), fileName,
                pm::saveasemf(fileName, doc_->elemente, zoomed->value(), ctx.settings.lineColor,
                              ctx.penWidth()),
                MsgIcon::Error);
}

void TMainForm::savedxfArc(const std::string& fileName) {
    DxfOptions options;
    options.pieces = std::clamp(dxfChoice_.pieces, 1, 20);
    options.outlines = dxfChoice_.outlines;
    if (dxfChoice_.realUnits) {
        const auto mm = millimetresPerPixel(doc_->scale);
        if (!mm) { // millimetres need a length to come from; nothing written
            messages_->show(translator_.TranslateText(u"Für echte Einheiten braucht die "
                                                      u"Zeichnung eine Kalibrierung in einer "
                                                      u"bekannten Längeneinheit."),
                            u"", MsgIcon::Information);
            return;
        }
        options.mmPerPixel = *mm;
    }
    reportWrite(*messages_, translator_.GetMessageText(17), fileName,
                pm::savedxfArc(fileName, doc_->elemente, options), MsgIcon::Error, u' ');
}

void TMainForm::ChooseColorBtnClick() {
    std::uint32_t color = Shape1->color().rgb() & 0xFFFFFF;
    if (!dialogs_->chooseColor(color))
        return; // cancelled: no repaint either
    Shape1->setColor(QColor::fromRgb(color));
    record(u"Farbe wählen");
    PaintBox1Paint();
}

void TMainForm::Schriftart1Click() {
    LabelFont& f = labelFont;
    int style =
        (f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) | (f.strikeout ? 8 : 0);
    std::uint32_t color =
        std::uint32_t(f.color.r) << 16 | std::uint32_t(f.color.g) << 8 | f.color.b;
    if (dialogs_->chooseFont(f.face, f.height, style, color)) {
        f.bold = style & 1;
        f.italic = style & 2;
        f.underline = style & 4;
        f.strikeout = style & 8;
        f.color = {std::uint8_t(color >> 16), std::uint8_t(color >> 8), std::uint8_t(color)};
        record(u"Schriftart");
    }
    PaintBox1Paint(); // repainted in either case
}

void TMainForm::berdasProgramm1Click() {
    AboutBox->exec();
}

void TMainForm::Neu1Click() {
    // Unsaved work asks whether to save it first, which stands for the question to start
    // anew; saved work asks that question as ever.
    if (isModified()
            ? !askToSaveChanges()
            : !messages_->askYesNo(translator_.GetMessageText(8), translator_.GetMessageText(9)))
        return;
    interaction_->cancelCreation();
    doc_->elemente.removeAll();
    record(u"Linien Neu");
    PaintBox1Paint();
}

void TMainForm::Bildffnen1Click() {
    if (!askToSaveChanges())
        return;
    const std::string name =
        files_->openFileName(trText(u"Bild öffnen"), trFilter(GetDIBOpenFilter()));
    if (!name.empty())
        LadeBild(QString::fromStdString(name));
}

void TMainForm::LadeBild(const QString& fileName) {
    dib picture;
    if (hasPages(fileName.toStdString())) {
        if (!ladeSeite(fileName.toStdString(), picture))
            return;
        if (!picture.poi) {
            messages_->show(translator_.GetMessageText(5), u"", MsgIcon::None);
            return;
        }
    } else if (!loadPictureFile(fileName.toStdString(), picture, *messages_, *progress_,
                                translator_)) {
        return; // refused (message 5), declined or cancelled: nothing changes
    }
    beforePictureChange();
    doc_->history.beginGroup();
    ++holdPasses_; // the zoom and the arrow length set below: one pass for both
    doc_->replacePicture(picture);
    addRecent(fileName);
    // The picture's width fills the drawing area; the field clamps to its range.
    zoomed->setValue(int(std::int64_t(PaintBox1->width()) * 100 / dibwidth(doc_->di)));
    if (checked(
            QStringLiteral("PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1")))
        adaptToZoom();
    doc_->history.endGroup(u"Bild öffnen");
    --holdPasses_;
    PaintBox1Paint();
}

namespace {
const char* const kProjectFilter = "Vermessungsprojekt (*.ver)|*.ver";
// The six options in the order the project file keeps them.
const char* const kOptionActions[kProjectOptions] = {
    "Anzeigen1",
    "Ergebnisslisteanzeigen1",
    "SchriftumrandenumdieLesbarkeitzuverbessern1",
    "NachMessungwiederdenZeigerauswhlen1",
    "BezeichnungfrElementeeingebenlassen1",
    "PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1",
};
} // namespace

void TMainForm::Projektspeichern1Click() {
    saveAs();
}

bool TMainForm::saveAs() {
    const std::string name =
        files_->saveFileName(trText(u"Projekt speichern"), trFilter(kProjectFilter), "ver");
    return !name.empty() && saveprojekt(QString::fromStdString(name));
}

void TMainForm::Projektffnen1Click() {
    if (!askToSaveChanges())
        return;
    const std::string name =
        files_->openFileName(trText(u"Projekt öffnen"), trFilter(kProjectFilter));
    if (!name.empty())
        openprojekt(QString::fromStdString(name));
}

ProjectSettings TMainForm::projectSettings() const {
    ProjectSettings s;
    static_cast<DrawingSettings&>(s) = settingsFromControls();
    s.zoom = zoomed->value();
    return s;
}

DrawingSettings TMainForm::settingsFromControls() const {
    DrawingSettings s;
    const QColor c = Shape1->color();
    s.color = {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
    // As the fields show them: their arrows add steps without rounding (2.8 + 8 x 0.1 is
    // 3.6000000000000005 until the field reads its text again), and a value that came back by
    // undo must compare equal with the one it was.
    auto shown = [](const QDoubleSpinBox* f) {
        return QString::number(f->value(), 'f', f->decimals()).toDouble();
    };
    s.lineWidth = shown(WidthEd);
    s.arrowLength = shown(PfeillangEd);
    for (int i = 0; i < kProjectOptions; ++i)
        s.options[std::size_t(i)] = checked(QLatin1String(kOptionActions[i]));
    s.font = labelFont;
    return s;
}

void TMainForm::showSettings(const DrawingSettings& s) {
    const QSignalBlocker width(WidthEd), arrow(PfeillangEd);
    Shape1->setColor(QColor(s.color.r, s.color.g, s.color.b));
    WidthEd->setValue(s.lineWidth);
    PfeillangEd->setValue(s.arrowLength);
    for (int i = 0; i < kProjectOptions; ++i)
        action(QLatin1String(kOptionActions[i]))->setChecked(s.options[std::size_t(i)]);
    resultsPanel->setVisible(s.options[optErgebnisliste]);
    labelFont = s.font;
}

std::string TMainForm::extensionToSave() {
    // The start scale with no chunks to keep writes none.
    return projectExtension(doc_->scale, translator_.GetMessageText(3), projectChunks_);
}

bool TMainForm::saveprojekt(const QString& fileName) {
    const std::string extension = extensionToSave();
    progress_->begin(u"Das Projekt wird gespeichert...", true);
    // A cancelled save leaves the previous file as it was.
    const SaveResult r = pm::saveprojekt(
        fileName.toStdString(), doc_->elemente, doc_->di, projectSettings(),
        [this](std::uint64_t written, std::uint64_t total) {
            return progress_->step(total ? double(written) / double(total) : 0.0);
        },
        extension);
    progress_->end();
    reportWrite(*messages_, translator_.GetMessageText(14), "", r, MsgIcon::None);
    if (!r.ok())
        return false;
    projectFile_ = fileName;
    doc_->history.setClean();
    autosave_->remove();
    addRecent(fileName);
    updateCaption();
    return true;
}

bool TMainForm::openprojekt(const QString& fileName) {
    if (!loadProject(fileName))
        return false;
    projectFile_ = fileName;
    addRecent(fileName);
    updateCaption();
    return true;
}

bool TMainForm::loadProject(const QString& fileName) {
    ProjectData data;
    progress_->begin(u"Das Projekt wird geöffnet...", true);
    const ReadResult read =
        readProject(fileName.toStdString(), data, [this](std::uint64_t done, std::uint64_t total) {
            return progress_->step(total ? double(done) / double(total) : 0.0);
        });
    progress_->end();
    switch (read) {
    case ReadResult::Ok:
        break;
    case ReadResult::CannotOpen:
        messages_->show(translator_.GetMessageText(15), u"", MsgIcon::None);
        return false;
    case ReadResult::Damaged:
        // Read completely before anything is replaced: the document stays as it was.
        messages_->show(translator_.GetMessageText(15) + u"\n" +
                            translator_.TranslateText(
                                u"Die Datei ist beschädigt oder kein Vermessungsprojekt."),
                        u"", MsgIcon::Warning);
        return false;
    case ReadResult::NoMemory:
        messages_->show(
            translator_.GetMessageText(15) + u"\n" +
                translator_.TranslateText(u"Für dieses Projekt reicht der Arbeitsspeicher nicht."),
            u"", MsgIcon::Warning);
        return false;
    case ReadResult::Cancelled:
        return false; // the document stays as it was
    }
    beforePictureChange();
    interaction_->cancelAction();
    doc_->history.beginGroup(); // the reset below starts the new document's history
    if (!takeElements(data, doc_->elemente)) {
        doc_->history.reset();
        return false;
    }
    // Each field set below would render the whole drawing; one pass at the end does for all,
    // which a project of many elements notices.
    ++holdPasses_;
    doc_->replacePicture(data.picture);
    const ProjectSettings& s = data.settings;
    Shape1->setColor(QColor(s.color.r, s.color.g, s.color.b));
    WidthEd->setValue(s.lineWidth);
    PfeillangEd->setValue(s.arrowLength);
    for (int i = 0; i < kProjectOptions; ++i)
        action(QLatin1String(kOptionActions[i]))->setChecked(s.options[std::size_t(i)]);
    zoomed->setValue(projectZoom(s.zoom));
    resultsPanel->setVisible(s.options[optErgebnisliste]);
    labelFont = s.font;
    // The calibration kept with the project; a project without one keeps the scale in use.
    ProjectExtension ext;
    const ExtensionRead extRead = readProjectExtension(data.extension, ext);
    if (ext.scale)
        doc_->scale = *ext.scale;
    projectChunks_ = std::move(ext.chunks);
    doc_->history.reset(); // another document: its history starts here
    --holdPasses_;
    PaintBox1Paint();
    if (extRead == ExtensionRead::Damaged)
        messages_->show(trText(u"Die Zusatzangaben der Projektdatei sind beschädigt und wurden "
                               u"nicht übernommen; der Maßstab bleibt, wie er war."),
                        u"", MsgIcon::Warning);
    return true;
}

void TMainForm::adaptToZoom() {
    const int z = zoomed->value();
    labelFont.height = int(R(-1500.0 / z));
    PfeillangEd->setValue(3000.0 / z);
}

void TMainForm::PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1Click() {
    doc_->history.beginGroup(); // the mark with what it sets is one step
    if (checked(
            QStringLiteral("PfeillngeundSchriftgrebeimffneneinesBildesautomatischvoreinstellen1")))
        adaptToZoom();
    doc_->history.endGroup(u"Pfeillänge und Schriftgröße dem Bild anpassen");
}

void TMainForm::Beenen1Click() {
    close();
}

void TMainForm::Numerisch1Click() {
    scaleDialog();
    record(u"Maßstab");
}

void TMainForm::scaleDialog() {
    bool anzeigen = checked(QStringLiteral("Anzeigen1"));
    Numerisch(*dialogs_, doc_->scale, anzeigen);
    action(QStringLiteral("Anzeigen1"))->setChecked(anzeigen);
    PaintBox1Paint();
}

void TMainForm::GlatteDarstellung1Click() {
    if (!checked(QStringLiteral("GlatteDarstellung1")))
        reductions_.clear();
    PaintBox1Paint();
}

void TMainForm::Anzeigen1Click() {
    PaintBox1Paint();
}

void TMainForm::Ergebnisslisteanzeigen1Click() {
    resultsPanel->setVisible(checked(QStringLiteral("Ergebnisslisteanzeigen1")));
}

void TMainForm::MessergebnissealsCSVDateiexportieren1Click() {
    const std::string name =
        files_->saveFileName(trText(u"Messergebnisse als CSV Datei exportieren"),
                             trFilter("CSV-Dateien (*.csv)|*.csv"), "csv");
    if (name.empty())
        return;
    // The choices of the last export, also from an earlier session: who needs the semicolon
    // needs it every time.
    const auto stored = storage();
    CsvOptions csvOptions;
    csvOptions.totals = stored->value(QStringLiteral("CsvExport/Totals"), false).toBool();
    csvOptions.separator =
        stored->value(QStringLiteral("CsvExport/Semicolon"), false).toBool() ? ';' : ',';
    csvOptions.bom = stored->value(QStringLiteral("CsvExport/ByteOrderMark"), false).toBool();
    if (!dialogs_->askCsvOptions(csvOptions))
        return;
    stored->setValue(QStringLiteral("CsvExport/Totals"), csvOptions.totals);
    stored->setValue(QStringLiteral("CsvExport/Semicolon"), csvOptions.separator == ';');
    stored->setValue(QStringLiteral("CsvExport/ByteOrderMark"), csvOptions.bom);
    reportWrite(*messages_, translator_.GetMessageText(14), name,
                writeResultsCsv(name, doc_->elemente, translator_, doc_->scale.einh, csvOptions),
                MsgIcon::Error);
}

} // namespace pm
