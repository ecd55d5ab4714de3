/*
 * Draws a document's picture and elements onto a QPainter device, for printing and for PDF export.
 * printPlacement chooses between true scale and the percentage layout; paintPrint clips to the
 * sheet, hands the picture to drawPicture and renders the elements in coordinates stretched from
 * the zoom's window pixels onto the placement. drawPicture keeps only the part of the picture on
 * the sheet and sends it in bands of at most kPiecePixels pixels, copied at the picture's own
 * depth by pictureRows or averaged down by averagedRows. printToPdf runs the same path onto a
 * 1200-dpi PDF writer in memory, and paperSize maps paper names to Qt page sizes.
 */
#include "print/printpage.h"

#include "acquire/rasterio.h"
#include "drawing/qtcanvas.h"
#include "model/units.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pm {

namespace {

// Pictures go to the device in pieces of at most so many pixels: only the picture itself is
// ever held whole.
constexpr std::int64_t kPiecePixels = std::int64_t(16) * 1024 * 1024;

// Columns x0 .. x0 + w of the n rows from row y0 (counted from the top), in the picture's depth.
QImage pictureRows(const dib& d, int x0, int y0, int w, int n) {
    const int bits = dibbitcount(d);
    if (bits == 24) {
        // Format_BGR888 keeps the blue, green, red byte order of a 24-bit DIB row, so each row is
        // one copy.
        QImage img(w, n, QImage::Format_BGR888);
        // A null image means it could not be allocated; it goes back as it is.
        if (img.isNull())
            return img;
        for (int r = 0; r < n; ++r)
            std::memcpy(img.scanLine(r), dibRowFromTop(d, y0 + r) + std::size_t(x0) * 3,
                        std::size_t(w) * 3);
        return img;
    }
    QList<QRgb> table;
    const std::uint8_t* e = dibPalette(d);
    // Palette entries are four bytes, blue, green, red and one unused.
    for (int i = 0; i < dibPaletteEntries(d); ++i)
        table << qRgb(e[4 * i + 2], e[4 * i + 1], e[4 * i]);
    // A start on a byte boundary lets 1-bit rows be copied as bytes, (w + 7) / 8 of them.
    if (bits == 1 && x0 % 8 == 0) {
        QImage img(w, n, QImage::Format_Mono);
        if (img.isNull())
            return img;
        img.setColorTable(table);
        for (int r = 0; r < n; ++r)
            std::memcpy(img.scanLine(r), dibRowFromTop(d, y0 + r) + x0 / 8,
                        std::size_t((w + 7) / 8));
        return img;
    }
    QImage img(w, n, QImage::Format_Indexed8);
    if (img.isNull())
        return img;
    img.setColorTable(table);
    for (int r = 0; r < n; ++r) {
        uchar* dst = img.scanLine(r);
        if (bits == 8) {
            std::memcpy(dst, dibRowFromTop(d, y0 + r) + x0, std::size_t(w));
        } else {
            // Any other depth, or 1 bit from a column inside a byte, is read a pixel at a time.
            for (int x = 0; x < w; ++x)
                dst[x] = uchar(getpixel(d, x0 + x, y0 + r));
        }
    }
    return img;
}

// The source columns [x0, x0 + w) and rows [y0, y0 + h) averaged down to ow x oh pixels, for
// the output rows [oy0, oy0 + on).
QImage averagedRows(const dib& d, int x0, int y0, int w, int h, int ow, int oh, int oy0, int on) {
    QImage img(ow, on, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    std::vector<std::uint64_t> sums(std::size_t(ow) * 4);
    std::vector<int> column(static_cast<std::size_t>(w));
    // Each source column belongs to output column x * ow / w: 10 columns into 4 go 0-2, 3-4, 5-7
    // and 8-9.
    for (int x = 0; x < w; ++x)
        column[std::size_t(x)] = int(std::int64_t(x) * ow / w);
    for (int r = 0; r < on; ++r) {
        const int oy = oy0 + r;
        const int s0 = int(std::int64_t(oy) * h / oh);
        // At least one source row for each output row, even when oh is larger than h.
        const int s1 = std::max(s0 + 1, int(std::int64_t(oy + 1) * h / oh));
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = s0; sy < s1 && sy < h; ++sy)
            for (int x = 0; x < w; ++x) {
                // Read as 0xRRGGBB; each output column sums red, green, blue and a count.
                const std::uint32_t c = getcolor(d, x0 + x, y0 + sy);
                std::uint64_t* s = &sums[std::size_t(column[std::size_t(x)]) * 4];
                s[0] += c >> 16 & 0xFF;
                s[1] += c >> 8 & 0xFF;
                s[2] += c & 0xFF;
                s[3] += 1;
            }
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
        for (int ox = 0; ox < ow; ++ox) {
            const std::uint64_t* s = &sums[std::size_t(ox) * 4];
            // A column with no samples becomes black instead of dividing by zero.
            const std::uint64_t k = std::max<std::uint64_t>(1, s[3]);
            line[ox] = qRgb(int(s[0] / k), int(s[1] / k), int(s[2] / k));
        }
    }
    return img;
}

void drawPicture(QPainter& p, const dib& d, const QRectF& target, const QRectF& sheet,
                 bool fullPixels) {
    const int pw = dibwidth(d), ph = dibheight(d);
    // Device pixels for each picture pixel, across and down.
    const double sx = target.width() / pw, sy = target.height() / ph;
    const QRectF vis = target.intersected(sheet);
    if (vis.isEmpty())
        return;
    // Only the picture's pixels that reach the sheet go to the device.
    const int x0 = std::clamp(int(std::floor((vis.left() - target.left()) / sx)), 0, pw);
    // Floor and ceiling keep the picture pixels only partly on the sheet; the clip set in
    // paintPrint cuts what reaches past it.
    const int x1 = std::clamp(int(std::ceil((vis.right() - target.left()) / sx)), 0, pw);
    const int y0 = std::clamp(int(std::floor((vis.top() - target.top()) / sy)), 0, ph);
    const int y1 = std::clamp(int(std::ceil((vis.bottom() - target.top()) / sy)), 0, ph);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return;
    // The area the whole kept pixels cover, which may reach slightly past the visible part.
    const QRectF dest(target.left() + x0 * sx, target.top() + y0 * sy, w * sx, h * sy);
    // Averaging only when a picture pixel is smaller than a device pixel in either direction and
    // fullPixels is off.
    if (!fullPixels && (sx < 1 || sy < 1)) {
        // The device has fewer pixels than the picture: each gets the average of its share.
        const int ow = std::clamp(int(std::ceil(dest.width())), 1, w);
        const int oh = std::clamp(int(std::ceil(dest.height())), 1, h);
        // Rows per piece: at 8000 output columns 16777216 / 8000 gives 2097 rows, at least 1 and
        // at most oh.
        const int band = int(std::clamp<std::int64_t>(kPiecePixels / ow, 1, oh));
        for (int oy = 0; oy < oh; oy += band) {
            const int n = std::min(band, oh - oy);
            const QImage img = averagedRows(d, x0, y0, w, h, ow, oh, oy, n);
            // Each band goes to its share of dest, at oy / oh of its height.
            p.drawImage(QRectF(dest.left(), dest.top() + dest.height() * oy / oh, dest.width(),
                               dest.height() * n / oh),
                        img);
        }
        return;
    }
    // The same band rule on the source columns, each band drawn at its own rows' place from the
    // target's top.
    const int band = int(std::clamp<std::int64_t>(kPiecePixels / w, 1, h));
    for (int y = y0; y < y1; y += band) {
        const int n = std::min(band, y1 - y);
        const QImage img = pictureRows(d, x0, y, w, n);
        p.drawImage(QRectF(dest.left(), target.top() + y * sy, dest.width(), n * sy), img);
    }
}

} // namespace

