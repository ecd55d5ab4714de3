/*
 * Checks TDynaArray, a block of fixed-size records that grows and shrinks in steps of a set number
 * of records. It points a cursor variable at the record it last added, inserted, swapped or walked
 * to. The tests cover block sizes per step, zeroing of reused space, the First/WhileNext and Next
 * walks, and indices out of range. They also cover allocation failures reported through a message
 * sink, an ArrayHome that supplies both cursor and messages, adding blocks, taking over another
 * array's records, and the UTF-16 string format with its count in front.
 */
#include "model/dynaarray.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace pm {
namespace {

// Sixteen bytes, the record size the 16-byte arrays below are made with, so a pointer from
// GetObject can be read as a Rec16.
struct Rec16 {
    double a;
    double b;
};

Rec16* at(TDynaArray& arr, int i) {
    return static_cast<Rec16*>(arr.GetObject(i));
}

// Appends n records, each holding its index.
void fill(TDynaArray& arr, int n) {
    for (int i = 0; i < n; ++i) {
        auto* r = static_cast<Rec16*>(arr.Add());
        // Add has already counted the new record, so count minus one is its index.
        r->a = double(arr.count()) - 1;
    }
}

// Fails every request the way an exhausted heap does: it returns null with errno set to ENOMEM.
void* failingAlloc(std::size_t) {
    errno = ENOMEM;
    return nullptr;
}

// With the default step of 100 records of 16 bytes, the block is 1600 bytes from the first record
// to the hundredth and 3200 bytes from the 101st. Deleting back to 100 records shrinks it to 1600,
// and deleting the last record frees it.
TEST(DynaArray, GrowsAndShrinksInStepsOfHundredRecords) {
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur);
    EXPECT_EQ(arr.amemsize(), 0u);
    fill(arr, 1);
    EXPECT_EQ(arr.amemsize(), 1600u);
    fill(arr, 99);
    EXPECT_EQ(arr.amemsize(), 1600u);
    fill(arr, 1);
    EXPECT_EQ(arr.count(), 101u);
    EXPECT_EQ(arr.amemsize(), 3200u);
    for (int i = 0; i < 101; ++i)
        ASSERT_EQ(at(arr, i)->a, i) << i;
    // Deleting shifts the later records down: record 1 becomes index 0 and record 99 becomes index
    // 98.
    arr.Delete(0);
    EXPECT_EQ(arr.amemsize(), 1600u);
    EXPECT_EQ(at(arr, 0)->a, 1);
    EXPECT_EQ(at(arr, 98)->a, 99);
    while (arr.count() > 0)
        arr.Delete(0);
    EXPECT_EQ(arr.amemsize(), 0u);
    EXPECT_EQ(arr.data(), nullptr);
}

TEST(DynaArray, BlockSizeFollowsRecordSizeAndStep) {
    // The block size is the record size times the step: 179 × 100 = 17900 bytes, and the 101st
    // record makes it 35800. A null cursor variable is accepted.
    TDynaArray elements(179, static_cast<void**>(nullptr));
    elements.Add();
    EXPECT_EQ(elements.amemsize(), 17900u);
    for (int i = 0; i < 100; ++i)
        elements.Add();
    EXPECT_EQ(elements.amemsize(), 35800u);

    TDynaArray big(240, static_cast<void**>(nullptr));
    // setBuffersize sets the step in records: 240 × 100000 = 24 000 000 bytes for a single record.
    big.setBuffersize(100000);
    big.Add();
    EXPECT_EQ(big.amemsize(), 24000000u);
}

// Record 2 is deleted while its bytes stay inside the 1600-byte block. The next Add must hand back
// zeros there, not the old 7, and must point the cursor at that record.
TEST(DynaArray, RecordAddedAfterDeleteInSameStepIsZero) {
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur);
    fill(arr, 3);
    at(arr, 2)->b = 7;
    arr.Delete(2);
    auto* r = static_cast<Rec16*>(arr.Add());
    EXPECT_EQ(r->a, 0);
    EXPECT_EQ(r->b, 0);
    EXPECT_EQ(cur.get(), r);
}

