/*
 * Serves the pages of PDF files and of picture files through one PagedDocument interface, each
 * page coming back as a picture record. PagedDocument::open chooses the kind: a "%PDF-" mark in
 * the first kilobyte gives a PdfDocument over Poppler, a TIFF that libtiff opens gives a
 * PicturePages with one entry per directory, and any other file Qt can read gives a one-page
 * PicturePages. PDF pages are rendered in horizontal bands straight into a 24-bit record sized up
 * front and get the rendering resolution; TIFF pages go through Qt's reader and imageToDib and
 * take the resolution libtiff reads from the same page. Poppler's and libtiff's own messages are
 * silenced once for the whole process.
 */
#include "acquire/pdfpage.h"

#include "acquire/decode.h"
#include "acquire/imagedib.h"
#include "acquire/rasterio.h"
#include "model/units.h"

#include <QImageReader>
#include <QString>
#include <poppler/qt6/poppler-qt6.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pm {

namespace {

QString qpath(const std::string& s) {
    return QString::fromStdString(s);
}

// Poppler's own notes on damaged files would go to standard error; the caller reports.
void quietPoppler() {
    // A static local is initialised once, even with several threads, so the handler is installed a
    // single time.
    static const bool once = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    (void)once;
}

// A page of so many pixels is rendered in bands: the picture's rows are the only full copy.
constexpr std::int64_t kBandPixels = std::int64_t(16) * 1024 * 1024;

class PdfDocument : public PagedDocument {
public:
    explicit PdfDocument(std::unique_ptr<Poppler::Document> doc) : doc_(std::move(doc)) {
        doc_->setRenderHint(Poppler::Document::Antialiasing);
        doc_->setRenderHint(Poppler::Document::TextAntialiasing);
        doc_->setPaperColor(Qt::white);
    }
    bool isPdf() const override { return true; }
    int pageCount() const override { return doc_->numPages(); }

    QSize pixelSize(int page, int dpi) override {
        const std::unique_ptr<Poppler::Page> p = pageAt(page);
        return p ? sizeAt(*p, dpi) : QSize();
    }

    PageStatus render(int page, int dpi, dib& out,
                      const std::function<bool(double)>& progress) override {
        // Cleared first, so every failing return leaves an empty record.
        out = dib{};
        const std::unique_ptr<Poppler::Page> p = pageAt(page);
        if (!p)
            return PageStatus::NoSuchPage;
        const QSize size = sizeAt(*p, dpi);
        if (size.isEmpty())
            return PageStatus::Damaged;
        // Refused before any pixel memory is asked for.
        if (std::int64_t(size.width()) * size.height() > kMaxDibPixels)
            return PageStatus::TooLarge;
        newdib(out, size.width(), size.height(), 24, nullptr, 0);
        // A record without pixels after newdib is reported as too large.
        if (!out.poi)
            return PageStatus::TooLarge;
        const int W = size.width(), H = size.height();
        // Rows a band: a page 5000 pixels wide gets 16777216 / 5000 = 3355 rows, one wider than
        // 16M pixels still gets one row, and a short page is done in a single band of H rows.
        const int band = int(std::clamp<std::int64_t>(kBandPixels / W, 1, H));
        for (int y = 0; y < H; y += band) {
            // Called before each band with the fraction already done; a false answer frees the
            // half-drawn page.
            if (progress && !progress(double(y) / H)) {
                freedib(out);
                return PageStatus::Cancelled;
            }
            const int h = std::min(band, H - y);
            // Only the strip from row y, W wide and h high, is rendered at the page's resolution.
            QImage img = p->renderToImage(dpi, dpi, 0, y, W, h);
            if (img.isNull()) {
                freedib(out);
                return PageStatus::Damaged;
            }
            img.convertTo(QImage::Format_RGB32); // drawn on white paper: nothing shows through
            // Poppler may return a strip smaller than asked for: missing columns here and missing
            // rows below are filled with 255, white paper.
            const int cw = std::min(W, img.width());
            for (int r = 0; r < std::min(h, img.height()); ++r) {
                const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(r));
                std::uint8_t* dst = dibRowFromTop(out, y + r);
                for (int x = 0; x < cw; ++x) {
                    dst[3 * x] = std::uint8_t(qBlue(src[x]));
                    dst[3 * x + 1] = std::uint8_t(qGreen(src[x]));
                    dst[3 * x + 2] = std::uint8_t(qRed(src[x]));
                }
                std::memset(dst + 3 * cw, 255, std::size_t(3 * (W - cw)));
            }
            for (int r = img.height(); r < h; ++r)
                std::memset(dibRowFromTop(out, y + r), 255, std::size_t(3 * W));
        }
        // Both axes get the resolution the page was rendered at.
        const std::int32_t ppm = pixelsPerMetre(dpi);
        setDibResolution(out, {ppm, ppm});
        if (progress)
            progress(1.0);
        return PageStatus::Ok;
    }

