// GIF through giflib: the first picture of the file as an 8-bit palette picture, each line
// decoded straight into its row. The transparent colour, and the area of the screen the first
// picture leaves uncovered, are white paper.
#include "acquire/decodeio.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace pm {

namespace {

int readGif(GifFileType* gif, GifByteType* data, int n) {
    auto* src = static_cast<ByteSource*>(gif->UserData);
    return n > 0 ? int(src->read(data, std::size_t(n))) : 0;
}

struct GifFile {
    GifFileType* gif = nullptr;
    ~GifFile() {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

} // namespace

DecodeStatus decodeGif(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    int error = 0;
    GifFile file;
    file.gif = DGifOpen(&src, readGif, &error);
    if (!file.gif)
        return error == D_GIF_ERR_NOT_GIF_FILE ? DecodeStatus::NotAPicture
                                               : DecodeStatus::Incomplete;
    GifFileType* gif = file.gif;
    int transparent = -1;
    // Extensions up to the first picture; only the graphic control one matters.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return DecodeStatus::Incomplete;
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
        if (type == TERMINATE_RECORD_TYPE)
            return DecodeStatus::Incomplete; // no picture in it
        if (type != EXTENSION_RECORD_TYPE)
            return DecodeStatus::NotAPicture;
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
            return DecodeStatus::Incomplete;
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
            transparent = (ext[1] & 1) ? ext[4] : -1;
        while (ext)
            if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                return DecodeStatus::Incomplete;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return DecodeStatus::Incomplete;
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0)
        return DecodeStatus::NotAPicture;
    // A screen smaller than its picture grows to hold it.
    const int width = std::max(gif->SWidth, d.Left + d.Width);
    const int height = std::max(gif->SHeight, d.Top + d.Height);
    info.width = width;
    info.height = height;
    info.bits = 8;
    if (!target)
        return DecodeStatus::Ok;

    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    Palette palette;
    const int colours = map ? std::min(map->ColorCount, 256) : 0;
    for (int i = 0; i < colours; ++i)
        palette.set(i, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    palette.count = 256;
    if (transparent >= 0 && transparent < 256)
        palette.set(transparent, 255, 255, 255);
    // The uncovered area: the transparent colour, else a white entry after the colours.
    const bool covered = d.Left == 0 && d.Top == 0 && d.Width == width && d.Height == height;
    int paper = transparent >= 0 ? transparent : std::min(colours, 255);
    if (!covered && transparent < 0) {
        if (colours < 256)
            palette.set(paper, 255, 255, 255);
        else
            paper = gif->SBackGroundColor;
    }
    if (const DecodeStatus s = target->begin(width, height, 8, &palette, 1, false);
        s != DecodeStatus::Ok)
        return s;
    if (!covered)
        for (int y = 0; y < height; ++y)
            std::memset(target->row(y), paper, std::size_t(width));

    // Interlaced pictures come in four passes of rows.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = d.Interlace ? starts[pass] : 0, step = d.Interlace ? steps[pass] : 1;
        for (int r = first; r < d.Height; r += step) {
            std::uint8_t* row = target->row(d.Top + r) + d.Left;
            if (DGifGetLine(gif, row, d.Width) == GIF_ERROR)
                return DecodeStatus::Incomplete;
            if (!target->commit(d.Top + r))
                return DecodeStatus::Cancelled;
        }
    }
    if (!covered)
        for (int y = 0; y < height; ++y)
            if ((y < d.Top || y >= d.Top + d.Height) && !target->commit(y))
                return DecodeStatus::Cancelled;
    return DecodeStatus::Ok;
}

} // namespace pm
