/*
 * Exercises the file layer, which takes Windows paths and works on a Linux tree: lookup in any
 * letter case, copying, listing, deleting, whole-file reads and writes, and the question whether a
 * file is in use. Each test gets a fresh folder that stands for drive C:, prepares it with host
 * calls, acts through plat and then looks at the host again. Failures that a privileged user would
 * not meet are injected through the fault scope. The in-use tests fork a child to hold or probe
 * locks, since record locks only conflict between processes.
 */
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/FileUse.h"

#include "kit/TestDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// All three write bits go, the same state that the read-only attribute of the Windows side is read
// from.
void makeReadOnly(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Sorted because the directory iterator gives no fixed order. Dot files are included, so a
// leftover temporary file shows up in the comparisons.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class FileSystem : public ::testing::Test {
protected:
    testkit::TestDir dir;
};

TEST_F(FileSystem, ExistenceAndSize) {
    dir.writeFile("Dir/file.bin", "12345");
    fs::create_symlink(dir.host("Dir"), dir.host("dirlink"));
    // The host names are Dir and file.bin; both parts are found although their case differs.
    EXPECT_TRUE(plat::fileExists("C:\\dir\\FILE.bin"));
    EXPECT_FALSE(plat::fileExists("C:\\Dir"));
    EXPECT_FALSE(plat::fileExists("C:\\Dir\\missing"));
    EXPECT_TRUE(plat::directoryExists("c:\\DIR"));
    // A link to a folder counts as a folder here, whereas the listing reports it as a link and not
    // as a directory.
    EXPECT_TRUE(plat::directoryExists("C:\\dirlink"));
    EXPECT_FALSE(plat::directoryExists("C:\\Dir\\file.bin"));
    EXPECT_FALSE(plat::directoryExists("\\\\server\\share"));
    EXPECT_EQ(plat::fileSize("C:\\Dir\\file.bin"), 5);
    // Size -1 stands for anything that is not a readable file, a folder included, so that 0
    // remains the size of an empty file.
    EXPECT_EQ(plat::fileSize("C:\\Dir"), -1);
    EXPECT_EQ(plat::fileSize("C:\\nothing"), -1);
}

TEST_F(FileSystem, CreatesDirectoriesReusingExistingOnesInAnyCase) {
    dir.writeFile("Data/x", "");
    EXPECT_TRUE(plat::createDirectories("C:\\DATA\\New\\Deeper"));
    EXPECT_TRUE(fs::is_directory(dir.host("Data/New/Deeper")));
    // DATA had to resolve to the existing Data. A second folder differing only in case would be
    // invisible or ambiguous to callers using Windows names.
    EXPECT_FALSE(fs::exists(dir.host("DATA")));
    EXPECT_TRUE(plat::createDirectories("C:\\Data\\New"));  // already there
    // x is a file, so nothing can be created below it.
    EXPECT_FALSE(plat::createDirectories("C:\\Data\\x\\below-a-file"));
    EXPECT_FALSE(plat::createDirectories("\\\\server\\share\\x"));
}

// Both copies write the target the same way; the kept copy (true) reads its source once.
class Copy : public FileSystem, public ::testing::WithParamInterface<bool> {
protected:
    bool copy(const std::string& from, const std::string& to, bool overwrite) {
        // The parameter picks the copy, so each test below runs once for each of the two
        // functions.
        return GetParam() ? plat::copyKeptFile(from, to, overwrite) : plat::copyFile(from, to, overwrite);
    }
};

