#pragma once
// The one writer of whole files. The bytes go to a new, uniquely named file beside the target,
// which is flushed to disk and renamed into place when complete, so a failed or cancelled save
// leaves the previous file as it was and touches no other file. A symbolic link is followed (the
// link stays, its target gets the content), the replaced file's mode, owner and group are kept,
// and a target that is not a regular file (a named pipe, a device) is written directly. The
// name "-" is standard output. Qt's QSaveFile behaves the same way.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pm {

struct SaveResult {
    enum class Status { Ok, Cancelled, Failed };
    Status status = Status::Ok;
    std::string reason; // why it failed, in the system's words ("No space left on device")

    bool ok() const { return status == Status::Ok; }
    bool cancelled() const { return status == Status::Cancelled; }
    bool failed() const { return status == Status::Failed; }
    explicit operator bool() const { return ok(); }

    static SaveResult failure(std::string why) { return {Status::Failed, std::move(why)}; }
};

// The system's text for an errno value.
std::string systemReason(int error);

// Told after each piece that reaches the file, and once more before the file is renamed into
// place: the bytes written so far and the expected total (0 when unknown). Returning false
// cancels the save; the previous file stays. May be called often: throttle what it shows.
using SaveProgress = std::function<bool(std::uint64_t written, std::uint64_t total)>;

// A file being written. Nothing touches the disk before the first write or the commit.
//
//     SafeFile f(name);
//     f.write(head);
//     f.write(rows);            // false once the save has failed or was cancelled
//     SaveResult r = f.commit();
class SafeFile {
public:
    explicit SafeFile(std::string fileName, SaveProgress progress = {},
                      std::uint64_t expectedSize = 0);
    ~SafeFile(); // an uncommitted file is discarded
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Appends bytes. False once the save has failed or was cancelled: the producer may stop.
    bool write(std::string_view bytes);
    // The producer's own failure (a picture that cannot be encoded, ...): the save is abandoned
    // and commit() returns this reason.
    void fail(std::string reason);
    // Abandons the save; the previous file stays.
    void cancel();
    // Finishes: flush, rename into place, flush the folder. After a failure or a cancel the
    // temporary file is removed and the result says why.
    SaveResult commit();

    // The file that receives the bytes: the target with its links followed.
    const std::string& target() const { return target_; }

private:
    bool open();
    bool flushBuffer();
    bool writeOut(const char* data, std::size_t size);
    bool report();
    void setError(int error);
    void discard();

    std::string fileName_;
    std::string target_;
    std::string temp_;
    SaveProgress progress_;
    std::uint64_t expected_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t reported_ = ~std::uint64_t(0);
    std::string buffer_;
    int fd_ = -1;
    int mode_ = -1; // the replaced file's mode, given once the bytes are written
    bool opened_ = false;
    bool direct_ = false; // a pipe, a device or standard output: no temporary file
    bool done_ = false;
    SaveResult result_;
};

// The whole file from memory.
SaveResult writeFileSafely(const std::string& fileName, std::string_view bytes,
                           const SaveProgress& progress = {});

// The whole file from a producer that writes its pieces into the file as it makes them, so a
// large file is never held twice in memory.
SaveResult writeFileSafely(const std::string& fileName,
                           const std::function<void(SafeFile&)>& produce,
                           const SaveProgress& progress = {}, std::uint64_t expectedSize = 0);

} // namespace pm
