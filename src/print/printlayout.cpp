/*
 * Computes where a picture lands on a sheet, for the preview box and the printed page alike.
 * previewSheet fits the page's proportions into a box, printRect places the picture on that sheet
 * by filling it or by percentages, and trueScaleRect sizes it from a calibration instead, with
 * cutBySheet telling whether that reaches past the sheet. widthRule and heightRule keep the two
 * percentages in the picture's proportion when one of them is edited.
 */
#include "print/printlayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pm {

namespace {
// 50.9 becomes 50 and 0.4 becomes 1.
int bounded(double v) {
    return std::clamp(int(v), 1, 100); // truncated towards zero, then bounded as the field does
}
} // namespace

// A landscape page fills the box's width, any other its height. A 2100 x 2970 page in a 300 x 300
// box is 212 x 300 at x 44; the 64-bit product cannot overflow.
Rect previewSheet(int PW, int PH, int BW, int BH) {
    int w, h;
    if (PW <= 0 || PH <= 0)
        return {0, 0, BW, BH};
    if (PH < PW) {
        w = BW;
        h = int(std::int64_t(PH) * BW / PW);
    } else {
        h = BH;
        w = int(std::int64_t(PW) * BH / PH);
    }
    return {(BW - w) / 2, (BH - h) / 2, w, h};
}

Rect printRect(const Rect& sheet, int pw, int ph, const PrintChoice& c) {
    const int w = sheet.w, h = sheet.h;
    int pc = w, pd = h;
    if (c.fullPage) {
        if (c.keepRatio && pw > 0 && ph > 0) {
            // Whether the picture at full sheet width would be too tall: a 2000 x 1000 picture on
            // a 1000 x 1400 sheet needs 500, so it becomes 1000 x 500.
            if (h < std::int64_t(ph) * w / pw) {
                pd = h;
                pc = int(std::int64_t(pw) * h / ph);
            } else {
                pc = w;
                pd = int(std::int64_t(ph) * w / pw);
            }
        }
    } else {
        // The percentages are of the sheet, rounded to the nearest pixel.
        pc = int(std::nearbyint(w * c.breit / 100.0));
        pd = int(std::nearbyint(h * c.hoch / 100.0));
    }
    if (c.centred)
        return {sheet.x + (w - pc) / 2, sheet.y + (h - pd) / 2, pc, pd};
    return {sheet.x, sheet.y, pc, pd};
}

RectF trueScaleRect(const Rect& sheet, int pw, int ph, double mmPerPixel, double n, double pxPerMmX,
                    double pxPerMmY, bool centred) {
    // The negated tests also turn away a NaN scale or calibration.
    if (pw <= 0 || ph <= 0 || !(mmPerPixel > 0) || !(n > 0))
        return {double(sheet.x), double(sheet.y), 0, 0};
    const double w = pw * mmPerPixel / n * pxPerMmX;
    const double h = ph * mmPerPixel / n * pxPerMmY;
    if (centred)
        return {sheet.x + (sheet.w - w) / 2, sheet.y + (sheet.h - h) / 2, w, h};
    return {double(sheet.x), double(sheet.y), w, h};
}

bool cutBySheet(const RectF& print, const Rect& sheet) {
    constexpr double slack = 0.5;
    return print.x < sheet.x - slack || print.y < sheet.y - slack ||
           print.x + print.w > sheet.x + sheet.w + slack ||
           print.y + print.h > sheet.y + sheet.h + slack;
}

// The height percentage that keeps the proportion: a 1000 x 500 picture on a 2000 x 3000 page at
// 60 % width needs 500 * 60 / 1000 * 2000 / 3000 = 20 % height. Past 1 to 100 the height is
// bounded and the width follows from it.
void widthRule(PrintChoice& c, int pw, int ph, int PW, int PH) {
    if (!c.keepRatio || pw <= 0 || ph <= 0 || PW <= 0 || PH <= 0)
        return;
    const double v = double(ph) * c.breit / pw * PW / PH;
    c.hoch = bounded(v);
    if (v > 100 || v < 1)
        c.breit = bounded(double(pw) * c.hoch / ph * PH / PW);
}

void heightRule(PrintChoice& c, int pw, int ph, int PW, int PH) {
    if (!c.keepRatio || pw <= 0 || ph <= 0 || PW <= 0 || PH <= 0)
        return;
    const double v = double(pw) * c.hoch / ph * PH / PW;
    c.breit = bounded(v);
    if (v > 100 || v < 1)
        c.hoch = bounded(double(ph) * c.breit / pw * PW / PH);
}

} // namespace pm
