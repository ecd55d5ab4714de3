/*
 * Reads the fields of a picture's info block at fixed byte offsets and releases its memory blocks.
 * Each read goes through memcpy, so the block needs no alignment, and each getter returns 0 (or
 * null) when no picture is held.
 */
#include "drawing/dib.h"

#include <cstdlib>
#include <cstring>

namespace pm {

namespace {
std::int32_t readI32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

void freedib(dib& d) {
    // The pixel block may be the info block itself; comparing the two pointers keeps that one
    // block from being freed twice.
    if (d.poih && d.poih != d.pmih)
        std::free(d.poih);
    if (d.pmih)
        std::free(d.pmih);
    d.pmih = nullptr;
    d.pmi = nullptr;
    d.poih = nullptr;
    d.poi = nullptr;
}

int dibwidth(const dib& d) {
    return d.pmi ? readI32(d.pmi + 4) : 0;
}

int dibheight(const dib& d) {
    return d.pmi ? readI32(d.pmi + 8) : 0;
}

int dibbitcount(const dib& d) {
    if (!d.pmi)
        return 0;
    std::uint16_t bits;
    std::memcpy(&bits, d.pmi + 14, 2);
    return bits;
}

std::int64_t dibcolors(const dib& d) {
    const int bits = dibbitcount(d);
    // A shift of 63 or more would overflow 64 bits, so such counts give 0; 24 bits gives 16777216.
    return bits >= 63 ? 0 : std::int64_t(1) << bits;
}

int dibPaletteEntries(const dib& d) {
    const int bits = dibbitcount(d);
    return bits >= 1 && bits <= 8 ? 1 << bits : 0;
}

const std::uint8_t* dibPalette(const dib& d) {
    return d.pmi ? d.pmi + kInfoHeaderSize : nullptr;
}

PixelsPerMetre dibResolution(const dib& d) {
    if (!d.pmi)
        return {};
    const std::int32_t x = readI32(d.pmi + 24), y = readI32(d.pmi + 28);
    return {x > 0 ? x : 0, y > 0 ? y : 0};
}

void setDibResolution(dib& d, PixelsPerMetre ppm) {
    if (!d.pmi)
        return;
    std::memcpy(d.pmi + 24, &ppm.x, 4);
    std::memcpy(d.pmi + 28, &ppm.y, 4);
}

std::int64_t dibRowBytes(std::int64_t width, int bits) {
    // The limit keeps width * bits + 31 inside 64 bits. Width 5 at 24 bits: (120 + 31) / 32 = 4
    // words, so 16 bytes.
    if (width <= 0 || bits <= 0 || width > (std::int64_t(1) << 40) / bits)
        return -1;
    return (width * bits + 31) / 32 * 4;
}

} // namespace pm
