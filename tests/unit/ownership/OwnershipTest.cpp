// Owners, groups and modes of what the programs create or replace in data: what a new entry
// takes (its counterpart in the old version, else its folder; never the template), what a
// replaced file keeps, and file systems that refuse modes or owners, for single file services
// and for a whole reinstallation with every fchmod or fchown failing.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ProtocolList.h"
#include "Sample.h"
#include "kit/ReinstallRun.h"
#include "kit/TestDir.h"
#include "platform/FaultInjection.h"
#include "platform/FileOwnership.h"
#include "platform/FileSystem.h"
#include "platform/NoFollow.h"

namespace fs = std::filesystem;
using plat::faults::Op;

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

struct UmaskScope {
    mode_t old;
    explicit UmaskScope(mode_t m) : old(::umask(m)) {}
    ~UmaskScope() { ::umask(old); }
};

struct DataRootScope {
    explicit DataRootScope(const std::string& win) { plat::setDataRoot(win); }
    ~DataRootScope() { plat::setDataRoot(""); }
};

// A data folder (group share or private) beside a template folder whose files are 0644, as the
// templates of an installation are.
class NewEntries : public ::testing::TestWithParam<mode_t> {
protected:
    void SetUp() override {
        fs::create_directories(dir.host("DEFA"));
        dir.writeFile("DEFA/t.adt", "template");
        ::chmod(dir.host("DEFA/t.adt").c_str(), 0644);
        fs::create_directories(dir.host("DATA/OLD/ICO"));
        ::chmod(dir.host("DATA").c_str(), folderMode());
        ::chmod(dir.host("DATA/OLD").c_str(), folderMode());
        ::chmod(dir.host("DATA/OLD/ICO").c_str(), folderMode());
    }
    mode_t folderMode() const { return GetParam(); }
    mode_t fileMode() const { return GetParam() & 0666; }

    testkit::TestDir dir;
    UmaskScope mask{022};
    DataRootScope root{dir.win("DATA")};
};

TEST_P(NewEntries, FoldersAndFilesTakeTheFolderNotTheTemplateNorTheUmask) {
    ASSERT_TRUE(plat::createDirectories(dir.win("DATA\\NEW\\ICO")));
    EXPECT_EQ(modeOf(dir.host("DATA/NEW")), folderMode());
    EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO")), folderMode());
    ASSERT_TRUE(plat::copyKeptFile(dir.win("DEFA\\t.adt"), dir.win("DATA\\NEW\\ICO\\t.adt"), true));
    EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO/t.adt")), fileMode());
    ASSERT_TRUE(plat::copyFile(dir.win("DEFA\\t.adt"), dir.win("DATA\\NEW\\ICO\\u.adt"), false));
    EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO/u.adt")), fileMode());
    ASSERT_TRUE(plat::writeFileBytes(dir.win("DATA\\NEW\\ICO\\ucico.ini"), "[x]\r\n"));
    EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO/ucico.ini")), fileMode());
}

