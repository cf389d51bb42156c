// The statements the programs run, exactly as they write them, on a small year database with
// its organisation database behind the link LinkIco and the journal view wDen_UR.
#include "EngineFixture.h"
#include "uFunkcie.h"
#include "uFunkcie_UdrzbaSql.h"

#include <fstream>
#include <map>

using namespace enginetest;

namespace {

// Runs lookups, the year check and the repair script against a small set of tables and compares
// rows, error codes and file contents. SetUp builds an organisation dictionary with the firm
// register and a year dictionary below it, joined by a link and a view, and fills both; the
// expected numbers in the tests are counted from those rows. Tests read through TAdsQuery with
// named parameters, while journal reads a table back directly to show what a script left behind.
// Later tests repeat the same texts on one connection to exercise its statement cache and table
// attachments, and a last one reads through a read-only connection.
class QueryTest : public EngineTest {
protected:
    std::string icoAdd, rokAdd;
    std::unique_ptr<TAdsConnection> ico, rok;

    void SetUp() override {
        icoAdd = makeDictionary("D/123", "ucico");
        ads::DictionaryDef rokDef;
        rokDef.views = {
            {"wDen_UR", "SELECT Rok,Den,Dok,Dok2 FROM den_uct UNION ALL SELECT Rok,Den,Dok,Dok2 FROM den_roz"}};
        rokDef.links = {{"LinkIco", "..\\ucico.add"}};
        rokAdd = makeDictionary("D/123/ROK-2016", "ucicorok", rokDef);
        const std::string icoDir = dir.win("D\\123"), rokDir = dir.win("D\\123\\ROK-2016");
        ads::createTable(icoDir, "cis_fir", {chr("Ico", 12), chr("Icd", 14), chr("Dic", 12), chr("bIba", 34)},
                         {{"ICO", {"Ico"}, false}});
        ads::createTable(rokDir, "roz_osn", {chr("Id", 6), chr("Naz", 20)}, {{"ID", {"Id"}, true}});
        ads::createTable(rokDir, "fak_evi",
                         {chr("Fak", 3), chr("Dok", 10), chr("Ico", 12), chr("Icd", 14), chr("Dic", 12)},
                         {{"FAKDOK", {"Fak", "Dok"}, true}});
        // Both journals have the same columns, as the UNION ALL of the view needs, but KEY is
        // unique in den_roz alone. So den_uct can take the row 2015/D1/K1/3 twice, and den_roz can
        // make an UPDATE fail on a duplicate.
        for (const char* j : {"den_uct", "den_roz"})
            ads::createTable(rokDir, j,
                             {chr("Rok", 4), chr("Den", 3), chr("Dok", 10), fld("Dok2", TFieldType::ftInteger)},
                             {{"KEY", {"Rok", "Den", "Dok", "Dok2"}, std::string(j) == "den_roz"}});
        ico = connect(icoAdd);
        rok = connect(rokAdd);
        // Firm 222 has an empty Icd and bIba, and invoice 3 below names firm 999, which is not
        // here; the partner and IBAN tests rely on both gaps.
        fill(*ico, "cis_fir", {{"111", "SK111", "D111", "SK00 1111"}, {"222", "", "D222-firma", ""}});
        fill(*rok, "roz_osn", {{"A1", "Prvé"}, {"B2", "Druhé"}});
        fill(*rok, "fak_evi",
             {{"FaV", "1", "111", "SK-evi", "D-evi"},
              {"FaP", "2", "222", "SK-evi2", "D-evi2"},
              {"FaV", "3", "999", "SK-evi3", "D-evi3"}});
        // Counts in several tests depend on these rows: changing one alters the year check, the
        // key counts, the repaired journals and the total of 7 in the view.
        fill(*rok, "den_uct",
             {{"2016", "D1", "K1", "3"},
              {"2016", "D1", "K1", "4"},
              {"2015", "D1", "K1", "3"},
              {"2015", "D1", "K1", "3"},
              {"", "D2", "K2", "1"}});
        fill(*rok, "den_roz", {{"2015", "D1", "K1", "3"}, {"2014", "D3", "K3", "7"}});
    }

