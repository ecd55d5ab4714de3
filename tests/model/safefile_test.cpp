/*
 * Checks writeFileSafely and SafeFile, which replace a file's whole content so that a failed,
 * cancelled or abandoned save leaves the previous file and its folder as they were. Each test
 * works in a folder named after the process id under the system temp folder, and listing()
 * snapshots every name in it so tests can show no temporary file stays behind. The cases cover
 * neighbouring names, symbolic links, modes and owners, pipes, devices, standard output and error
 * reasons, compared as the system's error texts. Faults needing a size limit, a small mount or a
 * non-root user run through failedWriteIn and test::inChild.
 */
#include "model/safefile.h"

#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pm {
namespace {

namespace fs = std::filesystem;

class SafeFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart; remove_all first clears anything left
        // under the same name.
        dir = fs::temp_directory_path() / ("picmetra-safefile-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Some tests take write permission away from the folder; it is added back first, or
        // remove_all could not delete the entries.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void put(const std::string& name, const std::string& text) {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Every name in the folder and below, links not followed.
    std::set<std::string> listing() const {
        std::set<std::string> out;
        // recursive_directory_iterator does not follow directory links by default, so links are
        // listed by their own name only.
        for (const auto& e : fs::recursive_directory_iterator(dir))
            out.insert(e.path().lexically_relative(dir).string());
        return out;
    }
    mode_t modeOf(const std::string& name) const {
        struct stat st {};
        ::stat(path(name).c_str(), &st);
        // Keeps the setuid, setgid and sticky bits with the permission bits, so a mode such as
        // 02750 compares whole.
        return st.st_mode & 07777;
    }
    fs::path dir;
};

TEST_F(SafeFileTest, OnlyTheTargetChangesWhateverLiesBesideIt) {
    // Names an earlier writer used for its temporary file, and names like ours.
    const char* neighbours[] = {"a.ver.tmp", ".a.ver.tmp", "a.ver~", ".a.ver.XXXXXX"};
    for (const char* n : neighbours)
        put(n, std::string("mine: ") + n);
    put("a.ver", "old");
    const auto before = listing();
    ASSERT_TRUE(writeFileSafely(path("a.ver"), "new project"));
    EXPECT_EQ(get("a.ver"), "new project");
    for (const char* n : neighbours)
        EXPECT_EQ(get(n), std::string("mine: ") + n);
    EXPECT_EQ(listing(), before); // nothing left behind
    // A new file beside its namesake's temporary file.
    put("b.csv.tmp", "mine");
    // A brand-new target must neither reuse nor remove an existing b.csv.tmp.
    ASSERT_TRUE(writeFileSafely(path("b.csv"), "x"));
    EXPECT_EQ(get("b.csv.tmp"), "mine");
    EXPECT_EQ(get("b.csv"), "x");
}

// Each link must survive with the same text while the file it finally reaches gets the content;
// relative targets resolve from the link's own folder, so real/up.ver reaches real/p.ver through
// "..", and the dangling link creates real/new.ver.
TEST_F(SafeFileTest, LinksStayAndTheirTargetsGetTheContent) {
    fs::create_directories(dir / "real");
    put("real/p.ver", "old");
    struct Case {
        const char* link;
        std::string pointsTo;
        const char* gets; // the file that must hold the content afterwards
    } cases[] = {
        {"absolute.ver", path("real/p.ver"), "real/p.ver"},
        {"relative.ver", "real/p.ver", "real/p.ver"},
        {"chain.ver", "relative.ver", "real/p.ver"},
        {"real/up.ver", "../real/p.ver", "real/p.ver"},
        {"dangling.ver", "real/new.ver", "real/new.ver"},
    };
    for (const Case& c : cases)
        fs::create_symlink(c.pointsTo, dir / c.link);
    // Cases run in order and each overwrites real/p.ver, so every check reads the text of the case
    // just written.
    for (const Case& c : cases) {
        const std::string text = std::string("through ") + c.link;
        ASSERT_TRUE(writeFileSafely(path(c.link), text)) << c.link;
        EXPECT_TRUE(fs::is_symlink(dir / c.link)) << c.link;
        EXPECT_EQ(fs::read_symlink(dir / c.link), c.pointsTo) << c.link;
        EXPECT_FALSE(fs::is_symlink(dir / c.gets)) << c.link;
        EXPECT_EQ(get(c.gets), text) << c.link;
    }
    // Two links pointing at each other never resolve; the save must fail with the system's ELOOP
    // text.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    const SaveResult r = writeFileSafely(path("loop1"), "x");
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.reason, "Too many levels of symbolic links");
}

