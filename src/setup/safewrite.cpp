/*
 * Writes whole files through a uniquely named temporary file in the target's folder, which is
 * renamed over the target once flushed, so a failed write leaves the old file untouched.
 * writeFileSafely and copyFileSafely each drive one Writer through open, write and commit. The
 * Writer owns the descriptor and the temporary name, and its destructor closes and removes
 * whatever commit did not finish. followLinks resolves the real target first, so the rename
 * replaces the file a link points to rather than the link itself.
 */
#include "setup/safewrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace setup {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

WriteResult failure(int error) {
    return {false, std::generic_category().message(error)};
}

// The file that gets the content: links followed, also to a file still to be made.
std::string followLinks(std::string path, int& error) {
    // Follows at most 40 links. A relative link is read against the folder of the link, so "/a/b"
    // pointing to "c" gives "/a/c". A missing last step is returned as it is, to be created.
    for (int i = 0; i < 40; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return path;
            error = errno;
            return {};
        }
        if (!S_ISLNK(st.st_mode))
            return path;
        char buf[4096];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        // A result that fills the whole buffer may have been cut off, so it counts as too long.
        if (n < 0 || n == ssize_t(sizeof buf)) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        const std::string to(buf, std::size_t(n));
        path = !to.empty() && to[0] == '/' ? to : folderOf(path) + to;
    }
    error = ELOOP;
    return {};
}

bool writeAll(int fd, const char* p, std::size_t n, int& error) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        // A write that returns zero bytes is reported as ENOSPC.
        if (k <= 0) {
            error = k < 0 ? errno : ENOSPC;
            return false;
        }
        p += k;
        n -= std::size_t(k);
    }
    return true;
}

// Opens the file that receives the bytes: a temporary one beside the target, or the target
// itself when it is a pipe or a device.
class Writer {
public:
    WriteResult open(const std::string& fileName, int mode) {
        struct stat st {};
        // Pipes and devices cannot be renamed over, so they receive the bytes directly, with no
        // temporary file.
        if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            fd_ = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            return fd_ < 0 ? failure(errno) : WriteResult{};
        }
        int error = 0;
        target_ = followLinks(fileName, error);
        if (target_.empty())
            return failure(error);
        const bool exists = ::stat(target_.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode))
            return failure(EISDIR);
        const std::string base = target_.substr(folderOf(target_).size()).substr(0, 240);
        thread_local std::mt19937 gen{std::random_device{}()};
        // Up to 100 random names are tried. O_EXCL refuses any name that already exists, and any
        // other error stops the attempts at once. The file starts at 0600 whenever its final bits
        // are set later, so other users cannot read it in the meantime.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temp_ = folderOf(target_) + "." + base + "." + std::to_string(gen() % 1000000);
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         mode >= 0 || exists ? 0600 : 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            temp_.clear();
            return failure(errno);
        }
        // Keeps the replaced file's owner and group; when that is refused, it keeps at least the
        // group.
        if (exists && ::fchown(fd_, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd_, uid_t(-1), st.st_gid);
        // Given once the bytes are in: writing clears the set-id bits.
        bits_ = mode >= 0 ? mode : exists ? int(st.st_mode & 07777) : -1;
        return {};
    }
    bool write(const char* p, std::size_t n, WriteResult& r) {
        int error = 0;
        if (!writeAll(fd_, p, n, error))
            r = failure(error);
        return r.ok;
    }
    WriteResult commit() {
        WriteResult r;
        if (bits_ >= 0 && ::fchmod(fd_, mode_t(bits_)) != 0)
            r = failure(errno);
        // The bytes reach the disk before the rename, so the target never names a half-written
        // file.
        if (r.ok && !temp_.empty() && ::fsync(fd_) != 0)
            r = failure(errno);
        if (::close(fd_) != 0 && r.ok)
            r = failure(errno);
        fd_ = -1;
        if (temp_.empty())
            return r;
        if (r.ok && std::rename(temp_.c_str(), target_.c_str()) != 0)
            r = failure(errno);
        if (!r.ok)
            return r; // the destructor removes the temporary file
        temp_.clear();
        const std::string folder = folderOf(target_);
        // Syncing the folder makes the rename itself durable, and a failure here does not fail the
        // write.
        const int dir =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
        return r;
    }
    ~Writer() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }

private:
    int fd_ = -1;
    int bits_ = -1;
    std::string target_, temp_;
};

} // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

WriteResult writeFileSafely(const std::string& fileName, std::string_view bytes, int mode) {
    Writer w;
    WriteResult r = w.open(fileName, mode);
    if (r.ok && w.write(bytes.data(), bytes.size(), r))
        r = w.commit();
    return r;
}

WriteResult copyFileSafely(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failure(errno);
    struct stat st {};
    WriteResult r;
    if (::fstat(in, &st) != 0) {
        r = failure(errno);
    } else if (S_ISDIR(st.st_mode)) {
        r = failure(EISDIR);
    } else if (!sameFile(source, target)) {
        Writer w;
        // Takes the source's bits with owner read and write added: 0755 stays 0755, and 0444
        // becomes 0644.
        r = w.open(target, int(st.st_mode & 0777) | 0600);
        char block[2048];
        // A read error or a write error leaves r failed and ends the loop; reading zero bytes
        // marks the end of the source.
        for (;;) {
            if (!r.ok)
                break;
            const ssize_t n = ::read(in, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                r = failure(errno);
            if (n <= 0)
                break;
            w.write(block, std::size_t(n), r);
        }
        if (r.ok)
            r = w.commit();
    }
    ::close(in);
    return r;
}

} // namespace setup