    void fill(TAdsConnection& con, const std::string& table, const std::vector<std::vector<std::string>>& rows) {
        TAdsTable t;
        t.AdsConnection = &con;
        t.TableName = table;
        t.Open();
        appendRows(t, rows);
        // The table is open exclusively until here, so closing it lets a later test or another
        // table object open it.
        t.Close();
    }

    // Rows of a journal as "Rok|Den|Dok|Dok2", trailing blanks dropped.
    std::vector<std::string> journal(const std::string& table) {
        TAdsTable t;
        t.AdsConnection = rok.get();
        t.TableName = table;
        t.Open();
        std::vector<std::string> out;
        // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole text is erased and an empty year comes out as "".
        auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
        for (; !t.Eof(); t.Next())
            out.push_back(trim(t.FieldByName("Rok").AsString()) + "|" + trim(t.FieldByName("Den").AsString()) + "|" +
                          trim(t.FieldByName("Dok").AsString()) + "|" + t.FieldByName("Dok2").AsString());
        t.Close();
        return out;
    }

    // Runs the repair script for one group: rows with oRok, Den, Dok and oDok2 get the year nRok
    // and the number nDok2. Parameters starting with o select the rows, those starting with n give
    // the new values. An error from ExecSQL passes on to the caller.
    void runFix(const std::string& nRok, const std::string& oRok, const std::string& den, const std::string& dok,
                int oDok2, int nDok2) {
        TAdsQuery q(*rok);
        q.SQL = cFixDenRokSql;
        q.ParamByName("nRok").SetAsString(nRok);
        q.ParamByName("oRok").SetAsString(oRok);
        q.ParamByName("Den").SetAsString(den);
        q.ParamByName("Dok").SetAsString(dok);
        q.ParamByName("oDok2").SetAsInteger(oDok2);
        q.ParamByName("nDok2").SetAsInteger(nDok2);
        q.ExecSQL();
    }
};

TEST_F(QueryTest, TopOneFindsAnExistingIdOnly) {
    struct Case {
        const char* id;
        // Trailing blanks in a parameter do not matter to the comparison, and the text with quotes
        // is compared as one value, so it matches no Id instead of becoming part of the condition.
        bool found;
    } cases[] = {{"B2", true}, {"B2    ", true}, {"C3", false}, {"", false}, {"B2' OR 'x'='x", false}};
    for (const auto& c : cases) {
        TAdsQuery q(*rok);
        q.SQL = {"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id"};
        q.ParamByName("Id").SetAsString(c.id);
        q.Open();
        EXPECT_EQ(!q.Eof(), c.found) << c.id;
        if (c.found) {
            // Id is six characters wide, so "B2" is read back with four blanks after it.
            EXPECT_EQ(q.FieldByName("Id").AsString(), "B2    ");
        }
        q.Close();
    }
}

TEST_F(QueryTest, FirmIbanReadsTheFieldFilledToItsWidthAndNothingForAnUnknownFirm) {
    TAdsQuery q(*ico);
    q.SQL = {"SELECT bIba FROM cis_fir WHERE Ico=:Ico"};
    q.ParamByName("Ico").SetAsString("111");
    q.Open();
    ASSERT_FALSE(q.Eof());
    // The value has 9 characters and the field 34, which leaves 25 blanks.
    EXPECT_EQ(q.FieldByName("bIba").AsString(), "SK00 1111" + std::string(25, ' '));
    q.Close();
    // The query keeps its text after Close, so a new parameter value and another Open are enough
    // for the next firm.
    q.ParamByName("Ico").SetAsString("222");
    q.Open();
    ASSERT_FALSE(q.Eof());
    // A field filled with an empty text reads as null and as "", without the padding a filled
    // field gets.
    EXPECT_TRUE(q.FieldByName("bIba").IsNull());
    EXPECT_EQ(q.FieldByName("bIba").AsString(), "");
    q.Close();
    q.ParamByName("Ico").SetAsString("333");
    q.Open();
    EXPECT_TRUE(q.Eof());
}

TEST_F(QueryTest, InvoicePartnerComesFromTheLinkedFirmRegisterElseFromTheInvoice) {
    struct Case {
        const char* fak;
        const char* dok;
        const char* icd;
        const char* dic;
    } cases[] = {
        {"FaV", "1", "SK111", "D111"},          // firm found: its numbers
        {"FaP", "2", "SK-evi2", "D222-firma"},  // firm with an empty Icd: the invoice's, as for a null
        {"FaV", "3", "SK-evi3", "D-evi3"},      // firm not in the register
    };
    for (const auto& c : cases) {
        TAdsQuery q(*rok);
        // The register was created as cis_fir and is written here as Cis_Fir, so the name must be
        // found whatever its case. The left join keeps the invoice's row when no firm matches, and
        // each ISNULL then falls back to E.
        q.SQL = {" SELECT ", "   ISNULL(C.Icd,E.Icd) AS \"Icd\",ISNULL(C.Dic,E.Dic) AS \"Dic\" ", " FROM fak_evi E ",
                 " LEFT JOIN LinkIco.Cis_Fir C ON (C.Ico=E.Ico) ", " WHERE Fak=:Fak AND Dok=:Dok "};
        q.ParamByName("Fak").SetAsString(c.fak);
        q.ParamByName("Dok").SetAsString(c.dok);
        q.Open();
        ASSERT_FALSE(q.Eof()) << c.dok;
        auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
        EXPECT_EQ(trim(q.FieldByName("Icd").AsString()), c.icd) << c.dok;
        EXPECT_EQ(trim(q.FieldByName("Dic").AsString()), c.dic) << c.dok;
    }
}

TEST_F(QueryTest, YearCheckListsEveryForeignOrEmptyYearGroupWithItsCounts) {
    TAdsQuery q(*rok);
    q.SQL = cCheckDenRokSql;
    q.ParamByName("ARok").SetAsString("2016");
    q.Open();
    std::vector<std::string> rows;
    auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    for (; !q.Eof(); q.Next()) {
        std::string r = trim(q.FieldByName("Rok").AsString()) + "|" + trim(q.FieldByName("Den").AsString()) + "|" +
                        trim(q.FieldByName("Dok").AsString());
        for (const char* f : {"Dok2", "UctPoc", "RozPoc", "UctPocNex", "RozPocNex"})
            r += "|" + std::to_string(q.FieldByName(f).AsInteger());
        rows.push_back(r);
    }
    // The last four numbers are UctPoc, RozPoc, UctPocNex and RozPocNex. For 2015/D1/K1/3 there
    // are two rows in den_uct and one in den_roz, and the 1 that follows agrees with the one
    // den_uct row holding the same key in 2016. The groups of 2016 itself are not listed, and the
    // empty year sorts first.
    EXPECT_EQ(rows, (std::vector<std::string>{"|D2|K2|1|1|0|0|0", "2014|D3|K3|7|0|1|0|0", "2015|D1|K1|3|2|1|1|0"}));
}

TEST_F(QueryTest, KeyCountOfTheJournalViewCountsBothJournals) {
    struct Case {
        const char* rok;
        const char* den;
        const char* dok;
        int dok2;
        // The 3 is two equal rows of den_uct plus one of den_roz: the view must keep duplicates,
        // which a plain UNION would merge. Blanks after Den and Dok in the second case change
        // nothing.
        int count;
    } cases[] = {{"2015", "D1", "K1", 3, 3},
                 {"2016", "D1 ", "K1        ", 3, 1},
                 {"2016", "D1", "K1", 5, 0},
                 {"", "D2", "K2", 1, 1}};
    for (const auto& c : cases) {
        TAdsQuery q(*rok);
        q.SQL = cDenDokCountSql;
        q.ParamByName("Rok").SetAsString(c.rok);
        q.ParamByName("Den").SetAsString(c.den);
        q.ParamByName("Dok").SetAsString(c.dok);
        q.ParamByName("Dok2").SetAsInteger(c.dok2);
        q.Open();
        EXPECT_EQ(q.FieldByName("RecCount").AsInteger(), c.count) << c.rok << "/" << c.dok2;
    }
}

TEST_F(QueryTest, RepairScriptMovesTheGroupInBothJournals) {
    // Both 2015 rows of den_uct and the one in den_roz move to 2016 with number 5. The 2016 rows
    // numbered 3 and 4 stay as they are, and the moved rows keep their places in the table.
    runFix("2016", "2015", "D1", "K1", 3, 5);
    EXPECT_EQ(journal("den_uct"),
              (std::vector<std::string>{"2016|D1|K1|3", "2016|D1|K1|4", "2016|D1|K1|5", "2016|D1|K1|5", "|D2|K2|1"}));
    EXPECT_EQ(journal("den_roz"), (std::vector<std::string>{"2016|D1|K1|5", "2014|D3|K3|7"}));
    runFix("2016", "", "D2", "K2", 1, 1);  // the empty year is matched by the empty text
    EXPECT_EQ(journal("den_uct").back(), "2016|D2|K2|1");
}

TEST_F(QueryTest, RepairScriptIsAllOrNothingWhenTheSecondUpdateFails) {
    // den_roz has a unique key: a row 2016/D3/K3/7 already there makes the second UPDATE fail.
    fill(*rok, "den_roz", {{"2016", "D3", "K3", "7"}});
    fill(*rok, "den_uct", {{"2014", "D3", "K3", "7"}});
    auto before = journal("den_uct");
    // In den_uct the 2014 row can move to 2016 because duplicates are allowed there. In den_roz
    // the 2014 row from SetUp would then equal the 2016 row added above, so its unique key refuses
    // the second UPDATE.
    auto e = expectDbError([&] { runFix("2016", "2014", "D3", "K3", 7, 7); });
    EXPECT_NE(e.SQLErrorCode, 0);
    // Rules out a refusal over the collation, which would also leave den_uct unchanged but would
    // say nothing about undoing an UPDATE.
    EXPECT_NE(e.SQLErrorCode, adscode::CollationMismatch);
    EXPECT_EQ(journal("den_uct"), before) << "the first UPDATE was undone";
    // The connection is usable afterwards and not left inside a transaction.
    runFix("2016", "2015", "D1", "K1", 3, 5);
    EXPECT_EQ(journal("den_roz").front(), "2016|D1|K1|5");
}

TEST_F(QueryTest, QueryReadsATableThatTheProgramHoldsOpenExclusively) {
    TAdsTable t;
    t.AdsConnection = rok.get();
    t.TableName = "roz_osn";
    t.Open();
    // The new record goes in through the open table, and the query below must find it although the
    // table has not been closed.
    appendRows(t, {{"C3", "Tretie"}});
    TAdsQuery q(*rok);
    q.SQL = {"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id"};
    q.ParamByName("Id").SetAsString("C3");
    q.Open();
    EXPECT_FALSE(q.Eof());
    q.Close();
    // The table's own position must survive the query run beside it; the count is A1 and B2 from
    // SetUp plus C3.
    t.Next();
    EXPECT_EQ(t.RecordCount(), 3);
}

// One query object given one text after another: its parameters are always those of the text
// it holds now, also when the new text begins with the old one or differs in a line break.
TEST_F(QueryTest, ParametersFollowTheTextTheQueryHoldsNow) {
    struct Step {
        std::vector<std::string> sql;
        // In the second step both parameters are "B2", so Id=:Id AND Id<>:Other can match nothing;
        // that is why its found is false.
        std::vector<const char*> params;  // each set to "B2"
        const char* absent;               // not a parameter of this text
        bool found;
    } steps[] = {
        {{"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id"}, {"Id"}, "Other", true},
        {{"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id AND Id<>:Other"}, {"Id", "Other"}, "Nic", false},
        {{"SELECT TOP 1 Id FROM roz_osn", "WHERE Id=:Other"}, {"Other"}, "Id", true},
        {{"SELECT TOP 1 Id FROM roz_osn", "WHERE Id=:Other", ""}, {"Other"}, "Id", true},
        {{"SELECT TOP 1 Id FROM roz_osn WHERE", "Id=:Second"}, {"Second"}, "Other", true},
        {{"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id"}, {"Id"}, "Second", true},
    };
    TAdsQuery q(*rok);
    for (const auto& s : steps) {
        q.SQL = s.sql;
        for (const char* p : s.params) q.ParamByName(p).SetAsString("B2");
        // A name taken from an earlier or a different text must be refused, which shows that no
        // parameter of the previous text lingers.
        EXPECT_EQ(expectDbError([&] { q.ParamByName(s.absent); }).ACEErrorCode, adscode::ParamNotFound) << s.absent;
        q.Open();
        EXPECT_EQ(!q.Eof(), s.found) << s.sql.back();
        q.Close();
    }
}

TEST_F(QueryTest, UnknownParameterTableOrConstructIsADatabaseError) {
    TAdsQuery q(*rok);
    q.SQL = {"SELECT Id FROM roz_osn WHERE Id=:Id"};
    // An unknown parameter fails as soon as it is asked for, before Open, and its code is in
    // ACEErrorCode; the failures of the statements below are checked by SQLErrorCode.
    EXPECT_EQ(expectDbError([&] { q.ParamByName("Ico"); }).ACEErrorCode, adscode::ParamNotFound);

    struct Case {
        const char* sql;
        int code;
        const char* named;  // the message names it
    } cases[] = {
        {"SELECT Id FROM nic WHERE Id=1", adscode::FileNotFound, "nic.adt"},
        {"SELECT Id FROM LinkNic.cis_fir", adscode::SqlSyntax, "LinkNic"},
        {"SELECT CONTAINS(Naz, 'a') FROM roz_osn", adscode::SqlSyntax, "CONTAINS"},
        {"SELECT TOP 2 START AT 3 Id FROM roz_osn", adscode::SqlSyntax, "START"},
        {"EXECUTE PROCEDURE sp_x()", adscode::SqlSyntax, "EXECUTE"},
        {"SELECT [Id] FROM roz_osn", adscode::SqlSyntax, "["},
        {"SELECT Nic FROM roz_osn", adscode::SqlExecution, "Nic"},
    };
    for (const auto& c : cases) {
        TAdsQuery bad(*rok);
        bad.SQL = {c.sql};
        auto e = expectDbError([&] { bad.Open(); });
        EXPECT_EQ(e.SQLErrorCode, c.code) << c.sql << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        // A query whose Open failed must not count as open.
        EXPECT_FALSE(bad.Active());
    }
}

TEST_F(QueryTest, TopInsideASubqueryLimitsOnlyThatSubquery) {
    TAdsQuery q(*rok);
    // The condition on Rok comes after the subquery, so the limit has to end up inside the
    // brackets. The highest Dok2 in den_uct is 4, and one row has it; a limit on the outer query
    // would let the subquery return the other numbers too and raise the count.
    q.SQL = {
        "SELECT Count(*) AS \"N\" FROM den_uct WHERE Dok2 IN (SELECT TOP 1 Dok2 FROM den_uct ORDER BY Dok2 DESC) AND "
        "(Rok<>'x')"};
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 1);  // only the one row with Dok2 4
}

}  // namespace

