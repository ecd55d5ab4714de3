/*
 * Reads the physical resolution a picture file records in its own headers, through a ByteSource
 * that wraps either memory or a file read at absolute offsets. statedResolution looks at the first
 * eight bytes to choose PNG, BMP, JPEG or TIFF parsing. Each parser walks only the structures that
 * carry resolution, and returns an empty PixelsPerMetre as soon as the bytes run out or do not fit
 * the format. JPEG's Exif block goes through the same Tiff reader as a TIFF file, offset to where
 * that block begins.
 */
#include "acquire/resolution.h"

#include "model/units.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace pm {

bool MemoryBytes::read(std::uint64_t offset, void* out, std::size_t n) const {
    // Checks offset against size, then n against what remains, so offset + n cannot wrap around. A
    // zero-length read at the very end succeeds.
    if (offset > size_ || n > size_ - offset)
        return false;
    if (n)
        std::memcpy(out, data_ + offset, n);
    return true;
}

// The size is learnt once by seeking to the end; fseeko and ftello use off_t, so large files work
// where off_t is 64 bits. A failed open or seek leaves file_ null and ok() false.
FileBytes::FileBytes(const std::string& fileName) {
    file_ = std::fopen(fileName.c_str(), "rb");
    if (!file_)
        return;
    if (fseeko(file_, 0, SEEK_END) != 0) {
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    const off_t end = ftello(file_);
    size_ = end > 0 ? std::uint64_t(end) : 0;
}

FileBytes::~FileBytes() {
    if (file_)
        std::fclose(file_);
}

// Every read first seeks to its absolute offset, so reads may come in any order. Offsets beyond
// what off_t holds are refused.
bool FileBytes::read(std::uint64_t offset, void* out, std::size_t n) const {
    if (!file_ || offset > size_ || n > size_ - offset ||
        offset > std::uint64_t(std::numeric_limits<off_t>::max()))
        return false;
    return fseeko(file_, off_t(offset), SEEK_SET) == 0 && std::fread(out, 1, n, file_) == n;
}

namespace {

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint16_t be16(const unsigned char* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

// Non-finite values, values under 1 and values beyond int32 count as unknown (0); all others are
// rounded to the nearest whole number.
std::int32_t clampedPpm(double ppm) {
    if (!std::isfinite(ppm) || ppm < 1 || ppm > double(std::numeric_limits<std::int32_t>::max()))
        return 0;
    return std::int32_t(std::nearbyint(ppm));
}

PixelsPerMetre png(const ByteSource& b) {
    // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, hence the step of 12 + length.
    std::uint64_t at = 8;
    // The resolution comes before the pixels; no file needs more chunks before them.
    for (int i = 0; i < 10000; ++i) {
        unsigned char head[8];
        if (!b.read(at, head, 8))
            return {};
        const std::uint32_t length = be32(head);
        // PNG chunk lengths are limited to 2^31 - 1, so a larger one means a broken file.
        if (length > 0x7FFFFFFFu)
            return {};
        if (!std::memcmp(head + 4, "IDAT", 4) || !std::memcmp(head + 4, "IEND", 4))
            return {};
        if (!std::memcmp(head + 4, "pHYs", 4)) {
            unsigned char d[9];
            // pHYs data is a 4-byte x, a 4-byte y, then a unit byte. Unit 0 states only an aspect
            // ratio, which counts as unknown.
            if (length != 9 || !b.read(at + 8, d, 9) || d[8] != 1) // 1: per metre
                return {};
            return {clampedPpm(be32(d)), clampedPpm(be32(d + 4))};
        }
        at += 12 + std::uint64_t(length);
    }
    return {};
}

PixelsPerMetre bmp(const ByteSource& b) {
    unsigned char h[32];
    // The info header starts after the 14-byte file header, and its first field is its own size.
    // Only headers of at least 40 bytes hold pixels per metre, at info offsets 24 and 28 (file
    // offset 38).
    if (!b.read(14, h, 4))
        return {};
    std::uint32_t headerSize;
    std::memcpy(&headerSize, h, 4); // little-endian, as the file
    if (headerSize < 40 || !b.read(14 + 24, h, 8))
        return {};
    std::int32_t x, y;
    std::memcpy(&x, h, 4);
    std::memcpy(&y, h + 4, 4);
    // Zero or negative densities mean none was stated.
    return {x > 0 ? x : 0, y > 0 ? y : 0};
}

// A TIFF structure starting at `base` (the file, or the Exif block of a JPEG) and `limit`
// bytes long.
class Tiff {
public:
    Tiff(const ByteSource& b, std::uint64_t base, std::uint64_t limit)
        : b_(b), base_(base), limit_(limit) {}

    PixelsPerMetre resolution(int page) {
        unsigned char h[8];
        if (!get(0, h, 8))
            return {};
        // The first two bytes set the byte order for every later u16 and u32.
        if (h[0] == 'I' && h[1] == 'I')
            little_ = true;
        else if (h[0] == 'M' && h[1] == 'M')
            little_ = false;
        else
            return {};
        if (u16(h + 2) != 42) // 43 is BigTIFF, which states nothing here
            return {};
        // Each directory is a 2-byte entry count, 12-byte entries, then the 4-byte offset of the
        // next one, so stepping `page` times lands on that page. An offset below 8 would fall
        // inside the header, and 0 ends the chain, so both fail.
        std::uint32_t ifd = u32(h + 4);
        // Follow the chain of directories to the page; a chain that loops ends at the bound.
        for (int p = 0; p < page; ++p) {
            unsigned char c[2];
            if (ifd < 8 || !get(ifd, c, 2))
                return {};
            unsigned char next[4];
            if (!get(ifd + 2 + 12 * std::uint64_t(u16(c)), next, 4))
                return {};
            ifd = u32(next);
            if (p > 100000)
                return {};
        }
        return directory(ifd);
    }

private:
    // Offsets are relative to base_ and must lie within limit_ bytes, so reading an Exif block
    // cannot run past its segment.
    bool get(std::uint64_t offset, void* out, std::size_t n) {
        if (offset > limit_ || n > limit_ - offset)
            return false;
        return b_.read(base_ + offset, out, n);
    }
    std::uint16_t u16(const unsigned char* p) const {
        return little_ ? std::uint16_t(p[0] | p[1] << 8) : be16(p);
    }
    std::uint32_t u32(const unsigned char* p) const {
        return little_ ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                             std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                       : be32(p);
    }
    // A RATIONAL (type 5) tag's value; 0 when it is not one.
    double rational(const unsigned char* entry) {
        // Type 5 is RATIONAL: its 8 bytes (numerator, then denominator) lie at the offset held in
        // entry bytes 8..11. A zero denominator gives 0.
        if (u16(entry + 2) != 5 || u32(entry + 4) < 1)
            return 0;
        unsigned char v[8];
        if (!get(u32(entry + 8), v, 8))
            return 0;
        const std::uint32_t num = u32(v), den = u32(v + 4);
        return den ? double(num) / den : 0;
    }

    PixelsPerMetre directory(std::uint32_t ifd) {
        unsigned char c[2];
        if (ifd < 8 || !get(ifd, c, 2))
            return {};
        const int n = u16(c);
        double x = 0, y = 0;
        // Tag 282 is the X resolution, 283 the Y resolution and 296 the unit, where 2 means
        // inches, 3 centimetres and 1 none.
        int unit = 2; // inches unless the file says otherwise
        for (int i = 0; i < n; ++i) {
            unsigned char e[12];
            if (!get(ifd + 2 + 12 * std::uint64_t(i), e, 12))
                return {};
            switch (u16(e)) {
            case 282:
                x = rational(e);
                break;
            case 283:
                y = rational(e);
                break;
            case 296:
                // A SHORT sits in the first two bytes of the value field in either byte order. Any
                // other type sets the unit to 0, which yields unknown.
                unit = u16(e + 2) == 3 ? u16(e + 8) : 0; // a SHORT, held in the entry itself
                break;
            default:
                break;
            }
        }
        if (unit == 2)
            return {pixelsPerMetre(x), pixelsPerMetre(y)};
        // Per centimetre times 100 is per metre: 118.11 per cm gives 11811.
        if (unit == 3)
            return {clampedPpm(x * 100), clampedPpm(y * 100)};
        return {}; // no absolute unit
    }

    const ByteSource& b_;
    std::uint64_t base_, limit_;
    bool little_ = true;
};

PixelsPerMetre jpeg(const ByteSource& b) {
    // Markers start after the 2-byte start-of-image marker. Each is FF followed by a code byte,
    // and most are followed by a 2-byte big-endian length that counts itself.
    std::uint64_t at = 2;
    PixelsPerMetre exif;
    for (int i = 0; i < 1000; ++i) {
        unsigned char m[4];
        if (!b.read(at, m, 2) || m[0] != 0xFF)
            return exif;
        if (m[1] == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (m[1] == 0xDA || m[1] == 0xD9) // the pixels begin: no more markers of interest
            return exif;
        // TEM and the restart markers RST0..RST7 carry no length.
        if (m[1] == 0x01 || (m[1] >= 0xD0 && m[1] <= 0xD7)) {
            at += 2;
            continue;
        }
        if (!b.read(at + 2, m + 2, 2))
            return exif;
        const std::uint16_t length = be16(m + 2);
        if (length < 2)
            return exif;
        // APP0 with room for the 14 bytes read: the JFIF identifier, 2 version bytes, the unit,
        // then 2-byte x and y densities. Unit 1 is per inch and 2 per centimetre; 0 is an aspect
        // ratio only, which falls through.
        if (m[1] == 0xE0 && length >= 16) {
            unsigned char j[14];
            if (b.read(at + 4, j, 14) && !std::memcmp(j, "JFIF\0", 5)) {
                const int unit = j[7];
                const double x = be16(j + 8), y = be16(j + 10);
                if (unit == 1)
                    return {pixelsPerMetre(x), pixelsPerMetre(y)};
                if (unit == 2)
                    return {clampedPpm(x * 100), clampedPpm(y * 100)};
            }
        } else if (m[1] == 0xE1 && length >= 8 && !exif.known()) {
            // The TIFF structure starts after FF E1, the 2-byte length and the 6-byte Exif
            // identifier, hence at + 10 and length - 8. Only the first Exif block stating a
            // resolution is kept, and a JFIF density in a later APP0 still takes precedence.
            unsigned char x[6];
            if (b.read(at + 4, x, 6) && !std::memcmp(x, "Exif\0\0", 6))
                exif = Tiff(b, at + 10, length - 8u).resolution(0);
        }
        // Skips the 2 marker bytes plus the segment, whose length already includes its own 2
        // bytes.
        at += 2 + std::uint64_t(length);
    }
    return exif;
}

} // namespace

namespace {
PixelsPerMetre stated(const ByteSource& b, int page) {
    unsigned char magic[8] = {};
    // A file shorter than 8 bytes leaves the rest of magic zero, which cannot match the full PNG
    // signature. Only TIFF has pages past the first; every other format gives unknown for page >
    // 0.
    if (page < 0 || !b.read(0, magic, std::min<std::uint64_t>(8, b.size())))
        return {};
    if (!std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8))
        return page == 0 ? png(b) : PixelsPerMetre{};
    if (magic[0] == 'B' && magic[1] == 'M')
        return page == 0 ? bmp(b) : PixelsPerMetre{};
    if (magic[0] == 0xFF && magic[1] == 0xD8)
        return page == 0 ? jpeg(b) : PixelsPerMetre{};
    if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M'))
        return Tiff(b, 0, b.size()).resolution(page);
    return {};
}
} // namespace

PixelsPerMetre statedResolution(const ByteSource& b, int page) {
    const PixelsPerMetre r = stated(b, page);
    return r.known() ? r : PixelsPerMetre{}; // half a statement is none
}

// A file that cannot be opened gives unknown, the same as one stating nothing.
PixelsPerMetre statedResolution(const std::string& fileName, int page) {
    FileBytes f(fileName);
    return f.ok() ? statedResolution(f, page) : PixelsPerMetre{};
}

} // namespace pm
