/*
 * Keeps fixed-size records in one block sized in whole steps of buffersize_ records, so the block
 * is reallocated only when a step fills or empties. Access, insertion and iteration move a cursor,
 * made of an index and a record pointer, that is also written into the home's cursor variable if
 * the home names one. The home is either a private Own or a shared ArrayHome. Allocation failures
 * go to the home's message service and leave the array unchanged. The UTF-16LE string writer and
 * reader live here too.
 */
#include "model/dynaarray.h"

#include "model/services.h"
#include "model/text.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace pm {

namespace {
void* zeroAlloc(std::size_t n) {
    return std::calloc(n, 1);
}
} // namespace

TDynaArray::TDynaArray(std::uint32_t thesize, void** typpoi, MessageService* messages)
    : own_(new Own{{typpoi, messages}, zeroAlloc}), home_(&own_->home),
      size_(thesize ? thesize : 1) {}

TDynaArray::TDynaArray(std::uint32_t thesize, const ArrayHome* home)
    : home_(home), size_(thesize ? thesize : 1) {}

// Copies the current home into one of the array's own before a setter writes to it, so the cursor
// variable and message service carry over; writing through a shared home would redirect every
// array answering to it.
void TDynaArray::leaveSharedHome() {
    if (!own_)
        own_ = new Own{*home_, zeroAlloc};
    else if (home_ != &own_->home)
        own_->home = *home_;
    home_ = &own_->home;
}

void TDynaArray::setCursorVariable(void** typpoi) {
    leaveSharedHome();
    own_->home.cursor = typpoi;
}

void TDynaArray::setMessageService(MessageService* messages) {
    leaveSharedHome();
    own_->home.messages = messages;
}

void TDynaArray::setAllocator(ZeroAllocFn fn) {
    // The array keeps answering to the home it answers to.
    if (!own_)
        own_ = new Own{*home_, zeroAlloc};
    own_->alloc = fn;
}

void* TDynaArray::allocate(std::size_t n) {
    return own_ ? own_->alloc(n) : zeroAlloc(n);
}

TDynaArray::~TDynaArray() {
    std::free(poi_);
    delete own_;
}

// Rounds up to whole steps. With buffersize 100 and record size 16, 1 record needs 1600 bytes and
// 101 records need 3200; 0 records need 0. A result above half the size_t range comes back as the
// maximum, which growTo treats as a failure.
std::size_t TDynaArray::neededBytes(std::uint64_t records) const {
    if (records == 0)
        return 0;
    // 64-bit arithmetic: a wrapped 32-bit size would hand out a block smaller than the records.
    const std::uint64_t steps = (records - 1) / buffersize_ + 1;
    const std::uint64_t bytes = steps * buffersize_ * std::uint64_t(size_);
    if (bytes > std::numeric_limits<std::size_t>::max() / 2)
        return std::numeric_limits<std::size_t>::max();
    return std::size_t(bytes);
}

// which is 1 for a first block, 2 for a larger copy of an existing block and 3 for a smaller block
// in Delete; the errno value is appended only for 2.
void TDynaArray::reportFailure(int which, std::size_t n, bool withErrno) {
    MessageService* messages = home_->messages;
    if (!messages)
        return;
    std::string text = "Error " + std::to_string(which) + " while trying to allocate " +
                       std::to_string(n) + " bytes of RAM. Not enough memory.";
    if (withErrno)
        text += std::to_string(errno);
    messages->show(fromUtf8(text), u"", MsgIcon::Error);
}

// An unchanged byte size means the records still fit the current steps. Otherwise the new block is
// allocated before anything is touched, so a failure leaves block, count and cursor as they were.
bool TDynaArray::growTo(std::uint32_t newCount) {
    const std::size_t n = neededBytes(newCount);
    if (n == amemsize_)
        return true;
    const bool fresh = newCount == 1 || poi_ == nullptr;
    errno = 0;
    void* block = n == std::numeric_limits<std::size_t>::max() ? nullptr : allocate(n);
    if (!block) {
        if (errno == 0)
            errno = ENOMEM;
        reportFailure(fresh ? 1 : 2, n, !fresh);
        return false;
    }
    if (!fresh)
        std::memcpy(block, poi_, amemsize_);
    std::free(poi_);
    poi_ = static_cast<unsigned char*>(block);
    amemsize_ = n;
    return true;
}

void TDynaArray::moveCursor(std::int32_t index) {
    aobjnr_ = index;
    aobj_ = record(std::uint32_t(index));
    if (home_->cursor)
        *home_->cursor = aobj_;
}

void TDynaArray::clearCursor() {
    aobjnr_ = -1;
    aobj_ = nullptr;
    if (home_->cursor)
        *home_->cursor = nullptr;
}

void* TDynaArray::GetObject(std::int32_t index) {
    assert(index >= 0 && std::uint32_t(index) < count_);
    moveCursor(index);
    return aobj_;
}

void* TDynaArray::Add() {
    return Insert(std::int32_t(count_));
}

void* TDynaArray::AddBlock(std::uint32_t n) {
    if (n == 0 || n > std::uint32_t(std::numeric_limits<std::int32_t>::max()) - count_)
        return nullptr;
    const bool fresh = poi_ == nullptr; // a new block comes zero-filled
    if (!growTo(count_ + n))
        return nullptr;
    unsigned char* first = record(count_);
    // An existing block may hold bytes of earlier deleted records in slack that growTo copied or
    // did not reallocate.
    if (!fresh)
        std::memset(first, 0, std::size_t(n) * size_);
    count_ += n;
    moveCursor(std::int32_t(count_ - 1));
    return first;
}

