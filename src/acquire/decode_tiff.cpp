// TIFF through libtiff, the first page. The common kinds (black and white, grey and palette
// pictures of 1, 2, 4 or 8 bits, 8- and 16-bit grey and colour, JPEG-compressed colour) are
// read a scanline at a time straight into the picture's rows; anything else goes through
// libtiff's RGBA reading a strip or tile row at a time. The library's messages go to handlers
// of this file, never to standard error.
#include "acquire/decodeio.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pm {

namespace {

// Passed to libtiff both as the client handle of the read, seek and size procedures and as the
// user data of the message handlers; `failed` is set by onError and checked after each libtiff
// read, since some errors reach only the handler.
struct Handle {
    ByteSource* src;
    bool failed = false;
};

// A request for zero or fewer bytes reads nothing; a short count tells libtiff the file has ended
// or the read failed.
tmsize_t readProc(thandle_t h, void* data, tmsize_t n) {
    return n > 0 ? tmsize_t(static_cast<Handle*>(h)->src->read(data, std::size_t(n))) : 0;
}
// The file is opened with "r", so libtiff is not expected to write; -1 reports failure if it does.
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return -1;
}
// SEEK_SET takes the offset as it is, SEEK_CUR adds it to the current position and SEEK_END adds
// it to the size; the position actually reached is returned, and ByteSource allows positions past
// the end.
toff_t seekProc(thandle_t h, toff_t off, int whence) {
    ByteSource& s = *static_cast<Handle*>(h)->src;
    std::uint64_t to = off;
    if (whence == SEEK_CUR)
        to = s.tell() + off;
    else if (whence == SEEK_END)
        to = s.size() + off;
    s.seek(to);
    return s.tell();
}
// Closing leaves the source alone; its owner closes it.
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t h) {
    return static_cast<Handle*>(h)->src->size();
}
// Offering no mapping, together with "m" in the open mode, makes libtiff fetch every byte through
// readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

// Bound to `handle` through the open options, so any error during open or reading marks the decode
// as failed.
int onError(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<Handle*>(user)->failed = true;
    return 1; // handled: nothing reaches standard error
}
// Warnings are dropped and decoding goes on.
int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Declared before the open so that every return after it closes the TIFF.
struct TiffFile {
    TIFF* tif = nullptr;
    ~TiffFile() {
        if (tif)
            TIFFClose(tif);
    }
};

// Converts a resolution to pixels per metre, 0 meaning unknown: 300 per inch gives 300 × 100 /
// 2.54 = 11811.02, rounded to 11811; 118 per centimetre gives 11800. Any unit other than
// centimetre counts as inch. Zero, negative, NaN, infinite or 2e9 and above give 0.
std::int32_t perMetre(float res, int unit) {
    if (!(res > 0) || !std::isfinite(res))
        return 0;
    const double v = unit == RESUNIT_CENTIMETER ? res * 100.0 : res * 100.0 / 2.54;
    return v < 2e9 ? std::int32_t(v + 0.5) : 0;
}

} // namespace

