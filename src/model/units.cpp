/*
 * Maps unit names to metres through one fixed table and builds every conversion on that lookup:
 * convertLength, drawingScale and millimetresPerPixel all give nothing when a name is not in the
 * table, so a free label never gets a length. pixelsPerMetre and dpiOf convert between a stored
 * resolution and dots per inch, and dpiOf gives back whole dpi values that were rounded or cut
 * down. drawingScale combines dpiOf with a scale from parseDrawingScale to fill a Scale, and
 * millimetresPerPixel reads such a Scale back as millimetres.
 */
#include "model/units.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace pm {

namespace {

// One spelling of a unit and the metres it stands for; several entries may share one length.
struct UnitName {
    std::u16string_view name;
    double metres;
};

// The dialog's names first, then their English names and the usual other spellings.
constexpr std::array<UnitName, 36> kUnits{{
    {u"mm", 0.001},
    {u"cm", 0.01},
    {u"dm", 0.1},
    {u"m", 1.0},
    {u"km", 1000.0},
    {u"Fuß", 0.3048},
    {u"Yard", 0.9144},
    {u"Inch", 0.0254},
    {u"Meilen", 1609.344},
    {u"Seemeilen", 1852.0},
    {u"Feet", 0.3048},
    {u"Miles", 1609.344},
    {u"Nautical miles", 1852.0},
    {u"Fuss", 0.3048},
    {u"Foot", 0.3048},
    {u"foot", 0.3048},
    {u"feet", 0.3048},
    {u"ft", 0.3048},
    {u"Inches", 0.0254},
    {u"inch", 0.0254},
    {u"inches", 0.0254},
    {u"in", 0.0254},
    {u"Zoll", 0.0254},
    {u"Yards", 0.9144},
    {u"yard", 0.9144},
    {u"yards", 0.9144},
    {u"yd", 0.9144},
    {u"Meile", 1609.344},
    {u"Mile", 1609.344},
    {u"mile", 1609.344},
    {u"miles", 1609.344},
    {u"mi", 1609.344},
    {u"Seemeile", 1852.0},
    {u"Nautical mile", 1852.0},
    {u"nautical miles", 1852.0},
    {u"nmi", 1852.0},
}};

// A unit typed into a field may carry blanks around it.
std::u16string_view trimmed(std::u16string_view s) {
    // Only blanks and tabs are stripped, not other white space.
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t'))
        s.remove_suffix(1);
    return s;
}

// The whole trimmed text must be one number: "100x", "", "0", "-2", "inf" and "nan" give none.
// Only blanks are trimmed, and from_chars takes no leading '+'.
std::optional<double> positiveNumber(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) ||
        v <= 0)
        return std::nullopt;
    return v;
}

} // namespace

// An exact, case-sensitive match after trimming: " mm " is known, "MM" is not.
std::optional<double> unitMetres(std::u16string_view name) {
    name = trimmed(name);
    for (const UnitName& u : kUnits)
        if (u.name == name)
            return u.metres;
    return std::nullopt;
}

std::optional<double> convertLength(double value, std::u16string_view from,
                                    std::u16string_view to) {
    const auto a = unitMetres(from), b = unitMetres(to);
    if (!a || !b)
        return std::nullopt;
    // Through metres: 5 ft in m is 5 * 0.3048 / 1 = 1.524.
    return value * *a / *b;
}

const std::vector<std::u16string>& knownUnitNames() {
    // The first ten table entries, "mm" to "Seemeilen", built once on the first call.
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> v;
        for (std::size_t i = 0; i < 10; ++i)
            v.emplace_back(kUnits[i].name);
        return v;
    }();
    return names;
}

std::int32_t pixelsPerMetre(double dpi) {
    if (!std::isfinite(dpi) || dpi <= 0)
        return 0;
    // 96 dpi is 96 / 0.0254 = 3779.53, stored as 3780 pixels per metre.
    const double ppm = std::nearbyint(dpi / 0.0254);
    if (ppm < 1 || ppm > double(std::numeric_limits<std::int32_t>::max()))
        return 0;
    return std::int32_t(ppm);
}

double dpiOf(std::int32_t ppm) {
    if (ppm <= 0)
        return 0;
    const double dpi = ppm * 0.0254;
    const double whole = std::nearbyint(dpi);
    // Some writers cut the value down instead of rounding it (96 dpi written as 3779).
    return whole > 0 && std::abs(pixelsPerMetre(whole) - ppm) <= 1 ? whole : dpi;
}

std::optional<double> parseDrawingScale(std::string_view text) {
    // Split at the first colon: "1 : 100" gives 100 and "2:1" gives 0.5; a second colon makes the
    // right side no number.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto m = positiveNumber(text.substr(0, colon));
    const auto n = positiveNumber(text.substr(colon + 1));
    if (!m || !n)
        return std::nullopt;
    return *n / *m;
}

DrawingScaleError drawingScale(PixelsPerMetre ppm, double n, std::u16string_view unit, Scale& out) {
    if (!ppm.known())
        return DrawingScaleError::NoResolution;
    // A plan scanned at different resolutions across and down has no one length per pixel.
    if (std::abs(double(ppm.x) - ppm.y) > 0.001 * std::max(ppm.x, ppm.y))
        return DrawingScaleError::NotSquare;
    if (!std::isfinite(n) || n <= 0)
        return DrawingScaleError::BadScale;
    const auto metres = unitMetres(unit);
    if (!metres)
        return DrawingScaleError::UnknownUnit;
    // At 200 dpi and 1 : 100 a pixel is 25.4 / 200 * 100 = 12.7 mm; in "cm" mas2 is 12.7 * 0.001 /
    // 0.01 = 1.27.
    const double mm = 25.4 / dpiOf(ppm.x) * n;
    out.mas1 = 1.0;
    out.mas2 = mm * 0.001 / *metres;
    out.einh = std::u16string(trimmed(unit));
    return DrawingScaleError::None;
}

// The inverse of drawingScale: mas1 = 1, mas2 = 1.27 in "cm" gives 1.27 * 0.01 * 1000 = 12.7 mm. A
// zero mas1 would divide by zero.
std::optional<double> millimetresPerPixel(const Scale& scale) {
    const auto metres = unitMetres(scale.einh);
    if (!metres || scale.mas1 == 0)
        return std::nullopt;
    const double mm = scale.mas2 / scale.mas1 * *metres * 1000.0;
    if (!std::isfinite(mm) || mm <= 0)
        return std::nullopt; // a negative scale measures, but it has no size on paper
    return mm;
}

} // namespace pm