namespace {

// Tables t0, t1, ... of the connection's folder, each with one record whose V is its number.
void makeNumberedTables(TAdsConnection& con, const std::string& folderWin, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = "t" + std::to_string(i);
        ads::createTable(folderWin, name, {fld("V", TFieldType::ftInteger)}, {});
        // The table object lives for one turn of the loop, so its exclusive hold ends before the
        // next table is made and before any query runs.
        TAdsTable t;
        t.AdsConnection = &con;
        t.TableName = name;
        t.Open();
        t.Append();
        t.FieldByName("V").SetAsInteger(i);
        t.Post();
    }
}

TEST_F(EngineTest, MoreTablesThanTheHandleCanAttachAtOnceAreServedInTurn) {
    const std::string add = makeDictionary("DB", "ucicorok");
    auto con = connect(add);
    const int tables = 14;  // above SQLite's limit of ten attached files
    makeNumberedTables(*con, dir.win("DB"), tables);
    // The second round returns to tables that had to make room during the first, so attaching one
    // again is tested as well as giving one up.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < tables; ++i) {
            TAdsQuery q(*con);
            q.SQL = {"SELECT V FROM t" + std::to_string(i)};
            q.Open();
            // Since V is the table's number, a query that reached the wrong table would show it
            // here.
            EXPECT_EQ(q.FieldByName("V").AsInteger(), i);
        }
}

