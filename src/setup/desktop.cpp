/*
 * Installs the desktop data shipped in a share/ folder beside setup, and renews the desktop's
 * caches after installing and uninstalling. findDesktopFiles picks source and target.
 * installDesktopFiles copies the tree, points thumbnailer commands at the installed program and
 * appends "D", "F" and "M" lines to the record. shortcutExtras lifts lines from the program's
 * application entry into its shortcuts. renewCachesAfterRemoval reads the "M" and "A" lines back
 * once the files are gone, and needs the record's "D" folders to decide what it may delete.
 */
#include "setup/desktop.h"

#include "setup/install.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// Passed to posix_spawnp so the helpers inherit setup's environment.
extern char** environ;

namespace setup {

namespace fs = std::filesystem;

namespace {

// Folder strings in the record end in a slash; renewCachesAfterRemoval compares folders in that
// form.
std::string withSlash(std::string s) {
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

// Runs a helper of the desktop (the cache builders) if it is there; its output is not shown.
void runQuietly(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's standard output and error go to /dev/null. If the helper is not on the PATH,
    // posix_spawnp fails and nothing is waited for.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool writeFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    return out && (out << text).flush();
}

// Every missing level of `folder`, outermost first, recorded as made.
void makeFolders(const fs::path& folder, std::vector<std::string>& record) {
    std::vector<fs::path> missing;
    // Walks up from folder until a level exists. Example: with only /a existing, /a/b/c collects
    // /a/b/c and /a/b, which are then created as /a/b and then /a/b/c. Only levels that
    // create_directory actually made are recorded, so the uninstaller never removes a folder that
    // was there before.
    for (fs::path p = folder; !p.empty() && !fs::exists(p); p = p.parent_path())
        missing.push_back(p);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code ec;
        if (fs::create_directory(*it, ec))
            record.push_back("D " + withSlash(it->string()));
    }
}

// Exec= and TryExec= of a thumbnailer: the command named by the list points at the installed
// program.
std::string pointAtInstalled(const std::string& text, const std::string& destination) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        for (const char* key : {"Exec=", "TryExec="}) {
            const std::string k = key;
            if (line.rfind(k, 0) != 0)
                continue;
            const std::string rest = line.substr(k.size());
            const auto space = rest.find(' ');
            const std::string command = rest.substr(0, space);
            const std::string installed = destination + command;
            // Commands already given as a path, empty commands, and names with no installed
            // regular file of that name are left as they are.
            if (command.empty() || command.find('/') != std::string::npos ||
                !fs::is_regular_file(installed))
                break;
            // Example: "Exec=pmthumb %i %o" with destination "/home/a b/pm/" becomes Exec="/home/a
            // b/pm/pmthumb" %i %o, while TryExec takes the path unquoted.
            const bool quote = k == "Exec=" && installed.find(' ') != std::string::npos;
            line = k + (quote ? "\"" + installed + "\"" : installed) +
                   (space == std::string::npos ? std::string() : rest.substr(space));
            break;
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

DesktopFiles findDesktopFiles(const std::string& sourceFolder, const Places& places) {
    DesktopFiles d;
    const std::string share = withSlash(sourceFolder) + "share/";
    if (!fs::is_directory(share))
        return d;
    d.source = share;
    // Both targets end in a slash, which the "mime" suffix in installDesktopFiles relies on.
    d.target = places.machineWide ? places.root + "/usr/local/share/" : withSlash(places.dataHome);
    return d;
}

void installDesktopFiles(const DesktopFiles& files, const std::string& destination,
                         std::vector<std::string>& record, Ui& ui) {
    if (files.source.empty())
        return;
    bool mime = false;
    std::vector<fs::path> sources;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(files.source, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            sources.push_back(it->path());
    // Sorted so that files are copied and recorded in the same order on every run.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& from : sources) {
        const fs::path rel = from.lexically_relative(files.source);
        // The first component of the relative path: the freedesktop folder the file belongs to, or
        // the file's own name when it lies directly in share/.
        const std::string top = rel.begin()->string();
        if (top == "applications")
            continue; // the shortcuts take their place
        const fs::path to = fs::path(files.target) / rel;
        makeFolders(to.parent_path(), record);
        bool ok;
        if (top == "thumbnailers")
            ok = writeFile(to, pointAtInstalled(readText(from), withSlash(destination)));
        else
            ok = CopyOneFile(from.string(), to.string(), ui);
        // A file that was not written is neither recorded nor counted towards the MIME rebuild.
        if (!ok)
            continue;
        record.push_back("F " + to.string());
        mime = mime || top == "mime";
    }
    if (mime) {
        const std::string folder = files.target + "mime";
        // The MIME database is rebuilt once, after all packages are in place, and its folder is
        // recorded for the uninstaller.
        runQuietly({"update-mime-database", folder});
        record.push_back("M " + folder);
    }
}

std::string shortcutExtras(const DesktopFiles& files, const std::string& programFile) {
    if (files.source.empty())
        return {};
    const std::string name = fs::path(programFile).filename().string();
    std::istringstream in(readText(files.source + "applications/" + name + ".desktop"));
    std::string out, line;
    bool main = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // Only keys of the [Desktop Entry] group are taken; lines of other groups are skipped
            // until the next group header.
            main = line == "[Desktop Entry]";
            continue;
        }
        if (!main)
            continue;
        for (const char* key : {"Icon", "MimeType", "GenericName", "Comment", "Keywords",
                                "Categories", "StartupWMClass"}) {
            const std::string k = key;
            // The key must be followed by '=' or '[', so localized keys such as Comment[de]= are
            // taken, and a longer key that merely begins with Icon is not.
            if (line.rfind(k, 0) == 0 && line.size() > k.size() &&
                (line[k.size()] == '=' || line[k.size()] == '['))
                out += line + "\n";
        }
    }
    return out;
}

void renewMenuCache(const std::string& menuFolder, std::vector<std::string>& record) {
    runQuietly({"update-desktop-database", menuFolder});
    record.push_back("A " + menuFolder);
}

void renewCachesAfterRemoval(const std::vector<std::string>& record,
                             const std::vector<std::string>& madeFolders) {
    auto made = [&](const std::string& folder) {
        return std::find(madeFolders.begin(), madeFolders.end(), withSlash(folder)) !=
               madeFolders.end();
    };
    for (const std::string& line : record) {
        if (line.size() < 3)
            continue;
        const std::string folder = line.substr(2);
        std::error_code ec;
        if (line[0] == 'M') {
            runQuietly({"update-mime-database", folder});
            // Only the generated database is left when no type description remains.
            const fs::path packages = fs::path(folder) / "packages";
            // After the rebuild, a mime folder that setup made and whose packages folder is gone
            // or empty holds only generated files, so it is removed entirely.
            if (made(folder) && (!fs::exists(packages) || fs::is_empty(packages, ec)))
                fs::remove_all(folder, ec);
        } else if (line[0] == 'A') {
            runQuietly({"update-desktop-database", folder});
            const fs::path cache = fs::path(folder) / "mimeinfo.cache";
            // When setup made the applications folder and exactly one entry is left in it, the
            // cache file is removed so that a later rmdir can take the folder.
            if (made(folder) &&
                std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()) == 1)
                fs::remove(cache, ec);
        }
    }
}

} // namespace setup