TEST_P(Copy, OverwritesOnlyWhenAsked) {
    dir.writeFile("a.txt", "new");
    dir.writeFile("b.txt", "old");
    EXPECT_FALSE(copy("C:\\a.txt", "C:\\b.txt", false));
    EXPECT_EQ(dir.readFile("b.txt"), "old");
    // The target is named in another case and must replace b.txt; the name list at the end proves
    // that no B.TXT was made beside it.
    EXPECT_TRUE(copy("C:\\a.txt", "C:\\B.TXT", true));
    EXPECT_EQ(dir.readFile("b.txt"), "new");
    EXPECT_TRUE(copy("C:\\A.txt", "C:\\c.txt", false));
    EXPECT_EQ(dir.readFile("c.txt"), "new");
    // Also shows that no temporary file stays behind after a refused or a finished copy.
    EXPECT_EQ(namesIn(dir.host()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_P(Copy, KeepsContentTimeAndReadOnly) {
    std::string big(300000, '\0');
    // Because 7 is odd, the pattern runs through all 256 byte values, zero included, before it
    // repeats. The 300000 bytes hold 1171 full rounds and 224 bytes more, so a lost or shifted
    // block is noticed unless it is a multiple of 256.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    dir.writeFile("src.bin", big);
    makeReadOnly(dir.host("src.bin"));
    // Thirty hours back, so a copy stamped with the present time cannot pass by chance.
    const auto when = fs::last_write_time(dir.host("src.bin")) - std::chrono::hours(30);
    fs::last_write_time(dir.host("src.bin"), when);
    ASSERT_TRUE(copy("C:\\src.bin", "C:\\dst.bin", false));
    EXPECT_EQ(dir.readFile("dst.bin"), big);
    EXPECT_EQ(fs::last_write_time(dir.host("dst.bin")), when);
    // The target has to end up read-only although it was written a moment before, so the attribute
    // must not get in the way of writing the content.
    EXPECT_EQ(fs::status(dir.host("dst.bin")).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_P(Copy, FailedCopiesLeaveNoFile) {
    dir.writeFile("src", "data");
    dir.writeFile("ro/target", "keep");
    dir.writeFile("rodir/.keep", "");
    makeReadOnly(dir.host("ro/target"));
    makeReadOnly(dir.host("rodir"));
    fs::create_directory(dir.host("adir"));
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"C:\\missing", "C:\\out1"},     // no source
        {"C:\\adir", "C:\\out2"},        // a directory is no file
        {"C:\\src", "C:\\adir"},         // onto a directory
        {"C:\\src", "C:\\ro\\target"},   // onto a read-only file
        {"C:\\src", "C:\\rodir\\new"},   // into a directory we may not write (refused below)
        {"C:\\src", "C:\\nodir\\new"},   // into a missing directory
        {"C:\\src", "C:\\src"},          // onto itself
        {"C:\\src", "\\\\srv\\x\\new"},  // UNC
    };
    // A privileged user writes into any directory: the refusal comes from the fault seam.
    const plat::faults::Scope refused(
        {plat::faults::Op::Open, dir.host("rodir").string() + "/", false, 1, EACCES, true});
    // Overwriting is allowed in every case, so each refusal comes from the source, the target or
    // the folder and not from the flag.
    for (const auto& c : cases) EXPECT_FALSE(copy(c.from, c.to, true)) << c.from << " -> " << c.to;
    // The same names as before the copies: no out1 or out2, no half-written target and no
    // temporary file in any of the folders.
    EXPECT_EQ(namesIn(dir.host()), (std::vector<std::string>{"adir", "ro", "rodir", "src"}));
    EXPECT_EQ(namesIn(dir.host("ro")), std::vector<std::string>{"target"});
    EXPECT_EQ(namesIn(dir.host("rodir")), std::vector<std::string>{".keep"});
    EXPECT_TRUE(fs::is_empty(dir.host("adir")));
    EXPECT_EQ(dir.readFile("ro/target"), "keep");
    EXPECT_EQ(dir.readFile("src"), "data");
}

INSTANTIATE_TEST_SUITE_P(PlainAndKept, Copy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Kept") : std::string("Plain"); });

// The kept bytes of a source serve only while nothing changed it: a write, a replacement, a
// change of its attributes or its deletion is seen by the next copy, from this process or any
// other.
TEST_F(FileSystem, KeptCopyNoticesEveryChangeOfItsSource) {
    dir.writeFile("DEFA/t.adt", "first");
    ASSERT_TRUE(plat::copyKeptFile("C:\\DEFA\\t.adt", "C:\\a1", false));
    // Nothing changed since the first copy, so this one may be served from the kept bytes.
    ASSERT_TRUE(plat::copyKeptFile("C:\\DEFA\\t.adt", "C:\\a2", false));
    EXPECT_EQ(dir.readFile("a2"), "first");

    {  // written in place, same size
        // Opened with r+b, so the file is neither replaced nor cut: the same file with the same
        // five bytes of length. Comparing sizes alone would miss this change.
        std::FILE* f = std::fopen(dir.host("DEFA/t.adt").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputs("FIRST", f);
        std::fclose(f);
    }
    ASSERT_TRUE(plat::copyKeptFile("C:\\DEFA\\t.adt", "C:\\b", false));
    EXPECT_EQ(dir.readFile("b"), "FIRST");

    dir.writeFile("other", "replaced");  // replaced by another file renamed onto it
    // The rename puts a different file under the old name, without any write to the one whose
    // bytes were kept.
    fs::rename(dir.host("other"), dir.host("DEFA/t.adt"));
    ASSERT_TRUE(plat::copyKeptFile("C:\\DEFA\\t.adt", "C:\\c", false));
    EXPECT_EQ(dir.readFile("c"), "replaced");

    const auto when = fs::last_write_time(dir.host("DEFA/t.adt")) - std::chrono::hours(5);
    // The content stays the same; the copy must still carry the new time and mode and not those
    // remembered from the earlier read.
    fs::last_write_time(dir.host("DEFA/t.adt"), when);  // attributes only
    makeReadOnly(dir.host("DEFA/t.adt"));
    ASSERT_TRUE(plat::copyKeptFile("C:\\DEFA\\t.adt", "C:\\d", false));
    EXPECT_EQ(fs::last_write_time(dir.host("d")), when);
    EXPECT_EQ(fs::status(dir.host("d")).permissions() & fs::perms::owner_write, fs::perms::none);

    // The file that was read last lives on unchanged under OLD. Only a fresh look at the path
    // shows that the name now leads to another file.
    fs::rename(dir.host("DEFA"), dir.host("OLD"));  // the folder itself moved away
    dir.writeFile("DEFA/t.adt", "new folder");
    ASSERT_TRUE(plat::copyKeptFile("C:\\DEFA\\t.adt", "C:\\f", false));
    EXPECT_EQ(dir.readFile("f"), "new folder");

    fs::remove(dir.host("DEFA/t.adt"));
    // Kept bytes may not stand in for a source that is gone: the copy fails and creates no target.
    EXPECT_FALSE(plat::copyKeptFile("C:\\DEFA\\t.adt", "C:\\e", false));
    EXPECT_FALSE(fs::exists(dir.host("e")));
}

TEST_F(FileSystem, ListingIsSortedWithAttributesAndOnlyWindowsNames) {
    dir.writeFile("outside/secret", "s");
    dir.writeFile("list/b.txt", "123");
    // b.txt and B.txt are two files on the host, and the listing shows both although they are one
    // name on Windows.
    dir.writeFile("list/B.txt", "1");
    dir.writeFile("list/.hidden", "");
    dir.writeFile("list/ro.txt", "12");
    dir.writeFile("list/Sub/inner", "zzzz");
    makeReadOnly(dir.host("list/ro.txt"));
    fs::create_directory_symlink(dir.host("outside"), dir.host("list/link"));
    // Host names that cannot be Windows names never show up.
    for (const char* odd : {"a:b", "back\\slash", "ask?", "ctl\x01", "bad\xFF", "pipe|x"}) {
        // Each name has one thing that Windows forbids or that cannot be decoded: a reserved
        // character, a control character, or a byte that is not valid UTF-8.
        dir.writeFile(std::string("list/") + odd, "x");
    }
    // Opening a FIFO for reading waits for a writer, so a listing that opened its entries would
    // hang here.
    ASSERT_EQ(::mkfifo(dir.host("list/fifo").c_str(), 0600), 0);  // listed, never opened
    struct Expect {
        std::string name;
        bool dir, ro, hidden, link;
        std::uint64_t size;
    };
    // The order is by byte value: the dot first, then capitals, then small letters, so Sub stands
    // before b.txt. The folder and the link report size 0, whatever they hold.
    const Expect expected[] = {
        // clang-format off
        {".hidden", false, false, true, false, 0}, {"B.txt", false, false, false, false, 1},
        {"Sub", true, false, false, false, 0},     {"b.txt", false, false, false, false, 3},
        {"fifo", false, false, false, false, 0},   {"link", false, false, false, true, 0},
        {"ro.txt", false, true, false, false, 2},
        // clang-format on
    };
    // The same names in every detail; a lesser detail leaves the fields it does not look at empty.
    for (const plat::EntryDetail detail : {plat::EntryDetail::All, plat::EntryDetail::Kind, plat::EntryDetail::Name}) {
        const bool kinds = detail != plat::EntryDetail::Name;
        const bool all = detail == plat::EntryDetail::All;
        bool ok = false;
        const auto entries = plat::listDirectory("C:\\LIST", &ok, detail);
        ASSERT_TRUE(ok);
        // Stops the test on a wrong count, because the loop below indexes expected by the position
        // in entries.
        ASSERT_EQ(entries.size(), std::size(expected));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string what = entries[i].name + " detail " + std::to_string(static_cast<int>(detail));
            EXPECT_EQ(entries[i].name, expected[i].name);
            EXPECT_EQ(entries[i].isDirectory, kinds && expected[i].dir) << what;
            EXPECT_EQ(entries[i].isReadOnly, all && expected[i].ro) << what;
            // Hidden follows from the leading dot of the name, so it is filled in at every detail,
            // unlike the read-only flag and the size.
            EXPECT_EQ(entries[i].isHidden, expected[i].hidden) << what;
            EXPECT_EQ(entries[i].isLink, kinds && expected[i].link) << what;
            EXPECT_EQ(entries[i].size, all ? expected[i].size : 0) << what;
        }
    }
}

TEST_F(FileSystem, ListingOfWhatIsNoDirectoryFails) {
    dir.writeFile("file", "");
    ASSERT_EQ(::mkfifo(dir.host("fifo").c_str(), 0600), 0);  // must not block the listing
    for (const plat::EntryDetail detail : {plat::EntryDetail::All, plat::EntryDetail::Kind, plat::EntryDetail::Name}) {
        for (const char* p : {"C:\\missing", "C:\\file", "C:\\fifo", "\\\\srv\\share"}) {
            // Starts as true, so the check fails if the function leaves the flag alone. An empty
            // result by itself could also mean an empty folder.
            bool ok = true;
            EXPECT_TRUE(plat::listDirectory(p, &ok, detail).empty()) << p;
            EXPECT_FALSE(ok) << p;
        }
    }
}

TEST_F(FileSystem, DeleteRemovesFilesAndLinksButNeverTheirTargets) {
    dir.writeFile("target/keep", "k");
    dir.writeFile("plain", "");
    dir.writeFile("ro", "");
    makeReadOnly(dir.host("ro"));
    // One link leads to a folder and one to a file; deleting either must remove just the link.
    fs::create_directory_symlink(dir.host("target"), dir.host("dirlink"));
    fs::create_symlink(dir.host("target/keep"), dir.host("filelink"));
    EXPECT_TRUE(plat::deleteFile("C:\\PLAIN"));
    EXPECT_FALSE(plat::deleteFile("C:\\ro"));  // read-only files are refused, as on Windows
    // A real folder is refused, while the link to it further down is deleted like a file.
    EXPECT_FALSE(plat::deleteFile("C:\\target"));
    // Already deleted above: a missing file is a failure and not a silent success.
    EXPECT_FALSE(plat::deleteFile("C:\\plain"));
    EXPECT_TRUE(plat::deleteFile("C:\\dirlink"));
    EXPECT_TRUE(plat::deleteFile("C:\\filelink"));
    EXPECT_EQ(namesIn(dir.host()), (std::vector<std::string>{"ro", "target"}));
    EXPECT_EQ(dir.readFile("target/keep"), "k");
    // The way to delete a read-only file takes two steps: clear the attribute, then delete.
    EXPECT_TRUE(plat::clearReadOnly("C:\\ro"));
    EXPECT_TRUE(plat::deleteFile("C:\\ro"));
}

TEST_F(FileSystem, ClearReadOnlyNeverTouchesALinkTarget) {
    dir.writeFile("target", "");
    makeReadOnly(dir.host("target"));
    fs::create_symlink(dir.host("target"), dir.host("link"));
    // Reports success for the link but changes nothing behind it. A plain chmod follows links and
    // would have made the target writable.
    EXPECT_TRUE(plat::clearReadOnly("C:\\link"));
    EXPECT_EQ(fs::status(dir.host("target")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_FALSE(plat::clearReadOnly("C:\\missing"));
}

TEST_F(FileSystem, RemovesOnlyEmptyDirectories) {
    dir.writeFile("full/x", "");
    fs::create_directory(dir.host("Empty"));
    fs::create_directory_symlink(dir.host("full"), dir.host("link"));
    EXPECT_FALSE(plat::removeEmptyDirectory("C:\\full"));
    // A link to a folder is not a folder to this call, so it stays; deleteFile is the one that
    // removes it.
    EXPECT_FALSE(plat::removeEmptyDirectory("C:\\link"));
    EXPECT_TRUE(plat::removeEmptyDirectory("C:\\empty"));
    EXPECT_EQ(namesIn(dir.host()), (std::vector<std::string>{"full", "link"}));
}

TEST_F(FileSystem, WholeFileReadAndWrite) {
    // The length is given because the text has a zero byte as its second character, where the
    // constructor without a length would stop. Zero, CR LF and 0xFF must all come back
    // untranslated.
    const std::string bytes("a\0b\r\n\xFF", 6);
    EXPECT_TRUE(plat::writeFileBytes("C:\\f.bin", bytes));
    std::string back;
    EXPECT_TRUE(plat::readFileBytes("C:\\F.BIN", back));
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(plat::writeFileBytes("C:\\f.bin", "short"));
    // The shorter content replaces the longer one completely, with no old bytes left at the end.
    EXPECT_EQ(dir.readFile("f.bin"), "short");
    makeReadOnly(dir.host("f.bin"));
    EXPECT_FALSE(plat::writeFileBytes("C:\\f.bin", "changed"));
    EXPECT_EQ(dir.readFile("f.bin"), "short");
    EXPECT_FALSE(plat::writeFileBytes("C:\\nodir\\f.bin", "x"));
    EXPECT_FALSE(plat::readFileBytes("C:\\missing", back));
    // The buffer still held the six bytes of the earlier read, so a failed read has to clear it.
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(plat::readFileBytes("C:\\nodir", back));
    // Neither the missing folder nor a temporary file was created by the refused writes.
    EXPECT_EQ(namesIn(dir.host()), std::vector<std::string>{"f.bin"});
}

TEST_F(FileSystem, FileInUse) {
    dir.writeFile("free", "x");
    dir.writeFile("ro", "x");
    makeReadOnly(dir.host("ro"));
    fs::create_directory(dir.host("folder"));
    EXPECT_FALSE(plat::isFileInUse("C:\\free"));
    EXPECT_FALSE(plat::isFileInUse("C:\\missing"));
    EXPECT_FALSE(plat::isFileInUse("C:\\folder"));
    // In use here means that another program could not open the file for writing, so a read-only
    // file counts although nobody holds it.
    EXPECT_TRUE(plat::isFileInUse("C:\\ro"));
    // A lock on another open description of the same process counts too (the engine's own files).
    const int fd = ::open(dir.host("free").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // flock belongs to the open description and not to the process. The check opens the file anew,
    // so it meets this lock even though the same process holds it.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_TRUE(plat::isFileInUse("C:\\FREE"));
    ::close(fd);
    // Closing the only descriptor of that description released the lock.
    EXPECT_FALSE(plat::isFileInUse("C:\\free"));
}

// SQLite guards its files with POSIX record locks, which a process loses on closing any
// descriptor of the file. The in-use test must not take them away from the engine.
TEST_F(FileSystem, FileInUseKeepsThisProcesssRecordLocks) {
    dir.writeFile("uccom.add", "x");
    const std::string host = dir.host("uccom.add").string();
    const int fd = ::open(host.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Zeroed, so start and length are 0, and a length of 0 means up to the end of the file however
    // far it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    EXPECT_FALSE(plat::isFileInUse("C:\\uccom.add"));  // no whole-file lock: free for another program

    // Another process still finds the record lock in place.
    const pid_t child = ::fork();
    // A child does not inherit record locks, so its own attempt runs against the lock of the
    // parent. The parent could not test this itself, as its own locks never conflict with each
    // other.
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int cfd = ::open(host.c_str(), O_RDWR);
        // The child asks for the same whole-file write lock without waiting. Being refused is the
        // good outcome and gives exit code 0; a lock that was granted, or a failed open, gives 1.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        ::_exit(cfd >= 0 && ::fcntl(cfd, F_SETLK, &probe) != 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the record lock was lost";

    // Now a whole-file lock is added on the same descriptor, and the answer turns from free to in
    // use.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_TRUE(plat::isFileInUse("C:\\uccom.add"));
    ::close(fd);
}

TEST_F(FileSystem, FileInUseByAnotherProcess) {
    dir.writeFile("held.adt", "x");
    const std::string host = dir.host("held.adt").string();
    // The pipe carries one byte from the child once it has tried to take its lock, so the parent
    // does not check too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(host.c_str(), O_RDONLY);
        // The result is sent as a letter, because a failed check inside the child would not reach
        // the report of the parent. The child then sleeps and keeps the lock until it is killed.
        const char c = (fd >= 0 && ::flock(fd, LOCK_SH) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the child has written. The parent closed its own write end first, so a child
    // that died early ends the read with 0 and not in a hang.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(c, 'y');
    EXPECT_TRUE(plat::isFileInUse("C:\\held.adt"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Asked only after waitpid, when the child is gone and the system has dropped its lock.
    EXPECT_FALSE(plat::isFileInUse("C:\\held.adt"));
}

// What stands in the way tells its kind: a refused open its errno, the read-only attribute its
// own (a privileged user passes both modes: the refusals come from the fault seam).
TEST_F(FileSystem, FileUseTellsWhyTheFileCannotBeOpenedForWriting) {
    dir.writeFile("ro", "x");
    makeReadOnly(dir.host("ro"));
    // Comes from the file's mode, with no fault injected, and has a kind of its own apart from a
    // refused open.
    EXPECT_EQ(plat::fileUse("C:\\ro").kind, plat::FileUseKind::ReadOnly);
    dir.writeFile("f", "x");
    EXPECT_EQ(plat::fileUse("C:\\f").kind, plat::FileUseKind::Free);
    const struct {
        int error;
        plat::FileUseKind kind;
    } cases[] = {
        {EACCES, plat::FileUseKind::NotPermitted},
        {EPERM, plat::FileUseKind::NotPermitted},
        {EROFS, plat::FileUseKind::ReadOnlyFileSystem},
        {EIO, plat::FileUseKind::NotOpenable},
    };
    for (const auto& c : cases) {
        // The fault lasts for one round of the loop, so each error is tried alone. It has to hold
        // for two calls, fileUse and isFileInUse.
        const plat::faults::Scope refused({plat::faults::Op::Open, "/f", true, 1, c.error, true});
        const plat::FileUse use = plat::fileUse("C:\\f");
        EXPECT_EQ(use.kind, c.kind) << c.error;
        // The errno is passed on beside the kind, since EACCES and EPERM share one kind and could
        // not be told apart otherwise.
        EXPECT_EQ(use.error, c.error);
        // The yes-or-no question answers yes to every one of these kinds, also where no other
        // program holds the file.
        EXPECT_TRUE(plat::isFileInUse("C:\\f")) << c.error;
    }
}

// A record lock another process holds on part of the file (as SQLite takes them) counts, also
// while this process has the file open and holds record locks of its own there, which do not.
TEST_F(FileSystem, FileInUseByAnotherProcesssRecordLock) {
    dir.writeFile("uccom.add", "x");
    const std::string host = dir.host("uccom.add").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(host.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        // Locks 510 bytes far beyond the end of the one-byte file, which record locks allow. A
        // check that looked only at the bytes the file really has would miss it.
        lock.l_start = 0x40000000 + 2;
        lock.l_len = 510;
        const char c = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // Without the child's lock the rest would prove nothing, so the test stops here.
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(plat::fileUse("C:\\uccom.add").kind, plat::FileUseKind::Locked);

    // Our own record locks, before and after the other's range, and the file open here.
    const int fd = ::open(host.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // One byte at 0 and one at 0x40000000, two below the first byte the child holds. Neither
    // overlaps that range, so both locks are granted.
    for (const off_t start : {off_t(0), off_t(0x40000000)}) {
        struct flock own {};
        own.l_type = F_RDLCK;
        own.l_whence = SEEK_SET;
        own.l_start = start;
        own.l_len = 1;
        ASSERT_EQ(::fcntl(fd, F_SETLK, &own), 0);
    }
    // Locks of its own on the file must not hide the lock of the other process.
    EXPECT_EQ(plat::fileUse("C:\\uccom.add").kind, plat::FileUseKind::Locked);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The descriptor is still open and its two locks were never released by this test, yet the
    // file is free: what this process holds does not count.
    EXPECT_EQ(plat::fileUse("C:\\uccom.add").kind, plat::FileUseKind::Free);
    ::close(fd);
}

}  // namespace
