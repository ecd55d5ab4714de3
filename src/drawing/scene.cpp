/*
 * Renders a document into a QImage: a white fill, then optionally the picture stretched to the
 * zoom, then every element through renderElements on a QPainter. With smoothPicture set and a
 * reductions cache passed, the picture may come from a reduction level. renderExport sizes the
 * image to the whole picture and turns end-point marks off; savePicture encodes that image in the
 * format the file name's extension selects. saveSvg draws the same elements through an SVG
 * generator at zoom 100. Both savers encode into memory and pass the bytes to writeFileSafely in
 * one call.
 */
#include "drawing/scene.h"

#include "drawing/dibdraw.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <cerrno>

namespace pm {

QSize pictureSizeAt(const dib& picture, const View& view) {
    return QSize(int(view.size(dibwidth(picture))), int(view.size(dibheight(picture))));
}

// Returns false only for a null image; everything else is drawn over a white fill, so areas
// outside the picture stay white.
bool renderScene(QImage& bit, Document& doc, const RenderContext& ctx, int screenBits,
                 MessageService* messages, GlyphCache* glyphs, PictureReductions* reductions) {
    if (bit.isNull())
        return false;
    const View& view = ctx.view;
    bit.fill(Qt::white);
    if (ctx.settings.showPicture) {
        const QSize size = pictureSizeAt(doc.di, view);
        SurfaceDevice device(surfaceOf(bit), screenBits);
        const dib* picture = &doc.di;
        // A reduction level replaces the full picture only when smoothing is on, a cache is given
        // and it returns a level; otherwise the full-size picture is stretched.
        if (ctx.settings.smoothPicture && reductions)
            if (const dib* level = reductions->levelFor(doc.di, doc.pictureGeneration, view.z))
                picture = level;
        drawdib(device, int(view.ox()), int(view.oy()), size.width(), size.height(), *picture, 0, 0,
                dibwidth(*picture), dibheight(*picture), false, RasterOp::Copy, messages);
    }
    QPainter painter(&bit);
    QPainterCanvas canvas(painter, glyphs);
    renderElements(canvas, ctx, doc.elemente, doc.scale, doc.sums);
    return true;
}

// ctx is taken by value, so forExport and noendpunkte set here do not reach the caller. No
// reductions cache is passed, so exports always stretch the full-size picture.
QImage renderExport(Document& doc, RenderContext ctx, MessageService* messages) {
    ctx.view.forExport = true;
    ctx.settings.noendpunkte = true;
    const QSize size = pictureSizeAt(doc.di, ctx.view);
    if (!exportSizeFits(size))
        return {}; // too large to hold
    QImage bit(size, QImage::Format_RGB32);
    if (!renderScene(bit, doc, ctx, 32, messages, nullptr))
        return {};
    return bit;
}

// The product is taken in 64 bits so large sides cannot overflow int; 2^29 pixels is 536,870,912,
// so 20000 x 20000 fits and 30000 x 20000 does not, and an empty size never fits.
bool exportSizeFits(QSize size) {
    return !size.isEmpty() && std::int64_t(size.width()) * size.height() <= std::int64_t(1) << 29;
}

namespace {
// Suffix, Qt format and shown name; several suffixes share one format, and writablePictureKinds
// lists each name once.
const struct {
    const char* suffix;
    const char* format;
    const char* name;
} kPictureKinds[] = {{"png", "PNG", "PNG"},    {"jpg", "JPEG", "JPEG"}, {"jpeg", "JPEG", "JPEG"},
                     {"bmp", "BMP", "BMP"},    {"tif", "TIFF", "TIFF"}, {"tiff", "TIFF", "TIFF"},
                     {"webp", "WEBP", "WebP"}, {"ppm", "PPM", "PPM"}};

bool canWrite(const char* format) {
    return QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower());
}
} // namespace

// The suffix is compared in lower case; a known suffix whose format Qt cannot write gives null,
// the same as an unknown one.
const char* pictureFormatFor(const std::string& fileName) {
    const QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
    if (suffix.isEmpty())
        return "BMP"; // the save dialog's default
    for (const auto& k : kPictureKinds)
        if (suffix == QLatin1String(k.suffix))
            return canWrite(k.format) ? k.format : nullptr;
    return nullptr;
}

