/*
 * Draws the element list onto a Canvas in list order, kind by kind. renderElements hands each
 * element to a drawing routine. That routine sets pen and brush, draws lines, outlines or arrow
 * heads through view.S, and calls CalcElement with the shared Scale and MeasureSums. It then
 * places the value text from valueText and the name from labelOf. Two routines write back into the
 * element: textLabel stores the text's extent in x2/y2, and drawChain leaves the path's last
 * segment in x1..y2. Pens are set again after marks and filled heads, because fills switch to
 * width 1.
 */
#include "drawing/render.h"

#include "drawing/geometry.h"
#include "drawing/numfmt.h"

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

// Points read from an element's coordinate fields; p1Of and p2Of see whatever drawChain last wrote
// into x1..y2.
Pt p1Of(const Telemente& e) {
    return {e.x1, e.y1};
}
Pt p2Of(const Telemente& e) {
    return {e.x2, e.y2};
}
Pt p3Of(const Telemente& e) {
    return {e.x3, e.y3};
}
Pt p4Of(const Telemente& e) {
    return {e.x4, e.y4};
}
double norm(Pt p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

} // namespace

// The line width from settings, scaled by the zoom percentage; a result of 0 is raised to 1 so a
// thin line never disappears at low zoom.
int RenderContext::penWidth() const {
    const int w = int(R(settings.lineWidth * view.z / 100.0));
    return w == 0 ? 1 : w;
}

// Gives L along the segment (head length) and Q across it (half head width), both from the unit
// direction d/len; len must not be 0, which callers ensure by replacing 0 with 1.
ArrowVectors arrowVectors(Pt d, double len, double a, bool path, int z) {
    // Half head width, the same ratio as RenderContext::halfWidth: for a = 30 it is 7.
    const double ha = a * 7.0 / 30.0;
    // Two heads need 2a + 2ha along the segment; for paths that need is taken at the zoom, since
    // their vectors are scaled by z/100 below.
    const bool tooLong = path ? z * (2 * a + 2 * ha) / 100.0 > len : 2 * a + 2 * ha > len;
    // On a short segment each head shrinks to a third of it, keeping its shape: a = 30, len = 60
    // gives 74 > 60, so length 20 and half 20 * 7 / 30 ≈ 4.67.
    const double length = tooLong ? len / 3.0 : a;
    const double half = tooLong ? (len / 3.0) * ha / a : ha;
    // Q uses d turned a quarter turn, (-d.y, d.x), so it stands at right angles to L.
    ArrowVectors v{d * (length / len), Pt{-d.y, d.x} * (half / len)};
    if (path) {
        v.L = v.L * (z / 100.0);
        v.Q = v.Q * (z / 100.0);
    }
    return v;
}

// Font height scaled by the zoom percentage, at least 1: height 12 at z 50 gives 6.
int scaledFontHeight(int height, int z) {
    const int h = int(R(double(z) * height / 100.0));
    return h == 0 ? 1 : h;
}

// The value line of a label, chosen by kind: areas with 4 decimals and the unit squared, distances
// and the scale with 2, paths with 4, angles in degrees, counts without decimals; any other kind
// gets an empty string.
std::u16string valueText(const Telemente& e, std::u16string_view unit, const LabelTexts& texts) {
    const std::u16string u(unit);
    switch (e.typ) {
    case typRechteck:
    case typEllipse:
    case typPolygon:
        return formatFixed16(e.flaeche, 4) + u" " + u + u"²";
    // For a distance, a nonzero x4 adds that value in degrees with texts.neigung in brackets; 0
    // leaves the bracket out.
    case typAbstand:
        if (e.x4 == 0)
            return formatFixed16(e.lang, 2) + u" " + u;
        return formatFixed16(e.lang, 2) + u" " + u + u" (" + formatFixed16(e.x4, 2) + u"° " +
               texts.neigung + u")";
    case typMassstab:
        return texts.m + u": " + formatFixed16(e.lang, 2) + u" " + u;
    case typStrecke:
        return formatFixed16(e.lang, 4) + u" " + u;
    case typWinkel:
        return formatFixed16(e.winkel, 2) + u"°";
    case typAnzahl:
        return formatFixed16(e.lang, 0);
    default:
        return {};
    }
}

