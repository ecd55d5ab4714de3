#include "drawing/outline.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace pm {

namespace {

constexpr int kReach = 3; // the outline's width in window pixels

// x * a / 255 on two channels at once, rounded as the raster engine rounds.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// An opaque colour laid over dst with coverage a, as the raster engine lays text.
inline std::uint32_t over(std::uint32_t dst, std::uint32_t colour, std::uint32_t a) {
    const std::uint32_t s = byteMul(colour, a);
    return s + byteMul(dst, 255 - (s >> 24));
}

// The same for the outline's black or white, with the four channels spread to 16 bits each so
// that one multiplication serves them all.
inline std::uint64_t spread(std::uint32_t v) {
    std::uint64_t x = v;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    return (x | x << 8) & 0x00FF00FF00FF00FFull;
}
inline std::uint32_t gather(std::uint64_t x) {
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    return std::uint32_t(x | x >> 16);
}
inline std::uint64_t mul64(std::uint64_t x, std::uint64_t a) {
    const std::uint64_t t = x * a;
    return ((t + ((t >> 8) & 0x00FF00FF00FF00FFull) + 0x0080008000800080ull) >> 8) &
           0x00FF00FF00FF00FFull;
}
std::uint32_t overSequence(std::uint32_t dst, bool white, const std::uint8_t* a, std::uint32_t n) {
    std::uint64_t v = spread(dst);
    for (std::uint32_t k = 0; k < n; ++k) {
        // colour * a + dst * (255 - a), each channel rounded as byteMul rounds; the alpha
        // channel (255 in both) stays 255.
        const std::uint64_t keep = mul64(v, 255 - a[k]);
        const std::uint64_t add = white ? 0x00FF00FF00FF00FFull : 0x00FF000000000000ull;
        v = keep + mul64(add, a[k]);
    }
    return gather(v);
}

std::uint32_t argb(Rgb c) {
    return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

} // namespace

std::size_t OutlineStamp::bytes() const {
    return sizeof(*this) + full.size() * sizeof(Run) + edges.size() * sizeof(Edge) +
           coverage.size() + rows.size() * sizeof(Row);
}

OutlineStamp makeOutlineStamp(const QImage& cov, const std::vector<QImage>& glyphs, int cx,
                              int cy) {
    OutlineStamp s;
    const int w = cov.width(), h = cov.height();
    auto red = [](const QImage& img, int x, int y) {
        return std::uint8_t(qRed(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]));
    };
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (red(cov, x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return s;
    // The layers one write lays on each pixel of the text's box: the glyphs' coverages in
    // turn where they make the text's coverage so, otherwise the text's coverage as one.
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    std::vector<std::uint32_t> first(std::size_t(bw) * bh + 1, 0);
    std::vector<std::uint8_t> layers;
    std::vector<std::uint8_t> mine;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            first[std::size_t(y - y0) * bw + (x - x0)] = std::uint32_t(layers.size());
            const std::uint8_t u = red(cov, x, y);
            if (!u)
                continue;
            mine.clear();
            std::uint32_t v = 0; // white laid on black, glyph by glyph
            for (const QImage& g : glyphs)
                if (const std::uint8_t a = red(g, x, y)) {
                    mine.push_back(a);
                    v = a + ((v * (255 - a) + ((v * (255 - a)) >> 8) + 0x80) >> 8);
                }
            if (v == u && !mine.empty())
                layers.insert(layers.end(), mine.begin(), mine.end());
            else
                layers.push_back(u);
        }
    first.back() = std::uint32_t(layers.size());
    auto layersAt = [&](int x, int y, const std::uint8_t*& p, std::uint32_t& n) {
        n = 0;
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return;
        const std::size_t i = std::size_t(y - y0) * bw + (x - x0);
        p = layers.data() + first[i];
        n = first[i + 1] - first[i];
    };
    s.left = x0 - kReach - cx;
    s.top = y0 - kReach - cy;
    s.width = bw + 2 * kReach;
    s.height = bh + 2 * kReach;
    std::vector<std::uint8_t> seq;
    for (int sy = 0; sy < s.height; ++sy) {
        int runStart = -1;
        for (int sx = 0; sx <= s.width; ++sx) {
            bool full = false;
            seq.clear();
            if (sx < s.width) {
                const int X = x0 - kReach + sx, Y = y0 - kReach + sy;
                // The write at offset (i, j) lays on this pixel what the text lays on
                // (X - i, Y - j); i is the outer loop, as the writes are made.
                for (int i = -kReach; i <= kReach && !full; ++i)
                    for (int j = -kReach; j <= kReach && !full; ++j) {
                        const std::uint8_t* p = nullptr;
                        std::uint32_t n = 0;
                        layersAt(X - i, Y - j, p, n);
                        for (std::uint32_t k = 0; k < n; ++k) {
                            if (p[k] == 255) {
                                full = true; // from here on the pixel is the outline colour
                                break;
                            }
                            seq.push_back(p[k]);
                        }
                    }
            }
            if (full) {
                if (runStart < 0)
                    runStart = sx;
                continue;
            }
            if (runStart >= 0) {
                s.full.push_back({sy, runStart, sx - runStart});
                runStart = -1;
            }
            if (!seq.empty()) {
                s.edges.push_back(
                    {std::uint16_t(sx), std::uint16_t(sy), std::uint32_t(s.coverage.size())});
                s.coverage.insert(s.coverage.end(), seq.begin(), seq.end());
            }
        }
    }
    if (!s.edges.empty())
        s.edges.push_back({0, 0, std::uint32_t(s.coverage.size())});
    // Each row's touched pixels and where its runs and edges start.
    std::uint32_t run = 0, edge = 0;
    const std::uint32_t runs = std::uint32_t(s.full.size()), edges = std::uint32_t(s.edgeCount());
    s.rows.resize(std::size_t(s.height) + 1);
    for (int sy = 0; sy < s.height; ++sy) {
        OutlineStamp::Row& r = s.rows[std::size_t(sy)];
        r.firstRun = run;
        r.firstEdge = edge;
        int a = s.width, b = 0;
        for (; run < runs && s.full[run].y == sy; ++run) {
            a = std::min(a, s.full[run].x);
            b = std::max(b, s.full[run].x + s.full[run].length);
        }
        for (; edge < edges && s.edges[edge].y == sy; ++edge) {
            a = std::min(a, int(s.edges[edge].x));
            b = std::max(b, int(s.edges[edge].x) + 1);
        }
        if (a < b) {
            r.x = a;
            r.length = b - a;
            r.at = s.rowPixels;
            s.rowPixels += std::uint32_t(r.length);
        }
    }
    s.rows.back().firstRun = run;
    s.rows.back().firstEdge = edge;
    return s;
}

void applyOutlineStamp(QImage& image, const OutlineStamp& s, int px, int py, Rgb outline,
                       std::vector<std::uint32_t>* memo) {
    const int W = image.width(), H = image.height();
    const int ox = px + s.left, oy = py + s.top;
    if (ox >= W || oy >= H || ox + s.width <= 0 || oy + s.height <= 0 || s.rows.empty())
        return;
    // The painter on this image draws into the same memory: no detaching copy.
    auto* bits = const_cast<uchar*>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    auto row = [&](int y) { return reinterpret_cast<std::uint32_t*>(bits + y * stride); };
    const std::uint32_t colour = argb(outline);
    const bool white = outline == kWhite;
    const bool plain = white || outline == kBlack;
    // Background and result of each row side by side; no RGB32 pixel has alpha 0, so a fresh
    // memo matches nothing.
    if (memo && memo->size() != 2 * std::size_t(s.rowPixels))
        memo->assign(2 * std::size_t(s.rowPixels), 0);
    const int r0 = std::max(0, -oy), r1 = std::min(s.height, H - oy);
    // The bitmap under the labels is seldom in the cache any more when they are drawn: ask for
    // the rows ahead while this one is worked on.
    for (int r = r0; r < r1; ++r) {
        const OutlineStamp::Row& R = s.rows[std::size_t(r)];
        for (int x = std::max(0, ox + R.x); x < std::min(W, ox + R.x + R.length); x += 16)
            __builtin_prefetch(row(oy + r) + x, 1);
    }
    // So is the memo, one block per label: ask for all of it at once.
    if (memo)
        for (std::size_t i = 0; i < memo->size(); i += 16)
            __builtin_prefetch(memo->data() + i, 1);
    for (int r = r0; r < r1; ++r) {
        const OutlineStamp::Row& R = s.rows[std::size_t(r)];
        const int a = std::max(0, ox + R.x), b = std::min(W, ox + R.x + R.length);
        if (a >= b)
            continue;
        const std::size_t n = std::size_t(b - a);
        std::uint32_t* d = row(oy + r) + a; // d[i] is the stamp's pixel (a - ox + i, r)
        std::uint32_t* bg = nullptr;
        std::uint32_t* res = nullptr;
        if (memo) {
            bg = memo->data() + 2 * std::size_t(R.at) + std::size_t(a - ox - R.x);
            res = bg + R.length;
            // The whole row compared at once (no early exit, so it vectorises): a hit is
            // the common case.
            std::uint32_t diff = 0;
            for (std::size_t i = 0; i < n; ++i)
                diff |= d[i] ^ bg[i];
            if (diff == 0) {
                std::memcpy(d, res, n * 4);
                continue;
            }
            // Where the background changed the pixel is made afresh; untouched pixels keep it.
            for (std::size_t i = 0; i < n; ++i)
                if (bg[i] != d[i])
                    res[i] = d[i];
        } else {
            res = d;
        }
        const OutlineStamp::Row& next = s.rows[std::size_t(r) + 1];
        for (std::uint32_t k = R.firstRun; k < next.firstRun; ++k) {
            const OutlineStamp::Run& run = s.full[k];
            const int ra = std::max(a, ox + run.x), rb = std::min(b, ox + run.x + run.length);
            if (ra < rb)
                std::fill(res + (ra - a), res + (rb - a), colour);
        }
        for (std::uint32_t k = R.firstEdge; k < next.firstEdge; ++k) {
            const OutlineStamp::Edge& e = s.edges[k];
            const int x = ox + e.x;
            if (x < a || x >= b)
                continue;
            const std::size_t i = std::size_t(x - a);
            if (bg && bg[i] == d[i])
                continue; // the same background as last time: the result stands
            const std::uint8_t* cov = s.coverage.data() + e.first;
            const std::uint32_t count = s.edges[k + 1].first - e.first;
            std::uint32_t v = d[i];
            if (plain) {
                v = overSequence(v, white, cov, count);
            } else {
                for (std::uint32_t c = 0; c < count; ++c)
                    v = over(v, colour, cov[c]);
            }
            res[i] = v;
        }
        if (memo) {
            std::memcpy(bg, d, n * 4);
            std::memcpy(d, res, n * 4);
        }
    }
}

std::size_t OutlineStamps::draw(QImage& image, double x, double y,
                                const std::function<QList<QGlyphRun>()>& textRuns, int escapement,
                                int reach, Rgb outline, Draw drawText) {
    const double bx = std::floor(x), by = std::floor(y);
    const double fx = x - bx, fy = y - by;
    const bool white = outline == kWhite;
    std::size_t made = 0;
    // The keys apart from the stamps: a text drawn at many fractions of a pixel is looked up
    // without walking through its stamps.
    const Key key{escapement, white, fx, fy};
    const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) {
        return k.escapement == key.escapement && k.white == key.white && k.fx == key.fx &&
               k.fy == key.fy;
    });
    auto it = entries_.begin() + (found - keys_.begin());
    if (found == keys_.end()) {
        // The text once in white on black, at the same fraction of a pixel: its coverage; and
        // each of its glyphs so on its own.
        const int c = reach + kReach + 2;
        auto coverage = [&](const QList<QGlyphRun>& what) {
            QImage img(2 * c, 2 * c, QImage::Format_RGB32);
            img.fill(Qt::black);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setPen(Qt::white);
            drawText(p, c + fx, c + fy, what, escapement);
            return img;
        };
        const QList<QGlyphRun> runs = textRuns();
        std::vector<QImage> glyphs;
        for (const QGlyphRun& run : runs) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
                QGlyphRun one = run;
                one.setGlyphIndexes({indexes[g]});
                one.setPositions({positions[g]});
                glyphs.push_back(coverage({one}));
            }
        }
        keys_.push_back(key);
        entries_.push_back({makeOutlineStamp(coverage(runs), glyphs, c, c), {}});
        it = entries_.end() - 1;
        made += it->stamp.bytes();
    }
    // The memo of this place; a text drawn at many places (a view that moved) starts afresh.
    auto place = std::find_if(it->places.begin(), it->places.end(),
                              [&](const Place& p) { return p.x == int(bx) && p.y == int(by); });
    if (place == it->places.end()) {
        if (it->places.size() >= 64)
            it->places.clear();
        it->places.push_back({int(bx), int(by), {}});
        place = it->places.end() - 1;
        made += 2 * std::size_t(it->stamp.rowPixels) * sizeof(std::uint32_t) + sizeof(Place);
    }
    applyOutlineStamp(image, it->stamp, int(bx), int(by), outline, &place->memo);
    return made;
}

} // namespace pm
