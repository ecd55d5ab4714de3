#pragma once
// The one container of the program: fixed-size plain records in one zero-filled block that
// grows and shrinks in steps, with a cursor that is published into an owner's variable.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace pm {

class MessageService;

// An owner's cursor variable. Several arrays may share one (all vertex arrays share `avert`).
template <class T> struct Cursor {
    void* raw = nullptr;
    T* get() const { return static_cast<T*>(raw); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return raw != nullptr; }
};

// Allocates `n` zero-filled bytes, or returns null.
using ZeroAllocFn = void* (*)(std::size_t n);

// Where arrays publish their cursor and report failures. Arrays of one owner may share one, so
// that the owner hands them all to another by changing this one place.
struct ArrayHome {
    void** cursor = nullptr;
    MessageService* messages = nullptr;
};

class TDynaArray {
public:
    TDynaArray(std::uint32_t thesize, void** typpoi, MessageService* messages = nullptr);
    // An array answering to a shared home, which must outlive it.
    TDynaArray(std::uint32_t thesize, const ArrayHome* home);
    template <class T>
    TDynaArray(std::uint32_t thesize, Cursor<T>* cursor, MessageService* messages = nullptr)
        : TDynaArray(thesize, cursor ? &cursor->raw : nullptr, messages) {}
    ~TDynaArray();
    TDynaArray(const TDynaArray&) = delete;
    TDynaArray& operator=(const TDynaArray&) = delete;

    // No bounds check: the caller guarantees 0 <= index < count.
    void* GetObject(std::int32_t index);
    // Null when the block could not be grown; the array is then unchanged.
    void* Add();
    // Appends n zero-filled records at once (the block grows as n Adds would make it grow);
    // the cursor moves to the last. Null, with nothing changed, when n is 0 or memory ran out.
    void* AddBlock(std::uint32_t n);
    void* Insert(std::int32_t index);
    void Delete(std::int32_t index);
    void Clear();
    void Change(std::int32_t index, std::int32_t index2);
    void First();
    bool Next();
    bool WhileNext();

    std::uint32_t count() const { return count_; }
    std::int32_t aobjnr() const { return aobjnr_; }
    void* aobj() const { return aobj_; }
    std::size_t amemsize() const { return amemsize_; }
    std::uint32_t size() const { return size_; }
    std::uint32_t buffersize() const { return buffersize_; }
    // Set before adding records; 0 is taken as 1.
    void setBuffersize(std::uint32_t records) { buffersize_ = records ? records : 1; }
    const unsigned char* data() const { return poi_; }
    unsigned char* data() { return poi_; }

    // Takes the other array's records (of the same size) as they lie, leaving it empty; both
    // cursors are cleared. The records this array held must have been released.
    void adopt(TDynaArray& other);
    // The owner's cursor variable from now on (the array leaves a shared home).
    void setCursorVariable(void** typpoi);
    void setMessageService(MessageService* messages);
    // Answers to `home` from now on; it must outlive the array.
    void setHome(const ArrayHome* home) { home_ = home; }

    // Tests replace the allocator to provoke failures.
    void setAllocator(ZeroAllocFn fn);

private:
    std::size_t neededBytes(std::uint64_t records) const;
    bool growTo(std::uint32_t newCount);
    void moveCursor(std::int32_t index);
    void clearCursor();
    void reportFailure(int which, std::size_t n, bool withErrno);
    unsigned char* record(std::uint32_t i) const { return poi_ + std::size_t(i) * size_; }

    void leaveSharedHome();
    void* allocate(std::size_t n);

    // What only some arrays have: a home of their own, an allocator of their own. Kept apart,
    // so that the many arrays answering to a shared home (every element's vertices) are small.
    struct Own {
        ArrayHome home;
        ZeroAllocFn alloc;
    };

    Own* own_ = nullptr; // owned
    const ArrayHome* home_;
    void* aobj_ = nullptr;
    unsigned char* poi_ = nullptr;
    std::uint32_t count_ = 0;
    std::int32_t aobjnr_ = -1;
    std::size_t amemsize_ = 0;
    std::uint32_t buffersize_ = 100;
    std::uint32_t size_;
};

// Length-prefixed UTF-16 strings in binary files: signed 32-bit count of code units, then the
// code units as UTF-16LE, no terminator. Failures throw std::runtime_error.
void WriteWString(std::ostream& out, std::u16string_view text);
std::u16string ReadWString(std::istream& in);

} // namespace pm
