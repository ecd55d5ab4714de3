#pragma once
// The project file's extension: what the program keeps beyond the fixed layout, after the label
// font, so that readers of the fixed layout (which stop after the font) still read the file.
//
//   "PMEX"                 4 bytes, the mark
//   length L               UInt32, the bytes of all chunks that follow; the file ends after them
//   chunks, each:
//     tag                  4 ASCII bytes
//     length n             UInt32
//     payload              n bytes
//     check                UInt32, CRC-32 (as in PNG and zlib) of tag and payload
//
// All numbers little-endian. A reader skips chunks whose tag it does not know. Chunks:
//
//   "SCAL"  the calibration: Double mas1, Double mas2, the unit name einh as a string (Int32
//           count of UTF-16 code units, then the code units, UTF-16LE)
//
// A project with nothing to keep here (the scale 1 : 1 "Pixel") has no extension at all, so its
// file is exactly the fixed layout.

#include "model/measure.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

struct ExtensionChunk {
    std::string tag; // 4 ASCII characters
    std::string payload;
};

// The extension for these chunks; empty for none.
std::string writeExtension(const std::vector<ExtensionChunk>& chunks);

enum class ExtensionRead {
    None,   // no bytes after the label font
    Ok,     // read; `chunks` holds every chunk in file order
    Damaged // not an extension, cut short or altered; `chunks` is empty
};
ExtensionRead readExtension(std::string_view bytes, std::vector<ExtensionChunk>& chunks);

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// The calibration chunk and back; a payload of the wrong length, a zero or a value that is not
// a number is refused.
ExtensionChunk scaleChunk(const Scale& scale);
bool readScaleChunk(const ExtensionChunk& chunk, Scale& out);

// The start: 1 : 1 in the unit the program names "Pixel" (in the current language or German).
bool isDefaultScale(const Scale& scale, std::u16string_view defaultUnit);

// What the program keeps in the extension.
struct ProjectExtension {
    std::optional<Scale> scale;
    // Every chunk read, in file order, those of later versions among them: a save writes them
    // back as they came, since what a later version stored there is still the user's work.
    std::vector<ExtensionChunk> chunks;
};

// The extension for a document with this scale, written over the chunks `kept` that its project
// came with: the calibration chunk where it stood (appended when there was none, left out for
// the default scale), every other chunk in its place and byte for byte. Empty when nothing is
// left to keep.
std::string projectExtension(const Scale& scale, std::u16string_view defaultUnit,
                             const std::vector<ExtensionChunk>& kept = {});
// Reads what the program knows. An extension that is cut short or altered gives nothing; one
// whose calibration chunk is unusable is damaged too, gives no scale but still gives its chunks,
// so the others survive the next save.
ExtensionRead readProjectExtension(std::string_view bytes, ProjectExtension& out);

} // namespace pm
