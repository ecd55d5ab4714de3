/*
 * Builds the smaller copies of a picture that zoomed-out drawing uses: each level averages square
 * blocks of pixels into one, as 24-bit colour or as 8-bit grey when the picture's palette is all
 * greys. make() picks the first level so that the levels together fit a third of the picture's
 * memory, builds it straight from the picture with reduceDib() and each further level from the one
 * before with halveDib(). levelFor() rebuilds the levels whenever the picture's pixels,
 * generation, size or depth change, then picks one for the zoom. PictureReductions owns the level
 * dibs and frees them in clear().
 */
#include "drawing/reduce.h"

#include "acquire/rasterio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pm {

namespace {

// Zoom cannot go below 10 %: level 4 (6.25 %) is the last one ever needed.
constexpr int kLastLevel = 4;

// True only when the picture has a palette and every entry's blue, green and red bytes are equal;
// entries are 4 bytes apart.
bool greyPalette(const dib& d) {
    const int n = dibPaletteEntries(d);
    const std::uint8_t* e = dibPalette(d);
    if (!n || !e)
        return false;
    for (int i = 0; i < n; ++i)
        if (e[4 * i] != e[4 * i + 1] || e[4 * i] != e[4 * i + 2])
            return false;
    return true;
}

void makeLevel(dib& out, int width, int height, bool grey) {
    if (grey) {
        // Grey levels get a 256-entry palette in which entry i is grey i, so a pixel byte is its
        // own grey value.
        std::uint8_t info[kInfoHeaderSize + 256 * 4] = {};
        for (int i = 0; i < 256; ++i)
            std::memset(info + kInfoHeaderSize + 4 * i, i, 3);
        newdibRows(out, width, height, 8, info, 256, false);
    } else {
        newdibRows(out, width, height, 24, nullptr, 0, false);
    }
}

} // namespace

void reduceDib(dib& out, const dib& picture, int k, bool grey) {
    // out stays empty when allocation fails; callers test out.poi.
    out = dib{};
    const int w = dibwidth(picture), h = dibheight(picture), bits = dibbitcount(picture);
    const int block = 1 << k;
    const int lw = (w + block - 1) / block, lh = (h + block - 1) / block;
    makeLevel(out, lw, lh, grey);
    if (!out.poi)
        return;
    const int channels = grey ? 1 : 3;
    // The colour table as blue, green, red (palette pictures).
    std::uint8_t table[256][3] = {};
    if (const std::uint8_t* e = dibPalette(picture); e && bits <= 8)
        for (int i = 0; i < dibPaletteEntries(picture); ++i)
            std::memcpy(table[i], e + 4 * i, 3);
    std::vector<std::uint32_t> sums(std::size_t(lw) * channels);
    for (int ly = 0; ly < lh; ++ly) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = ly * block, y1 = std::min(h, y0 + block);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = dibRowFromTop(picture, y);
            for (int x = 0; x < w; ++x) {
                // x >> k is the output column whose block holds x.
                std::uint32_t* s = sums.data() + std::size_t(x >> k) * channels;
                const std::uint8_t* c;
                if (bits == 24) {
                    c = row + 3 * std::size_t(x);
                } else {
                    // 4-bit rows keep the even pixel in the high nibble; 1-bit rows keep the
                    // leftmost pixel in the top bit.
                    const int i = bits == 8   ? row[x]
                                  : bits == 4 ? ((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4)
                                              : row[x >> 3] >> (7 - (x & 7)) & 1;
                    c = table[i];
                }
                if (grey) {
                    s[0] += c[0];
                } else {
                    s[0] += c[0];
                    s[1] += c[1];
                    s[2] += c[2];
                }
            }
        }
        std::uint8_t* out8 = dibRowFromTop(out, ly);
        for (int lx = 0; lx < lw; ++lx) {
            // Edge blocks average only the pixels they hold: for w = 10 and k = 2, lw = 3 and the
            // last block has 10 - 8 = 2 columns, so n is 2 times its row count.
            const int cols = std::min(w, (lx + 1) * block) - lx * block;
            const std::uint32_t n = std::uint32_t(cols * (y1 - y0));
            for (int ch = 0; ch < channels; ++ch)
                out8[std::size_t(lx) * channels + ch] =
                    std::uint8_t((sums[std::size_t(lx) * channels + ch] + n / 2) / n);
        }
        // The row's bytes past the last pixel are set to zero.
        std::memset(out8 + std::size_t(lw) * channels, 0,
                    std::size_t(out.bytew) - std::size_t(lw) * channels);
    }
}

