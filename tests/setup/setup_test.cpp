/*
 * Tests the setup program's parts: reading the install record with ReadInstallLog, building the
 * newsletter address, whole installations into a sandbox, single file copies, refused
 * destinations, uninstalling and the safe file writer. ReadInstallLog tests build records with
 * list() and check the parsed fields or the refusal. The Sandbox tests call install(), which runs
 * an installation inside the fixture's root. They then look at files under root, the written
 * shortcut texts, r.opened and ui.messages. Several take a snapshot with everything() first and
 * compare it after Uninstall, so installing and then uninstalling must leave the tree exactly as
 * it was. The SafeWrite test uses its own temporary folder and no fixture.
 */
#include "setup/install.h"
#include "setup/installlog.h"
#include "setup/safewrite.h"
#include "setup/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The record is read line by line: program name, destination folder, menu group, a dash line, the
// entry count, then one file line and one action line per entry, and End. Both header spellings
// and both line ends are accepted.
TEST(InstallLog, GoodListsInBothSpellingsAndLineEnds) {
    InstallLog log;
    ASSERT_TRUE(
        ReadInstallLog(list(kUtf8, "Prog\r\nC:\\ProGramme\\Tervalo\\Prog\\\r\nGroup\r\n-\r\n2\r\n"
                                   "bin\\prog\r\nProg\r\nlib\\data.txt\r\nNEIN!\r\nEnd\r\n"),
                       log));
    EXPECT_EQ(log.programName, "Prog");
    // The drive-and-programs prefix is matched regardless of case: it is written "ProGramme" here.
    EXPECT_EQ(log.folderName, "Tervalo/Prog/"); // prefix removed, trailing separator kept
    EXPECT_EQ(log.groupName, "Group");
    ASSERT_EQ(log.entries.size(), 2u);
    // Backslashes in entry paths become slashes.
    EXPECT_EQ(log.entries[0].file, "bin/prog");
    EXPECT_EQ(log.entries[1].action, "NEIN!");
    // The same log is read into again. Its entries come out empty rather than keeping the two from
    // the first read, so each read replaces what was there.
    EXPECT_TRUE(ReadInstallLog(list(kCp1252, "P\nF\nG\n-\n0\nEnd\n", "\n"), log));
    EXPECT_TRUE(log.entries.empty());
}

// Every case here must make ReadInstallLog return false. They cover a missing End, a count larger
// than the entries given, counts that are not plain numbers, a count of 201, an over-long program
// name, entry paths that climb out with "..", action words that hold separators or "..", group and
// folder names that leave their base, unknown header text, and empty input.
TEST(InstallLog, DamagedListsAreRefused) {
    // All 201 entries are present and the record is properly ended, so the count alone must be
    // what is refused.
    std::string many = "P\r\nF\r\nG\r\n-\r\n201\r\n";
    for (int i = 0; i < 201; ++i)
        many += "f" + std::to_string(i) + "\r\nNEIN!\r\n";
    many += "End\r\n";
    const std::string cases[] = {
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n1\r\nfile\r\nNEIN!\r\n"), // ends with the last entry
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n2\r\nfile\r\nNEIN!\r\nEnd\r\n"), // fewer entries
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n1x\r\nfile\r\nNEIN!\r\nEnd\r\n"),
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n-1\r\nEnd\r\n"),
        list(kUtf8, many),
        list(kUtf8, std::string(300, 'P') + "\r\nF\r\nG\r\n-\r\n0\r\nEnd\r\n"),
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n1\r\n..\\..\\etc\\passwd\r\nNEIN!\r\nEnd\r\n"),
        // Shortcut names (action words) that would leave the menu group or the desktop.
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n1\r\nprog\r\n../../../../x\r\nEnd\r\n"),
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n1\r\nprog\r\n..\\..\\x\r\nEnd\r\n"),
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n1\r\nprog\r\nsub/x\r\nEnd\r\n"),
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n1\r\nprog\r\nsub\\x\r\nEnd\r\n"),
        list(kUtf8, "P\r\nF\r\nG\r\n-\r\n1\r\nprog\r\nx..\r\nEnd\r\n"),
        // Menu groups and destination folder names that leave their base.
        list(kUtf8, "P\r\nF\r\n..\\..\\x\r\n-\r\n0\r\nEnd\r\n"),
        list(kUtf8, "P\r\nF\r\n/etc/x\r\n-\r\n0\r\nEnd\r\n"),
        list(kUtf8, "P\r\nC:\\Programme\\..\\..\\x\r\nG\r\n-\r\n0\r\nEnd\r\n"),
        list(kUtf8, "P\r\n/etc\r\nG\r\n-\r\n0\r\nEnd\r\n"),
        list("nicht ver\xC3\xA4ndern, nicht l\xC3\xB6schen!", "P\r\nF\r\nG\r\n-\r\n0\r\nEnd\r\n"),
        "Tervalo (De)Install 2.1 - Install.log\r\n" + kUtf8 +
            "\r\nP\r\nF\r\nG\r\n-\r\n0\r\nEnd\r\n",
        "",
    };
    // Each case gets a fresh log. The first 120 characters name the failing case in the test
    // output.
    for (const std::string& c : cases) {
        InstallLog log;
        EXPECT_FALSE(ReadInstallLog(c, log)) << c.substr(0, 120);
    }
}

