// JPEG through libjpeg-turbo: one header parse (which also keeps the EXIF block for the
// orientation mark), rows decoded several at a time straight into the picture's rows in blue,
// green, red order, grey pictures as 8-bit grey. A file that ends early or whose data breaks
// off is refused instead of shown with grey filler.
//
// A progressive file needs every coefficient of the picture before its first row; held beside
// the picture that would double the memory. Instead its coefficients are written losslessly as
// a sequential JPEG in memory (a fraction of their size), freed, and that copy is decoded row by
// row like any sequential file: the same coefficients through the same decoder give the same
// pixels. Files the copy cannot stand for exactly (coefficients never sent, which the decoder
// would smooth, or values outside what a sequential file holds) are decoded directly.
#include "acquire/decodeio.h"
#include "acquire/rasterio.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace pm {

namespace {

// The sequential copy, in pieces that are given back as soon as they are read.
struct Spool {
    static constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::vector<std::unique_ptr<std::uint8_t[]>> pieces;
    std::vector<std::size_t> used;
    std::size_t next = 0; // the piece to read next
};

struct Reader {
    jpeg_error_mgr err;
    jpeg_source_mgr source;
    jpeg_source_mgr spoolSource;
    jpeg_destination_mgr spoolDest;
    jpeg_progress_mgr monitor;
    std::jmp_buf jump;
    ByteSource* src = nullptr;
    std::vector<std::uint8_t> buffer;
    bool incomplete = false;
    bool ownCopy = false; // reading the copy back: any warning means it is not whole
    // What a jump back from the library means.
    DecodeStatus failure = DecodeStatus::NotAPicture;
    Spool spool;
    // Progress while the copy is made: work units before this phase and in it.
    PictureTarget* target = nullptr;
    std::uint64_t phaseStart = 0, phaseWork = 0, reported = 0, step = 1;
    bool byFile = false; // the share of the file read, else the library's passes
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
    if (level < 0 && (readerOf(info).ownCopy || info->err->msg_code == JWRN_JPEG_EOF ||
                      info->err->msg_code == JWRN_HIT_MARKER))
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

// Writing the copy: a new piece whenever one is full.
boolean nextPiece(j_compress_ptr cinfo) {
    Reader& r = readerOf(reinterpret_cast<j_common_ptr>(cinfo));
    Spool& s = r.spool;
    // A full piece is whole, whatever the library left in free_in_buffer.
    if (!s.pieces.empty())
        s.used.back() = Spool::kPiece;
    // No exception may pass through the library.
    std::uint8_t* piece = new (std::nothrow) std::uint8_t[Spool::kPiece];
    bool kept = piece != nullptr;
    if (kept) {
        try {
            s.pieces.emplace_back(piece);
            s.used.push_back(0);
        } catch (const std::bad_alloc&) {
            kept = false;
            if (s.pieces.size() > s.used.size())
                s.pieces.pop_back(); // frees the piece
            else
                delete[] piece;
        }
    }
    if (!kept) {
        r.failure = DecodeStatus::NoMemory;
        std::longjmp(r.jump, 1);
    }
    cinfo->dest->next_output_byte = piece;
    cinfo->dest->free_in_buffer = Spool::kPiece;
    return TRUE;
}
void startSpool(j_compress_ptr cinfo) {
    nextPiece(cinfo);
}
void endSpool(j_compress_ptr cinfo) {
    Spool& s = readerOf(reinterpret_cast<j_common_ptr>(cinfo)).spool;
    s.used.back() = Spool::kPiece - cinfo->dest->free_in_buffer;
}

// Reading it back: each piece is freed once the next is asked for.
boolean fillFromSpool(j_decompress_ptr cinfo) {
    Reader& r = readerOf(cinfo);
    Spool& s = r.spool;
    if (s.next > 0)
        s.pieces[s.next - 1].reset();
    if (s.next >= s.pieces.size()) {
        r.incomplete = true;
        r.buffer[0] = 0xFF;
        r.buffer[1] = JPEG_EOI;
        cinfo->src->next_input_byte = r.buffer.data();
        cinfo->src->bytes_in_buffer = 2;
        return TRUE;
    }
    cinfo->src->next_input_byte = s.pieces[s.next].get();
    cinfo->src->bytes_in_buffer = s.used[s.next];
    ++s.next;
    return TRUE;
}

void skipSpool(j_decompress_ptr cinfo, long n) {
    jpeg_source_mgr* s = cinfo->src;
    while (n > 0 && std::size_t(n) > s->bytes_in_buffer) {
        n -= long(s->bytes_in_buffer);
        fillFromSpool(cinfo);
    }
    if (n > 0) {
        s->next_input_byte += n;
        s->bytes_in_buffer -= std::size_t(n);
    }
}

// `src` as the decompressor's source, filled and skipped by the given functions.
void readFrom(jpeg_decompress_struct& cinfo, jpeg_source_mgr& src,
              boolean (*fill)(j_decompress_ptr), void (*skip)(j_decompress_ptr, long)) {
    src.init_source = initSource;
    src.fill_input_buffer = fill;
    src.skip_input_data = skip;
    src.resync_to_restart = jpeg_resync_to_restart;
    src.term_source = termSource;
    src.bytes_in_buffer = 0;
    src.next_input_byte = nullptr;
    cinfo.src = &src;
}

// Progress while the copy is made; cancelling jumps back.
void onProgress(j_common_ptr info) {
    Reader& r = readerOf(info);
    double share;
    if (r.byFile) {
        // The share of the file read: the library's count of scans is a guess.
        std::uint64_t at = r.src->tell();
        at -= std::min<std::uint64_t>(
            at, reinterpret_cast<j_decompress_ptr>(info)->src->bytes_in_buffer);
        share = double(at) / double(std::max<std::uint64_t>(1, r.src->size()));
    } else {
        const jpeg_progress_mgr* p = info->progress;
        const double pass = p->pass_limit > 0 ? double(p->pass_counter) / double(p->pass_limit) : 0;
        share = (p->completed_passes + pass) / std::max(1, p->total_passes);
    }
    share = std::clamp(share, 0.0, 1.0);
    const std::uint64_t done = r.phaseStart + std::uint64_t(share * double(r.phaseWork));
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

// Whether a sequential file with the standard code tables carries these coefficients exactly:
// every coefficient was sent in full (else the decoder smooths the picture) and every value
// has a code (at most 10 bits, and DC steps of at most 11 bits).
bool copyKeepsCoefficients(jpeg_decompress_struct& cinfo, jvirt_barray_ptr* coefficients) {
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits && cinfo.coef_bits[c][k] != 0)
                return false;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
            JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&cinfo), coefficients[c], y, 1, FALSE);
            const JCOEF* b = row[0][0];
            const JCOEF* end = b + std::size_t(comp.width_in_blocks) * DCTSIZE2;
            int bad = 0;
            for (; b < end; b += DCTSIZE2) {
                bad |= b[0] < -1024 || b[0] > 1023;
                for (int k = 1; k < DCTSIZE2; ++k)
                    bad |= b[k] < -1023 || b[k] > 1023;
            }
            if (bad)
                return false;
        }
    }
    return true;
}

