// Backup and restore: a restored version is the same tree and still reconciles with the old
// version; a backup refuses while a dictionary is in use; a restore refuses a non-empty target
// and damaged or hostile archives, leaving nothing behind.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Archive.h"
#include "Verify.h"
#include "VersionFixture.h"
#include "engine/AdsEngine.h"
#include "testkit/TestDir.h"

using catalogue::DatabaseKind;
namespace fs = std::filesystem;

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbfix::createDatabase("1.5", DatabaseKind::Common, "C:\\UCTO\\UCTO-D15\\COMMON");
        dbfix::addRecords("C:\\UCTO\\UCTO-D15\\COMMON", DatabaseKind::Common, "cis_ban", {{{"Ban", "0200"}, {"Naz", "Banka"}}});
        dbfix::createDatabase("1.5", DatabaseKind::Organisation, "C:\\UCTO\\UCTO-D15\\" + std::string(dbfix::kIco));
        dir.writeFile("UCTO/UCTO-D15/" + std::string(dbfix::kIco) + "/ucico.ini", "[Fir]\r\nNaz=Obec\r\n");
    }
    fs::path version() const { return dir.host("UCTO/UCTO-D15"); }
    fs::path archive() const { return dir.host("zaloha.uctobak"); }
    dbtools::ArchiveSummary backup() { return dbtools::backupVersion(version(), archive(), progress); }
    dbtools::ArchiveSummary restore(const fs::path& target) { return dbtools::restoreVersion(archive(), target, progress); }
    void rewriteArchive(const std::string& from, const std::string& to) {
        std::string bytes = dir.readFile("zaloha.uctobak");
        const auto at = bytes.find(from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, from.size(), to);
        fs::remove(archive());
        dir.writeFile("zaloha.uctobak", bytes);
    }

    testkit::TestDir dir;
    std::ostringstream quiet;
    dbtools::Progress progress{false, quiet};
};

TEST_F(ArchiveTest, RestoreGivesTheSameTree) {
    const auto summary = backup();
    EXPECT_EQ(summary.files, dbfix::treeContent(version().string()).size() - 2); // two directories
    restore(dir.host("restored/UCTO-D15"));
    EXPECT_EQ(dbfix::treeContent(dir.host("restored/UCTO-D15").string()), dbfix::treeContent(version().string()));
    // The restored dictionary works.
    TAdsConnection con;
    con.ConnectPath = "C:\\restored\\UCTO-D15\\COMMON\\uccom.add";
    EXPECT_NO_THROW(con.Connect());
}

TEST_F(ArchiveTest, RestoredMigrationStillReconciles) {
    fs::remove_all(version());
    dbfix::buildOldVersion("C:\\UCTO\\UCTO-D14");
    dbfix::buildTemplates("C:\\DEFA");
    dbfix::migrate("C:\\UCTO\\UCTO-D14", "C:\\UCTO\\UCTO-D15", "C:\\DEFA");
    backup();
    restore(dir.host("restored"));
    const auto r = dbtools::verifyMigration("C:\\UCTO\\UCTO-D14", "C:\\restored", progress, {2016});
    EXPECT_EQ(r.exitStatus(), 0) << dbtools::verifyText(r);
    EXPECT_EQ(r.tables, 1 + 9 + 2 * 17);
}

TEST_F(ArchiveTest, BackupRefusesWhileADictionaryIsInUse) {
    TAdsConnection con;
    con.ConnectPath = "C:\\UCTO\\UCTO-D15\\" + std::string(dbfix::kIco) + "\\ucico.add";
    con.Connect();
    try {
        backup();
        FAIL() << "backup ran while a dictionary was connected";
    } catch (const dbtools::ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("ucico.add is in use"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(archive()));
    con.Disconnect();
    EXPECT_NO_THROW(backup());
}

TEST_F(ArchiveTest, BackupNeverReplacesAnArchiveNorWritesIntoTheVersion) {
    dir.writeFile("zaloha.uctobak", "older backup");
    EXPECT_THROW(backup(), dbtools::ArchiveError);
    EXPECT_EQ(dir.readFile("zaloha.uctobak"), "older backup");
    EXPECT_THROW(dbtools::backupVersion(version(), version() / "inside.uctobak", progress), dbtools::ArchiveError);
    EXPECT_FALSE(fs::exists(version() / "inside.uctobak"));
}

TEST_F(ArchiveTest, RestoreRefusesANonEmptyTarget) {
    backup();
    dir.writeFile("target/keep.txt", "mine");
    EXPECT_THROW(restore(dir.host("target")), dbtools::ArchiveError);
    EXPECT_EQ(dir.readFile("target/keep.txt"), "mine");
    EXPECT_EQ(dbfix::treeContent(dir.host("target").string()).size(), 1u);
}

struct Damage {
    const char* name;
    std::string from, to;
    std::string message;
};

class ArchiveDamageTest : public ArchiveTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(ArchiveDamageTest, RestoreRefusesAndLeavesNothing) {
    backup();
    rewriteArchive(GetParam().from, GetParam().to);
    try {
        restore(dir.host("target"));
        FAIL() << "a damaged archive was restored";
    } catch (const dbtools::ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.host("target")));
    EXPECT_FALSE(fs::exists(dir.host("evil.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveDamageTest,
    ::testing::Values(Damage{"ChangedContent", "Naz=Obec", "Naz=Obex", "checksum of " + std::string(dbfix::kIco) + "/ucico.ini"},
                      Damage{"NotAnArchive", "ucto-backup 1", "ucto-backup 9", "not an archive"},
                      Damage{"Truncated", "END ", "", "unknown line"},
                      Damage{"PathLeavesTheTarget", "D COMMON", "D ../evil.txt", "is not allowed"},
                      Damage{"AbsolutePath", "D COMMON", "D /tmp", "is not allowed"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, TruncatedArchiveIsRefused) {
    backup();
    std::string bytes = dir.readFile("zaloha.uctobak");
    fs::remove(archive());
    dir.writeFile("zaloha.uctobak", bytes.substr(0, bytes.size() / 2));
    EXPECT_THROW(restore(dir.host("target")), dbtools::ArchiveError);
    EXPECT_FALSE(fs::exists(dir.host("target")));
}

TEST(Crc32Test, KnownValues) {
    struct Case {
        std::string text;
        std::uint32_t crc;
    } cases[] = {{"", 0}, {"123456789", 0xCBF43926u}, {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
    for (const auto& c : cases) EXPECT_EQ(dbtools::crc32(0, c.text.data(), c.text.size()), c.crc) << c.text;
    // Continued in pieces gives the same as at once.
    EXPECT_EQ(dbtools::crc32(dbtools::crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

}  // namespace
