#pragma once
// Our own reader of lossless WebP (the VP8L bitstream of RFC 9649). libwebp first decodes such a
// picture into a full four-byte copy; this one keeps only the window of pixels that backward
// references may reach and writes each finished row straight into the picture's rows.

#include "acquire/decodeio.h"

#include <cstdint>

namespace pm {

// Decodes the `size` bytes of a VP8L bitstream that start at the source's position into a
// 24-bit picture of width x height (as the header gave them). With `alpha` the pixels are laid
// on white as libwebp's premultiplied output is; without, the alpha channel is ignored.
DecodeStatus decodeVp8l(ByteSource& src, std::uint64_t size, int width, int height, bool alpha,
                        PictureTarget& target);

} // namespace pm
