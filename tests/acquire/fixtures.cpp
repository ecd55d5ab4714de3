/*
 * Builds the pictures and files the decoder tests read. pattern, gradient and noise fill Pixels
 * grids with known, smooth or random samples. writePng and writeTiff write those grids to a path
 * through libpng and libtiff, while gifBytes, bmpBytes and pnmBytes assemble those formats byte by
 * byte in memory. packRow packs one row to a given sample depth and is shared by the PNG and TIFF
 * writers. withExifOrientation splices an orientation segment into saved JPEG bytes, and toQImage
 * hands Pixels to Qt's writers.
 */
#include "fixtures.h"

#include <png.h>
#include <tiffio.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace pm::test {

// Gives deterministic samples. With one or two channels, the first sample is (3x + 5y) mod levels,
// so at levels 2 neighbours along x alternate; the second, like the fourth of four, is (71x + 13y)
// mod 256. Colour channels use steep slopes that wrap through 0..255, so each changes quickly
// along x or y.
Pixels pattern(int width, int height, int channels, int levels) {
    Pixels p{width, height, channels, {}};
    p.data.resize(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = p.at(x, y);
            if (channels <= 2) {
                q[0] = std::uint8_t((x * 3 + y * 5) % levels);
                if (channels == 2)
                    q[1] = std::uint8_t((x * 71 + y * 13) % 256);
                continue;
            }
            q[0] = std::uint8_t(x * 37 + 11);
            q[1] = std::uint8_t(y * 53 + 7);
            q[2] = std::uint8_t((x + y) * 29 + 3);
            if (channels == 4)
                q[3] = std::uint8_t((x * 71 + y * 13) % 256);
        }
    return p;
}

// Slow ramps for the lossy formats: red rises from 40 across the width, green falls from 200 down
// the height, and blue rises from 90 along the diagonal, each by less than 150, so no sample
// leaves a byte.
Pixels gradient(int width, int height) {
    Pixels p{width, height, 3, {}};
    p.data.resize(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = p.at(x, y);
            q[0] = std::uint8_t(40 + x * 150 / width);
            q[1] = std::uint8_t(200 - y * 150 / height);
            q[2] = std::uint8_t(90 + (x + y) * 60 / (width + height));
        }
    return p;
}

// Each byte is one draw from a Mersenne Twister with a fixed seed, so the same arguments always
// give the same pixels.
Pixels noise(int width, int height, int channels, unsigned seed) {
    Pixels p{width, height, channels, {}};
    p.data.resize(std::size_t(width) * height * channels);
    std::mt19937 rng(seed);
    for (auto& b : p.data)
        b = std::uint8_t(rng());
    return p;
}

// Returns the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the bytes as they are, replacing any earlier file, and reports no failure.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

namespace {

// Samples of one row packed to `depth` bits (MSB first), or as 16-bit big-endian values.
std::vector<std::uint8_t> packRow(const Pixels& px, int y, int depth, bool bigEndian16) {
    // There are n samples in the row; out is rounded up to whole bytes and starts at zero, so
    // sub-byte samples can be ORed in.
    const std::size_t n = std::size_t(px.width) * px.channels;
    std::vector<std::uint8_t> out((n * depth + 7) / 8, 0);
    const std::uint8_t* s = px.at(0, y);
    for (std::size_t i = 0; i < n; ++i) {
        if (depth == 8) {
            out[i] = s[i];
        } else if (depth == 16) {
            // Multiplying by 257 maps 0..255 onto 0..65535, so 255 becomes 65535 and reducing the
            // value to its high byte gives the original back.
            const std::uint16_t v = std::uint16_t(s[i] * 257);
            // PNG needs big-endian samples; the TIFF callers pass false.
            if (bigEndian16) {
                out[2 * i] = std::uint8_t(v >> 8);
                out[2 * i + 1] = std::uint8_t(v);
            } else {
                out[2 * i] = std::uint8_t(v);
                out[2 * i + 1] = std::uint8_t(v >> 8);
            }
        } else {
            // Sub-byte depths pack MSB first: at depth 2, sample 1 starts at bit 2 and is shifted
            // left by 8 - 2 - 2 = 4. Each sample must fit in depth bits.
            const std::size_t bit = i * depth;
            out[bit / 8] |= std::uint8_t(s[i] << (8 - depth - bit % 8));
        }
    }
    return out;
}

// libpng needs an error handler that does not return; this one leaves by throwing, since no setjmp
// point is set.
void pngError(png_structp, png_const_charp msg) {
    throw std::runtime_error(msg);
}

} // namespace

