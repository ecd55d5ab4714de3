#pragma once
// What the picture decoders share: the bytes of the file, read in sequence with a small buffer
// (large reads go straight to their destination), and the picture being filled, which places
// each decoded row where it belongs, keeps the row padding zero and reports progress.

#include "acquire/decode.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace pm {

class ByteSource {
public:
    // A file already open for reading; the source does not close it.
    explicit ByteSource(int fd);
    ByteSource(const std::uint8_t* data, std::size_t size);
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // As many bytes as there are, up to n; fewer only at the end or on a read error.
    std::size_t read(void* dst, std::size_t n);
    bool readExact(void* dst, std::size_t n) { return read(dst, n) == n; }
    bool skip(std::uint64_t n) { return seek(tell() + n); }
    // Positions past the end are allowed; reads there give nothing.
    bool seek(std::uint64_t pos);
    std::uint64_t tell() const { return pos_; }
    std::uint64_t size() const { return size_; }
    bool ioError() const { return ioError_; }

private:
    int fd_ = -1;
    const std::uint8_t* mem_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
    // The buffered window [bufStart_, bufStart_ + buf_.size()) of the file.
    std::vector<std::uint8_t> buf_;
    std::uint64_t bufStart_ = 0;
    bool ioError_ = false;
};

// Little-endian and big-endian numbers from a few bytes.
inline std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint16_t be16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// A colour table for the picture record: entries of blue, green, red, 0.
struct Palette {
    std::uint8_t entries[256][4] = {};
    int count = 0;
    void set(int i, int r, int g, int b) {
        entries[i][0] = std::uint8_t(b);
        entries[i][1] = std::uint8_t(g);
        entries[i][2] = std::uint8_t(r);
        entries[i][3] = 0;
    }
    void greys(int n); // n evenly spaced greys from black to white
};

// A colour with coverage a (0 transparent, 255 opaque) as it looks on white paper.
inline std::uint8_t onWhite(int v, int a) {
    return std::uint8_t((v * a + 255 * (255 - a) + 127) / 255);
}

// The picture being decoded. Rows are counted from the top of the picture as the file stores
// it; an orientation mark (1 to 8, as EXIF and TIFF number them) places them turned or mirrored.
class PictureTarget {
public:
    PictureTarget(dib& out, const DecodeOptions& options) : out_(out), options_(options) {}
    ~PictureTarget();
    PictureTarget(const PictureTarget&) = delete;
    PictureTarget& operator=(const PictureTarget&) = delete;

    // Whether a picture of width x height may be made; decoders whose library allocates by the
    // header's size ask before that.
    bool fits(std::int64_t width, std::int64_t height) const;
    // Makes the picture record for a file picture of width x height at `bits` (1, 4, 8, 24).
    // With `zeroed` every byte starts at 0 (for decoders that may leave pixels unwritten);
    // otherwise every row must be written whole.
    DecodeStatus begin(int width, int height, int bits, const Palette* palette, int orientation,
                       bool zeroed);
    // Where row y goes: straight into the picture's rows whenever the orientation keeps a row a
    // row, otherwise a scratch row that commit() places. Holds the file row's bytes.
    std::uint8_t* row(int y);
    // Row y is written. False once the user has cancelled.
    bool commit(int y);
    // Rows may be delivered more than once (interlaced pictures): the work is this many rows.
    void setWork(std::uint64_t rows) { work_ = rows ? rows : 1; }
    // False once the user has cancelled; decoders that deliver no rows for a while call it.
    bool progress(std::uint64_t done);
    bool cancelled() const { return cancelled_; }
    // Bytes of one file row at the picture's depth, and of one row of the picture record.
    std::size_t rowBytes() const { return rowBytes_; }
    int stride() const { return out_.bytew; }
    // For a library that writes four bytes a pixel into a 24-bit picture (orientation 1): the
    // block grows to rows of `stride` bytes, bottom-up; null when it cannot.
    std::uint8_t* widen(std::size_t stride);
    // Packs those rows of blue, green, red, alpha (multiplied by alpha) to the picture's own
    // rows, laid on white, and gives the extra memory back.
    void narrowFromPremultiplied(std::size_t stride);
    int bits() const { return bits_; }
    // Hands the picture over; until then the destructor releases it.
    void finish();

private:
    dib& out_;
    const DecodeOptions& options_;
    int width_ = 0, height_ = 0, bits_ = 0, orientation_ = 1;
    std::size_t rowBytes_ = 0;
    std::vector<std::uint8_t> scratch_;
    std::uint64_t work_ = 1, done_ = 0, reported_ = 0, step_ = 1;
    bool cancelled_ = false;
    bool finished_ = false;
    // Large pictures: the kernel zero-fills their fresh memory page by page as it is first
    // written. A helper thread has it do so ahead of the decoder, on another core.
    void startPrefault();
    void stopPrefault();
    std::thread prefault_;
    std::atomic<bool> stopPrefault_{false};
};

// The decoders. With target null they read the header only. Each fills `info` from the header.
DecodeStatus decodeBmp(ByteSource& src, PictureInfo& info, PictureTarget* target);
DecodeStatus decodePng(ByteSource& src, PictureInfo& info, PictureTarget* target);
DecodeStatus decodeJpeg(ByteSource& src, PictureInfo& info, PictureTarget* target);
DecodeStatus decodeGif(ByteSource& src, PictureInfo& info, PictureTarget* target);
DecodeStatus decodeTiff(ByteSource& src, PictureInfo& info, PictureTarget* target);
DecodeStatus decodeWebP(ByteSource& src, PictureInfo& info, PictureTarget* target);
DecodeStatus decodePnm(ByteSource& src, PictureInfo& info, PictureTarget* target);

// The format by the first bytes of the file.
PictureFormat sniffFormat(const std::uint8_t* head, std::size_t n);

// Width and height as shown after an orientation mark.
inline void orientedSize(int orientation, int& width, int& height) {
    if (orientation >= 5 && orientation <= 8) {
        const int t = width;
        width = height;
        height = t;
    }
}

} // namespace pm