void halveDib(dib& out, const dib& level) {
    out = dib{};
    const int w = dibwidth(level), h = dibheight(level);
    const bool grey = dibbitcount(level) == 8;
    const int channels = grey ? 1 : 3;
    const int lw = (w + 1) / 2, lh = (h + 1) / 2;
    makeLevel(out, lw, lh, grey);
    if (!out.poi)
        return;
    for (int ly = 0; ly < lh; ++ly) {
        const std::uint8_t* a = dibRowFromTop(level, 2 * ly);
        const std::uint8_t* b = 2 * ly + 1 < h ? dibRowFromTop(level, 2 * ly + 1) : nullptr;
        std::uint8_t* o = dibRowFromTop(out, ly);
        for (int lx = 0; lx < lw; ++lx) {
            // An odd width or height leaves the last column or row alone, so n drops to 2 or 1 and
            // the average is over the pixels present.
            const bool two = 2 * lx + 1 < w;
            const std::uint32_t n = (two ? 2u : 1u) * (b ? 2u : 1u);
            for (int ch = 0; ch < channels; ++ch) {
                const std::size_t i = std::size_t(2 * lx) * channels + ch;
                std::uint32_t s = a[i] + (two ? a[i + channels] : 0u);
                if (b)
                    s += b[i] + (two ? b[i + channels] : 0u);
                o[std::size_t(lx) * channels + ch] = std::uint8_t((s + n / 2) / n);
            }
        }
        std::memset(o + std::size_t(lw) * channels, 0,
                    std::size_t(out.bytew) - std::size_t(lw) * channels);
    }
}

PictureReductions::~PictureReductions() {
    clear();
}

void PictureReductions::clear() {
    for (dib& d : levels_)
        freedib(d);
    levels_.clear();
    made_ = nullptr;
    first_ = 0;
}

std::size_t PictureReductions::bytes() const {
    std::size_t n = 0;
    for (const dib& d : levels_)
        n += std::size_t(d.bytew) * std::size_t(dibheight(d));
    return n;
}

void PictureReductions::make(const dib& picture) {
    clear();
    made_ = picture.poi;
    width_ = dibwidth(picture);
    height_ = dibheight(picture);
    bits_ = dibbitcount(picture);
    const bool grey = bits_ <= 8 && greyPalette(picture);
    const double bytesPerPixel = grey ? 1.0 : 3.0;
    // For a 24-bit picture 1000 pixels square, rows are 3000 bytes and the budget is 1,000,000;
    // level 1 gives 750000 + 187500 + 46875 + 11907 = 996282, which fits, so first_ = 1.
    const double budget = double(picture.bytew) * height_ / 3.0;
    // The first level whose levels together fit in a third of the picture's memory.
    for (int first = 1; first <= kLastLevel; ++first) {
        double total = 0;
        for (int k = first; k <= kLastLevel; ++k)
            total += std::ceil(width_ / double(1 << k)) * bytesPerPixel *
                     std::ceil(height_ / double(1 << k));
        if (total <= budget) {
            first_ = first;
            break;
        }
    }
    if (!first_)
        return;
    dib level;
    reduceDib(level, picture, first_, grey);
    // levels_ takes each level as it is made; halveDib resets `level` before building the next, so
    // each level's pixels belong to exactly one entry.
    for (int k = first_; level.poi; ++k) {
        levels_.push_back(level);
        if (k == kLastLevel || dibwidth(level) < 2 || dibheight(level) < 2)
            break;
        halveDib(level, levels_.back());
    }
    if (levels_.empty())
        first_ = 0;
}

const dib* PictureReductions::levelFor(const dib& picture, std::uint64_t generation, int zoom) {
    if (zoom >= 100 || !picture.poi || zoom <= 0)
        return nullptr;
    const int bits = dibbitcount(picture);
    if (made_ != picture.poi || generation_ != generation || width_ != dibwidth(picture) ||
        height_ != dibheight(picture) || bits_ != bits) {
        make(picture);
        generation_ = generation;
    }
    if (!first_)
        return nullptr;
    // The level just smaller than the zoom asks for: 2^-k <= z / 100.
    int k = 0;
    // Zoom 30: 100 > 30, 50 > 30, 25 <= 30, so k = 2; any zoom at or below 12.5 ends at level 4.
    while (k < kLastLevel && 100.0 / double(1 << k) > zoom)
        ++k;
    if (k < first_)
        return nullptr; // only the picture itself is close enough
    // When fewer levels were made because the picture got under 2 pixels, the smallest one made is
    // used.
    k = std::min(k, first_ + int(levels_.size()) - 1);
    return &levels_[std::size_t(k - first_)];
}

} // namespace pm
