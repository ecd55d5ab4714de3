#pragma once
// Where the print goes on the sheet: the preview and the printed page follow the same rule.

namespace pm {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    }
};

struct PrintChoice {
    bool fullPage = true; // "Seite voll nutzen"; otherwise the percentages
    bool keepRatio = true;
    bool centred = true;
    int breit = 50; // percent of the page width
    int hoch = 50;  // percent of the page height
};

// A placement on paper in device pixels, with its fractions.
struct RectF {
    double x = 0, y = 0, w = 0, h = 0;
};

// The sheet of a PW x PH page inside a BW x BH box, centred.
Rect previewSheet(int PW, int PH, int BW, int BH);
// The print of a pw x ph picture on a sheet.
Rect printRect(const Rect& sheet, int pw, int ph, const PrintChoice& c);

// The percentage rules with the proportion kept: a new width percentage gives the height
// percentage (and the width again when the height had to be bounded), and the mirror image.
void widthRule(PrintChoice& c, int pw, int ph, int PW, int PH);
void heightRule(PrintChoice& c, int pw, int ph, int PW, int PH);

// The print at true scale 1 : n of a pw x ph picture whose pixel measures `mmPerPixel`
// millimetres, on a sheet of `pxPerMmX` x `pxPerMmY` device pixels per millimetre: a real
// length L measures L / n on paper. Centred on the sheet, or from its top-left corner; it may
// reach past the sheet.
RectF trueScaleRect(const Rect& sheet, int pw, int ph, double mmPerPixel, double n, double pxPerMmX,
                    double pxPerMmY, bool centred);
// Whether a print reaches past the sheet, so that part of it is cut (half a device pixel of
// rounding is no cut).
bool cutBySheet(const RectF& print, const Rect& sheet);

} // namespace pm