void writePng(const std::string& path, const Pixels& px, const PngParams& params) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The empty lambda drops warnings.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError,
                                              [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // Depth and colour type come straight from params, so an invalid pair is up to libpng to
    // reject through pngError.
    png_set_IHDR(png, info, png_uint_32(px.width), png_uint_32(px.height), params.depth,
                 params.colourType, params.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette colours go from 0xRRGGBB to libpng's triples; tRNS gives alpha only to as many
    // leading entries as paletteAlpha has.
    std::vector<png_color> plte;
    for (std::uint32_t c : params.palette)
        plte.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    if (!plte.empty())
        png_set_PLTE(png, info, plte.data(), int(plte.size()));
    if (!params.paletteAlpha.empty())
        png_set_tRNS(png, info, params.paletteAlpha.data(), int(params.paletteAlpha.size()),
                     nullptr);
    // A zero physPerMetre writes no pHYs chunk; otherwise both axes get the same value in pixels
    // per metre.
    if (params.physPerMetre)
        png_set_pHYs(png, info, png_uint_32(params.physPerMetre), png_uint_32(params.physPerMetre),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // All rows are packed before writing, because png_write_image takes every row at once.
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<png_bytep> pointers;
    for (int y = 0; y < px.height; ++y)
        rows.push_back(packRow(px, y, params.depth, true));
    for (auto& r : rows)
        pointers.push_back(r.data());
    // Has libpng run the Adam7 passes itself over the full rows, so interlaced and plain images
    // are written the same way here.
    png_set_interlace_handling(png);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Sets every tag first, then writes the pixels as 16 x 16 tiles, as separate planes or as
// contiguous strips.
void writeTiff(const std::string& path, const Pixels& px, const TiffParams& params) {
    // Turns off libtiff warnings for the rest of the process, not just this file.
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(px.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(px.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(params.bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(px.channels));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(params.photometric));
    TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(params.compression));
    TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(params.orientation));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG,
                 std::uint16_t(params.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_SOFTWARE, "picmetra tests");
    // One extra sample is marked as unassociated alpha; it is counted within SAMPLESPERPIXEL,
    // which stays the channel count.
    if (params.unassociatedAlpha) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
    // JPEG-compressed TIFFs are written at quality 95.
    if (params.compression == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB); // RGB rows in, YCbCr stored
    }
    std::vector<std::uint16_t> r, g, b;
    if (!params.palette.empty()) {
        // The colour map has 1 << bits entries per channel, so 16 for 4 bits; unused entries stay
        // 0, and 8-bit values are widened by 257 to libtiff's 16-bit range.
        const std::size_t n = std::size_t(1) << params.bits;
        r.assign(n, 0);
        g.assign(n, 0);
        b.assign(n, 0);
        for (std::size_t i = 0; i < params.palette.size() && i < n; ++i) {
            r[i] = std::uint16_t((params.palette[i] >> 16 & 0xFF) * 257);
            g[i] = std::uint16_t((params.palette[i] >> 8 & 0xFF) * 257);
            b[i] = std::uint16_t((params.palette[i] & 0xFF) * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    if (params.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
        // bpp counts whole bytes per pixel: 3 channels at 8 bits give 3.
        const int bpp = px.channels * params.bits / 8;
        std::vector<std::uint8_t> tile(16 * 16 * std::size_t(bpp));
        // The part of an edge tile outside the picture stays zero; a 64 x 48 picture gives 4 x 3
        // tiles.
        for (int ty = 0; ty < px.height; ty += 16)
            for (int tx = 0; tx < px.width; tx += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < 16 && ty + y < px.height; ++y) {
                    // Each row is packed once per tile, and the tile's slice is copied from it.
                    const auto row = packRow(px, ty + y, params.bits, false);
                    for (int x = 0; x < 16 && tx + x < px.width; ++x)
                        std::copy_n(row.data() + std::size_t(tx + x) * bpp, bpp,
                                    tile.data() + (std::size_t(y) * 16 + x) * bpp);
                }
                TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0);
            }
    } else {
        // The strip height comes from params, or from libtiff's default when it is 0.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                     params.rowsPerStrip ? std::uint32_t(params.rowsPerStrip)
                                         : TIFFDefaultStripSize(t, 0));
        // With separate planes, every row of channel 0 is written, then every row of channel 1 and
        // so on, each row packed from that one channel with sample index c.
        if (params.separate) {
            for (int c = 0; c < px.channels; ++c)
                for (int y = 0; y < px.height; ++y) {
                    Pixels one{px.width, 1, 1, {}};
                    for (int x = 0; x < px.width; ++x)
                        one.data.push_back(px.at(x, y)[c]);
                    auto row = packRow(one, 0, params.bits, false);
                    TIFFWriteScanline(t, row.data(), std::uint32_t(y), std::uint16_t(c));
                }
        } else {
            for (int y = 0; y < px.height; ++y) {
                auto row = packRow(px, y, params.bits, false);
                TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
            }
        }
    }
    // Closing writes the directory, so the file is incomplete until then.
    TIFFClose(t);
}

namespace {

// Packs codes least significant bit first, the bit order of GIF's LZW data, and emits full bytes
// as soon as they exist; put(256, 9) emits 0x00 and keeps one bit pending.
struct BitWriter {
    std::string bytes;
    std::uint32_t acc = 0;
    int n = 0;
    void put(int code, int width) {
        acc |= std::uint32_t(code) << n;
        n += width;
        while (n >= 8) {
            bytes.push_back(char(acc & 0xFF));
            acc >>= 8;
            n -= 8;
        }
    }
    // Emits the last partial byte padded with zero bits and resets the writer for reuse.
    void flush() {
        if (n > 0)
            bytes.push_back(char(acc & 0xFF));
        acc = 0;
        n = 0;
    }
};

// Little-endian 16-bit and 32-bit fields for the GIF and BMP headers.
void le16(std::string& s, int v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8 & 0xFF));
}
void le32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(char(v >> (8 * i) & 0xFF));
}

} // namespace

