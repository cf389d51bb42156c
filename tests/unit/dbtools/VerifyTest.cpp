// Reconciliation of a migration: a clean migration made by the conversion routines reconciles,
// and a migrated version spoiled in one place is reported in exactly that place.
#include <gtest/gtest.h>

#include <sstream>

#include "Verify.h"
#include "VersionFixture.h"
#include "kit/TestDir.h"

using catalogue::DatabaseKind;

namespace {

// Paths in the form the engine takes. Tests that touch files directly spell the same folders
// through dir.host, as UCTO/UCTO-D15, so both forms must change together.
const std::string kOld = "C:\\UCTO\\UCTO-D14";
const std::string kNew = "C:\\UCTO\\UCTO-D15";
const std::string kDefa = "C:\\DEFA";

class VerifyTest : public ::testing::Test {
protected:
    // The old version and the templates must both exist before the migration reads them. Every
    // test builds its own set, so one that spoils the new version does not affect another.
    void SetUp() override {
        dbfix::buildOldVersion(kOld);
        dbfix::buildTemplates(kDefa);
        dbfix::migrate(kOld, kNew, kDefa);
    }
    // The stream is declared first so that it outlives the progress object that refers to it.
    dbtools::VerifyResult verify() {
        std::ostringstream quiet;
        dbtools::Progress progress(false, quiet);
        return dbtools::verifyMigration(kOld, kNew, progress, {2016});
    }
    static std::string describe(const dbtools::VerifyResult& r) {
        return dbtools::verifyText(r, dbtools::Language::English);
    }

    testkit::TestDir dir;
};

TEST_F(VerifyTest, CleanMigrationReconcilesDespiteTheRulesPurposefulChanges) {
    const auto r = verify();
    EXPECT_EQ(r.exitStatus(), 0) << describe(r);
    EXPECT_TRUE(r.differences.empty()) << describe(r);
    EXPECT_TRUE(r.problems.empty()) << describe(r);
    // Transferred or conditionally taken: 1 common, 9 organisation, 17 in each of the two years.
    EXPECT_EQ(r.tables, 1 + 9 + 2 * 17);
    // COMMON, the organisation and its years 2015 and 2016 make four.
    EXPECT_EQ(r.databases, 4);
    // The filters' left-out records are mentioned, not reported as differences.
    const std::string text = describe(r);
    // The old roz_osu has three records, and so has the old cis_fir, the source of cis_fiu; two of
    // each arrive, so each note counts one.
    EXPECT_NE(text.find("ROK-2016 roz_osu: 1 old records left out"), std::string::npos) << text;
    EXPECT_NE(text.find("cis_fiu: 1 old records left out"), std::string::npos) << text;
    // In Slovak by default, the notes apart from the outcome.
    const std::string slovak = dbtools::verifyText(r);
    EXPECT_NE(slovak.find("Poznámky (zámerné zmeny reinštalácie):\n"), std::string::npos) << slovak;
    EXPECT_NE(slovak.find("ROK-2016 roz_osu: 1 starých záznamov vynechaných pravidlami konverzie"), std::string::npos)
        << slovak;
    EXPECT_NE(slovak.find("Zosúhlasené: žiadne neočakávané rozdiely."), std::string::npos) << slovak;
    EXPECT_EQ(slovak.find("left out"), std::string::npos) << slovak;
}

struct Spoil {
    // Becomes the suffix of the test's name, so gtest needs it unique and made of letters, digits
    // or underscores.
    const char* name;
    std::string database;  // relative to the version
    DatabaseKind kind;
    std::string sql;
    std::string table, figure, oldValue, newValue;
};

class VerifySpoiledTest : public VerifyTest, public ::testing::WithParamInterface<Spoil> {};

// Changes only the new version, then requires every difference to lie in that one table. Other
// figures of the table may differ too, so the expected one is searched for: moving 1.00 from
// account 221 to 211 can change the balance of both.
TEST_P(VerifySpoiledTest, NamesExactlyTheSpoiledTableAndFigure) {
    const Spoil& s = GetParam();
    dbfix::execute(kNew + "\\" + s.database, s.kind, s.sql);
    const auto r = verify();
    EXPECT_EQ(r.exitStatus(), 1) << describe(r);
    ASSERT_FALSE(r.differences.empty());
    bool named = false;
    for (const auto& d : r.differences) {
        EXPECT_EQ(d.database, s.database) << describe(r);
        EXPECT_EQ(d.table, s.table) << describe(r);
        if (d.figure == s.figure) {
            named = true;
            EXPECT_EQ(d.oldValue, s.oldValue);
            EXPECT_EQ(d.newValue, s.newValue);
        }
    }
    EXPECT_TRUE(named) << "no difference " << s.figure << "\n" << describe(r);
}

const std::string kYear = std::string(dbfix::kIco) + "\\ROK-2016";

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifySpoiledTest,
    ::testing::Values(Spoil{"CommonRecordDeleted", "COMMON", DatabaseKind::Common,
                            "DELETE FROM cis_ban WHERE Ban='0900'", "cis_ban", "records", "2", "1"},
                      Spoil{"FiuRecordDeleted", dbfix::kIco, DatabaseKind::Organisation,
                            "DELETE FROM cis_fiu WHERE Ico='22222222'", "cis_fiu", "records", "2", "1"},
                      Spoil{"OutlineAmountChanged", dbfix::kIco, DatabaseKind::Organisation,
                            "UPDATE rox_osn SET Sum=1500.49 WHERE Id=1", "rox_osn", "sum Sum", "1600.49", "1600.48"},
                      Spoil{"JournalAmountChanged", kYear, DatabaseKind::Year, "UPDATE den_uct SET Sum=130 WHERE Por=1",
                            "den_uct", "sum Sum", "158.75", "168.75"},
                      Spoil{"JournalAccountChanged", kYear, DatabaseKind::Year,
                            "UPDATE den_uct SET Md='211' WHERE Por=4", "den_uct", "balance 221 / 02 debit (Md)", "8.25",
                            "7.25"},
                      Spoil{"BudgetJournalItemChanged", kYear, DatabaseKind::Year,
                            "UPDATE den_roz SET Id=1 WHERE Por=2", "den_roz", "balance 2 / 01 (Id)", "30.50", "0.00"},
                      Spoil{"FilteredTableLostARecord", kYear, DatabaseKind::Year, "DELETE FROM roz_osu WHERE Id=2",
                            "roz_osu", "records", "2", "1"},
                      Spoil{"CoefficientChanged", kYear, DatabaseKind::Year,
                            "UPDATE cis_koe SET Koe=1.5 WHERE Kod='K1'", "cis_koe", "sum Koe", "2.0000", "2.2500"},
                      Spoil{"TemplateTableGotRecords", kYear, DatabaseKind::Year,
                            "INSERT INTO pok_poh (Pok, Dok, Por) VALUES ('P1', '1', 1)", "pok_poh", "records",
                            "0 (template)", "1"}),
    [](const ::testing::TestParamInfo<Spoil>& info) { return std::string(info.param.name); });

