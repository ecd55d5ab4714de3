/*
 * Turns an element's points into its results. CalcElement picks the arithmetic by element kind,
 * multiplying lengths by the scale's factor and areas by its square. Polygons and paths go through
 * CalcMeasure, which leaves their pixel length and area in the caller's MeasureSums; angles use
 * armAngle and ellipses ellipseumfang. Numerisch edits the scale through the dialog service.
 */
#include "model/measure.h"

#include "model/services.h"

#include <cmath>

namespace pm {

double ellipseumfang(double a, double b) {
    if (a + b == 0.0)
        return 0.0;
    // h is 0 for a circle, which gives 2πa. For a = 1, b = 0 it is 1 and t = 3, so the result is
    // π·(1 + 3/11) ≈ 4.00, the length of the flat ellipse there and back.
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    const double t = 3.0 * h;
    return kPi * (a + b) * (1.0 + t / (10.0 + std::sqrt(4.0 - t)));
}

double armAngle(double vx, double vy, double ax, double ay, double bx, double by) {
    const double ux = ax - vx, uy = ay - vy;
    const double wx = bx - vx, wy = by - vy;
    if ((ux == 0.0 && uy == 0.0) || (wx == 0.0 && wy == 0.0))
        return 0.0;
    // atan2 of the cross and dot products stays exact near 0 and 180 degrees, where acos of
    // the cosine loses half its digits.
    return std::atan2(std::fabs(ux * wy - uy * wx), ux * wx + uy * wy) * 180.0 / kPi;
}

void CalcMeasure(const Telemente& e, MeasureSums& sums) {
    sums.calcsum = 0.0;
    sums.calcabst = 0.0;
    if (!e.vert || e.vert->count() < 2)
        return;
    const auto* v = reinterpret_cast<const Tvert*>(e.vert->data());
    const std::uint32_t n = e.vert->count();
    // Coordinates are read into single precision; every stored result is rounded to it, while
    // each expression itself may run wider.
    float mx = float(v[0].x);
    float my = float(v[0].y);
    // The smallest x and y become the origin of the area terms.
    for (std::uint32_t i = 1; i < n; ++i) {
        mx = std::fmin(mx, float(v[i].x));
        my = std::fmin(my, float(v[i].y));
    }
    float len = 0.0f;
    float area = 0.0f;
    // Only consecutive vertex pairs are summed, with no edge added from the last vertex back to
    // the first. Example: (0,0),(2,0),(2,2),(0,2),(0,0) gives length 8 and terms 0 + 4 + 4 + 0 =
    // 8, so area 4.
    for (std::uint32_t i = 1; i < n; ++i) {
        const double px = float(v[i - 1].x), py = float(v[i - 1].y);
        const double cx = float(v[i].x), cy = float(v[i].y);
        const float s = float(std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)));
        len = float(double(len) + s);
        area = float(double(area) + (px - mx) * (cy - my) - (cx - mx) * (py - my));
    }
    // The absolute value makes the area independent of the direction the vertices run in.
    sums.calcsum = std::fabs(double(float(area * 0.5f)));
    sums.calcabst = len;
}

void CalcElement(Telemente& e, const Scale& scale, MeasureSums& sums) {
    const double f = scale.factor();
    const double dx = e.x2 - e.x1;
    const double dy = e.y2 - e.y1;
    switch (e.typ) {
    case typRechteck:
        // Example: dx = 10, dy = -4 and factor 0.5 give length (20 + 8)·0.5 = 14 and area 40·0.25
        // = 10.
        e.lang = (2.0 * std::fabs(dx) + 2.0 * std::fabs(dy)) * f;
        e.flaeche = std::fabs(dx) * std::fabs(dy) * f * f;
        e.winkel = 0.0;
        break;
    case typEllipse:
        e.lang = ellipseumfang(std::fabs(dx) / 2.0, std::fabs(dy) / 2.0) * f;
        e.flaeche = kPi * (std::fabs(dx) / 2.0) * (std::fabs(dy) / 2.0) * f * f;
        e.winkel = 0.0;
        break;
    case typAbstand:
    case typMassstab: {
        double l = std::sqrt(dx * dx + dy * dy) * f;
        // x4 is taken as an angle in degrees, and the straight length is divided by its cosine, so
        // 60 doubles it. The division is skipped only when the cosine is exactly zero.
        const double c = std::cos(e.x4 * kPi / 180.0);
        if (c != 0.0)
            l /= c;
        e.lang = l;
        e.flaeche = 0.0;
        e.winkel = std::atan2(dy, dx) * 180.0 / kPi;
        break;
    }
    case typWinkel:
        e.lang = 0.0;
        e.flaeche = 0.0;
        e.winkel = armAngle(e.x1, e.y1, e.x2, e.y2, e.x3, e.y3);
        break;
    case typAnzahl:
        // A count without a vertex array reports 0.
        e.lang = e.vert ? double(e.vert->count()) : 0.0;
        e.flaeche = 0.0;
        e.winkel = 0.0;
        break;
    case typPolygon:
    case typStrecke:
        CalcMeasure(e, sums);
        e.lang = sums.calcabst * f;
        e.flaeche = sums.calcsum * f * f;
        e.winkel = 0.0;
        break;
    default:
        break;
    }
}

void Numerisch(DialogService& dialogs, Scale& scale, bool& anzeigen) {
    ScaleDialogValues v;
    v.pixel = scale.mas1;
    v.entspricht = scale.mas2;
    v.einheit = scale.einh;
    v.anzeigen = anzeigen;
    dialogs.showScaleDialog(v);
    anzeigen = v.anzeigen;
    // A zero pixel count would make factor() divide by zero, and a zero value would make every
    // result zero.
    scale.mas1 = v.pixel == 0.0 ? 1.0 : v.pixel;
    scale.mas2 = v.entspricht == 0.0 ? 1.0 : v.entspricht;
    scale.einh = v.einheit;
}

} // namespace pm
