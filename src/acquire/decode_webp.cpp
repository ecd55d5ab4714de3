// Lossless WebP through our own reader (vp8l.cpp), which writes rows straight into the picture.
// Lossy WebP through libwebp's incremental decoder, fed a piece of the file at a time: pictures
// without transparency are decoded straight into the picture's rows (blue, green, red,
// bottom-up); transparent ones into the same block widened to four bytes a pixel, then laid on
// white and packed to three in place.
#include "acquire/decodeio.h"
#include "acquire/vp8l.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pm {

namespace {

// Where the lossless bitstream starts and how long it is: a bare VP8L stream, or the VP8L
// chunk of a RIFF container. False when there is none.
bool findLossless(ByteSource& src, std::uint64_t& start, std::uint64_t& size) {
    std::uint8_t head[12];
    if (!src.seek(0) || !src.readExact(head, 12))
        return false;
    if (head[0] == 0x2f) {
        start = 0;
        size = src.size();
        return true;
    }
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0)
        return false;
    const std::uint64_t end =
        std::min<std::uint64_t>(src.size(), 8 + std::uint64_t(le32(head + 4)));
    for (std::uint64_t at = 12; at + 8 <= end;) {
        std::uint8_t chunk[8];
        if (!src.seek(at) || !src.readExact(chunk, 8))
            return false;
        const std::uint64_t n = le32(chunk + 4);
        if (std::memcmp(chunk, "VP8L", 4) == 0) {
            start = at + 8;
            size = std::min(n, src.size() - std::min(src.size(), start));
            return src.seek(start);
        }
        at += 8 + n + (n & 1);
    }
    return false;
}

struct IDecoder {
    WebPIDecoder* dec = nullptr;
    WebPDecoderConfig* config = nullptr;
    ~IDecoder() {
        if (dec)
            WebPIDelete(dec);
        if (config)
            WebPFreeDecBuffer(&config->output);
    }
};

} // namespace

DecodeStatus decodeWebP(ByteSource& src, PictureInfo& info, PictureTarget* target) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return DecodeStatus::NoMemory;
    std::vector<std::uint8_t> chunk(64 * 1024);
    // The header: enough of the file for the features.
    std::size_t have = src.read(chunk.data(), 4096);
    const VP8StatusCode f = WebPGetFeatures(chunk.data(), have, &config.input);
    if (f == VP8_STATUS_NOT_ENOUGH_DATA)
        return DecodeStatus::Incomplete;
    if (f != VP8_STATUS_OK || config.input.width <= 0 || config.input.height <= 0)
        return DecodeStatus::NotAPicture;
    const int width = config.input.width, height = config.input.height;
    const bool alpha = config.input.has_alpha != 0;
    info.width = width;
    info.height = height;
    info.bits = 24;
    if (!target)
        return DecodeStatus::Ok;

    if (const DecodeStatus s = target->begin(width, height, 24, nullptr, 1, false);
        s != DecodeStatus::Ok)
        return s;
    // Lossless pictures through our own reader, which needs no full-size copy. The chunks are
    // walked here: the header read may end inside a long profile before the picture's chunk.
    std::uint64_t start = 0, size = 0;
    if (!config.input.has_animation && findLossless(src, start, size)) {
        target->setWork(std::uint64_t(height));
        return decodeVp8l(src, size, width, height, alpha, *target);
    }
    if (!src.seek(have))
        return DecodeStatus::Incomplete;
    target->setWork(2 * std::uint64_t(height)); // decoding, then the rows' last touch
    const std::size_t stride = alpha ? std::size_t(width) * 4 : target->rowBytes();
    std::uint8_t* rows = alpha ? target->widen(stride) : target->row(height - 1);
    if (!rows)
        return DecodeStatus::NoMemory;
    // The bottom row first in memory, as the picture record keeps them.
    config.options.flip = 1;
    config.output.colorspace = alpha ? MODE_bgrA : MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rows;
    config.output.u.RGBA.stride = int(alpha ? stride : std::size_t(target->stride()));
    config.output.u.RGBA.size = std::size_t(config.output.u.RGBA.stride) * std::size_t(height);
    IDecoder idec;
    idec.config = &config;
    idec.dec = WebPIDecode(nullptr, 0, &config);
    if (!idec.dec)
        return DecodeStatus::NoMemory;
    VP8StatusCode status = WebPIAppend(idec.dec, chunk.data(), have);
    while (status == VP8_STATUS_SUSPENDED) {
        int lastY = 0;
        if (WebPIDecGetRGB(idec.dec, &lastY, nullptr, nullptr, nullptr) &&
            !target->progress(std::uint64_t(lastY > 0 ? lastY : 0)))
            return DecodeStatus::Cancelled;
        have = src.read(chunk.data(), chunk.size());
        if (have == 0)
            return DecodeStatus::Incomplete; // the file ends before the picture
        status = WebPIAppend(idec.dec, chunk.data(), have);
    }
    if (status != VP8_STATUS_OK)
        return DecodeStatus::Incomplete;
    if (alpha)
        target->narrowFromPremultiplied(stride);
    for (int y = 0; y < height; ++y)
        if (!target->commit(y))
            return DecodeStatus::Cancelled;
    return DecodeStatus::Ok;
}

} // namespace pm
