// The door of the engine's files: what SQLite opens, probes and deletes by itself is reached by
// no-follow folder handles, only as a regular file, never through a link or a mount point, and
// never for writing in a read-only tree.
#include "platform/FileDoor.h"
#include "platform/FileSystem.h"
#include "platform/NoFollow.h"

#include "kit/TestDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Lays out a table inside the data root and a secret beside it, outside the root. Each test plants
// a link, a mount or a folder between the two and checks that the secret side stays as it was.
class FileDoor : public ::testing::Test {
protected:
    void SetUp() override {
        dir.writeFile("DATA/DB/t.adt", "table");
        dir.writeFile("OUT/secret.txt", "secret");
        plat::setDataRoot(dir.win("DATA"));
    }
    void TearDown() override { plat::setDataRoot(""); }
    // The door takes host paths. The test folder's own path is made canonical, so that a link met
    // on the way is one the test has planted and not one above the folder.
    std::string path(const std::string& rel) const { return fs::weakly_canonical(dir.host()).string() + "/" + rel; }
    // errno of a refused open, 0 when it opened.
    int openError(const std::string& rel, int flags) const {
        const int fd = plat::door::open(path(rel).c_str(), flags, 0644);
        // errno is read before any other call can overwrite it.
        if (fd < 0) return errno;
        ::close(fd);
        return 0;
    }
    testkit::TestDir dir;
};

// One row of the open test: arrange changes the prepared tree first, then rel is opened with flags
// and must end with error.
struct OpenCase {
    const char* name;
    void (*arrange)(const testkit::TestDir&);
    const char* rel;
    int flags;
    int error;  // 0: opens
};

// GoogleTest finds this by its name and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

// Journals are opened with O_CREAT where a link could lead a new file out of the tree. The FIFO is
// opened for reading, which would block in a plain open until a writer came; here ENXIO has to
// come back at once. A folder under the journal's name gives EISDIR, while DATA/DB itself opens
// read-only without O_NOFOLLOW.
const OpenCase kOpenCases[] = {
    {"RegularFile", [](const auto&) {}, "DATA/DB/t.adt", O_RDWR | O_NOFOLLOW, 0},
    {"NewJournal", [](const auto&) {}, "DATA/DB/t.adt-journal", O_RDWR | O_CREAT | O_NOFOLLOW, 0},
    {"JournalIsALink",
     [](const auto& d) { fs::create_symlink(d.host("OUT/secret.txt"), d.host("DATA/DB/t.adt-journal")); },
     "DATA/DB/t.adt-journal", O_RDWR | O_CREAT | O_NOFOLLOW, ELOOP},
    {"JournalIsAFifo", [](const auto& d) { ASSERT_EQ(::mkfifo(d.host("DATA/DB/t.adt-journal").c_str(), 0600), 0); },
     "DATA/DB/t.adt-journal", O_RDONLY | O_NOFOLLOW, ENXIO},
    {"JournalIsAFolder", [](const auto& d) { fs::create_directory(d.host("DATA/DB/t.adt-journal")); },
     "DATA/DB/t.adt-journal", O_RDONLY | O_NOFOLLOW, EISDIR},
    {"FolderForItsSync", [](const auto&) {}, "DATA/DB", O_RDONLY, 0},
    {"FolderOnTheWayIsALink",
     [](const auto& d) {
         // The last name is an ordinary one here and the link sits one level higher. O_NOFOLLOW
         // alone guards only the last part of a path, so this case needs the check on every folder
         // along the way.
         fs::rename(d.host("DATA/DB"), d.host("OUT/DB"));
         fs::create_directory_symlink(d.host("OUT/DB"), d.host("DATA/DB"));
     },
     "DATA/DB/t.adt-journal", O_RDWR | O_CREAT | O_NOFOLLOW, ELOOP},
};

class FileDoorOpen : public FileDoor, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(FileDoorOpen, OpensOnlyWhatItMay) {
    const OpenCase& c = GetParam();
    c.arrange(dir);
    EXPECT_EQ(openError(c.rel, c.flags), c.error);
    if (c.error != 0) {
        // Taking the refusal also belongs to the check: errno alone would leave the message to the
        // user without a reason.
        EXPECT_FALSE(plat::door::takeRefusal().empty()) << "a refusal without words for the message";
    }
    EXPECT_EQ(dir.readFile("OUT/secret.txt"), "secret");
    // This file would appear if the journal had been created through the linked folder.
    EXPECT_FALSE(fs::exists(dir.host("OUT/DB/t.adt-journal")));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileDoorOpen, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileDoor, DeletesOnlyRegularFilesAndNeverThroughALink) {
    fs::create_symlink(dir.host("OUT/secret.txt"), dir.host("DATA/DB/t.adt-journal"));
    EXPECT_NE(plat::door::unlink(path("DATA/DB/t.adt-journal").c_str()), 0);
    // Neither the link nor its target may go: the refusal leaves both in place.
    EXPECT_TRUE(fs::is_symlink(dir.host("DATA/DB/t.adt-journal")));
    EXPECT_EQ(dir.readFile("OUT/secret.txt"), "secret");
    fs::remove(dir.host("DATA/DB/t.adt-journal"));
    dir.writeFile("DATA/DB/t.adt-journal", "j");
    // The same name is deleted once a regular file stands there, so the refusal above was due to
    // the link and not to the name.
    EXPECT_EQ(plat::door::unlink(path("DATA/DB/t.adt-journal").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir.host("DATA/DB/t.adt-journal")));
}

