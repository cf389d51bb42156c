// The collation report lists exactly the tables whose indexes record another collation, and
// changes nothing while it looks.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "CollationReport.h"
#include "VersionFixture.h"
#include "engine/AdsEngine.h"
#include "kit/TestDir.h"

using catalogue::DatabaseKind;

namespace {

// Checks collationReport on a small version whose indexes start out with the engine's current
// collation identity. Tests then stamp another identity on chosen tables, spoil an index file or
// hold a table open, and compare what the report lists with what they did. Stamps and connections
// use paths under kVersion, while dir reaches the same files from the host side.
const std::string kVersion = "C:\\UCTO\\UCTO-D15";

class CollationReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbfix::createDatabase("1.5", DatabaseKind::Common, kVersion + "\\COMMON");
        dbfix::createDatabase("1.5", DatabaseKind::Organisation, kVersion + "\\" + dbfix::kIco);
        // The year's database lies inside the organisation's folder, so the report has to find
        // databases at more than one depth.
        dbfix::createDatabase("1.5", DatabaseKind::Year, kVersion + "\\" + dbfix::kIco + "\\ROK-2016");
    }
    dbtools::CollationReport report() {
        std::ostringstream quiet;
        dbtools::Progress progress(false, quiet);
        return dbtools::collationReport(kVersion, progress);
    }
    // Builds keys such as COMMON\cis_ban from the database's path below the version and the
    // table's name. Being a set, it makes the comparisons independent of the report's order.
    static std::set<std::string> listed(const dbtools::CollationReport& r) {
        std::set<std::string> out;
        for (const auto& e : r.differing) out.insert(e.database + "\\" + e.table);
        return out;
    }
    testkit::TestDir dir;
};

TEST_F(CollationReportTest, FreshVersionHasNothingToReindex) {
    const auto r = report();
    EXPECT_TRUE(r.differing.empty()) << dbtools::collationReportText(r);
    // One for each database made in SetUp; an empty list would also come from a report that found
    // no databases.
    EXPECT_EQ(r.databases, 3);
    EXPECT_EQ(r.current, ads::currentCollationIdentity());
}

TEST_F(CollationReportTest, ListsExactlyTheThreeStampedTables) {
    const std::string year = std::string(dbfix::kIco) + "\\ROK-2016";
    ads::stampCollationIdentity(kVersion + "\\COMMON\\cis_ban.adt", "ucto_sk icu-collator 1.0");
    ads::stampCollationIdentity(kVersion + "\\" + dbfix::kIco + "\\cis_fir.adt", "ucto_sk icu-collator 1.0");
    ads::stampCollationIdentity(kVersion + "\\" + year + "\\den_uct.adt", "other");
    // Taken after the stamping, which itself writes to the files, so a later difference can only
    // come from the report.
    const auto before = dbfix::treeContent(dir.host("UCTO").string());

    const auto r = report();
    EXPECT_EQ(listed(r),
              (std::set<std::string>{"COMMON\\cis_ban", std::string(dbfix::kIco) + "\\cis_fir", year + "\\den_uct"}));
    // These tables are listed for their identity, not because their index could not be read.
    for (const auto& e : r.differing) EXPECT_TRUE(e.error.empty());
    EXPECT_EQ(dbfix::treeContent(dir.host("UCTO").string()), before);

    const std::string json = dbtools::collationReportJson(r);
    EXPECT_NE(json.find("\"identity\": \"other\""), std::string::npos) << json;
    const std::string text = dbtools::collationReportText(r);
    EXPECT_NE(text.find("3 tables with indexes of another collation"), std::string::npos) << text;
}

TEST_F(CollationReportTest, DamagedIndexFileIsListedWithItsError) {
    dir.writeFile("UCTO/UCTO-D15/COMMON/roz_dru.adi", "garbage");
    const auto r = report();
    // Stops the test here if the list is empty, since the lines below read its first element.
    ASSERT_EQ(r.differing.size(), 1u);
    EXPECT_EQ(r.differing[0].table, "roz_dru");
    EXPECT_FALSE(r.differing[0].error.empty());
}

TEST_F(CollationReportTest, TableOpenedByAProgramIsStillReported) {
    ads::stampCollationIdentity(kVersion + "\\COMMON\\cis_ban.adt", "other");
    TAdsConnection con;
    con.ConnectPath = kVersion + "\\COMMON\\uccom.add";
    con.Connect();
    TAdsTable tab;
    // tab points to con, so con is declared first and destroyed last.
    tab.AdsConnection = &con;
    tab.TableName = "roz_dru";  // open exclusively, as a running program holds it
    tab.Open();
    // roz_dru is held open but has the current collation, so it must not appear, not even as an
    // error.
    EXPECT_EQ(listed(report()), std::set<std::string>{"COMMON\\cis_ban"});
}

TEST_F(CollationReportTest, MissingVersionDirectoryCannotRun) {
    std::ostringstream quiet;
    dbtools::Progress progress(false, quiet);
    // A mistyped version has to fail loudly, because an empty report would read as nothing to
    // reindex.
    EXPECT_THROW(dbtools::collationReport("C:\\UCTO\\UCTO-D99", progress), std::runtime_error);
}

}  // namespace
