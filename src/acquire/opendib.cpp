// Opening picture files: our own decoders first, then the formats only Qt's image readers
// know (icons, XPM, TGA and the like), converted into the picture record row by row.

#include "acquire/decode.h"
#include "acquire/decodeio.h"
#include "acquire/imagedib.h"
#include "acquire/rasterio.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstring>
#include <map>

namespace pm {

namespace {

// A palette colour with transparency is shown as it would look on white paper.
QRgb onWhiteQ(QRgb c) {
    // Each channel is mixed with the colour's alpha by onWhite; qRgb makes the result fully
    // opaque, so no transparency reaches the picture record.
    const int a = qAlpha(c);
    return qRgb(onWhite(qRed(c), a), onWhite(qGreen(c), a), onWhite(qBlue(c), a));
}

// The depth the picture record gets: Indexed8 with at most 16 colours drops to 4 bits (12 colours
// give 4, 200 give 8), grey stays at 8, and every other format, alpha and high-depth ones
// included, becomes 24-bit colour.
int bitsFor(const QImage& img) {
    switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        return img.colorCount() <= 16 ? 4 : 8;
    case QImage::Format_Grayscale8:
        return 8;
    default:
        return 24;
    }
}

DecodeStatus fromQImage(QImage img, PictureTarget& target) {
    // After this, the first pixel of each byte is in its high bit, which the 1-bit memcpy below
    // copies straight.
    if (img.format() == QImage::Format_MonoLSB)
        img.convertTo(QImage::Format_Mono);
    const int bits = bitsFor(img);
    Palette palette;
    // Grey images have no colour table, so a palette of 256 greys makes each byte's value its own
    // index.
    if (img.format() == QImage::Format_Grayscale8) {
        palette.greys(256);
    } else if (bits <= 8) {
        const QList<QRgb> table = img.colorTable();
        // Table entries past 1 << bits are dropped, but the count is always the full 1 << bits: a
        // 12-colour table still gives a 16-entry palette, whose last four entries are left as
        // Palette holds them.
        const int n = std::min<int>(int(table.size()), 1 << bits);
        for (int i = 0; i < n; ++i) {
            const QRgb c = onWhiteQ(table[i]);
            palette.set(i, qRed(c), qGreen(c), qBlue(c));
        }
        palette.count = 1 << bits;
    } else {
        // The 24-bit loop reads every pixel as a QRgb, so all other formats are brought to 32 bits
        // here; a conversion that fails leaves a null image.
        img.convertTo(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (img.isNull())
            return DecodeStatus::NoMemory;
    }
    // The target is sized before any row is written; a status other than Ok goes back unchanged.
    if (const DecodeStatus s = target.begin(img.width(), img.height(), bits,
                                            bits <= 8 ? &palette : nullptr, 1, bits == 4);
        s != DecodeStatus::Ok)
        return s;
    const int w = img.width();
    const bool alpha = img.hasAlphaChannel();
    for (int y = 0; y < img.height(); ++y) {
        const uchar* src = img.constScanLine(y);
        std::uint8_t* dst = target.row(y);
        if (bits == 1) {
            std::memcpy(dst, src, std::size_t((w + 7) / 8));
        } else if (bits == 4) {
            // Two indices a byte, the even pixel in the high half: x = 5 goes into the low half of
            // dst[2]. The bits are ORed into what the row holds.
            for (int x = 0; x < w; ++x)
                dst[x >> 1] |= std::uint8_t((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
        } else if (bits == 8) {
            std::memcpy(dst, src, std::size_t(w));
        } else {
            // Stored blue, green, red, and pixels with alpha are flattened onto white first.
            const auto* px = reinterpret_cast<const QRgb*>(src);
            for (int x = 0; x < w; ++x) {
                const QRgb c = alpha ? onWhiteQ(px[x]) : px[x];
                dst[3 * x] = std::uint8_t(qBlue(c));
                dst[3 * x + 1] = std::uint8_t(qGreen(c));
                dst[3 * x + 2] = std::uint8_t(qRed(c));
            }
        }
        // A refusal from the target stops the decode at this row.
        if (!target.commit(y))
            return DecodeStatus::Cancelled;
    }
    return DecodeStatus::Ok;
}

} // namespace

// Without a target, only the header is read: the answer is Ok just when the reader reports a size.
DecodeStatus decodeWithQt(const std::string& fileName, PictureInfo& info, PictureTarget* target) {
    // Qt's own limit (256 MB) would refuse large scans; ours is counted in pixels instead.
    QImageReader::setAllocationLimit(int(kMaxDibPixels * 8 / (1024 * 1024)) + 1);
    QImageReader reader(QString::fromStdString(fileName));
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return DecodeStatus::NotAPicture;
    info.format = PictureFormat::Other;
    const QSize size = reader.size();
    if (size.isValid()) {
        info.width = size.width();
        info.height = size.height();
        info.bits = 24;
    }
    if (!target)
        return size.isValid() ? DecodeStatus::Ok : DecodeStatus::NotAPicture;
    // Checked before decoding, so a huge file is refused without its pixels being read; a file
    // with no size in its header is read anyway.
    if (size.isValid() && std::int64_t(size.width()) * size.height() > kMaxDibPixels)
        return DecodeStatus::TooLarge;
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return DecodeStatus::Incomplete;
    info.width = img.width();
    info.height = img.height();
    // The depth now comes from the decoded image, which may differ from the 24 bits guessed from
    // the header.
    info.bits = bitsFor(img);
    return fromQImage(std::move(img), *target);
}

// Default decode options; a decode that reports Ok but leaves no pixels in `out` is still a
// failure, and finish runs only on success.
bool imageToDib(QImage image, dib& out) {
    const DecodeOptions options;
    PictureTarget target(out, options);
    if (fromQImage(std::move(image), target) != DecodeStatus::Ok || !out.poi)
        return false;
    target.finish();
    return true;
}

// On any failure the record is freed, so the caller never gets a half-filled picture.
void OpenDib(dib& out, const std::string& fileName) {
    if (decodePicture(fileName, out) != DecodeStatus::Ok)
        freedib(out);
}

// Builds "label|patterns" pairs joined by '|', led by one entry holding every pattern; std::map
// sorts the labels. Formats "jpg" and "jpeg" become one entry "JPEG|*.jpeg;*.jpg".
std::string GetDIBOpenFilter() {
    // Group the reader's names by what a user recognises ("jpg" and "jpeg" are one format).
    std::map<std::string, std::string> groups;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) {
        std::string name = f.toUpper().toStdString();
        if (name == "JPG")
            name = "JPEG";
        if (name == "TIF")
            name = "TIFF";
        std::string& patterns = groups[name];
        if (!patterns.empty())
            patterns += ';';
        patterns += "*." + f.toLower().toStdString();
    }
    // Set after the loop, so it replaces whatever a reader called "pdf" added.
    groups["PDF"] = "*.pdf"; // pages rendered through Poppler (pdfpage)
    std::string all;
    std::string each;
    for (const auto& [name, patterns] : groups) {
        all += (all.empty() ? "" : ";") + patterns;
        each += "|" + name + "|" + patterns;
    }
    return "Alle Bilder|" + all + each;
}

} // namespace pm