// Joins the writable kinds' names with ", ", skipping a name already present, so jpg and jpeg add
// JPEG once.
std::string writablePictureKinds() {
    std::string out;
    for (const auto& k : kPictureKinds)
        if (canWrite(k.format) && out.find(k.name) == std::string::npos)
            out += (out.empty() ? "" : ", ") + std::string(k.name);
    return out;
}

namespace {
// The generator states the size in millimetres, rounded to a thousandth, which a viewer may
// round up to one pixel more; the size in pixels (CSS pixels, 96 per inch) is exact.
QByteArray sizeInPixels(QByteArray svg, int w, int h) {
    // Only the first <svg tag is edited; without a tag or its closing '>' the data is returned
    // unchanged.
    const qsizetype tag = svg.indexOf("<svg");
    const qsizetype end = tag < 0 ? -1 : svg.indexOf('>', tag);
    if (end < 0)
        return svg;
    QByteArray head = svg.mid(tag, end - tag);
    static const QRegularExpression size(QStringLiteral(R"(width="[^"]*" height="[^"]*")"));
    const QString replaced = QString::fromUtf8(head).replace(
        size, QStringLiteral(R"(width="%1" height="%2")").arg(w).arg(h));
    return svg.replace(tag, end - tag, replaced.toUtf8());
}
} // namespace

// Draws at zoom 100 with marks off over a white rectangle, optionally with the picture as a
// full-size image, and reports a painter that cannot begin or end as ENOMEM.
SaveResult saveSvg(const std::string& fileName, Document& doc, RenderContext ctx,
                   bool withPicture) {
    const int w = dibwidth(doc.di), h = dibheight(doc.di);
    // Made in memory, then written whole by the safe writer.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QSvgGenerator gen;
    gen.setOutputDevice(&bytes);
    gen.setSize(QSize(w, h));
    // Viewers take 96 pixels per inch: a picture pixel stays one pixel on their screen (the
    // generator's own 72 would show the drawing a third larger).
    gen.setResolution(96);
    gen.setViewBox(QRect(0, 0, w, h));
    gen.setTitle(QStringLiteral("Picmetra"));
    ctx.view = View{100, 0, 0, true}; // picture pixels
    ctx.settings.noendpunkte = true;
    {
        QPainter painter;
        if (!painter.begin(&gen))
            return SaveResult::failure(systemReason(ENOMEM));
        painter.fillRect(QRect(0, 0, w, h), Qt::white);
        if (withPicture)
            painter.drawImage(QRect(0, 0, w, h), dibToQImage(doc.di));
        QPainterCanvas canvas(painter, nullptr, true);
        renderElements(canvas, ctx, doc.elemente, doc.scale, doc.sums);
        if (!painter.end())
            return SaveResult::failure(systemReason(ENOMEM));
    }
    const QByteArray data = sizeInPixels(bytes.data(), w, h);
    return writeFileSafely(fileName, std::string_view(data.constData(), std::size_t(data.size())));
}

// Refuses an extension without a writable format before rendering, reports an empty rendering as
// ENOMEM and an encoding failure with the writer's own message; only JPEG gets quality 95.
SaveResult savePicture(const std::string& fileName, Document& doc, RenderContext ctx,
                       bool withPicture, MessageService* messages) {
    const char* format = pictureFormatFor(fileName);
    if (!format)
        return SaveResult::failure("no picture format for this file name");
    ctx.settings.showPicture = withPicture;
    const QImage image = renderExport(doc, ctx, messages);
    if (image.isNull())
        return SaveResult::failure(systemReason(ENOMEM));
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QImageWriter writer(&bytes, format);
    if (format[0] == 'J')
        writer.setQuality(95);
    if (!writer.write(image))
        return SaveResult::failure(writer.errorString().toStdString());
    const QByteArray& data = bytes.data();
    return writeFileSafely(fileName, std::string_view(data.constData(), std::size_t(data.size())));
}

} // namespace pm