TEST_P(NewEntries, AReplacedFileKeepsItsModeAndACounterpartGivesItsOwn) {
    // The old version's folder and file are tighter than the folder they lie in.
    ::chmod(dir.host("DATA/OLD/ICO").c_str(), 0700);
    dir.writeFile("DATA/OLD/ICO/t.adt", "old");
    ::chmod(dir.host("DATA/OLD/ICO/t.adt").c_str(), 0400);
    {
        const plat::ownership::CounterpartTree newFromOld(dir.win("DATA\\NEW"), dir.win("DATA\\OLD"));
        ASSERT_TRUE(plat::createDirectories(dir.win("DATA\\NEW\\ICO")));
        EXPECT_EQ(modeOf(dir.host("DATA/NEW")), folderMode());  // DATA/OLD itself
        EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO")), 0700u);
        ASSERT_TRUE(plat::copyKeptFile(dir.win("DEFA\\t.adt"), dir.win("DATA\\NEW\\ICO\\t.adt"), true));
        EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO/t.adt")), 0400u);
        // No counterpart: the folder's.
        ASSERT_TRUE(plat::copyKeptFile(dir.win("DEFA\\t.adt"), dir.win("DATA\\NEW\\ICO\\v.adt"), true));
        EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO/v.adt")), 0600u);
        // A copy of an old file under another name: the old file's.
        ASSERT_TRUE(plat::copyFile(dir.win("DATA\\OLD\\ICO\\t.adt"), dir.win("DATA\\NEW\\ICO\\w.adt"), true));
        EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO/w.adt")), 0400u);
    }
    // Replaced from the template: the replaced file's mode stays.
    dir.writeFile("DATA/NEW/ICO/x.add", "dictionary");
    ::chmod(dir.host("DATA/NEW/ICO/x.add").c_str(), 0620);
    ASSERT_TRUE(plat::copyKeptFile(dir.win("DEFA\\t.adt"), dir.win("DATA\\NEW\\ICO\\x.add"), true));
    EXPECT_EQ(modeOf(dir.host("DATA/NEW/ICO/x.add")), 0620u);
    EXPECT_EQ(dir.readFile("DATA/NEW/ICO/x.add"), "template");
}

INSTANTIATE_TEST_SUITE_P(Folders, NewEntries, ::testing::Values(mode_t(02770), mode_t(0700)),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             return info.param == 02770 ? std::string("GroupShare") : std::string("Private");
                         });

