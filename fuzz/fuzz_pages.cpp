// Any bytes as a document of pages (a PDF, a TIFF of several pages, a picture): refused or
// read page by page, never a crash, a hang or a huge allocation.
#include "acquire/pdfpage.h"
#include "acquire/rasterio.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
std::string scratch;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // Qt's image readers come as plugins
    scratch = "/tmp/fuzz_pages_" + std::to_string(getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    pm::PageStatus status;
    if (auto doc = pm::PagedDocument::open(scratch, status)) {
        for (int page = 0; page < doc->pageCount() && page < 3; ++page) {
            const QSize s = doc->pixelSize(page, pm::kMinPageDpi);
            // What the fuzzer's memory limit allows; the page dialog refuses more anyway.
            if (!s.isValid() || std::int64_t(s.width()) * s.height() > 4 * 1000 * 1000)
                continue;
            pm::dib picture;
            if (doc->render(page, pm::kMinPageDpi, picture) == pm::PageStatus::Ok)
                pm::freedib(picture);
            doc->thumbnail(page, 64);
        }
    }
    std::remove(scratch.c_str());
    return 0;
}