// A lookup run again takes its prepared statement from the connection's cache; closing it must
// give its tables back, or the tables beyond the handle's limit could not be attached later.
TEST_F(EngineTest, LookupsFromTheStatementCacheGiveTheirTablesBack) {
    const std::string add = makeDictionary("DB", "ucicorok");
    auto con = connect(add);
    const int tables = 16;  // above SQLite's limit of ten attached files
    makeNumberedTables(*con, dir.win("DB"), tables);
    // The table number is part of the text, so every i has its own prepared statement in the
    // cache, while V is passed as a parameter.
    auto lookup = [&](int i) {
        TAdsQuery q(*con);
        q.SQL = {"SELECT V FROM t" + std::to_string(i) + " WHERE V=:V"};
        q.ParamByName("V").SetAsInteger(i);
        q.Open();
        EXPECT_FALSE(q.Eof()) << i;
        q.Close();
    };
    for (int round = 0; round < 3; ++round)  // the first round prepares, the others reuse
        for (int i = 0; i < 8; ++i) lookup(i);
    // Eight further tables bring the total to 16, which works only if the cached statements have
    // let go of earlier ones.
    for (int i = 8; i < tables; ++i) EXPECT_NO_THROW(lookup(i)) << i;
}

}  // namespace

namespace {

// The fields of a lookup run from the statement cache are made when first asked for: those of
// declared columns the same wherever that is, a computed column's from its first row.
TEST_F(QueryTest, FieldsOfARepeatedLookupDoNotDependOnWhenTheyAreAskedFor) {
    struct Case {
        std::vector<std::string> sql;
        const char* field;
        TFieldType type;
        std::string first;
    } cases[] = {
        {{"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id"}, "Id", TFieldType::ftString, "B2    "},
        {{"SELECT COUNT(*) AS N FROM roz_osn WHERE Id=:Id"}, "N", TFieldType::ftInteger, "1"},
    };
    // One case is a declared column, the other a computed one; each must give the same type and
    // value on the first run and on the reused ones.
    for (const auto& c : cases)
        for (int run = 0; run < 3; ++run) {  // the first run prepares, the others reuse
            TAdsQuery q(*rok);
            q.SQL = c.sql;
            q.ParamByName("Id").SetAsString("B2");
            q.Open();
            // At the end there is no current row, so the type of N has to come from the first row
            // even though the query has moved past it.
            q.Next();  // past the only row before any field is asked for
            ASSERT_TRUE(q.Eof());
            EXPECT_EQ(q.FieldCount(), 1) << c.field;
            EXPECT_EQ(q.FieldByName(c.field).DataType(), c.type) << c.field << " run " << run;
            // Going back to the first row makes the value readable again after Eof.
            q.First();
            EXPECT_EQ(q.Fields(0).AsString(), c.first) << c.field << " run " << run;
            q.Close();
        }
}

// The same lookup text again and again: prepared once, each run with its own parameters.
TEST_F(QueryTest, RepeatedLookupsSeeTheirOwnParametersAndTheCurrentState) {
    const std::vector<std::string> text = {"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id"};
    // Two query objects hold one text and are open together. If they shared a running statement,
    // opening inner would replace the "A1" of outer, and the checks below would find the wrong
    // row.
    TAdsQuery outer(*rok), inner(*rok);
    outer.SQL = inner.SQL = text;
    outer.ParamByName("Id").SetAsString("A1");
    inner.ParamByName("Id").SetAsString("B2");
    outer.Open();
    inner.Open();  // the same text while the first is still open
    EXPECT_EQ(outer.FieldByName("Id").AsString(), "A1    ");
    EXPECT_EQ(inner.FieldByName("Id").AsString(), "B2    ");
    inner.Close();
    outer.Close();

    fill(*rok, "roz_osn", {{"C3", "Nové"}});
    TAdsQuery again(*rok);
    again.SQL = text;
    again.ParamByName("Id").SetAsString("C3");
    again.Open();
    EXPECT_FALSE(again.Eof()) << "a record added after the text was first run";
    again.Close();

    // Writes a different collation identity into the table's file while no query is open. The same
    // query with the same parameter succeeded just before, so the stamp is what makes the next
    // Open fail; a cached statement must not skip that check.
    ads::stampCollationIdentity(dir.win("D\\123\\ROK-2016") + "\\roz_osn.adt", "ucto_sk icu-collator 1.0");
    EXPECT_EQ(expectDbError([&] { again.Open(); }).SQLErrorCode, adscode::CollationMismatch);
}

}  // namespace

