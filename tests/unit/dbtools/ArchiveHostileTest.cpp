// Restores of archives made by hand, as a hostile or broken tool would write them. Each is
// refused by the first pass over the headers, before anything is written: a missing target is
// not created, an empty target is left untouched (not even a file written and removed again),
// and nothing beside it changes. An archive changed between the two passes is caught by the
// writing pass, which removes what it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "Archive.h"
#include "ArchiveParts.h"
#include "HandArchive.h"
#include "kit/TestDir.h"

namespace fs = std::filesystem;
using handarchive::HandEntry;
using handarchive::manifest;

namespace {

// Zeros that zstd packs into a few kilobytes; the first pass refuses them from the headers.
constexpr std::uint64_t kBombBytes = 256ull << 20;

// Every entry below root, itself included: its kind, the bytes of a file, the modification
// time of a directory (a file written and removed again changes that of its directory).
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    const auto time = [](const fs::path& p) {
        return std::to_string(fs::last_write_time(p).time_since_epoch().count());
    };
    out["."] = "directory " + time(root);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        const auto status = e.symlink_status();
        if (fs::is_directory(status)) {
            out[rel] = "directory " + time(e.path());
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out[rel] = "file " + bytes.str();
        } else {
            out[rel] = "other";
        }
    }
    return out;
}

struct Hostile {
    const char* name;
    std::vector<HandEntry> entries;  // "<outside>" in a path or link stands for a directory beside the target
    const char* message;
};

// Every hostile member follows good ones, which a restore that wrote as it read would have written.
std::vector<Hostile> hostileCases() {
    const HandEntry dir{"COMMON", AE_IFDIR};
    const HandEntry good{"COMMON/a.txt", AE_IFREG, "ok"};
    const HandEntry goodManifest = manifest({{"COMMON/a.txt", "ok"}});
    // A file of that name, listed in the manifest as a backup would list it.
    const auto listed = [&](const std::string& path) {
        return std::vector<HandEntry>{
            dir, good, {path, AE_IFREG, "j"}, manifest({{"COMMON/a.txt", "ok"}, {path, "j"}})};
    };
    const char* journal = "named as a journal of SQLite";
    return {
        {"AbsolutePath", {dir, good, {"<outside>/evil.txt", AE_IFREG, "x"}, goodManifest}, "is not allowed"},
        {"DotDot", {dir, good, {"../evil.txt", AE_IFREG, "x"}, goodManifest}, "is not allowed"},
        {"DotDotInside", {dir, good, {"COMMON/../../evil.txt", AE_IFREG, "x"}, goodManifest}, "is not allowed"},
        {"DotComponent", {dir, good, {"./COMMON/b.txt", AE_IFREG, "ok"}, goodManifest}, "is not allowed"},
        {"SymlinkOut",
         {dir, good, {"LINK", AE_IFLNK, "", "<outside>"}, {"LINK/evil.txt", AE_IFREG, "x"}, goodManifest},
         "link"},
        {"SymlinkInside", {dir, good, {"COMMON/b.txt", AE_IFLNK, "", "a.txt"}, goodManifest}, "link"},
        {"HardlinkOut",
         {dir, good, {"COMMON/b.txt", AE_IFREG, "", "<outside>/canary.txt", true}, goodManifest},
         "link"},
        {"HardlinkInside", {dir, good, {"COMMON/b.txt", AE_IFREG, "", "COMMON/a.txt", true}, goodManifest}, "link"},
        {"Fifo", {dir, good, {"COMMON/pipe", AE_IFIFO}, goodManifest}, "special file"},
        {"CharacterDevice", {dir, good, {"COMMON/null", AE_IFCHR}, goodManifest}, "special file"},
        {"BlockDevice", {dir, good, {"COMMON/disk", AE_IFBLK}, goodManifest}, "special file"},
        {"RollbackJournal", listed("COMMON/cis_ban.adt-journal"), journal},
        {"WriteAheadLog", listed("COMMON/cis_ban.adt-wal"), journal},
        {"SharedMemoryInCapitals", listed("COMMON/UCCOM.ADD-SHM"), journal},
        {"SuperJournal", listed("COMMON/uccom.add-mj7F3A2C9E1"), journal},
        {"FolderNamedAsAJournal",
         {dir, good, {"COMMON/x.adt-journal", AE_IFDIR}, {"COMMON/x.adt-journal/a", AE_IFREG, "j"}, goodManifest},
         journal},
        {"FileMissingFromManifest",
         {dir, good, {"COMMON/b.txt", AE_IFREG, "more"}, goodManifest},
         "COMMON/b.txt is not in its manifest"},
        {"FolderMissingFromManifest",
         {dir, good, {"COMMON/ROK", AE_IFDIR}, goodManifest},
         "COMMON/ROK is not in its manifest"},
        {"FileLargerThanItsManifestSays",
         {dir, {"COMMON/a.txt", AE_IFREG, "okay"}, goodManifest},
         "COMMON/a.txt holds 4 bytes, its manifest says 2"},
        {"FolderListedAsAFile",
         {dir, good, {"COMMON/b", AE_IFDIR}, manifest({{"COMMON/a.txt", "ok"}, {"COMMON/b", ""}})},
         "COMMON/b is a directory, its manifest lists a file"},
        {"ManifestListsAMissingFile", {dir, manifest({{"COMMON/a.txt", "ok"}})}, "which it lacks"},
        {"ManifestWithoutSizes",
         {dir, good, {"SHA256SUMS", AE_IFREG, handarchive::sha256Hex("ok") + "  COMMON/a.txt\n"}},
         "gives no sizes"},
        {"NoManifest", {dir, good}, "without its manifest"},
        {"EntryAfterManifest", {dir, good, goodManifest, {"COMMON/b.txt", AE_IFREG, "late"}}, "follow its manifest"},
        {"FileTwice", {dir, good, good, goodManifest}, "holds COMMON/a.txt twice"},
        {"BadManifestLine", {dir, good, {"SHA256SUMS", AE_IFREG, "abc  COMMON/a.txt\n"}}, "bad line in its manifest"},
        {"BombWithoutManifest", {dir, good, HandEntry::zeros("COMMON/nuly.adt", kBombBytes)}, "without its manifest"},
        {"BombBeyondItsManifest",
         {dir, good, HandEntry::zeros("COMMON/b.adt", kBombBytes),
          manifest({{"COMMON/a.txt", "ok"}, {"COMMON/b.adt", "x"}})},
         "COMMON/b.adt holds 268435456 bytes, its manifest says 1"},
        {"BombBeyondTheFreeSpace",
         {dir, good, HandEntry::cutAfterHeader("COMMON/c.adt", 1ull << 60)},
         "bytes free for the target (at COMMON/c.adt)"},
    };
}

