#pragma once
// The options of a scanner while they are read on the scanning thread: the settings dialog
// waits for them without holding the window, and a read left by a cancelled dialog is met again
// by the next one instead of asking the device twice at once.

#include "acquire/sanescan.h"
#include "model/services.h"

#include <functional>
#include <optional>
#include <string>

namespace pm {

// Counts a thread that reads options while it runs: a window that goes does not wait for a
// device that does not answer, and tests wait until such a thread has ended.
class ScanReadRunning {
public:
    ScanReadRunning();
    ~ScanReadRunning();
    ScanReadRunning(const ScanReadRunning&) = delete;
    ScanReadRunning& operator=(const ScanReadRunning&) = delete;
    static int count();
};

class PendingScanOptions final : public ScanOptionsPending {
public:
    // `remembered`: the settings the user chose last for this device, which win over those the
    // device holds.
    PendingScanOptions(std::string device, std::optional<ScanSettings> remembered);

    const std::string& device() const { return device_; }
    bool done() const { return done_; }

    void whenDone(std::function<void()> done) override;
    void wait() override;
    bool read(ScanChoices& choices, ScanSettings& settings) const override;

    // On the window's thread, with what the scanning thread read.
    void finish(bool ok, const ScanChoices& choices, const ScanSettings& current);

private:
    std::string device_;
    std::optional<ScanSettings> remembered_;
    bool done_ = false, ok_ = false;
    ScanChoices choices_;
    ScanSettings start_;
    std::function<void()> listener_;
};

} // namespace pm
