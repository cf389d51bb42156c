/*
 * Checks when plat::FileChangeTicket says that a watched file may have changed. Each test takes
 * its tickets first, changes something in the folder and then asks, because a ticket tells only of
 * what happens after it was taken. unchanged() reads the waiting reports, while
 * unchangedAsLastReported() answers from those already read. Further tests cover tickets with
 * nothing to watch, two files sharing reports, and a forked child.
 */
#include "platform/ChangeWatch.h"

#include "kit/TestDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Truncating or appending keeps the same file under the name, unlike a rename. The stream closes
// on return, so the bytes are written before the caller's next check.
void writeBytes(const fs::path& p, const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(p, std::ios::binary | mode);
    out << bytes;
}

struct Change {
    // Serves as failure text and, reduced to letters and digits, as test name, so entries must
    // still differ after that.
    const char* what;
    std::function<void(const fs::path& dir)> make;  // acts on dir/watched.adi
    bool seen;
};

class ChangeWatch : public ::testing::TestWithParam<Change> {
protected:
    testkit::TestDir dir;
};

TEST_P(ChangeWatch, TellsWhetherTheWatchedFileMayHaveChanged) {
    const fs::path folder = dir.host("Data");
    fs::create_directories(folder);
    writeBytes(folder / "watched.adi", "index");
    writeBytes(folder / "other.adt", "table");
    const auto ticket = plat::FileChangeTicket::watch(folder / "watched.adi");
    ASSERT_TRUE(ticket.valid());
    EXPECT_TRUE(ticket.unchanged());
    EXPECT_TRUE(ticket.unchanged()) << "asking does not change the answer";
    GetParam().make(folder);
    EXPECT_EQ(ticket.unchanged(), !GetParam().seen) << GetParam().what;
    // A fresh ticket starts from what is there now.
    if (fs::exists(folder)) {
        // Deleting or renaming away the file leaves its folder, so a fresh ticket must also work
        // for a name that is absent now. Only a missing folder is skipped, since nothing can be
        // watched there.
        EXPECT_TRUE(plat::FileChangeTicket::watch(folder / "watched.adi").unchanged());
    }
}

const Change kChanges[] = {
    {"nothing", [](const fs::path&) {}, false},
    {"another file written", [](const fs::path& d) { writeBytes(d / "other.adt", "more", std::ios::app); }, false},
    {"another file created", [](const fs::path& d) { writeBytes(d / "new.adt", "x"); }, false},
    {"the file read", [](const fs::path& d) { std::ifstream(d / "watched.adi").get(); }, false},
    {"written in place", [](const fs::path& d) { writeBytes(d / "watched.adi", "more", std::ios::app); }, true},
    {"replaced by a rename",
     [](const fs::path& d) {
         writeBytes(d / "watched.adi.tmp", "other index");
         fs::rename(d / "watched.adi.tmp", d / "watched.adi");
     },
     true},
    {"deleted", [](const fs::path& d) { fs::remove(d / "watched.adi"); }, true},
    {"deleted and made again",
     [](const fs::path& d) {
         // The new file has the same bytes as the old one, so comparing contents would miss this
         // change.
         fs::remove(d / "watched.adi");
         writeBytes(d / "watched.adi", "index");
     },
     true},
    {"renamed away", [](const fs::path& d) { fs::rename(d / "watched.adi", d / "old.adi"); }, true},
    {"modification time set",
     [](const fs::path& d) {
         // Only the times change here, both to one second after the epoch; the contents stay as
         // they were.
         const timespec times[2] = {{1, 0}, {1, 0}};
         ::utimensat(AT_FDCWD, (d / "watched.adi").c_str(), times, 0);
     },
     true},
    {"its folder renamed and another put in its place",
     [](const fs::path& d) {
         // The watched file itself is untouched and moves along with its folder, yet the path now
         // leads to a different file.
         fs::rename(d, d.parent_path() / "Moved");
         fs::create_directories(d);
         writeBytes(d / "watched.adi", "index");
     },
     true},
    {"its folder deleted", [](const fs::path& d) { fs::remove_all(d); }, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChangeWatch, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Without a valid watch the answer is "changed", so a caller can't mistake a missing watch for an
// unchanged file.
TEST(ChangeWatchLimits, NothingToWatchIsNeverUnchanged) {
    EXPECT_FALSE(plat::FileChangeTicket().unchanged());
    testkit::TestDir dir;
    const auto missingFolder = plat::FileChangeTicket::watch(dir.host("NoSuchFolder/file.adi"));
    EXPECT_FALSE(missingFolder.valid());
    EXPECT_FALSE(missingFolder.unchanged());
}

}  // namespace

namespace {

TEST(ChangeWatchTogether, ASecondFileUsesTheReportsTheFirstCheckRead) {
    testkit::TestDir dir;
    const fs::path folder = dir.host("Data");
    fs::create_directories(folder);
    writeBytes(folder / "t.adt", "table");
    writeBytes(folder / "t.adi", "index");
    const auto table = plat::FileChangeTicket::watch(folder / "t.adt");
    const auto index = plat::FileChangeTicket::watch(folder / "t.adi");
    writeBytes(folder / "t.adi", "new index");
    // The write is already reported but unread, so the old answer stands until the table's check
    // reads the reports for both files.
    EXPECT_TRUE(index.unchangedAsLastReported()) << "nothing read since the change";
    EXPECT_TRUE(table.unchanged());
    EXPECT_FALSE(index.unchangedAsLastReported()) << "the table's check read the index's report";
    EXPECT_FALSE(index.unchanged());
}

}  // namespace

namespace {

TEST(ChangeWatchFork, AChildMadeByForkDoesNotTakeTheParentsReports) {
    testkit::TestDir dir;
    const fs::path folder = dir.host("Data");
    fs::create_directories(folder);
    writeBytes(folder / "t.adi", "index");
    writeBytes(folder / "u.adi", "index");
    const auto ticket = plat::FileChangeTicket::watch(folder / "t.adi");
    const auto other = plat::FileChangeTicket::watch(folder / "u.adi");
    // Left unread on purpose: if the child read the parent's queue, this report would be gone when
    // the parent asks below.
    writeBytes(folder / "t.adi", "changed");  // reported, not yet read
    const pid_t child = ::fork();
    if (child == 0) {
        // Nothing touched u.adi, yet the child must not get "unchanged" from a ticket it
        // inherited; one it takes itself has to work.
        const bool inheritedTicketTrusted = other.unchanged();
        const auto fresh = plat::FileChangeTicket::watch(folder / "u.adi");
        const bool freshWorks = fresh.valid() && fresh.unchanged();
        ::_exit(!inheritedTicketTrusted && freshWorks ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // Waiting first gives the child every chance to take the report before the parent checks.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child trusted an inherited ticket";
    EXPECT_FALSE(ticket.unchanged()) << "the change was reported to this process";
    EXPECT_TRUE(other.unchanged());
}

}  // namespace
