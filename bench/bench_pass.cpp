// The full repaint against a fair hand-written QPainter loop, each figure with its reference
// measured in the same run (CPU time of runs taking turns, median and best: the machine is
// shared).
//
// The pass is what the window runs on every paint: white background, the picture scaled into
// the drawing area, every element with its dimension lines, arrow heads and labels (results
// recomputed, label texts formatted), and the results rows refilled.
//
// The fair loop draws the same primitives, recorded once from the pass (so the geometry, the
// label positions and the text extents are the pass's own), on the same 1600 x 1000 RGB32
// bitmap: the picture scaled by nearest neighbour from an RGB32 QImage copy of it in a plain
// loop with the program's sampling (a source column and row per bitmap column and row, a row
// like the last one copied; Qt's drawImage samples otherwise and would not give the same
// pixels, so its time is printed beside it), then lines, polylines, rectangles, ellipses, filled
// arrow heads and texts with plain QPainter calls. It culls as the pass does (primitives whose box
// misses the bitmap are skipped, lines cut to it), sets a pen only when colour or width change, and
// draws texts from glyph runs shaped once before the clock starts. What it leaves out is what the
// pass does besides drawing: the results, the label texts, the results rows.
//
// The fair loop's bitmap is compared with the pass's, pixel by pixel: a loop that skipped work
// would not match, and the run ends with status 1.
//
// Usage: bench_pass [runs]
//        bench_pass profile pass|fair [runs]   (one of them alone, for a profiler)
#include "acquire/rasterio.h"
#include "drawing/canvas.h"
#include "drawing/qtcanvas.h"
#include "drawing/render.h"
#include "drawing/scene.h"
#include "results/results.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pm;

constexpr int kAreaW = 1600, kAreaH = 1000;
constexpr int kPicW = 6000, kPicH = 4000;

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct World {
    Document doc;
    QImage pictureImage; // the same picture for the fair loop
    std::u16string unit = u"mm";

    // `distances`: a large project of distances only, each with a name and a value of its
    // own (every label a text of its own), spread over the picture.
    explicit World(int elements, bool distances = false) {
        dib picture;
        newdib(picture, kPicW, kPicH, 24, nullptr, 0);
        std::mt19937 rng(1);
        for (int y = 0; y < kPicH; ++y) {
            std::uint8_t* row = picture.poi + std::size_t(y) * std::size_t(picture.bytew);
            for (int x = 0; x < kPicW * 3; ++x)
                row[x] = std::uint8_t((x * 7 + y * 3) ^ (rng() & 15));
        }
        pictureImage = dibToQImage(picture).convertToFormat(QImage::Format_RGB32);
        doc.replacePicture(picture);
        doc.scale = {200, 50, u"mm"};
        std::uniform_real_distribution<double> px(0, kPicW), py(0, kPicH), len(20, 400);
        for (int i = 0; i < elements; ++i) {
            Telemente* e = doc.elemente.append();
            const double x = px(rng), y = py(rng), l = len(rng);
            const int kinds[] = {typAbstand, typRechteck, typEllipse,
                                 typPolygon, typStrecke,  typText};
            e->typ = distances ? typAbstand : kinds[i % 6];
            e->x1 = x;
            e->y1 = y;
            e->x2 = x + l;
            e->y2 = y + l / 2;
            e->x3 = x + l / 2;
            e->y3 = y + l / 4 + 20;
            if (e->typ == typPolygon || e->typ == typStrecke)
                for (int k = 0; k < 5; ++k)
                    doc.elemente.appendVertex(*e, x + k * l / 4, y + (k % 2) * l / 3);
            std::u16string label = u"Element A";
            label.back() = char16_t(u'A' + i % 26);
            if (distances) {
                const std::string wall = "Wand " + std::to_string(i);
                label.assign(wall.begin(), wall.end());
            }
            storename(e->name, label);
        }
    }
};

