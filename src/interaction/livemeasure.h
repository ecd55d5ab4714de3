#pragma once
// What the status bar tells while the mouse moves: where it is on the picture, and the length,
// angle or area of the element being drawn with the mouse where it is now.

#include "drawing/view.h"
#include "interaction/interaction.h"
#include "model/measure.h"

#include <functional>
#include <string>

namespace pm {

struct LiveMeasure {
    enum Kind { None, Length, PathLength, Area, Angle, Count } kind = None;
    double lang = 0;    // length or perimeter in the unit
    double flaeche = 0; // area in square units
    double winkel = 0;  // degrees: a distance's direction, an angle's opening
    int count = 0;
};

// The element in progress measured as if the next press came at `mouse` (picture position,
// already snapped and constrained): `start` is the previous press, `last` the list's last
// element (the one in progress once it exists).
LiveMeasure liveMeasure(Tool tool, bool inlinie, int lastnr, Pt start, Pt mouse,
                        const Telemente* last, const Scale& scale);

using Translate = std::function<std::u16string(std::u16string_view)>;

// "Länge: 12.50 mm  Richtung: 53.13°", "Fläche: … mm²  Umfang: … mm", "Winkel: 90.00°",
// "Anzahl: 3"; empty when nothing is being drawn.
std::u16string liveText(const LiveMeasure& m, std::u16string_view unit, const Translate& tr);

// "X: 120.5  Y: 33.0 Pixel", followed by the position in the unit when a scale is set.
std::u16string positionText(Pt picture, const Scale& scale, std::u16string_view pixelWord);

} // namespace pm
