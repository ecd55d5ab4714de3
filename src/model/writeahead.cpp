#include "model/writeahead.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace pm {

namespace {
constexpr std::uintptr_t kPiece = std::uintptr_t(128) << 10;
constexpr std::size_t kSmall = std::size_t(1) << 20;

std::uintptr_t pageSize() {
    static const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return page;
}
} // namespace

void WriteAhead::start(void* begin, std::size_t bytes) {
    *this = WriteAhead{};
    const std::uintptr_t page = pageSize();
    if (!begin || bytes < kSmall || page == 0 || (page & (page - 1)) != 0 || page > kPiece)
        return;
    // Only whole pages of the block: the partial ones at its ends may be shared with other
    // allocations and fault in as usual.
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    begin_ = ready_ = (first + page - 1) & ~(page - 1);
    end_ = (first + bytes) & ~(page - 1);
}

void WriteAhead::advance(std::uintptr_t end) {
    // Nothing left to do, or a write outside the block (it never makes pages present there).
    const std::uintptr_t page = pageSize();
    if (ready_ >= end_ || end <= begin_ || end > end_ + page)
        return;
    const std::uintptr_t upto = std::min(end_, ((end + page - 1) & ~(page - 1)) + kPiece);
#ifdef MADV_POPULATE_WRITE
    if (::madvise(reinterpret_cast<void*>(ready_), upto - ready_, MADV_POPULATE_WRITE) == 0) {
        ready_ = upto;
        return;
    }
#endif
    ready_ = end_; // a kernel without it: the writes fault the pages in
}

} // namespace pm