// Run as another user, a new file keeps the group of the data where the user belongs to it, and
// the copy goes on where he does not. Root plays that user in a child process.
TEST(AnotherUser, KeepsTheGroupWhereHeBelongsToIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    testkit::TestDir dir;
    fs::create_directories(dir.host("DATA/MEMBER"));
    fs::create_directories(dir.host("DATA/STRANGER"));
    dir.writeFile("t.adt", "template");
    // Folders without setgid: the system alone would give a new file the user's own group.
    ASSERT_EQ(::chown(dir.host("DATA").c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod(dir.host("DATA").c_str(), 0770), 0);
    ASSERT_EQ(::chown(dir.host("DATA/MEMBER").c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod(dir.host("DATA/MEMBER").c_str(), 0770), 0);
    ASSERT_EQ(::chown(dir.host("DATA/STRANGER").c_str(), 1234, 4444), 0);
    ASSERT_EQ(::chmod(dir.host("DATA/STRANGER").c_str(), 0770), 0);
    fs::permissions(dir.host(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(dir.host("t.adt"), fs::perms::others_read, fs::perm_options::add);
    const DataRootScope root(dir.win("DATA"));
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {3000, 2345};
        if (::setgroups(2, groups) != 0 || ::setgid(3000) != 0 || ::setuid(1234) != 0) ::_exit(10);
        ::umask(022);
        if (!plat::copyKeptFile(dir.win("t.adt"), dir.win("DATA\\MEMBER\\t.adt"), true)) ::_exit(11);
        if (!plat::copyKeptFile(dir.win("t.adt"), dir.win("DATA\\STRANGER\\t.adt"), true)) ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat member {
    }, stranger{};
    ASSERT_EQ(::stat(dir.host("DATA/MEMBER/t.adt").c_str(), &member), 0);
    ASSERT_EQ(::stat(dir.host("DATA/STRANGER/t.adt").c_str(), &stranger), 0);
    EXPECT_EQ(member.st_gid, 2345u);
    EXPECT_EQ(member.st_mode & 07777, 0660u);
    EXPECT_EQ(stranger.st_gid, 3000u);  // the system keeps the user out of a group not his
    EXPECT_EQ(stranger.st_mode & 07777, 0660u);
}

// A file system that stores no modes or owners answers fchmod and fchown with one of these
// (ENOTSUP and EOPNOTSUPP are one value on Linux).
std::vector<int> unsupportedErrors() {
    std::vector<int> out = {EPERM, ENOSYS, ENOTSUP};
    if (EOPNOTSUPP != ENOTSUP) out.push_back(EOPNOTSUPP);
    return out;
}

struct Refusal {
    Op op;
    int error;
};

std::string nameOf(const Refusal& r) {
    std::ostringstream s;
    s << (r.op == Op::Chmod ? "Chmod" : "Chown") << "Errno" << r.error;
    return s.str();
}

void PrintTo(const Refusal& r, std::ostream* os) { *os << nameOf(r); }

std::vector<Refusal> refusals() {
    std::vector<Refusal> out;
    for (const Op op : {Op::Chmod, Op::Chown})
        for (const int e : unsupportedErrors()) out.push_back({op, e});
    return out;
}

class RefusedModes : public ::testing::TestWithParam<Refusal> {
protected:
    // Owners change only as root: the data then belong to another user.
    void skipChownUnlessRoot() {
        if (GetParam().op == Op::Chown && ::geteuid() != 0) GTEST_SKIP() << "only root changes owners";
    }
    void chownTree(const fs::path& top) {
        if (::geteuid() != 0) return;
        ASSERT_EQ(::chown(top.c_str(), 1234, 2345), 0);
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it)
            ASSERT_EQ(::lchown(it->path().c_str(), 1234, 2345), 0);
    }
};

TEST_P(RefusedModes, FileServicesGoOn) {
    skipChownUnlessRoot();
    testkit::TestDir dir;
    const UmaskScope mask(022);
    fs::create_directories(dir.host("DATA/ICO"));
    ::chmod(dir.host("DATA").c_str(), 02770);
    dir.writeFile("DEFA.adt", "template");
    dir.writeFile("DATA/ICO/old.add", "old");
    chownTree(dir.host("DATA"));
    const DataRootScope root(dir.win("DATA"));
    const plat::faults::Scope refused({GetParam().op, "", false, 1, GetParam().error, true});
    EXPECT_TRUE(plat::createDirectories(dir.win("DATA\\NEW\\SUB")));
    EXPECT_TRUE(plat::copyKeptFile(dir.win("DEFA.adt"), dir.win("DATA\\NEW\\SUB\\t.adt"), true));
    EXPECT_TRUE(plat::copyFile(dir.win("DEFA.adt"), dir.win("DATA\\ICO\\old.add"), true));
    EXPECT_TRUE(plat::writeFileBytes(dir.win("DATA\\ICO\\ucico.ini"), "[x]\r\n"));
    EXPECT_TRUE(plat::writeFileBytes(dir.win("reinstaller.log"), "log\r\n"));  // outside the data: the log
    EXPECT_EQ(dir.readFile("DATA/NEW/SUB/t.adt"), "template");
    EXPECT_GT(plat::faults::fired(), 0);  // the refusals did happen
}

TEST_P(RefusedModes, WholeReinstallationSucceeds) {
    skipChownUnlessRoot();
    testkit::TestDir dir;
    setenv("UCTO_CLOCK_YEAR", "2017", 1);
    sample::SampleOptions options;
    options.organisations = 1;
    options.firstYear = 2016;
    options.lastYear = 2016;
    const sample::SampleSummary s = sample::buildSample(dir.win(), options);
    const fs::path data = dir.host("UCTO");
    ::chmod(data.c_str(), 02770);
    chownTree(data);
    TMemoryProtocol list;
    int errors = -1;
    {
        const DataRootScope root(s.dataDirectoryWin);
        const plat::faults::Scope refused({GetParam().op, "", false, 1, GetParam().error, true});
        errors = testkit::ReinstallRun(s.installationWin, s.dataDirectoryWin, list).execute();
        EXPECT_GT(plat::faults::fired(), 0);
    }
    unsetenv("UCTO_CLOCK_YEAR");
    std::string chyby;
    for (const std::string& line : list.Lines())
        if (line.find("Chyba") != std::string::npos) chyby += line + "\n";
    EXPECT_EQ(errors, 0) << chyby;
    EXPECT_EQ(chyby, "");
    EXPECT_TRUE(fs::exists(data / "UCTO-D15" / "COMMON" / "uccom.add"));
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedModes, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return nameOf(info.param); });

}  // namespace