// File and action lines that are too long are cut to 99 characters rather than refused. The folder
// line is refused once it passes 255 characters: 255 'F's are read, 256 are not.
TEST(InstallLog, LongEntryLinesKeepTheirFirst99Characters) {
    // 300 characters each, well past the 99 that are kept.
    const std::string file(300, 'f'), action(300, 'A');
    InstallLog log;
    ASSERT_TRUE(ReadInstallLog(list(kUtf8, "P\r\nF\r\n" + std::string(400, 'G') + "\r\n" +
                                               std::string(400, '-') + "\r\n1\r\n" + file + "\r\n" +
                                               action + "\r\nEnd\r\n"),
                               log));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].file, std::string(99, 'f'));
    EXPECT_EQ(log.entries[0].action, std::string(99, 'A'));
    EXPECT_EQ(log.groupName.size(), 400u); // lines 5 and 6 have no limit
    // Line 4 must fit in 255 characters (the base folder is added where it is known).
    EXPECT_TRUE(ReadInstallLog(
        list(kUtf8, "P\r\n" + std::string(255, 'F') + "\r\nG\r\n-\r\n0\r\nEnd\r\n"), log));
    EXPECT_FALSE(ReadInstallLog(
        list(kUtf8, "P\r\n" + std::string(256, 'F') + "\r\nG\r\n-\r\n0\r\nEnd\r\n"), log));
}

// newsletterUrl percent-encodes each byte apart from letters and the characters kept here ('.',
// '@', '_'). The space becomes %20 and '-' becomes %2D. The two UTF-8 bytes of one letter become
// %C3%A4, so the encoding works on bytes, not on characters.
TEST(Newsletter, AddressEncodesByteByByte) {
    EXPECT_EQ(newsletterUrl("a b-c.d@x_y.de"),
              "https://www.tervalo.de/maillisteng.php?EMAIL=a%20b%2Dc.d@x_y.de&eintragen=1");
    EXPECT_EQ(newsletterUrl("\xC3\xA4"),
              "https://www.tervalo.de/maillisteng.php?EMAIL=%C3%A4&eintragen=1");
}

// With no sys/opt folder in the sandbox, the installation goes per user under home/.local/share.
TEST_F(Sandbox, PerUserInstallationAndUninstallLeaveNothingBehind) {
    // A snapshot of the whole sandbox, compared after Uninstall to prove that nothing remains.
    const auto before = everything();
    const RunResult r = install();
    EXPECT_FALSE(places.machineWide);
    const std::string dest = "home/.local/share/Prog/";
    EXPECT_TRUE(exists(dest + "prog"));
    EXPECT_TRUE(exists(dest + "sub/data.txt"));
    EXPECT_TRUE(exists(dest + "uninstall")); // the uninstaller stays with the program
    // The program keeps an executable mode, while data files get 0644.
    EXPECT_TRUE(fs::status(root / (dest + "prog")).permissions() == fs::perms(0755));
    EXPECT_TRUE(fs::status(root / (dest + "sub/data.txt")).permissions() == fs::perms(0644));
    const std::string menu = "home/.local/share/applications/Tervalo Prog/";
    EXPECT_TRUE(exists(menu + "Prog.desktop"));
    EXPECT_TRUE(exists(menu + "Uninstall.desktop"));
    std::ifstream un(root / (menu + "Uninstall.desktop"));
    const std::string unText{std::istreambuf_iterator<char>(un), {}};
    // The uninstall shortcut quotes both the uninstaller and the destination, so a destination
    // with blanks stays one argument.
    EXPECT_NE(unText.find("uninstall\" \"" + (root / dest).string() + "\""), std::string::npos)
        << unText;
    EXPECT_TRUE(exists("home/Desktop/Prog.desktop"));
    EXPECT_FALSE(exists("sys/etc/tervalo/uninstall/Prog.conf"));
    std::ifstream link(root / (menu + "Prog.desktop"));
    const std::string text{std::istreambuf_iterator<char>(link), {}};
    EXPECT_NE(text.find("Exec=\"" + (root / (dest + "prog")).string() + "\""), std::string::npos)
        << text;
    // programToStart is the installed copy of the program, not the one in the source folder.
    EXPECT_EQ(r.programToStart, (root / (dest + "prog")).string());
    ASSERT_EQ(r.opened.size(), 1u);   // EXEC!
    EXPECT_TRUE(ui.messages.empty()); // silent: no final message

    std::string error;
    // Uninstall is given the destination folder and puts its reason into error when it fails.
    ASSERT_TRUE(Uninstall((root / dest).string(), error)) << error;
    EXPECT_EQ(everything(), before);
}