// Marks a point with a white square of half-size 3 inside a black one of half-size 4, so it shows
// on light and dark picture areas; nothing is drawn while noendpunkte or handTool is set.
void endpunkt(Canvas& c, const RenderContext& ctx, Pt at) {
    if (ctx.settings.noendpunkte || ctx.settings.handTool)
        return;
    // The caller's pen is saved here and set again at the end, so drawing can continue with it
    // after the mark.
    const Rgb color = c.penColor();
    const int width = c.penWidth();
    auto square = [&](double r) {
        c.polyline({{at.x - r, at.y - r},
                    {at.x + r, at.y - r},
                    {at.x + r, at.y + r},
                    {at.x - r, at.y + r},
                    {at.x - r, at.y - r}});
    };
    c.setPen(kWhite, 1);
    square(3);
    c.setPen(kBlack, 1);
    square(4);
    c.setPen(color, width);
}

// With outline, a contrasting outline goes under the text: the mean of the text colour's channels
// decides, e.g. (255, 255, 0) gives 170 ≥ 128 and so a black outline.
void mytextout(Canvas& c, double x, double y, std::u16string_view text, bool outline) {
    if (outline) {
        const Rgb color = c.textColor();
        const int m = (color.r + color.g + color.b) / 3;
        c.outlineText(x, y, text, m >= 128 ? kBlack : kWhite);
    }
    c.textOut(x, y, text);
}

// Writes the value centred under a box given in window pixels, starting at maxY, and the name one
// value-height lower; the sorted bounds let any corner order work.
void boxLabel(Canvas& c, const RenderContext& ctx, const Telemente& e, double minX, double,
              double maxX, double maxY, std::u16string_view value) {
    const LabelFont& font = ctx.settings.font;
    c.setFont(font, scaledFontHeight(font.height, ctx.view.z), 0);
    c.setTextColor(font.color);
    const double cx = R((maxX - minX) / 2 + minX);
    const TextSize tv = c.textExtent(value);
    mytextout(c, cx - tv.width / 2, maxY, value, ctx.settings.outline);
    const std::u16string_view name = labelOf(e);
    const TextSize tn = c.textExtent(name);
    mytextout(c, cx - tn.width / 2, maxY + tv.height, name, ctx.settings.outline);
}

// Writes the value and the name along the segment p1-p2 (picture units, moved by offset), rotated
// to the segment's angle and turned to read left to right.
void lineLabel(Canvas& c, const RenderContext& ctx, const Telemente& e, Pt p1, Pt p2, Pt offset,
               std::u16string_view value) {
    const View& view = ctx.view;
    const double z = view.z;
    const Pt d = p2 - p1;
    double len = norm(d);
    // A zero-length segment takes len 1 to avoid dividing by zero; u and p then become (0, 0) and
    // both lines centre on the midpoint.
    if (len == 0)
        len = 1;
    const Pt u = d / len;
    const Pt p{-u.y, u.x};
    // phi outside [-75, 105] degrees is turned by a half-turn so text is never upside down: phi =
    // -90 becomes 90, phi = 120 becomes -60, phi = 180 becomes 0, each marked flipped.
    double phi = std::atan2(d.y, d.x) * 180.0 / kPi;
    bool flipped = false;
    if (phi < -75) {
        phi += 180;
        flipped = true;
    }
    if (phi > 105) {
        phi -= 180;
        flipped = true;
    }
    const LabelFont& font = ctx.settings.font;
    // The font's angle is passed in tenths of a degree with phi's sign reversed: phi = 30 gives
    // -300.
    c.setFont(font, int(R(z * font.height / 100.0)), int(R(-phi * 10)));
    c.setTextColor(font.color);
    const TextSize tv = c.textExtent(value);
    const Pt mid = (p1 + p2) / 2 + offset;
    // From the midpoint, moves back half the text width along the line and off it by g; both parts
    // change sign when flipped, matching the half-turn of the text.
    auto shift = [&](double hw, double g) { return flipped ? u * -hw + p * g : u * hw - p * g; };

    // Text extents are window pixels; multiplying by 100 / z turns them into picture units before
    // view.S maps the point back.
    const double g = z * ctx.halfWidth() / 100.0;
    const Pt at1 = view.S(mid - shift(tv.width * 100.0 / z / 2, g));
    mytextout(c, at1.x, at1.y, value, ctx.settings.outline);

    const std::u16string_view name = labelOf(e);
    const TextSize tn = c.textExtent(name);
    // The name stands one value-height further from the line than the value.
    const double g2 = tv.height * 100.0 / z + z * ctx.halfWidth() / 100.0;
    // Paths take the name's width in window pixels as picture units, as they always have.
    const double hw2 = e.typ == typStrecke ? tn.width / 2.0 : tn.width * 100.0 / z / 2;
    const Pt at2 = view.S(mid - shift(hw2, g2));
    mytextout(c, at2.x, at2.y, name, ctx.settings.outline);
    // The unrotated font is set again, so later text is not drawn at this line's angle.
    c.setFont(font, scaledFontHeight(font.height, view.z), 0);
}

