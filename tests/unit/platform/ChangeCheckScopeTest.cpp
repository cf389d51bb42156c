// One read of the change reports per operation: inside a ChangeCheckScope the first check reads
// them, a change this process makes through the file layer makes the next check read again, and
// what another process changes shows at the next operation at the latest.
#include "platform/ChangeWatch.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FaultInjection.h"
#include "platform/LinkFreeWay.h"
#include "platform/NoFollow.h"

#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs what in a child process: another program's change, which this process learns of only
// from the change reports.
void byAnotherProcess(const std::function<bool()>& what) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(what() ? 0 : 1);
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
}

struct OwnChange {
    const char* what;
    std::function<bool(const fs::path& dir)> make;  // on the entry named t.adi in some letter case
};

void PrintTo(const OwnChange& c, std::ostream* os) { *os << c.what; }

class OwnChangeInOneOperation : public ::testing::TestWithParam<OwnChange> {
protected:
    testkit::TestDir dir;
};

TEST_P(OwnChangeInOneOperation, IsSeenByTheNextCheckOfTheSameOperation) {
    const fs::path folder = dir.host("Data");
    fs::create_directories(folder);
    std::ofstream(folder / "t.adi") << "index";
    std::ofstream(folder / "other.adi") << "other";
    const auto name = plat::NameChangeTicket::watch(folder, plat::foldCaseForNames("t.adi"));
    const auto file = plat::FileChangeTicket::watch(folder / "t.adi");
    ASSERT_TRUE(name.valid() && file.valid());

    plat::ChangeCheckScope operation;
    EXPECT_TRUE(name.unchanged());
    EXPECT_TRUE(file.unchanged()) << "nothing happened yet";
    ASSERT_TRUE(GetParam().make(folder)) << GetParam().what;
    EXPECT_FALSE(name.unchanged()) << GetParam().what;
    EXPECT_FALSE(file.unchangedAsLastReported()) << GetParam().what;
}