// Something the sequential copy cannot stand for: decode the file directly.
constexpr DecodeStatus kDirectly = DecodeStatus(-1);

// The rows of a started decompressor into the picture; jumps back on failure, with `broken`
// when the data breaks off.
void readRows(jpeg_decompress_struct& cinfo, Reader& r, PictureTarget& target, int orientation,
              bool cmyk, std::uint8_t* line, DecodeStatus broken) {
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
            r.failure = broken;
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
        r.failure = broken;
        std::longjmp(r.jump, 1);
    }
}

DecodeStatus decodeOnce(ByteSource& src, PictureInfo& info, PictureTarget* target, bool copy) {
    // Zeroed, so that destroying one never made does nothing.
    jpeg_decompress_struct cinfo{};
    jpeg_compress_struct out{};
    jpeg_decompress_struct seq{};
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
        jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&seq);
        jpeg_destroy_decompress(&cinfo);
        return r.failure;
    }
    jpeg_create_decompress(&cinfo);
    readFrom(cinfo, r.source, fillInput, skipInput);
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

    // Progressive pictures get their whole coefficient store at the start: not for a header
    // that asks for more than we would hold.
    if (!target->fits(cinfo.image_width, cinfo.image_height)) {
        r.failure = DecodeStatus::TooLarge;
        std::longjmp(r.jump, 1);
    }
    const J_COLOR_SPACE outSpace = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    j_decompress_ptr rows = &cinfo;
    // Progress in rows of the picture: reading the file counts twice, writing the copy once,
    // its rows once.
    const std::uint64_t H = cinfo.image_height;
    if (copy && cinfo.progressive_mode) {
        target->setWork(4 * H);
        r.step = std::max<std::uint64_t>(1, 4 * H / 256);
        cinfo.progress = &r.monitor;
        r.monitor.progress_monitor = onProgress;
        r.phaseWork = 2 * H;
        r.byFile = true;
        jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&cinfo);
        if (r.incomplete)
            std::longjmp(r.jump, 1);
        if (!copyKeepsCoefficients(cinfo, coefficients)) {
            r.failure = kDirectly;
            std::longjmp(r.jump, 1);
        }
        // From here on a failure is the copy's, not the file's.
        r.failure = kDirectly;
        out.err = &r.err;
        jpeg_create_compress(&out);
        jpeg_copy_critical_parameters(&cinfo, &out);
        out.optimize_coding = FALSE; // the standard tables: one pass
        out.write_JFIF_header = FALSE;
        out.write_Adobe_marker = FALSE;
        r.spoolDest.init_destination = startSpool;
        r.spoolDest.empty_output_buffer = nextPiece;
        r.spoolDest.term_destination = endSpool;
        out.dest = &r.spoolDest;
        out.progress = &r.monitor;
        r.phaseStart = 2 * H;
        r.phaseWork = H;
        r.byFile = false;
        jpeg_write_coefficients(&out, coefficients);
        jpeg_finish_compress(&out);
        jpeg_destroy_compress(&out);
        const J_COLOR_SPACE space = cinfo.jpeg_color_space;
        // The coefficients go before the picture's rows come.
        jpeg_destroy_decompress(&cinfo);
        if (!target->progress(3 * H)) {
            r.failure = DecodeStatus::Cancelled;
            std::longjmp(r.jump, 1);
        }

        seq.err = &r.err;
        jpeg_create_decompress(&seq);
        readFrom(seq, r.spoolSource, fillFromSpool, skipSpool);
        r.ownCopy = true;
        jpeg_read_header(&seq, TRUE);
        seq.jpeg_color_space = space; // as the file said, not as the copy's markers suggest
        rows = &seq;
    }
    rows->out_color_space = outSpace;
    jpeg_start_decompress(rows);
    const int width = int(rows->output_width), height = int(rows->output_height);
    Palette greys;
    greys.greys(256);
    const DecodeStatus begun =
        target->begin(width, height, grey ? 8 : 24, grey ? &greys : nullptr, orientation, false);
    if (begun != DecodeStatus::Ok) {
        r.failure = begun;
        std::longjmp(r.jump, 1);
    }
    if (rows == &seq)
        target->setWork(4 * H);
    if (cmyk)
        line.resize(std::size_t(width) * 4);
    // The copy breaking off would be our fault, not the file's.
    readRows(*rows, r, *target, orientation, cmyk, line.data(),
             rows == &seq ? kDirectly : DecodeStatus::Incomplete);
    // Every row is whole; what may follow them is not needed.
    jpeg_abort_decompress(rows);
    jpeg_destroy_decompress(&seq);
    jpeg_destroy_decompress(&cinfo);
    return DecodeStatus::Ok;
}

} // namespace

DecodeStatus decodeJpeg(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    const DecodeStatus s = decodeOnce(src, info, target, true);
    if (s != kDirectly)
        return s;
    src.seek(0);
    return decodeOnce(src, info, target, false);
}

} // namespace pm
