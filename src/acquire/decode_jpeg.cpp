// JPEG through libjpeg-turbo: one header parse (which also keeps the EXIF block for the
// orientation mark), rows decoded several at a time straight into the picture's rows in blue,
// green, red order, grey pictures as 8-bit grey. A file that ends early or whose data breaks
// off is refused instead of shown with grey filler.
//
// A progressive file needs every coefficient of the picture before its first row; libjpeg's
// own store for them would take twice the bytes of a 4:4:4 picture. They are kept compact
// instead (acquire/jpegstore.h), and given back as the rows fill: libjpeg's own decoding, with
// its smoothing of coefficients never sent, at little more than the picture's memory.
#include "acquire/decodeio.h"
#include "acquire/jpegstore.h"
#include "acquire/rasterio.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace pm {

namespace {

struct Reader {
    jpeg_error_mgr err;
    jpeg_source_mgr source;
    jpeg_progress_mgr monitor;
    std::jmp_buf jump;
    ByteSource* src = nullptr;
    std::vector<std::uint8_t> buffer;
    bool incomplete = false;
    // What a jump back from the library means.
    DecodeStatus failure = DecodeStatus::NotAPicture;
    // Progress while a multi-scan file is read: the share of the file read, in work units.
    PictureTarget* target = nullptr;
    std::uint64_t work = 0, reported = 0, step = 1;
};

Reader& readerOf(j_common_ptr info) {
    return *reinterpret_cast<Reader*>(info->err);
}

// libjpeg's own handler ends the process; ours returns to the caller.
[[noreturn]] void onError(j_common_ptr info) {
    if (info->err->msg_code == JERR_OUT_OF_MEMORY)
        readerOf(info).failure = DecodeStatus::NoMemory;
    std::longjmp(readerOf(info).jump, 1);
}

// Warnings never reach standard error; the two that mean missing pixels refuse the picture.
void onMessage(j_common_ptr info, int level) {
    if (level < 0 &&
        (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        readerOf(info).incomplete = true;
}
void onOutput(j_common_ptr) {}

Reader& readerOf(j_decompress_ptr cinfo) {
    return readerOf(reinterpret_cast<j_common_ptr>(cinfo));
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    Reader& r = readerOf(cinfo);
    std::size_t n = r.src->read(r.buffer.data(), r.buffer.size());
    if (n == 0) {
        // As libjpeg's own sources do: an end-of-image mark, so that decoding can stop.
        r.incomplete = true;
        r.buffer[0] = 0xFF;
        r.buffer[1] = JPEG_EOI;
        n = 2;
    }
    cinfo->src->next_input_byte = r.buffer.data();
    cinfo->src->bytes_in_buffer = n;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long n) {
    if (n <= 0)
        return;
    jpeg_source_mgr* s = cinfo->src;
    if (std::size_t(n) <= s->bytes_in_buffer) {
        s->next_input_byte += n;
        s->bytes_in_buffer -= std::size_t(n);
        return;
    }
    Reader& r = readerOf(cinfo);
    r.src->skip(std::uint64_t(n) - s->bytes_in_buffer);
    s->bytes_in_buffer = 0;
}

void termSource(j_decompress_ptr) {}

// Progress while a multi-scan file is read; cancelling jumps back. The share of the file read:
// the library's count of scans is a guess.
void onProgress(j_common_ptr info) {
    Reader& r = readerOf(info);
    std::uint64_t at = r.src->tell();
    at -=
        std::min<std::uint64_t>(at, reinterpret_cast<j_decompress_ptr>(info)->src->bytes_in_buffer);
    const double share =
        std::clamp(double(at) / double(std::max<std::uint64_t>(1, r.src->size())), 0.0, 1.0);
    const std::uint64_t done = std::uint64_t(share * double(r.work));
    if (done < r.reported + r.step)
        return;
    r.reported = done;
    if (!r.target->progress(done)) {
        r.failure = DecodeStatus::Cancelled;
        std::longjmp(r.jump, 1);
    }
}

// The orientation mark of an EXIF block (1 when there is none).
int exifOrientation(const std::uint8_t* p, std::size_t n) {
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0)
        return 1;
    p += 6;
    n -= 6;
    const bool little = p[0] == 'I' && p[1] == 'I';
    if (!little && !(p[0] == 'M' && p[1] == 'M'))
        return 1;
    auto u16 = [&](std::size_t at) { return little ? le16(p + at) : be16(p + at); };
    auto u32 = [&](std::size_t at) { return little ? le32(p + at) : be32(p + at); };
    const std::uint32_t ifd = u32(4);
    if (ifd < 8 || std::uint64_t(ifd) + 2 > n)
        return 1;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + 12 * std::size_t(i);
        if (e + 12 > n)
            break;
        if (u16(e) == 0x0112 && u16(e + 2) == 3) {
            const int o = u16(e + 8);
            return o >= 1 && o <= 8 ? o : 1;
        }
    }
    return 1;
}

// The rows of a started decompressor into the picture; jumps back on failure.
void readRows(jpeg_decompress_struct& cinfo, Reader& r, PictureTarget& target, int orientation,
              bool cmyk, std::uint8_t* line) {
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    // Several rows per call when they go straight into the picture.
    const bool direct = orientation == 1 && !cmyk;
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        int n = 1;
        if (direct) {
            n = std::min<int>(16, height - y);
            for (int i = 0; i < n; ++i)
                rows[i] = target.row(y + i);
        } else {
            rows[0] = cmyk ? line : target.row(y);
        }
        const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n)));
        if (got <= 0 || r.incomplete) {
            r.failure = DecodeStatus::Incomplete;
            std::longjmp(r.jump, 1);
        }
        if (cmyk) {
            // Adobe's inverted CMYK, as photo programs write it.
            std::uint8_t* out = target.row(y);
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = line + 4 * std::size_t(x);
                const int k = p[3];
                out[3 * x] = std::uint8_t(k * p[2] / 255);
                out[3 * x + 1] = std::uint8_t(k * p[1] / 255);
                out[3 * x + 2] = std::uint8_t(k * p[0] / 255);
            }
        }
        for (int i = 0; i < got; ++i)
            if (!target.commit(y + i)) {
                r.failure = DecodeStatus::Cancelled;
                std::longjmp(r.jump, 1);
            }
    }
    if (r.incomplete) {
        r.failure = DecodeStatus::Incomplete;
        std::longjmp(r.jump, 1);
    }
}

} // namespace