TEST_F(FileDoor, StatLooksAtTheNameItself) {
    fs::create_symlink(dir.host("OUT/secret.txt"), dir.host("DATA/DB/t.adt-journal"));
    struct stat st {};
    // The call succeeds on a link and reports the link, as lstat does; following it would show a
    // regular file.
    ASSERT_EQ(plat::door::stat(path("DATA/DB/t.adt-journal").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(FileDoor, AReadOnlyTreeOpensForReadingOnlyButForTheOneWritableTable) {
    dir.writeFile("DATA/DB/t.adi", "index");
    dir.writeFile("DATA/DB/u.adt", "other");
    // The tree is read-only as long as this object lives, and it is named by its Windows path,
    // unlike the scope below, which takes a host path.
    const plat::door::ReadOnlyTree old(dir.win("DATA/DB"));
    EXPECT_EQ(openError("DATA/DB/t.adt", O_RDWR | O_NOFOLLOW), EACCES);
    EXPECT_EQ(openError("DATA/DB/t.adt-journal", O_RDWR | O_CREAT | O_NOFOLLOW), EACCES);
    EXPECT_EQ(openError("DATA/DB/t.adt", O_RDONLY | O_NOFOLLOW), 0);
    // Written by the test kit directly and not through the door, so the read-only tree does not
    // stop it.
    dir.writeFile("DATA/DB/x.adt-journal", "j");
    EXPECT_NE(plat::door::unlink(path("DATA/DB/x.adt-journal").c_str()), 0);
    EXPECT_TRUE(fs::exists(dir.host("DATA/DB/x.adt-journal")));
    {
        // The path has no extension: DATA/DB/t opens up t.adt, t.adi and t.adt-journal, while
        // u.adt in the same folder stays refused.
        const plat::door::WritableFileScope rebuild(path("DATA/DB/t"));
        EXPECT_EQ(openError("DATA/DB/t.adt", O_RDWR | O_NOFOLLOW), 0);
        EXPECT_EQ(openError("DATA/DB/t.adi", O_RDWR | O_NOFOLLOW), 0);
        EXPECT_EQ(openError("DATA/DB/t.adt-journal", O_RDWR | O_CREAT | O_NOFOLLOW), 0);
        EXPECT_EQ(openError("DATA/DB/u.adt", O_RDWR | O_NOFOLLOW), EACCES);
    }
    // The end of the block ended the exception, and the tree is read-only again for the same
    // table.
    EXPECT_EQ(openError("DATA/DB/t.adt", O_RDWR | O_NOFOLLOW), EACCES);
}

// A folder of the data tree that is a mount point (here a bind mount, which keeps the device) is
// crossed neither by the door nor by a write.
TEST_F(FileDoor, AMountPointBelowTheDataRootIsRefusedLikeALink) {
    dir.writeFile("OUT/M/t.adt", "mounted");
    fs::create_directories(dir.host("DATA/M"));
    if (::mount(dir.host("OUT/M").c_str(), dir.host("DATA/M").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here (needs root)";
    // Unmounts on every way out of the test, also after a failed check. As a local it is destroyed
    // before the fixture's folder, so the clean-up of that folder does not reach into the mounted
    // one.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dir.host("DATA/M").string()};
    EXPECT_EQ(openError("DATA/M/t.adt-journal", O_RDWR | O_CREAT | O_NOFOLLOW), ELOOP);
    EXPECT_FALSE(plat::writeFileBytes(dir.win("DATA/M/new.txt"), "x"));
    // The message names the mount point in Slovak, so the user learns why the write was refused.
    EXPECT_NE(plat::lastFileError().find("bod pripojenia"), std::string::npos) << plat::lastFileError();
    // The bind mount shows OUT/M, so a file that got through would turn up there.
    EXPECT_FALSE(fs::exists(dir.host("OUT/M/t.adt-journal")));
    EXPECT_FALSE(fs::exists(dir.host("OUT/M/new.txt")));
}

}  // namespace