TEST_F(Sandbox, MachineWideInstallationWritesTheUninstallEntry) {
    // Creating sys/opt is the only setup step this test adds before install(), and the
    // installation then goes machine wide.
    fs::create_directories(root / "sys/opt");
    const auto before = everything();
    // A non-empty second argument adds the newsletter page to r.opened, after the EXEC! entry.
    const RunResult r = install(false, "me@example.org");
    ASSERT_EQ(r.opened.size(), 2u); // the EXEC! entry, then the newsletter page
    EXPECT_EQ(r.opened[1],
              "https://www.tervalo.de/maillisteng.php?EMAIL=me@example.org&eintragen=1");
    EXPECT_TRUE(places.machineWide);
    EXPECT_TRUE(exists("sys/opt/Prog/prog"));
    // Machine wide, the uninstaller goes to the shared bin folder instead of the program folder.
    EXPECT_TRUE(exists("sys/usr/local/bin/uninstall"));
    EXPECT_FALSE(exists("sys/opt/Prog/uninstall"));
    // The entry file records the display name and the uninstall command, with the destination
    // quoted.
    std::ifstream entry(root / "sys/etc/tervalo/uninstall/Prog.conf");
    const std::string text{std::istreambuf_iterator<char>(entry), {}};
    EXPECT_EQ(text, "DisplayName=Prog\nUninstallString=" +
                        (root / "sys/usr/local/bin/uninstall").string() + " \"" +
                        (root / "sys/opt/Prog/").string() + "\"\n");
    // Unlike the per-user run, a machine-wide run shows one final message.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "Installation finished: The installation is now complete. A start menu entry and a "
              "shortcut on the desktop has been created.");
    std::string error;
    ASSERT_TRUE(Uninstall((root / "sys/opt/Prog").string(), error));
    EXPECT_EQ(everything(), before);
}