RenderContext contextFor(World& w, int zoom, bool outline, bool smooth) {
    RenderContext ctx;
    ctx.view.z = zoom;
    // At high zoom look at the middle of the picture.
    ctx.view.h = zoom > 1000 ? 900000 : 0;
    ctx.view.v = zoom > 1000 ? 600000 : 0;
    ctx.unit = &w.unit;
    ctx.settings.font.face = u"DejaVu Sans";
    ctx.settings.outline = outline;
    ctx.settings.smoothPicture = smooth;
    return ctx;
}

// The pass, as the window runs it.
struct Pass {
    Pass(World& world, const RenderContext& c) : w(world), ctx(c) {}
    World& w;
    RenderContext ctx;
    QImage bit{kAreaW, kAreaH, QImage::Format_RGB32};
    GlyphCache glyphs; // kept across passes, as the window keeps it
    PictureReductions reductions;
    ResultRows rows;
    void operator()() {
        renderScene(bit, w.doc, ctx, 32, nullptr, &glyphs, &reductions);
        rows.refill(w.doc.elemente);
    }
};

// A canvas that records what the pass draws, measuring texts as the pass's canvas does.
struct Prim {
    enum Kind { Line, Polyline, Rect, Ellipse, Fill, Text } kind;
    std::vector<QPointF> pts;
    QColor pen;
    int width;
    QColor brush;
    bool solid;
    QFont font;
    int escapement;
    std::u16string text;
};

class Recorder : public Canvas {
public:
    explicit Recorder(QPainterCanvas& measure) : measure_(measure) {}
    void setPen(Rgb c, int w) override {
        pen_ = c;
        width_ = w < 1 ? 1 : w;
    }
    Rgb penColor() const override { return pen_; }
    int penWidth() const override { return width_; }
    void setBrush(Rgb c) override {
        brush_ = c;
        solid_ = true;
    }
    void setBrushClear() override { solid_ = false; }
    void setBrushSolid() override { solid_ = true; }
    void line(Pt a, Pt b) override { add(Prim::Line, {a, b}); }
    void polyline(const std::vector<Pt>& p) override { add(Prim::Polyline, p); }
    void rectangle(Pt a, Pt b) override { add(Prim::Rect, {a, b}); }
    void ellipse(Pt a, Pt b) override { add(Prim::Ellipse, {a, b}); }
    void bezier(Pt, Pt, Pt, Pt) override {}
    void fillPolygon(const std::vector<Pt>& p) override { add(Prim::Fill, p); }
    void setFont(const LabelFont& f, int height, int escapement) override {
        measure_.setFont(f, height, escapement);
        font_ = qtFont(f, height);
        escapement_ = escapement;
    }
    TextSize textExtent(std::u16string_view t) override { return measure_.textExtent(t); }
    void setTextColor(Rgb c) override { text_ = c; }
    Rgb textColor() const override { return text_; }
    void textOut(double x, double y, std::u16string_view t) override {
        Prim& p = add(Prim::Text, {{x, y}});
        p.pen = QColor(text_.r, text_.g, text_.b);
        p.text = std::u16string(t);
    }
    std::vector<Prim> prims;

private:
    Prim& add(Prim::Kind k, const std::vector<Pt>& pts) {
        Prim p{k,
               {},
               QColor(pen_.r, pen_.g, pen_.b),
               width_,
               QColor(brush_.r, brush_.g, brush_.b),
               solid_,
               font_,
               escapement_,
               {}};
        for (const Pt& q : pts)
            p.pts.emplace_back(q.x, q.y);
        prims.push_back(std::move(p));
        return prims.back();
    }
    QPainterCanvas& measure_;
    Rgb pen_ = kBlack, brush_ = kWhite, text_ = kBlack;
    int width_ = 1;
    bool solid_ = true;
    QFont font_;
    int escapement_ = 0;
};