// Builds a GIF89a with one frame: a global colour table, an optional transparency extension, the
// image descriptor, and LZW data made only of 9-bit literal codes.
std::string gifBytes(const Pixels& indexes, const GifParams& params) {
    const int w = indexes.width, h = indexes.height;
    // A zero screen size means the frame's own size.
    const int sw = params.screenWidth ? params.screenWidth : w;
    const int sh = params.screenHeight ? params.screenHeight : h;
    // The table size is 2 << sizeBits, the smallest power of two that is at least the palette size
    // and at least 2: 6 colours give sizeBits 2 and 8 entries, 200 colours give 7 and 256.
    int sizeBits = 0;
    while ((2 << sizeBits) < int(params.palette.size()))
        ++sizeBits;
    std::string s = "GIF89a";
    le16(s, sw);
    le16(s, sh);
    // Packed screen flags ending in sizeBits, followed by a background index and an aspect ratio,
    // both 0.
    s.push_back(char(0x80 | 0x70 | sizeBits));
    s.push_back(0);
    s.push_back(0);
    // Entries past the palette are written black to fill the table.
    for (int i = 0; i < (2 << sizeBits); ++i) {
        const std::uint32_t c = i < int(params.palette.size()) ? params.palette[std::size_t(i)] : 0;
        s.push_back(char(c >> 16));
        s.push_back(char(c >> 8));
        s.push_back(char(c));
    }
    // A negative transparent index writes no extension; otherwise the fixed bytes are followed by
    // the index and a zero terminator.
    if (params.transparent >= 0) {
        s += std::string("\x21\xF9\x04\x01\x00\x00", 6);
        s.push_back(char(params.transparent));
        s.push_back(0);
    }
    // ',' starts the image descriptor, with the frame's offset on the screen and its size.
    s.push_back(',');
    le16(s, params.left);
    le16(s, params.top);
    le16(s, w);
    le16(s, h);
    // Only the interlace flag may be set; there is no local colour table.
    s.push_back(char(params.interlaced ? 0x40 : 0));
    s.push_back(8); // LZW code size: 9-bit codes, clear 256, end 257
    // Rows go in the order the file stores them; with interlacing, the four passes put 11 rows in
    // the order 0 and 8, then 4, then 2, 6 and 10, then the odd rows.
    std::vector<int> order;
    if (params.interlaced) {
        const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < h; y += steps[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            order.push_back(y);
    }
    BitWriter bits;
    // Every pixel is its own literal code and a clear code comes every 200 codes, so the decoder's
    // table, which gains one entry per code from 258, stays below 512 and codes never need a tenth
    // bit.
    int sinceClear = 0;
    bits.put(256, 9);
    for (int y : order)
        for (int x = 0; x < w; ++x) {
            if (sinceClear == 200) {
                bits.put(256, 9);
                sinceClear = 0;
            }
            bits.put(indexes.at(x, y)[0], 9);
            ++sinceClear;
        }
    // The end code, then the data split into sub-blocks of at most 255 bytes, each led by its
    // length.
    bits.put(257, 9);
    bits.flush();
    for (std::size_t i = 0; i < bits.bytes.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, bits.bytes.size() - i);
        s.push_back(char(n));
        s += bits.bytes.substr(i, n);
    }
    // A zero-length block ends the data and ';' ends the file.
    s.push_back(0);
    s.push_back(';');
    return s;
}

