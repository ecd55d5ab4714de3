// The main window's printing and scanning commands.
#include "app/mainform.h"

#include "acquire/rasterio.h"
#include "app/printform.h"
#include "app/qtext.h"
#include "app/scansettingsform.h"
#include "drawing/scene.h"
#include "model/safefile.h"
#include "model/text.h"
#include "model/units.h"
#include "print/printpage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>

namespace pm {

// The dialog edits printer_ in place; its result is not checked, because an accepted dialog
// already applied the settings.
void TMainForm::Druckereinrichten1Click() {
    QPrintDialog dialog(printer_.get(), this);
    dialog.exec();
}

// Renders a small preview, shows the print layout dialog and returns whether it was accepted.
bool TMainForm::askPrintLayout(bool withPicture) {
    // The preview: the drawing made small; the print itself is drawn anew at full size.
    RenderContext ctx = renderContext();
    ctx.texts = {translator_.GetMessageText(6), translator_.GetMessageText(12)};
    ctx.settings.showPicture = withPicture;
    const int pw = dibwidth(doc_->di), ph = dibheight(doc_->di);
    // The preview zoom is 40000 divided by the longer picture side, clamped to 1..100. A 2000×1500
    // picture gives 20, and a 100-pixel one gives 400, clamped to 100. The max with 1 avoids
    // division by zero for an empty picture.
    ctx.view.z = std::clamp(40000 / std::max({pw, ph, 1}), 1, 100);
    const QImage drawing = renderExport(*doc_, ctx, messages_);
    dib preview;
    // The preview stays empty (poi null) when rendering failed, so the copy loop below is skipped.
    if (!drawing.isNull())
        newdib(preview, drawing.width(), drawing.height(), 24, nullptr, 0);
    // Copies the rendered rows into the 24-bit dib as blue, green, red bytes, filling from the top
    // row down.
    for (int y = 0; preview.poi && y < drawing.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(drawing.constScanLine(y));
        std::uint8_t* dst = dibRowFromTop(preview, y);
        for (int x = 0; x < drawing.width(); ++x) {
            dst[3 * x] = std::uint8_t(qBlue(src[x]));
            dst[3 * x + 1] = std::uint8_t(qGreen(src[x]));
            dst[3 * x + 2] = std::uint8_t(qRed(src[x]));
        }
    }
    PrintForm->setPicture(preview);
    // The print size is the full picture in pixels, not the preview's size.
    PrintForm->setPrintSize(pw, ph);
    PrintForm->setCalibration(millimetresPerPixel(doc_->scale));
    PrintForm->translate = [this](const QString& s) { return qs(trText(us(s))); };
    const bool ok = PrintForm->exec() == QDialog::Accepted;
    PaintBox1Paint(); // the preview wrote results into the elements as the view does
    return ok;
}

// Uses the same texts as the preview, but takes the zoom from the project's spin box instead of
// the preview's shrunken one.
RenderContext TMainForm::printContext() {
    RenderContext ctx = renderContext();
    ctx.texts = {translator_.GetMessageText(6), translator_.GetMessageText(12)};
    ctx.view.z = zoomed->value(); // line widths and labels as the project's zoom draws them
    return ctx;
}

void TMainForm::printCommand(bool withPicture) {
    if (!askPrintLayout(withPicture))
        return;
    PrintOptions options = PrintForm->options();
    options.withPicture = withPicture;
    printPage(options);
    PaintBox1Paint();
}

// Sends the drawing to printer_, or writes a PDF when printer_ is set to PDF output.
bool TMainForm::printPage(const PrintOptions& options) {
    printer_->setDocName(qs(translator_.GetMessageText(13)));
    if (printer_->outputFormat() == QPrinter::PdfFormat) {
        // Without a printer there is no page to send: the print can become a PDF file.
        if (printer_->outputFileName().isEmpty()) {
            if (!messages_->askYesNo(trText(u"Es ist kein Drucker eingerichtet. Soll der Ausdruck "
                                            u"als PDF-Datei gespeichert werden?"),
                                     trText(u"Drucken")))
                return false;
            const std::string name = files_->saveFileName(
                trText(u"Als PDF exportieren"), trFilter("PDF-Dateien (*.pdf)|*.pdf"), "pdf");
            // Returns false when the user cancels the file name dialog or the PDF cannot be saved.
            return !name.empty() && savePdf(name, options);
        }
        // "Print to file": the file is written whole, as every file the program writes.
        return savePdf(printer_->outputFileName().toStdString(), options);
    }
    QPainter painter;
    // begin fails when the printer cannot be opened; nothing is drawn then.
    if (!painter.begin(printer_.get())) {
        messages_->show(trText(u"Der Drucker konnte nicht angesprochen werden."), u"",
                        MsgIcon::Error);
        return false;
    }
    // The printer's printable area is the sheet: the print lands where the preview showed it.
    const QSize page = PrintForm->pageSize();
    const Rect sheet{0, 0, page.width(), page.height()};
    // Places the picture on the printable area using the printer's resolution for both axes, the
    // options and the millimetres per pixel from the calibration.
    const RectF place =
        printPlacement(sheet, printer_->resolution(), printer_->resolution(), dibwidth(doc_->di),
                       dibheight(doc_->di), options, millimetresPerPixel(doc_->scale));
    paintPrint(painter, sheet, place, *doc_, printContext(), options);
    // The result is whether the painter could finish and send the page.
    return painter.end();
}

// An empty byte array from printToPdf counts as failure. The error message joins table text 14,
// the file name and any reason, one per line.
bool TMainForm::savePdf(const std::string& fileName, const PrintOptions& options) {
    const QByteArray bytes = printToPdf(printer_->pageLayout(), *doc_, printContext(), options,
                                        qs(translator_.GetMessageText(13)));
    const SaveResult r =
        bytes.isEmpty()
            ? SaveResult::failure(toUtf8(trText(u"Das PDF konnte nicht erstellt werden.")))
            : writeFileSafely(fileName,
                              std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (r.failed()) {
        std::u16string text =
            translator_.GetMessageText(14) + u"\n" + us(QString::fromStdString(fileName));
        if (!r.reason.empty())
            text += u"\n" + us(QString::fromStdString(r.reason));
        messages_->show(text, u"", MsgIcon::Error);
    }
    return r.ok();
}

// Export always includes the picture, whatever the print command would use.
void TMainForm::AlsPDFexportieren1Click() {
    if (!askPrintLayout(true))
        return;
    PrintOptions options = PrintForm->options();
    options.withPicture = true;
    const std::string name = files_->saveFileName(trText(u"Als PDF exportieren"),
                                                  trFilter("PDF-Dateien (*.pdf)|*.pdf"), "pdf");
    if (!name.empty())
        savePdf(name, options);
}

// Creates the SANE session lazily; it is held by shared_ptr so a reading thread can keep it alive
// (see readScanOptions).
SaneSession& TMainForm::sane() {
    if (!sane_)
        sane_ = std::make_shared<SaneSession>();
    return *sane_;
}

// Starting SANE and asking every backend for its devices can take seconds (network scanners
// time out), so it runs on the scanning thread; the window keeps painting behind a busy
// indicator that takes the input meanwhile.
std::vector<ScannerInfo> TMainForm::findScanners() {
    scanning_ = true; // no scan and no second search meanwhile
    QProgressDialog busy(qs(trText(u"Scanner werden gesucht...")), QString(), 0, 0, this);
    busy.setObjectName(QStringLiteral("ScannerSearch"));
    busy.setWindowModality(Qt::WindowModal);
    busy.setMinimumDuration(0);
    busy.show();
    // Only one scanThread_ exists, so any earlier thread is waited for and joined before reuse.
    waitForScanOptions(); // a cancelled settings dialog's read may still be talking to SANE
    if (scanThread_.joinable())
        scanThread_.join();
    std::vector<ScannerInfo> found;
    QEventLoop loop;
    // The thread fills found and posts quit to the loop with a queued call, so the loop ends on
    // the window's thread; until then loop.exec keeps events and painting going.
    scanThread_ = std::thread([this, &found, &loop] {
        found = sane().scanners();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Joining after the loop ends makes sure found is completely written before it is returned.
    scanThread_.join();
    scanning_ = false;
    return found;
}

void TMainForm::Scannerwhlen1Click() {
    if (scanning_)
        return;
    const std::vector<ScannerInfo> list = findScanners();
    if (list.empty()) {
        messages_->show(trText(u"Es wurde kein Scanner gefunden."), u"", MsgIcon::Information);
        return;
    }
    std::vector<std::string> labels;
    int current = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        labels.push_back(list[i].label + " - " + list[i].name);
        // Preselects the current device; when it is not in the list, the first entry is
        // preselected.
        if (list[i].name == scanner_)
            current = int(i);
    }
    const int picked = dialogs_->chooseScanner(labels, current);
    // A negative or out-of-range answer means no choice was made, and the current scanner stays.
    if (picked < 0 || picked >= int(list.size()))
        return;
    scanner_ = list[std::size_t(picked)].name;
    storage()->setValue(QStringLiteral("Scanner/Device"), QString::fromStdString(scanner_));
}

void TMainForm::Scannen1Click() {
    if (scanning_)
        return;
    // Falls back first to the stored device, then to the first scanner found.
    if (scanner_.empty())
        scanner_ = storage()->value(QStringLiteral("Scanner/Device")).toString().toStdString();
    if (scanner_.empty()) {
        const std::vector<ScannerInfo> list = findScanners();
        if (list.empty()) {
            messages_->show(trText(u"Es wurde kein Scanner gefunden."), u"", MsgIcon::Information);
            return;
        }
        scanner_ = list.front().name;
    }
    ScanSettings settings;
    if (!askScanSettings(settings))
        return;
    waitForScanOptions(); // when no dialog waited for them
    if (scanThread_.joinable())
        scanThread_.join();
    scanning_ = true;
    scanCancel_ = false;
    // Each scan gets a new token, which keys its result in scans_ and the ScanReadyEvent.
    const int token = nextToken_++;
    // The progress dialog is created once and reused. Cancel sets scanCancel_, which is passed to
    // scanPage.
    if (!scanProgress_) {
        scanProgress_ = new QProgressDialog(this);
        scanProgress_->setObjectName(QStringLiteral("ScanProgress"));
        scanProgress_->setWindowModality(Qt::WindowModal);
        scanProgress_->setRange(0, 1000);
        scanProgress_->setMinimumDuration(0);
        connect(scanProgress_, &QProgressDialog::canceled, this, [this] { scanCancel_ = true; });
    }
    scanProgress_->setLabelText(qs(trText(u"Scannen...")));
    scanProgress_->setCancelButtonText(qs(trText(u"Abbrechen")));
    scanProgress_->setValue(0);
    scanProgress_->show();
    // A QPointer lets the posted progress updates notice if the dialog was deleted.
    QPointer<QProgressDialog> progress = scanProgress_;
    scanThread_ = std::thread([this, token, device = scanner_, settings, progress] {
        sane(); // started here when no search came first: that takes its time too
        ScanResult r;
        r.status = scanPage(
            device, settings, r.picture,
            [progress](double f) {
                // Updates are queued to the dialog's thread, with f scaled to the 0..1000 range.
                QMetaObject::invokeMethod(
                    progress,
                    [progress, f] {
                        if (progress)
                            progress->setValue(int(f * 1000));
                    },
                    Qt::QueuedConnection);
            },
            scanCancel_, r.error);
        {
            // The mutex guards scans_, because WMUser2 and GetScanedDib read it on the window's
            // thread.
            std::lock_guard<std::mutex> lock(scansMutex_);
            scans_[token] = r;
        }
        // The picture reaches the window as a posted event carrying its token.
        QCoreApplication::postEvent(this, new ScanReadyEvent(token));
    });
}

std::shared_ptr<PendingScanOptions>
TMainForm::readScanOptions(std::optional<ScanSettings> remembered) {
    // Reuses a read still pending for the same device instead of starting a second one.
    if (scanOptions_ && scanOptions_->device() == scanner_)
        return scanOptions_; // still read for a dialog that was cancelled: this one waits for it
    waitForScanOptions();
    if (scanThread_.joinable())
        scanThread_.join();
    auto pending = std::make_shared<PendingScanOptions>(scanner_, std::move(remembered));
    scanOptions_ = pending;
    // The thread captures scanLink_ rather than this; link->form is null once the window has gone,
    // and the lock keeps it from going while it is used.
    scanThread_ =
        std::thread([link = scanLink_, pending, device = scanner_, read = scanOptionsReader_,
                     running = std::make_shared<ScanReadRunning>()] {
            // Starting SANE and opening the device wait on the network for a network scanner.
            std::shared_ptr<SaneSession> session;
            {
                std::lock_guard<std::mutex> lock(link->m);
                if (!link->form)
                    return;
                link->form->sane();
                // Copies the shared session so it stays alive for the whole read.
                session = link->form->sane_;
            }
            ScanChoices choices;
            ScanSettings current;
            std::string error;
            // The read runs without the lock, so a slow network device does not block the window.
            const bool ok = read(device, choices, current, error);
            // Handed to the window's thread, unless the window has gone meanwhile.
            std::lock_guard<std::mutex> lock(link->m);
            if (TMainForm* form = link->form)
                QMetaObject::invokeMethod(
                    form,
                    [form, pending, ok, choices, current] {
                        // Runs on the window's thread and joins the reading thread there.
                        if (form->scanThread_.joinable())
                            form->scanThread_.join();
                        // Clears scanOptions_ only when it still points to this read, so a newer
                        // read is kept.
                        if (form->scanOptions_ == pending)
                            form->scanOptions_.reset();
                        pending->finish(ok, choices, current);
                    },
                    Qt::QueuedConnection);
        });
    return pending;
}

// The local copy keeps the pending read alive while waiting, even if scanOptions_ is reset
// meanwhile.
void TMainForm::waitForScanOptions() {
    if (const std::shared_ptr<PendingScanOptions> pending = scanOptions_)
        pending->wait();
}

// Percent-encoding turns, for example, a "/" in a device name into %2F.
bool TMainForm::askScanSettings(ScanSettings& settings) {
    // Remembered per device, under a key that no device name can split into groups.
    const QString key =
        QStringLiteral("Scanner/Settings/") +
        QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(scanner_)));
    std::unique_ptr<QSettings> store = storage();
    std::optional<ScanSettings> remembered;
    // Settings count as remembered only when a Mode value exists for the device.
    if (store->contains(key + QStringLiteral("/Mode"))) {
        ScanSettings r;
        r.mode = store->value(key + QStringLiteral("/Mode")).toString().toStdString();
        r.dpi = store->value(key + QStringLiteral("/Dpi")).toInt();
        r.left = store->value(key + QStringLiteral("/Left")).toDouble();
        r.top = store->value(key + QStringLiteral("/Top")).toDouble();
        r.right = store->value(key + QStringLiteral("/Right")).toDouble();
        r.bottom = store->value(key + QStringLiteral("/Bottom")).toDouble();
        remembered = r;
    }
    const std::shared_ptr<PendingScanOptions> pending = readScanOptions(remembered);
    if (!dialogs_->askScanSettings(*pending, settings))
        return false;
    ScanChoices unused;
    ScanSettings start;
    // When reading the device failed, nothing is stored, but the scan still goes ahead.
    if (!pending->read(unused, start))
        return true; // the scan says what is wrong with the device
    store->setValue(key + QStringLiteral("/Mode"), QString::fromStdString(settings.mode));
    store->setValue(key + QStringLiteral("/Dpi"), settings.dpi);
    store->setValue(key + QStringLiteral("/Left"), settings.left);
    store->setValue(key + QStringLiteral("/Top"), settings.top);
    store->setValue(key + QStringLiteral("/Right"), settings.right);
    store->setValue(key + QStringLiteral("/Bottom"), settings.bottom);
    return true;
}

// Hands out a result once: the entry is erased, and an unknown token gives an empty dib.
dib TMainForm::GetScanedDib(int token) {
    std::lock_guard<std::mutex> lock(scansMutex_);
    auto it = scans_.find(token);
    if (it == scans_.end())
        return dib{};
    const dib picture = it->second.picture;
    scans_.erase(it);
    return picture;
}

// Status and error are read before GetScanedDib erases the entry.
void TMainForm::WMUser2(int token) {
    ScanStatus status = ScanStatus::Failed;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(scansMutex_);
        if (auto it = scans_.find(token); it != scans_.end()) {
            status = it->second.status;
            error = it->second.error;
        }
    }
    // Runs first, so the thread is joined and scanning_ cleared on every outcome.
    finishScan();
    dib picture = GetScanedDib(token);
    if (!picture.poi) {
        // Only a failure with error text is reported; other outcomes without a picture stay
        // silent.
        if (status == ScanStatus::Failed && !error.empty())
            messages_->show(trText(u"Das Scannen ist fehlgeschlagen:") + u" " +
                                us(QString::fromStdString(error)),
                            u"", MsgIcon::Warning);
        return;
    }
    // The zoom, arrow length and label font stay; the elements are kept.
    beforePictureChange();
    doc_->replacePicture(picture);
    record(u"Scannen");
    PaintBox1Paint();
}

// Joins the scan thread, clears scanning_ and hides the progress dialog.
void TMainForm::finishScan() {
    if (scanThread_.joinable())
        scanThread_.join();
    scanning_ = false;
    if (scanProgress_)
        scanProgress_->hide();
}

} // namespace pm