TEST(DynaArray, WhileNextIteratesWithIndexOnePastCurrent) {
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur);
    Rec16 sentinel{};
    cur.raw = &sentinel;
    // On an empty array the walk yields nothing and leaves the cursor where it was.
    arr.First();
    EXPECT_FALSE(arr.WhileNext());
    EXPECT_EQ(cur.get(), &sentinel);

    fill(arr, 3);
    arr.First();
    std::vector<double> seen;
    std::vector<int> indices;
    // During this walk aobjnr reads one more than the index the cursor is on: 1, 2, 3 for records
    // 0, 1, 2.
    while (arr.WhileNext()) {
        seen.push_back(cur->a);
        indices.push_back(arr.aobjnr());
    }
    EXPECT_EQ(seen, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cur.get(), arr.GetObject(2)); // stays on the last record visited
}

TEST(DynaArray, NextMovesFromNoCursorToFirstAndStopsAtLast) {
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur);
    EXPECT_FALSE(arr.Next());
    fill(arr, 3);
    // Deleting drops the cursor to null and aobjnr to -1, and Next from there starts at record 0.
    arr.Delete(2); // clears the cursor
    EXPECT_EQ(cur.get(), nullptr);
    EXPECT_EQ(arr.aobjnr(), -1);
    EXPECT_TRUE(arr.Next());
    EXPECT_EQ(arr.aobjnr(), 0);
    EXPECT_TRUE(arr.Next());
    EXPECT_EQ(cur->a, 1);
    // With two records left, Next from record 1 fails and stays where it is.
    EXPECT_FALSE(arr.Next());
    EXPECT_EQ(arr.aobjnr(), 1);
}

TEST(DynaArray, OutOfRangeIndicesChangeNothing) {
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur);
    arr.Delete(0);
    EXPECT_EQ(arr.count(), 0u);
    fill(arr, 3);
    arr.Delete(3);
    arr.Delete(-1);
    EXPECT_EQ(arr.count(), 3u);
    // Insert accepts only indices from 0 to count. With three records, 4 and -1 both return null
    // and leave the count as it was.
    EXPECT_EQ(arr.Insert(4), nullptr);
    EXPECT_EQ(arr.Insert(-1), nullptr);
    EXPECT_EQ(arr.count(), 3u);
    // A swap with index 3 among three records swaps nothing.
    arr.Change(0, 3);
    EXPECT_EQ(at(arr, 0)->a, 0);
}

TEST(DynaArray, InsertShiftsAndAppendsAtCount) {
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur);
    fill(arr, 2);
    // Inserting at 0 shifts every record up by one and hands back a zeroed record under the
    // cursor. Once that record is set to 5, the list 0, 1, 9 becomes 5, 0, 1, 9.
    static_cast<Rec16*>(arr.Insert(2))->a = 9; // Insert(count) appends
    auto* r = static_cast<Rec16*>(arr.Insert(0));
    EXPECT_EQ(r->a, 0);
    EXPECT_EQ(cur.get(), r);
    EXPECT_EQ(arr.aobjnr(), 0);
    r->a = 5;
    std::vector<double> all;
    for (int i = 0; i < 4; ++i)
        all.push_back(at(arr, i)->a);
    EXPECT_EQ(all, (std::vector<double>{5, 0, 1, 9}));
}

TEST(DynaArray, ChangeSwapsAndLeavesCursorOnSecondIndex) {
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur);
    fill(arr, 3);
    // Swapping 0 and 2 leaves the cursor on index 2, which now holds the record that was at 0.
    // Swapping 1 with itself only moves the cursor.
    arr.Change(0, 2);
    EXPECT_EQ(arr.aobjnr(), 2);
    EXPECT_EQ(cur->a, 0);
    EXPECT_EQ(at(arr, 0)->a, 2);
    arr.Change(1, 1);
    EXPECT_EQ(arr.aobjnr(), 1);
    EXPECT_EQ(cur->a, 1);
}

TEST(DynaArray, ArraysCanShareOneCursorVariable) {
    Cursor<Rec16> shared;
    // Both arrays write the record they add into the same variable, so it holds whichever record
    // was added last.
    TDynaArray a(16, &shared), b(16, &shared);
    auto* ra = static_cast<Rec16*>(a.Add());
    EXPECT_EQ(shared.get(), ra);
    auto* rb = static_cast<Rec16*>(b.Add());
    EXPECT_EQ(shared.get(), rb);
}

