/*
 * Shows a window-modal QProgressDialog for long work. begin builds a fresh dialog with translated
 * texts; step maps the fraction of work done onto a fixed range of steps and reports whether to go
 * on; end destroys the dialog. Without a running dialog, step simply answers that the work may
 * continue.
 */
#include "app/progresswindow.h"

#include "app/qtext.h"
#include "translate/translations.h"

#include <QProgressDialog>

namespace pm {

namespace {
constexpr int kSteps = 1000;
}

QtProgressService::QtProgressService(QWidget* parent, Translator& translator)
    : parent_(parent), translator_(translator) {}

QtProgressService::~QtProgressService() = default;

void QtProgressService::begin(std::u16string_view label, bool cancellable) {
    dialog_ = std::make_unique<QProgressDialog>(parent_);
    dialog_->setObjectName(QStringLiteral("ProgressForm"));
    dialog_->setWindowTitle(QStringLiteral("Picmetra"));
    dialog_->setLabelText(qs(translator_.TranslateText(label)));
    dialog_->setCancelButtonText(cancellable ? qs(translator_.TranslateText(u"Abbrechen"))
                                             : QString());
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setRange(0, kSteps);
    dialog_->setMinimumDuration(500);
    // With auto reset and auto close off, the dialog stays up at any value until end() drops it.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setValue(0); // starts the clock
}

bool QtProgressService::step(double done) {
    if (!dialog_)
        return true;
    // The clamp keeps the bar off both ends: done 0.25 gives 250, while 0.0 and 1.0 become 1 and
    // 999. So once work is under way the bar never reads empty, and it never reads full before
    // end() removes it.
    const int value = std::clamp(int(done * kSteps), 1, kSteps - 1);
    // Once shown, the modal window lets the main window paint and hears the cancel button.
    if (value != dialog_->value())
        dialog_->setValue(value);
    return !dialog_->wasCanceled();
}

void QtProgressService::end() {
    dialog_.reset();
}

} // namespace pm