void TDynaArray::adopt(TDynaArray& other) {
    if (&other == this || other.size_ != size_)
        return;
    std::free(poi_);
    poi_ = other.poi_;
    count_ = other.count_;
    amemsize_ = other.amemsize_;
    other.poi_ = nullptr;
    other.count_ = 0;
    other.amemsize_ = 0;
    other.clearCursor();
    clearCursor();
}

void* TDynaArray::Insert(std::int32_t index) {
    if (index < 0 || std::uint32_t(index) > count_ ||
        count_ == std::uint32_t(std::numeric_limits<std::int32_t>::max()))
        return nullptr;
    if (!growTo(count_ + 1))
        return nullptr;
    ++count_;
    const std::uint32_t i = std::uint32_t(index);
    // Example: with count 3, inserting at 1 makes count 4 and moves records 1 and 2 up to 2 and 3.
    if (i + 1 < count_)
        std::memmove(record(i + 1), record(i), std::size_t(count_ - 1 - i) * size_);
    // The bytes may still hold a record deleted earlier within the same step.
    std::memset(record(i), 0, size_);
    moveCursor(index);
    return aobj_;
}

// There are three cases. If the byte size stays, later records slide down one and the old last
// slot keeps its bytes as slack. If the array empties, the block is freed. If a step empties, the
// records go into a smaller block: with buffersize 100, going from 101 to 100 records takes this
// case.
void TDynaArray::Delete(std::int32_t index) {
    if (index < 0 || std::uint32_t(index) >= count_)
        return;
    const std::uint32_t i = std::uint32_t(index);
    const std::uint32_t newCount = count_ - 1;
    const std::size_t n = neededBytes(newCount);
    if (n == amemsize_) {
        std::memmove(record(i), record(i + 1), std::size_t(newCount - i) * size_);
    } else if (newCount == 0) {
        std::free(poi_);
        poi_ = nullptr;
    } else {
        // Allocate the smaller block before touching anything, so a failure leaves the array
        // exactly as it was.
        auto* block = static_cast<unsigned char*>(allocate(n));
        if (!block) {
            reportFailure(3, n, false);
            return;
        }
        std::memcpy(block, poi_, std::size_t(i) * size_);
        std::memcpy(block + std::size_t(i) * size_, record(i + 1),
                    std::size_t(newCount - i) * size_);
        std::free(poi_);
        poi_ = block;
    }
    amemsize_ = n;
    count_ = newCount;
    // The cursor pointer may refer to a moved or freed record.
    clearCursor();
}

void TDynaArray::Clear() {
    std::free(poi_);
    poi_ = nullptr;
    count_ = 0;
    amemsize_ = 0;
    clearCursor();
}

// Swaps through a one-record temporary; the cursor moves to index2 even when both indices are
// equal.
void TDynaArray::Change(std::int32_t index, std::int32_t index2) {
    if (index < 0 || index2 < 0 || std::uint32_t(index) >= count_ ||
        std::uint32_t(index2) >= count_)
        return;
    if (index != index2) {
        std::unique_ptr<unsigned char[]> tmp(new unsigned char[size_]);
        std::memcpy(tmp.get(), record(std::uint32_t(index)), size_);
        std::memcpy(record(std::uint32_t(index)), record(std::uint32_t(index2)), size_);
        std::memcpy(record(std::uint32_t(index2)), tmp.get(), size_);
    }
    moveCursor(index2);
}

void TDynaArray::First() {
    if (count_ > 0)
        moveCursor(0);
}

// From a cleared cursor (-1) this moves to record 0; on the last record it returns false and
// leaves the cursor there.
bool TDynaArray::Next() {
    if (count_ == 0 || aobjnr_ < -1 || aobjnr_ >= std::int32_t(count_) - 1)
        return false;
    moveCursor(aobjnr_ + 1);
    return true;
}

// Here aobjnr_ is the next record to visit: it publishes that record, then advances. With 2
// records, First and this loop visit 0 and 1 and end with aobjnr_ at 2 and aobj_ on record 1.
bool TDynaArray::WhileNext() {
    if (count_ == 0 || aobjnr_ < 0 || aobjnr_ > std::int32_t(count_) - 1)
        return false;
    moveCursor(aobjnr_);
    ++aobjnr_;
    return true;
}

// Writes the count as 4 little-endian bytes, then each code unit low byte first, so the layout
// does not depend on the host's byte order.
void WriteWString(std::ostream& out, std::u16string_view text) {
    if (text.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error("string too long to write");
    unsigned char head[4];
    putLE32(head, std::int32_t(text.size()));
    out.write(reinterpret_cast<const char*>(head), 4);
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = char(text[i] & 0xFF);
        bytes[2 * i + 1] = char(text[i] >> 8);
    }
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("write failed");
}

std::u16string ReadWString(std::istream& in) {
    unsigned char head[4];
    if (!in.read(reinterpret_cast<char*>(head), 4))
        throw std::runtime_error("short read");
    const std::int32_t n = getLE32(head);
    if (n < 0)
        throw std::runtime_error("negative string length");
    std::u16string text;
    // Read in pieces so that a forged count cannot make us allocate more than the file holds.
    constexpr std::size_t chunk = 32768;
    std::string bytes;
    std::size_t left = std::size_t(n);
    while (left > 0) {
        // A count of 70000 is read as 32768, 32768 and 4464 code units.
        const std::size_t take = left < chunk ? left : chunk;
        bytes.resize(take * 2);
        if (!in.read(bytes.data(), std::streamsize(bytes.size())))
            throw std::runtime_error("short read");
        for (std::size_t i = 0; i < take; ++i)
            text.push_back(
                char16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8));
        left -= take;
    }
    return text;
}

} // namespace pm