// A share/ folder beside setup: the icons, the MIME type and the thumbnailer go to the data
// folder, the shortcuts take the program entry's icon and file types, and the uninstaller takes
// it all back, the caches made from it included.
TEST_F(Sandbox, DesktopFilesFromTheShareFolderComeAndGoWithTheProgram) {
    // The share folder beside setup, with one file of each kind below.
    for (const char* d : {"src/share/applications", "src/share/mime/packages",
                          "src/share/icons/hicolor/scalable/apps", "src/share/thumbnailers"})
        fs::create_directories(root / d);
    // The shortcut takes this entry's Icon, Comment lines and MimeType. Its Name and Exec are
    // replaced, and the Icon in the [Desktop Action] section is ignored.
    write("src/share/applications/prog.desktop",
          "[Desktop Entry]\nType=Application\nName=Other name\nIcon=prog\nComment=Measures\n"
          "Comment[de]=Misst\nMimeType=application/x-prog;image/png;\nExec=prog %f\n"
          "[Desktop Action extra]\nIcon=not-this\n",
          0644);
    write("src/share/mime/packages/prog.xml",
          "<?xml version=\"1.0\"?>\n<mime-info "
          "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
          "<mime-type type=\"application/x-prog\"><glob pattern=\"*.prg\"/></mime-type>\n"
          "</mime-info>\n",
          0644);
    write("src/share/icons/hicolor/scalable/apps/prog.svg", "<svg/>", 0644);
    write(
        "src/share/thumbnailers/prog.thumbnailer",
        "[Thumbnailer Entry]\nTryExec=prog\nExec=prog thumb %i %o\nMimeType=application/x-prog;\n",
        0644);
    // A blank in the destination tests the quoting in Exec, TryExec and Path.
    log.folderName = "My Prog"; // a destination with a blank
    // The first pass is per user. Only the second creates sys/opt and so goes machine wide, each
    // pass with its own before snapshot.
    for (const bool machineWide : {false, true}) {
        if (machineWide)
            fs::create_directories(root / "sys/opt");
        const auto before = everything();
        install();
        const std::string share = machineWide ? "sys/usr/local/share/" : "home/.local/share/";
        const fs::path dest =
            root / (machineWide ? "sys/opt/My Prog/" : "home/.local/share/My Prog/");
        EXPECT_TRUE(exists(share + "icons/hicolor/scalable/apps/prog.svg")) << share;
        EXPECT_TRUE(exists(share + "mime/packages/prog.xml")) << share;
        // The program's own desktop file is not copied into applications; only the generated
        // shortcut in the menu group is made.
        EXPECT_FALSE(exists(share + "applications/prog.desktop")) << share;
        std::ifstream th(root / (share + "thumbnailers/prog.thumbnailer"));
        const std::string thumb{std::istreambuf_iterator<char>(th), {}};
        // TryExec gets the bare full path, while Exec gets it quoted and keeps its arguments "
        // thumb %i %o".
        EXPECT_EQ(thumb, "[Thumbnailer Entry]\nTryExec=" + (dest / "prog").string() + "\nExec=\"" +
                             (dest / "prog").string() +
                             "\" thumb %i %o\nMimeType=application/x-prog;\n");
        // The shortcut is read from the per-user menu folder in both passes.
        std::ifstream link(root / "home/.local/share/applications/Tervalo Prog/Prog.desktop");
        const std::string entry{std::istreambuf_iterator<char>(link), {}};
        // Exec "prog %f" becomes the quoted full path followed by %f, and Path and Terminal=false
        // are added.
        EXPECT_EQ(entry, "[Desktop Entry]\nType=Application\nName=Prog\nExec=\"" +
                             (dest / "prog").string() + "\" %f\nPath=" + dest.string() +
                             "\nTerminal=false\nIcon=prog\nComment=Measures\nComment[de]=Misst\n"
                             "MimeType=application/x-prog;image/png;\n");
        // globs2 is a cache built by update-mime-database, so it is only checked where that tool
        // is installed.
        if (fs::exists("/usr/bin/update-mime-database")) {
            std::ifstream globs(root / (share + "mime/globs2"));
            const std::string g{std::istreambuf_iterator<char>(globs), {}};
            EXPECT_NE(g.find(":application/x-prog:*.prg"), std::string::npos) << g;
        }
        std::string error;
        ASSERT_TRUE(Uninstall(dest.string(), error)) << error;
        // The comparison includes the share folder, so the uninstall must also remove the caches
        // built from the MIME file.
        EXPECT_EQ(everything(), before) << share;
    }
}

// Removing one source file makes exactly one copy fail. Its error is shown, and the other files
// are still installed.
TEST_F(Sandbox, FileThatCannotBeCopiedIsReportedAndTheRunGoesOn) {
    fs::remove(root / "src/sub/data.txt");
    install();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("Error while copying the file"), std::string::npos);
    EXPECT_TRUE(exists("home/.local/share/Prog/prog"));
}

// Each destination below must be refused before any copy begins. The cases are empty, relative,
// the source with and without a slash, a folder inside it, a not yet existing folder inside it,
// the source reached through "..", the source reached through a symbolic link, and a 300-character
// path.
TEST_F(Sandbox, ADestinationThatIsTheSourceOrInsideItIsRefusedBeforeAnythingIsWritten) {
    const auto before = everything();
    // Joins the four source files with separators, so any byte written into the source shows in
    // the comparison.
    const auto sourceBytes = [&] {
        std::string all;
        for (const char* f : {"src/prog", "src/sub/data.txt", "src/uninstall", "src/run.sh"}) {
            std::ifstream in(root / f, std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {}) + "|";
        }
        return all;
    };
    const std::string original = sourceBytes();
    fs::create_symlink(root / "src", root / "home/link-to-src");
    const std::string src = (root / "src").string();
    const std::string cases[] = {
        "",
        "relative/Prog/",
        src,
        src + "/",
        src + "/sub",
        src + "/new/deeper/",
        (root / "src/sub/../").string(),
        (root / "home/link-to-src/x").string(),
        "/" + std::string(300, 'd'),
    };
    for (const std::string& dest : cases) {
        // Cleared so that each case must yield exactly its own one message.
        ui.messages.clear();
        const RunResult r = install(true, "", &dest);
        EXPECT_FALSE(r.refused.empty()) << dest;
        ASSERT_EQ(ui.messages.size(), 1u) << dest;
        EXPECT_EQ(ui.messages[0], "Tervalo Install: " + r.refused);
        // An empty status list shows that no copy was started.
        EXPECT_TRUE(ui.statuses.empty()) << dest; // not a single copy began
    }
    EXPECT_EQ(sourceBytes(), original);
    // The link was made after the snapshot, so it is removed before comparing.
    fs::remove(root / "home/link-to-src");
    EXPECT_EQ(everything(), before);
    // Beside the source is fine.
    const std::string beside = (root / "src-installed").string();
    EXPECT_TRUE(install(true, "", &beside).refused.empty());
    EXPECT_TRUE(exists("src-installed/prog"));
}

