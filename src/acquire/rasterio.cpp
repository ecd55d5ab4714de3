/*
 * Builds, reads and writes device-independent bitmaps, each kept as one allocated block holding
 * the info header, the colour table and the pixel rows, with pmi, pmih and poih at its start and
 * poi at the rows. newdib and newdibRows create such blocks. getpixel and setpixel find a row by
 * counting from the top through dibRowFromTop, then unpack the 1-, 4-, 8- or 24-bit layout.
 * getcolor adds the palette lookup, and the halftone functions use it to sample any source into a
 * fixed 252-colour palette with a 4x4 ordered dither. Functions that fill an out record reset it
 * first, so a failure leaves poi null.
 */
#include "acquire/rasterio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pm {

namespace {
// Header fields are written with memcpy in the host's byte order, so the offset needs no
// alignment.
void putI32(std::uint8_t* p, std::int32_t v) {
    std::memcpy(p, &v, 4);
}
void putU16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}

// The only depths newdibRows will build; any other depth makes it return an empty record.
bool validDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

// The halftone palette: 6 levels of red, 7 of green, 6 of blue (252 colours).
constexpr int kR = 6, kG = 7, kB = 6;
// Ordered-dither thresholds 0..15, indexed by the low two bits of y and x, so neighbouring pixels
// round the same fraction differently.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Example: value 200 with 6 levels gives scaled = 200*5*16/255 = 62, so level 3 with remainder 14.
// Thresholds 0..13 push it to level 4, while thresholds 14 and 15 keep it at 3. The min keeps the
// result at most levels-1.
std::uint8_t ditherLevel(int value, int levels, int threshold) {
    // value 0..255 to 0..levels-1, the fraction decided by the ordered-dither threshold.
    const int scaled = value * (levels - 1) * 16 / 255;
    int level = scaled / 16;
    if (scaled % 16 > threshold)
        ++level;
    return std::uint8_t(std::min(level, levels - 1));
}

void halftoneInto(dib& out, const dib& src, int width, int height) {
    // Zeroed so the table entries past the 252 filled stay black. newdib reads the colour table
    // from after the header's space, so the header bytes here are never used.
    std::uint8_t info[kInfoHeaderSize + 256 * 4] = {};
    for (int r = 0; r < kR; ++r)
        for (int g = 0; g < kG; ++g)
            for (int b = 0; b < kB; ++b) {
                // Entry index is (r*7 + g)*6 + b, matching the pixel value written below; r 5, g
                // 6, b 5 is entry 251. Entries are stored blue, green, red.
                std::uint8_t* e = info + kInfoHeaderSize + 4 * ((r * kG + g) * kB + b);
                e[0] = std::uint8_t(b * 255 / (kB - 1));
                e[1] = std::uint8_t(g * 255 / (kG - 1));
                e[2] = std::uint8_t(r * 255 / (kR - 1));
            }
    newdib(out, width, height, 8, info, kR * kG * kB);
    if (!out.poi)
        return;
    // Nearest-neighbour scaling: each output pixel takes the source pixel at x*sw/width,
    // y*sh/height, computed in 64 bits so the products cannot overflow. Shrinking 1000 columns to
    // 250, x 3 samples source column 12.
    const int sw = dibwidth(src), sh = dibheight(src);
    for (int y = 0; y < height; ++y) {
        const int sy = int(std::int64_t(y) * sh / height);
        std::uint8_t* row = dibRowFromTop(out, y);
        for (int x = 0; x < width; ++x) {
            const int sx = int(std::int64_t(x) * sw / width);
            const std::uint32_t c = getcolor(src, sx, sy);
            const int t = kBayer[y & 3][x & 3];
            // getcolor gives 0xRRGGBB, so red is bits 16..23 and blue is the low byte.
            const int r = ditherLevel(int(c >> 16 & 0xFF), kR, t);
            const int g = ditherLevel(int(c >> 8 & 0xFF), kG, t);
            const int b = ditherLevel(int(c & 0xFF), kB, t);
            row[x] = std::uint8_t((r * kG + g) * kB + b);
        }
    }
}
} // namespace

void newdib(dib& out, int width, int height, int bits, const std::uint8_t* colourInfo,
            int ncolors) {
    newdibRows(out, width, height, bits, colourInfo, ncolors, true);
}