// Draws the label with its lower edge at p1 and stores the drawn extent back as x2/y2 in picture
// units: a text 80 pixels wide at z 200 gives x2 = x1 + 40.
void textLabel(Canvas& c, const RenderContext& ctx, Telemente& e) {
    const LabelFont& font = ctx.settings.font;
    c.setFont(font, scaledFontHeight(font.height, ctx.view.z), 0);
    c.setTextColor(font.color);
    const std::u16string_view text = labelOf(e);
    const TextSize t = c.textExtent(text);
    const Pt at = ctx.view.S(p1Of(e));
    mytextout(c, at.x, at.y - t.height, text, ctx.settings.outline);
    e.x2 = e.x1 + t.width * 100.0 / ctx.view.z;
    e.y2 = e.y1 - t.height * 100.0 / ctx.view.z;
}

namespace {

// A dimension line: the measured segment p1-p2 moved by O towards p3, extension lines at both
// ends, a filled head at each end, then the result and its label along the moved line.
void drawDistance(Canvas& c, const RenderContext& ctx, Telemente& e, const Scale& scale,
                  MeasureSums& sums) {
    const View& v = ctx.view;
    const Rgb color = ctx.settings.lineColor;
    c.setPen(color, ctx.penWidth());
    c.setBrush(color);
    const Pt p1 = p1Of(e), p2 = p2Of(e), p3 = p3Of(e);
    const Pt d = p2 - p1;
    double len = norm(d);
    if (len == 0)
        len = 1;
    const ArrowVectors av = arrowVectors(d, len, ctx.settings.arrowLength, false, v.z);
    // n is the segment's unit normal; a zero-length segment leaves n at (0, 0) rather than
    // dividing by zero.
    Pt n{e.y1 - e.y2, e.x2 - e.x1};
    const double nl = norm(n);
    n = n / (nl == 0 ? 1 : nl);
    // The offset is n scaled by s, the linienabstand of p3 from the line through p1 and p2.
    const double s = linienabstand(e.x1, e.y1, e.x2, e.y2, e.x3, e.y3);
    const Pt O = n * s;
    Pt E, F;
    const double ol = norm(O);
    // With no offset, E and F are both the head's half-width vector Q, so the extension lines
    // become short ticks across each end.
    if (ol == 0) {
        E = av.Q;
        F = av.Q;
    } else {
        // E extends the extension lines by halfWidth past the dimension line; F also extends them
        // back past the measured point only when E is wider than the offset in x.
        E = O * (ctx.halfWidth() / ol);
        F = std::fabs(E.x) > std::fabs(O.x) ? E : Pt{0, 0};
    }
    c.line(v.S(p1 + O), v.S(p2 + O));
    c.line(v.S(p1 - F), v.S(p1 + O + E));
    c.line(v.S(p2 - F), v.S(p2 + O + E));
    // The filled heads use a 1-pixel pen; the pen width set above applies to the lines.
    c.setPen(color, 1);
    // Each head's tip sits on the dimension line's end, with its base one head length inwards (+L
    // at p1, -L at p2) and Q to each side.
    c.fillPolygon({v.S(p1 + O), v.S(p1 + O + av.Q + av.L), v.S(p1 + O - av.Q + av.L)});
    c.fillPolygon({v.S(p2 + O), v.S(p2 + O + av.Q - av.L), v.S(p2 + O - av.Q - av.L)});
    // CalcElement runs before valueText so the label shows the result just computed.
    CalcElement(e, scale, sums);
    lineLabel(c, ctx, e, p1, p2, O, valueText(e, *ctx.unit, ctx.texts));
    if (e.selected) {
        endpunkt(c, ctx, v.S(p1));
        endpunkt(c, ctx, v.S(p2));
        endpunkt(c, ctx, v.S(p3));
    }
}

// A rectangle or ellipse spanned by p1 and p2, drawn with a clear brush so the picture shows
// through, with its result under it.
void drawBox(Canvas& c, const RenderContext& ctx, Telemente& e, const Scale& scale,
             MeasureSums& sums) {
    const View& v = ctx.view;
    const Pt a = v.S(p1Of(e)), b = v.S(p2Of(e));
    if (e.selected) {
        endpunkt(c, ctx, a);
        endpunkt(c, ctx, b);
    }
    c.setPen(ctx.settings.lineColor, ctx.penWidth());
    c.setBrushClear();
    if (e.typ == typRechteck)
        c.rectangle(a, b);
    else
        c.ellipse(a, b);
    // The solid brush is set again for later fills, such as the heads in drawDistance.
    c.setBrushSolid();
    CalcElement(e, scale, sums);
    boxLabel(c, ctx, e, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
             std::max(a.y, b.y), valueText(e, *ctx.unit, ctx.texts));
}

// The head at one end of a path segment: a crossbar 2Q wide through the tip and a filled triangle
// whose base lies inside the segment; it leaves the pen at width 1.
void pathArrow(Canvas& c, const RenderContext& ctx, Pt p1, Pt p2, bool atStart) {
    const View& v = ctx.view;
    const Rgb color = ctx.settings.lineColor;
    c.setBrush(color);
    const Pt d = p2 - p1;
    double len = norm(d);
    if (len == 0)
        len = 1;
    const ArrowVectors av = arrowVectors(d, len, ctx.settings.arrowLength, true, v.z);
    const Pt tip = atStart ? p1 : p2;
    const Pt back = atStart ? av.L : Pt{0, 0} - av.L;
    c.line(v.S(tip - av.Q), v.S(tip + av.Q));
    c.setPen(color, 1);
    c.fillPolygon({v.S(tip), v.S(tip + av.Q + back), v.S(tip - av.Q + back)});
}

// A polygon or a path through the element's vertices: the vertex points in window pixels with
// their bounding box, the outline, then either the area label under the box or heads and a length
// label for a path.
void drawChain(Canvas& c, const RenderContext& ctx, Telemente& e, const Scale& scale,
               MeasureSums& sums) {
    const View& v = ctx.view;
    c.setPen(ctx.settings.lineColor, ctx.penWidth());
    const int n = vertexCount(e);
    std::vector<Pt> pts;
    pts.reserve(std::size_t(n));
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < n; ++i) {
        const Tvert& t = vertexAt(e, i);
        const Pt w = v.S(t.x, t.y);
        if (i == 0) {
            minX = maxX = w.x;
            minY = maxY = w.y;
        }
        minX = std::min(minX, w.x);
        maxX = std::max(maxX, w.x);
        minY = std::min(minY, w.y);
        maxY = std::max(maxY, w.y);
        pts.push_back(w);
    }
    // Only two or more points make a line; a single vertex still gets its mark and result.
    if (n > 1)
        c.polyline(pts);
    if (e.selected)
        for (const Pt& w : pts)
            endpunkt(c, ctx, w);
    CalcElement(e, scale, sums);
    if (e.typ == typPolygon) {
        if (n > 0)
            boxLabel(c, ctx, e, minX, minY, maxX, maxY, valueText(e, *ctx.unit, ctx.texts));
        return;
    }
    if (n < 2) // a path needs a segment for its heads and label
        return;
    // The first segment is written into x1..y2 for the start head, and then the last segment for
    // the end head and the label. The element keeps the last segment afterwards, and
    // renderElements' closing line reads its p2. With n = 2, both heads sit on the same segment.
    e.x1 = vertexAt(e, 0).x;
    e.y1 = vertexAt(e, 0).y;
    e.x2 = vertexAt(e, 1).x;
    e.y2 = vertexAt(e, 1).y;
    pathArrow(c, ctx, p1Of(e), p2Of(e), true);
    // pathArrow leaves a 1-pixel pen; the line width is set again before the second head.
    c.setPen(ctx.settings.lineColor, ctx.penWidth());
    e.x1 = vertexAt(e, n - 2).x;
    e.y1 = vertexAt(e, n - 2).y;
    e.x2 = vertexAt(e, n - 1).x;
    e.y2 = vertexAt(e, n - 1).y;
    pathArrow(c, ctx, p1Of(e), p2Of(e), false);
    lineLabel(c, ctx, e, p1Of(e), p2Of(e), {0, 0}, valueText(e, *ctx.unit, ctx.texts));
}

