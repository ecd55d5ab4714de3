// Lossless WebP, written from the bitstream description (RFC 9649). The entropy-coded pixels
// are kept in a ring of rows large enough for the farthest backward reference; each finished
// row goes through the inverse transforms into a work row and then into the picture. Every
// count, index and distance read from the file is checked before use.
#include "acquire/vp8l.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pm {

namespace {

// ---- Bits ------------------------------------------------------------------------------------

// Least significant bit first. Past the end it feeds zeros and remembers how many, so a
// decoder that used any of them is caught at its next check.
class BitReader {
public:
    // `size` caps how many bytes may be taken from `src`; they are read in 64 KiB chunks into
    // `buf_`.
    BitReader(ByteSource& src, std::uint64_t size) : src_(src), left_(size), buf_(64 * 1024) {}

    // Tops the buffer up until it holds more than 56 bits, so a read of up to 32 bits or a peek of
    // 15 finds them all; at most 64 bits are ever held. Past the end it adds zero bytes and counts
    // them in `padBytes_`, which `overrun` compares with the bits still unread.
    void fill() {
        while (nbits_ <= 56) {
            if (pos_ == len_ && !refill()) {
                nbits_ += 8; // zeros
                padBytes_ += 1;
                continue;
            }
            bits_ |= std::uint64_t(buf_[pos_++]) << nbits_;
            nbits_ += 8;
        }
    }
    // The low 32 buffered bits; bit 0 is the next bit of the stream.
    std::uint32_t peek() const { return std::uint32_t(bits_); }
    // Takes no new bytes: the caller must already hold `n` bits, as `read` and `ensure` arrange.
    void skip(int n) {
        bits_ >>= n;
        nbits_ -= n;
    }
    // The mask is built in 64 bits, so n = 32 works; n = 0 gives 0 and consumes nothing.
    std::uint32_t read(int n) { // n <= 32
        if (nbits_ < n)
            fill();
        const std::uint32_t v = std::uint32_t(bits_ & ((std::uint64_t(1) << n) - 1));
        skip(n);
        return v;
    }
    // Makes at least `n` bits available to `peek`, counting padded zeros as bits.
    bool ensure(int n) {
        if (nbits_ < n)
            fill();
        return true;
    }
    // Whether more bits were used than the stream has.
    bool overrun() const { return padBytes_ * 8 > std::uint64_t(nbits_); }
    bool ioError() const { return src_.ioError(); }

private:
    // Asks for at most `left_` bytes. A short read ends the stream by setting `left_` to 0, so any
    // later bits are padding; false when nothing arrived.
    bool refill() {
        if (left_ == 0)
            return false;
        const std::size_t want = std::size_t(std::min<std::uint64_t>(left_, buf_.size()));
        len_ = src_.read(buf_.data(), want);
        pos_ = 0;
        left_ = len_ == want ? left_ - len_ : 0;
        return len_ > 0;
    }
    // `left_` is the number of bytes still allowed from `src_`; `pos_` and `len_` mark the unread
    // part of `buf_`.
    ByteSource& src_;
    std::uint64_t left_;
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0, len_ = 0;
    // The `nbits_` unread bits, next bit lowest.
    std::uint64_t bits_ = 0;
    int nbits_ = 0;
    std::uint64_t padBytes_ = 0;
};

// ---- Prefix codes ----------------------------------------------------------------------------

// A canonical prefix code as a table of its next `root` bits (at most 8, fewer for short codes,
// none for a code of one symbol); longer codes continue in a second table reached from the
// first through an entry with `link` set to that table's bits. A code is known by its handle:
// the table's place in the pool, times 16, plus `root`.
struct Entry {
    // For a leaf, the symbol; for a link entry, the offset of its second table from the start of
    // the first.
    std::uint16_t value;
    // Code bits this level consumes: the whole length for a first-table leaf, the length minus
    // `root` in a second table.
    std::uint8_t bits;
    // Nonzero only in link entries: the index bits of the second table.
    std::uint8_t link;
};
constexpr int kRootBits = 8;
// Lengths above this cannot be counted in `build`'s arrays.
constexpr int kMaxCodeLength = 15;
// `build` refuses a new code once the pool holds more than this many entries.
constexpr std::size_t kMaxPool = std::size_t(1) << 27;

// Every code of one decode lives in one vector, and handles are offsets into it. `truncate` drops
// all codes built after a mark, so codes are released in the reverse of their building order.
class CodePool {
public:
    // Builds the code for `lengths` (0 = symbol absent); its handle, or -1 when the lengths
    // make no complete code.
    std::int64_t build(const int* lengths, int n) {
        // `count[0]` also counts absent symbols, but it is never used in the code arithmetic;
        // lengths must be 0..15.
        int count[kMaxCodeLength + 1] = {};
        int used = 0, only = 0, maxLen = 0;
        for (int s = 0; s < n; ++s) {
            count[lengths[s]] += 1;
            if (lengths[s]) {
                ++used;
                only = s;
                maxLen = std::max(maxLen, lengths[s]);
            }
        }
        const std::size_t base = pool_.size();
        if (used == 0 || base > kMaxPool)
            return -1;
        // With root 0, `decode` masks the peeked bits to nothing, reads entry 0 and skips 0 bits.
        if (used == 1) { // a single symbol takes no bits
            pool_.push_back(Entry{std::uint16_t(only), 0, 0});
            return std::int64_t(base << 4);
        }
        // Completeness check: one slot at depth 0 doubles at each length and loses one per code of
        // that length. For lengths {1,2,2}: 2-1=1, then 2-2=0, and 0 after that, so the code is
        // complete. A negative room means too many codes; a nonzero room at the end means gaps.
        int room = 1;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            room = room * 2 - count[len];
            if (room < 0)
                return -1;
        }
        if (room != 0)
            return -1;
        // The first table is no larger than the longest code needs: a code of at most 3 bits gets
        // 8 entries.
        const int root = std::min(kRootBits, maxLen);
        int next[kMaxCodeLength + 2] = {};
        // Canonical first code of each length. For {1,2,2}: next[1]=0 and next[2]=(0+1)<<1=2, so
        // the symbols get 0, 10 and 11.
        for (int len = 1, code = 0; len <= kMaxCodeLength; ++len) {
            code = (code + (len > 1 ? count[len - 1] : 0)) << 1;
            next[len] = code;
        }
        // First pass: the longest code under each first-table slot sizes its second table.
        std::vector<int> codes(static_cast<std::size_t>(n), 0);
        int longest[1 << kRootBits] = {};
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (!len)
                continue;
            // Codes go to symbols in order within each length. They are reversed because the
            // reader hands out bits lowest first, so table indexes follow stream order.
            const int rev = reverse(next[len]++, len);
            codes[std::size_t(s)] = rev;
            if (len > root) {
                // Keyed by the first `root` stream bits of the code.
                int& l = longest[rev & ((1 << root) - 1)];
                l = std::max(l, len);
            }
        }
        // The second tables follow the first table in one block; `offset` is counted from the
        // table's start.
        std::size_t total = std::size_t(1) << root;
        int offset[1 << kRootBits] = {};
        for (int r = 0; r < (1 << root); ++r)
            if (longest[r]) {
                offset[r] = int(total);
                total += std::size_t(1) << (longest[r] - root);
            }
        // The pointer is taken after the resize, which may move the storage.
        pool_.resize(base + total, Entry{0, 0, 0});
        Entry* t = pool_.data() + base;
        for (int r = 0; r < (1 << root); ++r)
            if (longest[r])
                t[r] = Entry{std::uint16_t(offset[r]), 0, std::uint8_t(longest[r] - root)};
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (!len)
                continue;
            const int rev = codes[std::size_t(s)];
            if (len <= root) {
                // Fills every slot whose low `len` bits match. With root 2, a 1-bit code 0 fills
                // slots 0 and 2.
                for (int i = rev; i < (1 << root); i += 1 << len)
                    t[i] = Entry{std::uint16_t(s), std::uint8_t(len), 0};
            } else {
                const int r = rev & ((1 << root) - 1);
                Entry* sub = t + offset[r];
                const int subBits = longest[r] - root;
                // The second-table index is the stream bits after the first `root`, repeated over
                // the higher bits that a shorter long code leaves free.
                for (int i = rev >> root; i < (1 << subBits); i += 1 << (len - root))
                    sub[i] = Entry{std::uint16_t(s), std::uint8_t(len - root), 0};
            }
        }
        return std::int64_t(base << 4 | std::size_t(root));
    }

    // Tops up 15 bits first so both table levels can be read from one peek. The low 4 handle bits
    // give `root`, and the rest give the table's place.
    int decode(std::uint32_t code, BitReader& br) const {
        br.ensure(kMaxCodeLength);
        const std::uint32_t b = br.peek();
        const unsigned root = code & 15;
        const Entry* t = pool_.data() + (code >> 4);
        const Entry e = t[b & ((1u << root) - 1)];
        if (!e.link) {
            br.skip(e.bits);
            return e.value;
        }
        // A link entry consumes nothing itself; the skip covers the root bits plus the
        // second-level entry's bits.
        const Entry s = t[e.value + ((b >> root) & ((1u << e.link) - 1))];
        br.skip(int(root) + s.bits);
        return s.value;
    }

    // Handles of codes built past `size` stop meaning anything.
    void truncate(std::size_t size) { pool_.resize(size); }
    std::size_t size() const { return pool_.size(); }