namespace {

// Maps each regular file's path to its full bytes, so comparing two maps shows a changed, added or
// removed file. Binary mode keeps the bytes exactly as stored.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

TEST_F(QueryTest, ReadOnlyConnectionReadsThroughViewAndLinkButWritesNothing) {
    // Both writing connections are closed before the snapshot, so nothing they do on disconnecting
    // can be taken for a change by the read-only one.
    rok->Disconnect();
    ico->Disconnect();
    const auto before = filesBelow(dir.host("D"));
    TAdsConnection ro;
    ro.ReadOnly = true;
    ro.ConnectPath = rokAdd;
    ro.Connect();
    {
        TAdsQuery q(ro);
        q.SQL = {"SELECT Count(*) AS \"N\" FROM wDen_UR"};
        q.Open();
        // Five rows of den_uct and two of den_roz.
        EXPECT_EQ(q.FieldByName("N").AsInteger(), 7);
        q.Close();
    }
    EXPECT_EQ(fFakVyk1(ro, "FaV", "1", 10, 20), "A1");  // the partner read through LinkIco
    EXPECT_TRUE(fRozOsnExists(ro, "B2"));
    TAdsQuery fix(ro);
    fix.SQL = cFixDenRokSql;
    // The same text serves for all four, because the script has to be refused whatever it would
    // match; no journal row has "2015" as its Den.
    for (const char* p : {"nRok", "oRok", "Den", "Dok"}) fix.ParamByName(p).SetAsString("2015");
    fix.ParamByName("oDok2").SetAsInteger(3);
    fix.ParamByName("nDok2").SetAsInteger(5);
    expectDbError([&] { fix.ExecSQL(); });
    fix.Close();
    TAdsTable t;
    t.AdsConnection = &ro;
    t.TableName = "den_uct";
    // Opening a table takes it exclusively, which a read-only connection is refused with the same
    // code as a table held by someone else.
    EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::TableLocked);
    ro.Disconnect();
    // Compared after Disconnect, so files left behind or written on closing count too. EXPECT_TRUE
    // with == keeps a failure from printing whole table files, as EXPECT_EQ would.
    EXPECT_TRUE(filesBelow(dir.host("D")) == before);
}

}  // namespace
