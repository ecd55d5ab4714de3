// Opening a page of a PDF plan or of a picture file of several pages.
#include "app/mainform.h"

#include "acquire/pdfpage.h"
#include "app/qtext.h"

#include <QApplication>
#include <QProgressDialog>
#include <QSettings>

namespace pm {

bool TMainForm::ladeSeite(const std::string& fileName, dib& picture) {
    picture = dib{};
    PageStatus status = PageStatus::CannotOpen;
    std::unique_ptr<PagedDocument> doc = PagedDocument::open(fileName, status);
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
    choice.dpi = std::clamp(storage()->value(QStringLiteral("Pages/Dpi"), kDefaultPageDpi).toInt(),
                            kMinPageDpi, kMaxPageDpi);
    if (!dialogs_->choosePage(*doc, choice))
        return false;
    if (doc->isPdf())
        storage()->setValue(QStringLiteral("Pages/Dpi"), choice.dpi);

    QProgressDialog progress(qs(trText(u"Seite wird geladen...")), qs(trText(u"Abbrechen")), 0,
                             1000, this);
    progress.setObjectName(QStringLiteral("PageProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    status = doc->render(choice.page, choice.dpi, picture, [&progress](double f) {
        progress.setValue(int(f * 1000));
        return !progress.wasCanceled();
    });
    progress.reset();
    if (status != PageStatus::Ok) {
        freedib(picture);
        return refuse(status);
    }
    return true;
}

} // namespace pm