private:
    // Reverses the low `len` bits: 0b110 with len 3 gives 0b011.
    static int reverse(int code, int len) {
        int r = 0;
        for (int i = 0; i < len; ++i)
            r |= ((code >> i) & 1) << (len - 1 - i);
        return r;
    }
    std::vector<Entry> pool_;
};

// Reads one prefix code of `n` symbols (simple or with code-length code) into the pool.
std::int64_t readCode(BitReader& br, CodePool& pool, int n, std::vector<int>& lengths) {
    // `lengths` is reused scratch; the result is a pool handle, or -1.
    lengths.assign(std::size_t(n), 0);
    // A simple code gives length 1 to each named symbol. If both are the same symbol, only one
    // length is set and the code takes no bits.
    if (br.read(1)) { // simple: one or two symbols
        const int symbols = int(br.read(1)) + 1;
        // The first symbol has 1 or 8 bits, as the flag says.
        const int first = int(br.read(br.read(1) ? 8 : 1));
        if (first >= n)
            return -1;
        lengths[std::size_t(first)] = 1;
        if (symbols == 2) {
            const int second = int(br.read(8));
            if (second >= n)
                return -1;
            lengths[std::size_t(second)] = 1;
        }
        return pool.build(lengths.data(), n);
    }
    // The order in which the stream gives the lengths of the code-length code's 19 symbols.
    static constexpr int kOrder[19] = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                       7,  8,  9, 10, 11, 12, 13, 14, 15};
    int clLengths[19] = {};
    const int numCl = 4 + int(br.read(4));
    for (int i = 0; i < numCl; ++i)
        clLengths[kOrder[i]] = int(br.read(3));
    // Marks the pool so the code-length code can be dropped once the lengths are read.
    const std::size_t mark = pool.size();
    const std::int64_t cl = pool.build(clLengths, 19);
    if (cl < 0)
        return -1;
    // `maxSymbol` counts code-length symbols read, not lengths set. `lengthBits` is one of 2, 4,
    // …, 16.
    int maxSymbol = n;
    if (br.read(1)) {
        const int lengthBits = 2 + 2 * int(br.read(3));
        maxSymbol = 2 + int(br.read(lengthBits));
        if (maxSymbol > n)
            return -1;
    }
    // Code 16 repeats the last nonzero length, which is 8 until one is read.
    int prev = 8;
    for (int s = 0; s < n;) {
        // Once `maxSymbol` codes are read, the remaining lengths stay 0.
        if (maxSymbol-- == 0)
            break;
        const int c = pool.decode(std::uint32_t(cl), br);
        if (c < 16) {
            lengths[std::size_t(s++)] = c;
            if (c)
                prev = c;
            continue;
        }
        int repeat = 0, value = 0;
        // 16 repeats `prev` 3–6 times, 17 gives 3–10 zeros and 18 gives 11–138 zeros.
        if (c == 16) {
            repeat = 3 + int(br.read(2));
            value = prev;
        } else if (c == 17) {
            repeat = 3 + int(br.read(3));
        } else {
            repeat = 11 + int(br.read(7));
        }
        if (s + repeat > n)
            return -1;
        while (repeat--)
            lengths[std::size_t(s++)] = value;
    }
    // Only now, after all the lengths, are used padding bits caught.
    if (br.overrun())
        return -1;
    // Dropping the code-length code first lets the final code reuse its space.
    pool.truncate(mark); // the code-length code is done with
    return pool.build(lengths.data(), n);
}