// The fair loop: the recorded primitives straight on QPainter.
struct Fair {
    // The picture scaled to the bitmap by nearest neighbour, a source column and row for each
    // bitmap column and row (the program's sampling), a row like the last one copied.
    void drawPicture() {
        const int i0 = std::max(0, -x0), i1 = std::min(dw, kAreaW - x0);
        const int r0 = std::max(0, -y0), r1 = std::min(dh, kAreaH - y0);
        if (i0 >= i1 || r0 >= r1)
            return;
        cols.resize(std::size_t(i1 - i0));
        for (int i = i0; i < i1; ++i)
            cols[std::size_t(i - i0)] = int(std::int64_t(kPicW) * i / dw);
        const std::size_t n = cols.size();
        int lastRow = -1;
        const QRgb* last = nullptr;
        for (int r = r0; r < r1; ++r) {
            const int s = int(std::int64_t(kPicH) * r / dh);
            QRgb* dst = reinterpret_cast<QRgb*>(bit.scanLine(y0 + r)) + x0 + i0;
            if (s == lastRow) {
                std::memcpy(dst, last, n * sizeof(QRgb));
                continue;
            }
            const QRgb* src = reinterpret_cast<const QRgb*>(picture.constScanLine(s));
            for (std::size_t k = 0; k < n; ++k)
                dst[k] = src[cols[k]];
            lastRow = s;
            last = dst;
        }
    }

    const QImage& picture;
    QRectF target, source;
    std::vector<Prim> prims;
    std::vector<QList<QGlyphRun>> shaped; // per text primitive, shaped once
    std::vector<double> reaches;          // and how far from its corner it may reach
    QImage bit{kAreaW, kAreaH, QImage::Format_RGB32};
    int x0, y0, dw, dh; // where the whole picture lands, in bitmap pixels
    std::vector<int> cols;
    bool qtScaling = false;

    Fair(const QImage& pic, const View& v, std::vector<Prim> recorded)
        : picture(pic), prims(std::move(recorded)), x0(int(v.ox())), y0(int(v.oy())),
          dw(int(v.size(kPicW))), dh(int(v.size(kPicH))) {
        const double f = 100.0 / v.z;
        source = QRectF(-v.ox() * f, -v.oy() * f, kAreaW * f, kAreaH * f)
                     .intersected(QRectF(0, 0, kPicW, kPicH));
        target = QRectF((source.left() - 0) / f + v.ox(), source.top() / f + v.oy(),
                        source.width() / f, source.height() / f);
        std::map<std::pair<QString, std::u16string>, QList<QGlyphRun>> cache;
        for (const Prim& p : prims) {
            if (p.kind != Prim::Text) {
                shaped.emplace_back();
                reaches.push_back(0);
                continue;
            }
            auto& runs = cache[{p.font.key(), p.text}];
            QTextLayout layout(QString::fromStdU16String(p.text), p.font);
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            if (runs.isEmpty())
                runs = layout.glyphRuns();
            shaped.push_back(runs);
            reaches.push_back(qRound(line.horizontalAdvance()) + QFontMetrics(p.font).height());
        }
    }

