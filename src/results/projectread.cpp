// Reading a project file: in sequence through a buffer, the picture's rows and the vertices
// straight into their memory. The file is read, not mapped, so a file that another program
// shortens or changes meanwhile gives a damaged project, never a crash. Every record array
// grows once to its final size, so opening is linear in elements and vertices.
#include "acquire/rasterio.h"
#include "model/text.h"
#include "model/writeahead.h"
#include "results/projectfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pm {

static_assert(std::endian::native == std::endian::little,
              "vertices and labels are read as they lie in the file");
static_assert(sizeof(Tvert) == 16 && sizeof(char16_t) == 2);

namespace {

double getDouble(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

Rgb colorFrom(std::int32_t v) {
    const auto u = std::uint32_t(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16)};
}

// The bytes of the file, in sequence: from memory, or from a file through a buffer, with
// large reads going straight to their destination.
class Input {
public:
    Input(const unsigned char* data, std::size_t size) : size_(size), buf_(data), end_(size) {}
    Input(int fd, std::uint64_t size, const ReadProgress& progress)
        : fd_(fd), size_(size), progress_(progress), own_(new unsigned char[kBuffer]),
          buf_(own_.get()) {}

    // Exactly n bytes; false when the file ends first, cannot be read, or the user cancelled.
    bool read(void* dst, std::size_t n) {
        if (n <= end_ - pos_) { // the common case: small reads from the buffer
            if (n > 0)
                std::memcpy(dst, buf_ + pos_, n);
            pos_ += n;
            consumed_ += n;
            return true;
        }
        return readMore(static_cast<unsigned char*>(dst), n);
    }
    bool readMore(unsigned char* out, std::size_t n) {
        if (fd_ < 0)
            return false; // memory: all of it is the buffer
        const std::size_t buffered = std::min(n, end_ - pos_);
        std::memcpy(out, buf_ + pos_, buffered);
        pos_ += buffered;
        consumed_ += buffered;
        out += buffered;
        n -= buffered;
        if (n >= kDirect) {
            // The picture's rows and long vertex lists: straight into their memory, in pieces
            // so that progress is told and a cancel is heard.
            while (n > 0) {
                const ssize_t k = ::read(fd_, out, std::min(n, kPiece));
                if (k < 0 && errno == EINTR)
                    continue;
                if (k <= 0)
                    return false;
                out += k;
                n -= std::size_t(k);
                consumed_ += std::uint64_t(k);
                fromFile_ += std::uint64_t(k);
                if (!tell())
                    return false;
            }
            return true;
        }
        while (n > 0) {
            if (!fill())
                return false;
            const std::size_t take = std::min(n, end_ - pos_);
            std::memcpy(out, buf_ + pos_, take);
            pos_ += take;
            consumed_ += take;
            out += take;
            n -= take;
        }
        return true;
    }
    // The next n bytes where they lie in the buffer, consumed; null when fewer are buffered
    // (then read() them).
    const unsigned char* take(std::size_t n) {
        if (n > end_ - pos_)
            return nullptr;
        const unsigned char* p = buf_ + pos_;
        pos_ += n;
        consumed_ += n;
        return p;
    }
    bool readInt32(std::int32_t& v) {
        unsigned char b[4];
        if (!read(b, 4))
            return false;
        v = getLE32(b);
        return true;
    }
    // What is left by the size the file had when it was opened: counts are checked against it,
    // so that no forged count allocates more than the file could fill.
    std::uint64_t remaining() const { return consumed_ < size_ ? size_ - consumed_ : 0; }
    bool cancelled() const { return cancelled_; }

private:
    static constexpr std::size_t kBuffer = 256 * 1024;
    static constexpr std::size_t kDirect = 64 * 1024;
    static constexpr std::size_t kPiece = 8 * 1024 * 1024;