// ---- Pixels ----------------------------------------------------------------------------------

inline std::uint32_t addPixels(std::uint32_t a, std::uint32_t b) {
    // Adds channel by channel modulo 256. Masking alternate bytes keeps carries from crossing:
    // 0xff + 0x01 in blue gives 0x00 with green untouched.
    return (((a & 0xff00ff00u) + (b & 0xff00ff00u)) & 0xff00ff00u) |
           (((a & 0x00ff00ffu) + (b & 0x00ff00ffu)) & 0x00ff00ffu);
}
inline std::uint32_t average2(std::uint32_t a, std::uint32_t b) {
    // Floor average per channel without overflow. For channels 3 and 6: ((3^6)&0xfe)>>1 = 2, plus
    // 3&6 = 2, gives 4.
    return (((a ^ b) & 0xfefefefeu) >> 1) + (a & b);
}
inline int channel(std::uint32_t p, int shift) {
    return int((p >> shift) & 0xff);
}
inline int clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}
// Sums over all four channels, alpha included. Ties go to T.
std::uint32_t select(std::uint32_t l, std::uint32_t t, std::uint32_t tl) {
    int toL = 0, toT = 0; // distances of the estimate L + T - TL to L and to T
    for (int s = 0; s < 32; s += 8) {
        toL += std::abs(channel(t, s) - channel(tl, s));
        toT += std::abs(channel(l, s) - channel(tl, s));
    }
    return toL < toT ? l : t;
}
// Clamp(a + b − c) in each channel.
std::uint32_t clampAddSubtractFull(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t r = 0;
    for (int s = 0; s < 32; s += 8)
        r |= std::uint32_t(clamp255(channel(a, s) + channel(b, s) - channel(c, s))) << s;
    return r;
}
// Clamp(a + (a − b)/2) per channel; the division truncates toward zero, so a=10, b=13 gives 10 +
// (−1) = 9.
std::uint32_t clampAddSubtractHalf(std::uint32_t a, std::uint32_t b) {
    std::uint32_t r = 0;
    for (int s = 0; s < 32; s += 8) {
        const int ca = channel(a, s);
        r |= std::uint32_t(clamp255(ca + (ca - channel(b, s)) / 2)) << s;
    }
    return r;
}

