// Data of an office owned by another user, run on by root: a folder shared by a group (setgid
// folders 2770, files 0660) or private to its owner (0700/0600), under two umasks of the person
// running. After a reinstallation, a complete or partial reindex, and a backup with its restore,
// every entry of the data has the owner, group and mode of the old data, and the owner (and in a
// group share a colleague) can still write, while a stranger cannot read private data.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

// Ids that need no entry in the passwd or group file.
constexpr uid_t kOwner = 1234;
constexpr uid_t kColleague = 1235;
constexpr gid_t kGroup = 2345;

enum class Work { Reinstaller, CompleteReindex, PartialReindex, BackupRestore };

struct Case {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    mode_t umask;
    Work work;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// Every entry below dir (the folder itself included), links never followed.
void setTree(const fs::path& dir, uid_t uid, gid_t gid, mode_t folderMode, mode_t fileMode) {
    auto one = [&](const fs::path& p, bool folder) {
        ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0) << p;
        ASSERT_EQ(::chmod(p.c_str(), folder ? folderMode : fileMode), 0) << p;
    };
    one(dir, true);
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        one(it->path(), it->is_directory() && !it->is_symlink());
}

// The entries whose owner, group or mode differ from what they should be, one per line.
std::string wrongEntries(const fs::path& dir, mode_t folderMode, mode_t fileMode, int* seen) {
    std::ostringstream wrong;
    *seen = 0;
    auto one = [&](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return;
        ++*seen;
        const mode_t want = S_ISDIR(st.st_mode) ? folderMode : fileMode;
        if (st.st_uid != kOwner || st.st_gid != kGroup || (st.st_mode & 07777) != want)
            wrong << p.string() << ": " << st.st_uid << ":" << st.st_gid << " " << std::oct << (st.st_mode & 07777)
                  << std::dec << "\n";
    };
    one(dir);
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        one(it->path());
    return wrong.str();
}

// Whether uid (with gid as its one group) can open path as asked, tried in a child process.
bool canOpenAs(uid_t uid, gid_t gid, const fs::path& path, int flags) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets the umask the programs inherit, for one scope.
struct UmaskScope {
    mode_t old;
    explicit UmaskScope(mode_t m) : old(::umask(m)) {}
    ~UmaskScope() { ::umask(old); }
};

class OwnersAndModes : public ::testing::TestWithParam<Case> {};

TEST_P(OwnersAndModes, DataKeepOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the data belong to another user";
    const Case& c = GetParam();
    const bool reinstall = c.work == Work::Reinstaller;
    std::vector<std::string> args = {"--orgs", "1", "--years", "2016-2016"};
    if (!reinstall) args.insert(args.begin(), {"--data-version", "15"});
    e2e::SampleInstallation sample{args};
    const fs::path data = sample.dataDirectory();
    setTree(data, kOwner, kGroup, c.folderMode, c.fileMode);
    if (::testing::Test::HasFatalFailure()) return;
    fs::path checked = sample.newData();
    {
        const UmaskScope mask(c.umask);
        switch (c.work) {
        case Work::Reinstaller: {
            const e2e::RunResult r = sample.run("reinstaller");
            ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
            break;
        }
        case Work::CompleteReindex: {
            const fs::path runtime = sample.root() / "run";
            fs::create_directories(runtime);
            fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
            const e2e::RunResult r =
                e2e::runProcess({(sample.installation() / "reindexer").string(), "complete"}, sample.installation(),
                                {"QT_QPA_PLATFORM=offscreen", "UCTO_DIALOGS=OK", "-UCTO_DRIVES",
                                 "XDG_RUNTIME_DIR=" + runtime.string()});
            ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
            break;
        }
        case Work::PartialReindex: {
            const e2e::RunResult r = sample.run("reindexer");
            ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
            break;
        }
        case Work::BackupRestore: {
            const fs::path archive = sample.root() / "D15.tar.zst";
            checked = data / "UCTO-R15";
            const e2e::RunResult b = e2e::runProcess(
                {UCTO_DB_EXE, "backup", sample.newData().string(), archive.string()}, sample.root(), {});
            ASSERT_EQ(b.exitStatus, 0) << b.stderrText;
            struct stat st {};
            ASSERT_EQ(::stat(archive.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u & c.fileMode) << std::oct << (st.st_mode & 07777);
            const e2e::RunResult r =
                e2e::runProcess({UCTO_DB_EXE, "restore", archive.string(), checked.string()}, sample.root(), {});
            ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
            break;
        }
        }
    }
    int seen = 0;
    EXPECT_EQ(wrongEntries(data, c.folderMode, c.fileMode, &seen), "");
    EXPECT_GT(seen, 40);  // the data directory, the old and the new version with their tables
    ASSERT_TRUE(fs::exists(checked / "COMMON" / "uccom.add"));

    // The owner works on with his data; a colleague of the group too, a stranger not at all.
    // (The folders above the data, the test's own, let everyone pass.)
    for (fs::path p = data.parent_path(); p.has_relative_path() && p != sample.root().parent_path();
         p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    const fs::path table = checked / "COMMON" / "uccom.add";
    EXPECT_TRUE(canOpenAs(kOwner, kGroup, table, O_RDWR));
    EXPECT_TRUE(canOpenAs(kOwner, kGroup, checked / "COMMON" / "new-by-owner.txt", O_WRONLY | O_CREAT | O_EXCL));
    const bool shared = (c.folderMode & 070) != 0;
    EXPECT_EQ(canOpenAs(kColleague, kGroup, table, O_RDWR), shared);
    EXPECT_FALSE(canOpenAs(kColleague, kGroup + 1, table, O_RDONLY));
}

const Case kCases[] = {
    {"GroupShareUmask002Reinstaller", 02770, 0660, 002, Work::Reinstaller},
    {"GroupShareUmask022Reinstaller", 02770, 0660, 022, Work::Reinstaller},
    {"PrivateUmask002Reinstaller", 0700, 0600, 002, Work::Reinstaller},
    {"PrivateUmask022Reinstaller", 0700, 0600, 022, Work::Reinstaller},
    {"GroupShareUmask002CompleteReindex", 02770, 0660, 002, Work::CompleteReindex},
    {"GroupShareUmask022CompleteReindex", 02770, 0660, 022, Work::CompleteReindex},
    {"PrivateUmask002CompleteReindex", 0700, 0600, 002, Work::CompleteReindex},
    {"PrivateUmask022CompleteReindex", 0700, 0600, 022, Work::CompleteReindex},
    {"GroupShareUmask002PartialReindex", 02770, 0660, 002, Work::PartialReindex},
    {"GroupShareUmask022PartialReindex", 02770, 0660, 022, Work::PartialReindex},
    {"PrivateUmask002PartialReindex", 0700, 0600, 002, Work::PartialReindex},
    {"PrivateUmask022PartialReindex", 0700, 0600, 022, Work::PartialReindex},
    {"GroupShareUmask002BackupRestore", 02770, 0660, 002, Work::BackupRestore},
    {"GroupShareUmask022BackupRestore", 02770, 0660, 022, Work::BackupRestore},
    {"PrivateUmask002BackupRestore", 0700, 0600, 002, Work::BackupRestore},
    {"PrivateUmask022BackupRestore", 0700, 0600, 022, Work::BackupRestore},
};

INSTANTIATE_TEST_SUITE_P(Data, OwnersAndModes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