RectF printPlacement(const Rect& sheet, double dpiX, double dpiY, int pw, int ph,
                     const PrintOptions& options, std::optional<double> mmPerPixel) {
    if (options.trueScale > 0) {
        // Without a calibration true scale has no size: the empty placement makes paintPrint draw
        // nothing.
        if (!mmPerPixel)
            return {double(sheet.x), double(sheet.y), 0, 0};
        // dpi / 25.4 gives device pixels per millimetre.
        return trueScaleRect(sheet, pw, ph, *mmPerPixel, options.trueScale, dpiX / 25.4,
                             dpiY / 25.4, options.choice.centred);
    }
    const Rect r = printRect(sheet, pw, ph, options.choice);
    return {double(r.x), double(r.y), double(r.w), double(r.h)};
}

void paintPrint(QPainter& painter, const Rect& sheet, const RectF& placement, Document& doc,
                RenderContext ctx, const PrintOptions& options) {
    const int pw = dibwidth(doc.di), ph = dibheight(doc.di);
    // An empty picture or a zero, negative or NaN placement draws nothing.
    if (pw <= 0 || ph <= 0 || !(placement.w > 0) || !(placement.h > 0))
        return;
    const QRectF target(placement.x, placement.y, placement.w, placement.h);
    const QRectF paper(sheet.x, sheet.y, sheet.w, sheet.h);
    // save and restore give back the caller's clip, transform and hints after the print.
    painter.save();
    // Plans are lines on white: the picture goes to the device without lossy compression.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // A true-scale print that reaches past the sheet is cut here.
    painter.setClipRect(paper);
    if (options.withPicture)
        drawPicture(painter, doc.di, target, paper, options.fullPixels);
    // The elements in the zoom's window pixels, stretched onto the print: line widths and
    // labels keep their size against the picture, positions keep their fractions.
    ctx.view = View{ctx.view.z, 0, 0, true, true};
    ctx.settings.noendpunkte = true;
    const double zf = ctx.view.z / 100.0;
    painter.translate(target.left(), target.top());
    // The window of pw * zf by ph * zf pixels is stretched onto the placement: a 1000-pixel
    // picture at zoom 200 is 2000 window pixels, so a 4000-pixel target scales by 2.
    painter.scale(target.width() / (pw * zf), target.height() / (ph * zf));
    QPainterCanvas canvas(painter);
    renderElements(canvas, ctx, doc.elemente, doc.scale, doc.sums);
    painter.restore();
}

