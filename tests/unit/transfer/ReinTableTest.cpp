// fReinTable on real table files: the path of one table from the old into the new database,
// the general value transfer and the rules of the tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TransferFixture.h"

namespace transfer_test {
namespace {

using ReinTable = TransferFixture;

// Covers text, whole number, decimal number and date, so one table exercises the general value
// transfer. The tests of failures use it too.
const std::vector<TAdsFieldDef> kBan = {chr("Ban", 4), chr("Naz", 20), num("Poc"), dbl("Suma"), date("Dat")};

// Three tables are involved: the template with one row, an earlier new table with another, and no
// old table. The template must replace the earlier copy, and with nothing to read both counters
// stay 0.
TEST_F(ReinTable, MissingOldTableLeavesTheTemplateCopyAndSucceeds) {
    makeTable("DEFA", "cis_ban", kBan);
    fillTemplate("cis_ban", {{txt("0900"), txt("Vzor"), int64(1), 1.0, kNull}});
    makeTable(newRel, "cis_ban", kBan);
    // The row of an earlier run; if the template were not copied over the existing table, this
    // name would show up in the result.
    fill(conNew, "cis_ban", {{txt("1111"), txt("Stará kópia"), kNull, kNull, kNull}});

    EXPECT_TRUE(transfer(conIcoOld, "cis_ban", "cis_ban", "i"));
    EXPECT_EQ(srcRec, 0);
    EXPECT_EQ(desRec, 0);
    EXPECT_EQ(readText(conNew, "cis_ban", "Naz"), std::vector<std::string>{"Vzor"});
}

// An old table without records is not the same as a missing one: here the template's own row has
// to go, because the new table must mirror the old one.
TEST_F(ReinTable, EmptyOldTableEmptiesTheNewTableAndSucceeds) {
    makeTable("DEFA", "cis_ban", kBan);
    fillTemplate("cis_ban", {{txt("0900"), txt("Vzor"), int64(1), 1.0, kNull}});
    makeTable("OLD", "cis_ban", kBan);

    EXPECT_TRUE(transfer(conIcoOld, "cis_ban", "cis_ban", "i"));
    EXPECT_EQ(srcRec, 0);
    EXPECT_EQ(desRec, 0);
    EXPECT_TRUE(read(conNew, "cis_ban").empty());
}

// Names are trimmed on entry; fields are matched by name without regard to letter case. The
// new Naz is a memo, which keeps its text as written, so the removed blanks show.
TEST_F(ReinTable, TakesValuesOverByNameAndDropsFieldsTheNewTableLacks) {
    makeTable("DEFA", "cis_ban", {chr("Ban", 4), num("Poc"), memo("Naz"), dbl("Suma"), date("Dat")});
    // Differs from the template in three ways: BAN is in upper case, Naz and Poc stand in another
    // order, and Zrus has no counterpart. Matching by position would put the name into the number
    // field.
    makeTable("OLD", "cis_ban", {chr("BAN", 4), chr("Naz", 20), num("Poc"), dbl("Suma"), date("Dat"), chr("Zrus", 5)});
    fill(conIcoOld, "cis_ban",
         {
             {txt("0200"), txt("Banka  "), int64(7), 2.5, txt("2024-01-31"), txt("x")},
             {txt("0900"), kNull, kNull, kNull, kNull, kNull},
             {txt("1100"), txt("  s medzerou"), int64(0), 0.0, kNull, kNull},
         });

    // Both names carry blanks on purpose, and the tables are found just the same.
    EXPECT_TRUE(transfer(conIcoOld, "  cis_ban ", "cis_ban  ", "im")) << msg;
    EXPECT_EQ(srcRec, 3);
    EXPECT_EQ(desRec, 3);
    const auto rows = read(conNew, "cis_ban");
    // Ends the test on a wrong count, as the checks below index the rows directly.
    ASSERT_EQ(rows.size(), 3u);
    // Ban, Poc, Naz, Suma, Dat in the order of the new table.
    EXPECT_EQ(rows[0], (Row{txt("0200"), int64(7), txt("Banka"), 2.5, txt("2024-01-31")}));
    EXPECT_EQ(rows[1], (Row{txt("0900"), kNull, kNull, kNull, kNull})) << "null number stays null, null text is empty";
    EXPECT_EQ(rows[2], (Row{txt("1100"), int64(0), txt("  s medzerou"), 0.0, kNull})) << "leading blanks stay";
    EXPECT_TRUE(dialogs.shown().empty());
}

// Two new fields have no source and no rule. The transfer still runs to the end, so the user gets
// the records along with the failure.
TEST_F(ReinTable, NewFieldWithoutRuleFailsTheTableButCopiesEveryRecord) {
    makeTable("DEFA", "cis_ban", {chr("Ban", 4), chr("Novy1", 5), chr("Naz", 20), num("Novy2")});
    makeTable("OLD", "cis_ban", {chr("Ban", 4), chr("Naz", 20)});
    fill(conIcoOld, "cis_ban", {{txt("0200"), txt("A")}, {txt("0900"), txt("B")}});

    EXPECT_FALSE(transfer(conIcoOld, "cis_ban", "cis_ban", "i"));
    // Novy1 lacks a rule as well, but the message names Novy2, the later of the two in the new
    // table.
    EXPECT_EQ(msg, "V novej tabuľke cis_ban na údaj Novy2 nie sú vytvorené výnimky !");
    EXPECT_EQ(srcRec, 2);
    EXPECT_EQ(desRec, 2);
    EXPECT_EQ(readText(conNew, "cis_ban", "Naz"), (std::vector<std::string>{"A", "B"}));
}

// Poc changes from text to number. "10" and "20" convert, "abc" is refused and ends the loop, so
// the fourth record is never tried although its "40" would fit. Hence 4 records read as the source
// count and 2 written.
TEST_F(ReinTable, RecordAFieldRefusesStopsTheLoopAndKeepsTheRecordsBefore) {
    makeTable("DEFA", "cis_ban", {chr("Ban", 4), num("Poc")});
    makeTable("OLD", "cis_ban", {chr("Ban", 4), chr("Poc", 5)});
    fill(conIcoOld, "cis_ban",
         {{txt("0100"), txt("10")}, {txt("0200"), txt("20")}, {txt("0300"), txt("abc")}, {txt("0400"), txt("40")}});

    EXPECT_FALSE(transfer(conIcoOld, "cis_ban", "cis_ban", "i"));
    EXPECT_EQ(srcRec, 4);
    EXPECT_EQ(desRec, 2);
    // The fixed part of the message names the target table and the field being written when the
    // error came. Its lines are separated by a single CR, as the dialogs use it.
    const std::string head =
        "Chyba pri prevode do tabuľky " + dir.win(newRel) + "\\cis_ban !!!\r(pravdepodobne údaj Poc)\r\r";
    EXPECT_EQ(msg.substr(0, head.size()), head) << msg;
    EXPECT_GT(msg.size(), head.size()) << "the engine's reason follows";
    EXPECT_EQ(readText(conNew, "cis_ban", "Ban"), (std::vector<std::string>{"0100", "0200"}));
}

// Each case breaks exactly one precondition of the transfer and names the message that must
// follow.
struct FailureCase {
    const char* what;
    bool templateMissing;
    bool oldDisconnected;
    bool newDisconnected;
    const char* message;  // %OLD% = old dictionary, %NEW% = new dictionary, %DEFA% = template directory
};

// Uses WithParamInterface because TransferFixture is already a googletest fixture; TestWithParam
// would bring in testing::Test a second time.
class ReinTableFailure : public TransferFixture, public testing::WithParamInterface<FailureCase> {};

// Replaces the first occurrence and returns the text unchanged when the marker is absent. The test
// can therefore apply all three replacements to every message, though each holds one marker.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_P(ReinTableFailure, ReportsTheReasonAndLeavesTheOldRecordsAlone) {
    const FailureCase& c = GetParam();
    if (!c.templateMissing) makeTable("DEFA", "cis_ban", kBan);
    makeTable("OLD", "cis_ban", kBan);
    fill(conIcoOld, "cis_ban", {{txt("0200"), txt("A"), kNull, kNull, kNull}});
    // Taken while the connection is still open, so the expected message does not depend on what
    // disconnecting does to the object.
    const std::string oldDictionary = conIcoOld.ConnectPath;
    if (c.oldDisconnected) conIcoOld.Disconnect();
    if (c.newDisconnected) conNew.Disconnect();