    void operator()() {
        bit.fill(Qt::white);
        QPainter p(&bit);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        if (qtScaling)
            p.drawImage(target, picture, source);
        else
            drawPicture();
        const QRectF area(0, 0, kAreaW, kAreaH);
        QColor pen;
        int width = -1;
        auto usePen = [&](const QColor& c, int w) {
            if (c != pen || w != width) {
                pen = c;
                width = w;
                p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
        };
        auto missed = [&](const std::vector<QPointF>& pts, int w) {
            // The points' box (QRectF's union would drop the empty box of each point).
            double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
            for (const QPointF& q : pts) {
                x0 = std::min(x0, q.x());
                x1 = std::max(x1, q.x());
                y0 = std::min(y0, q.y());
                y1 = std::max(y1, q.y());
            }
            const double m = w + 2;
            return !area.intersects(
                QRectF(QPointF(x0, y0), QPointF(x1, y1)).adjusted(-m, -m, m, m));
        };
        for (std::size_t i = 0; i < prims.size(); ++i) {
            const Prim& q = prims[i];
            switch (q.kind) {
            case Prim::Line: {
                QPointF a = q.pts[0], b = q.pts[1];
                const double m = q.width + 2;
                if (!clipSegment(area.adjusted(-m, -m, m, m), a, b))
                    break;
                usePen(q.pen, q.width);
                p.drawLine(a, b);
                break;
            }
            case Prim::Polyline:
                if (missed(q.pts, q.width))
                    break;
                usePen(q.pen, q.width);
                p.drawPolyline(q.pts.data(), int(q.pts.size()));
                break;
            case Prim::Rect:
            case Prim::Ellipse:
                if (missed(q.pts, q.width))
                    break;
                usePen(q.pen, q.width);
                p.setBrush(Qt::NoBrush);
                if (q.kind == Prim::Rect)
                    p.drawRect(QRectF(q.pts[0], q.pts[1]).normalized());
                else
                    p.drawEllipse(QRectF(q.pts[0], q.pts[1]).normalized());
                break;
            case Prim::Fill:
                if (missed(q.pts, 1))
                    break;
                p.setPen(Qt::NoPen);
                pen = QColor();
                p.setBrush(q.brush);
                p.drawPolygon(q.pts.data(), int(q.pts.size()));
                break;
            case Prim::Text: {
                // The pass's own reach: the text's width and height about its corner.
                const double reach = reaches[i];
                const QPointF at = q.pts[0];
                if (!area.intersects(QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach)))
                    break;
                usePen(q.pen, 1);
                if (q.escapement == 0) {
                    for (const QGlyphRun& run : shaped[i])
                        p.drawGlyphRun(at, run);
                } else {
                    p.save();
                    p.translate(at);
                    p.rotate(-q.escapement / 10.0);
                    for (const QGlyphRun& run : shaped[i])
                        p.drawGlyphRun(QPointF(0, 0), run);
                    p.restore();
                }
                break;
            }
            }
        }
    }
};

// Each job `runs` times, the jobs taking turns (a moving load hits them alike); per job the
// median and the best.
struct Figures {
    double median = 0, best = 0;
};
std::vector<Figures> timeInTurns(int runs, const std::vector<std::function<void()>>& jobs) {
    std::vector<std::vector<double>> times(jobs.size());
    for (auto& job : jobs)
        job(); // warm: caches filled, glyphs shaped, reductions made
    for (int r = 0; r < runs; ++r)
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            // Every round in another order: neither job always runs right after the other.
            const std::size_t i = (k + std::size_t(r)) % jobs.size();
            const double t0 = cpuMs();
            jobs[i]();
            times[i].push_back(cpuMs() - t0);
        }
    std::vector<Figures> out;
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        const std::size_t n = t.size();
        out.push_back({n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2, t.front()});
    }
    return out;
}

std::vector<Prim> record(World& w, const RenderContext& ctx) {
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter p(&scratch);
    QPainterCanvas measure(p);
    Recorder rec(measure);
    renderElements(rec, ctx, w.doc.elemente, w.doc.scale, w.doc.sums);
    return rec.prims;
}

// Pixels where the two bitmaps differ.
long differingPixels(const QImage& a, const QImage& b) {
    long n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += (ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF);
    }
    return n;
}

std::string figure(const Figures& f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%7.2f (best %7.2f) ms", f.median, f.best);
    return buf;
}