    QImage thumbnail(int page, int side) override {
        const std::unique_ptr<Poppler::Page> p = pageAt(page);
        if (!p)
            return {};
        const QSizeF pts = p->pageSizeF();
        const double longer = std::max(pts.width(), pts.height());
        if (longer <= 0)
            return {};
        // The resolution that makes the longer side `side` pixels at 72 points an inch: a page 842
        // points high with side 200 gives about 17.1 dpi.
        const double dpi = side * 72.0 / longer;
        QImage img = p->renderToImage(dpi, dpi);
        img.convertTo(QImage::Format_RGB32);
        return img;
    }

private:
    std::unique_ptr<Poppler::Page> pageAt(int page) const {
        if (page < 0 || page >= doc_->numPages())
            return nullptr;
        return doc_->page(page);
    }
    // The page's size in points at the resolution, rounded up as pdftoppm does it: a part of a
    // pixel at the edge is still paper.
    static QSize sizeAt(const Poppler::Page& p, int dpi) {
        // A width of 595.28 points at 150 dpi gives 1240.17, so 1241 pixels.
        const QSizeF pts = p.pageSizeF();
        const double w = std::ceil(pts.width() * (dpi / 72.0));
        const double h = std::ceil(pts.height() * (dpi / 72.0));
        // Written negated so that NaN fails too; zero sizes and ones too large for an int give an
        // empty size.
        if (!(w >= 1 && h >= 1 && w < 1e9 && h < 1e9))
            return {};
        return QSize(int(w), int(h));
    }

    std::unique_ptr<Poppler::Document> doc_;
};

int quietTiff(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// libtiff's notes on odd files would go to standard error: the caller reports what matters.
TIFF* openQuietly(const std::string& file) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietTiff, nullptr);
    // Read-only ('r'), without mapping the file into memory ('m').
    TIFF* tif = TIFFOpenExt(file.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// The resolution a TIFF page states; none without an absolute unit.
PixelsPerMetre tiffPageResolution(const std::string& file, int page) {
    TIFF* tif = openQuietly(file);
    if (!tif)
        return {};
    PixelsPerMetre r;
    std::uint16_t unit = RESUNIT_INCH;
    float x = 0, y = 0;
    // An absent unit counts as inches; a file that says it has no absolute unit gets no
    // resolution.
    if (TIFFSetDirectory(tif, tdir_t(page)) &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit) && unit != RESUNIT_NONE &&
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
        // 118.11 pixels a centimetre are 300 an inch after the factor 2.54.
        if (unit == RESUNIT_CENTIMETER)
            r = {pixelsPerMetre(x * 2.54), pixelsPerMetre(y * 2.54)};
        else
            r = {pixelsPerMetre(x), pixelsPerMetre(y)};
    }
    TIFFClose(tif);
    // Only a resolution that PixelsPerMetre reports as known is passed on; otherwise none.
    return r.known() ? r : PixelsPerMetre{};
}

// Qt's TIFF reader (for the pages after the first) uses libtiff's own handlers, which print.
void quietQtTiff() {
    static const bool once = [] {
        // These handlers are process-wide, so they silence libtiff for every later use, not only
        // for Qt's reader.
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        return true;
    }();
    (void)once;
}

class PicturePages : public PagedDocument {
public:
    PicturePages(std::string fileName, int count, bool tiff)
        : file_(std::move(fileName)), count_(count), tiff_(tiff) {}
    bool isPdf() const override { return false; }
    int pageCount() const override { return count_; }

    // The resolution is ignored: a picture's pixel size is fixed by the file.
    QSize pixelSize(int page, int) override {
        quietQtTiff();
        QImageReader r(qpath(file_));
        if (page < 0 || page >= count_ || !r.jumpToImage(page))
            return {};
        return r.size();
    }