DecodeStatus decodeJpeg(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    // Zeroed, so that destroying one never made does nothing.
    jpeg_decompress_struct cinfo{};
    JpegBlockStore store; // outlives the decompressor
    Reader r;
    r.src = &src;
    r.target = target;
    r.buffer.resize(64 * 1024);
    std::vector<std::uint8_t> line;
    cinfo.err = jpeg_std_error(&r.err);
    r.err.error_exit = onError;
    r.err.emit_message = onMessage;
    r.err.output_message = onOutput;
    if (setjmp(r.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return r.failure;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &r.source;
    r.source.init_source = initSource;
    r.source.fill_input_buffer = fillInput;
    r.source.skip_input_data = skipInput;
    r.source.resync_to_restart = jpeg_resync_to_restart;
    r.source.term_source = termSource;
    r.source.bytes_in_buffer = 0;
    r.source.next_input_byte = nullptr;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    r.failure = DecodeStatus::Incomplete;

    int orientation = 1;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 &&
            (orientation = exifOrientation(m->data, m->data_length)) != 1)
            break;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    int w = int(cinfo.image_width), h = int(cinfo.image_height);
    orientedSize(orientation, w, h);
    info.width = w;
    info.height = h;
    info.bits = grey ? 8 : 24;
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0 &&
        (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        const double perMetre = cinfo.density_unit == 1 ? 100.0 / 2.54 : 100.0;
        info.xPixelsPerMetre = std::int32_t(cinfo.X_density * perMetre + 0.5);
        info.yPixelsPerMetre = std::int32_t(cinfo.Y_density * perMetre + 0.5);
    }
    if (!target) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeStatus::Ok;
    }

    // A multi-scan file is read whole before the first row: not for a header that asks for
    // more than we would hold.
    if (!target->fits(cinfo.image_width, cinfo.image_height)) {
        r.failure = DecodeStatus::TooLarge;
        std::longjmp(r.jump, 1);
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    const bool multiScan = jpeg_has_multiple_scans(&cinfo);
    // Progress in rows of the picture: reading a multi-scan file counts twice, its rows once.
    const std::uint64_t H = cinfo.image_height;
    if (multiScan) {
        store.install(&cinfo);
        target->setWork(3 * H);
        r.work = 2 * H;
        r.step = std::max<std::uint64_t>(1, 3 * H / 256);
        cinfo.progress = &r.monitor;
        r.monitor.progress_monitor = onProgress;
    }
    jpeg_start_decompress(&cinfo); // reads a multi-scan file whole
    if (multiScan) {
        if (r.incomplete)
            std::longjmp(r.jump, 1);
        store.readingRows();
        cinfo.progress = nullptr;
        if (!target->progress(2 * H)) {
            r.failure = DecodeStatus::Cancelled;
            std::longjmp(r.jump, 1);
        }
    }
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    Palette greys;
    greys.greys(256);
    // For a multi-scan file the rows' memory is not faulted in ahead of the decoder: the
    // coefficients given back as the rows fill make room for them.
    const DecodeStatus begun = target->begin(width, height, grey ? 8 : 24, grey ? &greys : nullptr,
                                             orientation, multiScan);
    if (begun != DecodeStatus::Ok) {
        r.failure = begun;
        std::longjmp(r.jump, 1);
    }
    if (multiScan)
        target->setWork(3 * H);
    if (cmyk)
        line.resize(std::size_t(width) * 4);
    readRows(cinfo, r, *target, orientation, cmyk, line.data());
    // Every row is whole; what may follow them is not needed.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return DecodeStatus::Ok;
}

} // namespace pm
