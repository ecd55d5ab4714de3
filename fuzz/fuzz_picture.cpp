// Any bytes as a picture file: refused or decoded, never a crash, a hang or a huge allocation.
#include "acquire/decode.h"
#include "acquire/rasterio.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pm::dib picture;
    pm::DecodeOptions options;
    options.maxPixels = 4 * 1000 * 1000; // what a fuzzer's memory limit allows
    if (pm::decodePictureBytes(data, size, picture, options) == pm::DecodeStatus::Ok)
        pm::freedib(picture);
    return 0;
}
