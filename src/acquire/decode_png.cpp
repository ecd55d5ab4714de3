// PNG through libpng, each row straight into the picture's rows in its final form: palette
// pictures keep their colour table (1, 4 or 8 bits), grey ones become grey palette pictures,
// colour ones 24 bits in blue, green, red; transparency is laid on white paper by libpng.
#include "acquire/decodeio.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace pm {

namespace {

class PngReader {
public:
    explicit PngReader(ByteSource& src) : src_(src) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    DecodeStatus run(PictureInfo& info, PictureTarget* target) {
        if (!png_ || !info_)
            return DecodeStatus::NoMemory;
        // libpng reports errors by jumping back here; everything that must survive the jump
        // lives in members.
        if (setjmp(png_jmpbuf(png_)))
            return status_;
        status_ = DecodeStatus::NotAPicture;
        png_set_read_fn(png_, this, onRead);
        png_read_info(png_, info_);
        status_ = DecodeStatus::Incomplete;
        return decode(info, target);
    }

private:
    static void onError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
    static void onWarning(png_structp, png_const_charp) {} // never onto standard error
    static void onRead(png_structp png, png_bytep data, png_size_t n) {
        auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
        if (self->src_.read(data, n) != n)
            png_error(png, "the file ends early");
    }

    DecodeStatus decode(PictureInfo& info, PictureTarget* target);

    ByteSource& src_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    DecodeStatus status_ = DecodeStatus::NotAPicture;
    std::vector<std::uint8_t> line_;
};

DecodeStatus PngReader::decode(PictureInfo& info, PictureTarget* target) {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png_, info_, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return DecodeStatus::NotAPicture;
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    const bool hasTrns = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;

    png_colorp plte = nullptr;
    int plteCount = 0;
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_get_PLTE(png_, info_, &plte, &plteCount);

    // The picture's depth, and how each row of libpng's output becomes one of ours:
    // `unpack` spreads 2-bit values to 4 bits, `pack` puts 8-bit values into 4 bits.
    int bits = 24;
    bool unpack = false, pack = false;
    Palette palette;
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        if (depth == 1 || depth == 4) {
            bits = depth;
        } else if (interlaced) {
            bits = 8; // a row is only whole after the last pass: no conversion row by row
        } else {
            bits = depth == 2 || plteCount <= 16 ? 4 : 8;
            unpack = depth == 2;
            pack = depth == 8 && bits == 4;
        }
        png_bytep trans = nullptr;
        int transCount = 0;
        if (hasTrns)
            png_get_tRNS(png_, info_, &trans, &transCount, nullptr);
        for (int i = 0; i < plteCount && i < 256; ++i) {
            const int a = i < transCount ? trans[i] : 255;
            palette.set(i, onWhite(plte[i].red, a), onWhite(plte[i].green, a),
                        onWhite(plte[i].blue, a));
        }
        palette.count = 1 << std::min(bits, 8);
    } else if (colour == PNG_COLOR_TYPE_GRAY && !hasTrns) {
        if (depth == 1 || depth == 4) {
            bits = depth;
            palette.greys(1 << depth);
        } else if (depth == 2) {
            bits = interlaced ? 8 : 4;
            unpack = !interlaced;
            palette.greys(4);
            palette.count = 1 << bits;
        } else {
            bits = 8;
            palette.greys(256);
        }
    } else if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
        bits = 8; // laid on white, still grey
        palette.greys(256);
    }

    info.width = int(width);
    info.height = int(height);
    info.bits = bits;
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    if (png_get_pHYs(png_, info_, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER &&
        xres <= 0x7FFFFFFF && yres <= 0x7FFFFFFF) {
        info.xPixelsPerMetre = std::int32_t(xres);
        info.yPixelsPerMetre = std::int32_t(yres);
    }
    if (!target)
        return DecodeStatus::Ok;

    // What libpng hands over per row.
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        if (depth == 2 && interlaced)
            png_set_packing(png_);
    } else if (colour == PNG_COLOR_TYPE_GRAY && !hasTrns) {
        if (depth == 2 && interlaced)
            png_set_packing(png_);
        if (depth == 16)
            png_set_scale_16(png_);
    } else {
        if (hasTrns)
            png_set_tRNS_to_alpha(png_);
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png_);
        if (hasTrns || (colour & PNG_COLOR_MASK_ALPHA)) {
            png_color_16 white{};
            const png_uint_16 full = depth == 16 ? 65535 : 255;
            white.red = white.green = white.blue = white.gray = full;
            png_set_background(png_, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
        if (depth == 16)
            png_set_scale_16(png_);
        if (colour & PNG_COLOR_MASK_COLOR)
            png_set_bgr(png_);
    }
    const int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    const std::size_t libRow = png_get_rowbytes(png_, info_);

    const bool convert = unpack || pack;
    if (const DecodeStatus s = target->begin(int(width), int(height), bits,
                                             bits <= 8 ? &palette : nullptr, 1, interlaced);
        s != DecodeStatus::Ok)
        return s;
    if (!convert && libRow > target->rowBytes() + 3)
        return DecodeStatus::NotAPicture; // a transformation we did not expect
    if (convert)
        line_.resize(libRow);
    target->setWork(std::uint64_t(height) * std::uint64_t(passes));
    std::uint64_t done = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            std::uint8_t* row = target->row(int(y));
            if (!convert) {
                png_read_row(png_, row, nullptr);
            } else {
                png_read_row(png_, line_.data(), nullptr);
                for (png_uint_32 x = 0; x < width; ++x) {
                    const int v = unpack ? line_[x >> 2] >> (6 - 2 * (x & 3)) & 3 : line_[x];
                    if (x & 1)
                        row[x >> 1] = std::uint8_t(row[x >> 1] | (v & 0x0F));
                    else
                        row[x >> 1] = std::uint8_t(v << 4);
                }
            }
            ++done;
            if (pass == passes - 1) {
                if (!target->commit(int(y)))
                    return DecodeStatus::Cancelled;
            } else if (!target->progress(done)) {
                return DecodeStatus::Cancelled;
            }
        }
    }
    // Every row is whole; what follows the pixels (IEND and so on) is not needed.
    return DecodeStatus::Ok;
}

} // namespace

DecodeStatus decodePng(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    PngReader reader(src);
    return reader.run(info, target);
}

} // namespace pm