// The arguments are left, top, top-left and top-right.
std::uint32_t predict(int mode, std::uint32_t l, std::uint32_t t, std::uint32_t tl,
                      std::uint32_t tr) {
    switch (mode) {
    case 1:
        return l;
    case 2:
        return t;
    case 3:
        return tr;
    case 4:
        return tl;
    case 5:
        return average2(average2(l, tr), t);
    case 6:
        return average2(l, tl);
    case 7:
        return average2(l, t);
    case 8:
        return average2(tl, t);
    case 9:
        return average2(t, tr);
    case 10:
        return average2(average2(l, tl), average2(t, tr));
    case 11:
        return select(l, t, tl);
    case 12:
        return clampAddSubtractFull(l, t, tl);
    case 13:
        return clampAddSubtractHalf(average2(l, t), tl);
    default: // 0, and the unused 14 and 15
        return 0xff000000u;
    }
}

inline int colorDelta(int t, int c) {
    // Both bytes are taken as signed. For t=0x40 and c=0x10: 64·16 = 1024, >>5 = 32.
    return (std::int8_t(t) * std::int8_t(c)) >> 5;
}

// The distances of the 120 nearest places, as (x to the left, rows up).
constexpr std::int8_t kPlaces[120][2] = {
    {0, 1},  {1, 0},  {1, 1},  {-1, 1}, {0, 2},  {2, 0},  {1, 2},  {-1, 2}, {2, 1},  {-2, 1},
    {2, 2},  {-2, 2}, {0, 3},  {3, 0},  {1, 3},  {-1, 3}, {3, 1},  {-3, 1}, {2, 3},  {-2, 3},
    {3, 2},  {-3, 2}, {0, 4},  {4, 0},  {1, 4},  {-1, 4}, {4, 1},  {-4, 1}, {3, 3},  {-3, 3},
    {2, 4},  {-2, 4}, {4, 2},  {-4, 2}, {0, 5},  {3, 4},  {-3, 4}, {4, 3},  {-4, 3}, {5, 0},
    {1, 5},  {-1, 5}, {5, 1},  {-5, 1}, {2, 5},  {-2, 5}, {5, 2},  {-5, 2}, {4, 4},  {-4, 4},
    {3, 5},  {-3, 5}, {5, 3},  {-5, 3}, {0, 6},  {6, 0},  {1, 6},  {-1, 6}, {6, 1},  {-6, 1},
    {2, 6},  {-2, 6}, {6, 2},  {-6, 2}, {4, 5},  {-4, 5}, {5, 4},  {-5, 4}, {3, 6},  {-3, 6},
    {6, 3},  {-6, 3}, {0, 7},  {7, 0},  {1, 7},  {-1, 7}, {5, 5},  {-5, 5}, {7, 1},  {-7, 1},
    {4, 6},  {-4, 6}, {6, 4},  {-6, 4}, {2, 7},  {-2, 7}, {7, 2},  {-7, 2}, {3, 7},  {-3, 7},
    {7, 3},  {-7, 3}, {5, 6},  {-5, 6}, {6, 5},  {-6, 5}, {8, 0},  {4, 7},  {-4, 7}, {7, 4},
    {-7, 4}, {8, 1},  {8, 2},  {6, 6},  {-6, 6}, {8, 3},  {5, 7},  {-5, 7}, {7, 5},  {-7, 5},
    {8, 4},  {6, 7},  {-6, 7}, {7, 6},  {-7, 6}, {8, 5},  {7, 7},  {-7, 7}, {8, 6},  {8, 7}};

// The largest value a length or distance prefix code can give.
constexpr std::uint32_t kMaxPrefixValue = 1u << 20;

