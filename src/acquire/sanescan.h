#pragma once
// Scanning through SANE: the scanners the system knows, and one page from one of them as a
// picture record (24 bits for colour, 8 for grey, 1 for line art).

#include "drawing/dib.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace pm {

struct ScannerInfo {
    std::string name;  // what SANE opens
    std::string label; // vendor, model and type, for people
};

// Starts SANE for the life of the object (SANE is one per process).
class SaneSession {
public:
    SaneSession();
    ~SaneSession();
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;
    bool ok() const { return ok_; }
    std::vector<ScannerInfo> scanners();

private:
    bool ok_ = false;
};

enum class ScanStatus { Ok, Cancelled, Failed };

// What a device offers before a scan, from its SANE options.
struct ScanChoices {
    std::vector<std::string> modes; // as the device names them ("Color", "Gray", "Lineart")
    std::vector<int> resolutions;   // the dpi it takes, or else
    int minDpi = 0, maxDpi = 0;     // a range of them (0: no resolution option)
    double width = 0, height = 0;   // the largest area in millimetres (0: no area options)
};

// The settings of one scan; empty or 0 leaves the device's own.
struct ScanSettings {
    std::string mode;
    int dpi = 0;
    // The area in millimetres from the top left corner of the glass; right 0: the whole.
    double left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ScanSettings&, const ScanSettings&) = default;
};

// The choices of `device` and the settings it holds now; false with `error` on failure.
bool scanChoices(const std::string& device, ScanChoices& choices, ScanSettings& current,
                 std::string& error);

// One frame as SANE delivers it: its format (grey, RGB, or one of red, green, blue), sample
// depth, geometry and bytes.
struct ScanFrame {
    enum Format { Gray, Rgb, Red, Green, Blue } format = Gray;
    int depth = 8;
    int pixelsPerLine = 0;
    int bytesPerLine = 0;
    std::vector<unsigned char> bytes;
};

// The frames of one page as a picture: 24 bits for colour (one RGB frame, or three passes),
// 8 for grey, 1 for line art. False with `error` set when they make no picture.
bool framesToDib(const std::vector<ScanFrame>& frames, dib& out, std::string& error);

// Scans one page; `progress` gets the fraction read so far (from the scanning thread);
// setting `cancel` stops the scan. On failure `error` says why.
ScanStatus scanPage(const std::string& device, dib& out,
                    const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                    std::string& error);
// The same with the settings applied first (those the device does not take are left out).
ScanStatus scanPage(const std::string& device, const ScanSettings& settings, dib& out,
                    const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                    std::string& error);

} // namespace pm
