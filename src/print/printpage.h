#pragma once
// The printed page, drawn through QPainter on a printer or a PDF: the picture at its own pixels
// (or at the device's where those are fewer), the elements as vectors with their line widths
// and labels as the zoom draws them, placed by the layout rules or at true scale.

#include "drawing/render.h"
#include "model/document.h"
#include "print/printlayout.h"

#include <QByteArray>
#include <QPageLayout>
#include <QRect>

#include <optional>

class QPainter;

namespace pm {

class MessageService;

struct PrintOptions {
    bool withPicture = true;
    PrintChoice choice;      // the layout dialog's size and placement
    double trueScale = 0;    // n of "1 : n"; 0: the choice above decides the size
    bool fullPixels = false; // a PDF keeps every picture pixel; a printer gets what it can show
};

// Where the print goes on a sheet (device pixels), for a picture of pw x ph pixels whose pixel
// measures `mmPerPixel` millimetres (needed at true scale), on a device of dpiX x dpiY.
RectF printPlacement(const Rect& sheet, double dpiX, double dpiY, int pw, int ph,
                     const PrintOptions& options, std::optional<double> mmPerPixel);

// Paints the print on `painter`, whose coordinates are device pixels; what lies outside `sheet`
// is cut. `ctx` gives the zoom that line widths and labels are drawn at.
void paintPrint(QPainter& painter, const Rect& sheet, const RectF& placement, Document& doc,
                RenderContext ctx, const PrintOptions& options);

// The print as a PDF document of one page on `layout` (its printable area is the sheet).
// Empty when it cannot be made (at true scale without a calibration in a known unit).
QByteArray printToPdf(const QPageLayout& layout, Document& doc, const RenderContext& ctx,
                      const PrintOptions& options, const QString& title);

// The paper sizes offered by name ("A4", "Letter", ...); an invalid size for other names.
QPageSize paperSize(const std::string& name);

} // namespace pm
