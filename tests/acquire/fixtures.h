#pragma once
// Picture files for the decoder tests, written by the format libraries' own writers (libpng,
// libtiff, Qt) or byte by byte where the format is simple (BMP, PNM, GIF), so that every
// variant the decoders take can be made small.

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pm::test {

// An 8-bit sample per channel, rows top-down.
struct Pixels {
    int width = 0, height = 0, channels = 3;
    std::vector<std::uint8_t> data;
    std::uint8_t* at(int x, int y) { return data.data() + (std::size_t(y) * width + x) * channels; }
    const std::uint8_t* at(int x, int y) const {
        return data.data() + (std::size_t(y) * width + x) * channels;
    }
};

// A colourful pattern (or indexes below `levels` for one channel) that tells every pixel from
// its neighbours.
Pixels pattern(int width, int height, int channels, int levels = 256);
// Smooth colour gradients, which lossy formats keep close.
Pixels gradient(int width, int height);
// Noise, which compresses badly: files whose pixel data outweighs their headers.
Pixels noise(int width, int height, int channels, unsigned seed = 1);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

struct PngParams {
    PngParams(int colourType = 2, int depth = 8, bool interlaced = false,
              std::vector<std::uint32_t> palette = {}, std::vector<std::uint8_t> paletteAlpha = {},
              int physPerMetre = 0)
        : colourType(colourType), depth(depth), interlaced(interlaced), palette(palette),
          paletteAlpha(paletteAlpha), physPerMetre(physPerMetre) {}
    int colourType; // PNG_COLOR_TYPE_*
    int depth;
    bool interlaced;
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    std::vector<std::uint8_t> paletteAlpha;
    int physPerMetre;
};
// Samples are stretched to the depth (an index or a value below 2^depth stays as it is).
void writePng(const std::string& path, const Pixels& px, const PngParams& params);

struct TiffParams {
    TiffParams(int photometric = 2, int bits = 8, int compression = 1, bool tiled = false,
               bool separate = false, int orientation = 1, bool unassociatedAlpha = false,
               std::vector<std::uint32_t> palette = {}, int rowsPerStrip = 0)
        : photometric(photometric), bits(bits), compression(compression), tiled(tiled),
          separate(separate), orientation(orientation), unassociatedAlpha(unassociatedAlpha),
          palette(palette), rowsPerStrip(rowsPerStrip) {}
    int photometric; // PHOTOMETRIC_RGB
    int bits;
    int compression; // COMPRESSION_NONE
    bool tiled;
    bool separate;
    int orientation;
    bool unassociatedAlpha; // the last channel is alpha
    std::vector<std::uint32_t> palette;
    int rowsPerStrip; // 0: the library's choice
};
void writeTiff(const std::string& path, const Pixels& px, const TiffParams& params);

// GIF with an LZW stream that never grows past 9-bit codes (a clear code every 250 pixels).
struct GifParams {
    GifParams(std::vector<std::uint32_t> palette, int transparent = -1, bool interlaced = false,
              int screenWidth = 0, int screenHeight = 0, int left = 0, int top = 0)
        : palette(palette), transparent(transparent), interlaced(interlaced),
          screenWidth(screenWidth), screenHeight(screenHeight), left(left), top(top) {}
    std::vector<std::uint32_t> palette; // 2 to 256 colours
    int transparent;
    bool interlaced;
    int screenWidth, screenHeight, left, top; // 0: the picture's own size
};
std::string gifBytes(const Pixels& indexes, const GifParams& params);

// BMP of 1, 4, 8 (indexes), 16, 24 or 32 bits; `compression` 1 and 2 are RLE8 and RLE4 (runs
// of equal pixels), 3 bit fields with the given masks; `core` writes the 12-byte header.
struct BmpParams {
    BmpParams(int bits = 24, int compression = 0, bool topDown = false, bool core = false,
              std::vector<std::uint32_t> masks = {}, std::vector<std::uint32_t> palette = {},
              int ppm = 0)
        : bits(bits), compression(compression), topDown(topDown), core(core), palette(palette),
          ppm(ppm) {
        for (std::size_t i = 0; i < masks.size() && i < 4; ++i)
            this->masks[i] = masks[i];
    }
    int bits;
    int compression;
    bool topDown;
    bool core;
    std::uint32_t masks[4] = {};
    std::vector<std::uint32_t> palette;
    int ppm;
};
std::string bmpBytes(const Pixels& px, const BmpParams& params);

// PBM, PGM or PPM: kind 1 to 6; samples are scaled to `maxval`.
std::string pnmBytes(const Pixels& px, int kind, int maxval = 255);

// A JPEG with an EXIF block carrying the orientation mark.
std::string withExifOrientation(const std::string& jpeg, int orientation);

QImage toQImage(const Pixels& px);

} // namespace pm::test
