/*
 * Drives scanners through the SANE library. SaneSession brackets sane_init and sane_exit; while it
 * lives, scanners lists devices, scanChoices opens one to read its modes, resolutions and area,
 * and scanPage opens one, applies settings, and reads one frame or three single-colour frames. A
 * Handle holds each open device, so every return path cancels and closes it. readFrame collects a
 * frame's bytes whole, and framesToDib turns gray, line-art, RGB or separate red, green and blue
 * frames into a 1-, 8- or 24-bit picture. Options are looked up by name among the active ones, and
 * setting them is best effort.
 */
#include "acquire/sanescan.h"

#include "acquire/rasterio.h"
#include "model/units.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace pm {

SaneSession::SaneSession() {
    SANE_Int version = 0;
    // ok_ records whether the library started. sane_exit is called only then, and scanners returns
    // nothing without it.
    ok_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

SaneSession::~SaneSession() {
    if (ok_)
        sane_exit();
}

std::vector<ScannerInfo> SaneSession::scanners() {
    std::vector<ScannerInfo> out;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones. The list belongs to SANE and ends
    // at a null entry, so its strings are copied out.
    if (!ok_ || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return out;
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        // The name is what sane_open takes; the label reads "vendor model (type)", with any absent
        // part left empty.
        out.push_back({d->name, std::string(d->vendor ? d->vendor : "") + " " +
                                    (d->model ? d->model : "") + " (" + (d->type ? d->type : "") +
                                    ")"});
    }
    return out;
}

namespace {

// Owns an open device and stops any scan before closing it. Callers reset h to null when sane_open
// fails, so nothing is closed that was never opened.
struct Handle {
    SANE_Handle h = nullptr;
    ~Handle() {
        if (h) {
            sane_cancel(h);
            sane_close(h);
        }
    }
};

// Any frame format other than RGB and the three single colours is taken as gray.
ScanFrame::Format formatOf(SANE_Frame f) {
    switch (f) {
    case SANE_FRAME_RGB:
        return ScanFrame::Rgb;
    case SANE_FRAME_RED:
        return ScanFrame::Red;
    case SANE_FRAME_GREEN:
        return ScanFrame::Green;
    case SANE_FRAME_BLUE:
        return ScanFrame::Blue;
    default:
        return ScanFrame::Gray;
    }
}

// One frame read whole: SANE may not know the number of lines in advance.
ScanStatus readFrame(SANE_Handle h, ScanFrame& f, bool& last,
                     const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                     double done, double share, std::string& error) {
    // sane_start begins one frame; a cancel the device already knows of is reported as Cancelled
    // rather than Failed.
    SANE_Status s = sane_start(h);
    if (s != SANE_STATUS_GOOD) {
        error = sane_strstatus(s);
        return s == SANE_STATUS_CANCELLED ? ScanStatus::Cancelled : ScanStatus::Failed;
    }
    SANE_Parameters p{};
    if ((s = sane_get_parameters(h, &p)) != SANE_STATUS_GOOD) {
        error = sane_strstatus(s);
        return ScanStatus::Failed;
    }
    f.format = formatOf(p.format);
    f.depth = p.depth;
    f.pixelsPerLine = p.pixels_per_line;
    f.bytesPerLine = p.bytes_per_line;
    last = p.last_frame;
    // SANE reports lines as -1 when unknown. Then expected is 0, nothing is reserved and no
    // progress is reported for this frame.
    const std::size_t expected = p.lines > 0 && p.bytes_per_line > 0
                                     ? std::size_t(p.lines) * std::size_t(p.bytes_per_line)
                                     : 0;
    f.bytes.reserve(expected);
    std::vector<unsigned char> buf(65536);
    for (;;) {
        // Cancellation is checked between reads, so at most every 64 KiB, and sane_cancel stops
        // the device before returning.
        if (cancel) {
            sane_cancel(h);
            return ScanStatus::Cancelled;
        }
        SANE_Int n = 0;
        s = sane_read(h, buf.data(), SANE_Int(buf.size()), &n);
        if (s == SANE_STATUS_EOF)
            break;
        if (s != SANE_STATUS_GOOD) {
            error = sane_strstatus(s);
            return s == SANE_STATUS_CANCELLED ? ScanStatus::Cancelled : ScanStatus::Failed;
        }
        // Only the n bytes the device actually delivered are appended.
        f.bytes.insert(f.bytes.end(), buf.begin(), buf.begin() + n);
        // Progress runs from done to done + share: with done 1/3, share 1/3 and half the expected
        // bytes read, it reports 0.5.
        if (progress && expected)
            progress(done + share * std::min(1.0, double(f.bytes.size()) / double(expected)));
    }
    return ScanStatus::Ok;
}

// Sample k of a line as 8 bits (16-bit samples come in the host's byte order).
unsigned char sample8(const unsigned char* line, int k, int depth) {
    // A 16-bit sample keeps its high byte, so 0xABCD becomes 0xAB; an 8-bit sample is taken as it
    // is.
    if (depth == 16) {
        std::uint16_t v;
        std::memcpy(&v, line + 2 * k, 2);
        return static_cast<unsigned char>(v >> 8);
    }
    return line[k];
}

} // namespace

// On any failure out stays empty and error says why. Only the first frame decides size, depth and
// layout; the other frames only supply colour channels.
bool framesToDib(const std::vector<ScanFrame>& frames, dib& out, std::string& error) {
    out = dib{};
    if (frames.empty()) {
        error = "the scanner sent no picture";
        return false;
    }
    const ScanFrame& p = frames.front();
    const int w = p.pixelsPerLine, bpl = p.bytesPerLine;
    // Height comes from the bytes actually received in the first frame, not from the announced
    // line count, and a partial last line is dropped.
    const int h = bpl > 0 ? int(p.bytes.size() / std::size_t(bpl)) : 0;
    const bool colour = p.format != ScanFrame::Gray;
    // The bytes one line must hold. For 100 pixels: RGB at 8 bits needs 300, gray at 1 bit needs
    // 13, and a single-colour frame needs w * depth/8.
    const int needed = colour && p.format == ScanFrame::Rgb ? 3 * w * (p.depth / 8)
                       : p.depth == 1                       ? (w + 7) / 8
                                                            : w * (p.depth / 8);
    // Only depths 1, 8 and 16 are taken, and 1 bit only for gray (line art).
    if (w <= 0 || h <= 0 || bpl < needed || (p.depth != 1 && p.depth != 8 && p.depth != 16) ||
        (colour && p.depth == 1)) {
        error = "the scanner sent no picture of a kind that can be taken";
        return false;
    }
    if (!colour && p.depth == 1) {
        // Entry 0 is white (all 255) and entry 1 black (left zero). SANE line art packs the
        // leftmost pixel in the high bit, as the 1-bit picture does, so rows are copied whole
        // below.
        std::uint8_t info[kInfoHeaderSize + 8] = {};
        std::memset(info + kInfoHeaderSize, 255, 3); // 0 is white, 1 black, as line art comes
        newdib(out, w, h, 1, info, 2);
    } else if (!colour) {
        // An identity gray table: entry i is gray level i.
        std::uint8_t info[kInfoHeaderSize + 1024] = {};
        for (int i = 0; i < 256; ++i)
            std::memset(info + kInfoHeaderSize + 4 * i, i, 3);
        newdib(out, w, h, 8, info, 256);
    } else {
        newdib(out, w, h, 24, nullptr, 0);
    }
    // newdib also fails for more than kMaxDibPixels pixels, not only when memory runs short.
    if (!out.poi) {
        error = "not enough memory for the scan";
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const unsigned char* line = p.bytes.data() + std::size_t(y) * std::size_t(bpl);
        std::uint8_t* dst = dibRowFromTop(out, y);
        if (!colour && p.depth == 1) {
            std::memcpy(dst, line, std::size_t((w + 7) / 8));
        } else if (!colour) {
            for (int x = 0; x < w; ++x)
                dst[x] = sample8(line, x, p.depth);
        } else {
            for (int x = 0; x < w; ++x) {
                unsigned char rgb[3] = {0, 0, 0};
                if (p.format == ScanFrame::Rgb) {
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = sample8(line, 3 * x + c, p.depth);
                } else {
                    // Separate frames: each fills the channel its format names (red 0, green 1,
                    // anything else 2). A frame too short for this row, or with lines too short,
                    // leaves its channel 0.
                    for (const ScanFrame& f : frames) {
                        const int c = f.format == ScanFrame::Red     ? 0
                                      : f.format == ScanFrame::Green ? 1
                                                                     : 2;
                        const std::size_t at = std::size_t(y) * std::size_t(f.bytesPerLine);
                        if (f.bytesPerLine >= w * (f.depth / 8) &&
                            at + std::size_t(f.bytesPerLine) <= f.bytes.size())
                            rgb[c] = sample8(f.bytes.data() + at, x, f.depth);
                    }
                }
                // Written blue, green, red, the byte order of 24-bit pixels.
                dst[3 * x] = rgb[2];
                dst[3 * x + 1] = rgb[1];
                dst[3 * x + 2] = rgb[0];
            }
        }
    }
    return true;
}

namespace {

// The resolution the device scanned at, in dpi, from its options: one resolution, or one across
// and one down; 0 for none.
double optionDpi(SANE_Handle h, const char* name) {
    // Option 0 is the option count, so options start at 1 and run until SANE returns null. Unlike
    // findOption, this accepts active options that cannot be set, and reads only single-word whole
    // or fixed-point numbers.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d)
            return 0;
        if (!d->name || std::strcmp(d->name, name) != 0 || !SANE_OPTION_IS_ACTIVE(d->cap) ||
            d->size != SANE_Int(sizeof(SANE_Word)) ||
            (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
            continue;
        SANE_Word w = 0;
        if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
            return 0;
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
    }
}

// The option of that name that can be read and set now; 0 for none.
SANE_Int findOption(SANE_Handle h, const char* name, const SANE_Option_Descriptor** out) {
    // Options that are inactive or read-only at the moment are passed over. 0 is safe to mean
    // none, since option 0 is never a named setting.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d)
            return 0;
        if (d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap) &&
            SANE_OPTION_IS_SETTABLE(d->cap)) {
            *out = d;
            return i;
        }
    }
}

// A number option (whole or fixed point) as a double; none when it is not one.
bool getNumber(SANE_Handle h, const char* name, double& v) {
    const SANE_Option_Descriptor* d = nullptr;
    const SANE_Int i = findOption(h, name, &d);
    if (!i || d->size != SANE_Int(sizeof(SANE_Word)) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return false;
    SANE_Word w = 0;
    if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return false;
    v = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
    return true;
}

void setNumber(SANE_Handle h, const char* name, double v) {
    const SANE_Option_Descriptor* d = nullptr;
    const SANE_Int i = findOption(h, name, &d);
    if (!i || d->size != SANE_Int(sizeof(SANE_Word)) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return;
    // Fixed-point values go through SANE_FIX; whole ones are rounded, so 299.6 becomes 300. The
    // device's answer is not checked, so it may round or refuse the value.
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(std::lround(v));
    sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
}

void setString(SANE_Handle h, const char* name, const std::string& v) {
    const SANE_Option_Descriptor* d = nullptr;
    const SANE_Int i = findOption(h, name, &d);
    if (!i || d->type != SANE_TYPE_STRING || d->size <= 0)
        return;
    // The buffer has the option's declared size with its last byte kept zero, so a longer string
    // is cut to size-1 characters and is always terminated.
    std::vector<char> buf(std::size_t(d->size), '\0');
    std::strncpy(buf.data(), v.c_str(), buf.size() - 1);
    sane_control_option(h, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr);
}

void applySettings(SANE_Handle h, const ScanSettings& s) {
    if (!s.mode.empty())
        setString(h, SANE_NAME_SCAN_MODE, s.mode);
    if (s.dpi > 0)
        setNumber(h, SANE_NAME_SCAN_RESOLUTION, s.dpi);
    // Only a rectangle of positive width and height is applied; otherwise the device keeps its
    // current area.
    if (s.right > s.left && s.bottom > s.top) {
        // The far corner first, so that the near one is never past it on the way.
        setNumber(h, SANE_NAME_SCAN_BR_X, s.right);
        setNumber(h, SANE_NAME_SCAN_BR_Y, s.bottom);
        setNumber(h, SANE_NAME_SCAN_TL_X, s.left);
        setNumber(h, SANE_NAME_SCAN_TL_Y, s.top);
        // The far corner is set once more because the first attempt could have been limited while
        // the old near corner still lay beyond it, for example when the new area lies wholly left
        // of the old one.
        setNumber(h, SANE_NAME_SCAN_BR_X, s.right);
        setNumber(h, SANE_NAME_SCAN_BR_Y, s.bottom);
    }
}

PixelsPerMetre scanResolution(SANE_Handle h) {
    // Separate across and down options win; the common resolution fills in whichever direction has
    // no option of its own.
    const double both = optionDpi(h, SANE_NAME_SCAN_RESOLUTION);
    const double x = optionDpi(h, SANE_NAME_SCAN_X_RESOLUTION);
    const double y = optionDpi(h, SANE_NAME_SCAN_Y_RESOLUTION);
    return {pixelsPerMetre(x > 0 ? x : both), pixelsPerMetre(y > 0 ? y : both)};
}

} // namespace

bool scanChoices(const std::string& device, ScanChoices& choices, ScanSettings& current,
                 std::string& error) {
    // Outputs are reset first, so on failure, or for options a device lacks, they stay empty or
    // zero.
    choices = {};
    current = {};
    Handle handle;
    const SANE_Status s = sane_open(device.c_str(), &handle.h);
    if (s != SANE_STATUS_GOOD) {
        error = sane_strstatus(s);
        handle.h = nullptr;
        return false;
    }
    const SANE_Option_Descriptor* d = nullptr;
    if (SANE_Int i = findOption(handle.h, SANE_NAME_SCAN_MODE, &d);
        i && d->type == SANE_TYPE_STRING && d->size > 0 &&
        d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const* m = d->constraint.string_list; m && *m; ++m)
            choices.modes.emplace_back(*m);
        // One byte longer than the option's size, so the value read stays terminated even if the
        // device fills the whole size.
        std::vector<char> buf(std::size_t(d->size) + 1, '\0');
        if (sane_control_option(handle.h, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) ==
            SANE_STATUS_GOOD)
            current.mode = buf.data();
    }
    if (findOption(handle.h, SANE_NAME_SCAN_RESOLUTION, &d) &&
        (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED)) {
        auto dpi = [&](SANE_Word w) {
            return d->type == SANE_TYPE_FIXED ? int(std::lround(SANE_UNFIX(w))) : int(w);
        };
        // In a SANE word list the first word is the count, and the values follow it.
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
                choices.resolutions.push_back(dpi(d->constraint.word_list[k]));
        } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            // A range minimum below 1 is raised to 1.
            choices.minDpi = std::max(1, dpi(d->constraint.range->min));
            choices.maxDpi = dpi(d->constraint.range->max);
        }
        double v = 0;
        if (getNumber(handle.h, SANE_NAME_SCAN_RESOLUTION, v))
            current.dpi = int(std::lround(v));
    }
    // This lambda reuses and overwrites d, the descriptor pointer shared by the steps above.
    auto rangeMax = [&](const char* name) {
        if (!findOption(handle.h, name, &d) || d->constraint_type != SANE_CONSTRAINT_RANGE ||
            !d->constraint.range)
            return 0.0;
        const SANE_Word w = d->constraint.range->max;
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
    };
    // The area is read only when its corners are in millimetres. The width and height offered are
    // the largest bottom-right coordinates, and any corner that cannot be read stays 0.
    if (findOption(handle.h, SANE_NAME_SCAN_BR_X, &d) && d->unit == SANE_UNIT_MM) {
        choices.width = rangeMax(SANE_NAME_SCAN_BR_X);
        choices.height = rangeMax(SANE_NAME_SCAN_BR_Y);
        getNumber(handle.h, SANE_NAME_SCAN_TL_X, current.left);
        getNumber(handle.h, SANE_NAME_SCAN_TL_Y, current.top);
        getNumber(handle.h, SANE_NAME_SCAN_BR_X, current.right);
        getNumber(handle.h, SANE_NAME_SCAN_BR_Y, current.bottom);
    }
    return true;
}