DecodeStatus decodeTiff(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    Handle handle{&src};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts)
        return DecodeStatus::NoMemory;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, &handle);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, &handle);
    TiffFile file;
    // "m": no memory mapping; the bytes come through the source.
    file.tif = TIFFClientOpenExt("picture", "rm", &handle, readProc, writeProc, seekProc, closeProc,
                                 sizeProc, mapProc, unmapProc, opts);
    TIFFOpenOptionsFree(opts);
    TIFF* tif = file.tif;
    if (!tif)
        return DecodeStatus::NotAPicture;

    // Width and height have no default, so a missing tag leaves 0 and the check below rejects the
    // file.
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
                  compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // Read without a default so that its absence can be told apart and guessed from the sample
    // count.
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    // The limits keep both sizes within int for the casts below.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return DecodeStatus::NotAPicture;
    if (!hasPhotometric)
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (orientation < 1 || orientation > 8)
        orientation = ORIENTATION_TOPLEFT;
    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // An alpha counts only where the samples leave room for it beside the colour.
    const int colourSamples = spp >= 3 && photometric != PHOTOMETRIC_MINISBLACK &&
                                      photometric != PHOTOMETRIC_MINISWHITE &&
                                      photometric != PHOTOMETRIC_PALETTE
                                  ? 3
                                  : 1;
    // extraTypes[0] describes the first sample after the colour ones: RGB with 4 samples and an
    // unassociated alpha has alpha, grey with 2 samples and an associated alpha is premultiplied.
    const bool alpha =
        spp > colourSamples && extraCount > 0 && extraTypes &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    const bool premultiplied = alpha && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;

    // JPEG-compressed YCbCr: libjpeg turns it into RGB for us.
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Strips with contiguous samples in one of the listed forms are read a scanline at a time;
    // tiles, separate planes, other depths and other photometrics take the RGBA path.
    const bool scanlines =
        !TIFFIsTiled(tif) && (planar == PLANARCONFIG_CONTIG || spp == 1) &&
        ((grey && (spp == 1 || (spp == 2 && alpha)) &&
          (bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16)) ||
         (photometric == PHOTOMETRIC_PALETTE && spp == 1 &&
          (bps == 1 || bps == 2 || bps == 4 || bps == 8)) ||
         (photometric == PHOTOMETRIC_RGB && spp >= 3 && (bps == 8 || bps == 16)));

    // 1- and 4-bit single samples keep their depth, 2-bit single samples widen to 4 bits,
    // everything else grey or paletted (8 or 16 bits, grey with alpha) becomes 8 bits.
    int bits = 24;
    if (scanlines && (grey || photometric == PHOTOMETRIC_PALETTE))
        bits = spp == 1 && (bps == 1 || bps == 4) ? bps : (bps == 2 && spp == 1 ? 4 : 8);
    // info reports the size as shown, swapped for orientations 5 to 8; begin() below gets the
    // file's own size and the orientation.
    int w = int(width), h = int(height);
    orientedSize(orientation, w, h);
    info.width = w;
    info.height = h;
    info.bits = bits;
    float xres = 0, yres = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_NONE && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) {
        info.xPixelsPerMetre = perMetre(xres, unit);
        info.yPixelsPerMetre = perMetre(yres, unit);
    }
    if (!target)
        return DecodeStatus::Ok;
    // Asked before libtiff or the band buffer below allocate by the header's size.
    if (!target->fits(width, height))
        return DecodeStatus::TooLarge;

    if (!scanlines) {
        // Everything else through libtiff's RGBA reading, a band of rows at a time; the rows
        // come top-down as the file stores them, the orientation is placed by the target.
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif, message))
            return DecodeStatus::NotAPicture;
        TIFFRGBAImage img;
        if (!TIFFRGBAImageBegin(&img, tif, 1, message))
            return handle.failed ? DecodeStatus::Incomplete : DecodeStatus::NotAPicture;
        img.req_orientation = img.orientation;
        // A missing tile length leaves 0 and a missing rows-per-strip defaults very large; the
        // clamp gives 1 to min(height, 4096), so a 10000-row strip picture goes in bands of 4096.
        std::uint32_t band = 0;
        if (TIFFIsTiled(tif))
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
        else
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
        band = std::clamp<std::uint32_t>(band, 1, std::min<std::uint32_t>(height, 4096));
        DecodeStatus s = target->begin(int(width), int(height), 24, nullptr, orientation, false);
        std::vector<std::uint32_t> raster;
        // The raster is sized only when begin succeeded; the loop condition then skips decoding.
        if (s == DecodeStatus::Ok)
            raster.resize(std::size_t(band) * width);
        for (std::uint32_t y0 = 0; s == DecodeStatus::Ok && y0 < height; y0 += band) {
            // The last band may be shorter: height 10 in bands of 4 gives 4, 4 and 2 rows.
            const std::uint32_t n = std::min(band, height - y0);
            img.row_offset = int(y0);
            img.col_offset = 0;
            if (!TIFFRGBAImageGet(&img, raster.data(), width, n) || handle.failed) {
                s = DecodeStatus::Incomplete;
                break;
            }
            for (std::uint32_t r = 0; r < n; ++r) {
                std::uint8_t* out = target->row(int(y0 + r));
                const std::uint32_t* in = raster.data() + std::size_t(r) * width;
                for (std::uint32_t x = 0; x < width; ++x) {
                    const std::uint32_t p = in[x];
                    // Adding 255 - a lays the colour on white: a = 0 gives 255, and red 128 at a =
                    // 128 gives 128 + 127 = 255; the picture's bytes are blue, green, red.
                    const int a = int(TIFFGetA(p)); // colours come multiplied by alpha
                    out[3 * x] = std::uint8_t(std::min(255, int(TIFFGetB(p)) + 255 - a));
                    out[3 * x + 1] = std::uint8_t(std::min(255, int(TIFFGetG(p)) + 255 - a));
                    out[3 * x + 2] = std::uint8_t(std::min(255, int(TIFFGetR(p)) + 255 - a));
                }
                // Breaking out rather than returning lets TIFFRGBAImageEnd release the image.
                if (!target->commit(int(y0 + r))) {
                    s = DecodeStatus::Cancelled;
                    break;
                }
            }
        }
        TIFFRGBAImageEnd(&img);
        return s;
    }

    Palette palette;
    if (photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
            return DecodeStatus::NotAPicture;
        const int n = 1 << bps;
        // Some writers use 8-bit values in the 16-bit table.
        bool eight = true;
        for (int i = 0; i < n; ++i)
            eight = eight && red[i] < 256 && green[i] < 256 && blue[i] < 256;
        for (int i = 0; i < n; ++i)
            palette.set(i, eight ? red[i] : red[i] >> 8, eight ? green[i] : green[i] >> 8,
                        eight ? blue[i] : blue[i] >> 8);
        // With 2-bit pictures widened to 4 bits, the count is 16 while only 4 entries come from
        // the file; the rest stay zero.
        palette.count = 1 << bits;
    } else if (grey) {
        // 16-bit grey is reduced to its high byte, so 256 greys; min-is-white reverses the table
        // so index 0 is white.
        const int n = bps <= 8 ? 1 << bps : 256;
        palette.greys(n);
        if (photometric == PHOTOMETRIC_MINISWHITE)
            for (int i = 0; i < n / 2; ++i)
                std::swap(palette.entries[i], palette.entries[n - 1 - i]);
        palette.count = 1 << bits;
    }
    if (const DecodeStatus s = target->begin(int(width), int(height), bits,
                                             bits <= 8 ? &palette : nullptr, orientation, false);
        s != DecodeStatus::Ok)
        return s;

    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    // The scanline must hold width × spp × bps bits rounded up to bytes, since the loops below
    // index that far: width 3 at 2 bits is 6 bits, 1 byte.
    if (lineBytes <= 0 || std::uint64_t(lineBytes) < (std::uint64_t(width) * spp * bps + 7) / 8)
        return DecodeStatus::NotAPicture;
    // The scanline goes into the picture's row when it is the row's own form.
    const bool direct = bits <= 8
                            ? bps == bits && spp == 1
                            : bps == 8 && spp == 3 && std::size_t(lineBytes) <= target->rowBytes();
    std::vector<std::uint8_t> line(direct ? 0 : std::size_t(lineBytes));
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = target->row(int(y));
        std::uint8_t* in = direct ? out : line.data();
        // Rows are read in increasing order, as libtiff's scanline reading of compressed strips
        // needs.
        if (TIFFReadScanline(tif, in, y, 0) < 0 || handle.failed)
            return DecodeStatus::Incomplete;
        if (bits == 24) {
            // Bytes per pixel, extra samples included: 16-bit RGBA gives 4 × 2 = 8.
            const int step = spp * (bps / 8);
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = in + std::size_t(x) * step;
                auto sample = [&](int i) -> int {
                    // Only the high byte is kept: 0xABCD gives 0xAB.
                    if (bps == 16) { // in the machine's byte order
                        std::uint16_t v;
                        std::memcpy(&v, p + 2 * i, 2);
                        return v >> 8;
                    }
                    return p[i];
                };
                const int r = sample(0), g = sample(1), b = sample(2);
                const int a = alpha ? sample(3) : 255;
                if (premultiplied) {
                    out[3 * x] = std::uint8_t(std::min(255, b + 255 - a));
                    out[3 * x + 1] = std::uint8_t(std::min(255, g + 255 - a));
                    out[3 * x + 2] = std::uint8_t(std::min(255, r + 255 - a));
                } else {
                    // Unassociated alpha blends with white: black at a = 128 gives (0 + 255 × 127
                    // + 127) / 255 = 127.
                    out[3 * x] = onWhite(b, a);
                    out[3 * x + 1] = onWhite(g, a);
                    out[3 * x + 2] = onWhite(r, a);
                }
            }
        } else if (!direct) {
            for (std::uint32_t x = 0; x < width; ++x) {
                int v;
                // Four pixels a byte, highest bits first: x = 5 is in byte 1 at shift 4.
                if (bps == 2)
                    v = in[x >> 2] >> (6 - 2 * (x & 3)) & 3;
                else if (bps == 16) {
                    std::uint16_t s;
                    std::memcpy(&s, in + 2 * std::size_t(x) * spp, 2);
                    v = s >> 8;
                } else {
                    v = in[std::size_t(x) * spp];
                }
                if (spp == 2) { // grey with alpha, on white
                    const int a = bps == 16 ? in[2 * std::size_t(x) * spp + 3] : in[2 * x + 1];
                    // The table index of white, which min-is-white puts at 0.
                    const int white = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;
                    v = premultiplied ? std::clamp(v + white - a, 0, 255)
                                      : (v * a + white * (255 - a) + 127) / 255;
                }
                // An even x writes the whole byte, high nibble with the low one cleared, and an
                // odd x adds the low nibble, so the row needs no zeroing beforehand.
                if (bits == 4) {
                    if (x & 1)
                        out[x >> 1] = std::uint8_t(out[x >> 1] | v);
                    else
                        out[x >> 1] = std::uint8_t(v << 4);
                } else {
                    out[x] = std::uint8_t(v);
                }
            }
        }
        if (!target->commit(int(y)))
            return DecodeStatus::Cancelled;
    }
    return DecodeStatus::Ok;
}

} // namespace pm
