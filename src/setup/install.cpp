/*
 * Installs a program from the entries of an install log and removes it again using the record
 * setup leaves in the destination. RunInstallation checks the destination, then copies each entry.
 * It writes the uninstaller's key file or shortcut, the desktop data, and the menu and desktop
 * shortcuts, then merges every file and folder it made into the record. Uninstall reads that
 * record back, removes the files, then removes empty folders innermost first, renewing the desktop
 * caches in between. The Places from detectPlaces choose between user and machine-wide locations
 * throughout.
 */
#include "setup/install.h"

#include "setup/desktop.h"
#include "setup/safewrite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace setup {

namespace {

std::string env(const char* name, const std::string& fallback = {}) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset and yields the fallback.
    return v && *v ? v : fallback;
}

std::string withSlash(std::string s) {
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

std::string dirOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // Keeps the trailing slash, so "/opt/pm/run" gives "/opt/pm/"; a name without a slash gives
    // "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates every missing level; returns the folders it made, outermost first.
std::vector<std::string> CreateFolderPath(const std::string& folder) {
    std::vector<std::string> made;
    std::string path;
    std::size_t at = 0;
    while (at < folder.size()) {
        // Searching from at + 1 skips the slash that the previous prefix ended at. Example:
        // "/opt/pm/" visits "/opt", then "/opt/pm", then "/opt/pm/".
        const auto next = folder.find('/', at + 1);
        path = folder.substr(0, next == std::string::npos ? folder.size() : next);
        at = next == std::string::npos ? folder.size() : next;
        if (path.empty())
            continue;
        struct stat st {};
        // A level is made only when stat fails and recorded only when mkdir succeeds, so folders
        // that already existed never reach the record and the uninstaller never removes them.
        if (::stat(path.c_str(), &st) != 0 && ::mkdir(path.c_str(), 0755) == 0)
            made.push_back(withSlash(path));
    }
    return made;
}

std::string runCapture(const std::vector<std::string>& argv) {
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes into the pipe's write end, and the child's copy of the read
    // end is closed.
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while (rc == 0 && (n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        out.append(buf, std::size_t(n));
    ::close(pipefd[0]);
    if (rc == 0)
        ::waitpid(pid, nullptr, 0);
    // Trailing line breaks are dropped, e.g. "/home/u/Desktop\n" gives "/home/u/Desktop".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Starts a program without waiting for it.
void startDetached(const std::vector<std::string>& argv, const std::string& workdir = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The intermediate child exits at once and is reaped below. The grandchild is then
        // reparented, so it never lingers as a zombie and the caller never waits for it. Exit code
        // 127 marks a failed chdir or exec, and nothing reads it.
        if (::fork() == 0) { // grandchild: no zombie left behind
            if (!workdir.empty() && ::chdir(workdir.c_str()) != 0)
                _exit(127);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            _exit(127);
        }
        _exit(0);
    }
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
}

bool isProgram(const std::string& name, const std::string& sourcePath) {
    const auto dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // Example: "Tool.Exe" upper-cases to the extension "EXE" and counts as a program without the
    // file being looked at.
    if (ext.find("EXE") != std::string::npos)
        return true;
    // On Linux a program is a file one may run.
    struct stat st {};
    // Otherwise the owner's execute bit on a regular file decides; a missing file is not a
    // program.
    return ::stat(sourcePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

bool writeText(const std::string& path, const std::string& text, int mode = 0644) {
    return writeFileSafely(path, text, mode).ok;
}

// A freedesktop shortcut: the program, its folder as working folder.
// With the lines of the program's own application entry (`extras`), the shortcut shows its
// icon and opens the file types it lists.
std::string desktopEntry(const std::string& name, const std::string& target,
                         const std::string& argument = {}, const std::string& extras = {}) {
    std::string exec = "\"" + target + "\"";
    if (!argument.empty())
        exec += " \"" + argument + "\"";
    // When the entry lists file types, %f lets the desktop pass the opened file to the program.
    if (extras.find("MimeType=") != std::string::npos)
        exec += " %f";
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
           "\nPath=" + dirOf(target) + "\nTerminal=false\n" + extras;
}

// The record's name inside the destination folder; Uninstall reads it, and a reinstall merges into
// it.
const char* const kRecord = ".uninstall.log";

} // namespace

Places detectPlaces() {
    Places p;
    p.root = env("SETUP_ROOT");
    const std::string home = env("HOME", "/root");
    p.dataHome = withSlash(env("XDG_DATA_HOME", home + "/.local/share"));
    std::string desktop = runCapture({"xdg-user-dir", "DESKTOP"});
    // An empty answer, as when the helper is missing, or an answer equal to the home folder itself
    // falls back to home + "/Desktop".
    if (desktop.empty() || desktop == home)
        desktop = home + "/Desktop";
    p.desktop = withSlash(desktop);
    p.opener = env("SETUP_OPEN_COMMAND", "xdg-open");
    const std::string opt = p.root + "/opt";
    // Machine-wide exactly when root/opt is writable; this also decides the desktop data's target
    // in findDesktopFiles.
    p.machineWide = ::access(opt.c_str(), W_OK) == 0;
    p.base = p.machineWide ? opt + "/" : p.dataHome;
    p.bindir = p.root + "/usr/local/bin/";
    p.entryDir = p.root + "/etc/tervalo/uninstall/";
    // The menu shortcuts always go under the user's data home, also for a machine-wide install.
    p.menuDir = p.dataHome + "applications/";
    return p;
}

std::string defaultDestination(const InstallLog& log, const Places& places) {
    return withSlash(places.base + log.folderName);
}

std::string checkDestination(const std::string& destination, const std::string& source) {
    namespace fs = std::filesystem;
    if (destination.empty())
        return "Please enter a destination folder.";
    if (destination[0] != '/')
        return "The destination folder must be a full path, beginning with \"/\": " + destination;
    if (destination.size() > 255)
        return "The destination folder must not be longer than 255 characters: " + destination;
    // Both as they lie on disk, links and ".." resolved, so no other spelling slips through.
    std::error_code ec;
    // An error from weakly_canonical leaves the path empty, and the containment check below is
    // then skipped.
    const fs::path dest = fs::weakly_canonical(fs::path(destination), ec);
    const fs::path from = fs::weakly_canonical(fs::path(source), ec);
    if (!from.empty() && !dest.empty()) {
        const std::string d = withSlash(dest.string()), s = withSlash(from.string());
        // Both sides end in a slash, so "/home/u/setup2/" is not taken as lying inside
        // "/home/u/setup/", while "/home/u/setup/" itself and "/home/u/setup/x/" are refused.
        if (d.compare(0, s.size(), s) == 0)
            return "The destination folder must not be the folder setup runs from, nor lie inside "
                   "it: " +
                   destination;
    }
    return {};
}

bool CopyOneFile(const std::string& source, const std::string& target, Ui& ui) {
    ui.status("Copy " + source + "\r to \r" + target + "...");
    // Through a new file renamed into place: never a truncated target, also when the target
    // is a program still running; a target that is the source itself is left as it is.
    const bool ok = copyFileSafely(source, target).ok;
    if (!ok)
        ui.message("Error while copying the file \r\n" + source + "\r\n to \r\n" + target +
                       " ! This probably means that the program is still running. Terminate the "
                       "program or restart your computer.",
                   "");
    return ok;
}

RunResult RunInstallation(const InstallLog& log, const Options& o, const Places& places, Ui& ui) {
    RunResult result;
    const std::string source = withSlash(o.source), dest = withSlash(o.destination);
    result.refused = checkDestination(o.destination, o.source);
    if (!result.refused.empty()) { // before anything is written
        ui.message(result.refused, "Tervalo Install");
        return result;
    }
    std::vector<std::string> record; // what the uninstaller removes: "F path" or "D folder"
    // The destination's missing levels are recorded first, so the uninstaller can remove them once
    // they are empty.
    for (const std::string& d : CreateFolderPath(dest))
        record.push_back("D " + d);
    for (const Entry& e : log.entries) {
        std::string target;
        // A machine-wide uninstaller goes to bindir and gets a key file in entryDir. In a user
        // install it is copied like any other entry and gets a menu shortcut in the second loop
        // instead.
        if (e.action == "DEINST!" && places.machineWide) {
            for (const std::string& d : CreateFolderPath(places.bindir))
                record.push_back("D " + d);
            target = places.bindir + baseName(e.file);
            if (CopyOneFile(source + e.file, target, ui)) {
                // The uninstall entry: a key file of the program's name.
                for (const std::string& d : CreateFolderPath(places.entryDir))
                    record.push_back("D " + d);
                const std::string entry = places.entryDir + log.folderName + ".conf";
                // The uninstall string runs the copied uninstaller with the quoted destination as
                // its argument.
                if (writeText(entry, "DisplayName=" + log.folderName +
                                         "\nUninstallString=" + target + " \"" + dest + "\"\n"))
                    record.push_back("F " + entry);
            }
        } else {
            target = dest + e.file;
            if (e.file.find('/') != std::string::npos)
                for (const std::string& d : CreateFolderPath(dirOf(target)))
                    record.push_back("D " + d);
            CopyOneFile(source + e.file, target, ui);
        }
        // The target is recorded whether or not the copy succeeded.
        record.push_back("F " + target);
    }
    const DesktopFiles desktopFiles = findDesktopFiles(source, places);
    // Runs after the entries are copied, because thumbnailer commands are pointed only at programs
    // already in the destination.
    installDesktopFiles(desktopFiles, dest, record, ui);
    bool fileTypes = false;
    const std::string group = withSlash(places.menuDir + log.groupName);
    for (const std::string& d : CreateFolderPath(group))
        record.push_back("D " + d);
    for (const Entry& e : log.entries) {
        // These actions get no menu shortcut; EXEC! entries are opened only after all shortcuts
        // exist.
        if (e.action == "EXEC!" || e.action == "AUTOSTART!" || e.action == "NEIN!" ||
            e.action == "NEINIFNOTEXIST!")
            continue;
        if (e.action == "DEINST!") {
            if (!places.machineWide) {
                const std::string link = group + "Uninstall.desktop";
                // The uninstaller is told the destination, as the uninstall string tells it.
                if (writeText(link, desktopEntry("Uninstall", dest + e.file, dest), 0755))
                    record.push_back("F " + link);
            }
            continue;
        }
        const std::string target = dest + e.file;
        // The action names both the shortcut file and its Name= line; e.g. action "Editor" writes
        // group + "Editor.desktop".
        const std::string link = group + e.action + ".desktop";
        const std::string extras = shortcutExtras(desktopFiles, e.file);
        fileTypes = fileTypes || extras.find("MimeType=") != std::string::npos;
        if (writeText(link, desktopEntry(e.action, target, {}, extras), 0755))
            record.push_back("F " + link);
        if (isProgram(e.file, target)) {
            if (o.desktopShortcut) {
                for (const std::string& d : CreateFolderPath(places.desktop))
                    record.push_back("D " + d);
                const std::string onDesktop = places.desktop + e.action + ".desktop";
                if (writeText(onDesktop, desktopEntry(e.action, target, {}, extras), 0755))
                    record.push_back("F " + onDesktop);
            }
            // When several entries are programs, the last one is the one started.
            result.programToStart = target;
        }
    }
    if (fileTypes)
        renewMenuCache(places.menuDir, record);
    for (const Entry& e : log.entries)
        if (e.action == "EXEC!") {
            startDetached({places.opener, dest + e.file});
            result.opened.push_back(dest + e.file);
        }
    // The record for the uninstaller, in the destination, merged with an earlier
    // installation's, so that uninstalling removes what both made.
    std::vector<std::string> merged;
    std::set<std::string> seen;
    {
        std::ifstream earlier(dest + kRecord);
        std::string line;
        // Earlier lines come first, and each line is kept once; lines of two characters or fewer
        // hold no path and are dropped. Example: a rerun that makes no new folder keeps the first
        // run's "D /opt/pm/" line.
        while (std::getline(earlier, line))
            if (line.size() > 2 && seen.insert(line).second)
                merged.push_back(line);
    }
    for (const std::string& r : record)
        if (seen.insert(r).second)
            merged.push_back(r);
    std::string text;
    for (const std::string& r : merged)
        text += r + "\n";
    writeText(dest + kRecord, text);
    if (!o.silent) {
        std::string done = "The installation is now complete.";
        done += o.desktopShortcut
                    ? " A start menu entry and a shortcut on the desktop has been created."
                    : " A start menu entry has been created.";
        if (o.startProgram)
            done += " The program will be started for the first time now.";
        ui.message(done, "Installation finished");
        // Started with its own folder as the working folder, matching the shortcuts' Path=.
        if (!result.programToStart.empty() && o.startProgram)
            startDetached({result.programToStart}, dirOf(result.programToStart));
        if (!o.email.empty()) {
            const std::string url = newsletterUrl(o.email);
            startDetached({places.opener, url});
            result.opened.push_back(url);
        }
    }
    return result;
}

bool Uninstall(const std::string& destination, std::string& error) {
    const std::string dest = withSlash(destination);
    std::ifstream in(dest + kRecord);
    if (!in) {
        error = "There is no installation in " + dest;
        return false;
    }
    std::vector<std::string> files, folders, caches;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3)
            continue;
        // Cache lines keep their tag, which renewCachesAfterRemoval reads; D lines and all other
        // tags are reduced to their path, and any tag other than D counts as a file.
        if (line[0] == 'M' || line[0] == 'A')
            caches.push_back(line);
        else
            (line[0] == 'D' ? folders : files).push_back(line.substr(2));
    }
    for (const std::string& f : files)
        std::remove(f.c_str());
    // The record is not among its own lines, so it is removed separately.
    std::remove((dest + kRecord).c_str());
    // Folders setup made, innermost first, only when nothing else is in them; once more after
    // the desktop's caches were renewed (and removed where nothing else is left).
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& d : folders)
        ::rmdir(d.c_str());
    if (!caches.empty()) {
        renewCachesAfterRemoval(caches, folders);
        // This second pass takes folders that held only cache files until renewCachesAfterRemoval
        // removed them.
        for (const std::string& d : folders)
            ::rmdir(d.c_str());
    }
    // True once the record was found, even if single removals failed.
    return true;
}

} // namespace setup