// False when the fair loop's bitmap is not the pass's: then the comparison is not fair.
bool passAgainstFair(World& w, int zoom, int runs, const char* what) {
    Pass pass(w, contextFor(w, zoom, false, false));
    Fair fair(w.pictureImage, pass.ctx.view, record(w, pass.ctx));
    // The same loop with Qt's own scaling of the picture (other pixels: it samples the middle
    // of each pixel), to show the hand-written picture is no slower.
    Fair qtScaled(w.pictureImage, pass.ctx.view, record(w, pass.ctx));
    qtScaled.qtScaling = true;
    const auto t = timeInTurns(runs, {std::ref(pass), std::ref(fair), std::ref(qtScaled)});
    const long differ = differingPixels(pass.bit, fair.bit);
    std::printf("%-34s pass %s  fair loop %s  ratio median %.2f best %.2f\n", what,
                figure(t[0]).c_str(), figure(t[1]).c_str(), t[0].median / t[1].median,
                t[0].best / t[1].best);
    std::printf("  fair loop, picture by QPainter::drawImage %s\n", figure(t[2]).c_str());
    if (differ != 0)
        std::printf("  NOT THE SAME PIXELS: %ld pixels differ\n", differ);
    return differ == 0;
}

// One job alone, for a profiler: `bench_pass profile pass|fair [runs]`.
int profile(const char* which, int runs) {
    World w(1000);
    Pass pass(w, contextFor(w, 27, false, false));
    Fair fair(w.pictureImage, pass.ctx.view, record(w, pass.ctx));
    const bool isPass = std::string(which) == "pass";
    if (!isPass && std::string(which) != "fair")
        return 2;
    const double t0 = cpuMs();
    for (int r = 0; r < runs; ++r)
        isPass ? pass() : fair();
    std::printf("%s: %.2f ms per run\n", which, (cpuMs() - t0) / runs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "profile")
        return profile(argv[2], argc > 3 ? std::atoi(argv[3]) : 500);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    bool same = true;
    World w1000(1000);
    same &= passAgainstFair(w1000, 27, runs, "1000 elements, fit zoom (27 %)");
    same &= passAgainstFair(w1000, 30000, runs, "1000 elements, zoom 30000 %");
    {
        Pass plain(w1000, contextFor(w1000, 27, false, false));
        Pass outlined(w1000, contextFor(w1000, 27, true, false));
        Pass smooth(w1000, contextFor(w1000, 27, false, true));
        const auto t = timeInTurns(runs, {std::ref(plain), std::ref(outlined), std::ref(smooth)});
        std::printf("%-34s on   %s  off       %s  ratio median %.2f best %.2f\n",
                    "\"Schrift umranden\", 1000, fit", figure(t[1]).c_str(), figure(t[0]).c_str(),
                    t[1].median / t[0].median, t[1].best / t[0].best);
        std::printf("%-34s on   %s  off       %s  ratio median %.2f best %.2f\n",
                    "\"Glatte Darstellung\", 1000, fit", figure(t[2]).c_str(), figure(t[0]).c_str(),
                    t[2].median / t[0].median, t[2].best / t[0].best);
    }
    World w10000(10000);
    same &= passAgainstFair(w10000, 27, std::max(5, runs / 3), "10000 elements, fit zoom");
    {
        // A large project: the repaint the window makes on every paint once it is open, at fit
        // zoom (every label on the bitmap) and at 100 % (a part of them).
        World large(200000, true);
        Pass fit(large, contextFor(large, 27, false, false));
        Pass full(large, contextFor(large, 100, false, false));
        // The heap the shaped texts keep between fit repaints (from the second on, the cache
        // also holds the last repaint's order).
        std::size_t kept = 0;
        {
            GlyphCache probe;
            const std::size_t before = mallinfo2().uordblks;
            for (int i = 0; i < 3; ++i)
                renderScene(fit.bit, large.doc, fit.ctx, 32, nullptr, &probe, nullptr);
            kept = mallinfo2().uordblks - before;
        }
        const auto t = timeInTurns(std::max(3, runs / 6), {std::ref(fit), std::ref(full)});
        std::printf("%-34s fit  %s  100 %%     %s\n", "200000 distances, repaint",
                    figure(t[0]).c_str(), figure(t[1]).c_str());
        std::printf("%-34s %zu texts, heap kept %.1f MB (the cache's own estimate %.1f MB)\n",
                    "  shaped texts after fit", fit.glyphs.texts(), kept / 1048576.0,
                    fit.glyphs.bytes() / 1048576.0);
    }
    return same ? 0 : 1;
}
