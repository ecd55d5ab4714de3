#include "model/safefile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pm {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;  // small writes are gathered up to this
constexpr std::size_t kPieceSize = 1024 * 1024; // large writes go out in pieces of this
constexpr int kMaxLinks = 40;                   // as the kernel's own limit

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file that gets the content; that file may not exist yet (a
// link to a file still to be made). Empty with `error` set on a loop or an unreadable link.
std::string followLinks(std::string path, int& error) {
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return path; // a new file
            error = errno;
            return {};
        }
        if (!S_ISLNK(st.st_mode))
            return path;
        std::string to(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0) {
            error = errno;
            return {};
        }
        to.resize(std::size_t(n));
        path = !to.empty() && to[0] == '/' ? to : folderOf(path) + to;
    }
    error = ELOOP;
    return {};
}

std::string randomSuffix() {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, int(sizeof chars) - 2);
    std::string s(6, ' ');
    for (char& c : s)
        c = chars[pick(gen)];
    return s;
}

} // namespace

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

SafeFile::SafeFile(std::string fileName, SaveProgress progress, std::uint64_t expectedSize)
    : fileName_(std::move(fileName)), progress_(std::move(progress)), expected_(expectedSize) {}

SafeFile::~SafeFile() {
    if (!done_)
        discard();
}

void SafeFile::setError(int error) {
    if (result_.ok())
        result_ = SaveResult::failure(systemReason(error));
}

bool SafeFile::open() {
    opened_ = true;
    if (fileName_ == "-") {
        fd_ = STDOUT_FILENO;
        direct_ = true;
        target_ = fileName_;
        return true;
    }
    // A pipe or a device, also one reached through /dev/stdout or /proc/self/fd, is written
    // as it is: replacing it by a file would break it.
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        target_ = fileName_;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            setError(errno);
            return false;
        }
        direct_ = true;
        return true;
    }
    int error = 0;
    target_ = followLinks(fileName_, error);
    if (target_.empty()) {
        setError(error);
        return false;
    }
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        setError(errno);
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        setError(EISDIR);
        return false;
    }
    // A file its owner made read-only stays as it is, though the folder would allow the rename.
    if (exists && ::access(target_.c_str(), W_OK) != 0) {
        setError(errno);
        return false;
    }
    // A hidden, uniquely named file beside the target, made here and nowhere else. A file that
    // replaces another starts private and gets the other's mode once it is ours.
    std::string base = nameOf(target_);
    if (base.size() > 240)
        base.resize(240);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = folderOf(target_) + "." + base + "." + randomSuffix();
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        setError(errno);
        temp_.clear();
        return false;
    }
    if (exists) {
        // Owner and group where the process may set them; the mode once the bytes are in
        // (writing clears the set-id bits).
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd_, uid_t(-1), st.st_gid);
        mode_ = int(st.st_mode & 07777);
    }
    return true;
}

bool SafeFile::writeOut(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool SafeFile::report() {
    reported_ = written_;
    if (progress_ && !progress_(written_, expected_)) {
        cancel();
        return false;
    }
    return true;
}

bool SafeFile::flushBuffer() {
    if (buffer_.empty())
        return true;
    if (!writeOut(buffer_.data(), buffer_.size()))
        return false;
    written_ += buffer_.size();
    buffer_.clear();
    return report();
}

bool SafeFile::write(std::string_view bytes) {
    if (done_ || !result_.ok())
        return false;
    if (!opened_ && !open())
        return false;
    if (buffer_.size() + bytes.size() < kBufferSize) {
        buffer_.append(bytes);
        return true;
    }
    if (!flushBuffer())
        return false;
    while (bytes.size() >= kBufferSize) {
        const std::size_t n = std::min(bytes.size(), kPieceSize);
        if (!writeOut(bytes.data(), n))
            return false;
        written_ += n;
        bytes.remove_prefix(n);
        if (!report())
            return false;
    }
    buffer_.append(bytes);
    return true;
}

void SafeFile::fail(std::string reason) {
    if (done_ || !result_.ok())
        return;
    result_ = SaveResult::failure(std::move(reason));
    discard();
    done_ = true;
}

void SafeFile::cancel() {
    if (done_ || !result_.ok())
        return;
    result_ = {SaveResult::Status::Cancelled, {}};
    discard();
    done_ = true;
}

void SafeFile::discard() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

SaveResult SafeFile::commit() {
    if (done_)
        return result_;
    if (result_.ok() && !opened_)
        open();
    if (result_.ok())
        flushBuffer();
    if (result_.ok() && reported_ != written_)
        report(); // the last chance to cancel comes before the file is replaced
    if (done_ || !result_.ok()) {
        discard();
        done_ = true;
        return result_;
    }
    done_ = true;
    if (direct_) {
        if (fd_ != STDOUT_FILENO && ::close(fd_) != 0)
            setError(errno);
        fd_ = -1;
        return result_;
    }
    if (mode_ >= 0 && ::fchmod(fd_, mode_t(mode_)) != 0)
        setError(errno);
    // On disk before it replaces anything; some file systems report write errors only here.
    if (result_.ok() && ::fsync(fd_) != 0)
        setError(errno);
    if (::close(fd_) != 0)
        setError(errno);
    fd_ = -1;
    if (result_.ok() && std::rename(temp_.c_str(), target_.c_str()) != 0)
        setError(errno);
    if (!result_.ok()) {
        discard();
        return result_;
    }
    temp_.clear();
    // The rename itself on disk. Some file systems cannot flush a folder; the file is in place.
    const std::string folder = folderOf(target_);
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return result_;
}

SaveResult writeFileSafely(const std::string& fileName, std::string_view bytes,
                           const SaveProgress& progress) {
    SafeFile f(fileName, progress, bytes.size());
    f.write(bytes);
    return f.commit();
}

SaveResult writeFileSafely(const std::string& fileName,
                           const std::function<void(SafeFile&)>& produce,
                           const SaveProgress& progress, std::uint64_t expectedSize) {
    SafeFile f(fileName, progress, expectedSize);
    produce(f);
    return f.commit();
}

} // namespace pm
