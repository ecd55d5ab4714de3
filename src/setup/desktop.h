#pragma once
// The desktop's side of an installation. When the setup folder holds a share/ folder laid out
// like the freedesktop data folders (icons/hicolor, mime/packages, thumbnailers, applications),
// setup installs it too: the tree into the user's data home (machine-wide: /usr/local/share),
// the program's application entry as the source of the shortcuts' icon and file types.
// Without a share/ folder nothing here happens.

#include <string>
#include <vector>

namespace setup {

class Ui;
struct Places;

struct DesktopFiles {
    std::string source; // <setup folder>/share/, "" when there is none
    std::string target; // <data home>/ or <root>/usr/local/share/
};
DesktopFiles findDesktopFiles(const std::string& sourceFolder, const Places& places);

// Copies the tree without applications/ and records what it made ("F file", "D folder") and
// the caches to renew on uninstalling ("M mime folder"). A thumbnailer's command that names
// an installed program is pointed at it, since the destination is not on the PATH.
void installDesktopFiles(const DesktopFiles& files, const std::string& destination,
                         std::vector<std::string>& record, Ui& ui);

// The lines a shortcut to `programFile` takes from the application entry of the same name:
// Icon, MimeType, GenericName, Comment, Keywords, Categories and their translations, each
// ending in a newline; "" when there is no such entry.
std::string shortcutExtras(const DesktopFiles& files, const std::string& programFile);

// Renews the desktop's cache of the shortcuts' file types ("A menu folder" in the record).
void renewMenuCache(const std::string& menuFolder, std::vector<std::string>& record);

// After the uninstaller removed the recorded files: the caches made from them are renewed, and
// removed where setup made their folder and nothing of anyone else's is left in it.
void renewCachesAfterRemoval(const std::vector<std::string>& record,
                             const std::vector<std::string>& madeFolders);

} // namespace setup