// Symbols 0–3 give 1–4. Higher ones give a base of (2 + low bit) << extra plus `extra` stream bits
// plus 1. Symbol 5: extra 1, base 6, value 7 or 8. Distance symbol 39: extra 18, base 786432,
// largest value 786432 + 262143 + 1 = 1<<20.
inline std::uint32_t prefixValue(int symbol, BitReader& br) {
    if (symbol < 4)
        return std::uint32_t(symbol) + 1;
    const int extra = (symbol - 2) >> 1;
    const std::uint32_t offset = std::uint32_t(2 + (symbol & 1)) << extra;
    return offset + br.read(extra) + 1;
}

// Values 1–120 name a nearby place as dx + dy·xsize, clamped to at least 1. Value 1, {0,1}, is one
// full row back, and value 2 is one pixel back. Larger values are plain distances offset by 120.
// Values are never 0, since `prefixValue` gives at least 1.
inline std::uint64_t distanceOf(std::uint32_t value, int xsize) {
    if (value > 120)
        return value - 120;
    const std::int64_t d = kPlaces[value - 1][0] + std::int64_t(kPlaces[value - 1][1]) * xsize;
    return d < 1 ? 1 : std::uint64_t(d);
}

// Rounds up: size 10 with bits 2 gives 3.
inline std::uint32_t subSize(std::uint32_t size, int bits) {
    return (size + (1u << bits) - 1) >> bits;
}

// ---- Entropy-coded images ----------------------------------------------------------------------

enum { kGreen, kRed, kBlue, kAlpha, kDist, kCodesPerGroup };

struct Transform {
    // As used in decoding: 0 is predictor, 1 colour, 2 subtract green, 3 indexing.
    int type = 0;
    // For types 0 and 1, log2 of the block side; for 3, log2 of the pixels packed in each coded
    // pixel.
    int bits = 0;
    int xsize = 0; // the width the transform gives back
    // The block sub-image for types 0 and 1; for 3, the palette padded to 256 entries.
    std::vector<std::uint32_t> data;
    int colors = 0;
};

// The bit reader, code pool and length scratch are shared by every sub-image and the picture,
// which are read in stream order.
class Decoder {
public:
    Decoder(ByteSource& src, std::uint64_t size) : br_(src, size) {}

    // Reads an image of xsize x ysize. The top-level one (the picture) may have transforms'
    // data read before it by the caller and a meta prefix image; its pixels go to a ring of
    // `ringRows` rows and `rowDone` is called for each finished row. Sub-images go whole into
    // `out` (ringRows = ysize).
    template <class RowDone>
    DecodeStatus image(int xsize, int ysize, bool top, std::vector<std::uint32_t>& out,
                       int ringRows, RowDone&& rowDone);

    DecodeStatus subImage(int xsize, int ysize, std::vector<std::uint32_t>& out) {
        // With a ring as tall as the image, nothing wraps, so `out` ends holding the whole
        // sub-image.
        return image(xsize, ysize, false, out, ysize, [](int) { return DecodeStatus::Ok; });
    }

    // Public so `decodeVp8l` can read the header and transform fields itself.
    BitReader br_;
    CodePool pool_;
    std::vector<int> lengths_;
};

