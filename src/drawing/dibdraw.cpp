/*
 * Draws a picture's source rectangle into a destination rectangle on a device. drawdib first clips
 * the source to the picture and shrinks the destination in proportion. It then takes one of three
 * paths: a halftoned copy for 24-bit pictures on palette screens, nearest-neighbour scaling
 * straight into the device's 32-bit surface, or a chain of device calls that ends in error
 * messages. Source y counts rows up from the bottom of the picture, matching its bottom-up rows.
 */
#include "drawing/dibdraw.h"

#include "acquire/rasterio.h"
#include "drawing/view.h"
#include "model/services.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pm {

namespace {

// The alpha byte is set to 0xFF so the surface pixel is opaque.
std::uint32_t opaque(std::uint32_t rgb) {
    return 0xFF000000u | rgb;
}

// The picture's colour table as surface pixels.
std::vector<std::uint32_t> paletteColours(const dib& d) {
    // There are always 256 entries, so any byte read from the pixels is a valid index; entries
    // past the colour table stay opaque black.
    std::vector<std::uint32_t> colours(256, 0xFF000000u);
    const std::uint8_t* e = dibPalette(d);
    for (int i = 0; e && i < dibPaletteEntries(d); ++i)
        colours[std::size_t(i)] =
            opaque(std::uint32_t(e[4 * i]) | std::uint32_t(e[4 * i + 1]) << 8 |
                   std::uint32_t(e[4 * i + 2]) << 16);
    return colours;
}

// The source row for a source index s counted from the top, or null outside the picture.
const std::uint8_t* sourceRow(const dib& d, std::int64_t s) {
    const std::int64_t height = dibheight(d);
    // Rows are stored bottom-up: with height 100, s = 0 is memory row 99.
    if (s < 0 || s > height - 1)
        return nullptr;
    return d.poi + std::size_t(height - 1 - s) * std::size_t(d.bytew);
}

} // namespace

void scaleIntoSurface(const PixelSurface& surf, int x, int y, int dw, int dh, const dib& d, int sx,
                      int sy, int sw, int sh) {
    // A missing picture, an empty rectangle or a surface with no pixels draws nothing.
    if (!d.poi || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !surf.pixels)
        return;
    const int width = dibwidth(d);
    const int height = dibheight(d);
    const int bits = dibbitcount(d);
    // Only the destination columns and rows that land on the surface are computed; the visible
    // result is the same as scaling the whole rectangle.
    const int i0 = std::max(0, -x);
    // The 64-bit minimum avoids overflow. With surface width 800, x = 750 and dw = 100, columns 0
    // to 49 are computed.
    const int i1 = int(std::min<std::int64_t>(dw, std::int64_t(surf.width) - x));
    const int r0 = std::max(0, -y);
    const int r1 = int(std::min<std::int64_t>(dh, std::int64_t(surf.height) - y));
    if (i0 >= i1 || r0 >= r1)
        return;

    // Column map, once: source column of each visible destination column (-1 outside).
    std::vector<int> cols(std::size_t(i1 - i0));
    for (int i = i0; i < i1; ++i) {
        // Nearest neighbour, truncating: sx = 0, sw = 10, dw = 20 sends column 5 to source column
        // 2.
        const std::int64_t c = sx + std::int64_t(sw) * i / dw;
        cols[std::size_t(i - i0)] = c >= 0 && c < width ? int(c) : -1;
    }
    // For true colour: the byte offset of each column inside the picture, and the run of
    // columns inside it (the map only grows, so the columns outside lie at its two ends).
    std::vector<std::uint32_t> offsets;
    std::size_t inFrom = 0, inTo = 0, wideTo = 0;
    if (bits == 24) {
        offsets.resize(cols.size());
        inFrom = cols.size();
        for (std::size_t k = 0; k < cols.size(); ++k) {
            if (cols[k] < 0)
                continue;
            offsets[k] = 3 * std::uint32_t(cols[k]);
            inFrom = std::min(inFrom, k);
            inTo = k + 1;
            // A four-byte read is used only while it stays inside the row. Width 5 gives bytew 16,
            // and column 4 at offset 12 ends exactly at 16. With width 4 (bytew 12), column 3 at
            // offset 9 would read past the row, so that column is read byte by byte.
            if (std::size_t(offsets[k]) + 4 <= std::size_t(d.bytew))
                wideTo = k + 1;
        }
        // With no column inside the picture, inFrom is n and inTo 0. Raising inTo to inFrom
        // empties both pixel loops, so the two fills cover the row in black.
        inTo = std::max(inTo, inFrom);
        wideTo = std::clamp(wideTo, inFrom, inTo);
    }
    const std::vector<std::uint32_t> palette =
        bits <= 8 ? paletteColours(d) : std::vector<std::uint32_t>();
    // Rows outside the picture take palette entry 0 for palette pictures and black otherwise.
    const std::uint32_t empty = bits == 24 ? 0xFF000000u : (bits <= 8 ? palette[0] : 0xFF000000u);

    // t0 is the top row of the source rectangle counted from the top: height 100, sy 10, sh 20
    // gives 70, so destination row 0 reads source row 70.
    const std::int64_t t0 = std::int64_t(height) - sy - sh;
    std::int64_t lastRow = -1;
    std::uint32_t* lastDst = nullptr;
    for (int r = r0; r < r1; ++r) {
        const std::int64_t s = t0 + std::int64_t(sh) * r / dh;
        std::uint32_t* dst = surf.row(y + r) + x + i0;
        // When enlarging, consecutive destination rows map to one source row, so the previous
        // output row is copied instead of being converted again.
        if (lastDst && s == lastRow) { // the same source row: reuse what was just written
            std::memcpy(dst, lastDst, cols.size() * sizeof(std::uint32_t));
            continue;
        }
        const std::uint8_t* src = sourceRow(d, s);
        if (!src) {
            std::fill(dst, dst + cols.size(), empty);
        } else {
            const std::size_t n = cols.size();
            switch (bits) {
            case 24: {
                // Columns left and right of the picture stay black; in between each pixel is
                // one four-byte read (blue, green, red and the next byte, which the opaque
                // alpha covers), except where the fourth byte would pass the row's end.
                std::fill(dst, dst + inFrom, 0xFF000000u);
                for (std::size_t k = inFrom; k < wideTo; ++k) {
                    std::uint32_t v;
                    std::memcpy(&v, src + offsets[k], 4);
                    dst[k] = 0xFF000000u | v;
                }
                for (std::size_t k = wideTo; k < inTo; ++k) {
                    const std::uint8_t* p = src + offsets[k];
                    dst[k] =
                        0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                }
                std::fill(dst + inTo, dst + n, 0xFF000000u);
                break;
            }
            case 8:
                for (std::size_t k = 0; k < n; ++k)
                    dst[k] = cols[k] < 0 ? palette[0] : palette[src[cols[k]]];
                break;
            case 4:
                for (std::size_t k = 0; k < n; ++k) {
                    const int c = cols[k];
                    dst[k] = c < 0 ? palette[0]
                                   : palette[(c & 1) ? src[c >> 1] & 0x0F : src[c >> 1] >> 4];
                }
                break;
            case 1:
                for (std::size_t k = 0; k < n; ++k) {
                    const int c = cols[k];
                    // The leftmost pixel is bit 7: column 10 is byte 1 shifted right by 5.
                    dst[k] = c < 0 ? palette[0] : palette[src[c >> 3] >> (7 - (c & 7)) & 1];
                }
                break;
            default:
                std::fill(dst, dst + n, empty);
                break;
            }
        }
        lastRow = s;
        lastDst = dst;
    }
}

