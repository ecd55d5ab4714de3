#pragma once
// The full rendering of the scene into a bitmap: white background, the picture, every element.
// The window's repaint, the picture exports, printing and the command-line tool all use it.

#include "drawing/qtcanvas.h"
#include "drawing/reduce.h"
#include "drawing/render.h"
#include "model/document.h"
#include "model/safefile.h"

#include <QImage>

#include <string>

namespace pm {

class MessageService;

// Renders into `bit` at its size; with `ctx.view.forExport` the caller sizes it to the whole
// picture at the zoom (pictureSizeAt). False when the bitmap is empty.
// `reductions` (kept across passes, as `glyphs`) serve "Glatte Darstellung".
bool renderScene(QImage& bit, Document& doc, const RenderContext& ctx, int screenBits,
                 MessageService* messages, GlyphCache* glyphs,
                 PictureReductions* reductions = nullptr);

// The whole picture's size in window pixels at the view's zoom.
QSize pictureSizeAt(const dib& picture, const View& view);

// The export rendering: the whole picture at the zoom, from (0, 0), without end-point marks.
QImage renderExport(Document& doc, RenderContext ctx, MessageService* messages);

// Whether an export rendering of that size can be held (at most 2^29 pixels).
bool exportSizeFits(QSize size);

// The picture format the file name's extension names (PNG, JPEG, BMP, TIFF, WebP, PPM; BMP
// without one), or null when no picture of that kind can be written.
const char* pictureFormatFor(const std::string& fileName);
// The kinds pictureFormatFor finds here, for messages: "PNG, JPEG, BMP, TIFF".
std::string writablePictureKinds();

// The drawing as SVG in picture pixels (the view box is the picture), every element with its
// dimension lines, arrow heads and labels as text; the picture embedded when asked.
SaveResult saveSvg(const std::string& fileName, Document& doc, RenderContext ctx, bool withPicture);

// The export rendering saved as a picture in the format pictureFormatFor names. Refused for an
// extension without a format and for a rendering too large to hold (callers check both first
// to say so in their words).
SaveResult savePicture(const std::string& fileName, Document& doc, RenderContext ctx,
                       bool withPicture, MessageService* messages);

} // namespace pm