TEST(DynaArray, FailedAllocationIsReportedAndLeavesArrayUnchanged) {
    test::FakeMessages msgs;
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur, &msgs);

    arr.setAllocator(failingAlloc);
    // The first Add on an empty array needs 1600 bytes. When that fails, Add returns null, adds
    // nothing and shows one error message with an empty caption.
    EXPECT_EQ(arr.Add(), nullptr);
    EXPECT_EQ(arr.count(), 0u);
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text,
              "Error 1 while trying to allocate 1600 bytes of RAM. Not enough memory.");
    EXPECT_EQ(msgs.shown[0].caption, "");
    EXPECT_EQ(msgs.shown[0].icon, MsgIcon::Error);

    arr.setAllocator([](std::size_t n) { return std::calloc(n, 1); });
    // 100 records fill the first step exactly, so the 101st needs 3200 bytes. That Add fails and
    // so does an Insert at 0; the count, the block and the contents stay as they were.
    fill(arr, 100);
    arr.setAllocator(failingAlloc);
    EXPECT_EQ(arr.Add(), nullptr);
    EXPECT_EQ(arr.Insert(0), nullptr);
    EXPECT_EQ(arr.count(), 100u);
    EXPECT_EQ(arr.amemsize(), 1600u);
    // The message from the grow out of 100 records ends with the errno value. The failed Insert
    // gives a message of its own, so the shrink's message below is the fourth.
    EXPECT_EQ(msgs.shown.at(1).text,
              "Error 2 while trying to allocate 3200 bytes of RAM. Not enough memory." +
                  std::to_string(ENOMEM));
    EXPECT_EQ(at(arr, 99)->a, 99);

    arr.setAllocator([](std::size_t n) { return std::calloc(n, 1); });
    // With 101 records, Delete(0) needs a block of 1600 bytes. When that fails nothing is deleted:
    // the count stays 101 and every record keeps its place.
    fill(arr, 1);
    arr.setAllocator(failingAlloc);
    arr.Delete(0);
    EXPECT_EQ(msgs.shown.at(3).text,
              "Error 3 while trying to allocate 1600 bytes of RAM. Not enough memory.");
    EXPECT_EQ(arr.count(), 101u);
    EXPECT_EQ(at(arr, 0)->a, 0);
    EXPECT_EQ(at(arr, 100)->a, 100);
    EXPECT_EQ(at(arr, 50)->a, 50);
}

// An array answering to a shared home keeps following it when it gets an allocator of its own
// (the home is changed in one place when a list hands its arrays over), until it is given a
// cursor variable of its own.
TEST(DynaArray, AnArrayWithItsOwnAllocatorKeepsFollowingItsSharedHome) {
    test::FakeMessages first, second;
    Cursor<Rec16> a, b, own;
    // The array reaches its cursor variable and its message sink through home each time it needs
    // them, so reassigning home later redirects both.
    ArrayHome home{&a.raw, &first};
    TDynaArray arr(16, &home);
    arr.setAllocator(failingAlloc);
    EXPECT_EQ(arr.Add(), nullptr);
    EXPECT_EQ(first.shown.size(), 1u);

    home = ArrayHome{&b.raw, &second};
    EXPECT_EQ(arr.Add(), nullptr);
    EXPECT_EQ(first.shown.size(), 1u);
    EXPECT_EQ(second.shown.size(), 1u);
    // Its own allocator changes none of this: the record still lands in b, the cursor variable of
    // the current home.
    arr.setAllocator([](std::size_t n) { return std::calloc(n, 1); });
    void* r = arr.Add();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(b.raw, r);
    EXPECT_EQ(a.raw, nullptr);

    // From here the cursor is own, and home no longer reaches the array. Reassigning home to a and
    // first moves neither the cursor nor the messages.
    arr.setCursorVariable(&own.raw);
    home = ArrayHome{&a.raw, &first};
    r = arr.Add();
    EXPECT_EQ(own.raw, r);
    EXPECT_EQ(a.raw, nullptr);
    arr.setAllocator(failingAlloc);
    // The two records so far lie in the step the calloc allocator gave, so 98 more Adds need no
    // allocation and the 101st fails.
    while (arr.count() < 1000 && arr.Add())
        ;
    EXPECT_EQ(arr.count(), 100u);       // a step of 100 records, then the allocator fails
    EXPECT_EQ(second.shown.size(), 2u); // its messages stayed those of the home it left
    EXPECT_EQ(first.shown.size(), 1u);
}

