#include "drawing/thumbnail.h"

#include "drawing/scene.h"

#include <algorithm>

namespace pm {

int thumbnailZoom(int pictureWidth, int pictureHeight, int size) {
    const int longer = std::max(pictureWidth, pictureHeight);
    if (longer <= 0)
        return 100;
    // Rendered at about twice the size (at least 512 pixels) and then shrunk, lines and
    // labels look like a miniature of the whole drawing.
    const double wanted = std::max(2.0 * size, 512.0);
    return std::clamp(int(100.0 * wanted / longer), 10, 100);
}

QImage renderThumbnail(Document& doc, RenderContext ctx, int size) {
    if (size < 1)
        return {};
    ctx.view = View{thumbnailZoom(dibwidth(doc.di), dibheight(doc.di), size), 0, 0, true};
    const QImage full = renderExport(doc, ctx, nullptr);
    if (full.isNull())
        return {};
    if (full.width() <= size && full.height() <= size)
        return full;
    return full.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace pm