QByteArray printToPdf(const QPageLayout& layout, Document& doc, const RenderContext& ctx,
                      const PrintOptions& options, const QString& title) {
    const std::optional<double> mm = millimetresPerPixel(doc.scale);
    // True scale without a calibration gives an empty result before anything is written.
    if (options.trueScale > 0 && !mm)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setPageLayout(layout);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Picmetra"));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        // The painter's origin is the paint rectangle's corner, so the sheet starts at 0, 0 in
        // 1200-dpi pixels.
        const QRect paint = layout.paintRectPixels(writer.resolution());
        const Rect sheet{0, 0, paint.width(), paint.height()};
        PrintOptions o = options;
        o.fullPixels = true; // a PDF keeps the picture whole: it is looked at closely
        const RectF place = printPlacement(sheet, writer.resolution(), writer.resolution(),
                                           dibwidth(doc.di), dibheight(doc.di), o, mm);
        paintPrint(painter, sheet, place, doc, ctx, o);
        // A failed end() gives an empty result in place of a partial PDF.
        if (!painter.end())
            return {};
    }
    return bytes;
}

QPageSize paperSize(const std::string& name) {
    static const struct {
        const char* name;
        QPageSize::PageSizeId id;
    } sizes[] = {{"A4", QPageSize::A4},      {"A3", QPageSize::A3}, {"A2", QPageSize::A2},
                 {"A1", QPageSize::A1},      {"A0", QPageSize::A0}, {"Letter", QPageSize::Letter},
                 {"Legal", QPageSize::Legal}};
    // Case does not matter: "a4" is A4. An unknown name gives a default QPageSize, which is not
    // valid.
    for (const auto& s : sizes)
        if (QString::fromStdString(name).compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return QPageSize(s.id);
    return {};
}

} // namespace pm
