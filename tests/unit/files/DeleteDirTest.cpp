// "Vymazať údaje" and the emptiness check of the new data version on trees that a person or
// another file system put there: hidden entries, 25,000 nested folders (with a handful of open
// handles), and mount points, which no walk enters.
#include "FileUtils.h"
#include "kit/TestDir.h"
#include "platform/FileSystem.h"
#include "platform/NoFollow.h"
#include "uFunkcie.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// As deep as a tree a person left behind was found; a walk with a handle per level needs 25,000.
constexpr int kDeep = 25000;
// Deep enough for a limit of 64 handles (and quicker to make and remove).
constexpr int kDeeperThanTheHandles = 3000;

// depth nested folders "d" below root, made one level at a time (the whole path is far too long
// for one call).
void makeNestedFolders(const fs::path& root, int depth) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0) << i;
        fd = next;
    }
    ::close(fd);
}

// Lowers the limit of open descriptors for one scope: a walk that holds one per level fails.
class FewHandles {
public:
    explicit FewHandles(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        struct rlimit low = old_;
        low.rlim_cur = limit;
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~FewHandles() { ::setrlimit(RLIMIT_NOFILE, &old_); }

private:
    struct rlimit old_ {};
};

class DeleteDir : public ::testing::Test {
protected:
    testkit::TestDir dir;
    ~DeleteDir() override { plat::setDataRoot(""); }
};

// What a person leaves in the new data: hidden files and folders of a file manager, names no
// Windows folder can hold, deep empty trees. All of it goes; with few handles open.
TEST_F(DeleteDir, EverythingClearsWhatAPersonLeftAtAnyDepth) {
    dir.writeFile("DATA/UCTO-D15/.directory", "[Desktop Entry]");
    dir.writeFile("DATA/UCTO-D15/00305324/.git/config", "x");
    dir.writeFile("DATA/UCTO-D15/00305324/ucico.add", "db");
    dir.writeFile("DATA/UCTO-D15/00305324/a:b", "x");
    makeNestedFolders(dir.host("DATA/UCTO-D15/00305324"), kDeep);
    plat::setDataRoot(dir.win("DATA"));
    // The emptiness check of a run meets the same tree: only empty folders there count as empty.
    EXPECT_FALSE(plat::isEmptyTree(dir.win("DATA\\UCTO-D15")));
    {
        FewHandles few(64);
        EXPECT_TRUE(fDeleteDir(dir.win("DATA\\UCTO-D15"), true, true));
    }
    EXPECT_FALSE(fs::exists(dir.host("DATA/UCTO-D15")));
}

TEST_F(DeleteDir, DeepEmptyTreeCountsAsEmpty) {
    fs::create_directories(dir.host("DATA/UCTO-D15"));
    makeNestedFolders(dir.host("DATA/UCTO-D15"), kDeeperThanTheHandles);
    FewHandles few(64);
    EXPECT_TRUE(plat::isEmptyTree(dir.win("DATA\\UCTO-D15")));
    // Without Everything the walk is as deep, and the files go while the folders stay.
    EXPECT_TRUE(fDeleteDir(dir.win("DATA\\UCTO-D15"), false));
    EXPECT_TRUE(fs::exists(dir.host("DATA/UCTO-D15/d/d/d")));
    EXPECT_TRUE(fDeleteDir(dir.win("DATA\\UCTO-D15"), true));  // a tree too deep for the test's own clean-up
    EXPECT_FALSE(fs::exists(dir.host("DATA/UCTO-D15")));
}

// A bind mount of the old data inside the new data version: nothing of the old data is deleted,
// the mount point stays, the result says that something was left, and the new data do not
// count as empty. The new data folder itself a mount point: nothing is deleted at all.
TEST_F(DeleteDir, MountPointsAreNeverEntered) {
    dir.writeFile("DATA/UCTO-D14/COMMON/uccom.add", "old");
    dir.writeFile("DATA/UCTO-D15/COMMON/uccom.add", "new");
    fs::create_directories(dir.host("DATA/UCTO-D15/00305324/ROK-2016"));
    fs::create_directories(dir.host("DATA/OTHER"));
    if (::mount(dir.host("DATA/UCTO-D14").c_str(), dir.host("DATA/UCTO-D15/00305324/ROK-2016").c_str(), nullptr,
                MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here (needs root)";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dir.host("DATA/UCTO-D15/00305324/ROK-2016").string()};
    plat::setDataRoot(dir.win("DATA"));
    EXPECT_EQ(plat::borderOf(dir.win("DATA\\UCTO-D15\\00305324\\ROK-2016")), plat::Border::MountPoint);
    EXPECT_EQ(plat::borderOf(dir.win("DATA\\UCTO-D15\\00305324")), plat::Border::None);

    fs::remove(dir.host("DATA/UCTO-D15/COMMON/uccom.add"));
    EXPECT_FALSE(plat::isEmptyTree(dir.win("DATA\\UCTO-D15")));  // empty but for the mount point
    for (const bool everything : {false, true}) {
        dir.writeFile("DATA/UCTO-D15/COMMON/uccom.add", "new");
        EXPECT_FALSE(fDeleteDir(dir.win("DATA\\UCTO-D15"), true, everything));
        EXPECT_EQ(dir.readFile("DATA/UCTO-D14/COMMON/uccom.add"), "old");
        EXPECT_FALSE(fs::exists(dir.host("DATA/UCTO-D15/COMMON")));
        EXPECT_TRUE(fs::exists(dir.host("DATA/UCTO-D15/00305324/ROK-2016/COMMON/uccom.add")));
    }

    {
        const std::string bound = dir.host("DATA/OTHER").string();
        ASSERT_EQ(::mount(dir.host("DATA/UCTO-D14").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);
        const Unmount second{bound};
        EXPECT_FALSE(fDeleteDir(dir.win("DATA\\OTHER"), true, true));
        EXPECT_EQ(dir.readFile("DATA/UCTO-D14/COMMON/uccom.add"), "old");
    }
}

}  // namespace
