#pragma once
// Where the view goes: zooming about a point, fitting the picture, showing an element, and the
// scrolling while a drag reaches the edge of the drawing area. Plain arithmetic on the view.

#include "drawing/view.h"
#include "model/elemente.h"

#include <optional>

namespace pm {

constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 30000;
constexpr int kScrollLimit = 10000;

struct ScrollPos {
    int h = 0;
    int v = 0;
    friend bool operator==(ScrollPos a, ScrollPos b) { return a.h == b.h && a.v == b.v; }
};

// The next zoom step in (notches > 0) or out: a quarter more or less per notch, at least one
// percent, within 10 to 30000.
int zoomStep(int z, int notches);

// The scroll positions that keep the picture point under window position (X, Y) where it is
// when the zoom becomes `newZ`.
ScrollPos zoomAbout(const View& view, int newZ, int X, int Y);

// The largest whole zoom at which the picture fits the area (its width only, or all of it).
int fitZoom(int pictureW, int pictureH, int areaW, int areaH, bool widthOnly);

// The bounding box of an element's points in picture coordinates; false when it has none.
bool elementBounds(const Telemente& e, Pt& min, Pt& max);

// Scroll positions that bring the picture box min-max into the middle of an area of w x h
// window pixels; nothing when it is already wholly in view (or as far as it can be, when it is
// larger than the area).
std::optional<ScrollPos> scrollToShow(const View& view, int w, int h, Pt min, Pt max);

// How far to scroll for one step while a drag holds the mouse at (X, Y) near or beyond an
// edge of an area of w x h: deeper in the margin is faster.
ScrollPos edgeScrollStep(int X, int Y, int w, int h);
constexpr int kEdgeMargin = 24;

} // namespace pm