template <class RowDone>
DecodeStatus Decoder::image(int xsize, int ysize, bool top, std::vector<std::uint32_t>& out,
                            int ringRows, RowDone&& rowDone) {
    // The colour cache.
    int cacheBits = 0;
    // A cache flag with 0 bits, or more than 11, is refused.
    if (br_.read(1)) {
        cacheBits = int(br_.read(4));
        if (cacheBits < 1 || cacheBits > 11)
            return DecodeStatus::Incomplete;
    }
    const int cacheSize = cacheBits ? 1 << cacheBits : 0;
    std::vector<std::uint32_t> cache(std::size_t(cacheSize), 0);

    // Which group of prefix codes each block uses.
    int metaBits = 0;
    std::uint32_t metaWidth = 0;
    std::vector<std::uint32_t> meta;
    int groups = 1;
    // Only the picture may have a meta image. Its blocks are 4 to 512 pixels wide.
    if (top && br_.read(1)) {
        metaBits = int(br_.read(3)) + 2;
        metaWidth = subSize(std::uint32_t(xsize), metaBits);
        const std::uint32_t metaHeight = subSize(std::uint32_t(ysize), metaBits);
        if (const DecodeStatus s = subImage(int(metaWidth), int(metaHeight), meta);
            s != DecodeStatus::Ok)
            return s;
        for (std::uint32_t& m : meta) {
            // The group index is in the red and green bytes. `groups` is the largest index plus
            // one, so every index finds codes.
            m = (m >> 8) & 0xffff;
            groups = std::max(groups, int(m) + 1);
        }
    }
    // Green covers 256 literals, 24 length prefixes and one symbol per cache entry; distance has
    // 40 prefixes.
    const int alphabet[kCodesPerGroup] = {256 + 24 + cacheSize, 256, 256, 256, 40};
    // Every code read below is dropped at the end, giving the space back for later images.
    const std::size_t poolMark = pool_.size();
    std::vector<std::array<std::uint32_t, kCodesPerGroup>> codes(static_cast<std::size_t>(groups));
    for (auto& group : codes) {
        for (int k = 0; k < kCodesPerGroup; ++k) {
            const std::int64_t c = readCode(br_, pool_, alphabet[k], lengths_);
            if (c < 0 || br_.overrun())
                return DecodeStatus::Incomplete;
            group[std::size_t(k)] = std::uint32_t(c);
        }
    }

    const std::uint64_t total = std::uint64_t(xsize) * std::uint64_t(ysize);
    const std::uint64_t ringSize = std::uint64_t(xsize) * std::uint64_t(ringRows);
    try {
        // A huge ring can fail to allocate; that is reported instead of thrown.
        out.assign(std::size_t(ringSize), 0);
    } catch (const std::bad_alloc&) {
        return DecodeStatus::NoMemory;
    }
    std::uint32_t* ring = out.data();
    // Without meta, ~0 matches only at x = 0, where `groupAt` then does nothing. With meta, it
    // matches at every block's first column.
    const std::uint32_t metaMask = metaBits ? (1u << metaBits) - 1 : ~0u;
    // The cache index is the top `cacheBits` bits of the 32-bit product.
    const std::uint32_t cacheShift = std::uint32_t(32 - cacheBits);
    std::uint64_t pos = 0, at = 0; // pixels done, and where the next goes in the ring
    int x = 0, y = 0;
    const std::uint32_t* group = codes[0].data();
    auto groupAt = [&] {
        if (metaBits) {
            const std::uint32_t m = meta[std::size_t(std::uint32_t(y) >> metaBits) * metaWidth +
                                         (std::uint32_t(x) >> metaBits)];
            group = codes[m].data();
        }
    };
    // One pixel stored; false when a row is done and the row's consumer refused it.
    DecodeStatus status = DecodeStatus::Ok;
    // The ring wraps every `ringRows` rows, so row y starts at (y % ringRows)·xsize, where
    // `rowDone` looks for it. Each row's consumer runs only if no padding bits were used and the
    // source did not fail; otherwise status becomes Incomplete.
    auto put = [&](std::uint32_t p) {
        ring[at] = p;
        if (++at == ringSize)
            at = 0;
        if (cacheBits)
            cache[(0x1e35a7bdu * p) >> cacheShift] = p;
        ++pos;
        if (++x == xsize) {
            x = 0;
            if (br_.overrun() || br_.ioError())
                status = DecodeStatus::Incomplete;
            else
                status = rowDone(y);
            ++y;
            return status == DecodeStatus::Ok;
        }
        return true;
    };
    while (pos < total) {
        if ((std::uint32_t(x) & metaMask) == 0)
            groupAt();
        const int g = pool_.decode(group[kGreen], br_);
        // Literal: green, then red, blue and alpha, packed as ARGB.
        if (g < 256) {
            const std::uint32_t r = std::uint32_t(pool_.decode(group[kRed], br_));
            const std::uint32_t b = std::uint32_t(pool_.decode(group[kBlue], br_));
            const std::uint32_t a = std::uint32_t(pool_.decode(group[kAlpha], br_));
            if (!put(a << 24 | r << 16 | std::uint32_t(g) << 8 | b))
                return status;
        } else if (g < 256 + 24) {
            // The green symbol gives the copy length and the distance code follows.
            const std::uint32_t length = prefixValue(g - 256, br_);
            const int d = pool_.decode(group[kDist], br_);
            const std::uint64_t dist = distanceOf(prefixValue(d, br_), xsize);
            // The source must lie inside the pixels already decoded and still be in the ring. The
            // copy must not run past the image.
            if (dist > pos || dist >= ringSize || length > total - pos)
                return DecodeStatus::Incomplete;
            std::uint64_t from = at >= dist ? at - dist : at + ringSize - dist;
            // Copies one pixel at a time, so an overlapping copy repeats: distance 1 with length 5
            // writes the last pixel five times.
            for (std::uint32_t i = 0; i < length; ++i) {
                const std::uint32_t p = ring[from];
                if (++from == ringSize)
                    from = 0;
                if (!put(p))
                    return status;
            }
            // A copy can stop mid-block, where the check at the loop's top would not fire, so the
            // group is looked up again.
            if (pos < total)
                groupAt();
        } else {
            // The alphabet holds exactly the cache's entries beyond 280.
            if (!put(cache[std::size_t(g - 280)]))
                return status;
        }
    }
    // Catches padding used after the last row's consumer ran.
    if (br_.overrun() || br_.ioError())
        return DecodeStatus::Incomplete;
    pool_.truncate(poolMark); // the codes are not needed past the image
    return DecodeStatus::Ok;
}

