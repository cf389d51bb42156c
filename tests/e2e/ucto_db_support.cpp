// ucto-db's support commands on a real migration: the reinstaller migrates a sample, verify
// finds it reconciled, a spoiled table is named, backup and restore give a version that still
// reconciles (without the journals SQLite leaves, which a restore refuses), and
// collation-report lists the tables stamped with another collation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/AdsEngine.h"
#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kEnv = {"UCTO_CLOCK_YEAR=2017", "-UCTO_DRIVES"};

struct Output {
    int exitStatus = -1;
    std::string text;
};

// Runs ucto-db with standard output into a file of the sample (the kit keeps standard error).
Output ucto(const e2e::SampleInstallation& sample, const std::vector<std::string>& args) {
    const fs::path out = sample.root() / "ucto-db.out";
    std::string command = "'" + std::string(UCTO_DB_EXE) + "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += " > '" + out.string() + "'";
    const e2e::RunResult r = e2e::runProcess({"/bin/sh", "-c", command}, sample.root(), kEnv);
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();  // an empty standard output fails this stream: standard error is added apart
    return {r.exitStatus, text.str() + r.stderrText};
}

class UctoDbSupport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sample.run("reinstaller", "", {"UCTO_CLOCK_YEAR=2017"}).exitStatus, 0); }
    std::string oldDir() const { return sample.oldData().string(); }
    std::string newDir() const { return sample.newData().string(); }
    e2e::SampleInstallation sample{{"--orgs", "2", "--years", "2015-2016", "--seed", "4"}};
};

TEST_F(UctoDbSupport, CleanMigrationReconciles) {
    const Output r = ucto(sample, {"verify", oldDir(), newDir(), "--lang", "en"});
    EXPECT_EQ(r.exitStatus, 0) << r.text;
    EXPECT_NE(r.text.find("Reconciled: no unexpected differences."), std::string::npos) << r.text;
    // The sample holds budget lines without an outline item and firms without an IBAN.
    EXPECT_NE(r.text.find("roz_osu: "), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("cis_fiu: "), std::string::npos) << r.text;
    // In Slovak unless English is asked for; another language is a wrong command line.
    const Output slovak = ucto(sample, {"verify", oldDir(), newDir()});
    EXPECT_EQ(slovak.exitStatus, 0) << slovak.text;
    EXPECT_NE(slovak.text.find("Zosúhlasené: žiadne neočakávané rozdiely."), std::string::npos) << slovak.text;
    EXPECT_NE(ucto(sample, {"verify", oldDir(), newDir(), "--lang", "de"}).exitStatus, 0);
}

TEST_F(UctoDbSupport, DeletedRecordIsNamed) {
    fs::path org;
    for (const auto& e : fs::directory_iterator(sample.newData()))
        if (e.is_directory() && e.path().filename() != "COMMON") org = e.path();
    ASSERT_FALSE(org.empty());
    {
        TAdsConnection con;
        con.ConnectPath = "Z:" + (org / "ROK-2016" / "ucicorok.add").string();
        con.Connect();
        TAdsQuery q(con);
        q.SQL = {"DELETE FROM fak_poh WHERE Por=1"};
        q.ExecSQL();
    }
    const Output r = ucto(sample, {"verify", oldDir(), newDir(), "--json"});
    EXPECT_EQ(r.exitStatus, 1) << r.text;
    EXPECT_NE(r.text.find("\"table\": \"fak_poh\""), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("\"figure\": \"records\""), std::string::npos) << r.text;
    for (const char* other : {"\"table\": \"fak_evi\"", "\"table\": \"den_uct\"", "\"table\": \"cis_fir\""})
        EXPECT_EQ(r.text.find(other), std::string::npos) << r.text;
}

