// The table check of both programs on real engine files: restore of companion files, the
// presence test, the open test and the repair of indexes built under another collation.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TableFixture.h"
#include "platform/FileSystem.h"
#include "uFunkcie.h"

namespace {

using checktest::Fault;
using checktest::TableFixture;

// "{t}" in an expected text stands for the table's path without extension.
std::string expand(const std::string& text, const std::string& table) {
    // For the table cis_ban each "{t}" becomes kDbDir, a backslash and "cis_ban", so "{t}.adi"
    // names its index file.
    std::string out = text;
    const std::string path = std::string(checktest::kDbDir) + "\\" + table;
    // The search goes on behind the inserted path, so the replacement itself is never scanned
    // again and the loop ends.
    for (std::size_t at = out.find("{t}"); at != std::string::npos; at = out.find("{t}", at + path.size()))
        out.replace(at, 3, path);
    return out;
}

// How a check ends: with success, with a fixed message, or with a failed open that carries the
// engine's code and message.
struct Outcome {
    // The kind decides which of the two fields below has a meaning; Ok uses neither.
    enum Kind { Ok, Message, OpenError, RepairError } kind = Ok;
    std::string text;  // Message: the whole message; RepairError: its start ("{t}" expanded)
    int code = 0;      // OpenError: the engine code in the message
};

const Outcome kOk{};
Outcome message(const char* text) { return {Outcome::Message, text, 0}; }
Outcome openError(int code) { return {Outcome::OpenError, "", code}; }
Outcome repairError(const char* start) { return {Outcome::RepairError, start, 0}; }

const char* const kIndexMissingNoTemplate =
    "Súbor {t}.adi neexistuje ! Nekompletná inštalácia programu ! Súbor neexistuje ani v defaultnom adresári !";
const char* const kMemoMissingNoTemplate =
    "Súbor {t}.adm neexistuje ! Nekompletná inštalácia programu ! Súbor neexistuje ani v defaultnom adresári !";

// ---- the reindexer's check ----------------------------------------------------------------

struct ReindexerCase {
    const char* name;
    const char* table;
    const char* adiAdm;
    bool complet;
    // Reaches the check through AcceptCopyDef, not as an argument, unlike copyDef in the
    // reinstaller's cases.
    bool acceptCopyDef;
    Fault fault;
    bool templatesMissing;
    Outcome outcome;
    const char* stav;
    // Expected increases of the two counters, not their final values.
    int reiAdded;
    int oprAdded;
    // Whether exactly one error dialog must appear. A failed restore from the template is reported
    // in the returned text alone, so those cases have false here although the check fails.
    bool alert;
    const char* restored;      // companion extension copied from the template ("" for none)
    const char* stillMissing;  // companion extension that must still be missing ("" for none)
};

// A healthy table is counted as reindexed only in a complete run; in a partial one it stays "Bez
// zmeny" with no count. A table with another collation is repaired in both runs and raises both
// counters. Every failure leaves the counters as they were and the state text empty.
const ReindexerCase kReindexerCases[] = {
    {"HealthyPartial", "cis_ban", "adi", false, false, Fault::None, false, kOk, "Bez zmeny", 0, 0, false, "", ""},
    {"HealthyComplete", "cis_ban", "adi", true, false, Fault::None, false, kOk, "Reindexovaný", 1, 0, false, "", ""},
    {"OtherCollationPartial", "cis_ban", "adi", false, false, Fault::OtherCollation, false, kOk,
     "Reindexovaný - oprava indexov", 1, 1, false, "", ""},
    {"OtherCollationComplete", "cis_ban", "adi", true, false, Fault::OtherCollation, false, kOk,
     "Reindexovaný - oprava indexov", 1, 1, false, "", ""},
    // An index file in place is never replaced by the template's: the repair still happens.
    {"OtherCollationIndexNotReplaced", "cis_ban", "adi", false, true, Fault::OtherCollation, false, kOk,
     "Reindexovaný - oprava indexov", 1, 1, false, "", ""},
    {"IndexMissingCopyOff", "cis_ban", "adi", true, false, Fault::IndexMissing, false,
     message("Tabuľka {t} neexistuje ! "), "", 0, 0, true, "", ".adi"},
    {"IndexMissingRestored", "cis_ban", "adi", false, true, Fault::IndexMissing, false, kOk, "Bez zmeny", 0, 0, false,
     ".adi", ""},
    {"IndexMissingRestoredComplete", "cis_ban", "adi", true, true, Fault::IndexMissing, false, kOk, "Reindexovaný", 1,
     0, false, ".adi", ""},
    {"IndexMissingNoTemplate", "cis_ban", "adi", true, true, Fault::IndexMissing, true,
     message(kIndexMissingNoTemplate), "", 0, 0, false, "", ".adi"},
    {"IndexCopyRefused", "cis_ban", "adi", false, true, Fault::IndexBlocked, false,
     message("Pri kontrole súboru cis_ban kopírovanie súboru {t}.adi z defaultu sa nevydarilo !"), "", 0, 0, false, "",
     ""},
    {"MemoOnlyMemoRestored", "cis_ima", "adm", false, true, Fault::MemoMissing, false, kOk, "Bez zmeny", 0, 0, false,
     ".adm", ""},
    {"MemoOnlyMemoMissingNoTemplate", "cis_ima", "adm", false, true, Fault::MemoMissing, true,
     message(kMemoMissingNoTemplate), "", 0, 0, false, "", ".adm"},
    {"MemoOnlyMemoMissingCopyOff", "cis_ima", "adm", false, false, Fault::MemoMissing, false,
     message("Tabuľka {t} neexistuje ! "), "", 0, 0, true, "", ".adm"},
    // With "adm" the index file is neither restored nor tested: its absence shows at the open.
    {"MemoOnlyIndexMissingNotRestored", "cis_ima", "adm", false, true, Fault::IndexMissing, false,
     openError(adscode::FileNotFound), "", 0, 0, true, "", ".adi"},
    {"MemoOnlyIndexMissingCopyOff", "cis_ima", "adm", true, false, Fault::IndexMissing, false,
     openError(adscode::FileNotFound), "", 0, 0, true, "", ".adi"},
    // Indexes that need rebuilding but cannot be rebuilt: nothing counted, the user told.
    {"RepairFails", "cis_ban", "adi", false, false, Fault::DuplicateKeys, false,
     repairError("Reindexácia tabuľky {t} sa nevydarila !"), "", 0, 0, true, "", ""},
    {"DamagedTablePartial", "cis_ban", "adi", false, false, Fault::TableDamaged, false, openError(adscode::FileDamaged),
     "", 0, 0, true, "", ""},
    {"DamagedTableComplete", "cis_ban", "adi", true, true, Fault::TableDamaged, false, openError(adscode::FileDamaged),
     "", 0, 0, true, "", ""},
};

// GoogleTest finds this by the type of its argument, so it must stay in the type's namespace;
// without it a failing case would be shown as raw bytes.
void PrintTo(const ReindexerCase& c, std::ostream* os) { *os << c.name; }

class ReindexerCheckTest : public ::testing::TestWithParam<ReindexerCase>, public TableFixture {
protected:
    // Some cases switch copying on, so it is switched off again to keep one case from changing the
    // next.
    void TearDown() override { AcceptCopyDef = false; }
};

TEST_P(ReindexerCheckTest, ChecksAndRebuilds) {
    const ReindexerCase& c = GetParam();
    prepare(c.table, c.fault, c.templatesMissing);
    AcceptCopyDef = c.acceptCopyDef;
    // The name, the mismatch mode and the texts below start with wrong values, so the expectations
    // show that the check sets each of them itself, even when it fails.
    tab.TableName = "left from before";
    tab.IndexCollationMismatch = icmReindex;

    // Starting at 5 and 2 instead of zero proves that the check adds to the counters: a repaired
    // table must give 6 and 3, a failed one still 5 and 2.
    int rei = 5;
    int opr = 2;
    std::string stav = "left from before";
    std::string chyba = "left from before";
    // The name is passed with blanks around it, and tab.TableName is expected without them, so the
    // check has to trim it.
    const bool ok = fCheckTable(c.complet, tab, checktest::kDefaDir, std::string("  ") + c.table + " ", c.adiAdm, rei,
                                opr, stav, chyba);

    EXPECT_EQ(rei, 5 + c.reiAdded);
    EXPECT_EQ(opr, 2 + c.oprAdded);
    EXPECT_EQ(stav, c.stav);
    EXPECT_EQ(tab.TableName, c.table);
    EXPECT_FALSE(tab.Active());
    // The mode was set to icmReindex above and must end as icmError; the reinstaller's check is
    // expected to leave the opposite.
    EXPECT_EQ(tab.IndexCollationMismatch, icmError);

    std::string alertText;
    switch (c.outcome.kind) {
    case Outcome::Ok:
        EXPECT_TRUE(ok);
        EXPECT_EQ(chyba, "");
        EXPECT_EQ(recordCount(c.table), 3);
        // The table file must carry the current collation after any success, which for the
        // OtherCollation cases means that the repair was written to the file.
        EXPECT_EQ(ads::readCollationIdentity(TableFixture::winFile(c.table, ".adt")), ads::currentCollationIdentity());
        break;
    case Outcome::Message:
        EXPECT_FALSE(ok);
        EXPECT_EQ(chyba, expand(c.outcome.text, c.table));
        alertText = "POZOR !\r" + chyba;
        break;
    case Outcome::OpenError: {
        EXPECT_FALSE(ok);
        const std::string start =
            "Chyba č." + std::to_string(c.outcome.code) + " pri otváraní tabuľky " + expand("{t}", c.table) + " !!";
        // The engine's own wording is not fixed in the cases. The part after the expected start is
        // taken from the returned text and reused to build the dialog's expected text.
        const std::string engineMessage = checktest::engineMessageAfter(start, chyba);
        alertText = "POZOR !\r" + start + "\r\r" + engineMessage;
        break;
    }
    case Outcome::RepairError: {
        EXPECT_FALSE(ok);
        const std::string start = expand(c.outcome.text, c.table);
        alertText = "POZOR !\r" + start + "\r\r" + checktest::engineMessageAfter(start, chyba);
        break;
    }
    }

    if (c.alert) {
        // Stops the test if the count is wrong, since the lines below read the first dialog.
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].kind, plat::DialogKind::Error);
        EXPECT_EQ(dialogs.shown()[0].buttons, unsigned(plat::btnOk));
        EXPECT_EQ(dialogs.shown()[0].text, alertText);
    } else {
        EXPECT_TRUE(dialogs.shown().empty());
    }
    // An empty text starts with the terminating zero, so the check is skipped for cases that name
    // no extension.
    if (*c.restored) {
        EXPECT_TRUE(plat::fileExists(TableFixture::winFile(c.table, c.restored)));
    }
    if (*c.stillMissing) {
        EXPECT_FALSE(plat::fileExists(TableFixture::winFile(c.table, c.stillMissing)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReindexerCheckTest, ::testing::ValuesIn(kReindexerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the reinstaller's check ---------------------------------------------------------------

struct ReinstallerCase {
    const char* name;
    const char* table;
    // This check takes short letters, "i" or "im", where the reindexer's takes "adi" or "adm".
    const char* adiAdm;
    bool copyDef;
    Fault fault;
    bool templatesMissing;
    Outcome outcome;
    const char* restored;
};

// With copying off, a missing index shows up here as the engine's failed open, while the
// reindexer's check reports a missing table before it tries to open. There is no column for
// dialogs because none may appear in any case.
const ReinstallerCase kReinstallerCases[] = {
    {"Healthy", "cis_ban", "i", false, Fault::None, false, kOk, ""},
    {"HealthyCopyOn", "cis_ima", "im", true, Fault::None, false, kOk, ""},
    {"OtherCollationRebuilt", "cis_ban", "i", false, Fault::OtherCollation, false, kOk, ""},
    {"IndexMissingRestored", "cis_ban", "i", true, Fault::IndexMissing, false, kOk, ".adi"},
    {"MemoMissingRestored", "cis_ima", "im", true, Fault::MemoMissing, false, kOk, ".adm"},
    {"IndexMissingNoTemplate", "cis_ban", "i", true, Fault::IndexMissing, true, message(kIndexMissingNoTemplate), ""},
    {"MemoMissingNoTemplate", "cis_ima", "im", true, Fault::MemoMissing, true, message(kMemoMissingNoTemplate), ""},
    {"IndexCopyRefused", "cis_ban", "i", true, Fault::IndexBlocked, false,
     message("Pri kontrole súboru cis_ban kopírovanie súboru {t}.adi z defaultu sa nevydarilo !"), ""},
    {"IndexMissingCopyOff", "cis_ban", "i", false, Fault::IndexMissing, false, openError(adscode::FileNotFound), ""},
    {"DamagedTable", "cis_ban", "i", true, Fault::TableDamaged, false, openError(adscode::FileDamaged), ""},
    {"RebuildFails", "cis_ban", "i", false, Fault::DuplicateKeys, false,
     repairError("Chyba pri reindexácii tabuľky {t} !"), ""},
};

void PrintTo(const ReinstallerCase& c, std::ostream* os) { *os << c.name; }

// One set of cases serves both forms of the check, and expectOutcome holds the expectations they
// share.
class ReinstallerCheckTest : public ::testing::TestWithParam<ReinstallerCase>, public TableFixture {
protected:
    void expectOutcome(bool ok, const std::string& chyba);
};

TEST_P(ReinstallerCheckTest, MakesTableOpenable) {
    const ReinstallerCase& c = GetParam();
    prepare(c.table, c.fault, c.templatesMissing);
    // Here the caller sets the table name and mode beforehand, while the name argument again comes
    // with blanks around it.
    tab.TableName = c.table;
    tab.IndexCollationMismatch = icmError;

    std::string chyba = "left from before";
    const bool ok =
        fCheckTable(c.copyDef, tab, checktest::kDefaDir, std::string(" ") + c.table + "  ", c.adiAdm, chyba);

    EXPECT_FALSE(tab.Active());
    expectOutcome(ok, chyba);
}

// The transfer's form of the check: the same outcome, and a table that passes is open at once,
// positioned on its records, for the caller to use without opening it again.
TEST_P(ReinstallerCheckTest, KeepOpenVariantLeavesAPassedTableOpen) {
    const ReinstallerCase& c = GetParam();
    prepare(c.table, c.fault, c.templatesMissing);
    tab.TableName = c.table;
    tab.IndexCollationMismatch = icmError;

    std::string chyba = "left from before";
    const bool ok =
        fCheckTableKeepOpen(c.copyDef, tab, checktest::kDefaDir, std::string(" ") + c.table + "  ", c.adiAdm, chyba);

    // Open exactly when the check passed: a failed check must not leave the table open.
    EXPECT_EQ(tab.Active(), ok);
    if (ok) {
        EXPECT_FALSE(tab.Eof());
        EXPECT_EQ(tab.RecordCount(), 3);
        // Closed before the shared expectations, so that they look at the files in the same state
        // as in the test above.
        tab.Close();
    }
    expectOutcome(ok, chyba);
}

void ReinstallerCheckTest::expectOutcome(bool ok, const std::string& chyba) {
    const ReinstallerCase& c = GetParam();
    // Both tests start with icmError, and the check must leave icmReindex behind whether it
    // succeeds or fails.
    EXPECT_EQ(tab.IndexCollationMismatch, icmReindex);
    // This check tells its caller about a failure through the returned text only and never
    // addresses the user itself.
    EXPECT_TRUE(dialogs.shown().empty());
    switch (c.outcome.kind) {
    case Outcome::Ok:
        EXPECT_TRUE(ok);
        EXPECT_EQ(chyba, "");
        EXPECT_EQ(ads::readCollationIdentity(TableFixture::winFile(c.table, ".adt")), ads::currentCollationIdentity());
        EXPECT_EQ(recordCount(c.table), 3);
        break;
    case Outcome::Message:
        EXPECT_FALSE(ok);
        EXPECT_EQ(chyba, expand(c.outcome.text, c.table));
        break;
    case Outcome::OpenError:
        EXPECT_FALSE(ok);
        // The returned engine message is not used, as there is no dialog text to compare it with.
        checktest::engineMessageAfter(
            "Chyba č." + std::to_string(c.outcome.code) + " pri otváraní tabuľky " + expand("{t}", c.table) + " !!",
            chyba);
        break;
    case Outcome::RepairError:
        EXPECT_FALSE(ok);
        checktest::engineMessageAfter(expand(c.outcome.text, c.table), chyba);
        break;
    }
    if (*c.restored) {
        EXPECT_TRUE(plat::fileExists(TableFixture::winFile(c.table, c.restored)));
    }
}

// Each case runs through both parameterised tests above, so a new row must hold for the closing
// and the keep-open form alike.
INSTANTIATE_TEST_SUITE_P(Cases, ReinstallerCheckTest, ::testing::ValuesIn(kReinstallerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
