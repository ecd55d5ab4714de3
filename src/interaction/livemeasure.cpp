/*
 * Works out the status bar's live figures. liveMeasure measures the element in progress as if the
 * next press landed at the mouse, and the tool decides which kind of result it gives. liveText and
 * positionText then turn that result and the picture position into display strings. Paths and
 * polygons go through chainSums, so their length and area come from CalcMeasure, the same sums the
 * finished results use. Every length is multiplied by the scale factor and every area by its
 * square.
 */
#include "interaction/livemeasure.h"

#include "drawing/geometry.h"
#include "drawing/numfmt.h"

#include <cmath>
#include <vector>

namespace pm {

namespace {

// Length and area of a vertex chain as the results will report them, through the same sums.
MeasureSums chainSums(const std::vector<Tvert>& pts) {
    // The array and its cursor are local, so they live only for this call. A point whose Add
    // returns null is left out, and the loop goes on.
    Cursor<Tvert> cursor;
    TDynaArray arr(sizeof(Tvert), &cursor);
    for (const Tvert& p : pts)
        if (auto* v = static_cast<Tvert*>(arr.Add()))
            *v = p;
    // A value-initialised element whose only set field is the vertex array, pointing at the local
    // array above.
    Telemente e{};
    e.vert = &arr;
    MeasureSums sums;
    CalcMeasure(e, sums);
    return sums;
}

} // namespace

LiveMeasure liveMeasure(Tool tool, bool inlinie, int lastnr, Pt start, Pt mouse,
                        const Telemente* last, const Scale& scale) {
    LiveMeasure m;
    // Nothing is being drawn, so kind stays None, which liveText turns into an empty string.
    if (!inlinie)
        return m;
    const double f = scale.factor();
    const Pt d = mouse - start;
    switch (tool) {
    case Tool::Dimension:
    case Tool::Schraeg:
    case Tool::Massstab: {
        // Before the first press is placed, the distance runs from the previous press to the
        // mouse. For example, start (0,0), mouse (3,4) and factor 1 give length 5 and direction
        // atan2(4,3) ≈ 53.13°.
        Pt a = start, b = mouse;
        if (lastnr > 0 && last) { // the offset point follows the mouse: both ends are fixed
            a = {last->x1, last->y1};
            b = {last->x2, last->y2};
        }
        m.kind = LiveMeasure::Length;
        m.lang = std::hypot(b.x - a.x, b.y - a.y) * f;
        m.winkel = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / kPi;
        break;
    }
    case Tool::Winkel:
        // Once the last element is an angle and lastnr > 0, the opening comes from armAngle on its
        // (x1,y1), (x2,y2) and the mouse.
        if (lastnr > 0 && last && last->typ == typWinkel) {
            m.kind = LiveMeasure::Angle;
            m.winkel = armAngle(last->x1, last->y1, last->x2, last->y2, mouse.x, mouse.y);
        } else { // the first arm
            m.kind = LiveMeasure::Length;
            m.lang = std::hypot(d.x, d.y) * f;
            m.winkel = std::atan2(d.y, d.x) * 180.0 / kPi;
        }
        break;
    case Tool::Anzahl:
        // The mouse position plays no part here, since a marker is only added by a press. The
        // count is the number of markers already placed.
        if (last && last->typ == typAnzahl) {
            m.kind = LiveMeasure::Count;
            m.count = vertexCount(*last);
        }
        break;
    case Tool::Rect:
        m.kind = LiveMeasure::Area;
        // The drag from the previous press spans the rectangle. For example, d = (3,-4) at factor
        // 2 gives perimeter (6 + 8)·2 = 28 and area 3·4·4 = 48.
        m.lang = (2 * std::fabs(d.x) + 2 * std::fabs(d.y)) * f;
        m.flaeche = std::fabs(d.x) * std::fabs(d.y) * f * f;
        break;
    case Tool::Circle:
        m.kind = LiveMeasure::Area;
        // The drag is the ellipse's bounding box, so half of each side is a semi-axis.
        m.lang = ellipseumfang(std::fabs(d.x) / 2, std::fabs(d.y) / 2) * f;
        m.flaeche = kPi * (std::fabs(d.x) / 2) * (std::fabs(d.y) / 2) * f * f;
        break;
    case Tool::Polygon:
    case Tool::Strecke: {
        std::vector<Tvert> pts;
        // When the element exists, all of its vertices so far are taken, then the mouse. Before
        // that, only the previous press and the mouse are used.
        if (lastnr > 0 && last && (last->typ == typPolygon || last->typ == typStrecke)) {
            for (int i = 0; i < vertexCount(*last); ++i)
                pts.push_back(vertexAt(*last, i));
        } else {
            pts.push_back({start.x, start.y});
        }
        pts.push_back({mouse.x, mouse.y});
        if (tool == Tool::Polygon) {
            pts.push_back(pts.front()); // closed where the right click would close it
            m.kind = LiveMeasure::Area;
        } else {
            m.kind = LiveMeasure::PathLength;
        }
        // calcabst becomes the length and calcsum the area. For a path the area is filled in, but
        // the PathLength text shows only the length.
        const MeasureSums s = chainSums(pts);
        m.lang = s.calcabst * f;
        m.flaeche = s.calcsum * f * f;
        break;
    }
    default:
        break;
    }
    return m;
}

std::u16string liveText(const LiveMeasure& m, std::u16string_view unit, const Translate& tr) {
    const std::u16string u(unit);
    switch (m.kind) {
    case LiveMeasure::Length:
        // Lengths and angles show two decimals, paths and areas four, and counts none.
        return tr(u"Länge:") + u" " + formatFixed16(m.lang, 2) + u" " + u + u"   " +
               tr(u"Richtung:") + u" " + formatFixed16(m.winkel, 2) + u"°";
    case LiveMeasure::PathLength:
        return tr(u"Länge:") + u" " + formatFixed16(m.lang, 4) + u" " + u;
    case LiveMeasure::Area:
        return tr(u"Fläche:") + u" " + formatFixed16(m.flaeche, 4) + u" " + u + u"²   " +
               tr(u"Umfang:") + u" " + formatFixed16(m.lang, 4) + u" " + u;
    case LiveMeasure::Angle:
        return tr(u"Winkel:") + u" " + formatFixed16(m.winkel, 2) + u"°";
    case LiveMeasure::Count:
        return tr(u"Anzahl:") + u" " + formatFixed16(m.count, 0);
    case LiveMeasure::None:
        break;
    }
    return {};
}

std::u16string positionText(Pt picture, const Scale& scale, std::u16string_view pixelWord) {
    std::u16string out = u"X: " + formatFixed16(picture.x, 1) + u"  Y: " +
                         formatFixed16(picture.y, 1) + u" " + std::u16string(pixelWord);
    const double f = scale.factor();
    // The unit part is appended when the factor is not 1 or the scale's unit differs from
    // pixelWord. For example, factor 0.5 at (120,40) with unit mm adds "(60.00, 20.00 mm)".
    if (f != 1.0 || scale.einh != pixelWord)
        out += u"   (" + formatFixed16(picture.x * f, 2) + u", " + formatFixed16(picture.y * f, 2) +
               u" " + scale.einh + u")";
    return out;
}

} // namespace pm
