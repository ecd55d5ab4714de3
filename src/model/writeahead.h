#pragma once
// Fresh memory that is filled front to back: its pages are made present a piece at a time,
// just ahead of the writes, by one call each instead of one page fault for every page. The
// piece is small enough that its zeroed pages are still in the cache when they are written.

#include <cstddef>
#include <cstdint>

namespace pm {

class WriteAhead {
public:
    // The block [begin, begin + bytes), to be filled from its start. Small blocks are left to
    // fault in as usual.
    void start(void* begin, std::size_t bytes);
    // About to write below `end`.
    void reach(const void* end) {
        if (reinterpret_cast<std::uintptr_t>(end) > ready_)
            advance(reinterpret_cast<std::uintptr_t>(end));
    }

private:
    void advance(std::uintptr_t end);

    std::uintptr_t begin_ = 0;                  // the block's first whole page
    std::uintptr_t ready_ = ~std::uintptr_t(0); // pages below are present (or left alone)
    std::uintptr_t end_ = 0;                    // the last whole page of the block ends here
};

} // namespace pm
