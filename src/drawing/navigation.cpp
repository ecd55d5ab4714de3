/*
 * Computes zoom percentages and scroll positions for the view from wheel notches, window positions
 * and element boxes; every scroll result goes through clampScroll.
 */
#include "drawing/navigation.h"

#include "drawing/geometry.h"

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

int clampScroll(double v) {
    return int(std::clamp(R(v), double(-kScrollLimit), double(kScrollLimit)));
}

} // namespace

// Notches apply to the unclamped value and only the result is clamped. Where a quarter of next is
// under one, next + 1 wins, so small zooms still move.
int zoomStep(int z, int notches) {
    double next = z;
    for (int i = 0; i < std::abs(notches); ++i) {
        const double stepped = notches > 0 ? next * 1.25 : next / 1.25;
        const double whole = R(stepped);
        // Low zooms step by at least one percent, so every notch moves.
        next = notches > 0 ? std::max(whole, next + 1) : std::min(whole, next - 1);
    }
    return int(std::clamp(next, double(kMinZoom), double(kMaxZoom)));
}

// Keeps the picture point under the pointer: p.x = 50, newZ = 200, X = 30 gives 200 × 50 / 100 -
// 30 = 70.
ScrollPos zoomAbout(const View& view, int newZ, int X, int Y) {
    const Pt p = view.toPicture(X, Y);
    return {clampScroll(newZ * p.x / 100.0 - X), clampScroll(newZ * p.y / 100.0 - Y)};
}

// Any non-positive size gives 100, and the 64-bit products cannot overflow. A picture of 400 ×
// 1200 in an area of 800 × 600 gives min(200, 50) = 50, or 200 with widthOnly.
int fitZoom(int pictureW, int pictureH, int areaW, int areaH, bool widthOnly) {
    if (pictureW <= 0 || pictureH <= 0 || areaW <= 0 || areaH <= 0)
        return 100;
    std::int64_t z = std::int64_t(areaW) * 100 / pictureW;
    if (!widthOnly)
        z = std::min(z, std::int64_t(areaH) * 100 / pictureH);
    return int(std::clamp<std::int64_t>(z, kMinZoom, kMaxZoom));
}

// Points with a non-finite coordinate are skipped. With none left the result is false and min and
// max are untouched.
bool elementBounds(const Telemente& e, Pt& min, Pt& max) {
    bool any = false;
    auto take = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        if (!any) {
            min = max = {x, y};
            any = true;
        }
        min = {std::min(min.x, x), std::min(min.y, y)};
        max = {std::max(max.x, x), std::max(max.y, y)};
    };
    switch (e.typ) {
    case typPolygon:
    case typStrecke:
    case typAnzahl:
        for (int i = 0; i < vertexCount(e); ++i)
            take(vertexAt(e, i).x, vertexAt(e, i).y);
        break;
    case typAbstand:
    case typMassstab:
    case typWinkel:
    case typQuadCurve:
        take(e.x3, e.y3);
        [[fallthrough]];
    case typRechteck:
    case typEllipse:
    case typText:
    case typLine:
        take(e.x1, e.y1);
        take(e.x2, e.y2);
        break;
    case typCubicCurve:
        take(e.x1, e.y1);
        take(e.x2, e.y2);
        take(e.x3, e.y3);
        take(e.x4, e.y4);
        break;
    default:
        break;
    }
    return any;
}

// Per axis, a box that fits must lie within the area and a larger one must cover it. Example: z =
// 200, min.x = 10, max.x = 30, w = 100 gives cx = 40 and a scroll of -10.
std::optional<ScrollPos> scrollToShow(const View& view, int w, int h, Pt min, Pt max) {
    View v = view;
    v.forExport = false;
    const Pt a = v.S(min), b = v.S(max);
    const bool fitsX = b.x - a.x <= w, fitsY = b.y - a.y <= h;
    const bool inX = fitsX ? a.x >= 0 && b.x <= w : a.x <= 0 && b.x >= w;
    const bool inY = fitsY ? a.y >= 0 && b.y <= h : a.y <= 0 && b.y >= h;
    if (inX && inY)
        return std::nullopt;
    // The box's centre to the middle of the area.
    const double cx = v.z * (min.x + max.x) / 200.0, cy = v.z * (min.y + max.y) / 200.0;
    return ScrollPos{clampScroll(cx - w / 2.0), clampScroll(cy - h / 2.0)};
}

// The step is the depth into the margin, at most 60: X = 10 gives -14, and w = 500, X = 490 gives
// 15.
ScrollPos edgeScrollStep(int X, int Y, int w, int h) {
    auto step = [](int p, int size) {
        constexpr int kFastest = 60;
        if (p < kEdgeMargin)
            return -std::min(kFastest, kEdgeMargin - p);
        if (p > size - 1 - kEdgeMargin)
            return std::min(kFastest, p - (size - 1 - kEdgeMargin));
        return 0;
    };
    return {step(X, w), step(Y, h)};
}

} // namespace pm