// ---- Transforms ------------------------------------------------------------------------------

void inversePredictor(const Transform& t, int y, std::uint32_t* row,
                      std::vector<std::uint32_t>& above) {
    // `above` holds the previous output row of the predictor's width. Row 0 adds opaque black to
    // its first pixel and the left pixel to the rest.
    const int w = t.xsize;
    std::uint32_t* up = above.data();
    if (y == 0) {
        row[0] = addPixels(row[0], 0xff000000u);
        for (int x = 1; x < w; ++x)
            row[x] = addPixels(row[x], row[x - 1]);
    } else {
        // Column 0 of later rows always uses the pixel above, whatever the block's mode.
        row[0] = addPixels(row[0], up[0]);
        const std::uint32_t bw = subSize(std::uint32_t(w), t.bits);
        const std::uint32_t* modes = t.data.data() + std::size_t(std::uint32_t(y) >> t.bits) * bw;
        for (int x = 1; x < w; ++x) {
            // The mode is in bits 8–11, the green byte, of the block's element.
            const int mode = int((modes[std::uint32_t(x) >> t.bits] >> 8) & 0xf);
            // In the last column, top-right is the current row's leftmost pixel.
            const std::uint32_t tr = x + 1 < w ? up[x + 1] : row[0];
            row[x] = addPixels(row[x], predict(mode, row[x - 1], up[x], up[x - 1], tr));
        }
    }
    // Saved for the next row's predictions, after all modes have been applied.
    std::memcpy(up, row, std::size_t(w) * 4);
}

// Each element holds green-to-red in byte 0, green-to-blue in byte 1 and red-to-blue in byte 2.
void inverseColor(const Transform& t, int y, std::uint32_t* row) {
    const std::uint32_t bw = subSize(std::uint32_t(t.xsize), t.bits);
    const std::uint32_t* m = t.data.data() + std::size_t(std::uint32_t(y) >> t.bits) * bw;
    for (int x = 0; x < t.xsize; ++x) {
        const std::uint32_t e = m[std::uint32_t(x) >> t.bits];
        const std::uint32_t p = row[x];
        const int g = channel(p, 8);
        int r = channel(p, 16), b = channel(p, 0);
        r = (r + colorDelta(channel(e, 0), g)) & 0xff;
        b = (b + colorDelta(channel(e, 8), g)) & 0xff;
        // The red-to-blue term uses red after its own correction.
        b = (b + colorDelta(channel(e, 16), r)) & 0xff;
        row[x] = (p & 0xff00ff00u) | std::uint32_t(r) << 16 | std::uint32_t(b);
    }
}

// Adds green to red and to blue, each modulo 256; alpha and green stay.
void inverseSubtractGreen(int w, std::uint32_t* row) {
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = row[x];
        const std::uint32_t g = (p >> 8) & 0xff;
        row[x] = addPixels(p, g << 16 | g);
    }
}

// From the right, so each packed pixel is read before its place is written.
void inverseIndexing(const Transform& t, std::uint32_t* row) {
    const std::uint32_t* palette = t.data.data(); // 256 entries, zero past the colours
    // bits 0–3 give 1, 2, 4 or 8 pixels per byte, with 8, 4, 2 or 1 bits each.
    const int perPixel = 1 << t.bits, bitsEach = 8 >> t.bits;
    const std::uint32_t mask = (1u << bitsEach) - 1;
    for (int x = t.xsize - 1; x >= 0; --x) {
        const std::uint32_t packed = (row[x >> t.bits] >> 8) & 0xff;
        // With bits 2, x = 5 reads row[1] and shifts by (5&3)·2 = 2.
        const std::uint32_t index = (packed >> ((x & (perPixel - 1)) * bitsEach)) & mask;
        row[x] = palette[index];
    }
}

} // namespace