class HostileArchiveTest : public ::testing::TestWithParam<Hostile> {
protected:
    testkit::TestDir dir;
    std::ostringstream quiet;
    dbtools::Progress progress{false, quiet};
};

TEST_P(HostileArchiveTest, RefusedBeforeAnythingIsWritten) {
    const fs::path outside = dir.host("outside");
    dir.writeFile("outside/canary.txt", "canary");
    auto entries = GetParam().entries;
    for (auto& e : entries) {
        for (std::string* text : {&e.path, &e.link})
            if (const auto at = text->find("<outside>"); at != std::string::npos)
                text->replace(at, 9, outside.string());
    }
    handarchive::writeTarZst(dir.host("hostile.tar.zst"), entries);
    fs::create_directories(dir.host("restore/empty"));
    // Times long past, so that any change shows whatever the resolution of the clock.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const fs::path& d : {dir.host(), outside, dir.host("restore"), dir.host("restore/empty")})
        fs::last_write_time(d, longAgo);
    const auto before = snapshot(dir.host());

    for (const char* target : {"restore/new", "restore/empty"}) {
        try {
            dbtools::restoreVersion(dir.host("hostile.tar.zst"), dir.host(target), progress);
            ADD_FAILURE() << "restored into " << target;
        } catch (const dbtools::ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << target << ": " << e.what();
        }
        EXPECT_EQ(snapshot(dir.host()), before) << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchiveTest, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

class ArchiveRestoreTest : public ::testing::Test {
protected:
    void SetUp() override { dir.writeFile("outside/canary.txt", "canary"); }
    testkit::TestDir dir;
    std::ostringstream quiet;
    dbtools::Progress progress{false, quiet};
};

TEST_F(ArchiveRestoreTest, HandMadeArchiveWithAManifestRestores) {
    // The counterpart of the hostile table: the same kind of archive, well formed, is accepted
    // into an existing empty target.
    handarchive::writeTarZst(
        dir.host("hand.tar.zst"),
        {{"COMMON", AE_IFDIR},
         {"COMMON/ROK", AE_IFDIR},
         {"COMMON/a.txt", AE_IFREG, "ok"},
         {"COMMON/cis_ban.adt", AE_IFREG, "journal-wal"},
         manifest({{"COMMON/a.txt", "ok"}, {"COMMON/cis_ban.adt", "journal-wal"}}, {"COMMON", "COMMON/ROK"})});
    fs::create_directories(dir.host("empty"));
    const auto s = dbtools::restoreVersion(dir.host("hand.tar.zst"), dir.host("empty"), progress);
    EXPECT_EQ(s.files, 2u);
    EXPECT_EQ(s.directories, 2u);
    EXPECT_EQ(dir.readFile("empty/COMMON/a.txt"), "ok");
    EXPECT_EQ(dir.readFile("empty/COMMON/cis_ban.adt"), "journal-wal");
    EXPECT_TRUE(fs::is_directory(dir.host("empty/COMMON/ROK")));
    EXPECT_FALSE(fs::exists(dir.host("empty/SHA256SUMS")));
}

TEST_F(ArchiveRestoreTest, BadChecksumRemovesWhatWasWritten) {
    // Damage inside a file's bytes shows only when they are read: the writing pass finds it and
    // removes the target it made.
    handarchive::writeTarZst(
        dir.host("bad.tar.zst"),
        {{"COMMON", AE_IFDIR}, {"COMMON/a.txt", AE_IFREG, "ok"}, manifest({{"COMMON/a.txt", "ko"}})});
    try {
        dbtools::restoreVersion(dir.host("bad.tar.zst"), dir.host("target"), progress);
        FAIL() << "restored an archive whose checksum does not match";
    } catch (const dbtools::ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("checksum of COMMON/a.txt"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.host("target")));
    EXPECT_EQ(dir.readFile("outside/canary.txt"), "canary");
}

TEST_F(ArchiveRestoreTest, RefusesAnArchiveThatIsNoRegularFile) {
    // A FIFO would block the restore (or be read once only); a directory is no archive.
    ASSERT_EQ(::mkfifo(dir.host("pipe.tar.zst").c_str(), 0644), 0);
    fs::create_directories(dir.host("folder.tar.zst"));
    for (const char* name : {"pipe.tar.zst", "folder.tar.zst"}) {
        try {
            dbtools::restoreVersion(dir.host(name), dir.host("target"), progress);
            ADD_FAILURE() << "restored " << name;
        } catch (const dbtools::ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(dir.host("target"))) << name;
    }
}

// What the archive is replaced with (in place, on the descriptor the restore holds) after the
// first pass accepted it.
struct Swap {
    const char* name;
    std::vector<HandEntry> entries;
};

class ArchiveChangedTest : public ArchiveRestoreTest, public ::testing::WithParamInterface<Swap> {};

TEST_P(ArchiveChangedTest, WritingPassRefusesWhatTheFirstDidNotSee) {
    const HandEntry dir0{"COMMON", AE_IFDIR};
    handarchive::writeTarZst(dir.host("a.tar.zst"),
                             {dir0, {"COMMON/a.txt", AE_IFREG, "ok"}, manifest({{"COMMON/a.txt", "ok"}})});
    handarchive::writeTarZst(dir.host("swap.tar.zst"), GetParam().entries);
    const std::string swapped = dir.readFile("swap.tar.zst");
    try {
        dbtools::restoreVersion(dir.host("a.tar.zst"), dir.host("target"), progress, [&] {
            std::ofstream(dir.host("a.tar.zst"), std::ios::binary | std::ios::trunc) << swapped;  // the same file
        });
        FAIL() << "restored an archive changed under the restore";
    } catch (const dbtools::ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("changed while it was restored"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.host("target")));
    EXPECT_EQ(dir.readFile("outside/canary.txt"), "canary");
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveChangedTest,
                         ::testing::Values(Swap{"FileGrown",
                                                {{"COMMON", AE_IFDIR},
                                                 HandEntry::zeros("COMMON/a.txt", 1 << 20),
                                                 manifest({{"COMMON/a.txt", std::string(1 << 20, '\0')}})}},
                                           Swap{"JournalAdded",
                                                {{"COMMON", AE_IFDIR},
                                                 {"COMMON/a.txt", AE_IFREG, "ok"},
                                                 {"COMMON/a.txt-journal", AE_IFREG, "j"},
                                                 manifest({{"COMMON/a.txt", "ok"}, {"COMMON/a.txt-journal", "j"}})}},
                                           Swap{"LinkInstead",
                                                {{"COMMON", AE_IFDIR}, {"COMMON/a.txt", AE_IFLNK, "", "/etc/passwd"}}},
                                           Swap{"ManifestChanged",
                                                {{"COMMON", AE_IFDIR},
                                                 {"COMMON/a.txt", AE_IFREG, "ok"},
                                                 manifest({{"COMMON/a.txt", "ok"}}, {})}}),
                         [](const ::testing::TestParamInfo<Swap>& info) { return std::string(info.param.name); });

TEST(SqliteCompanionNames, OnlySqlitesOwnSuffixes) {
    for (const char* name : {"cis_ban.adt-journal", "X-JOURNAL", "uccom.add-wal", "uccom.add-shm",
                             "uccom.add-mj0A1B2C9D3", "a-mjabcdef9ff"})
        EXPECT_TRUE(dbtools::archive::isSqliteCompanionName(name)) << name;
    for (const char* name : {"cis_ban.adt", "journal.adt", "den-wal.adt", "shm", "a-mj0A1B2C8D3", "a-mj0A1B2G9D3",
                             "a-mj0A1B2C9D", "a-mj0A1B2C9D3x", "uccom.add-journal.txt"})
        EXPECT_FALSE(dbtools::archive::isSqliteCompanionName(name)) << name;
}

}  // namespace