// All black 3-pixel lines go first, then all white 1-pixel lines over them, so the handles show on
// any background and the white is never broken where they cross.
void controlLines(Canvas& c, const std::vector<std::vector<Pt>>& lines) {
    c.setPen(kBlack, 3);
    for (const auto& l : lines)
        c.polyline(l);
    c.setPen(kWhite, 1);
    for (const auto& l : lines)
        c.polyline(l);
}

void drawCurve(Canvas& c, const RenderContext& ctx, const Telemente& e) {
    const View& v = ctx.view;
    const Pt p1 = p1Of(e), p2 = p2Of(e), p3 = p3Of(e), p4 = p4Of(e);
    switch (e.typ) {
    case typLine:
        if (e.nr == 0)
            endpunkt(c, ctx, v.S(p1));
        endpunkt(c, ctx, v.S(p2));
        c.setPen(ctx.settings.lineColor, ctx.penWidth());
        c.line(v.S(p1), v.S(p2));
        break;
    case typQuadCurve:
        if (!ctx.settings.noendpunkte)
            controlLines(c, {{v.S(p1), v.S(p3), v.S(p2)}});
        if (e.nr == 0)
            endpunkt(c, ctx, v.S(p1));
        endpunkt(c, ctx, v.S(p2));
        endpunkt(c, ctx, v.S(p3));
        c.setPen(ctx.settings.lineColor, ctx.penWidth());
        // The quadratic curve with control point p3 is drawn as a cubic whose controls lie
        // two-thirds of the way from each end to p3.
        c.bezier(v.S(p1), v.S(p1 + (p3 - p1) * (2.0 / 3.0)), v.S(p3 + (p2 - p3) * (1.0 / 3.0)),
                 v.S(p2));
        break;
    case typCubicCurve:
        if (!ctx.settings.noendpunkte)
            controlLines(c, {{v.S(p1), v.S(p3)}, {v.S(p4), v.S(p2)}});
        if (e.nr == 0)
            endpunkt(c, ctx, v.S(p1));
        endpunkt(c, ctx, v.S(p2));
        endpunkt(c, ctx, v.S(p3));
        endpunkt(c, ctx, v.S(p4));
        c.setPen(ctx.settings.lineColor, ctx.penWidth());
        c.bezier(v.S(p1), v.S(p3), v.S(p4), v.S(p2));
        break;
    default:
        break;
    }
}

} // namespace

