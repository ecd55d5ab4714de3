// Drawing of the angle and the count: the kinds added beside the described ones.
#include "drawing/render.h"

#include "drawing/geometry.h"
#include "drawing/numfmt.h"

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

// Two lines of text centred on `centre`: the value above the middle, the name below it.
void centredLabel(Canvas& c, const RenderContext& ctx, const Telemente& e, Pt centre,
                  std::u16string_view value) {
    // The value is drawn ending at the centre's height and the name starting there; with an empty
    // name only the value is written.
    const LabelFont& font = ctx.settings.font;
    c.setFont(font, scaledFontHeight(font.height, ctx.view.z), 0);
    c.setTextColor(font.color);
    const TextSize tv = c.textExtent(value);
    const double x = R(centre.x), y = R(centre.y);
    mytextout(c, x - tv.width / 2, y - tv.height, value, ctx.settings.outline);
    const std::u16string_view name = labelOf(e);
    if (name.empty())
        return;
    const TextSize tn = c.textExtent(name);
    mytextout(c, x - tn.width / 2, y, name, ctx.settings.outline);
}

// The direction of the first arm and the turn to the second, the short way round: the arc spans
// the angle the element measures, the one of at most 180 degrees.
struct Turn {
    double start = 0;
    double sweep = 0;
};
// The turn is brought into [-π, π]: a start of 170 degrees and an end of -170 degrees give a raw
// turn of -340 degrees, which becomes +20.
Turn turnBetween(Pt u, Pt w) {
    Turn t{std::atan2(u.y, u.x), 0};
    t.sweep = std::atan2(w.y, w.x) - t.start;
    if (t.sweep > kPi)
        t.sweep -= 2 * kPi;
    if (t.sweep < -kPi)
        t.sweep += 2 * kPi;
    return t;
}

} // namespace

// Returns no points for a radius of 0 or less or for an arm of zero length.
std::vector<Pt> angleArc(Pt vertex, Pt a, Pt b, double radius) {
    const Pt u = a - vertex, w = b - vertex;
    if (radius <= 0 || (u.x == 0 && u.y == 0) || (w.x == 0 && w.y == 0))
        return {};
    const Turn turn = turnBetween(u, w);
    const double t1 = turn.start, sweep = turn.sweep;
    // About one step per 4 pixels of arc, at least 2: a quarter turn at radius 40 gives ceil(62.8
    // / 4) = 16 steps, so 17 points with both ends.
    const int steps = std::max(2, int(std::ceil(std::fabs(sweep) * radius / 4)));
    std::vector<Pt> pts;
    pts.reserve(std::size_t(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        const double t = t1 + sweep * k / steps;
        pts.push_back({vertex.x + radius * std::cos(t), vertex.y + radius * std::sin(t)});
    }
    return pts;
}

// The arrow length at the zoom, but at most 40 % of the shorter arm, so the arc stays inside both
// arms: 30 at z 100 with a 50-pixel arm gives 20.
double angleArcRadius(const RenderContext& ctx, Pt vertex, Pt a, Pt b) {
    const Pt u = a - vertex, w = b - vertex;
    const double shorter = std::min(std::hypot(u.x, u.y), std::hypot(w.x, w.y));
    return std::min(ctx.settings.arrowLength * ctx.view.z / 100.0, shorter * 0.4);
}

void drawAngle(Canvas& c, const RenderContext& ctx, Telemente& e, const Scale& scale,
               MeasureSums& sums) {
    const View& v = ctx.view;
    // All three points in window pixels; s1 is the vertex, and the arc and label are built around
    // it.
    const Pt s1 = v.S(e.x1, e.y1), s2 = v.S(e.x2, e.y2), s3 = v.S(e.x3, e.y3);
    c.setPen(ctx.settings.lineColor, ctx.penWidth());
    c.line(s1, s2);
    c.line(s1, s3);
    const double r = angleArcRadius(ctx, s1, s2, s3);
    const std::vector<Pt> arc = angleArc(s1, s2, s3, r);
    if (!arc.empty())
        c.polyline(arc);
    CalcElement(e, scale, sums);
    // The label stands outside the arc on the bisector, so it never sits on an arm.
    const Turn turn = turnBetween(s2 - s1, s3 - s1);
    // Without an arc the label goes in direction (0, -1) from the vertex.
    const double bisector = arc.empty() ? -kPi / 2 : turn.start + turn.sweep / 2;
    const double th = c.textExtent(u"0").height;
    // The label centre lies one text height beyond the arc; max keeps a negative radius from
    // pulling it back across the vertex.
    const Pt centre = s1 + Pt{std::cos(bisector), std::sin(bisector)} * (std::max(r, 0.0) + th);
    centredLabel(c, ctx, e, centre, valueText(e, *ctx.unit, ctx.texts));
    if (e.selected) {
        endpunkt(c, ctx, s1);
        endpunkt(c, ctx, s2);
        endpunkt(c, ctx, s3);
    }
}

// The count ring's radius is halfWidth at the zoom but never below 4 pixels.
double countMarkerRadius(const RenderContext& ctx) {
    return std::max(4.0, R(ctx.halfWidth() * ctx.view.z / 100.0));
}

void drawCount(Canvas& c, const RenderContext& ctx, Telemente& e, const Scale& scale,
               MeasureSums& sums) {
    const View& v = ctx.view;
    const int n = vertexCount(e);
    const double r = countMarkerRadius(ctx);
    const Rgb color = ctx.settings.lineColor;
    const LabelFont& font = ctx.settings.font;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < n; ++i) {
        const Tvert& t = vertexAt(e, i);
        const Pt w = v.S(t.x, t.y);
        if (i == 0) {
            minX = maxX = w.x;
            minY = maxY = w.y;
        }
        // The box grows by r around each ring, so the label under it clears the rings.
        minX = std::min(minX, w.x - r);
        maxX = std::max(maxX, w.x + r);
        minY = std::min(minY, w.y - r);
        maxY = std::max(maxY, w.y + r);
        // A ring with a cross: the centre stays visible on the picture.
        c.setPen(color, ctx.penWidth());
        c.setBrushClear();
        c.ellipse({w.x - r, w.y - r}, {w.x + r, w.y + r});
        c.setBrushSolid();
        c.setPen(color, 1);
        c.line({w.x - r / 2, w.y}, {w.x + r / 2, w.y});
        c.line({w.x, w.y - r / 2}, {w.x, w.y + r / 2});
        c.setFont(font, scaledFontHeight(font.height, v.z), 0);
        c.setTextColor(font.color);
        // Markers are numbered from 1, with the number beside the ring's upper right.
        const std::u16string number = formatFixed16(i + 1, 0);
        const TextSize ts = c.textExtent(number);
        mytextout(c, w.x + r + 1, w.y - r - ts.height / 2.0 - 1, number, ctx.settings.outline);
    }
    if (e.selected)
        for (int i = 0; i < n; ++i)
            endpunkt(c, ctx, v.S(vertexAt(e, i).x, vertexAt(e, i).y));
    CalcElement(e, scale, sums);
    if (n > 0)
        boxLabel(c, ctx, e, minX, minY, maxX, maxY, valueText(e, *ctx.unit, ctx.texts));
}

} // namespace pm
