/*
 * Decodes a picture file, or bytes in memory, into a dib. ByteSource gives the format decoders
 * positioned reads, either from memory or from a file descriptor through a 64 KiB window.
 * sniffFormat picks the decoder from the first 16 bytes. PictureTarget takes the rows a decoder
 * produces, applies the orientation mark and reports progress, and it frees the dib unless
 * finish() is reached. row() and commit() rely on the state that begin() sets, so a decoder must
 * call begin() first. decodeFile hands a file to Qt's readers when no decoder here recognises its
 * first bytes.
 */
#include "acquire/decode.h"

#include "acquire/decodeio.h"
#include "acquire/rasterio.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pm {

// The formats only Qt's readers know (opendib.cpp).
DecodeStatus decodeWithQt(const std::string& fileName, PictureInfo& info, PictureTarget* target);

// Uses 24 bits when the depth is not yet known. Gives 0 when dibRowBytes or the height is not
// positive, so an unset header never yields a huge product.
std::uint64_t PictureInfo::bytes() const {
    const std::int64_t stride = dibRowBytes(width, bits ? bits : 24);
    return stride > 0 && height > 0 ? std::uint64_t(stride) * std::uint64_t(height) : 0;
}

// ---- ByteSource -----------------------------------------------------------------------------

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
} // namespace

// The size is taken only when fstat succeeds and reports more than zero bytes; otherwise size_
// keeps its initial value.
ByteSource::ByteSource(int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        size_ = std::uint64_t(st.st_size);
}

ByteSource::ByteSource(const std::uint8_t* data, std::size_t size) : mem_(data), size_(size) {}

// Any position is accepted; a read from beyond the end simply returns fewer bytes or none.
bool ByteSource::seek(std::uint64_t pos) {
    pos_ = pos;
    return true;
}

// Returns how many bytes were copied, which is fewer than n at the end of the data or on a failed
// pread. A failed pread also sets ioError_, which stays set for the rest of the source's life.
std::size_t ByteSource::read(void* dst, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(dst);
    if (fd_ < 0) {
        // Memory mode: once at or past the end, nothing is copied.
        if (pos_ >= size_)
            return 0;
        const std::size_t take = std::size_t(std::min<std::uint64_t>(n, size_ - pos_));
        std::memcpy(out, mem_ + pos_, take);
        pos_ += take;
        return take;
    }
    std::size_t got = 0;
    while (got < n) {
        // The byte at pos_ is inside the window already read, so it is served from there without a
        // system call.
        if (pos_ >= bufStart_ && pos_ < bufStart_ + buf_.size()) {
            const std::size_t at = std::size_t(pos_ - bufStart_);
            const std::size_t take = std::min(n - got, buf_.size() - at);
            std::memcpy(out + got, buf_.data() + at, take);
            got += take;
            pos_ += take;
            continue;
        }
        if (n - got >= kBufferSize) {
            // Large reads go straight to their destination: the rows of a picture.
            const ssize_t k = ::pread(fd_, out + got, n - got, off_t(pos_));
            // A read interrupted by a signal is retried at the same position.
            if (k < 0 && errno == EINTR)
                continue;
            // 0 means end of file. A negative result sets ioError_, and only that case does so.
            if (k <= 0) {
                ioError_ = ioError_ || k < 0;
                break;
            }
            got += std::size_t(k);
            pos_ += std::uint64_t(k);
            continue;
        }
        // Refills the window starting at pos_. It is then cut to the bytes actually read, so
        // buf_.size() always bounds the valid bytes.
        buf_.resize(kBufferSize);
        ssize_t k;
        do {
            k = ::pread(fd_, buf_.data(), kBufferSize, off_t(pos_));
        } while (k < 0 && errno == EINTR);
        if (k <= 0) {
            ioError_ = ioError_ || k < 0;
            // An empty window, so no later read can be served from stale bytes.
            buf_.clear();
            break;
        }
        buf_.resize(std::size_t(k));
        bufStart_ = pos_;
    }
    return got;
}

// Entry i gets i*255/(n-1): for n = 16, entry 1 is 17 and entry 15 is 255. For n = 1 the single
// entry is black.
void Palette::greys(int n) {
    count = n;
    for (int i = 0; i < n; ++i) {
        const int v = n > 1 ? i * 255 / (n - 1) : 0;
        set(i, v, v, v);
    }
}