    bool fill() {
        ssize_t k;
        do {
            k = ::read(fd_, own_.get(), kBuffer);
        } while (k < 0 && errno == EINTR);
        if (k <= 0)
            return false;
        pos_ = 0;
        end_ = std::size_t(k);
        fromFile_ += std::uint64_t(k);
        return tell();
    }
    bool tell() {
        if (progress_ && !progress_(std::min(fromFile_, size_), size_))
            cancelled_ = true;
        return !cancelled_;
    }

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t consumed_ = 0; // bytes handed to the parser
    std::uint64_t fromFile_ = 0; // bytes read from the file, the buffered ones included
    ReadProgress progress_;
    std::unique_ptr<unsigned char[]> own_; // not zero-filled: the file's bytes are its first
    const unsigned char* buf_;             // the buffer, or all of the bytes in memory
    std::size_t pos_ = 0, end_ = 0;
    bool cancelled_ = false;
};

// Whole steps of 100 records: the block then also satisfies the usual step once it is set back.
std::uint32_t stepFor(std::uint64_t records) {
    return std::uint32_t(std::max<std::uint64_t>(100, (records + 99) / 100 * 100));
}

ReadResult readElements(Input& in, ElementList& list) {
    std::int32_t n = 0;
    // Every element takes at least its record, its vertex count and its label count.
    if (!in.readInt32(n) || n < 0 || std::uint64_t(n) > in.remaining() / (kElementRecordSize + 8))
        return ReadResult::Damaged;
    list.removeAll();
    if (n == 0)
        return ReadResult::Ok;
    // The element block and each vertex block are allocated once, at their final size. Records
    // not reached when the file turns out damaged stay zero: no vertices, no label.
    list.elemente.setBuffersize(stepFor(std::uint64_t(n)));
    auto* elements = static_cast<Telemente*>(list.elemente.AddBlock(std::uint32_t(n)));
    list.elemente.setBuffersize(100);
    if (!elements)
        return ReadResult::NoMemory;
    WriteAhead ahead;
    ahead.start(elements, std::size_t(n) * sizeof(Telemente));
    list.reserveVertexArrays(std::uint32_t(n));
    unsigned char staged[kElementRecordSize + 4];
    for (std::int32_t i = 0; i < n; ++i) {
        const unsigned char* record = in.take(sizeof staged);
        if (!record) {
            if (!in.read(staged, sizeof staged))
                return ReadResult::Damaged;
            record = staged;
        }
        Telemente* e = elements + i;
        ahead.reach(e + 1);
        unpackElement(record, *e); // the two pointer places of the file are not read
        e->vert = list.newVertexArray();
        const std::int32_t v = getLE32(record + kElementRecordSize);
        if (v < 0 || std::uint64_t(v) > in.remaining() / sizeof(Tvert))
            return ReadResult::Damaged;
        if (v > 0) {
            e->vert->setBuffersize(stepFor(std::uint64_t(v)));
            void* vertices = e->vert->AddBlock(std::uint32_t(v));
            e->vert->setBuffersize(100);
            if (!vertices)
                return ReadResult::NoMemory;
            if (!in.read(vertices, std::size_t(v) * sizeof(Tvert)))
                return ReadResult::Damaged;
        }
        std::int32_t length = 0;
        if (!in.readInt32(length) || length < 0 || std::uint64_t(length) * 2 > in.remaining())
            return ReadResult::Damaged;
        // The label is held zero-terminated, so it ends at its first zero code unit; an empty
        // one is an empty label, not none. Labels lie side by side in blocks of the list.
        char16_t* name = list.newLabel(std::size_t(length));
        if (!name)
            return ReadResult::NoMemory;
        e->name = name;
        if (length > 0 && !in.read(name, std::size_t(length) * 2))
            return ReadResult::Damaged;
    }
    return ReadResult::Ok;
}

// 16- and 32-bit pictures become 24 bits: 5-5-5, and blue, green, red, unused.
void to24(const unsigned char* in, int bits, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        if (bits == 32) {
            std::memcpy(out + 3 * x, in + 4 * x, 3);
            continue;
        }
        const unsigned v = unsigned(in[2 * x] | in[2 * x + 1] << 8);
        auto widen = [](unsigned c) { return std::uint8_t((c * 255 + 15) / 31); };
        out[3 * x] = widen(v & 31);
        out[3 * x + 1] = widen(v >> 5 & 31);
        out[3 * x + 2] = widen(v >> 10 & 31);
    }
}