// A string is written as a four-byte little-endian count of UTF-16 code units, then each unit low
// byte first. "abc" takes 4 + 6 bytes, and the empty string only its four zero bytes.
TEST(WString, WritesCountAndLittleEndianCodeUnits) {
    std::ostringstream out;
    WriteWString(out, u"abc");
    WriteWString(out, u"");
    const std::string bytes = out.str();
    const unsigned char expected[] = {3, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0, 0, 0, 0, 0};
    ASSERT_EQ(bytes.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
}

TEST(WString, ReadsBackWhatWasWrittenAndRejectsBadCounts) {
    std::stringstream io;
    // The code point beyond 16 bits takes a surrogate pair, two counted units, and must come back
    // unchanged along with the ß.
    const std::u16string text = u"Maßstab \U0001F4D0 Fuß";
    WriteWString(io, text);
    EXPECT_EQ(ReadWString(io), text);

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each input must throw runtime_error: a count only two bytes long, a count with its top bit
    // set, and counts larger than the units that follow, either 5 or about two billion with only
    // one unit present.
    const Case bad[] = {
        {"short count", std::string("\x01\x00", 2)},
        {"negative count", std::string("\xff\xff\xff\xff", 4)},
        {"count past the end", std::string("\x05\x00\x00\x00\x61\x00", 6)},
        {"forged huge count", std::string("\xff\xff\xff\x7f\x61\x00", 6)},
    };
    for (const Case& c : bad) {
        std::istringstream in(c.bytes);
        EXPECT_THROW(ReadWString(in), std::runtime_error) << c.name;
    }
}

} // namespace
} // namespace pm

namespace pm {
namespace {

// Counts the blocks requested, so a test can see how many allocations an operation made; the
// memory comes back zeroed.
int allocations = 0;
void* countingAlloc(std::size_t n) {
    ++allocations;
    return std::calloc(n, 1);
}

// A reader that knows the count sets the step first: the block is allocated once, and with the
// step set back it holds whole steps of 100 as always.
TEST(DynaArray, AddBlockWithTheStepSetFirstAllocatesOnce) {
    Cursor<Rec16> cur;
    TDynaArray arr(16, &cur);
    arr.setAllocator(countingAlloc);
    allocations = 0;
    // With the step at 1300, one AddBlock of 1234 records takes a single block of 1300 × 16 bytes.
    // The block is all zero and the cursor sits on the last record. Setting the step back to 100
    // afterwards keeps that block.
    arr.setBuffersize(1300);
    auto* first = static_cast<Rec16*>(arr.AddBlock(1234));
    arr.setBuffersize(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(arr.count(), 1234u);
    EXPECT_EQ(arr.amemsize(), 1300u * 16);
    EXPECT_EQ(cur.get(), first + 1233);
    EXPECT_EQ(arr.aobjnr(), 1233);
    EXPECT_TRUE(std::all_of(arr.data(), arr.data() + 1234 * 16, [](auto b) { return b == 0; }));
    // 1235 records still fit in the 1300 already allocated.
    arr.Add(); // within the last step: no allocation
    EXPECT_EQ(allocations, 1);
    // Added after a delete within a step: zero bytes, not the deleted records.
    fill(arr, 60);
    // The 60 more records make 1295. The last one is set, deleted, and replaced by two added
    // records, which must read 0.
    at(arr, 1294)->a = 7;
    arr.Delete(1294);
    auto* again = static_cast<Rec16*>(arr.AddBlock(2));
    EXPECT_EQ(again[0].a, 0);
    EXPECT_EQ(again[1].a, 0);
    // Adding zero records returns null. With the failing allocator, asking for 1000 more also
    // returns null and adds none.
    EXPECT_EQ(arr.AddBlock(0), nullptr);
    arr.setAllocator(failingAlloc);
    const std::uint32_t before = arr.count();
    EXPECT_EQ(arr.AddBlock(1000), nullptr);
    EXPECT_EQ(arr.count(), before);
}

// The receiving array gives up its own 3 records and takes the 150 from the other along with their
// 3200-byte block. The giving array ends empty, with no block, and its cursor variable set to
// null. With a record size of 8 instead of 16, neither array changes.
TEST(DynaArray, AdoptTakesTheRecordsAndLeavesTheOtherEmpty) {
    Cursor<Rec16> a, b;
    TDynaArray from(16, &a), to(16, &b);
    fill(from, 150);
    fill(to, 3);
    to.adopt(from);
    EXPECT_EQ(to.count(), 150u);
    EXPECT_EQ(to.amemsize(), 3200u);
    EXPECT_EQ(at(to, 149)->a, 149);
    EXPECT_EQ(from.count(), 0u);
    EXPECT_EQ(from.data(), nullptr);
    EXPECT_EQ(a.get(), nullptr);
    TDynaArray other(8, static_cast<void**>(nullptr));
    other.Add();
    to.adopt(other); // another record size: nothing happens
    EXPECT_EQ(to.count(), 150u);
    EXPECT_EQ(other.count(), 1u);
}

} // namespace
} // namespace pm