// CopyOneFile gets the same file twice, once through a second name and once by the same path. It
// must return true without a message and leave the bytes unchanged.
TEST_F(Sandbox, AFileIsNeverOpenedForWritingOverItself) {
    // The same file under a second name (a hard link): copying leaves its bytes.
    fs::create_hard_link(root / "src/prog", root / "home/prog");
    const std::string program = "#!/bin/sh\necho hi\n";
    EXPECT_TRUE(CopyOneFile((root / "src/prog").string(), (root / "home/prog").string(), ui));
    EXPECT_TRUE(CopyOneFile((root / "src/prog").string(), (root / "src/prog").string(), ui));
    std::ifstream in(root / "src/prog", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), program);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Sandbox, ACopyReplacesAProgramThatIsStillRunning) {
    install();
    const fs::path installed = root / "home/.local/share/Prog/prog";
    // The installed file becomes a real program that can be kept running.
    fs::copy_file("/bin/sleep", installed, fs::copy_options::overwrite_existing);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child runs the installed file for 60 seconds. 127 means the exec failed.
        execl(installed.c_str(), "prog", "60", nullptr);
        _exit(127);
    }
    // Wait until the program runs from that file.
    std::error_code ec;
    // Waits at most about 2 seconds (1000 × 2 ms) until /proc shows the child running from the
    // installed file.
    for (int i = 0;
         i < 1000 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != installed;
         ++i)
        usleep(2000);
    ui.messages.clear();
    // On Linux, opening a running executable for writing fails with ETXTBSY, so success here needs
    // the copy to replace the file rather than write into it.
    const bool copied = CopyOneFile((root / "src/prog").string(), installed.string(), ui);
    // The child is killed and reaped before the checks, so a failing expectation leaves no process
    // behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(copied);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    std::ifstream in(installed, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "#!/bin/sh\necho hi\n");
}

// A second installation over the first must merge the uninstall record: no line may appear twice,
// and the destination folder must still be listed.
TEST_F(Sandbox, ASecondInstallationMergesTheRecordSoUninstallingRemovesAll) {
    const auto before = everything();
    install();
    // The second one, after the user removed the desktop shortcut: it is made again.
    fs::remove(root / "home/Desktop/Prog.desktop");
    install();
    EXPECT_TRUE(exists("home/Desktop/Prog.desktop"));
    std::ifstream record(root / "home/.local/share/Prog/.uninstall.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(record, line);)
        lines.push_back(line);
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, std::unique returns end only when no two lines are equal.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()); // each once
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "D " + (root / "home/.local/share/Prog/").string()),
        lines.end());
    std::string error;
    ASSERT_TRUE(Uninstall((root / "home/.local/share/Prog").string(), error)) << error;
    EXPECT_EQ(everything(), before);
}

// A file named like the writer's temporary file must survive. Writing through a symbolic link
// changes only the target's bytes, keeping the link and the target's mode. A failed write must
// leave no extra file.
TEST(SafeWrite, ShortcutsAndCopiesTouchOnlyTheirTarget) {
    // The process id in the name keeps parallel runs apart.
    const fs::path dir = fs::temp_directory_path() / ("setup-write-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    std::ofstream(dir / "a.desktop.tmp") << "mine";
    std::ofstream(dir / "real/target") << "old";
    ::chmod((dir / "real/target").c_str(), 0600);
    fs::create_symlink("real/target", dir / "link");
    // The third argument sets the mode of a newly made file.
    EXPECT_TRUE(writeFileSafely((dir / "a.desktop").string(), "entry", 0755));
    EXPECT_TRUE(writeFileSafely((dir / "link").string(), "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(fs::status(dir / "real/target").permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(dir / "a.desktop").permissions(), fs::perms(0755));
    std::ifstream mine(dir / "a.desktop.tmp"), target(dir / "real/target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "new");
    // Every write to /dev/full fails with ENOSPC, and the result carries its error text.
    fs::create_symlink("/dev/full", dir / "full");
    const WriteResult full = writeFileSafely((dir / "full").string(), "x");
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.reason, "No space left on device");
    // Five entries: real, a.desktop.tmp, link, a.desktop and full. Nothing is left behind by the
    // failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5);
    fs::remove_all(dir);
}

} // namespace
} // namespace setup