    PageStatus render(int page, int, dib& out,
                      const std::function<bool(double)>& progress) override {
        out = dib{};
        if (page < 0 || page >= count_)
            return PageStatus::NoSuchPage;
        if (progress && !progress(0))
            return PageStatus::Cancelled;
        if (!tiff_) // a picture of one page: the decoders, which keep its resolution
            return decodePicture(file_, out) == DecodeStatus::Ok ? PageStatus::Ok
                                                                 : PageStatus::CannotOpen;
        quietQtTiff();
        QImageReader r(qpath(file_));
        r.setAutoTransform(true);
        if (!r.jumpToImage(page))
            return PageStatus::NoSuchPage;
        const QSize size = r.size();
        // The header's size is checked before decoding and the decoded image's size after, since
        // the header may report none.
        if (size.isValid() && std::int64_t(size.width()) * size.height() > kMaxDibPixels)
            return PageStatus::TooLarge;
        QImage img;
        if (!r.read(&img) || img.isNull())
            return PageStatus::CannotOpen;
        if (std::int64_t(img.width()) * img.height() > kMaxDibPixels)
            return PageStatus::TooLarge;
        // Any failure to build the record is reported as too large.
        if (!imageToDib(std::move(img), out))
            return PageStatus::TooLarge;
        setDibResolution(out, tiffPageResolution(file_, page));
        if (progress)
            progress(1.0);
        return PageStatus::Ok;
    }

    QImage thumbnail(int page, int side) override {
        quietQtTiff();
        QImageReader r(qpath(file_));
        r.setAutoTransform(true);
        if (page < 0 || page >= count_ || !r.jumpToImage(page))
            return {};
        QImage img;
        if (!r.read(&img) || img.isNull())
            return {};
        // Fits within side by side, keeping the proportions.
        return img.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    }

private:
    std::string file_;
    int count_;
    bool tiff_;
};

} // namespace

bool isPdfFile(const std::string& fileName) {
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f)
        return false;
    // Readers accept the mark anywhere in the first kilobyte.
    char head[1024];
    // A file shorter than a kilobyte is searched only as far as it goes.
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const std::string_view s(head, n);
    return s.find("%PDF-") != std::string_view::npos;
}

namespace {
// The pages of a TIFF file; 0 for anything else (animations are no pages).
int tiffPages(const std::string& fileName) {
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f)
        return 0;
    unsigned char m[4] = {};
    // The two TIFF byte-order marks; anything else, including a file shorter than four bytes,
    // counts as no TIFF.
    const bool tiff =
        std::fread(m, 1, 4, f) == 4 && (!std::memcmp(m, "II*\0", 4) || !std::memcmp(m, "MM\0*", 4));
    std::fclose(f);
    if (!tiff)
        return 0;
    TIFF* tif = openQuietly(fileName);
    if (!tif)
        return 0;
    // A TIFF with one directory gives 1, so hasPages treats it as a plain picture.
    const int n = int(TIFFNumberOfDirectories(tif));
    TIFFClose(tif);
    return n;
}
} // namespace

bool hasPages(const std::string& fileName) {
    return isPdfFile(fileName) || tiffPages(fileName) > 1;
}

std::unique_ptr<PagedDocument> PagedDocument::open(const std::string& fileName,
                                                   PageStatus& status) {
    // The PDF test comes first, so a file with the mark is never tried as a picture; status is set
    // on every path out.
    if (isPdfFile(fileName)) {
        quietPoppler();
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(qpath(fileName));
        if (!doc) {
            status = PageStatus::Damaged;
            return nullptr;
        }
        // Locked documents are refused: no password is ever given.
        if (doc->isLocked()) {
            status = PageStatus::Locked;
            return nullptr;
        }
        if (doc->numPages() < 1) {
            status = PageStatus::Damaged;
            return nullptr;
        }
        status = PageStatus::Ok;
        return std::make_unique<PdfDocument>(std::move(doc));
    }
    const int pages = tiffPages(fileName);
    // Also reached for a TIFF that libtiff could not open; Qt's reader then gets a chance at it as
    // a single page.
    if (pages < 1) {
        // A picture of one page is a document of one page when it can be read at all.
        QImageReader r(qpath(fileName));
        if (!r.canRead()) {
            status = PageStatus::CannotOpen;
            return nullptr;
        }
        status = PageStatus::Ok;
        return std::make_unique<PicturePages>(fileName, 1, false);
    }
    status = PageStatus::Ok;
    return std::make_unique<PicturePages>(fileName, pages, true);
}

} // namespace pm
