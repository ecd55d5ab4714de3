// The full repaint against a fair hand-written QPainter loop, each figure with its reference
// measured in the same run (CPU time, best of interleaved runs: the machine is shared).
//
// The pass is what the window runs on every paint: white background, the picture scaled into
// the drawing area, every element with its dimension lines, arrow heads and labels (results
// recomputed, label texts formatted), and the results rows refilled.
//
// The fair loop draws the same primitives, recorded once from the pass (so the geometry, the
// label positions and the text extents are the pass's own), on the same 1600 x 1000 RGB32
// bitmap: the picture with QPainter::drawImage from a QImage copy of it (Qt's nearest-neighbour
// scaling), then lines, polylines, rectangles, ellipses, filled arrow heads and texts with
// plain QPainter calls. It culls as the pass does (primitives whose box misses the bitmap are
// skipped, lines cut to it), sets a pen only when colour or width change, and draws texts
// from glyph runs shaped once before the clock starts. What it leaves out is what the pass does
// besides drawing: the results, the label texts, the results rows.
//
// Usage: bench_pass [runs]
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
#include <ctime>
#include <functional>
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
    const QImage& picture;
    QRectF target, source;
    std::vector<Prim> prims;
    std::vector<QList<QGlyphRun>> shaped; // per text primitive, shaped once
    std::vector<double> reaches;          // and how far from its corner it may reach
    QImage bit{kAreaW, kAreaH, QImage::Format_RGB32};

    Fair(const QImage& pic, const View& v, std::vector<Prim> recorded)
        : picture(pic), prims(std::move(recorded)) {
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
        p.drawImage(target, picture, source);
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

// Best of `runs` for each of the jobs, run in turn.
std::vector<double> bestOf(int runs, const std::vector<std::function<void()>>& jobs) {
    std::vector<double> best(jobs.size(), 1e18);
    for (auto& job : jobs)
        job(); // warm: caches filled, glyphs shaped, reductions made
    for (int r = 0; r < runs; ++r)
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const double t0 = cpuMs();
            jobs[i]();
            best[i] = std::min(best[i], cpuMs() - t0);
        }
    return best;
}

std::vector<Prim> record(World& w, const RenderContext& ctx) {
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter p(&scratch);
    QPainterCanvas measure(p);
    Recorder rec(measure);
    renderElements(rec, ctx, w.doc.elemente, w.doc.scale, w.doc.sums);
    return rec.prims;
}

void passAgainstFair(World& w, int zoom, int runs, const char* what) {
    Pass pass(w, contextFor(w, zoom, false, false));
    Fair fair(w.pictureImage, pass.ctx.view, record(w, pass.ctx));
    const auto t = bestOf(runs, {std::ref(pass), std::ref(fair)});
    std::printf("%-42s pass %7.2f ms   fair loop %7.2f ms   ratio %.2f\n", what, t[0], t[1],
                t[0] / t[1]);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    World w1000(1000);
    passAgainstFair(w1000, 27, runs, "1000 elements, fit zoom (27 %)");
    passAgainstFair(w1000, 30000, runs, "1000 elements, zoom 30000 %");
    {
        Pass plain(w1000, contextFor(w1000, 27, false, false));
        Pass outlined(w1000, contextFor(w1000, 27, true, false));
        Pass smooth(w1000, contextFor(w1000, 27, false, true));
        const auto t = bestOf(runs, {std::ref(plain), std::ref(outlined), std::ref(smooth)});
        std::printf("%-42s on   %7.2f ms   off       %7.2f ms   ratio %.2f\n",
                    "\"Schrift umranden\", 1000 elements, fit", t[1], t[0], t[1] / t[0]);
        std::printf("%-42s on   %7.2f ms   off       %7.2f ms   ratio %.2f\n",
                    "\"Glatte Darstellung\", 1000 elements, fit", t[2], t[0], t[2] / t[0]);
    }
    World w10000(10000);
    passAgainstFair(w10000, 27, std::max(3, runs / 5), "10000 elements, fit zoom");
    {
        // A large project: the repaint the window makes on every paint once it is open, at fit
        // zoom (every label on the bitmap) and at 100 % (a part of them).
        World large(200000, true);
        Pass fit(large, contextFor(large, 27, false, false));
        Pass full(large, contextFor(large, 100, false, false));
        const auto t = bestOf(std::max(2, runs / 10), {std::ref(fit), std::ref(full)});
        std::printf("%-42s fit  %7.2f ms   100 %%    %7.2f ms   shaped texts kept %zu\n",
                    "200000 distances, repaint", t[0], t[1], fit.glyphs.texts());
    }
    return 0;
}
