// PBM, PGM and PPM, plain (P1 to P3) and raw (P4 to P6). Raw rows of 8-bit samples are read
// straight into the picture's rows: black and white as 1 bit, grey as 8 bits with a grey colour
// table scaled to the file's maximum value, colour as 24 bits.
#include "acquire/decodeio.h"

#include <algorithm>
#include <vector>

namespace pm {

namespace {

// Reads the plain-text parts: numbers separated by white space and comments.
class Tokens {
public:
    explicit Tokens(ByteSource& src) : src_(src) {}
    int get() {
        if (pos_ == len_) {
            len_ = src_.read(buf_, sizeof buf_);
            pos_ = 0;
            if (len_ == 0)
                return -1;
        }
        return buf_[pos_++];
    }
    // A whole number; false at the end of the file or on anything else.
    bool number(std::uint32_t& v, std::uint32_t limit) {
        int c = skipSpace();
        if (c < '0' || c > '9')
            return false;
        std::uint64_t n = 0;
        while (c >= '0' && c <= '9') {
            n = n * 10 + std::uint64_t(c - '0');
            if (n > limit)
                return false;
            c = get();
        }
        last_ = c;
        v = std::uint32_t(n);
        return true;
    }
    // One digit 0 or 1 of a plain bitmap, which needs no separators.
    int bit() {
        const int c = skipSpace();
        return c == '0' || c == '1' ? c - '0' : -1;
    }
    // The byte after the last number: the single white space before raw samples.
    int last() const { return last_; }
    // Where the raw samples start in the file.
    std::uint64_t rawStart() const { return src_.tell() - (len_ - pos_); }

private:
    int skipSpace() {
        for (;;) {
            int c = get();
            if (c == '#') {
                while (c != '\n' && c != '\r' && c >= 0)
                    c = get();
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
                continue;
            return c;
        }
    }
    ByteSource& src_;
    std::uint8_t buf_[4096];
    std::size_t pos_ = 0, len_ = 0;
    int last_ = -1;
};

} // namespace

DecodeStatus decodePnm(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    std::uint8_t magic[2];
    if (!src.readExact(magic, 2) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
        return DecodeStatus::NotAPicture;
    const int kind = magic[1] - '0';
    const bool plain = kind <= 3;
    const int channels = kind % 3 == 0 ? 3 : 1; // P3, P6
    const bool bitmap = kind == 1 || kind == 4;
    Tokens t(src);
    std::uint32_t width = 0, height = 0, maxval = 1;
    if (!t.number(width, 0x7FFFFFFF) || !t.number(height, 0x7FFFFFFF))
        return DecodeStatus::Incomplete;
    if (!bitmap && !t.number(maxval, 65535))
        return DecodeStatus::Incomplete;
    if (width == 0 || height == 0 || maxval == 0)
        return DecodeStatus::NotAPicture;
    const int bits = bitmap ? 1 : channels == 3 ? 24 : 8;
    info.width = int(width);
    info.height = int(height);
    info.bits = bits;
    if (!target)
        return DecodeStatus::Ok;

    Palette palette;
    if (bitmap) {
        palette.set(0, 255, 255, 255); // 0 is white, 1 black
        palette.set(1, 0, 0, 0);
        palette.count = 2;
    } else if (channels == 1) {
        // Raw 8-bit samples are colour indexes into greys scaled to the maximum value.
        const bool indexes = maxval < 256;
        for (int i = 0; i < 256; ++i) {
            const int v =
                indexes ? std::min<std::uint32_t>(std::uint32_t(i), maxval) * 255 / maxval : i;
            palette.set(i, v, v, v);
        }
        palette.count = 256;
    }
    if (const DecodeStatus s =
            target->begin(int(width), int(height), bits, bits <= 8 ? &palette : nullptr, 1, false);
        s != DecodeStatus::Ok)
        return s;
    // Samples above 255 are scaled down to 8 bits; colour samples always go through the table.
    std::vector<std::uint8_t> scale(maxval < 256 ? 256 : 0);
    for (std::size_t i = 0; i < scale.size(); ++i)
        scale[i] = std::uint8_t(std::min<std::uint32_t>(std::uint32_t(i), maxval) * 255 / maxval);
    auto to8 = [&](std::uint32_t v) {
        v = std::min(v, maxval);
        return maxval < 256 ? scale[v] : std::uint8_t((v * 255 + maxval / 2) / maxval);
    };

    if (plain) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* row = target->row(int(y));
            if (bitmap)
                std::fill(row, row + target->rowBytes(), 0);
            for (std::uint32_t x = 0; x < width; ++x) {
                if (bitmap) {
                    const int b = t.bit();
                    if (b < 0)
                        return DecodeStatus::Incomplete;
                    if (b)
                        row[x >> 3] = std::uint8_t(row[x >> 3] | 0x80 >> (x & 7));
                    continue;
                }
                std::uint32_t v[3];
                for (int c = 0; c < channels; ++c)
                    if (!t.number(v[c], 0xFFFFFFFF))
                        return DecodeStatus::Incomplete;
                if (channels == 1) {
                    row[x] = maxval < 256 ? std::uint8_t(std::min(v[0], maxval)) : to8(v[0]);
                } else {
                    row[3 * x] = to8(v[2]);
                    row[3 * x + 1] = to8(v[1]);
                    row[3 * x + 2] = to8(v[0]);
                }
            }
            if (!target->commit(int(y)))
                return DecodeStatus::Cancelled;
        }
        return DecodeStatus::Ok;
    }

    // Raw samples start after the one white space that ends the header.
    const int sep = t.last();
    if (sep != ' ' && sep != '\t' && sep != '\n' && sep != '\r')
        return DecodeStatus::NotAPicture;
    src.seek(t.rawStart());
    const std::size_t sampleBytes = maxval < 256 ? 1 : 2;
    const std::size_t lineBytes =
        bitmap ? (std::size_t(width) + 7) / 8 : std::size_t(width) * channels * sampleBytes;
    const bool direct = bitmap || sampleBytes == 1;
    std::vector<std::uint8_t> line(direct ? 0 : lineBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = target->row(int(y));
        std::uint8_t* in = direct ? row : line.data();
        if (!src.readExact(in, lineBytes))
            return DecodeStatus::Incomplete;
        if (channels == 3) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = in + std::size_t(x) * 3 * sampleBytes;
                auto sample = [&](int c) {
                    return sampleBytes == 1 ? to8(p[c]) : to8(be16(p + 2 * c));
                };
                const std::uint8_t r = sample(0), g = sample(1), b = sample(2);
                row[3 * x] = b;
                row[3 * x + 1] = g;
                row[3 * x + 2] = r;
            }
        } else if (!direct) {
            for (std::uint32_t x = 0; x < width; ++x)
                row[x] = to8(be16(in + 2 * std::size_t(x)));
        }
        if (!target->commit(int(y)))
            return DecodeStatus::Cancelled;
    }
    return DecodeStatus::Ok;
}

} // namespace pm
