// Backup and restore of real versions: a restored version is the same tree and still
// reconciles with the old version, and the archive is a tar that tar lists and extracts; a
// backup refuses while a dictionary is in use and leaves out what is no part of a version; a
// restore refuses a non-empty target and damaged archives, leaving nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "Archive.h"
#include "Verify.h"
#include "VersionFixture.h"
#include "engine/AdsEngine.h"
#include "kit/TestDir.h"

using catalogue::DatabaseKind;
namespace fs = std::filesystem;

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbfix::createDatabase("1.5", DatabaseKind::Common, "C:\\UCTO\\UCTO-D15\\COMMON");
        dbfix::addRecords("C:\\UCTO\\UCTO-D15\\COMMON", DatabaseKind::Common, "cis_ban",
                          {{{"Ban", "0200"}, {"Naz", "Banka"}}});
        dbfix::createDatabase("1.5", DatabaseKind::Organisation, "C:\\UCTO\\UCTO-D15\\" + std::string(dbfix::kIco));
        // A plain text file beside the dictionary, so that the tree comparisons cover more than
        // database files.
        dir.writeFile("UCTO/UCTO-D15/" + std::string(dbfix::kIco) + "/ucico.ini", "[Fir]\r\nNaz=Obec\r\n");
    }
    fs::path version() const { return dir.host("UCTO/UCTO-D15"); }
    fs::path archive() const { return dir.host("zaloha.tar.zst"); }
    // Succeeds once per test: a second call would find the first archive in its way and throw.
    // After a refused backup it can be called again, since no archive was left.
    dbtools::ArchiveSummary backup() { return dbtools::backupVersion(version(), archive(), progress); }
    dbtools::ArchiveSummary restore(const fs::path& target) {
        return dbtools::restoreVersion(archive(), target, progress);
    }
    // The archive's bytes replaced by f(bytes).
    template <class F>
    void rewriteArchive(F&& f) {
        // f must change the string through its reference; anything it returns is ignored.
        std::string bytes = dir.readFile("zaloha.tar.zst");
        f(bytes);
        fs::remove(archive());
        dir.writeFile("zaloha.tar.zst", bytes);
    }

    testkit::TestDir dir;
    // Has to stay above progress: members are built in order of declaration, and progress is
    // constructed with this stream.
    std::ostringstream quiet;
    dbtools::Progress progress{false, quiet};
};

TEST_F(ArchiveTest, RestoreGivesTheSameTree) {
    const auto summary = backup();
    // treeContent has an entry for each folder too, so COMMON and the kIco folder are taken off.
    // The manifest that the backup adds is not part of summary.files.
    EXPECT_EQ(summary.files, dbfix::treeContent(version().string()).size() - 2);  // two directories
    restore(dir.host("restored/UCTO-D15"));
    EXPECT_EQ(dbfix::treeContent(dir.host("restored/UCTO-D15").string()), dbfix::treeContent(version().string()));
    // The restored dictionary works.
    TAdsConnection con;
    // Connects to the copy under C:\restored, not to the original, which is still in place.
    con.ConnectPath = "C:\\restored\\UCTO-D15\\COMMON\\uccom.add";
    EXPECT_NO_THROW(con.Connect());
}

// Relative paths, as a person types them: the progress counts the archive's own bytes, though
// the restore works inside the target.
TEST_F(ArchiveTest, RestoreFromARelativePathShowsTheArchivesSize) {
    // The relative names below resolve only while the working directory is the root of dir, where
    // backup() puts zaloha.tar.zst.
    backup();
    std::ostringstream drawn;
    dbtools::Progress shown{true, drawn};
    dbtools::restoreVersion("zaloha.tar.zst", "restored", shown);
    EXPECT_EQ(dbfix::treeContent(dir.host("restored").string()), dbfix::treeContent(version().string()));
    // The archive is read twice: once to check every header, once to write.
    const std::string total = dbtools::Progress::size(2 * fs::file_size(archive()));
    // Looks for the state at the very start, which already has to show the full total: an archive
    // of 1000 bytes counts as 2000.
    EXPECT_NE(drawn.str().find("restore: 0 B/" + total + " (0 %)"), std::string::npos) << drawn.str();
}