ScanStatus scanPage(const std::string& device, dib& out,
                    const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                    std::string& error) {
    // applySettings leaves the device's own settings wherever these defaults give an empty mode, a
    // dpi of 0 or less, or no rectangle of positive size.
    return scanPage(device, ScanSettings{}, out, progress, cancel, error);
}

ScanStatus scanPage(const std::string& device, const ScanSettings& settings, dib& out,
                    const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                    std::string& error) {
    out = dib{};
    Handle handle;
    SANE_Status s = sane_open(device.c_str(), &handle.h);
    if (s != SANE_STATUS_GOOD) {
        error = sane_strstatus(s);
        handle.h = nullptr;
        return ScanStatus::Failed;
    }
    // Settings are applied before the first sane_start, so they hold for every frame.
    applySettings(handle.h, settings);
    // One frame, or three for scanners that scan red, green and blue in turn.
    std::vector<ScanFrame> frames;
    // At most three passes; the loop stops at the frame SANE marks as last, and each pass starts
    // its progress at pass/3.
    for (int pass = 0; pass < 3; ++pass) {
        ScanFrame f;
        bool last = true;
        const ScanStatus st = readFrame(handle.h, f, last, progress, cancel, pass / 3.0,
                                        pass == 0 ? 1.0 : 1.0 / 3, error);
        // Any failure or cancellation returns at once; the Handle then cancels and closes the
        // device.
        if (st != ScanStatus::Ok)
            return st;
        frames.push_back(std::move(f));
        if (last)
            break;
    }
    // The resolution below is read from the still-open device after the scan, so it is the value
    // the device ended up using.
    if (!framesToDib(frames, out, error))
        return ScanStatus::Failed;
    // So that a plan scanned at 1 : 1 is calibrated from its drawing scale in one step.
    setDibResolution(out, scanResolution(handle.h));
    // The bar is completed here, since frames of unknown length reported no progress.
    if (progress)
        progress(1.0);
    return ScanStatus::Ok;
}

} // namespace pm
