#pragma once
// setup's writer of whole files (setup shares no code with picmetra, so it has its own): the
// bytes go to a uniquely named file beside the target, made exclusively, and are renamed into
// place once complete and on disk. A failed write leaves the previous file as it was and touches
// no other file; a program that is still running can be replaced. Links are followed, and a
// target that is not a regular file is written directly.

#include <string>
#include <string_view>

namespace setup {

struct WriteResult {
    bool ok = true;
    std::string reason; // the system's words when it failed
    explicit operator bool() const { return ok; }
};

// `mode` gives the new file's permission bits; -1 keeps those of the file it replaces (a new
// file then gets the usual ones by the umask).
WriteResult writeFileSafely(const std::string& fileName, std::string_view bytes, int mode = -1);

// Copies `source` to `target` in blocks of 2048 bytes, with the source's permission bits (the
// owner may always read and write it). A target that is the source itself is left untouched:
// it already holds the bytes, and opening it for writing would destroy them.
WriteResult copyFileSafely(const std::string& source, const std::string& target);

// Whether two names reach the same file.
bool sameFile(const std::string& a, const std::string& b);

} // namespace setup
