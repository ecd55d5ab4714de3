// Any bytes as a picture file's header: a resolution with both parts, or none.
#include "acquire/resolution.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pm::MemoryBytes bytes(data, size);
    for (int page : {0, 1, 3}) {
        const pm::PixelsPerMetre r = pm::statedResolution(bytes, page);
        if ((r.x > 0) != (r.y > 0) || r.x < 0 || r.y < 0)
            std::abort();
    }
    return 0;
}