void newdibRows(dib& out, int width, int height, int bits, const std::uint8_t* colourInfo,
                int ncolors, bool zeroed) {
    // Reset first, so every early return leaves poi null and nothing allocated.
    out = dib{};
    if (width <= 0 || height <= 0 || !validDepth(bits) ||
        std::int64_t(width) * height > kMaxDibPixels)
        return;
    const std::int64_t bytew = dibRowBytes(width, bits);
    // Palette depths get a full table of 2^bits entries (2, 16 or 256); 24-bit pictures have none.
    const int entries = bits <= 8 ? 1 << bits : 0;
    const std::size_t infoSize = kInfoHeaderSize + std::size_t(entries) * 4;
    const std::size_t rows = std::size_t(bytew) * std::size_t(height);
    // With calloc the whole block is zero. With malloc only the header and table are cleared
    // below, and the rows are left for the caller to overwrite.
    auto* block = static_cast<std::uint8_t*>(zeroed ? std::calloc(infoSize + rows, 1)
                                                    : std::malloc(infoSize + rows));
    if (!block)
        return;
    if (!zeroed)
        std::memset(block, 0, infoSize);
    // Info header fields: its own size, width, height, one plane, bit count, compression, byte
    // size of the rows, and at offset 32 the number of table entries.
    putI32(block + 0, kInfoHeaderSize);
    putI32(block + 4, width);
    putI32(block + 8, height);
    putU16(block + 12, 1);
    putU16(block + 14, std::uint16_t(bits));
    putI32(block + 16, 0); // no compression
    // The stored image size is 0 when the rows exceed what a signed 32-bit field holds.
    putI32(block + 20,
           rows <= std::size_t(std::numeric_limits<std::int32_t>::max()) ? std::int32_t(rows) : 0);
    putI32(block + 32, entries);
    // colourInfo is a whole info block: its table is read from after its header, and at most
    // `entries` entries are taken. For example, 2 colours for an 8-bit picture fill entries 0 and
    // 1 and leave the other 254 black.
    if (entries && colourInfo && ncolors > 0)
        std::memcpy(block + kInfoHeaderSize, colourInfo + kInfoHeaderSize,
                    std::size_t(std::min(ncolors, entries)) * 4);
    // The three header pointers all refer to the block's start; poi points past the colour table
    // into the same block.
    out.pmi = block;
    out.pmih = block;
    out.poih = block;
    out.poi = block + infoSize;
    out.bytew = std::int32_t(bytew);
}

// Takes the record by value and hands it to freedib, so the caller's copy must not be used
// afterwards.
void deldib(dib d) {
    freedib(d);
}

std::uint32_t getpixel(const dib& d, int x, int y) {
    if (!d.poi || x < 0 || y < 0 || x >= dibwidth(d) || y >= dibheight(d))
        return 0;
    const std::uint8_t* row = dibRowFromTop(d, y);
    // In 1-bit rows the leftmost pixel is the high bit, so x 10 is bit 5 of byte 1. In 4-bit rows
    // an even x is the high nibble.
    switch (dibbitcount(d)) {
    case 1:
        return row[x >> 3] >> (7 - (x & 7)) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8:
        return row[x];
    // 24-bit pixels are stored blue, green, red, so packing the bytes low to high yields 0xRRGGBB.
    case 24: {
        const std::uint8_t* p = row + std::size_t(x) * 3;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    }
    default:
        return 0;
    }
}

// Out-of-range coordinates and other depths are ignored. The value is cut to the depth, for
// example only its low bit for 1-bit pictures.
void setpixel(const dib& d, int x, int y, std::uint32_t value) {
    if (!d.poi || x < 0 || y < 0 || x >= dibwidth(d) || y >= dibheight(d))
        return;
    std::uint8_t* row = dibRowFromTop(d, y);
    switch (dibbitcount(d)) {
    case 1: {
        const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
        row[x >> 3] = (value & 1) ? row[x >> 3] | mask : row[x >> 3] & ~mask;
        break;
    }
    case 4: {
        std::uint8_t& b = row[x >> 1];
        b = (x & 1) ? std::uint8_t((b & 0xF0) | (value & 0x0F))
                    : std::uint8_t((b & 0x0F) | (value & 0x0F) << 4);
        break;
    }
    case 8:
        row[x] = std::uint8_t(value);
        break;
    case 24: {
        std::uint8_t* p = row + std::size_t(x) * 3;
        p[0] = std::uint8_t(value);
        p[1] = std::uint8_t(value >> 8);
        p[2] = std::uint8_t(value >> 16);
        break;
    }
    default:
        break;
    }
}

// Palette pictures are looked up in the colour table. An index at or past the entry count, or no
// table at all, gives black (0).
std::uint32_t getcolor(const dib& d, int x, int y) {
    const std::uint32_t v = getpixel(d, x, y);
    if (dibbitcount(d) == 24)
        return v;
    const std::uint8_t* e = dibPalette(d);
    if (!e || v >= std::uint32_t(dibPaletteEntries(d)))
        return 0;
    e += 4 * v;
    return std::uint32_t(e[0]) | std::uint32_t(e[1]) << 8 | std::uint32_t(e[2]) << 16;
}

void DIBHalftoneDIB(dib& out, const dib& src) {
    DIBHalftoneDIBXY(out, src, dibwidth(src), dibheight(src));
}

// An empty source or a non-positive size leaves poi null; any other width and height rescale the
// source.
void DIBHalftoneDIBXY(dib& out, const dib& src, int width, int height) {
    out = dib{};
    if (!src.poi || width <= 0 || height <= 0)
        return;
    halftoneInto(out, src, width, height);
}

} // namespace pm
