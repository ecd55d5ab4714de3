/*
 * Answers whether windows can be shown: true when any one of three environment variables is set
 * and non-empty.
 */
#include "setup/setupwindow.h"

#include <cstdlib>

namespace setup {

bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

} // namespace setup
