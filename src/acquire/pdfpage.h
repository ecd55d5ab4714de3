#pragma once
// Documents of pages: PDF files, whose pages Poppler renders at a chosen resolution, and
// picture files of several pages (multi-page TIFF), read through Qt's image readers.

#include "drawing/dib.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <string>

namespace pm {

enum class PageStatus {
    Ok,
    CannotOpen, // missing or unreadable, or no picture at all
    Locked,     // a PDF that needs a password
    Damaged,    // a PDF that cannot be read, or has no pages
    NoSuchPage,
    TooLarge, // more pixels than a picture may have
    Cancelled,
};

// Resolutions the page dialog and the command line accept for PDF pages.
constexpr int kMinPageDpi = 72;
constexpr int kMaxPageDpi = 600;
constexpr int kDefaultPageDpi = 150;

class PagedDocument {
public:
    virtual ~PagedDocument() = default;
    // A PDF file (known by its content), or a picture file with its pages; null with the
    // reason when it is neither.
    static std::unique_ptr<PagedDocument> open(const std::string& fileName, PageStatus& status);

    // PDF pages are drawn at a resolution of the user's choice; pictures have their own.
    virtual bool isPdf() const = 0;
    virtual int pageCount() const = 0;
    // Page `page` (0 the first) in pixels at `dpi` (a picture page: its own size).
    virtual QSize pixelSize(int page, int dpi) = 0;
    // The page as a picture: a PDF page rendered on white at `dpi` into 24 bits with that
    // resolution in its header; a picture page as decoded, with the resolution it states.
    // `progress` gets the fraction done and may stop the work by returning false.
    virtual PageStatus render(int page, int dpi, dib& out,
                              const std::function<bool(double)>& progress = {}) = 0;
    // A small picture of the page, its longer side `side` pixels.
    virtual QImage thumbnail(int page, int side) = 0;
};

// Whether the file is a PDF (by its first bytes, whatever its name).
bool isPdfFile(const std::string& fileName);
// Whether opening the file should ask for a page: a PDF, or a picture of several pages.
bool hasPages(const std::string& fileName);

} // namespace pm