const OwnChange kOwnChanges[] = {
    {"renamed away",
     [](const fs::path& d) { return plat::faults::rename((d / "t.adi").c_str(), (d / "x").c_str()) == 0; }},
    {"replaced by a rename",
     [](const fs::path& d) { return plat::faults::rename((d / "other.adi").c_str(), (d / "t.adi").c_str()) == 0; }},
    {"deleted", [](const fs::path& d) { return plat::faults::unlink((d / "t.adi").c_str()) == 0; }},
    {"deleted, a case twin made",
     [](const fs::path& d) {
         if (plat::faults::unlink((d / "t.adi").c_str()) != 0) return false;
         const int fd = plat::faults::open((d / "T.ADI").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
         return fd >= 0 && ::close(fd) == 0;
     }},
    {"deleted through its folder's descriptor",
     [](const fs::path& d) {
         const int dirFd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         const bool done = dirFd >= 0 && plat::faults::unlinkat(dirFd, "t.adi", 0) == 0;
         if (dirFd >= 0) ::close(dirFd);
         return done;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, OwnChangeInOneOperation, ::testing::ValuesIn(kOwnChanges),
                         [](const ::testing::TestParamInfo<OwnChange>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// One watched index file in a folder of its own.
class ChangeCheckScopeOnOneFile : public ::testing::Test {
protected:
    ChangeCheckScopeOnOneFile() {
        fs::create_directories(folder);
        std::ofstream(folder / "t.adi") << "index";
        ticket = plat::FileChangeTicket::watch(folder / "t.adi");
    }
    testkit::TestDir dir;
    const fs::path folder = dir.host("Data");
    plat::FileChangeTicket ticket;
};

TEST_F(ChangeCheckScopeOnOneFile, AnotherProcesssChangeShowsAtTheNextOperation) {
    {
        plat::ChangeCheckScope operation;
        EXPECT_TRUE(ticket.unchanged());
        byAnotherProcess([&] { return ::unlink((folder / "t.adi").c_str()) == 0; });
        // Within the operation its checks agree with its first one.
        EXPECT_TRUE(ticket.unchanged()) << "ordered at the operation's first check";
    }
    plat::ChangeCheckScope next;
    EXPECT_FALSE(ticket.unchanged());
}

// A long operation (the record loop of a transfer) may wait for the user in a dialog; what
// changed meanwhile shows at its next check.
TEST_F(ChangeCheckScopeOnOneFile, AChangeMadeWhileADialogWaitedShowsAtTheNextCheck) {
    testkit::DialogRecorder dialogs;
    plat::ChangeCheckScope operation;
    EXPECT_TRUE(ticket.unchanged());
    byAnotherProcess([&] { return ::unlink((folder / "t.adi").c_str()) == 0; });
    plat::showMessage(plat::DialogKind::Error, "POZOR !", plat::btnOk);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_FALSE(ticket.unchanged());
}

TEST_F(ChangeCheckScopeOnOneFile, AQueueOverflowBetweenOperationsCountsAsAChange) {
    int limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 100000) GTEST_SKIP() << "report queue too long to fill cheaply: " << limit;
    {
        plat::ChangeCheckScope operation;
        ASSERT_TRUE(ticket.unchanged());
    }
    // Reports of other names only, more than the queue holds: the one dropped could have been
    // ours. Two files written in turn, so that no report repeats the one before it.
    const int a = ::open((folder / "a.adt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int b = ::open((folder / "b.adt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_TRUE(a >= 0 && b >= 0);
    for (int i = 0; i < limit / 2 + 16; ++i) {
        ASSERT_EQ(::pwrite(a, "x", 1, 0), 1);
        ASSERT_EQ(::pwrite(b, "x", 1, 0), 1);
    }
    ::close(a);
    ::close(b);
    plat::ChangeCheckScope next;
    EXPECT_FALSE(ticket.unchanged());
    EXPECT_TRUE(plat::FileChangeTicket::watch(folder / "t.adi").unchanged()) << "a fresh ticket works again";
}

// Tickets of one folder taken in one operation share the folder's watch; each still tells of
// its own file, also when the first asked only for entry changes.
TEST(ChangeCheckScope, TicketsOfOneFolderInOneOperationEachTellOfTheirOwnFile) {
    testkit::TestDir dir;
    const fs::path folder = dir.host("Data");
    fs::create_directories(folder);
    for (const char* f : {"t.adt", "t.adi", "u.adi"}) std::ofstream(folder / f) << "x";
    plat::FileChangeTicket adi, other;
    {
        plat::ChangeCheckScope operation;
        const auto name = plat::NameChangeTicket::watch(folder, plat::foldCaseForNames("t.adt"));
        adi = plat::FileChangeTicket::watch(folder / "t.adi");
        other = plat::FileChangeTicket::watch(folder / "u.adi");
        ASSERT_TRUE(name.valid() && adi.valid() && other.valid());
        EXPECT_TRUE(adi.unchanged() && other.unchanged());
    }
    // Written in place: no entry changes, only the contents.
    byAnotherProcess([&] {
        const int fd = ::open((folder / "t.adi").c_str(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 && ::pwrite(fd, "y", 1, 0) == 1 && ::close(fd) == 0;
    });
    plat::ChangeCheckScope next;
    EXPECT_FALSE(adi.unchanged()) << "a write to the second file's contents";
    EXPECT_TRUE(other.unchanged()) << "the third file was not touched";
}

// A folder above one watched earlier in the operation, moved by this process: the same name
// now leads to another folder, and a ticket taken afterwards watches that one.
TEST(ChangeCheckScope, AFolderReachedAnewAfterOwnChangeInTheOperationIsWatchedItself) {
    testkit::TestDir dir;
    const fs::path parent = dir.host("Org"), folder = dir.host("Org/Db");
    fs::create_directories(folder);
    std::ofstream(folder / "a.adi") << "x";
    plat::FileChangeTicket later;
    {
        plat::ChangeCheckScope operation;
        ASSERT_TRUE(plat::FileChangeTicket::watch(folder / "a.adi").unchanged());
        ASSERT_EQ(plat::faults::rename(parent.c_str(), dir.host("Away").c_str()), 0);
        fs::create_directories(folder);
        std::ofstream(folder / "b.adi") << "x";
        later = plat::FileChangeTicket::watch(folder / "b.adi");
        ASSERT_TRUE(later.valid());
    }
    {
        plat::ChangeCheckScope settle;  // reads the reports of this process's own files
        ASSERT_TRUE(later.unchanged());
    }
    byAnotherProcess([&] {
        const int fd = ::open((folder / "b.adi").c_str(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 && ::pwrite(fd, "y", 1, 0) == 1 && ::close(fd) == 0;
    });
    plat::ChangeCheckScope next;
    EXPECT_FALSE(later.unchanged()) << "the new folder's file was written";
}

class LinkSwapAndOperations : public ::testing::Test {
protected:
    void SetUp() override {
        if (fs::canonical(dir.host()) != dir.host()) GTEST_SKIP() << "the test folder lies below a link";
        fs::create_directories(dir.host("DATA/ORG/DB"));
        fs::create_directories(dir.host("OUT"));
        dir.writeFile("DATA/ORG/DB/t.adt", "table");
        plat::setDataRoot(dir.win("DATA"));
    }
    void TearDown() override { plat::setDataRoot(""); }

    std::vector<std::string> table() const { return {dir.win("DATA/ORG/DB/t.adt"), dir.win("DATA/ORG/DB/t.adm")}; }
    testkit::TestDir dir;
};

TEST_F(LinkSwapAndOperations, AFolderSwappedByAnotherProcessBetweenOperationsIsALinkAtTheNext) {
    plat::LinkCheck links;
    {
        plat::ChangeCheckScope operation;
        EXPECT_TRUE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB")));
        EXPECT_EQ(links.firstLink(table()), "");
        EXPECT_EQ(links.firstLink(table()), "") << "kept";
    }
    const fs::path org = dir.host("DATA/ORG"), moved = dir.host("OUT/ORG");
    byAnotherProcess(
        [&] { return ::rename(org.c_str(), moved.c_str()) == 0 && ::symlink(moved.c_str(), org.c_str()) == 0; });
    plat::ChangeCheckScope next;
    EXPECT_FALSE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB")));
    EXPECT_EQ(links.firstLink(table()), dir.win("DATA/ORG"));
}

TEST_F(LinkSwapAndOperations, AFolderThisProcessSwapsWithinAnOperationIsALinkAtItsNextCheck) {
    plat::LinkCheck links;
    plat::ChangeCheckScope operation;
    EXPECT_EQ(links.firstLink(table()), "");
    const fs::path org = dir.host("DATA/ORG"), moved = dir.host("OUT/ORG");
    ASSERT_EQ(plat::faults::rename(org.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(moved.c_str(), org.c_str()), 0);
    EXPECT_FALSE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB")));
    EXPECT_EQ(links.firstLink(table()), dir.win("DATA/ORG"));
}

}  // namespace