// Builds a BMP in memory: indexed, 16, 24 or 32 bits, with RLE8 (compression 1), RLE4 (2) or bit
// fields (3), an optional core header, and rows stored bottom-up unless topDown.
std::string bmpBytes(const Pixels& px, const BmpParams& params) {
    const int w = px.width, h = px.height, bits = params.bits;
    // Rows are padded to a multiple of 4 bytes: 13 pixels at 24 bits take 39 bytes and a stride of
    // 40.
    const std::size_t stride = (std::size_t(w) * bits + 31) / 32 * 4;
    std::string pixels;
    // Maps the k-th stored row to a picture row, last row first unless topDown.
    auto rowOrder = [&](int k) { return params.topDown ? k : h - 1 - k; };
    // RLE rows are runs written as a count then a value, each row ended by 0, 0 and the bitmap by
    // 0, 1.
    if (params.compression == 1 || params.compression == 2) {
        const bool four = params.compression == 2;
        for (int k = 0; k < h; ++k) {
            const int y = rowOrder(k);
            int x = 0;
            while (x < w) {
                // Counts equal pixels from x onward, up to 255, the largest count a byte holds.
                int n = 1;
                const int v = px.at(x, y)[0];
                // RLE4 runs alternate two values; ours repeat one.
                while (x + n < w && n < 255 && px.at(x + n, y)[0] == v)
                    ++n;
                pixels.push_back(char(n));
                // For RLE4 the index goes in both nibbles, so the alternating run repeats the same
                // index.
                pixels.push_back(char(four ? (v << 4 | v) : v));
                x += n;
            }
            pixels += std::string("\0\0", 2);
        }
        pixels += std::string("\0\1", 2);
    } else {
        for (int k = 0; k < h; ++k) {
            const int y = rowOrder(k);
            std::string row(stride, '\0');
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = px.at(x, y);
                // Indexed samples are packed MSB first into the zeroed row.
                if (bits <= 8) {
                    const std::size_t bit = std::size_t(x) * bits;
                    row[bit / 8] = char(std::uint8_t(row[bit / 8]) | p[0] << (8 - bits - bit % 8));
                } else if (bits == 24) {
                    // 24-bit pixels are stored blue, green, red.
                    row[3 * x] = char(p[2]);
                    row[3 * x + 1] = char(p[1]);
                    row[3 * x + 2] = char(p[0]);
                } else {
                    std::uint32_t v = 0;
                    // Without bit fields, 16-bit uses 5-5-5 masks and 32-bit uses one byte per
                    // colour with no alpha; with compression 3 the given masks are used.
                    const std::uint32_t defaults[4] = {bits == 16 ? 0x7C00u : 0xFF0000u,
                                                       bits == 16 ? 0x03E0u : 0xFF00u,
                                                       bits == 16 ? 0x001Fu : 0xFFu, 0};
                    // Each channel is scaled to its mask's width and shifted to its lowest bit:
                    // red 200 into 5 bits at shift 10 is 200 * 31 / 255 = 24, stored as 24 << 10.
                    for (int c = 0; c < 4; ++c) {
                        const std::uint32_t m =
                            params.compression == 3 ? params.masks[c] : defaults[c];
                        // A zero mask, or an alpha mask without a fourth channel, leaves those
                        // bits zero.
                        if (!m || (c == 3 && px.channels < 4))
                            continue;
                        int shift = 0;
                        while (!(m >> shift & 1))
                            ++shift;
                        const std::uint32_t max = m >> shift;
                        v |= (std::uint32_t(p[c]) * max / 255) << shift;
                    }
                    // The value goes out little-endian in bits / 8 bytes.
                    for (int i = 0; i < bits / 8; ++i)
                        row[std::size_t(x) * bits / 8 + i] = char(v >> (8 * i));
                }
            }
            pixels += row;
        }
    }
    // An alpha mask needs the 56-byte header, which holds all four masks; three masks without
    // alpha follow a 40-byte header instead; the core header is 12 bytes with 3-byte palette
    // entries.
    const bool alphaMask = params.compression == 3 && params.masks[3];
    const int header = params.core ? 12 : alphaMask ? 56 : 40;
    const int entry = params.core ? 3 : 4;
    std::string table;
    // Palette entries are stored blue, green, red, with a pad byte except under the core header.
    for (std::uint32_t c : params.palette) {
        table.push_back(char(c));
        table.push_back(char(c >> 8));
        table.push_back(char(c >> 16));
        if (entry == 4)
            table.push_back(0);
    }
    std::string masks;
    if (params.compression == 3 && !alphaMask)
        for (int c = 0; c < 3; ++c)
            le32(masks, params.masks[c]);
    // Pixel data starts after the 14-byte file header, the info header, any masks and the palette.
    const std::uint32_t off = std::uint32_t(14 + header + masks.size() + table.size());
    std::string s = "BM";
    le32(s, off + std::uint32_t(pixels.size()));
    le32(s, 0);
    le32(s, off);
    le32(s, std::uint32_t(header));
    // The core header has 16-bit width and height and no further fields.
    if (params.core) {
        le16(s, w);
        le16(s, h);
        le16(s, 1);
        le16(s, bits);
    } else {
        le32(s, std::uint32_t(w));
        // A negative height marks top-down rows.
        le32(s, std::uint32_t(params.topDown ? -h : h));
        le16(s, 1);
        le16(s, bits);
        le32(s, std::uint32_t(params.compression));
        le32(s, std::uint32_t(pixels.size()));
        le32(s, std::uint32_t(params.ppm));
        le32(s, std::uint32_t(params.ppm));
        // The palette count is the number of entries actually written.
        le32(s, std::uint32_t(params.palette.size()));
        le32(s, 0);
        if (alphaMask)
            for (int c = 0; c < 4; ++c)
                le32(s, params.masks[c]);
    }
    return s + masks + table + pixels;
}