TEST_F(UctoDbSupport, BackupThenRestoreStillReconciles) {
    const std::string archive = (sample.root() / "D15.tar.zst").string();
    const std::string restored = (sample.root() / "restored" / "UCTO-D15").string();
    const Output b = ucto(sample, {"backup", newDir(), archive});
    ASSERT_EQ(b.exitStatus, 0) << b.text;
    const Output r = ucto(sample, {"restore", archive, restored});
    ASSERT_EQ(r.exitStatus, 0) << r.text;
    EXPECT_EQ(e2e::treeDigest(restored), e2e::treeDigest(newDir()));
    const Output v = ucto(sample, {"verify", oldDir(), restored});
    EXPECT_EQ(v.exitStatus, 0) << v.text;
    // Restoring over data is refused.
    EXPECT_EQ(ucto(sample, {"restore", archive, restored}).exitStatus, 1);
}

TEST_F(UctoDbSupport, BackupLeavesOutAJournalAndRestoreRefusesOne) {
    // A journal left by a program that stopped is no part of a backup, and is never written back.
    const fs::path journal = sample.newData() / "COMMON" / "cis_ban.adt-journal";
    { std::ofstream(journal, std::ios::binary) << std::string(562, 'j'); }
    const std::string archive = (sample.root() / "D15.tar.zst").string();
    const Output b = ucto(sample, {"backup", newDir(), archive});
    ASSERT_EQ(b.exitStatus, 0) << b.text;
    EXPECT_NE(b.text.find("ucto-db backup: left out (a journal of SQLite, which belongs to a running program): "
                          "COMMON/cis_ban.adt-journal\n"),
              std::string::npos)
        << b.text;
    const fs::path restored = sample.root() / "restored" / "UCTO-D15";
    const Output r = ucto(sample, {"restore", archive, restored.string()});
    ASSERT_EQ(r.exitStatus, 0) << r.text;
    fs::remove(journal);
    EXPECT_EQ(e2e::treeDigest(restored), e2e::treeDigest(newDir()));

    // The same archive with the journal put in by tar is refused before anything is written.
    const fs::path unpacked = sample.root() / "unpacked";
    fs::create_directories(unpacked);
    std::string command = "tar --zstd -xf '" + archive + "' -C '" + unpacked.string() + "'";
    ASSERT_EQ(e2e::runProcess({"/bin/sh", "-c", command}, sample.root(), kEnv).exitStatus, 0);
    { std::ofstream(unpacked / "COMMON" / "cis_ban.adt-journal", std::ios::binary) << std::string(562, 'j'); }
    const std::string hostile = (sample.root() / "hostile.tar.zst").string();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(unpacked))
        if (e.path().filename() != "SHA256SUMS") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    names.push_back("SHA256SUMS");
    command = "tar --zstd -cf '" + hostile + "' -C '" + unpacked.string() + "'";
    for (const auto& n : names) command += " '" + n + "'";
    ASSERT_EQ(e2e::runProcess({"/bin/sh", "-c", command}, sample.root(), kEnv).exitStatus, 0);
    const fs::path target = sample.root() / "target";
    const Output refused = ucto(sample, {"restore", hostile, target.string()});
    EXPECT_EQ(refused.exitStatus, 1) << refused.text;
    EXPECT_NE(refused.text.find("ucto-db restore: damaged archive: \"COMMON/cis_ban.adt-journal\" is named as a "
                                "journal of SQLite"),
              std::string::npos)
        << refused.text;
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(UctoDbSupport, CollationReportListsTheStampedTables) {
    EXPECT_EQ(ucto(sample, {"collation-report", newDir()}).exitStatus, 0);
    const std::vector<std::string> stamped = {(sample.newData() / "COMMON" / "cis_ban.adt").string()};
    ASSERT_EQ(ucto(sample, {"stamp", stamped[0], "--collation", "other-1"}).exitStatus, 0);
    const Output r = ucto(sample, {"collation-report", newDir(), "--json"});
    EXPECT_EQ(r.exitStatus, 1) << r.text;
    EXPECT_NE(r.text.find("\"table\": \"cis_ban\""), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("\"identity\": \"other-1\""), std::string::npos) << r.text;
}

}  // namespace
