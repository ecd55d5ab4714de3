/*
 * Counts running option reads and holds the one-shot result of a scanner options read that the
 * settings dialog waits on. A reading thread holds a ScanReadRunning for its run; finish hands
 * over the result once, and the whenDone listener or wait sees it.
 */
#include "app/scanoptions.h"

#include <QEventLoop>

#include <atomic>

#include <utility>

namespace pm {

namespace {
// Atomic because counting objects live on reading threads while count is asked from elsewhere.
std::atomic<int> readsRunning{0};
} // namespace

ScanReadRunning::ScanReadRunning() {
    ++readsRunning;
}

ScanReadRunning::~ScanReadRunning() {
    --readsRunning;
}

int ScanReadRunning::count() {
    return readsRunning;
}

PendingScanOptions::PendingScanOptions(std::string device, std::optional<ScanSettings> remembered)
    : device_(std::move(device)), remembered_(std::move(remembered)) {}

void PendingScanOptions::whenDone(std::function<void()> done) {
    listener_ = std::move(done);
    // A listener set after finish runs at once, so a dialog opened late still gets the options.
    if (done_ && listener_)
        listener_();
}

void PendingScanOptions::wait() {
    if (done_)
        return;
    QEventLoop loop;
    whenDone([&loop] { loop.quit(); });
    // Runs events until finish calls the listener; listener_ is cleared afterwards since it refers
    // to this local loop.
    loop.exec();
    listener_ = nullptr;
}

bool PendingScanOptions::read(ScanChoices& choices, ScanSettings& settings) const {
    if (!done_ || !ok_)
        return false;
    choices = choices_;
    settings = start_;
    return true;
}

void PendingScanOptions::finish(bool ok, const ScanChoices& choices, const ScanSettings& current) {
    done_ = true;
    ok_ = ok;
    choices_ = choices;
    // Remembered settings, when present, replace those the device reports as current.
    start_ = remembered_.value_or(current);
    // The listener may replace or drop itself while it runs.
    if (std::function<void()> listener = listener_)
        listener();
}

} // namespace pm