namespace {

// Resamples the source rectangle to dw x dh for devices that take bitmaps directly.
void resample(dib& out, const dib& d, int dw, int dh, int sx, int sy, int sw, int sh) {
    const int bits = dibbitcount(d);
    // Palette pictures pass their info block, so the copy receives the same colour table.
    const int entries = bits <= 8 ? 1 << bits : 0;
    newdib(out, dw, dh, bits, entries ? d.pmi : nullptr, entries);
    if (!out.poi)
        return;
    for (int j = 0; j < dh; ++j) { // rows from the bottom
        // The ends match: with sh 10 and dh 4, rows 0 and 3 take sy and sy + 9, and row 1 takes sy
        // + 3. With dh 1, only sy is taken.
        const std::int64_t srow = dh > 1 ? sy + std::int64_t(sh - 1) * j / (dh - 1) : sy;
        // srow counts from the bottom, matching the memory order, so it addresses the row
        // directly.
        const std::uint8_t* src = d.poi + std::size_t(srow) * std::size_t(d.bytew);
        std::uint8_t* dst = out.poi + std::size_t(j) * std::size_t(out.bytew);
        for (int i = 0; i < dw; ++i) {
            const std::int64_t sc = dw > 1 ? sx + std::int64_t(sw - 1) * i / (dw - 1) : sx;
            switch (bits) {
            case 1: // through the pixel access, y counted from the top
                // 1-bit pixels are copied through getpixel and setpixel, whose y counts from the
                // top; hence both rows are flipped.
                setpixel(out, i, dh - 1 - j, getpixel(d, int(sc), dibheight(d) - 1 - int(srow)));
                break;
            case 4: {
                const std::uint8_t b = src[sc >> 1];
                const std::uint8_t v = (sc & 1) ? b & 0x0F : b >> 4;
                // The nibble is ORed in, so the two pixels that share a byte are combined; an even
                // i goes into the high nibble.
                dst[i >> 1] |= (i & 1) ? v : std::uint8_t(v << 4);
                break;
            }
            case 8:
                dst[i] = src[sc];
                break;
            case 24:
                std::memcpy(dst + 3 * std::size_t(i), src + 3 * std::size_t(sc), 3);
                break;
            default:
                break;
            }
        }
    }
}

void deviceChain(DibDevice& dev, int x, int y, int dw, int dh, const dib& d, int sx, int sy, int sw,
                 int sh, RasterOp rop, MessageService* messages) {
    // A device that stretches the bits itself ends the chain here.
    if (dev.stretchDIBits(x, y, dw, dh, d, sx, sy, sw, sh, rop))
        return;
    // Next, a copy resampled to exactly dw x dh is set without scaling. The copy is freed whether
    // or not the device accepted it.
    if (dev.canTakeDibs()) {
        dib copy;
        resample(copy, d, dw, dh, sx, sy, sw, sh);
        const bool ok = copy.poi && dev.setDIBitsToDevice(x, y, copy);
        deldib(copy);
        if (ok)
            return;
    }
    auto say = [messages](const char16_t* text) {
        if (messages)
            messages->show(text, u"", MsgIcon::None);
    };
    // This is the last resort. Each failure shows its message, and nothing is shown when messages
    // is null.
    switch (dev.blitThroughBitmap(x, y, dw, dh, d, sx, sy, sw, sh, rop)) {
    case DibDevice::BitmapResult::Ok:
        break;
    case DibDevice::BitmapResult::NoBitmap:
        say(u"Could not create bitmap.");
        break;
    case DibDevice::BitmapResult::NoSetBits:
        say(u"The device does not support the Funtkion setdibits!");
        break;
    case DibDevice::BitmapResult::NoStretch:
        say(u"The device does not support the function StretchBlt!");
        break;
    }
}

} // namespace

