#pragma once
// Known length units and their conversions, the picture's resolution, and the calibration that
// follows from a drawing scale. Any unit name that is not known stays a free label.

#include "drawing/dib.h"
#include "model/measure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

// Metres in one unit of that name (German or English spelling), or none for a free label.
std::optional<double> unitMetres(std::u16string_view name);
inline bool isKnownUnit(std::u16string_view name) {
    return unitMetres(name).has_value();
}
// A length given in one known unit, in another; none when either is not a known length.
std::optional<double> convertLength(double value, std::u16string_view from, std::u16string_view to);
// The unit names the scale dialogs offer, in their order.
const std::vector<std::u16string>& knownUnitNames();

// round(dpi / 0.0254); 0 for what is no resolution (not positive, not finite, too large).
std::int32_t pixelsPerMetre(double dpi);
// The dots per inch a pixels-per-metre value stands for; a whole number of dpi when that is
// what was stored (rounded or cut down), so 200 dpi comes back as 200 and not as 199.9996.
double dpiOf(std::int32_t pixelsPerMetre);

// "1:100", "1 : 100", "2:1" (a scale is M : N) as the factor N / M between real and drawn
// lengths; none for anything else.
std::optional<double> parseDrawingScale(std::string_view text);

enum class DrawingScaleError { None, NoResolution, NotSquare, BadScale, UnknownUnit };

// The calibration of a picture drawn at 1 : n and scanned or rendered at `ppm`: one picture
// pixel is 25.4 / dpi * n millimetres, given in `unit` (mas1 = 1, mas2 = that length).
DrawingScaleError drawingScale(PixelsPerMetre ppm, double n, std::u16string_view unit, Scale& out);

// Millimetres per picture pixel of a calibration in a known unit; none otherwise.
std::optional<double> millimetresPerPixel(const Scale& scale);

} // namespace pm
