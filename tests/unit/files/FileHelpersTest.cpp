/*
 * Checks path helpers on plain strings, and size, deletion, lock and marker helpers on real files
 * in a test directory. The disk tests build their trees through host paths but call the helpers
 * with Windows paths, where drive C: is the test directory and letter case does not matter.
 * Afterwards they look at the disk again through host paths, so a wrong tree shows even when the
 * returned value is right.
 */
#include "kit/TestDir.h"
#include "platform/FaultInjection.h"
#include "uFunkcie.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Takes the write bit from owner, group and others and leaves the other bits as they are.
void makeReadOnly(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Lists relative paths, sorted because directory iteration has no fixed order. Symbolic links are
// listed but not followed, so a link that a deletion left behind shows up as an entry.
std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        out.push_back(it->path().lexically_relative(root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FileHelpers, StripExt) {
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\DATA\\x.y\\ucico", "D:\\DATA\\x"},
        {"ucico.ini", "ucico"},
        {"ucico", ""},
        {".ini", ""},
        {"a.b.c", "a.b"},
        {"", ""},
        {"x.", "x"},
        {"C:\\ROK-2013\\ucicorok.add", "C:\\ROK-2013\\ucicorok"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(fStripExt(in), out) << in;
}

TEST(FileHelpers, IncludeBackslash) {
    // Only a single ASCII letter is taken for a drive and gets ":\"; "1" and "Č" get just the
    // backslash. "C:" stays as it is, and so does an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"C", "C:\\"},
        {"z", "z:\\"},
        {"C:", "C:"},
        {"D:\\DATA\\", "D:\\DATA\\"},
        {"D:\\DATA", "D:\\DATA\\"},
        {"", ""},
        {"1", "1\\"},
        {"Č", "Č\\"},
        {"ab", "ab\\"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(fIncludeBackslash(in), out) << in;
}

class FileHelpersOnDisk : public ::testing::Test {
protected:
    testkit::TestDir dir;
};

TEST_F(FileHelpersOnDisk, DirSize) {
    dir.writeFile("d/a.bin", std::string(100, 'a'));
    dir.writeFile("d/Sub/b.bin", std::string(20, 'b'));
    dir.writeFile("d/Sub/Deeper/c.bin", std::string(3, 'c'));
    dir.writeFile("d/.hidden/h.bin", std::string(1000, 'h'));  // a "." folder is not entered
    dir.writeFile("d/.dotfile", std::string(7, 'x'));          // but a "." file is counted
    dir.writeFile("outside/big.bin", std::string(5000, 'o'));
    // Following either link would add the 5000 bytes of big.bin to the sums below.
    fs::create_directory_symlink(dir.host("outside"), dir.host("d/Sub/link"));
    fs::create_symlink(dir.host("outside/big.bin"), dir.host("d/filelink"));
    dir.writeFile("empty/e1", "");
    fs::create_directories(dir.host("empty/s1/s2"));
    struct Case {
        const char* path;
        bool recursive;
        std::uint64_t size;
    };
    // For "d" alone: 100 (a.bin) + 7 (.dotfile) = 107. With subfolders: 107 + 20 + 3 = 130, and
    // "Sub" by itself gives 23. A missing folder, an empty path and a path to a file all give 0.
    const Case cases[] = {
        {"C:\\d", false, 107},    {"C:\\d\\", true, 130}, {"c:\\D\\sub", true, 23},  {"C:\\empty", true, 0},
        {"C:\\missing", true, 0}, {"", true, 0},          {"C:\\d\\a.bin", true, 0},
    };
    ASSERT_EQ(::mkfifo(dir.host("d/Sub/fifo").c_str(), 0600), 0);  // holds no bytes, never opened
    for (const auto& c : cases) {
        EXPECT_EQ(fDirSize(c.path, c.recursive), c.size) << c.path << " " << c.recursive;
        // Asked only whether there is as much as some amount: the count stops there.
        for (const std::uint64_t enough : {std::uint64_t(1), c.size, c.size + 1}) {
            // For size 130, an amount of 1 may give anything from 1 to 130, 130 must give 130, and
            // 131 is never reached, so the full 130 comes back.
            const std::uint64_t got = fDirSize(c.path, c.recursive, enough);
            if (c.size >= enough) EXPECT_GE(got, enough) << c.path << " " << c.recursive << " enough " << enough;
            else EXPECT_EQ(got, c.size) << c.path << " " << c.recursive << " enough " << enough;
            EXPECT_LE(got, c.size) << c.path << " " << c.recursive << " enough " << enough;
        }
    }
}

TEST_F(FileHelpersOnDisk, DirSizeCountsBeyondFourGibibytes) {
    // Sparse files: big sizes without big disks.
    for (const char* name : {"big/one", "big/sub/two"}) {
        fs::create_directories(dir.host(name).parent_path());
        dir.writeFile(name, "");
        fs::resize_file(dir.host(name), 3ull << 30);
    }
    // Two files of 3 GiB make 6 GiB; a 32-bit sum would wrap round to 2 GiB.
    EXPECT_EQ(fDirSize("C:\\big", true), 6ull << 30);
}

TEST_F(FileHelpersOnDisk, DeleteDirRemovesTheTreeButNeverALinkTarget) {
    dir.writeFile("outside/keep.txt", "k");
    dir.writeFile("tree/a.txt", "a");
    dir.writeFile("tree/ro.txt", "r");
    dir.writeFile("tree/Sub/b.txt", "b");
    dir.writeFile("tree/Sub/Deep/c.txt", "c");
    makeReadOnly(dir.host("tree/ro.txt"));
    makeReadOnly(dir.host("tree/Sub/b.txt"));
    fs::create_directory_symlink(dir.host("outside"), dir.host("tree/Sub/dirlink"));
    fs::create_symlink(dir.host("outside/keep.txt"), dir.host("tree/filelink"));

    EXPECT_TRUE(fDeleteDir("C:\\TREE", false));  // files go, directories stay
    // Both links are gone too: they count as files here, even the one that points to a folder.
    EXPECT_EQ(treeOf(dir.host("tree")), (std::vector<std::string>{"Sub", "Sub/Deep"}));
    dir.writeFile("tree/Sub/again.txt", "x");
    EXPECT_TRUE(fDeleteDir("C:\\tree\\", true));
    EXPECT_FALSE(fs::exists(dir.host("tree")));
    EXPECT_EQ(treeOf(dir.host("outside")), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(dir.readFile("outside/keep.txt"), "k");
    EXPECT_FALSE(fDeleteDir("C:\\tree", true));  // gone: nothing to delete
}

TEST_F(FileHelpersOnDisk, DeleteDirLeavesDotNamesAndGoesOnAfterThem) {
    dir.writeFile("tree/a/.keep", "");
    dir.writeFile("tree/a/x.txt", "");
    dir.writeFile("tree/b/.git/config", "");
    dir.writeFile("tree/c/y.txt", "");
    dir.writeFile("tree/z.txt", "");
    EXPECT_FALSE(fDeleteDir("C:\\tree", true));
    // "c" and z.txt are gone, while "a" and "b" stay because each still holds a dot name. Anything
    // left makes the result false.
    EXPECT_EQ(treeOf(dir.host("tree")), (std::vector<std::string>{"a", "a/.keep", "b", "b/.git", "b/.git/config"}));
}

TEST_F(FileHelpersOnDisk, DeleteDirNeverRemovesAWholeDrive) {
    dir.writeFile("x/f.txt", "");
    dir.writeFile("x/Sub/g.txt", "");
    // X: is the folder "x" inside C:, so its root can be looked at like any other folder.
    setenv("UCTO_DRIVES", ("C=" + dir.host().string() + ";X=" + dir.host("x").string()).c_str(), 1);
    for (const char* drive : {"X:", "x:\\"}) {
        // The root that stays does not count as something left over: the result is true once the
        // drive is empty.
        EXPECT_TRUE(fDeleteDir(drive, true)) << drive;
        EXPECT_TRUE(fs::is_directory(dir.host("x"))) << drive;
        EXPECT_TRUE(fs::is_empty(dir.host("x"))) << drive;
        // Gives the second spelling of the drive something to delete.
        dir.writeFile("x/f.txt", "");
    }
}

TEST_F(FileHelpersOnDisk, DeleteDirReportsWhatCouldNotBeDeleted) {
    dir.writeFile("tree/locked/f.txt", "");
    dir.writeFile("tree/open/g.txt", "");
    // Nothing inside "locked" may be deleted (the fault seam refuses, also to a privileged user).
    const plat::faults::Scope locked(
        {plat::faults::Op::Delete, dir.host("tree/locked").string() + "/", false, 1, EACCES, true});
    EXPECT_FALSE(fDeleteDir("C:\\tree", true));
    // "open" is deleted although "locked" fails, so one refusal does not end the walk.
    EXPECT_EQ(treeOf(dir.host("tree")), (std::vector<std::string>{"locked", "locked/f.txt"}));
}

TEST_F(FileHelpersOnDisk, FileInUse) {
    dir.writeFile("uccom.add", "x");
    dir.writeFile("ro.add", "x");
    makeReadOnly(dir.host("ro.add"));
    fs::create_directory(dir.host("dir.add"));
    EXPECT_FALSE(fFileInUse("C:\\UCCOM.ADD"));
    // A file that cannot be written counts as in use, even when no process has it open; a missing
    // file or a folder does not.
    EXPECT_TRUE(fFileInUse("C:\\ro.add"));
    EXPECT_FALSE(fFileInUse("C:\\missing.add"));
    EXPECT_FALSE(fFileInUse("C:\\dir.add"));

    // Through this pipe the child says that it holds the lock; without it the check could run
    // before the lock is taken.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string host = dir.host("uccom.add").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(host.c_str(), O_RDWR);
        const char c = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // Waits for the child's byte. The parent has closed its own write end, so a child that dies
    // early gives end of file and a failed assertion, not a hang.
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'y');
    EXPECT_TRUE(fFileInUse("C:\\uccom.add"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The lock goes when the killed child's descriptor is closed, and waitpid makes sure that has
    // happened.
    EXPECT_FALSE(fFileInUse("C:\\uccom.add"));
}

TEST_F(FileHelpersOnDisk, IndXPMarker) {
    fs::create_directory(dir.host("DATA"));
    pDeleteIndXP("C:\\DATA");
    EXPECT_FALSE(fs::exists(dir.host("DATA/ucto-ver.inf")));  // never created by a delete

    // Version 5 writes IndXP=1; version 6, or no setting at all, writes 0.
    setenv("UCTO_WINVER", "5", 1);
    EXPECT_TRUE(pWriteIndXP("C:\\DATA"));
    EXPECT_EQ(dir.readFile("DATA/ucto-ver.inf"), "[OPTIONS]\r\nIndXP=1\r\n");
    dir.writeFile("DATA/ucto-ver.inf", "[OPTIONS]\r\nVer=1.5\r\nIndXP=1\r\nPost=x\r\n[Other]\r\nIndXP=7\r\n");
    setenv("UCTO_WINVER", "6", 1);
    EXPECT_TRUE(pWriteIndXP("C:\\data"));
    // Only the value in [OPTIONS] changes, in its place; the key of the same name in [Other] keeps
    // its 7.
    EXPECT_EQ(dir.readFile("DATA/ucto-ver.inf"), "[OPTIONS]\r\nVer=1.5\r\nIndXP=0\r\nPost=x\r\n[Other]\r\nIndXP=7\r\n");
    pDeleteIndXP("C:\\DATA");
    EXPECT_EQ(dir.readFile("DATA/ucto-ver.inf"), "[OPTIONS]\r\nVer=1.5\r\nPost=x\r\n[Other]\r\nIndXP=7\r\n");
    unsetenv("UCTO_WINVER");
    EXPECT_TRUE(pWriteIndXP("C:\\DATA"));
    // A missing key is added at the end of [OPTIONS], not at the end of the file, where it would
    // fall into [Other].
    EXPECT_EQ(dir.readFile("DATA/ucto-ver.inf"), "[OPTIONS]\r\nVer=1.5\r\nPost=x\r\nIndXP=0\r\n[Other]\r\nIndXP=7\r\n");
}

}  // namespace