// ---- PictureTarget --------------------------------------------------------------------------

namespace {

// 1-bit pixels take the most significant bit first (x = 10: byte 1, shift 5). 4-bit pixels take
// the high nibble first. Anything else is one byte per pixel.
int pixelAt(const std::uint8_t* row, int bits, int x) {
    switch (bits) {
    case 1:
        return row[x >> 3] >> (7 - (x & 7)) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

// Mirrors pixelAt. Only the pixel's own bits change, and the neighbours sharing the byte are kept.
void putPixel(std::uint8_t* row, int bits, int x, int v) {
    switch (bits) {
    case 1: {
        const auto mask = std::uint8_t(0x80 >> (x & 7));
        row[x >> 3] = std::uint8_t(v ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        break;
    }
    case 4: {
        std::uint8_t& b = row[x >> 1];
        b = (x & 1) ? std::uint8_t((b & 0xF0) | (v & 0x0F)) : std::uint8_t((b & 0x0F) | v << 4);
        break;
    }
    default:
        row[x] = std::uint8_t(v);
        break;
    }
}

} // namespace

// Only for rows of 32 MiB or more. begin is rounded up and end rounded down to 4096-byte pages, so
// only whole pages inside the rows are advised.
void PictureTarget::startPrefault() {
    const std::size_t size = std::size_t(out_.bytew) * std::size_t(dibheight(out_));
    if (size < (std::size_t(32) << 20))
        return;
    // Most decoders write the top row first, which the bottom-up picture keeps last: from the
    // end of the rows down, a few megabytes at a time.
    const std::uintptr_t page = 4096;
    const std::uintptr_t begin = (std::uintptr_t(out_.poi) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(out_.poi) + size) & ~(page - 1);
    // The thread captures this, so stopPrefault must join it before the block moves or is freed;
    // widen, begin, finish and the destructor all call stopPrefault.
    prefault_ = std::thread([this, begin, end] {
        constexpr std::uintptr_t piece = std::uintptr_t(4) << 20;
        for (std::uintptr_t hi = end;
             hi > begin && !stopPrefault_.load(std::memory_order_relaxed);) {
            // Steps of 4 MiB downward, with the last piece cut at begin; stopPrefault_ is checked
            // between pieces.
            const std::uintptr_t lo = hi - begin > piece ? hi - piece : begin;
            if (::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE) != 0)
                return; // a kernel without it: the decoder's own writes fault the pages in
            hi = lo;
        }
    });
}

// The flag is cleared after the join, so a later startPrefault runs normally.
void PictureTarget::stopPrefault() {
    if (!prefault_.joinable())
        return;
    stopPrefault_ = true;
    prefault_.join();
    stopPrefault_ = false;
}

// Unless finish() was reached, the picture is freed, which is how every failed decode leaves out
// empty.
PictureTarget::~PictureTarget() {
    stopPrefault();
    if (!finished_)
        freedib(out_);
}

// Each side is capped at INT32_MAX before multiplying, so the product fits in 64 bits. The limit
// is the smaller of the caller's maxPixels and kMaxDibPixels.
bool PictureTarget::fits(std::int64_t width, std::int64_t height) const {
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
           width * height <= std::min(options_.maxPixels, kMaxDibPixels);
}

// Any earlier picture is freed first, so begin may be called again. An unknown orientation is
// treated as 1, while a bad size or depth is refused.
DecodeStatus PictureTarget::begin(int width, int height, int bits, const Palette* palette,
                                  int orientation, bool zeroed) {
    stopPrefault();
    freedib(out_);
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return DecodeStatus::NotAPicture;
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    if (!fits(width, height))
        return DecodeStatus::TooLarge;
    width_ = width;
    height_ = height;
    bits_ = bits;
    orientation_ = orientation;
    // Bytes of one file row without padding: width 10 at 4 bits gives (40 + 7) / 8 = 5.
    rowBytes_ = (std::size_t(width) * std::size_t(bits) + 7) / 8;
    int w = width, h = height;
    // w and h become the size as the picture will stand.
    orientedSize(orientation, w, h);
    // Packed pixels cannot be turned a column at a time: turned pictures of 1 or 4 bits
    // become 8 bits with the same colour table.
    const bool turned = orientation >= 5;
    const int destBits = turned && bits < 8 ? 8 : bits;
    // The header part stays zero; only the colour table, at most 256 entries of 4 bytes, is
    // filled.
    std::uint8_t info[kInfoHeaderSize + 256 * 4] = {};
    const int entries = palette ? std::min(palette->count, 256) : 0;
    if (palette)
        std::memcpy(info + kInfoHeaderSize, palette->entries, std::size_t(entries) * 4);
    // Turned pictures are written pixel by pixel and never clear a row's fill bytes, so they ask
    // for zeroed rows.
    newdibRows(out_, w, h, destBits, entries ? info : nullptr, entries, zeroed || turned);
    if (!out_.poi)
        return DecodeStatus::NoMemory;
    // Every orientation except 1 and 4 may route rows through scratch_, sized to one file row plus
    // slack.
    if (orientation != 1 && orientation != 4)
        scratch_.assign(rowBytes_ + 4, 0);
    if (!zeroed && !turned)
        startPrefault();
    // Progress counts rows. A height of 1000 gives a step of 3, so the callback runs at most about
    // 256 times plus once.
    work_ = std::uint64_t(height);
    step_ = std::max<std::uint64_t>(1, work_ / 256);
    return DecodeStatus::Ok;
}

// Where the decoder writes file row y. Orientation 4 only flips rows and orientations 2 and 3 at 8
// or 24 bits flip in place, so these write straight into their final row; the rest go through
// scratch_.
std::uint8_t* PictureTarget::row(int y) {
    switch (orientation_) {
    case 1:
        return dibRowFromTop(out_, y);
    case 4:
        return dibRowFromTop(out_, height_ - 1 - y);
    case 2:
        return bits_ >= 8 ? dibRowFromTop(out_, y) : scratch_.data();
    case 3:
        return bits_ >= 8 ? dibRowFromTop(out_, height_ - 1 - y) : scratch_.data();
    default:
        return scratch_.data();
    }
}

// A row outside the picture changes nothing and is not counted as progress.
bool PictureTarget::commit(int y) {
    if (y < 0 || y >= height_)
        return !cancelled_;
    const int o = orientation_;
    if (o == 1 || o == 4 || ((o == 2 || o == 3) && bits_ >= 8)) {
        std::uint8_t* r = row(y);
        if (o == 2 || o == 3) {
            const std::size_t px = std::size_t(bits_ / 8);
            // Reverses whole pixels of px bytes in place: for width 4 at 24 bits, bytes 0 and 9
            // swap, then 3 and 6.
            for (std::size_t a = 0, b = std::size_t(width_ - 1) * px; a < b; a += px, b -= px)
                for (std::size_t k = 0; k < px; ++k)
                    std::swap(r[a + k], r[b + k]);
        }
        // The fill bytes at the row's end stay zero whatever the decoder left there.
        std::memset(r + rowBytes_, 0, std::size_t(out_.bytew) - rowBytes_);
    } else {
        // Pixel by pixel: x, y of the file picture to X, Y of the picture as it stands.
        const std::uint8_t* src = scratch_.data();
        // 8 when a turned 1- or 4-bit picture was widened in begin.
        const int destBits = dibbitcount(out_);
        for (int x = 0; x < width_; ++x) {
            // Orientation 6 with height 100: pixel x of file row 0 lands in column 99 of row x.
            int X = x, Y = y;
            switch (o) {
            case 2:
                X = width_ - 1 - x;
                break;
            case 3:
                X = width_ - 1 - x;
                Y = height_ - 1 - y;
                break;
            case 5:
                X = y;
                Y = x;
                break;
            case 6:
                X = height_ - 1 - y;
                Y = x;
                break;
            case 7:
                X = height_ - 1 - y;
                Y = width_ - 1 - x;
                break;
            case 8:
                X = y;
                Y = width_ - 1 - x;
                break;
            default:
                break;
            }
            std::uint8_t* dst = dibRowFromTop(out_, Y);
            if (bits_ == 24)
                std::memcpy(dst + 3 * std::size_t(X), src + 3 * std::size_t(x), 3);
            else
                putPixel(dst, destBits, X, pixelAt(src, bits_, x));
        }
    }
    // Each committed row counts once, whatever the order of the rows.
    return progress(done_ + 1);
}

// Cancellation is sticky: once the callback returns false, every later call returns false. The
// share passed is capped at 1.
bool PictureTarget::progress(std::uint64_t done) {
    done_ = done;
    if (cancelled_)
        return false;
    if (options_.progress && done_ >= reported_ + step_) {
        reported_ = done_;
        if (!options_.progress(std::min(1.0, double(done_) / double(work_))))
            cancelled_ = true;
    }
    return !cancelled_;
}

// Grows the rows so each holds stride bytes. realloc moves the block, so the prefault thread is
// stopped first. On failure nullptr is returned and the old block stays as it was.
std::uint8_t* PictureTarget::widen(std::size_t stride) {
    stopPrefault(); // the block moves
    const std::size_t head = std::size_t(out_.poi - out_.pmi);
    void* block = std::realloc(out_.pmih, head + stride * std::size_t(height_));
    if (!block)
        return nullptr;
    out_.pmih = out_.poih = block;
    out_.pmi = static_cast<std::uint8_t*>(block);
    out_.poi = out_.pmi + head;
    return out_.poi;
}

// Lays premultiplied BGRA over white by adding 255 minus alpha. Alpha 0 becomes white, and (100,
// 50, 0, 128) becomes (227, 177, 127).
void PictureTarget::narrowFromPremultiplied(std::size_t stride) {
    const std::size_t bytew = std::size_t(out_.bytew);
    // Row by row from the lowest address: each row moves down, never over one not yet read.
    for (int k = 0; k < height_; ++k) {
        const std::uint8_t* in = out_.poi + std::size_t(k) * stride;
        std::uint8_t* o = out_.poi + std::size_t(k) * bytew;
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t* p = in + 4 * std::size_t(x);
            const int paper = 255 - p[3];
            const std::uint8_t b = std::uint8_t(std::min(255, p[0] + paper));
            const std::uint8_t g = std::uint8_t(std::min(255, p[1] + paper));
            const std::uint8_t r = std::uint8_t(std::min(255, p[2] + paper));
            o[3 * x] = b;
            o[3 * x + 1] = g;
            o[3 * x + 2] = r;
        }
    }
    const std::size_t head = std::size_t(out_.poi - out_.pmi);
    // If the shrinking realloc fails, the larger block is kept, and it is still valid.
    if (void* block = std::realloc(out_.pmih, head + bytew * std::size_t(height_))) {
        out_.pmih = out_.poih = block;
        out_.pmi = static_cast<std::uint8_t*>(block);
        out_.poi = out_.pmi + head;
    }
}

// From here the caller owns out; the destructor will not free it.
void PictureTarget::finish() {
    stopPrefault();
    finished_ = true;
}

// ---- Dispatch -------------------------------------------------------------------------------

PictureFormat sniffFormat(const std::uint8_t* h, std::size_t n) {
    // True when magic lies wholly within the n bytes read, starting at offset at.
    auto is = [&](const char* magic, std::size_t at = 0) {
        const std::size_t k = std::strlen(magic);
        return n >= at + k && std::memcmp(h + at, magic, k) == 0;
    };
    if (n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0)
        return PictureFormat::Png;
    if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        return PictureFormat::Jpeg;
    if (is("GIF87a") || is("GIF89a"))
        return PictureFormat::Gif;
    // Little- or big-endian TIFF with 42 or 43 as its version.
    if (n >= 4 && ((h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0) ||
                   (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43))))
        return PictureFormat::Tiff;
    if (is("RIFF") && is("WEBP", 8))
        return PictureFormat::WebP;
    if (is("BM"))
        return PictureFormat::Bmp;
    // P1 to P6 followed by whitespace or a comment sign.
    if (n >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6' &&
        (h[2] == ' ' || h[2] == '\t' || h[2] == '\r' || h[2] == '\n' || h[2] == '#'))
        return PictureFormat::Pnm;
    return PictureFormat::Unknown;
}

