// JPEG through libjpeg-turbo: one header parse (which also keeps the EXIF block for the
// orientation mark), rows decoded several at a time straight into the picture's rows in blue,
// green, red order, grey pictures as 8-bit grey. A file that ends early or whose data breaks
// off is refused instead of shown with grey filler.
#include "acquire/decodeio.h"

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
    std::jmp_buf jump;
    ByteSource* src = nullptr;
    std::vector<std::uint8_t> buffer;
    bool incomplete = false;
};

Reader& readerOf(j_common_ptr info) {
    return *reinterpret_cast<Reader*>(info->err);
}

// libjpeg's own handler ends the process; ours returns to the caller.
[[noreturn]] void onError(j_common_ptr info) {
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

} // namespace

DecodeStatus decodeJpeg(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    jpeg_decompress_struct cinfo;
    Reader r;
    r.src = &src;
    r.buffer.resize(64 * 1024);
    cinfo.err = jpeg_std_error(&r.err);
    r.err.error_exit = onError;
    r.err.emit_message = onMessage;
    r.err.output_message = onOutput;
    // Kept where a jump back from the library cannot lose it.
    volatile DecodeStatus failure = DecodeStatus::NotAPicture;
    std::vector<std::uint8_t> line;
    if (setjmp(r.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return failure;
    }
    jpeg_create_decompress(&cinfo);
    r.source.init_source = initSource;
    r.source.fill_input_buffer = fillInput;
    r.source.skip_input_data = skipInput;
    r.source.resync_to_restart = jpeg_resync_to_restart;
    r.source.term_source = termSource;
    r.source.bytes_in_buffer = 0;
    r.source.next_input_byte = nullptr;
    cinfo.src = &r.source;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    failure = DecodeStatus::Incomplete;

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

    // Progressive pictures get their whole coefficient store at the start: not for a header
    // that asks for more than we would hold.
    if (!target->fits(cinfo.image_width, cinfo.image_height)) {
        failure = DecodeStatus::TooLarge;
        std::longjmp(r.jump, 1);
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    Palette greys;
    greys.greys(256);
    const DecodeStatus begun =
        target->begin(width, height, grey ? 8 : 24, grey ? &greys : nullptr, orientation, false);
    if (begun != DecodeStatus::Ok) {
        failure = begun;
        std::longjmp(r.jump, 1);
    }
    if (cmyk)
        line.resize(std::size_t(width) * 4);
    // Several rows per call when they go straight into the picture.
    const bool direct = orientation == 1 && !cmyk;
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        int n = 1;
        if (direct) {
            n = std::min<int>(16, height - y);
            for (int i = 0; i < n; ++i)
                rows[i] = target->row(y + i);
        } else {
            rows[0] = cmyk ? line.data() : target->row(y);
        }
        const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n)));
        if (got <= 0 || r.incomplete) {
            failure = DecodeStatus::Incomplete;
            std::longjmp(r.jump, 1);
        }
        if (cmyk) {
            // Adobe's inverted CMYK, as photo programs write it.
            std::uint8_t* out = target->row(y);
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = line.data() + 4 * std::size_t(x);
                const int k = p[3];
                out[3 * x] = std::uint8_t(k * p[2] / 255);
                out[3 * x + 1] = std::uint8_t(k * p[1] / 255);
                out[3 * x + 2] = std::uint8_t(k * p[0] / 255);
            }
        }
        for (int i = 0; i < got; ++i)
            if (!target->commit(y + i)) {
                failure = DecodeStatus::Cancelled;
                std::longjmp(r.jump, 1);
            }
    }
    if (r.incomplete) {
        failure = DecodeStatus::Incomplete;
        std::longjmp(r.jump, 1);
    }
    // Every row is whole; what may follow them is not needed.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return DecodeStatus::Ok;
}

} // namespace pm
