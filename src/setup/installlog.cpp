/*
 * Parses the setup record text, which names the program, its folder, its menu group and its files
 * with their actions, and refuses anything malformed; it also builds the newsletter sign-up
 * address from an e-mail. ReadInstallLogFile reads a file of at most one mebibyte whole and hands
 * it to ReadInstallLog. ReadInstallLog splits the text with splitLines and checks the lines in
 * order, using slashes, startsWithNoCase and escapes to normalise and vet the folder names. The
 * output is reset first, so after a false return it holds whatever was filled in before the
 * failing check.
 */
#include "setup/installlog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

namespace setup {

namespace {

// These are upper bounds for the count line, for the characters kept from each entry line, and for
// the length of the program and folder lines.
constexpr std::size_t kMaxEntries = 200;
constexpr std::size_t kMaxName = 99;
constexpr std::size_t kMaxLine = 255;

// Lines end with CR LF or LF.
std::vector<std::string> splitLines(const std::string& text, bool& endsWithNewline) {
    // A final line without LF is kept and clears endsWithNewline. Text ending in LF gives no empty
    // last line, so "a\r\nb\n" yields {"a","b"}.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            endsWithNewline = false;
            return lines;
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    endsWithNewline = true;
    return lines;
}

std::string slashes(std::string s) {
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// A folder name that leaves the folder it is put in: absolute, or with a ".." step.
bool escapes(const std::string& name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return true;
    std::size_t at = 0;
    // Walks each step between separators, the last one included. "a/../b" has the step ".." and
    // escapes, while "a..b" does not.
    while (at <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", at), name.size());
        if (name.compare(at, end - at, "..") == 0 && end - at == 2)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

bool ReadInstallLog(const std::string& text, InstallLog& out) {
    out = InstallLog{};
    bool endsWithNewline = false;
    const std::vector<std::string> lines = splitLines(text, endsWithNewline);
    if (lines.size() < 7)
        return false;
    if (lines[0] != "Tervalo (De)Install 2.0 - Install.log")
        return false;
    // Line 2 in the Windows code page or in UTF-8.
    if (lines[1] != "Nicht ver\xE4ndern, nicht l\xF6schen!" &&
        lines[1] != "Nicht ver\xC3\xA4ndern, nicht l\xC3\xB6schen!")
        return false;
    out.programName = lines[2];
    std::string folder = lines[3];
    // The 13-character prefix is matched without regard to case, so "c:\programme\Foo" keeps just
    // "Foo".
    if (startsWithNoCase(folder, "C:\\PROGRAMME\\"))
        folder = folder.substr(13);
    out.folderName = slashes(folder);
    out.groupName = lines[4];
    // Lines 3 and 4 must fit their 255 characters; the folders stay below their base.
    if (out.programName.size() > kMaxLine || out.folderName.size() > kMaxLine ||
        out.folderName.empty() || escapes(out.folderName) || escapes(out.groupName))
        return false;
    long long n = -1;
    const std::string& count = lines[6];
    // The whole count line must parse as a number from 0 to 200. Trailing text, a leading plus,
    // spaces, a minus sign or an overflow all make it fail.
    const auto r = std::from_chars(count.data(), count.data() + count.size(), n);
    if (r.ec != std::errc() || r.ptr != count.data() + count.size() || n < 0 ||
        n > static_cast<long long>(kMaxEntries))
        return false;
    // Each entry is two lines, and at least one more line must follow the last one.
    const std::size_t needed = 7 + 2 * std::size_t(n);
    if (lines.size() < needed + 1)
        return false;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        // Each keeps its first 99 characters, however long its line.
        const std::string name = slashes(lines[7 + 2 * i].substr(0, kMaxName));
        const std::string action = lines[8 + 2 * i].substr(0, kMaxName);
        // Files stay inside the destination, shortcuts inside the menu group and the desktop.
        if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos ||
            action.find_first_of("/\\") != std::string::npos ||
            action.find("..") != std::string::npos)
            return false;
        out.entries.push_back({name, action});
    }
    return true;
}

bool ReadInstallLogFile(const std::string& fileName, InstallLog& out) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Text over 1 MiB is refused before parsing.
    if (text.size() > 1 << 20)
        return false;
    return ReadInstallLog(text, out);
}

std::string newsletterUrl(const std::string& email) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : email) {
        // Dots, digits, ASCII letters, @, brackets and underscores are kept as they are. Every
        // other byte, UTF-8 bytes included, becomes % and two uppercase hex digits, so a space
        // gives %20 and + gives %2B.
        if (c == '.' || std::isdigit(c) || c == '@' || (c >= 'A' && c <= 'Z') || c == '[' ||
            c == ']' || c == '_' || (c >= 'a' && c <= 'z')) {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return "https://www.tervalo.de/maillisteng.php?EMAIL=" + encoded + "&eintragen=1";
}

} // namespace setup