namespace {

// A null target means the decoder reads the header only.
DecodeStatus runDecoder(PictureFormat f, ByteSource& src, PictureInfo& info,
                        PictureTarget* target) {
    switch (f) {
    case PictureFormat::Bmp:
        return decodeBmp(src, info, target);
    case PictureFormat::Png:
        return decodePng(src, info, target);
    case PictureFormat::Jpeg:
        return decodeJpeg(src, info, target);
    case PictureFormat::Gif:
        return decodeGif(src, info, target);
    case PictureFormat::Tiff:
        return decodeTiff(src, info, target);
    case PictureFormat::WebP:
        return decodeWebP(src, info, target);
    case PictureFormat::Pnm:
        return decodePnm(src, info, target);
    default:
        return DecodeStatus::NotAPicture;
    }
}

// 16 bytes are read to choose the format, then the source is rewound for the decoder. Ok with no
// rows becomes Incomplete, and a cancelled Ok becomes Cancelled. On any result but Ok, target's
// destructor frees out on return.
DecodeStatus decodeSource(ByteSource& src, dib& out, const DecodeOptions& options,
                          PictureInfo* infoOut, bool headerOnly) {
    out = dib{};
    std::uint8_t head[16] = {};
    const std::size_t n = src.read(head, sizeof head);
    src.seek(0);
    PictureInfo info;
    info.format = sniffFormat(head, n);
    if (info.format == PictureFormat::Unknown) {
        if (infoOut)
            *infoOut = info;
        return DecodeStatus::NotAPicture;
    }
    PictureTarget target(out, options);
    DecodeStatus s = runDecoder(info.format, src, info, headerOnly ? nullptr : &target);
    if (s == DecodeStatus::Ok && !headerOnly && !out.poi)
        s = DecodeStatus::Incomplete;
    if (s == DecodeStatus::Ok && target.cancelled())
        s = DecodeStatus::Cancelled;
    if (s == DecodeStatus::Ok && !headerOnly)
        target.finish();
    if (infoOut)
        *infoOut = info;
    return s;
}

// Only regular files are read; a directory or device is CannotOpen.
DecodeStatus decodeFile(const std::string& fileName, dib& out, const DecodeOptions& options,
                        PictureInfo* infoOut, bool headerOnly) {
    out = dib{};
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return DecodeStatus::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return DecodeStatus::CannotOpen;
    }
    ByteSource src(fd);
    DecodeStatus s = decodeSource(src, out, options, infoOut, headerOnly);
    // Both callers pass a non-null infoOut. Only an unrecognised start goes on to Qt, while a
    // known format that fails stays failed.
    const bool other = s == DecodeStatus::NotAPicture && infoOut->format == PictureFormat::Unknown;
    ::close(fd);
    if (other) {
        // What our own decoders do not know may still be a format Qt's readers read.
        PictureInfo info;
        // A fresh info and target, so nothing from the failed sniff leaks into the Qt result.
        PictureTarget target(out, options);
        s = decodeWithQt(fileName, info, headerOnly ? nullptr : &target);
        if (s == DecodeStatus::Ok && !headerOnly) {
            if (target.cancelled())
                s = DecodeStatus::Cancelled;
            else if (out.poi)
                target.finish();
            else
                s = DecodeStatus::Incomplete;
        }
        if (infoOut)
            *infoOut = info;
    }
    return s;
}

} // namespace

