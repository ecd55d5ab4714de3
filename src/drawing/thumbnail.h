#pragma once
// A small picture of a project for file managers: the picture with its drawing, shrunk so that
// its longer side fits a given size.

#include "drawing/render.h"
#include "model/document.h"

#include <QImage>

namespace pm {

// The zoom (10 to 100 %) at which the drawing is rendered before it is shrunk: large enough
// that the lines and labels keep their proportions, small enough for a huge scan.
int thumbnailZoom(int pictureWidth, int pictureHeight, int size);

// The picture and every element at thumbnailZoom, shrunk smoothly so that the longer side is
// at most `size` pixels (a smaller picture keeps its size). Null when nothing can be rendered.
QImage renderThumbnail(Document& doc, RenderContext ctx, int size);

} // namespace pm