// Draws every element in list order; a scale element is drawn only while showScale is set. After
// each element a closed one gets a line from its p2 to p1 of the element chainStart returns.
void renderElements(Canvas& c, const RenderContext& ctx, ElementList& list, const Scale& scale,
                    MeasureSums& sums) {
    const View& v = ctx.view;
    for (int i = 0; i < list.count(); ++i) {
        Telemente& e = list.at(i);
        switch (e.typ) {
        case typText:
            textLabel(c, ctx, e);
            if (e.selected)
                endpunkt(c, ctx, v.S(p1Of(e)));
            break;
        case typRechteck:
        case typEllipse:
            drawBox(c, ctx, e, scale, sums);
            break;
        case typMassstab:
            if (ctx.settings.showScale)
                drawDistance(c, ctx, e, scale, sums);
            break;
        case typAbstand:
            drawDistance(c, ctx, e, scale, sums);
            break;
        case typPolygon:
        case typStrecke:
            drawChain(c, ctx, e, scale, sums);
            break;
        case typLine:
        case typQuadCurve:
        case typCubicCurve:
            drawCurve(c, ctx, e);
            break;
        case typWinkel:
            drawAngle(c, ctx, e, scale, sums);
            break;
        case typAnzahl:
            drawCount(c, ctx, e, scale, sums);
            break;
        default:
            break;
        }
        // chainStart is asked only for closed elements; a negative result draws no closing line.
        if (const int k = e.closed ? chainStart(list, i) : -1; k >= 0) {
            c.setPen(ctx.settings.lineColor, ctx.penWidth());
            c.line(v.S(p2Of(e)), v.S(p1Of(list.at(k))));
        }
    }
}

} // namespace pm
