// BMP: the picture record's own layout, so uncompressed rows of 1, 4, 8 and 24 bits are read
// straight into the record's rows; 16 and 32 bits become 24 through one row; RLE runs are
// expanded into the rows.
#include "acquire/decodeio.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pm {

namespace {

// Compression codes as read from the info header; readHeader refuses any other value.
enum Compression { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// Turns one channel of a 16- or 32-bit pixel into 0..255: shift counts the zero bits below the
// mask, and max is the mask moved down by them.
struct Mask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    explicit Mask(std::uint32_t m = 0) : mask(m) {
        if (!m)
            return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        max = m;
    }
    // Rounds to the nearest step: with mask 0x7C00, shift is 10 and max 31, so a field of 16 gives
    // (16 * 255 + 15) / 31 = 132. With no mask it returns missing.
    int value(std::uint32_t px, int missing) const {
        if (!mask)
            return missing;
        const std::uint32_t v = (px & mask) >> shift;
        return int((std::uint64_t(v) * 255 + max / 2) / max);
    }
};

// Fields of the file and info headers; core marks the 12-byte header, whose colour entries are 3
// bytes instead of 4.
struct Header {
    std::uint32_t offBits = 0;
    std::uint32_t headerSize = 0;
    std::int32_t width = 0, height = 0;
    int bits = 0;
    std::uint32_t compression = kRgb;
    std::int32_t xppm = 0, yppm = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {};
    bool core = false;
};

// Reads the 14-byte file header and then the info header into a zeroed 124-byte buffer, so fields
// a short header lacks stay zero. A wrong signature or size gives NotAPicture, while a stream that
// ends gives Incomplete.
DecodeStatus readHeader(ByteSource& src, Header& h) {
    std::uint8_t fh[14];
    if (!src.readExact(fh, 14) || fh[0] != 'B' || fh[1] != 'M')
        return DecodeStatus::NotAPicture;
    h.offBits = le32(fh + 10);
    std::uint8_t ih[124] = {};
    if (!src.readExact(ih, 4))
        return DecodeStatus::Incomplete;
    h.headerSize = le32(ih);
    if (h.headerSize < 12 || h.headerSize > 124 || (h.headerSize > 12 && h.headerSize < 16))
        return DecodeStatus::NotAPicture;
    if (!src.readExact(ih + 4, h.headerSize - 4))
        return DecodeStatus::Incomplete;
    // The 12-byte header holds a 16-bit width and a signed 16-bit height.
    if (h.headerSize == 12) {
        h.core = true;
        h.width = le16(ih + 4);
        h.height = std::int16_t(le16(ih + 6));
        h.bits = le16(ih + 10);
    } else {
        h.width = std::int32_t(le32(ih + 4));
        h.height = std::int32_t(le32(ih + 8));
        h.bits = le16(ih + 14);
        // Each field is taken only when the header size covers it: a 40-byte header yields
        // compression, resolution and colorsUsed but no masks, which need 52.
        if (h.headerSize >= 20)
            h.compression = le32(ih + 16);
        if (h.headerSize >= 32) {
            h.xppm = std::int32_t(le32(ih + 24));
            h.yppm = std::int32_t(le32(ih + 28));
        }
        if (h.headerSize >= 36)
            h.colorsUsed = le32(ih + 32);
        if (h.headerSize >= 52)
            for (int i = 0; i < 3; ++i)
                h.masks[i] = le32(ih + 40 + 4 * i);
        if (h.headerSize >= 56)
            h.masks[3] = le32(ih + 52);
        // Masks after a plain 40-byte header.
        if (h.headerSize == 40 &&
            (h.compression == kBitfields || h.compression == kAlphaBitfields)) {
            // After a 40-byte header the masks follow it in the file: 3 of them for kBitfields and
            // 4 for kAlphaBitfields.
            const int n = h.compression == kAlphaBitfields ? 4 : 3;
            std::uint8_t m[16];
            if (!src.readExact(m, std::size_t(4 * n)))
                return DecodeStatus::Incomplete;
            for (int i = 0; i < n; ++i)
                h.masks[i] = le32(m + 4 * i);
        }
    }
    // A negative height marks rows stored top first. INT32_MIN is refused because decodeBmp
    // negates the height.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return DecodeStatus::NotAPicture;
    switch (h.compression) {
    case kRgb:
        if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 &&
            h.bits != 32)
            return DecodeStatus::NotAPicture;
        break;
    case kRle8:
    case kRle4:
        // RLE needs its matching depth and bottom-up rows.
        if (h.bits != (h.compression == kRle8 ? 8 : 4) || h.height < 0)
            return DecodeStatus::NotAPicture;
        break;
    case kBitfields:
    case kAlphaBitfields:
        // All three colour masks must be set; alpha is optional.
        if ((h.bits != 16 && h.bits != 32) || !h.masks[0] || !h.masks[1] || !h.masks[2])
            return DecodeStatus::NotAPicture;
        break;
    default:
        return DecodeStatus::NotAPicture; // embedded JPEG or PNG and the like
    }
    return DecodeStatus::Ok;
}

} // namespace