// Header only with default options, so the none dib never receives rows.
DecodeStatus probePicture(const std::string& fileName, PictureInfo& info) {
    dib none;
    info = PictureInfo{};
    return decodeFile(fileName, none, DecodeOptions{}, &info, true);
}

// The file's resolution is stored only on Ok, since otherwise out holds no picture.
DecodeStatus decodePicture(const std::string& fileName, dib& out, const DecodeOptions& options,
                           PictureInfo* info) {
    PictureInfo local;
    PictureInfo& i = info ? *info : local;
    const DecodeStatus s = decodeFile(fileName, out, options, &i, false);
    if (s == DecodeStatus::Ok) // the file's own resolution, kept in the picture header
        setDibResolution(out, resolutionOf(i));
    return s;
}

// Reads from memory only; the Qt fallback is reached only through decodeFile.
DecodeStatus decodePictureBytes(const std::uint8_t* data, std::size_t size, dib& out,
                                const DecodeOptions& options, PictureInfo* info) {
    ByteSource src(data, size);
    PictureInfo local;
    PictureInfo& i = info ? *info : local;
    const DecodeStatus s = decodeSource(src, out, options, &i, false);
    if (s == DecodeStatus::Ok)
        setDibResolution(out, resolutionOf(i));
    return s;
}

} // namespace pm
