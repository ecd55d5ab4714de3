/*
 * Sandbox sets up that tree and points the environment at it, then reads a sample install log
 * naming the four source files; install() runs RunInstallation with the sandbox's places and a
 * Capture that records the interface output.
 */
#pragma once
// A sandbox for installations: a source folder with a program, a data file in a sub-folder, an
// uninstaller and a script to run, and every root (home, data home, machine folders) below one
// temporary folder, so that nothing touches the real system, even as root.

#include "setup/install.h"
#include "setup/installlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace setup::test {

namespace fs = std::filesystem;

// Builds install-log text: a fixed first line, line2, then the body, with eol after the first two
// lines. The body must bring its own line ends.
inline std::string list(const std::string& line2, const std::string& body,
                        const char* eol = "\r\n") {
    return std::string("Tervalo (De)Install 2.0 - Install.log") + eol + line2 + eol + body;
}
// The same sentence in UTF-8 and in Windows-1252, for tests of how the second log line is read.
inline const std::string kUtf8 = "Nicht ver\xC3\xA4ndern, nicht l\xC3\xB6schen!";
inline const std::string kCp1252 = "Nicht ver\xE4ndern, nicht l\xF6schen!";

// Keeps every status text in order, and every message with its second argument first, then a
// colon, then the first.
class Capture : public Ui {
public:
    void status(const std::string& s) override { statuses.push_back(s); }
    void message(const std::string& t, const std::string& c) override {
        messages.push_back(c + ": " + t);
    }
    std::vector<std::string> statuses, messages;
};

class Sandbox : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("setup-sandbox-" + std::to_string(getpid()));
        // Leftovers from an earlier run with the same process id are removed first.
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::create_directories(root / "src/sub");
        // HOME, XDG_DATA_HOME and SETUP_ROOT all point into the sandbox. The open command is the
        // shell's true, which does nothing and succeeds.
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
        setenv("SETUP_ROOT", (root / "sys").c_str(), 1);
        setenv("SETUP_OPEN_COMMAND", "true", 1);
        write("src/prog", "#!/bin/sh\necho hi\n", 0755);
        write("src/sub/data.txt", "data", 0644);
        write("src/uninstall", "#!/bin/sh\n", 0755);
        write("src/run.sh", "#!/bin/sh\n", 0755);
        // If the sample log does not parse, SetUp fails and no test body runs.
        ASSERT_TRUE(
            ReadInstallLog(list(kUtf8, "Prog\r\nProg\r\nTervalo Prog\r\n-\r\n4\r\nprog\r\nProg\r\n"
                                       "sub\\data.txt\r\nNEIN!\r\nuninstall\r\nDEINST!\r\n"
                                       "run.sh\r\nEXEC!\r\nEnd\r\n"),
                           log));
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& rel, const std::string& text, int mode) {
        // Writes a file below the root and gives it the given permission bits, so the scripts can
        // be run.
        std::ofstream(root / rel) << text;
        fs::permissions(root / rel, fs::perms(mode));
    }
    bool exists(const std::string& rel) { return fs::exists(root / rel); }
    RunResult install(bool silent = true, const std::string& email = "",
                      const std::string* destination = nullptr) {
        // detectPlaces reads the environment set in SetUp, so it has to run after it. The places
        // are kept for the tests to inspect.
        places = detectPlaces();
        Options o;
        o.source = (root / "src").string();
        o.destination = destination ? *destination : defaultDestination(log, places);
        o.silent = silent;
        o.startProgram = false;
        o.email = email;
        return RunInstallation(log, o, places, ui);
    }
    // Lists every path below the root, except those under the source folder, relative to the root
    // and sorted, so whole installations can be compared as lists.
    std::vector<std::string> everything() {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.path().string().find("/src") == std::string::npos)
                out.push_back(e.path().lexically_relative(root).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path root;
    InstallLog log;
    Places places;
    Capture ui;
};

} // namespace setup::test