// A lost database counts as one difference, not one for each of its 17 tables.
TEST_F(VerifyTest, MissingYearDatabaseIsADifference) {
    std::filesystem::remove_all(dir.host("UCTO/UCTO-D15/" + std::string(dbfix::kIco) + "/ROK-2015"));
    const auto r = verify();
    ASSERT_EQ(r.differences.size(), 1u) << describe(r);
    EXPECT_EQ(r.differences[0].database, std::string(dbfix::kIco) + "\\ROK-2015");
    EXPECT_EQ(r.differences[0].figure, "database");
    EXPECT_EQ(r.differences[0].newValue, "missing");
}

TEST_F(VerifyTest, UnreadableTableMakesTheComparisonIncomplete) {
    // Damage is a problem rather than a difference and gives status 2 instead of 1; the other
    // tables add no further problem.
    dir.writeFile("UCTO/UCTO-D15/" + std::string(dbfix::kIco) + "/ROK-2016/fak_evi.adt", "not a table file");
    const auto r = verify();
    EXPECT_EQ(r.exitStatus(), 2) << describe(r);
    ASSERT_EQ(r.problems.size(), 1u) << describe(r);
    EXPECT_NE(r.problems[0].find("fak_evi"), std::string::npos);
}

TEST_F(VerifyTest, YearsOutsideTheMigratedRangeAreNotExpected) {
    // An old year without a new counterpart is only noted here, whereas the missing 2015 above is
    // a difference: 2012 lies before the migrated years.
    dbfix::createDatabase("1.4", DatabaseKind::Year, kOld + "\\" + dbfix::kIco + "\\ROK-2012");
    const auto r = verify();
    EXPECT_EQ(r.exitStatus(), 0) << describe(r);
    EXPECT_NE(describe(r).find("ROK-2012: not migrated"), std::string::npos) << describe(r);
}

TEST_F(VerifyTest, ChangesNothing) {
    // The snapshot covers both versions, since both lie under UCTO, and includes folder names, so
    // a file left behind would show as well as a changed byte.
    const auto before = dbfix::treeContent(dir.host("UCTO").string());
    verify();
    EXPECT_EQ(dbfix::treeContent(dir.host("UCTO").string()), before);
}

}  // namespace