// Fills info from the header and, with no target, returns there. Otherwise it reads the palette,
// seeks to the pixels, begins the target, then takes the RLE, direct-row or 16/32-bit path,
// committing each picture row once filled.
DecodeStatus decodeBmp(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    Header h;
    if (const DecodeStatus s = readHeader(src, h); s != DecodeStatus::Ok)
        return s;
    const bool topDown = h.height < 0;
    const int width = h.width;
    const int height = topDown ? -h.height : h.height;
    // 16 and 32 bits are stored as 24.
    const int outBits = h.bits <= 8 ? h.bits : 24;
    info.width = width;
    info.height = height;
    info.bits = outBits;
    info.xPixelsPerMetre = std::max(0, h.xppm);
    info.yPixelsPerMetre = std::max(0, h.yppm);
    if (!target)
        return DecodeStatus::Ok;

    Palette palette;
    if (h.bits <= 8) {
        // colorsUsed, else 2^bits, capped at 2^bits: an 8-bit file with colorsUsed 0 reads 256
        // entries. With offBits 1078 after a 54-byte start, (1078 - 54) / 4 = 256 as well.
        std::uint32_t n = h.colorsUsed ? h.colorsUsed : 1u << h.bits;
        n = std::min<std::uint32_t>(n, 1u << h.bits);
        const int entry = h.core ? 3 : 4;
        // The colour table may not reach into the pixels.
        if (h.offBits > src.tell())
            n = std::min<std::uint64_t>(n, (h.offBits - src.tell()) / entry);
        std::uint8_t table[256 * 4];
        if (!src.readExact(table, std::size_t(n) * entry))
            return DecodeStatus::Incomplete;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* e = table + entry * i;
            // Entries are stored blue, green, red.
            palette.set(int(i), e[2], e[1], e[0]);
        }
        palette.count = 1 << h.bits;
    }
    // Only a forward offset is followed; otherwise pixels are read from where the table ended.
    if (h.offBits >= src.tell())
        src.seek(h.offBits);

    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    if (const DecodeStatus s =
            target->begin(width, height, outBits, h.bits <= 8 ? &palette : nullptr, 1, rle);
        s != DecodeStatus::Ok)
        return s;
    // File rows are padded to a multiple of 4 bytes: for example width 10 at 24 bits gives 240
    // bits, (240 + 31) / 32 = 8 words, so a stride of 32 bytes.
    const std::size_t stride = (std::size_t(width) * std::size_t(h.bits) + 31) / 32 * 4;
    // File row k (in file order) is picture row y from the top.
    auto rowOf = [&](int k) { return topDown ? k : height - 1 - k; };

    // Walks two-byte codes with x as the column and k as the file row; only full rows are
    // committed.
    if (rle) {
        const bool four = h.compression == kRle4;
        int x = 0, k = 0;
        std::uint8_t* row = target->row(rowOf(0));
        // Writes only inside the picture, but x still advances, so pixels past the edge are
        // dropped. In 4-bit rows an even x fills the high nibble.
        auto put = [&](int v) {
            if (x < width && k < height) {
                if (four)
                    row[x >> 1] |= std::uint8_t((v & 0x0F) << ((x & 1) ? 0 : 4));
                else
                    row[x] = std::uint8_t(v);
            }
            ++x;
        };
        // Commits the current row and moves to the next; false means the target cancelled.
        auto nextRow = [&]() {
            if (k < height && !target->commit(rowOf(k)))
                return false;
            ++k;
            x = 0;
            if (k < height)
                row = target->row(rowOf(k));
            return true;
        };
        for (;;) {
            std::uint8_t pair[2];
            if (!src.readExact(pair, 2))
                return k >= height ? DecodeStatus::Ok : DecodeStatus::Incomplete;
            // An encoded run: pair[0] pixels of pair[1]; 4-bit runs alternate its nibbles, so 5
            // and 0x12 give 1, 2, 1, 2, 1.
            if (pair[0] > 0) {
                for (int i = 0; i < pair[0]; ++i)
                    put(four ? ((i & 1) ? pair[1] & 0x0F : pair[1] >> 4) : pair[1]);
                continue;
            }
            if (pair[1] == 0) { // end of line
                if (!nextRow())
                    return DecodeStatus::Cancelled;
            } else if (pair[1] == 1) { // end of picture
                while (k < height)
                    if (!nextRow())
                        return DecodeStatus::Cancelled;
                return DecodeStatus::Ok;
            } else if (pair[1] == 2) { // move right and up
                std::uint8_t d[2];
                if (!src.readExact(d, 2))
                    return DecodeStatus::Incomplete;
                for (int i = 0; i < d[1]; ++i)
                    if (!nextRow())
                        return DecodeStatus::Cancelled;
                x += d[0];
            } else { // pixels as they stand, padded to a 16-bit boundary
                // Literal pixels: 5 at 4 bits take 3 bytes, and 4 are read to keep 16-bit
                // alignment.
                const int n = pair[1];
                const std::size_t bytes = four ? std::size_t(n + 1) / 2 : std::size_t(n);
                std::uint8_t lit[256];
                if (!src.readExact(lit, (bytes + 1) & ~std::size_t(1)))
                    return DecodeStatus::Incomplete;
                for (int i = 0; i < n; ++i)
                    put(four ? ((i & 1) ? lit[i / 2] & 0x0F : lit[i / 2] >> 4) : lit[i]);
            }
            // Data after the last row is not read.
            if (k >= height)
                return DecodeStatus::Ok;
        }
    }

    // 1, 4, 8 and 24 bits are read into the target's rows unchanged.
    if (h.bits <= 8 || h.bits == 24) {
        // The file's rows are the record's rows, fill bytes included.
        if (!topDown) {
            // Bottom-up files are read in chunks of up to 1 MiB of rows, at least one row: a
            // stride of 32 gives 32768 rows per read.
            const int chunkRows = int(std::max<std::size_t>(1, (1u << 20) / stride));
            for (int k = 0; k < height; k += chunkRows) {
                const int n = std::min(chunkRows, height - k);
                // Rows k .. k + n - 1 lie one after another, the lowest address first.
                if (!src.readExact(target->row(rowOf(k)), std::size_t(n) * stride))
                    return DecodeStatus::Incomplete;
                for (int i = 0; i < n; ++i)
                    if (!target->commit(rowOf(k + i)))
                        return DecodeStatus::Cancelled;
            }
        } else {
            // Top-down files are read one row per call.
            for (int k = 0; k < height; ++k) {
                if (!src.readExact(target->row(rowOf(k)), stride))
                    return DecodeStatus::Incomplete;
                if (!target->commit(rowOf(k)))
                    return DecodeStatus::Cancelled;
            }
        }
        return DecodeStatus::Ok;
    }

    // 16 and 32 bits: through one row of the file.
    Mask r, g, b, a;
    // Without bitfields, 16 bits are 5-5-5 and 32 bits 8-8-8 with the top byte unused; a stays
    // empty, so alpha reads as 255.
    if (h.compression == kRgb) {
        r = Mask(h.bits == 16 ? 0x7C00 : 0x00FF0000);
        g = Mask(h.bits == 16 ? 0x03E0 : 0x0000FF00);
        b = Mask(h.bits == 16 ? 0x001F : 0x000000FF);
    } else {
        r = Mask(h.masks[0]);
        g = Mask(h.masks[1]);
        b = Mask(h.masks[2]);
        a = Mask(h.masks[3]);
    }
    // One file row at a time, converted into the target row.
    std::vector<std::uint8_t> line(stride);
    for (int k = 0; k < height; ++k) {
        if (!src.readExact(line.data(), stride))
            return DecodeStatus::Incomplete;
        std::uint8_t* out = target->row(rowOf(k));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t px =
                h.bits == 16 ? le16(line.data() + 2 * x) : le32(line.data() + 4 * std::size_t(x));
            // Each channel is combined with alpha by onWhite and written in blue, green, red
            // order.
            const int alpha = a.value(px, 255);
            out[3 * x] = onWhite(b.value(px, 0), alpha);
            out[3 * x + 1] = onWhite(g.value(px, 0), alpha);
            out[3 * x + 2] = onWhite(r.value(px, 0), alpha);
        }
        if (!target->commit(rowOf(k)))
            return DecodeStatus::Cancelled;
    }
    return DecodeStatus::Ok;
}

} // namespace pm