// Builds a PNM of kind 1 to 6 with a comment line after the magic. Kinds 1 and 4 are bitmaps in
// which a nonzero sample is written as 1; the other kinds scale each sample from 0..255 to maxval.
std::string pnmBytes(const Pixels& px, int kind, int maxval) {
    std::string s = "P" + std::to_string(kind) + "\n# made for a test\n" +
                    std::to_string(px.width) + " " + std::to_string(px.height) + "\n";
    const bool bitmap = kind == 1 || kind == 4;
    if (!bitmap)
        s += std::to_string(maxval) + "\n";
    // With maxval 1000, 200 becomes 784, which reads back as 199.9, hence the tolerance of 1 for
    // that case.
    auto scaled = [&](int v) { return v * maxval / 255; };
    for (int y = 0; y < px.height; ++y) {
        // Raw bitmaps hold 8 pixels per byte MSB first, each row padded to whole bytes.
        if (kind == 4) {
            std::string row((std::size_t(px.width) + 7) / 8, '\0');
            for (int x = 0; x < px.width; ++x)
                if (px.at(x, y)[0])
                    row[std::size_t(x) / 8] = char(row[std::size_t(x) / 8] | 0x80 >> (x % 8));
            s += row;
            continue;
        }
        for (int x = 0; x < px.width; ++x)
            for (int c = 0; c < px.channels; ++c) {
                // Plain bitmap digits are written as stored, unscaled.
                const int v = bitmap ? px.at(x, y)[0] : scaled(px.at(x, y)[c]);
                // Plain kinds write decimal text: P1 digits need no separator, the others get a
                // space.
                if (kind <= 3) {
                    s += std::to_string(v) + (kind == 1 ? "" : " ");
                } else if (maxval > 255) {
                    s.push_back(char(v >> 8));
                    s.push_back(char(v & 0xFF));
                } else {
                    s.push_back(char(v));
                }
            }
        if (kind <= 3)
            s += "\n";
    }
    return s;
}

// Inserts an APP1 segment right after the JPEG's first two bytes: the Exif header, then a fixed
// 18-byte TIFF prefix, the orientation byte and six zero bytes.
std::string withExifOrientation(const std::string& jpeg, int orientation) {
    std::string tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    tiff.push_back(char(orientation));
    tiff += std::string("\0\0\0\0\0\0", 6);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    std::string app1 = "\xFF\xE1";
    // The segment length counts its own two bytes plus the body, stored big-endian.
    const std::size_t len = body.size() + 2;
    app1.push_back(char(len >> 8));
    app1.push_back(char(len & 0xFF));
    return jpeg.substr(0, 2) + app1 + body + jpeg.substr(2);
}

// Converts Pixels to Qt for its writers: one channel becomes grey, four keep their alpha in
// ARGB32, and three are opaque.
QImage toQImage(const Pixels& px) {
    QImage img(px.width, px.height,
               px.channels == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const std::uint8_t* p = px.at(x, y);
            if (px.channels == 1)
                img.setPixel(x, y, qRgb(p[0], p[0], p[0]));
            else
                img.setPixel(x, y, qRgba(p[0], p[1], p[2], px.channels == 4 ? p[3] : 255));
        }
    return img;
}

} // namespace pm::test