// Reads the header and transforms, then decodes the picture into the ring; each finished row is
// untransformed, flattened to BGR and handed to `target`.
DecodeStatus decodeVp8l(ByteSource& src, std::uint64_t size, int width, int height, bool alpha,
                        PictureTarget& target) {
    Decoder dec(src, size);
    BitReader& br = dec.br_;
    // Any first byte other than this one is refused.
    if (br.read(8) != 0x2f)
        return DecodeStatus::Incomplete;
    // Each size is stored minus one in 14 bits and must equal the container's.
    const int w = int(br.read(14)) + 1, h = int(br.read(14)) + 1;
    br.read(1); // whether alpha is used: the container's word decides, as before
    // The three version bits must be zero.
    if (br.read(3) != 0 || w != width || h != height || br.overrun())
        return DecodeStatus::Incomplete;

    std::vector<Transform> transforms;
    int xsize = width;
    // A transform type that appears twice is refused.
    unsigned seen = 0;
    while (br.read(1)) {
        Transform t;
        t.type = int(br.read(2));
        if (seen & (1u << t.type))
            return DecodeStatus::Incomplete;
        seen |= 1u << t.type;
        t.xsize = xsize;
        if (t.type == 0 || t.type == 1) {
            // Blocks of 4 to 512 pixels; the sub-image holds one element per block.
            t.bits = int(br.read(3)) + 2;
            if (const DecodeStatus s =
                    dec.subImage(int(subSize(std::uint32_t(xsize), t.bits)),
                                 int(subSize(std::uint32_t(height), t.bits)), t.data);
                s != DecodeStatus::Ok)
                return s;
        } else if (t.type == 3) {
            t.colors = int(br.read(8)) + 1;
            // Over 16 colours, one pixel per byte; 5–16, two; 3–4, four; 1–2, eight.
            t.bits = t.colors > 16 ? 0 : t.colors > 4 ? 1 : t.colors > 2 ? 2 : 3;
            if (const DecodeStatus s = dec.subImage(t.colors, 1, t.data); s != DecodeStatus::Ok)
                return s;
            // The palette is stored as deltas, each entry added to the one before.
            for (int i = 1; i < t.colors; ++i)
                t.data[std::size_t(i)] =
                    addPixels(t.data[std::size_t(i)], t.data[std::size_t(i - 1)]);
            t.data.resize(256, 0); // indexes past the colours give transparent black
            // Later transforms and the coded image have the packed width: width 10 with 3 colours
            // becomes 3.
            xsize = int(subSize(std::uint32_t(xsize), t.bits));
        }
        transforms.push_back(std::move(t));
    }

    // The farthest a backward reference reaches, in rows, plus the row being decoded.
    const std::uint64_t reach =
        std::max<std::uint64_t>(kMaxPrefixValue - 120, 7 * std::uint64_t(xsize) + 8);
    // The ring holds enough rows for `reach`, plus one, but no more than the image. For xsize
    // 1000: reach = 1048456, ceil(reach/1000) = 1049, so 1050 rows.
    const int ringRows = int(std::min<std::uint64_t>(
        std::uint64_t(height), (reach + std::uint64_t(xsize) - 1) / std::uint64_t(xsize) + 1));
    // `work` has the full width because indexing widens a row back from the packed size; `above`
    // has the predictor's own width.
    std::vector<std::uint32_t> work(static_cast<std::size_t>(width)), above;
    for (const Transform& t : transforms)
        if (t.type == 0)
            above.assign(std::size_t(t.xsize), 0);
    std::vector<std::uint32_t> ring;
    // The coded row is copied out first, so the transforms leave the ring alone for later back
    // references. The transforms undo in reverse of their reading order.
    auto rowDone = [&](int y) {
        const std::uint32_t* coded = ring.data() + std::size_t(y % ringRows) * std::size_t(xsize);
        std::memcpy(work.data(), coded, std::size_t(xsize) * 4);
        for (auto t = transforms.rbegin(); t != transforms.rend(); ++t) {
            switch (t->type) {
            case 0:
                inversePredictor(*t, y, work.data(), above);
                break;
            case 1:
                inverseColor(*t, y, work.data());
                break;
            case 2:
                inverseSubtractGreen(t->xsize, work.data());
                break;
            default:
                inverseIndexing(*t, work.data());
                break;
            }
        }
        // Three bytes per pixel in the order blue, green, red.
        std::uint8_t* o = target.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = work[std::size_t(x)];
            int b = channel(p, 0), g = channel(p, 8), r = channel(p, 16);
            if (alpha) {
                // As libwebp premultiplies, then on white paper.
                const std::uint32_t a = std::uint32_t(channel(p, 24)), m = a * 32897u;
                const int paper = 255 - int(a);
                b = std::min(255, int((std::uint32_t(b) * m) >> 23) + paper);
                g = std::min(255, int((std::uint32_t(g) * m) >> 23) + paper);
                r = std::min(255, int((std::uint32_t(r) * m) >> 23) + paper);
            }
            o[3 * x] = std::uint8_t(b);
            o[3 * x + 1] = std::uint8_t(g);
            o[3 * x + 2] = std::uint8_t(r);
        }
        // A refused row becomes Cancelled, which `put` passes up and `image` returns.
        return target.commit(y) ? DecodeStatus::Ok : DecodeStatus::Cancelled;
    };
    // `top` allows the meta image; rows arrive in order to `rowDone`.
    return dec.image(xsize, height, true, ring, ringRows, rowDone);
}

} // namespace pm