void drawdib(DibDevice& device, int x, int y, int dw, int dh, const dib& d, int sx, int sy, int sw,
             int sh, bool halftone, RasterOp rop, MessageService* messages) {
    if (!d.pmi || !d.poi || sw <= 0 || sh <= 0)
        return;
    const int width = dibwidth(d);
    const int height = dibheight(d);
    // Clip the source to the picture; the destination follows in proportion.
    if (sx + sw > width) {
        const int k = width - sx;
        dw = int(R(double(dw) * k / sw));
        sw = k;
    }
    // Rows below the bottom of the picture are dropped. They form the lower part of the
    // destination, so only dh shrinks and y stays.
    if (sy < 0) {
        dh = int(R(double(dh) * (sh + sy) / sh));
        sh = sh + sy;
        sy = 0;
    }
    // Rows above the top are dropped from the top of the destination, so y moves down: height 100,
    // sy 90, sh 20, dh 40 gives k = 10 and t = 20, so y grows by 20.
    if (sy + sh > height) {
        const int k = height - sy;
        const int t = int(R(double(dh) * k / sh));
        y += dh - t;
        dh = t;
        sh = k;
    }
    // A left overhang is removed from the destination's left, so x moves right by the width
    // removed.
    if (sx < 0) {
        const int t = int(R(double(dw) * (sw + sx) / sw));
        x += dw - t;
        dw = t;
        sw = sw + sx;
        sx = 0;
    }
    // Clipping can leave nothing to draw.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;

    const int bits = dibbitcount(d);
    if (bits == 24 && halftone && device.screenBits() <= 8) {
        dib copy;
        // When shrinking, the whole picture is halftoned at the destination scale. Width 200, sw
        // 100, dw 50 gives cw = 100. The source corner is then scaled into the copy and a dw x dh
        // area is drawn.
        if (dw < sw || dh < sh) {
            const int cw = int(R(double(width) * dw / sw));
            const int ch = int(R(double(height) * dh / sh));
            DIBHalftoneDIBXY(copy, d, std::max(cw, 1), std::max(ch, 1));
            if (copy.poi)
                device.stretchDIBits(x, y, dw, dh, copy,
                                     int(R(double(dibwidth(copy)) * sx / width)),
                                     int(R(double(dibheight(copy)) * sy / height)), dw, dh, rop);
        } else {
            DIBHalftoneDIB(copy, d);
            if (copy.poi)
                device.stretchDIBits(x, y, dw, dh, copy, sx, sy, sw, sh, rop);
        }
        deldib(copy);
        return;
    }
    // Only 24- and 8-bit pictures go straight into a screen surface; raster printers and every
    // other bit count go through the device chain.
    if ((bits == 24 || bits == 8) && !device.isRasterPrinter() && device.surface()) {
        scaleIntoSurface(*device.surface(), x, y, dw, dh, d, sx, sy, sw, sh);
        return;
    }
    deviceChain(device, x, y, dw, dh, d, sx, sy, sw, sh, rop, messages);
}

} // namespace pm
