#pragma once
// Decoding picture files into picture records. BMP, PNG, JPEG, GIF, TIFF, WebP and PNM have
// decoders of their own that write every row once, straight into the record's rows and in its
// own pixel order; no second full copy of the picture is held. Other formats the installed Qt
// image readers know go through Qt.
//
// Every decoder first reads the file's header into a PictureInfo (size, depth, resolution), so
// a caller can ask before a large picture is decoded, and a picture that does not decode
// completely is refused: no grey filler, no half picture. The libraries' own warnings never
// reach standard error.

#include "drawing/dib.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pm {

// Pictures above this many pixels are only opened when the user says so.
constexpr std::int64_t kLargePicturePixels = 250LL * 1000 * 1000;

enum class PictureFormat { Unknown, Bmp, Png, Jpeg, Gif, Tiff, WebP, Pnm, Other };

struct PictureInfo {
    PictureFormat format = PictureFormat::Unknown;
    // As the picture will stand: an orientation mark (EXIF, TIFF) is applied.
    int width = 0;
    int height = 0;
    int bits = 0; // bits per pixel of the picture record it becomes: 1, 4, 8 or 24
    // The file's resolution in pixels per metre; 0 when the file does not give one.
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;

    std::int64_t pixels() const { return std::int64_t(width) * height; }
    // The memory the picture record takes.
    std::uint64_t bytes() const;
};

enum class DecodeStatus {
    Ok,
    CannotOpen,  // the file cannot be read at all
    NotAPicture, // no format we read, or a header that makes no sense
    Incomplete,  // damaged or cut short: the picture would not be whole
    TooLarge,    // more pixels than the caller allows
    NoMemory,
    Cancelled,
};

// Told the share of the work done, from 0 to 1, now and then; returning false cancels.
using DecodeProgress = std::function<bool(double done)>;

struct DecodeOptions {
    std::int64_t maxPixels = 600LL * 1000 * 1000;
    DecodeProgress progress;
};

// The resolution a file states, as the picture header keeps it; none unless it gives both.
inline PixelsPerMetre resolutionOf(const PictureInfo& info) {
    if (info.xPixelsPerMetre <= 0 || info.yPixelsPerMetre <= 0)
        return {};
    return {info.xPixelsPerMetre, info.yPixelsPerMetre};
}

// Reads only as much as the header needs.
DecodeStatus probePicture(const std::string& fileName, PictureInfo& info);

// On anything but Ok, `out` holds no picture (poi and pmi null). `info`, when given, receives
// the header as probePicture gives it.
DecodeStatus decodePicture(const std::string& fileName, dib& out, const DecodeOptions& options = {},
                           PictureInfo* info = nullptr);

// The same for bytes in memory (tests and fuzzing); formats that only Qt reads are not tried.
DecodeStatus decodePictureBytes(const std::uint8_t* data, std::size_t size, dib& out,
                                const DecodeOptions& options = {}, PictureInfo* info = nullptr);

} // namespace pm
