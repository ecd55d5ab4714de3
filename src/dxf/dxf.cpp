/*
 * Turns an element list into DXF text. Lines and Bézier curves become chained polylines whose
 * segments are straight or circular arcs given by bulge values. Ellipses are built in sixteen
 * steps each, and measured outlines can follow as plain polylines. DxfWriter accumulates the text
 * in memory, and its chain state (open_, lastX_, lastY_) lets consecutive segments that meet share
 * one POLYLINE. Calls run unitsHeader (optional), then header, then the entity writers, then
 * finish, which closes the ENTITIES section that header opened; DxfScale converts picture pixels
 * to drawing units and flips y on the way.
 */
#include "dxf/dxf.h"
#include "drawing/geometry.h"
#include "model/safefile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace pm {

constexpr double kPiDxf = 3.14159265358979323846;

// Builds 15 significant digits in scientific form and strips trailing zeros. It then prints
// plainly when the decimal exponent is moderate and with an E otherwise. Trace 12.5: to_chars
// gives 1.25000000000000e+01, digits become "125" and e is 2, so "12" comes before the point and
// ".5" after it. 1500 gives digits "15" and e 4, padded to "1500"; 0.00125 gives e -2 and
// "0.00125"; 1e20 gives e 21 and "1E20".
std::string dxfnumber(double v) {
    // NaN and infinities come out as 0 so the file holds a number there; negative zero compares
    // equal to 0 and also prints as plain 0.
    if (!std::isfinite(v) || v == 0)
        return "0";
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);
    const std::size_t epos = sci.find('e');
    // The leading digit followed by the 14 after the point, without the point itself.
    std::string digits = sci.substr(0, 1) + sci.substr(2, epos - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // value = 0.d1d2...dn x 10^e
    const int e = std::atoi(sci.c_str() + epos + 1) + 1;
    std::string out = v < 0 ? "-" : "";
    // Plain notation for values from 0.0001 up to just under 10^15; outside that range the E form
    // keeps the text short.
    if (e >= -3 && e <= 15) {
        if (e <= 0) {
            out += "0.";
            out.append(std::size_t(-e), '0');
            out += digits;
        } else {
            std::string whole =
                digits.substr(0, std::min<std::size_t>(digits.size(), std::size_t(e)));
            // When the digits run out before the point, zeros fill the remaining whole places.
            whole.append(std::size_t(e) - whole.size(), '0');
            out += whole;
            if (digits.size() > std::size_t(e)) {
                out += '.';
                out.append(digits, std::size_t(e), std::string::npos);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        // Back to the exponent of the d.ddd form, so e 21 prints as E20.
        out += std::to_string(e - 1);
    }
    return out;
}

// Every group code and every value is its own line ending in CR LF.
void DxfWriter::line(const std::string& s) {
    out_ += s;
    out_ += "\r\n";
}

// Defines one line type and layer 0 that uses it, then opens the ENTITIES section; every entity
// written afterwards names layer 0, and finish closes this section.
void DxfWriter::header() {
    static const char* const lines[] = {
        " 0",  "SECTION",    "  2", "TABLES", " 0", "TABLE",
        " 2",  "LTYPE",      "70",  "1",      "0",  "LTYPE",
        "2",   "AUSGEZOGEN", "70",  "0",      "3",  "Ausgezogenen Linie",
        "72",  "65",         "73",  "0",      "40", "0.0",
        "0",   "ENDTAB",     " 0",  "TABLE",  " 2", "LAYER",
        "70",  "1",          "0",   "LAYER",  "2",  "0",
        "70",  "0",          "62",  "7",      "6",  "AUSGEZOGEN",
        " 0",  "ENDTAB",     " 0",  "ENDSEC", " 0", "SECTION",
        "  2", "ENTITIES"};
    for (const char* l : lines)
        line(l);
}

// A HEADER section must come before TABLES in a DXF file, which is why dxfDocument calls this
// before header.
void DxfWriter::unitsHeader() {
    // $INSUNITS 4: millimetres; $MEASUREMENT 1: metric.
    for (const char* l : {" 0", "SECTION", "  2", "HEADER", "  9", "$INSUNITS", " 70", "4", "  9",
                          "$MEASUREMENT", " 70", "1", " 0", "ENDSEC"})
        line(l);
}

// Fewer than two points write nothing. Any chain left open by dxfsegment is closed first so this
// polyline stands alone; it ends itself with SEQEND, leaving open_ false.
void DxfWriter::outline(const std::vector<Pt>& points, bool closed) {
    if (points.size() < 2)
        return;
    if (open_) { // the chain of lines and curves ends here
        for (const char* l : {"0", "SEQEND"})
            line(l);
        open_ = false;
    }
    for (const char* l : {"0", "POLYLINE", "8", "0", "66", "1", "70"})
        line(l);
    // Group 70 flag 1 marks the polyline as closed, so the last vertex joins the first without
    // repeating it.
    line(closed ? "1" : "0");
    for (const Pt& p : points) {
        for (const char* l : {"0", "VERTEX", "8", "0", "10"})
            line(l);
        line(dxfnumber(p.x));
        line("20");
        line(dxfnumber(p.y));
    }
    for (const char* l : {"0", "SEQEND"})
        line(l);
}

// A chain stays open across calls. A segment whose start equals the previous end exactly, with no
// tolerance, continues the same POLYLINE; any other start ends it with SEQEND and begins a new
// one. Each call writes both ends as vertices, both carrying the given bulge, and remembers the
// end for the next comparison.
void DxfWriter::dxfsegment(double x0, double y0, double x1, double y1, double bulge) {
    if (!open_) {
        open_ = true;
        for (const char* l : {"0", "POLYLINE", "8", "0", "66", "1"})
            line(l);
    } else if (x0 != lastX_ || y0 != lastY_) {
        for (const char* l : {"0", "SEQEND", "0", "POLYLINE", "8", "0", "66", "1"})
            line(l);
    }
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
        for (const char* l : {"0", "VERTEX", "8", "0", "10"})
            line(l);
        line(dxfnumber(x));
        line("20");
        line(dxfnumber(y));
        line("42");
        line(dxfnumber(bulge));
    }
    lastX_ = x1;
    lastY_ = y1;
}

// Called once, last: closes any open chain and the ENTITIES section, then writes EOF.
void DxfWriter::finish() {
    if (open_)
        for (const char* l : {"0", "SEQEND"})
            line(l);
    for (const char* l : {"  0", "ENDSEC", "  0", "EOF"})
        line(l);
}

// Cubic Bernstein form. t of 0 and 1 return the end coordinates exactly, so a curve ends on the
// very value the next element starts from, and dxfsegment's exact comparison can keep them in one
// chain.
double bezierpoint(double p0, double p1, double p2, double p3, double t) {
    if (t == 0)
        return p0;
    if (t == 1)
        return p3;
    const double u = 1 - t;
    return u * u * u * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t * t * t * p3;
}

// Distance of p from the line through s and t, positive on the side the normal (s.y - t.y, t.x -
// s.x)/l points to. Example: s (0,0), t (1,0) and p (0,2) give 2. A zero or non-finite length, or
// a non-finite result, yields 1000.
double signeddistance(Pt s, Pt t, Pt p) {
    const double l = std::hypot(t.x - s.x, t.y - s.y);
    if (l == 0 || !std::isfinite(l))
        return 1000;
    const double d = (p.x - s.x) * ((s.y - t.y) / l) + (p.y - s.y) * ((t.x - s.x) / l);
    return std::isfinite(d) ? d : 1000;
}

// Cuts the curve into pieces_ equal steps of t. Each step becomes an arc through its start, middle
// and end points when one fits, else a straight segment. With pieces_ below 1 nothing is written.
void DxfWriter::dxfbezier(Pt s, Pt c1, Pt c2, Pt e) {
    if (pieces_ < 1)
        return;
    auto at = [&](double t) {
        return Pt{bezierpoint(s.x, c1.x, c2.x, e.x, t), bezierpoint(s.y, c1.y, c2.y, e.y, t)};
    };
    const int n = pieces_;
    for (int i = 1; i <= n; ++i) {
        const Pt a = at(double(i - 1) / n), m = at((i - 0.5) / n), z = at(double(i) / n);
        if (!dxfarcpiece(a, m, z))
            dxfsegment(a.x, a.y, z.x, z.y, 0);
    }
}

// Searches 1999 points on the chord's perpendicular bisector, at offsets of k/1000 half chords,
// for the one nearest the curve's midpoint m, then draws the arc through a, that point and z.
// Example: a (0,0) and z (2,0) give c (1,0), h (1,0) and candidates (1, -k/1000); m at (1, -0.3)
// picks k 300. The offset stays under one half chord, so each arc is less than a semicircle; k 0
// is collinear and becomes a straight piece.
bool DxfWriter::dxfarcpiece(Pt a, Pt m, Pt z) {
    const Pt c = (a + z) / 2, h = (z - a) / 2;
    // 1000 lies outside the searched range, so it marks that no candidate gave a finite distance.
    int best = 1000;
    double bestDistance = 0;
    for (int k = 999; k >= -999; --k) {
        const Pt q{c.x + k * h.y / 1000, c.y - k * h.x / 1000};
        const double d = std::hypot(q.x - m.x, q.y - m.y);
        if (!std::isfinite(d))
            continue;
        // The strict comparison keeps the first of equal distances, which is the one with the
        // larger k.
        if (best == 1000 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    if (best == 1000)
        return false;
    return dxfarc3(a, {c.x + best * h.y / 1000, c.y - best * h.x / 1000}, z);
}

// Finds the circle through the three points from the determinant form, where det is twice the
// signed triangle area. It then derives the DXF bulge, the tangent of a quarter of the arc's
// angle, signed by the arc's direction.
bool DxfWriter::dxfarc3(Pt a, Pt q, Pt z) {
    const double det = a.x * (q.y - z.y) + q.x * (z.y - a.y) + z.x * (a.y - q.y);
    if (!(std::fabs(det) > 1e-8)) // collinear (or not a number): a straight piece
        return false;
    const double qa = a.x * a.x + a.y * a.y, qq = q.x * q.x + q.y * q.y, qz = z.x * z.x + z.y * z.y;
    const Pt o{(qa * (q.y - z.y) + qq * (z.y - a.y) + qz * (a.y - q.y)) / (2 * det),
               (qa * (z.x - q.x) + qq * (a.x - z.x) + qz * (q.x - a.x)) / (2 * det)};
    const double r = std::hypot(a.x - o.x, a.y - o.y);
    const double alpha = std::atan2(a.y - o.y, a.x - o.x);
    const double beta = std::atan2(z.y - o.y, z.x - o.x);
    // Counter-clockwise angle from a to z, in (0, 2π]. Below π the short arc runs
    // counter-clockwise and the bulge is positive, otherwise it is negative. Example: centre
    // (0,0), a (1,0), z (0,1) give sweep π/2, chord √2, phi π/4 and bulge tan(π/8) ≈ 0.414.
    const double sweep = beta > alpha ? beta - alpha : 2 * kPiDxf - alpha + beta;
    const double chord = std::hypot(z.x - a.x, z.y - a.y);
    // phi is half the short arc's angle; the min keeps asin defined when rounding pushes the ratio
    // past 1.
    const double phi = std::asin(std::min(1.0, chord / (2 * r)));
    const double bulge = sweep < kPiDxf ? std::tan(phi / 2) : -std::tan(phi / 2);
    if (!std::isfinite(bulge))
        return false;
    dxfsegment(a.x, a.y, z.x, z.y, bulge);
    return true;
}

// Takes the corners of the bounding box and writes the ellipse as sixteen 22.5° steps. Each step
// is a cubic handed to dxfbezier, so the ellipse becomes 16 × pieces_ arcs or lines.
void DxfWriter::dxfellipse(double x1, double y1, double x2, double y2) {
    const double my = (y1 + y2) / 2;
    if (x1 == x2) {
        // No width: the axis has no direction. The ellipse is the line between the two box
        // edges, run down and back in 16 x n straight pieces like any other ellipse.
        const double hb = (y1 - y2) / 2;
        auto pointAt = [&](double theta) { return Pt{x1, my + hb * std::cos(theta)}; };
        for (int j = 1; j <= 16; ++j)
            for (int i = 1; i <= pieces_; ++i) {
                const double t0 = ((j - 1) + double(i - 1) / pieces_) * kPiDxf / 8;
                const double t1 = ((j - 1) + double(i) / pieces_) * kPiDxf / 8;
                const Pt a = pointAt(t0), z = pointAt(t1);
                dxfsegment(a.x, a.y, z.x, z.y, 0);
            }
        return;
    }
    // s and t are the midpoints of the box's left and right edges. a is the half width; b is the
    // signed distance of the top edge from that axis, (y1 - y2)/2 when x2 > x1.
    const Pt s{x1, my}, t{x2, my};
    const Pt o = (s + t) / 2;
    const double a = std::hypot(o.x - s.x, o.y - s.y);
    const double b = signeddistance(s, t, {o.x, y1});
    // rho is ±π/2 for a horizontal axis, so pointAt moves by u·sinθ sideways and v·cosθ
    // vertically, with signs set by the box's orientation and up to the rounding of cos(rho).
    const double rho = std::atan2(o.x - s.x, o.y - s.y);
    auto pointAt = [&](double theta, double u, double v) {
        return Pt{o.x + std::sin(rho) * u * std::sin(theta) - std::cos(rho) * v * std::cos(theta),
                  o.y + std::cos(rho) * u * std::sin(theta) + std::sin(rho) * v * std::cos(theta)};
    };
    const double step = kPiDxf / 8; // 22.5 degrees
    Pt previous = pointAt(0, a, b);
    for (int j = 1; j <= 16; ++j) {
        const Pt p = pointAt(j * step, a, b);
        // k is the ellipse point at the middle of the step, pushed 2% outward. c1 and c2 turn the
        // quadratic curve with control point k into cubic form, each lying two thirds of the way
        // from an end toward k.
        const Pt k = pointAt(j * step - kPiDxf / 16, 1.02 * a, 1.02 * b);
        const Pt c1 = previous + (k - previous) * (2.0 / 3.0);
        const Pt c2 = k + (p - k) * (1.0 / 3.0);
        dxfbezier(previous, c1, c2, p);
        previous = p;
    }
}

namespace {
// Picture pixels to drawing units: 72 pixels a unit, or millimetres in real units.
struct DxfScale {
    double mmPerPixel = 0;
    // Example: at 0.5 mm per pixel, pixel (100, 40) becomes (50, -20); at 0 it becomes a 72-pixel
    // unit, so (144, 72) becomes (2, -1). y is negated in both cases.
    Pt operator()(double x, double y) const {
        if (mmPerPixel > 0)
            return {x * mmPerPixel, -y * mmPerPixel};
        return {x / 72, -y / 72};
    }
};
// Checks all eight corner coordinates, whether or not the element's type uses them.
bool finite(const Telemente& e) {
    for (double v : {e.x1, e.y1, e.x2, e.y2, e.x3, e.y3, e.x4, e.y4})
        if (!std::isfinite(v))
            return false;
    return true;
}
} // namespace

std::string dxfDocument(const ElementList& list, int pieces) {
    DxfOptions options;
    options.pieces = pieces;
    return dxfDocument(list, options);
}

std::string dxfDocument(const ElementList& list, const DxfOptions& options) {
    DxfWriter w(options.pieces);
    // A non-finite scale falls back to 72 pixels a unit and leaves out the units header.
    const DxfScale dxfPoint{std::isfinite(options.mmPerPixel) ? options.mmPerPixel : 0};
    if (dxfPoint.mmPerPixel > 0)
        w.unitsHeader();
    w.header();
    // First pass: lines and curves in list order, so consecutive elements whose ends coincide
    // share one polyline through dxfsegment's chaining. Types not named in this loop are not
    // written here.
    for (int i = 0; i < list.count(); ++i) {
        const Telemente& e = list.at(i);
        if (!finite(e)) // nothing a machine could follow
            continue;
        const Pt s = dxfPoint(e.x1, e.y1), end = dxfPoint(e.x2, e.y2);
        if (e.typ == typLine) {
            w.dxfsegment(s.x, s.y, end.x, end.y, 0);
        } else if (e.typ == typCubicCurve) {
            w.dxfbezier(s, dxfPoint(e.x3, e.y3), dxfPoint(e.x4, e.y4), end);
        } else if (e.typ == typQuadCurve) {
            // A quadratic keeps its control point in point 3. It is raised to cubic form in
            // picture pixels, which the linear scale maps without changing its shape.
            const Pt p1{e.x1, e.y1}, p2{e.x2, e.y2}, p3{e.x3, e.y3};
            const Pt c1 = p1 + (p3 - p1) * (2.0 / 3.0), c2 = p3 + (p2 - p3) * (1.0 / 3.0);
            w.dxfbezier(s, dxfPoint(c1.x, c1.y), dxfPoint(c2.x, c2.y), end);
        }
    }
    // Ellipses come in a second pass, after every line and curve.
    for (int i = 0; i < list.count(); ++i) {
        const Telemente& e = list.at(i);
        if (e.typ == typEllipse && finite(e)) {
            const Pt a = dxfPoint(e.x1, e.y1), b = dxfPoint(e.x2, e.y2);
            w.dxfellipse(a.x, a.y, b.x, b.y);
        }
    }
    if (options.outlines) {
        // What was measured, so that a part traced on a photo can be cut.
        for (int i = 0; i < list.count(); ++i) {
            const Telemente& e = list.at(i);
            std::vector<Pt> points;
            if (e.typ == typRechteck && finite(e)) {
                points = {dxfPoint(e.x1, e.y1), dxfPoint(e.x2, e.y1), dxfPoint(e.x2, e.y2),
                          dxfPoint(e.x1, e.y2)};
            } else if (e.typ == typPolygon || e.typ == typStrecke) {
                // Non-finite vertices are skipped one by one instead of dropping the whole
                // element.
                for (int v = 0; v < vertexCount(e); ++v) {
                    const Tvert& t = vertexAt(e, v);
                    if (std::isfinite(t.x) && std::isfinite(t.y))
                        points.push_back(dxfPoint(t.x, t.y));
                }
                // A finished polygon repeats its first vertex; the closed flag says it instead.
                if (e.typ == typPolygon && points.size() > 2 && points.front() == points.back())
                    points.pop_back();
            } else {
                continue;
            }
            // Polygons and rectangles are closed and paths (typStrecke) open; fewer than two
            // points write nothing.
            w.outline(points, e.typ != typStrecke);
        }
    }
    w.finish();
    return w.text();
}

// The whole document is built in memory before writeFileSafely is called.
SaveResult savedxfArc(const std::string& fileName, const ElementList& list, int pieces) {
    return writeFileSafely(fileName, dxfDocument(list, pieces));
}

SaveResult savedxfArc(const std::string& fileName, const ElementList& list,
                      const DxfOptions& options) {
    return writeFileSafely(fileName, dxfDocument(list, options));
}

} // namespace pm