// The version made by SetUp is deleted first, so that the migration writes UCTO-D15 afresh and the
// backup holds only its result.
TEST_F(ArchiveTest, RestoredMigrationStillReconciles) {
    fs::remove_all(version());
    dbfix::buildOldVersion("C:\\UCTO\\UCTO-D14");
    dbfix::buildTemplates("C:\\DEFA");
    dbfix::migrate("C:\\UCTO\\UCTO-D14", "C:\\UCTO\\UCTO-D15", "C:\\DEFA");
    backup();
    restore(dir.host("restored"));
    const auto r = dbtools::verifyMigration("C:\\UCTO\\UCTO-D14", "C:\\restored", progress, {2016});
    EXPECT_EQ(r.exitStatus(), 0) << dbtools::verifyText(r);
    // The sum is 44. Exit status 0 alone would not show that the verification had looked at all
    // the tables expected.
    EXPECT_EQ(r.tables, 1 + 9 + 2 * 17);
}

// The backup after Disconnect is the control: with the same files and only the connection gone it
// has to succeed, so the refusal came from the open dictionary.
TEST_F(ArchiveTest, BackupRefusesWhileADictionaryIsInUse) {
    TAdsConnection con;
    con.ConnectPath = "C:\\UCTO\\UCTO-D15\\" + std::string(dbfix::kIco) + "\\ucico.add";
    con.Connect();
    try {
        backup();
        FAIL() << "backup ran while a dictionary was connected";
    } catch (const dbtools::ArchiveError& e) {
        // The message has to name the dictionary in use, not merely say that there is one.
        EXPECT_NE(std::string(e.what()).find("ucico.add is in use"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(archive()));
    con.Disconnect();
    EXPECT_NO_THROW(backup());
}

TEST_F(ArchiveTest, BackupNeverReplacesAnArchiveNorWritesIntoTheVersion) {
    dir.writeFile("zaloha.tar.zst", "older backup");
    EXPECT_THROW(backup(), dbtools::ArchiveError);
    EXPECT_EQ(dir.readFile("zaloha.tar.zst"), "older backup");
    // An archive inside the version would lie in the very tree that is being packed.
    EXPECT_THROW(dbtools::backupVersion(version(), version() / "inside.tar.zst", progress), dbtools::ArchiveError);
    EXPECT_FALSE(fs::exists(version() / "inside.tar.zst"));
}

TEST_F(ArchiveTest, RestoreRefusesANonEmptyTarget) {
    backup();
    dir.writeFile("target/keep.txt", "mine");
    EXPECT_THROW(restore(dir.host("target")), dbtools::ArchiveError);
    EXPECT_EQ(dir.readFile("target/keep.txt"), "mine");
    // The single entry is keep.txt, so neither a file nor an empty folder was added before the
    // refusal.
    EXPECT_EQ(dbfix::treeContent(dir.host("target").string()).size(), 1u);
}

TEST_F(ArchiveTest, TarListsTheBackupAndExtractsTheSameTree) {
    backup();
    const std::string listing = dir.host("listing.txt").string();
    // The single quotes let the paths hold spaces, but a path with a single quote in it would
    // break the command.
    ASSERT_EQ(std::system(("tar --zstd -tvf '" + archive().string() + "' > '" + listing + "'").c_str()), 0);
    const std::string listed = dir.readFile("listing.txt");
    EXPECT_NE(listed.find("COMMON/uccom.add"), std::string::npos) << listed;
    EXPECT_NE(listed.find(std::string(dbtools::kManifestName)), std::string::npos) << listed;

    fs::create_directories(dir.host("bytar"));
    ASSERT_EQ(
        std::system(("tar --zstd -xf '" + archive().string() + "' -C '" + dir.host("bytar").string() + "'").c_str()),
        0);
    // sha256sum checks the manifest as it stands; then the tree is the version plus the manifest.
    ASSERT_EQ(std::system(("cd '" + dir.host("bytar").string() + "' && sha256sum --quiet -c SHA256SUMS").c_str()), 0);
    // Plain tar extracts the manifest like any other member, whereas restoreVersion leaves it out
    // of the target. It has to go before the trees can be equal.
    fs::remove(dir.host("bytar") / dbtools::kManifestName);
    EXPECT_EQ(dbfix::treeContent(dir.host("bytar").string()), dbfix::treeContent(version().string()));
}

// The backup writes its own SHA256SUMS at the root of the archive, so a file of the version with
// that name would clash with it. Neither the archive nor its .part file may remain.
TEST_F(ArchiveTest, BackupRefusesAFileThatTakesTheManifestsName) {
    dir.writeFile("UCTO/UCTO-D15/SHA256SUMS", "not ours");
    EXPECT_THROW(backup(), dbtools::ArchiveError);
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(dir.host("zaloha.tar.zst.part")));
}

TEST_F(ArchiveTest, BackupLeavesOutLinksSpecialFilesAndJournals) {
    // Taken before the extra files are added, so it is what the restored tree has to equal at the
    // end.
    const auto versionBefore = dbfix::treeContent(version().string());
    dir.writeFile("outside.txt", "not part of the version");
    const std::string common = "UCTO/UCTO-D15/COMMON/";
    // The last form is -mj and nine hexadecimal digits, the third from the end being 9: in
    // 0A1B2C9D3 the 9 stands before D3.
    for (const char* name : {"cis_ban.adt-journal", "uccom.add-wal", "uccom.add-shm", "uccom.add-mj0A1B2C9D3"})
        dir.writeFile(common + name, "from a program that ran");
    ASSERT_EQ(::mkfifo(dir.host(common + "rura.adt").c_str(), 0644), 0);  // a backup that opened it would hang
    // The target of the link exists, so a backup that followed links would pack the bytes of
    // outside.txt.
    fs::create_symlink(dir.host("outside.txt"), dir.host(common + "odkaz.adt"));

    const auto summary = backup();
    std::map<std::string, std::string> leftOut;
    for (const auto& l : summary.skipped) leftOut[l.path] = l.reason;
    const std::string journal = "a journal of SQLite, which belongs to a running program";
    // Comparing whole maps also fails if an ordinary file of the version is reported as left out.
    // The order in which the backup reports them does not matter.
    EXPECT_EQ(leftOut, (std::map<std::string, std::string>{{"COMMON/cis_ban.adt-journal", journal},
                                                           {"COMMON/odkaz.adt", "a link"},
                                                           {"COMMON/rura.adt", "a special file"},
                                                           {"COMMON/uccom.add-mj0A1B2C9D3", journal},
                                                           {"COMMON/uccom.add-shm", journal},
                                                           {"COMMON/uccom.add-wal", journal}}));
    restore(dir.host("restored"));
    EXPECT_EQ(dbfix::treeContent(dir.host("restored").string()), versionBefore);
}

// Damage done to a real backup.
struct Damage {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*apply)(std::string& bytes);
};

// ArchiveTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ArchiveDamageTest : public ArchiveTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(ArchiveDamageTest, RestoreRefusesAndLeavesNothing) {
    backup();
    rewriteArchive(GetParam().apply);
    EXPECT_THROW(restore(dir.host("target")), dbtools::ArchiveError);
    // The target did not exist before the restore, so even an empty folder left behind is a
    // failure.
    EXPECT_FALSE(fs::exists(dir.host("target")));
}

// The XOR mask is not zero, so the byte changes whatever its value was; in an archive of 9000
// bytes it is the one at index 3000. The last argument turns each name into part of a test name,
// so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveDamageTest,
    ::testing::Values(Damage{"TruncatedToHalf", [](std::string& b) { b.resize(b.size() / 2); }},
                      Damage{"LastBytesMissing", [](std::string& b) { b.resize(b.size() - 7); }},
                      Damage{"ByteChangedInside",
                             [](std::string& b) { b[b.size() / 3] = char(b[b.size() / 3] ^ 0x5a); }},
                      Damage{"NotAnArchive", [](std::string& b) { b = "ucto-backup 1\nD COMMON\n"; }},
                      Damage{"Empty", [](std::string& b) { b.clear(); }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