TEST_F(SafeFileTest, TheReplacedFilesModeIsKeptAndANewFileFollowsTheUmask) {
    // 02750 carries the setgid bit, which must be kept too.
    for (mode_t mode : {0600, 0640, 0755, 02750}) {
        put("m", "old");
        ::chmod(path("m").c_str(), mode);
        ASSERT_TRUE(writeFileSafely(path("m"), "new")) << std::oct << mode;
        EXPECT_EQ(modeOf("m"), mode) << std::oct << mode;
        EXPECT_EQ(get("m"), "new");
        fs::remove(dir / "m");
    }
    // A new file gets 0666 minus the umask, e.g. 022 gives 0644 and 077 gives 0600; the old umask
    // is restored before the assertion can end the test early.
    for (mode_t mask : {022, 077, 002}) {
        const mode_t old = ::umask(mask);
        const SaveResult r = writeFileSafely(path("fresh"), "new");
        ::umask(old);
        ASSERT_TRUE(r);
        EXPECT_EQ(modeOf("fresh"), 0666 & ~mask) << std::oct << mask;
        fs::remove(dir / "fresh");
    }
    // Only root can give a file to another owner, so the rest is skipped otherwise; the replaced
    // file must keep uid and gid 65534.
    if (::geteuid() != 0)
        GTEST_SKIP() << "owner and group of another user need root";
    put("theirs", "old");
    ASSERT_EQ(::chown(path("theirs").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(writeFileSafely(path("theirs"), "new"));
    struct stat st {};
    ::stat(path("theirs").c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(SafeFileTest, PipesAndDevicesAreWrittenDirectly) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // The reading end is open before the write and the bytes fit in the pipe, so the test
    // needs no second thread and cannot hang when the writer misses the pipe.
    const int in = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    const std::string big(60000, 'p');
    const SaveResult r = writeFileSafely(path("pipe"), big);
    std::string received;
    char buf[4096];
    ssize_t n;
    // The descriptor does not block, so the loop stops once read finds nothing left instead of
    // waiting.
    while ((n = ::read(in, buf, sizeof buf)) > 0)
        received.append(buf, std::size_t(n));
    ::close(in);
    EXPECT_TRUE(r) << r.reason;
    EXPECT_EQ(received, big);
    // The FIFO itself must still be there, not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));

    // Devices through links, so that a fault here replaces a link, never the device.
    fs::create_symlink("/dev/null", dir / "null");
    fs::create_symlink("/dev/full", dir / "full");
    // /dev/null takes any bytes; /dev/full fails every write with ENOSPC, whose text must come
    // back as the reason.
    EXPECT_TRUE(writeFileSafely(path("null"), "gone"));
    const SaveResult full = writeFileSafely(path("full"), "no room");
    EXPECT_TRUE(full.failed());
    EXPECT_EQ(full.reason, "No space left on device");
    for (const char* d : {"/dev/null", "/dev/full"})
        EXPECT_TRUE(fs::is_character_file(d)) << d;
    EXPECT_TRUE(fs::is_symlink(dir / "null"));
    EXPECT_TRUE(fs::is_symlink(dir / "full"));
    // Only the three entries made here exist, so nothing was left beside the links.
    EXPECT_EQ(listing(), (std::set<std::string>{"full", "null", "pipe"}));
}

TEST_F(SafeFileTest, DashIsStandardOutput) {
    // stdout is flushed before the redirect so earlier buffered output cannot land in out; saved
    // holds the original descriptor, restored right after the write.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    const SaveResult r = writeFileSafely("-", "to standard output");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(r) << r.reason;
    EXPECT_EQ(get("out"), "to standard output");
    // "-" must never be created as a file in the working directory.
    EXPECT_FALSE(fs::exists("-"));
}

// Each target fails at a different step: a directory, a missing parent folder, and a regular file
// used as a folder.
TEST_F(SafeFileTest, FailuresKeepThePreviousFileAndSayWhy) {
    fs::create_directories(dir / "folder");
    put("plain", "x");
    struct Case {
        std::string target;
        const char* reason;
    } cases[] = {
        {path("folder"), "Is a directory"},
        {path("missing/a.ver"), "No such file or directory"},
        {path("plain/a.ver"), "Not a directory"},
    };
    const auto before = listing();
    for (const Case& c : cases) {
        const SaveResult r = writeFileSafely(c.target, "new");
        EXPECT_TRUE(r.failed()) << c.target;
        EXPECT_EQ(r.reason, c.reason) << c.target;
    }
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(get("plain"), "x");
}

// Writes `text` over a.ver holding "old" in a child set up by `prepare`; returns the reason, or
// what went wrong. Afterwards a.ver must still hold "old" and be the folder's only file.
std::string failedWriteIn(const std::string& folder, const std::function<bool()>& prepare,
                          const std::string& text) {
    // prepare runs before the write; any result other than the error text tells which expectation
    // broke: "skip", "written", a changed file or extra files.
    return test::inChild([&]() -> std::string {
        if (!prepare())
            return "skip";
        const SaveResult r = writeFileSafely(folder + "/a.ver", text);
        if (!r.failed())
            return "written";
        std::ifstream in(folder + "/a.ver", std::ios::binary);
        const std::string now{std::istreambuf_iterator<char>(in), {}};
        if (now != "old")
            return "previous file changed to '" + now.substr(0, 20) + "'";
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
            ++files;
        // files == 1 means only a.ver remains, so no temporary file from the failed write
        // survives.
        return files == 1 ? r.reason : "left " + std::to_string(files - 1) + " more files";
    });
}

TEST_F(SafeFileTest, AFileThatCannotGrowKeepsThePreviousFile) {
    put("a.ver", "old");
    const std::string big(100000, 'n');
    // The comma expression sets the limit and yields true; 100000 bytes exceed the 4096-byte
    // limit, so the write must fail with the EFBIG text.
    EXPECT_EQ(failedWriteIn(
                  dir.string(), [] { return test::limitFileSize(4096), true; }, big),
              "File too large");
    EXPECT_EQ(get("a.ver"), "old");
}

TEST_F(SafeFileTest, AFullOrReadOnlyFileSystemKeepsThePreviousFile) {
    const std::string folder = dir.string();
    auto smallDisk = [&](bool readOnly) {
        // The returned closure copies folder and readOnly because it runs after smallDisk has
        // returned.
        return [folder, readOnly] {
            if (!test::mountSmallFileSystem(folder, 64))
                return false;
            std::ofstream(folder + "/a.ver") << "old";
            // In the read-only case the folder is remounted after a.ver is written, so the old
            // file exists but nothing new may be created.
            return !readOnly || test::remountReadOnly(folder);
        };
    };
    // 200000 bytes outgrow the small file system; "skip" means the mount could not be made, and
    // both cases are skipped.
    const std::string full = failedWriteIn(folder, smallDisk(false), std::string(200000, 'n'));
    if (full == "skip")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(full, "No space left on device");
    EXPECT_EQ(failedWriteIn(folder, smallDisk(true), "new"), "Read-only file system");
}

TEST_F(SafeFileTest, AFolderThatCannotBeWrittenKeepsThePreviousFile) {
    put("a.ver", "old");
    ::chmod(dir.c_str(), 0755);
    // Root passes permission checks regardless of the mode bits, so for root the folder stays 0755
    // and the child drops to an ordinary user who cannot write there; otherwise the folder becomes
    // 0555.
    if (::geteuid() != 0)
        ::chmod(dir.c_str(), 0555);
    ::chmod(path("a.ver").c_str(), 0666); // the file itself could be written
    const std::string reason = failedWriteIn(
        dir.string(), [] { return test::becomeOrdinaryUser(); }, "new");
    if (reason == "skip")
        GTEST_SKIP() << "cannot give up root here";
    // The folder refuses the new file though a.ver itself is writable, and a.ver still holds
    // "old", so the save does not fall back to writing in place.
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(get("a.ver"), "old");
}

// A 0777 folder lets anyone create and rename there, yet a 0444 target must not be replaced and
// keeps its mode.
TEST_F(SafeFileTest, AReadOnlyFileIsNotReplacedThoughItsFolderAllowsIt) {
    put("a.ver", "old");
    ::chmod(path("a.ver").c_str(), 0444);
    ::chmod(dir.c_str(), 0777);
    const std::string reason = failedWriteIn(
        dir.string(), [] { return test::becomeOrdinaryUser(); }, "new");
    if (reason == "skip")
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(get("a.ver"), "old");
    EXPECT_EQ(modeOf("a.ver"), 0444u);
}

TEST_F(SafeFileTest, CancelledOrAbandonedSavesKeepThePreviousFile) {
    put("a.ver", "old");
    const auto before = listing();
    const std::string big(3 * 1024 * 1024, 'b');
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    // The callback gets bytes done and bytes in all and returns whether to go on; false on the
    // second report cancels a 3 MiB save midway.
    SaveResult r = writeFileSafely(path("a.ver"), big, [&](std::uint64_t done, std::uint64_t all) {
        seen.emplace_back(done, all);
        return seen.size() < 2; // cancel in the middle
    });
    EXPECT_TRUE(r.cancelled());
    ASSERT_EQ(seen.size(), 2u);
    // The first report already counts bytes, the second comes before the end, and all is the full
    // size.
    EXPECT_GT(seen[0].first, 0u);
    EXPECT_LT(seen[1].first, big.size());
    EXPECT_EQ(seen[1].second, big.size());
    EXPECT_EQ(get("a.ver"), "old");
    EXPECT_EQ(listing(), before);

    // Even a small file can be cancelled before it replaces the old one.
    int calls = 0;
    // Four bytes give a single report with done equal to all, and refusing it still cancels before
    // a.ver is replaced.
    r = writeFileSafely(path("a.ver"), "tiny", [&](std::uint64_t done, std::uint64_t all) {
        ++calls;
        return !(done == 4 && all == 4);
    });
    EXPECT_TRUE(r.cancelled());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(get("a.ver"), "old");

    // A producer that gives up.
    r = writeFileSafely(path("a.ver"), [](SafeFile& f) {
        f.write("half a project");
        // After fail the save reports the producer's reason, and later writes return false.
        f.fail("the picture could not be encoded");
        EXPECT_FALSE(f.write("more")); // the producer is told to stop
    });
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.reason, "the picture could not be encoded");
    EXPECT_EQ(get("a.ver"), "old");
    EXPECT_EQ(listing(), before);

    // An uncommitted file is discarded.
    {
        // A SafeFile destroyed without committing leaves a.ver and the listing as they were.
        SafeFile f(path("a.ver"));
        f.write(big);
    }
    EXPECT_EQ(get("a.ver"), "old");
    EXPECT_EQ(listing(), before);
}

TEST_F(SafeFileTest, AProducerStreamsPiecesOfAnySize) {
    std::string expected;
    std::uint64_t last = 0;
    bool rising = true;
    const SaveResult r = writeFileSafely(
        path("s.ver"),
        [&](SafeFile& f) {
            for (int i = 0; i < 3000; ++i) {
                // Piece sizes mix 5000 bytes on every seventh i with 0 to 49, including empty
                // pieces such as i = 50.
                const std::string piece(std::size_t(i % 7 == 0 ? 5000 : i % 50),
                                        char('a' + i % 26));
                expected += piece;
                f.write(piece);
            }
            const std::string large(2 * 1024 * 1024 + 3, 'L');
            expected += large;
            f.write(large);
        },
        [&](std::uint64_t done, std::uint64_t) {
            // Each report must exceed the one before, so no count repeats even after an empty
            // piece.
            rising = rising && done > last;
            last = done;
            return true;
        });
    ASSERT_TRUE(r) << r.reason;
    EXPECT_EQ(get("s.ver"), expected);
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, expected.size()); // the last report is the whole file
}

} // namespace
} // namespace pm