    EXPECT_FALSE(transfer(conIcoOld, "cis_ban", "cis_ban", "i"));
    std::string expected = replaced(c.message, "%OLD%", oldDictionary);
    expected = replaced(expected, "%NEW%", conNew.ConnectPath);
    expected = replaced(expected, "%DEFA%", dir.win("DEFA"));
    EXPECT_EQ(msg, expected);
    EXPECT_EQ(desRec, 0);
    // The old table can be read back only over a live connection, so the one closed for the case
    // is opened again before the record is checked.
    if (c.oldDisconnected) conIcoOld.Connect();
    EXPECT_EQ(readText(conIcoOld, "cis_ban", "Naz"), std::vector<std::string>{"A"});
}

INSTANTIATE_TEST_SUITE_P(Causes, ReinTableFailure,
                         testing::Values(FailureCase{"template missing", true, false, false,
                                                     "Chyba pri kopírovaní default súboru %DEFA%\\cis_ban.adt !"},
                                         FailureCase{"old database not connected", false, true, false,
                                                     "Pripojenie na databázu zdrojovej tabuľky %OLD% neexistuje !"},
                                         FailureCase{"new database not connected", false, false, true,
                                                     "Pripojenie na databázu cieľovej tabuľky %NEW% neexistuje !"}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             // The descriptions contain blanks, which test names must not have, so
                             // the index is used here.
                             return "case" + std::to_string(info.index);
                         });

// A damaged old table fails its check; the file is left exactly as it was.
TEST_F(ReinTable, DamagedOldTableFailsItsCheckAndStaysUntouched) {
    makeTable("DEFA", "cis_ban", kBan);
    makeTable("OLD", "cis_ban", kBan);
    const std::string garbage = "not a table file at all";
    // Overwrites the table file with plain text after it was created properly, so the table exists
    // but cannot pass the check.
    dir.writeFile("OLD/cis_ban.adt", garbage);

    EXPECT_FALSE(transfer(conIcoOld, "cis_ban", "cis_ban", "i"));
    // The error number is left open; the message has to start this way and name the old table
    // somewhere.
    const std::string head = "Chyba č.";
    EXPECT_EQ(msg.substr(0, head.size()), head) << msg;
    EXPECT_NE(msg.find(dir.win("OLD") + "\\cis_ban"), std::string::npos) << msg;
    EXPECT_EQ(srcRec, 0);
    EXPECT_EQ(desRec, 0);
    // Shows that the check did not try to repair or rewrite the file.
    EXPECT_EQ(dir.readFile("OLD/cis_ban.adt"), garbage);
}

// ---- rules of single tables ----

TEST_F(ReinTable, RozOsuKeepsOnlyRecordsWhoseIdTheOldBudgetOutlineHas) {
    // The outline holds Ids 1 and 3, so of the records 1 to 4 in roz_osu the second and fourth are
    // left out.
    makeTable("OLD/ROK", "roz_osn", {num("Id"), chr("Naz", 20)});
    fill(conRokOld, "roz_osn", {{int64(1), txt("Prvá")}, {int64(3), txt("Tretia")}});
    const std::vector<TAdsFieldDef> osu = {num("Id"), chr("Naz", 20)};
    makeTable("DEFA", "roz_osu", osu);
    makeTable("OLD/ROK", "roz_osu", osu);
    fill(conRokOld, "roz_osu",
         {{int64(1), txt("a")}, {int64(2), txt("b")}, {int64(3), txt("c")}, {int64(4), txt("d")}});

    EXPECT_TRUE(transfer(conRokOld, "roz_osu", "roz_osu", "i")) << msg;
    EXPECT_EQ(srcRec, 2);  // lowered by the records left out, so no shortfall
    EXPECT_EQ(desRec, 2);
    EXPECT_EQ(readText(conNew, "roz_osu", "Naz"), (std::vector<std::string>{"a", "c"}));
}

TEST_F(ReinTable, RozOsuWhoseLookupFailsShowsTheErrorAndLeavesTheRecordsOut) {
    const std::vector<TAdsFieldDef> osu = {num("Id"), chr("Naz", 20)};
    makeTable("DEFA", "roz_osu", osu);
    makeTable("OLD/ROK", "roz_osu", osu);  // the old year has no roz_osn
    // Both records need the lookup and it fails for each, which explains the two dialogs below.
    // The records are left out as if their Ids were unknown, the source count drops from 2 to 0,
    // and the transfer still reports success.
    fill(conRokOld, "roz_osu", {{int64(1), txt("a")}, {int64(2), txt("b")}});

    EXPECT_TRUE(transfer(conRokOld, "roz_osu", "roz_osu", "i")) << msg;
    EXPECT_EQ(srcRec, 0);
    EXPECT_EQ(desRec, 0);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    const std::string head = "POZOR !\rChyba pri kontrole existencie položky v rozpočtovej osnove !\r\r";
    EXPECT_EQ(dialogs.shown()[0].kind, plat::DialogKind::Error);
    EXPECT_EQ(dialogs.shown()[0].buttons, plat::btnOk);
    EXPECT_EQ(dialogs.shown()[0].text.substr(0, head.size()), head);
    // The text has to be longer than the fixed part, so that the cause of the error is shown too.
    EXPECT_GT(dialogs.shown()[0].text.size(), head.size());
}

// The old register of firms, with the bank details still in the same record. It serves the CisFir
// fixture and the IBAN lookup of fak_evi.
const std::vector<TAdsFieldDef> kFirOld = {chr("Ico", 8), chr("Naz", 30), chr("bBac", 10), chr("bUct", 20),
                                           chr("bIba", 34)};

// One old table feeds two new ones: cis_fir takes the firms and cis_fiu their accounts. Each test
// transfers into one of them.
class CisFir : public TransferFixture {
protected:
    // Beta has no bank details at all; it must reach cis_fir but not cis_fiu.
    CisFir() {
        makeTable("OLD", "cis_fir", kFirOld);
        fill(conIcoOld, "cis_fir",
             {
                 {txt("00111111"), txt("Alfa"), txt("0200"), txt("123"), txt("SK3102000000000000000123")},
                 {txt("00222222"), txt("Beta"), kNull, kNull, kNull},
                 {txt("00333333"), txt("Gama"), txt("0900"), txt("456"), txt("SK5609000000000000000456")},
             });
        makeTable("DEFA", "cis_fir", {chr("Ico", 8), chr("Naz", 30)});
        makeTable("DEFA", "cis_fiu", {chr("Ico", 8), num("Por"), chr("bIba", 34), chr("bDef", 1)});
    }
};

// The three bank fields have no place in the new cis_fir. They are dropped without a message, and
// all three firms are kept.
TEST_F(CisFir, IntoCisFirDropsTheBankFieldsSilently) {
    EXPECT_TRUE(transfer(conIcoOld, "cis_fir", "cis_fir", "i")) << msg;
    EXPECT_EQ(srcRec, 3);
    EXPECT_EQ(desRec, 3);
    EXPECT_EQ(readText(conNew, "cis_fir", "Naz"), (std::vector<std::string>{"Alfa", "Beta", "Gama"}));
}

// The source count falls from 3 to 2 because Beta has no IBAN, so leaving it out is no shortfall.
// Por and bDef are not in the old table: each account starts as number 1 and as the default.
TEST_F(CisFir, IntoCisFiuTakesOnlyFirmsWithAnIbanAsTheirDefaultAccount) {
    EXPECT_TRUE(transfer(conIcoOld, "cis_fir", "cis_fiu", "i")) << msg;
    EXPECT_EQ(srcRec, 2);
    EXPECT_EQ(desRec, 2);
    EXPECT_EQ(readText(conNew, "cis_fiu", "Ico"), (std::vector<std::string>{"00111111", "00333333"}));
    EXPECT_EQ(readText(conNew, "cis_fiu", "Por"), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(readText(conNew, "cis_fiu", "bIba"),
              (std::vector<std::string>{"SK3102000000000000000123", "SK5609000000000000000456"}));
    EXPECT_EQ(readText(conNew, "cis_fiu", "bDef"), (std::vector<std::string>{"1", "1"}));
}

// fak_evi: the firm's IBAN from the old register of firms, an empty payment state.
TEST_F(ReinTable, FakEviGetsTheIbanOfItsFirm) {
    makeTable("OLD", "cis_fir", kFirOld);
    fill(conIcoOld, "cis_fir", {{txt("00111111"), txt("Alfa"), kNull, kNull, txt("SK3102000000000000000123")}});
    // The invoice's Ico is wider than the firm's: it is asked for with its filling blanks.
    makeTable("OLD/ROK", "fak_evi", {chr("Fak", 3), chr("Dok", 10), chr("Ico", 12)});
    // The three invoices cover a registered firm, an unknown one and no firm at all. The last two
    // get an empty IBAN, and no dialog appears, because not finding a firm is no error.
    fill(conRokOld, "fak_evi",
         {{txt("FaP"), txt("1"), txt("00111111")},
          {txt("FaP"), txt("2"), txt("00999999")},
          {txt("FaV"), txt("3"), kNull}});
    makeTable("DEFA", "fak_evi", {chr("Fak", 3), chr("Dok", 10), chr("Ico", 12), chr("bIba", 34), chr("LikPot", 1)});

    EXPECT_TRUE(transfer(conRokOld, "fak_evi", "fak_evi", "i")) << msg;
    EXPECT_EQ(desRec, 3);
    EXPECT_EQ(readText(conNew, "fak_evi", "bIba"), (std::vector<std::string>{"SK3102000000000000000123", "", ""}));
    EXPECT_EQ(readText(conNew, "fak_evi", "LikPot"), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ReinTable, FakEviWhoseIbanLookupFailsShowsTheErrorAndGetsNoIban) {
    // The old database has no cis_fir, so the lookup itself fails. Unlike an unknown firm this is
    // shown to the user, once for the single invoice, while the transfer still succeeds.
    makeTable("OLD/ROK", "fak_evi", {chr("Fak", 3), chr("Dok", 10), chr("Ico", 8)});
    fill(conRokOld, "fak_evi", {{txt("FaP"), txt("1"), txt("00111111")}});
    makeTable("DEFA", "fak_evi", {chr("Fak", 3), chr("Dok", 10), chr("Ico", 8), chr("bIba", 34), chr("LikPot", 1)});

    EXPECT_TRUE(transfer(conRokOld, "fak_evi", "fak_evi", "i")) << msg;
    EXPECT_EQ(readText(conNew, "fak_evi", "bIba"), std::vector<std::string>{""});
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const std::string head = "POZOR !\rChyba pri zisťovaní údaja Iban v číselníku firiem !\r\r";
    EXPECT_EQ(dialogs.shown()[0].kind, plat::DialogKind::Error);
    EXPECT_EQ(dialogs.shown()[0].text.substr(0, head.size()), head);
}

TEST_F(ReinTable, NewFieldsOfTheRulesGetTheirStartingValues) {
    // The new table has Ucp before Pop and Dap after it, neither of them in the old one. Ucp
    // starts empty and Dap as 0, and Pop must still receive its own value although its position
    // has moved.
    makeTable("OLD", "pok_evi", {chr("Dok", 10), chr("Pop", 20)});
    fill(conIcoOld, "pok_evi", {{txt("P1"), txt("Hotovosť")}});
    makeTable("DEFA", "pok_evi", {chr("Dok", 10), chr("Ucp", 6), chr("Pop", 20), chr("Dap", 1)});

    EXPECT_TRUE(transfer(conIcoOld, "pok_evi", "pok_evi", "i")) << msg;
    EXPECT_EQ(readText(conNew, "pok_evi", "Ucp"), std::vector<std::string>{""});
    EXPECT_EQ(readText(conNew, "pok_evi", "Dap"), std::vector<std::string>{"0"});
    EXPECT_EQ(readText(conNew, "pok_evi", "Pop"), std::vector<std::string>{"Hotovosť"});
}

TEST_F(ReinTable, ReserveFieldsOfCostCentresAreDroppedAndTheNewOnesAreEmpty) {
    std::vector<TAdsFieldDef> old = {chr("Kod", 6), chr("Naz", 20)};
    // Nine reserve fields that the new table no longer has; the list is what the transfer must
    // accept as dropped without failing.
    for (const char* f : {"RezC1", "RezC2", "RezC3", "RezI1", "RezI2", "RezI3", "RezN1", "RezN2", "RezN3"})
        old.push_back(chr(f, 5));
    makeTable("OLD", "cis_kop", old);
    // RezC1, the first reserve field, holds a value, so the test also shows that a field in use is
    // dropped without an error.
    fill(conIcoOld, "cis_kop", {{txt("K1"), txt("Stredisko"), txt("x")}});
    makeTable("DEFA", "cis_kop", {chr("Kod", 6), chr("Naz", 20), chr("Dpu", 3)});

    EXPECT_TRUE(transfer(conIcoOld, "cis_kop", "cis_kop", "i")) << msg;
    EXPECT_EQ(readText(conNew, "cis_kop", "Naz"), std::vector<std::string>{"Stredisko"});
    EXPECT_EQ(readText(conNew, "cis_kop", "Dpu"), std::vector<std::string>{""});
}

}  // namespace
}  // namespace transfer_test
