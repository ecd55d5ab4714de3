#include "model/writeahead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace pm {
namespace {

// Which pages of [p, p + bytes) are present.
std::vector<bool> present(const unsigned char* p, std::size_t bytes, std::size_t page) {
    std::vector<unsigned char> v(bytes / page);
    EXPECT_EQ(::mincore(const_cast<unsigned char*>(p), bytes, v.data()), 0);
    std::vector<bool> out;
    for (unsigned char c : v)
        out.push_back(c & 1);
    return out;
}

// Pages are made present only inside the block, only a piece ahead of the writes, and what the
// block already holds stays as it was.
TEST(WriteAhead, MakesPagesPresentAheadOfTheWritesOnlyInsideTheBlock) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (std::size_t(16) << 20) / page;
    auto* map = static_cast<unsigned char*>(
        ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    // A block starting and ending inside a page, with bytes of its own in its first pages.
    unsigned char* block = map + page + 100;
    const std::size_t bytes = (std::size_t(8) << 20) + 300;
    std::memset(block, 0x5A, 3 * page);
    WriteAhead ahead;
    ahead.start(block, bytes);
    EXPECT_EQ(present(map, pages * page, page)[6], false);

    ahead.reach(block + page * 5);
    auto in = present(map, pages * page, page);
    EXPECT_FALSE(in[0]);                 // before the block
    for (std::size_t i = 1; i <= 6; ++i) // the written and the about to be written
        EXPECT_TRUE(in[i]) << i;
    EXPECT_FALSE(in[pages / 2]); // far ahead: not yet
    for (std::size_t i = 0; i < 3 * page; ++i)
        ASSERT_EQ(block[i], 0x5A) << i;

    // To the block's end and beyond it: nothing after the block is touched.
    ahead.reach(block + bytes);
    ahead.reach(block + bytes + 5 * page);
    in = present(map, pages * page, page);
    const std::size_t last = (std::size_t(block - map) + bytes) / page; // partly the block's
    for (std::size_t i = 2; i < last; ++i)
        ASSERT_TRUE(in[i]) << i;
    for (std::size_t i = last; i < pages; ++i)
        ASSERT_FALSE(in[i]) << i;

    // A block too small to bother with is left to fault in as usual.
    WriteAhead small;
    unsigned char* other = map + pages / 2 * page + page;
    small.start(other, 64 * page);
    small.reach(other + 60 * page);
    EXPECT_FALSE(present(map, pages * page, page)[pages / 2 + 1 + 30]);
    ::munmap(map, pages * page);
}

} // namespace
} // namespace pm
