// Rebuilding the indexes of a table and deleting its records, on real engine files.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TableFixture.h"
#include "uFunkcie.h"

namespace {

using checktest::Fault;
using checktest::TableFixture;

// Both operations share this row type: a fault put into cis_ban, the collation mode set on the
// table before the call, and the expected outcome. The fixture fills the table with three records,
// so 3 afterwards means that they were kept and 0 that they were deleted.
struct OpCase {
    const char* name;
    Fault fault;
    TAdsIndexCollationMismatch modeBefore;
    bool ok;
    int recordsAfter;  // -1: not looked at (the table cannot be read)
};

void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// The expected error texts name the table by its full path without an extension, here
// C:\D15\COMMON\cis_ban.
std::string tablePath() { return std::string(checktest::kDbDir) + "\\cis_ban"; }

// ---- rebuild of all indexes ----------------------------------------------------------------

const OpCase kReindexCases[] = {
    {"Healthy", Fault::None, icmError, true, 3},
    {"OtherCollation", Fault::OtherCollation, icmError, true, 3},
    {"IndexMissing", Fault::IndexMissing, icmReindex, false, -1},
    {"DamagedTable", Fault::TableDamaged, icmError, false, -1},
    {"DuplicateKeys", Fault::DuplicateKeys, icmError, false, -1},
};

// The second base class supplies the database, the table component and the dialog recorder, and
// its constructor fills the tables before the test body runs.
class ReindexTableTest : public ::testing::TestWithParam<OpCase>, public TableFixture {};

TEST_P(ReindexTableTest, RebuildsIndexesAndLeavesTableReadyForRebuilds) {
    const OpCase& c = GetParam();
    prepare("cis_ban", c.fault, false);
    tab.TableName = "cis_ban";
    // Set after prepare, which connects the database but leaves the table closed, so the mode is
    // in place before the tested call opens anything.
    tab.IndexCollationMismatch = c.modeBefore;

    std::string chyba = "left from before";
    const bool ok = fReindexTable(tab, chyba);

    EXPECT_EQ(ok, c.ok);
    EXPECT_FALSE(tab.Active());
    // Expected on failure too: whatever mode the row began with, the table component is left in
    // icmReindex, closed, for the caller's next open.
    EXPECT_EQ(tab.IndexCollationMismatch, icmReindex);
    EXPECT_TRUE(dialogs.shown().empty());
    if (c.ok) {
        EXPECT_EQ(chyba, "");
        // For OtherCollation the file was stamped with a foreign identity, so equality here shows
        // that the rebuild wrote the current one.
        EXPECT_EQ(ads::readCollationIdentity(TableFixture::winFile("cis_ban", ".adt")),
                  ads::currentCollationIdentity());
    } else {
        // The engine's own wording is not compared. The helper checks the beginning and that some
        // text follows it, and its return value is not needed.
        checktest::engineMessageAfter("Chyba pri reindexácii tabuľky " + tablePath() + " !", chyba);
    }
    if (c.recordsAfter >= 0) {
        EXPECT_EQ(recordCount("cis_ban"), c.recordsAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReindexTableTest, ::testing::ValuesIn(kReindexCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- deletion of all records -----------------------------------------------------------------

const OpCase kEmptyCases[] = {
    {"Healthy", Fault::None, icmError, true, 0},
    {"HealthyInRebuildMode", Fault::None, icmReindex, true, 0},
    // The collation mode is the caller's: under icmError a mismatching table does not open,
    // and its records stay.
    {"OtherCollationModeError", Fault::OtherCollation, icmError, false, 3},
    {"OtherCollationModeReindex", Fault::OtherCollation, icmReindex, true, 0},
    {"DamagedTable", Fault::TableDamaged, icmReindex, false, -1},
};

// Two tests use this fixture, so each row of kEmptyCases runs twice, each time on a newly built
// database.
class EmptyTableTest : public ::testing::TestWithParam<OpCase>, public TableFixture {};

TEST_P(EmptyTableTest, DeletesRecordsAndKeepsCollationMode) {
    const OpCase& c = GetParam();
    prepare("cis_ban", c.fault, false);
    tab.TableName = "cis_ban";
    tab.IndexCollationMismatch = c.modeBefore;

    std::string chyba = "left from before";
    const bool ok = fEmptyTable(tab, chyba);

    EXPECT_EQ(ok, c.ok);
    EXPECT_FALSE(tab.Active());
    // Unlike fReindexTable, deletion must hand the caller's mode back unchanged, on success and on
    // failure.
    EXPECT_EQ(tab.IndexCollationMismatch, c.modeBefore);
    EXPECT_TRUE(dialogs.shown().empty());
    if (c.ok) {
        EXPECT_EQ(chyba, "");
    } else {
        checktest::engineMessageAfter("Chyba pri mazaní tabuľky " + tablePath() + " !", chyba);
    }
    if (c.recordsAfter >= 0) {
        // recordCount opens the table through a component of its own in icmReindex. That is how
        // the three remaining records of OtherCollationModeError can be counted, although the
        // table does not open under icmError.
        EXPECT_EQ(recordCount("cis_ban"), c.recordsAfter);
    }
}

// The transfer's form: the same outcome, and an emptied table stays open for the records to come.
TEST_P(EmptyTableTest, KeepOpenVariantLeavesTheEmptiedTableOpen) {
    const OpCase& c = GetParam();
    prepare("cis_ban", c.fault, false);
    tab.TableName = "cis_ban";
    tab.IndexCollationMismatch = c.modeBefore;

    std::string chyba = "left from before";
    const bool ok = fEmptyTableKeepOpen(tab, chyba);

    EXPECT_EQ(ok, c.ok);
    // Open exactly when the deletion succeeded; after a failure the caller gets a closed table.
    EXPECT_EQ(tab.Active(), c.ok);
    EXPECT_EQ(tab.IndexCollationMismatch, c.modeBefore);
    if (c.ok) {
        EXPECT_EQ(chyba, "");
        EXPECT_EQ(tab.RecordCount(), 0);
        EXPECT_TRUE(tab.Eof());
        // The test closes the table itself, as the function left it open, before recordCount opens
        // it afresh and confirms the deletion.
        tab.Close();
    } else {
        checktest::engineMessageAfter("Chyba pri mazaní tabuľky " + tablePath() + " !", chyba);
    }
    if (c.recordsAfter >= 0) {
        EXPECT_EQ(recordCount("cis_ban"), c.recordsAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyTableTest, ::testing::ValuesIn(kEmptyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