ReadResult readPicture(Input& in, dib& picture) {
    std::int32_t S = 0, P = 0;
    if (!in.readInt32(S) || !in.readInt32(P) || (P != 0 && P != 2 && P != 16 && P != 256) ||
        S != 40 + 4 * P || in.remaining() < std::uint64_t(S))
        return ReadResult::Damaged;
    std::vector<unsigned char> info(static_cast<std::size_t>(S));
    if (!in.read(info.data(), info.size()))
        return ReadResult::Damaged;
    const std::int32_t width = getLE32(info.data() + 4);
    const std::int32_t height = getLE32(info.data() + 8);
    const int bits = info[14] | info[15] << 8;
    const int wantP = bits >= 1 && bits <= 8 ? 1 << bits : 0;
    if (width <= 0 || height <= 0 || wantP != P ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return ReadResult::Damaged;
    const std::int64_t stride = dibRowBytes(width, bits);
    if (stride <= 0 || std::uint64_t(stride) * std::uint64_t(height) > in.remaining())
        return ReadResult::Damaged;
    freedib(picture);
    if (bits == 16 || bits == 32) {
        newdibRows(picture, width, height, 24, nullptr, 0, false);
        if (!picture.poi)
            return ReadResult::NoMemory;
        // The stored header, now saying 24 bits without compression.
        std::memcpy(picture.pmi, info.data(), kInfoHeaderSize);
        picture.pmi[14] = 24;
        picture.pmi[15] = 0;
        std::memset(picture.pmi + 16, 0, 4);
        const std::uint64_t size = std::uint64_t(picture.bytew) * std::uint64_t(height);
        putLE32(picture.pmi + 20, size <= 0x7FFFFFFF ? std::int32_t(size) : 0);
        std::vector<unsigned char> row(static_cast<std::size_t>(stride));
        for (std::int32_t r = 0; r < height; ++r) { // in the order they are held: bottom first
            if (!in.read(row.data(), row.size()))
                return ReadResult::Damaged;
            std::uint8_t* out = picture.poi + std::size_t(r) * std::size_t(picture.bytew);
            to24(row.data(), bits, width, out);
            std::memset(out + 3 * std::size_t(width), 0,
                        std::size_t(picture.bytew) - 3 * std::size_t(width));
        }
        return ReadResult::Ok;
    }
    // Every byte of the rows is read from the file: no zero-filling first.
    newdibRows(picture, width, height, bits, P ? info.data() : nullptr, P, false);
    if (!picture.poi)
        return ReadResult::NoMemory;
    // The stored header is kept as it was written (resolutions, colours used and so on).
    std::memcpy(picture.pmi, info.data(), std::size_t(S));
    if (!in.read(picture.poi, std::size_t(stride) * std::size_t(height)))
        return ReadResult::Damaged;
    return ReadResult::Ok;
}

ReadResult readSettings(Input& in, ProjectSettings& s) {
    std::int32_t color = 0;
    unsigned char d[8];
    if (!in.readInt32(color) || !in.read(d, 8))
        return ReadResult::Damaged;
    s.color = colorFrom(color);
    s.lineWidth = getDouble(d);
    if (!in.read(d, 8))
        return ReadResult::Damaged;
    s.arrowLength = getDouble(d);
    unsigned char opts[kProjectOptions];
    if (!in.read(opts, kProjectOptions) || !in.read(d, 8))
        return ReadResult::Damaged;
    for (int i = 0; i < kProjectOptions; ++i)
        s.options[std::size_t(i)] = opts[i] != 0;
    s.zoom = getDouble(d);
    unsigned char head[6];
    if (!in.read(head, 6)) // character set, colour, name length
        return ReadResult::Damaged;
    LabelFont& f = s.font;
    f.charset = head[0];
    f.color = colorFrom(getLE32(head + 1));
    const std::size_t nameLength = head[5];
    std::vector<unsigned char> name(nameLength * 2);
    if (!in.read(name.data(), name.size()))
        return ReadResult::Damaged;
    f.face.resize(nameLength);
    for (std::size_t i = 0; i < nameLength; ++i)
        f.face[i] = char16_t(name[2 * i] | name[2 * i + 1] << 8);
    unsigned char rest[10];
    if (!in.read(rest, 10))
        return ReadResult::Damaged;
    const std::int32_t ppi = getLE32(rest + 1), points = getLE32(rest + 5);
    if (ppi <= 0 || ppi > 10000 || points < -100000 || points > 100000)
        return ReadResult::Damaged;
    f.pitch = rest[0];
    f.pixelsPerInch = ppi;
    f.height = fontHeight(points, ppi);
    const unsigned char style = rest[9];
    f.bold = style & 1;
    f.italic = style & 2;
    f.underline = style & 4;
    f.strikeout = style & 8;
    return ReadResult::Ok;
}

ReadResult parse(Input& in, ProjectData& out) {
    ReadResult r = readElements(in, out.elements);
    if (r == ReadResult::Ok)
        r = readPicture(in, out.picture);
    if (r == ReadResult::Ok)
        r = readSettings(in, out.settings);
    if (r == ReadResult::Ok) {
        // What follows belongs to the extension chunks, which their own reader checks.
        out.extension.resize(std::size_t(in.remaining()));
        if (!in.read(out.extension.data(), out.extension.size()))
            r = ReadResult::Damaged; // shorter than when it was opened
    }
    return in.cancelled() ? ReadResult::Cancelled : r;
}

} // namespace

void unpackElement(const unsigned char* in, Telemente& e) {
    e.dragvertnr = getLE32(in + 0);
    e.nr = getLE32(in + 4);
    e.typ = getLE32(in + 8);
    // The 19 doubles lie side by side in both, little-endian: one copy.
    static_assert(offsetof(Telemente, oy4) - offsetof(Telemente, lang) == 18 * sizeof(double));
    std::memcpy(&e.lang, in + 12, 19 * sizeof(double));
    bool* flags[] = {&e.closed,  &e.dragvert, &e.selected, &e.dragit1,
                     &e.dragit2, &e.dragit3,  &e.dragit4};
    for (int i = 0; i < 7; ++i)
        *flags[i] = in[164 + i] != 0;
}

ReadResult parseProject(const unsigned char* data, std::size_t size, ProjectData& out) {
    Input in(data, size);
    return parse(in, out);
}

ReadResult readProject(const std::string& fileName, ProjectData& out,
                       const ReadProgress& progress) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ReadResult::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::CannotOpen;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Input in(fd, std::uint64_t(st.st_size), progress);
    const ReadResult r = st.st_size == 0 ? ReadResult::Damaged : parse(in, out);
    ::close(fd);
    return r;
}

bool takeElements(ProjectData& data, ElementList& list) {
    list.takeAll(data.elements);
    return true;
}

} // namespace pm
