// Plans: opening a page of a PDF or of a picture file of several pages, and the calibration
// from the drawing scale.
#include "app/mainform.h"

#include "acquire/pdfpage.h"
#include "app/qtext.h"
#include "model/units.h"

#include <QApplication>
#include <QProgressDialog>
#include <QSettings>

namespace pm {

// Clears picture first, so every refusal leaves the caller an empty dib; open fills status even
// when it returns no document, which lets refuse name the reason.
bool TMainForm::ladeSeite(const std::string& fileName, dib& picture) {
    picture = dib{};
    PageStatus status = PageStatus::CannotOpen;
    std::unique_ptr<PagedDocument> doc = PagedDocument::open(fileName, status);
    // Maps a status to its warning. Ok and Cancelled show nothing, so a cancelled render fails
    // silently. It always returns false, so "return refuse(s)" both reports and fails in one step.
    auto refuse = [this](PageStatus s) {
        switch (s) {
        case PageStatus::Locked:
            messages_->show(trText(u"Die PDF-Datei ist verschlüsselt und kann nicht geöffnet "
                                   u"werden."),
                            u"", MsgIcon::Warning);
            break;
        case PageStatus::Damaged:
            messages_->show(trText(u"Die PDF-Datei ist beschädigt."), u"", MsgIcon::Warning);
            break;
        case PageStatus::NoSuchPage:
            messages_->show(trText(u"Diese Seite gibt es nicht."), u"", MsgIcon::Warning);
            break;
        case PageStatus::TooLarge:
            messages_->show(trText(u"Die Seite ist bei dieser Auflösung zu groß."), u"",
                            MsgIcon::Warning);
            break;
        case PageStatus::CannotOpen:
            messages_->show(translator_.GetMessageText(5), u"", MsgIcon::None);
            break;
        case PageStatus::Ok:
        case PageStatus::Cancelled:
            break;
        }
        return false;
    };
    if (!doc)
        return refuse(status);
    // The resolution is the user's last choice; the page starts at the first.
    PageChoice choice;
    // The stored value is clamped into [kMinPageDpi, kMaxPageDpi], so an out-of-range setting
    // never reaches the page dialog.
    choice.dpi = std::clamp(storage()->value(QStringLiteral("Pages/Dpi"), kDefaultPageDpi).toInt(),
                            kMinPageDpi, kMaxPageDpi);
    if (!dialogs_->choosePage(*doc, choice))
        return false;
    // Only a PDF's resolution is remembered; for other paged files the choice is not written back.
    if (doc->isPdf())
        storage()->setValue(QStringLiteral("Pages/Dpi"), choice.dpi);

    QProgressDialog progress(qs(trText(u"Seite wird geladen...")), qs(trText(u"Abbrechen")), 0,
                             1000, this);
    progress.setObjectName(QStringLiteral("PageProgress"));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only when rendering takes longer than half a second.
    progress.setMinimumDuration(500);
    // The render reports a fraction from 0 to 1, scaled to the dialog's 0..1000 range (0.25
    // becomes 250); returning false after Cancel asks the render to stop.
    status = doc->render(choice.page, choice.dpi, picture, [&progress](double f) {
        progress.setValue(int(f * 1000));
        return !progress.wasCanceled();
    });
    // Hides the dialog before any message box from refuse can appear behind it.
    progress.reset();
    if (status != PageStatus::Ok) {
        // Releases whatever the failed or cancelled render left in picture before reporting.
        freedib(picture);
        return refuse(status);
    }
    return true;
}

// Calibrates from the picture's stored resolution and a drawing scale entered by the user.
void TMainForm::AusZeichnungsmastab1Click() {
    const PixelsPerMetre ppm = dibResolution(doc_->di);
    Scale s = doc_->scale;
    if (!ppm.known()) {
        messages_->show(trText(u"Das Bild nennt keine Auflösung, darum lässt sich aus einem "
                               u"Zeichnungsmaßstab nicht ablesen, wie lang ein Pixel ist. Öffnen "
                               u"Sie den Plan als PDF-Seite mit einer Auflösung oder scannen Sie "
                               u"ihn, oder messen Sie eine bekannte Strecke mit „Grafisch“."),
                        u"", MsgIcon::Information);
        return;
    }
    // A trial with scale 1 and unit mm, on the copy s, only checks whether the resolution is
    // square; the document's scale is untouched.
    if (drawingScale(ppm, 1, u"mm", s) == DrawingScaleError::NotSquare) {
        messages_->show(trText(u"Die Auflösung des Bildes ist waagerecht und senkrecht "
                               u"verschieden; ein Zeichnungsmaßstab gibt dafür keinen Maßstab. "
                               u"Messen Sie eine bekannte Strecke mit „Grafisch“."),
                        u"", MsgIcon::Information);
        return;
    }
    // The scale and the unit come back as last chosen.
    const auto store = storage();
    DrawingScaleValues v;
    // Only the horizontal resolution is shown, since the check above rejected pictures whose two
    // resolutions differ.
    v.dpi = dpiOf(ppm.x);
    v.scale = store->value(QStringLiteral("DrawingScale/Scale"), QStringLiteral("1 : 100"))
                  .toString()
                  .toStdString();
    v.unit = us(store->value(QStringLiteral("DrawingScale/Unit"), qs(trText(u"mm"))).toString());
    if (!dialogs_->askDrawingScale(v))
        return;
    // Empty when the text is not a readable scale; then nothing is stored or changed.
    const auto n = parseDrawingScale(v.scale);
    if (!n || drawingScale(ppm, *n, v.unit, s) != DrawingScaleError::None)
        return; // the dialog takes neither
    // Scale and unit are remembered only after both parsing and calibration succeeded.
    store->setValue(QStringLiteral("DrawingScale/Scale"), QString::fromStdString(v.scale));
    store->setValue(QStringLiteral("DrawingScale/Unit"), qs(v.unit));
    // The document takes the new scale, the view is repainted and the change becomes an undo step
    // named "Maßstab".
    doc_->scale = s;
    PaintBox1Paint();
    record(u"Maßstab");
}

} // namespace pm
