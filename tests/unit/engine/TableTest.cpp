// Tables on real files: open, read, append, empty, fields and their values.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "EngineFixture.h"
#include "engine/Collation.h"
#include "platform/FaultInjection.h"

#include <sqlite3.h>

using namespace enginetest;

namespace {

// The tests run tables against real files in a temporary folder: they open a table through a
// connection, append and post records, and read them back, often after a close or from a second
// connection. Some go round the engine and look at the same file with a plain SQLite handle, to
// check locks, indexes or stored bytes. SetUp leaves the main table closed, so each test opens it
// itself. Expected failures are caught with expectDbError and told apart by their engine code. The
// big-fill tests at the end use a fixture and a table of their own.
class TableTest : public EngineTest {
protected:
    // The dictionary path, kept so that a test can make further connections to the same data.
    std::string add;
    // Declared before tab, so tab is destroyed first and its pointer to the connection stays valid
    // until then.
    std::unique_ptr<TAdsConnection> con;
    TAdsTable tab;

    void SetUp() override {
        add = makeDictionary("DB", "ucico");
        // The field order matters: appendRows fills the fields from the left, so a test passes ""
        // to skip one. The unique index on Ico means that records kept together need different Ico
        // values.
        ads::createTable(
            dir.win("DB"), "cis_fir",
            {chr("Ico", 8), chr("Naz", 10), fld("Poc", TFieldType::ftInteger), fld("Suma", TFieldType::ftBCD, 10, 2),
             fld("Dat", TFieldType::ftDate), fld("Pozn", TFieldType::ftMemo), fld("Id", TFieldType::ftAutoInc),
             fld("Akt", TFieldType::ftBoolean), fld("Kurz", TFieldType::ftFloat), fld("Mal", TFieldType::ftSmallint),
             fld("Cas", TFieldType::ftDateTime)},
            {{"ICO", {"Ico"}, true}});
        con = connect(add);
        tab.AdsConnection = con.get();
        tab.TableName = "cis_fir";
    }
};

TEST_F(TableTest, AppendedRecordsReadBackInRecordOrderAfterReopen) {
    tab.Open();
    EXPECT_TRUE(tab.Active());
    EXPECT_TRUE(tab.Eof());
    // The keys are appended as 3, 1, 2, so reading them back in that order shows record order and
    // not the order of the index.
    appendRows(tab, {{"3", "Gama"}, {"1", "Alfa"}, {"2", "Beta"}});
    tab.Close();
    EXPECT_FALSE(tab.Active());
    con->Disconnect();

    auto again = connect(add);
    TAdsTable t2;
    t2.AdsConnection = again.get();
    t2.TableName = "CIS_FIR";  // found without regard to letter case
    t2.Open();
    EXPECT_EQ(t2.RecordCount(), 3);
    EXPECT_EQ(column(t2, "ico"), (std::vector<std::string>{"3       ", "1       ", "2       "}));
    // Id is numbered by the engine in the order of appending, independent of Ico.
    EXPECT_EQ(column(t2, "Id"), (std::vector<std::string>{"1", "2", "3"}));
}

// True when another handle can write the file at once: no lock of ours is left on it.
bool writableAtOnce(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // A new handle has no busy timeout, so BEGIN EXCLUSIVE fails at once if anyone holds a lock.
    // The empty transaction changes nothing in the file.
    const bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

TEST_F(TableTest, ReadsOfAnOpenEndTheirTransactionAndSeeAnotherConnectionsRecords) {
    const char* files[] = {"DB/cis_fir.adt", "DB/cis_fir.adm", "DB/ucico.add"};
    tab.Open();  // an empty table: the cursor holds no record
    for (const char* f : files) EXPECT_TRUE(writableAtOnce(dir.host(f))) << f << " after the open";
    tab.EmptyTable();
    for (const char* f : files) EXPECT_TRUE(writableAtOnce(dir.host(f))) << f << " after emptying";
    appendRows(tab, {{"1", "Alfa"}});
    tab.Close();
    for (const char* f : files) EXPECT_TRUE(writableAtOnce(dir.host(f))) << f << " after the close";

    // This connection writes while the first is still connected but has its table closed.
    auto other = connect(add);
    TAdsTable t2;
    t2.AdsConnection = other.get();
    t2.TableName = "cis_fir";
    t2.Open();
    appendRows(t2, {{"2", "Beta"}});
    t2.Close();
    // The attachment kept since the close reads the file anew.
    tab.Open();
    EXPECT_EQ(column(tab, "Ico"), (std::vector<std::string>{"1       ", "2       "}));
}

TEST_F(TableTest, TheIndexFileReadIsTheOneBesideTheNameEvenWhenTheTableFileIsALink) {
    // The .adt leads to another folder whose own .adi defines other indexes than the .adi
    // beside the name: the one beside the name is the table's, and it does not match.
    std::filesystem::create_directories(dir.host("OUT"));
    // The table file in OUT carries an index on Naz, while the .adi left in DB defines one on Kod,
    // so the two disagree once the link is in place.
    ads::createTable(dir.win("OUT"), "cis_x", {chr("Kod", 4), chr("Naz", 4)}, {{"NAZ", {"Naz"}, false}});
    ads::createTable(dir.win("DB"), "cis_x", {chr("Kod", 4), chr("Naz", 4)}, {{"KOD", {"Kod"}, false}});
    // The name must be free, as create_symlink fails on an existing one.
    std::filesystem::remove(dir.host("DB/cis_x.adt"));
    std::filesystem::create_symlink(dir.host("OUT/cis_x.adt"), dir.host("DB/cis_x.adt"));
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_x";
    // With icmError the disagreement makes Open raise.
    t.IndexCollationMismatch = icmError;
    EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::CollationMismatch);
}

// The open looks at the table file's name once, for its lock and its attach: whatever the name
// leads to must be judged as a stat through it would judge it.
TEST_F(TableTest, ATableNameLeadingToNoRegularFileIsNotFoundAndALinkToOneOpensAndLocksIt) {
    namespace fs = std::filesystem;
    // Each maker puts something other than a regular file under the table's name.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> notFiles = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a dangling link", [&](const fs::path& p) { fs::create_symlink(dir.host("DB/nothing.adt"), p); }},
        {"a link to a folder", [&](const fs::path& p) { fs::create_symlink(dir.host("DB"), p); }},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const auto& [what, make] : notFiles) {
        // Removes what the previous round made. A link is removed itself and not followed, so the
        // DB folder survives the round that links to it.
        fs::remove_all(dir.host("DB/cis_x.adt"));
        make(dir.host("DB/cis_x.adt"));
        TAdsTable t;
        t.AdsConnection = con.get();
        t.TableName = "cis_x";
        EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::FileNotFound) << what;
        EXPECT_FALSE(t.Active()) << what;
    }

    fs::remove_all(dir.host("DB/cis_x.adt"));
    fs::create_symlink(dir.host("DB/cis_fir.adt"), dir.host("DB/cis_x.adt"));
    // The index file is looked for beside the name, so the linked table needs its own copy.
    fs::copy_file(dir.host("DB/cis_fir.adi"), dir.host("DB/cis_x.adi"));
    fs::create_symlink(dir.host("DB/cis_fir.adm"), dir.host("DB/cis_x.adm"));
    // The record is written under the real name and the table closed, which frees the file for the
    // open through the link.
    tab.Open();
    appendRows(tab, {{"1", "Alfa"}});
    tab.Close();
    TAdsTable viaLink;
    viaLink.AdsConnection = con.get();
    viaLink.TableName = "cis_x";
    viaLink.Open();
    EXPECT_EQ(column(viaLink, "Ico"), (std::vector<std::string>{"1       "}));
    // The file the link leads to is the one held exclusively.
    EXPECT_EQ(expectDbError([&] { tab.Open(); }).ACEErrorCode, adscode::TableLocked);
    viaLink.Close();
    // Once the linked table is closed, the real name opens again, so the lock had been held by
    // viaLink alone.
    tab.Open();
    EXPECT_TRUE(tab.Active());
}

TEST_F(TableTest, FieldsInOrderWithNamesAndTypes) {
    tab.Open();
    ASSERT_EQ(tab.FieldCount(), 11);
    EXPECT_EQ(tab.Fields(0).FieldName(), "Ico");
    EXPECT_EQ(tab.Fields(0).DataType(), TFieldType::ftString);
    EXPECT_EQ(tab.Fields(0).Size(), 8);
    EXPECT_EQ(tab.Fields(5).DataType(), TFieldType::ftMemo);
    EXPECT_EQ(tab.Fields(10).FieldName(), "Cas");
    // The addresses are compared: the lookup ignores letter case and returns the table's own field
    // object, not a copy.
    EXPECT_EQ(tab.FindField("SUMA"), &tab.Fields(3));
    EXPECT_EQ(tab.FindField("Nothing"), nullptr);
    // FindField answers an unknown name with null, whereas FieldByName raises and names the field.
    auto e = expectDbError([&] { tab.FieldByName("Nothing"); });
    EXPECT_EQ(e.ACEErrorCode, adscode::FieldNotFound);
    EXPECT_NE(std::string(e.what()).find("Nothing"), std::string::npos);
    // The folder is given in its Windows form, not as the host path.
    EXPECT_EQ(tab.DatabasePath(), dir.win("DB"));
    EXPECT_EQ(tab.TableName, "cis_fir");
}

struct ValueCase {
    const char* field;
    const char* input;     // through SetAsString
    const char* asString;  // what AsString gives back
    bool isNull;
};

class TableValues : public TableTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(TableValues, TextSetReadsBackAsTheFieldShowsIt) {
    const ValueCase& c = GetParam();
    tab.Open();
    tab.Append();
    tab.FieldByName("Ico").SetAsString("1");
    tab.FieldByName(c.field).SetAsString(c.input);
    tab.Post();
    // Reopening makes the value come from the file and not from the record just edited.
    tab.Close();
    tab.Open();
    ASSERT_FALSE(tab.Eof());
    EXPECT_EQ(tab.FieldByName(c.field).AsString(), c.asString);
    EXPECT_EQ(tab.FieldByName(c.field).IsNull(), c.isNull);
}

// Both a comma and a point serve as decimal sign: "12,345" is read as 12.345 and rounded to 12.35.
// Numbers may have blanks around them, so " 42 " gives 42. Dates are taken day first or as
// year-month-day and shown day first. -32768 is the lowest value of a 16-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Types, TableValues,
    ::testing::Values(ValueCase{"Naz", "Alfa", "Alfa      ", false},              // filled to the width
                      ValueCase{"Naz", "  Alfa  ", "  Alfa    ", false},          // leading blanks kept
                      ValueCase{"Naz", "Dlhý názov firmy", "Dlhý názov", false},  // cut to 10 characters
                      ValueCase{"Naz", "", "", true},                             // empty reads empty, counts as null
                      ValueCase{"Naz", "   ", "", true},                          // only blanks: empty
                      ValueCase{"Poc", " 42 ", "42", false}, ValueCase{"Poc", "", "", true},
                      ValueCase{"Suma", "12,345", "12.35", false},  // rounded to 2 decimals
                      ValueCase{"Dat", "29.02.2024", "29.02.2024", false},
                      ValueCase{"Dat", "2023-12-31", "31.12.2023", false}, ValueCase{"Dat", "", "", true},
                      ValueCase{"Pozn", "riadok 1\r\nriadok 2", "riadok 1\r\nriadok 2", false},
                      ValueCase{"Pozn", "", "", true}, ValueCase{"Akt", "True", "True", false},
                      ValueCase{"Akt", "F", "False", false}, ValueCase{"Kurz", "30.126", "30.126", false},
                      ValueCase{"Mal", "-32768", "-32768", false},
                      ValueCase{"Cas", "01.02.2020 13:45:07", "01.02.2020 13:45:07", false}));

struct RefusedCase {
    const char* field;
    const char* input;
};

class TableRefusals : public TableTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TableRefusals, RefusedValueRaisesNamingTableAndField) {
    tab.Open();
    tab.Append();
    // The refusal comes from setting the value; the record is never posted.
    auto e = expectDbError([&] { tab.FieldByName(GetParam().field).SetAsString(GetParam().input); });
    EXPECT_EQ(e.ACEErrorCode, adscode::ValueRefused);
    std::string msg = e.what();
    EXPECT_NE(msg.find(GetParam().field), std::string::npos) << msg;
    EXPECT_NE(msg.find("cis_fir"), std::string::npos) << msg;
}

// Each text fails for its own reason: 123456789 needs more whole digits than size 10 with 2
// decimals leaves, 40000 is above the 16-bit limit of 32767, and February 31, month 13 and hour 25
// do not exist.
INSTANTIATE_TEST_SUITE_P(Types, TableRefusals,
                         ::testing::Values(RefusedCase{"Poc", "12a"}, RefusedCase{"Poc", "1.5.2"},
                                           RefusedCase{"Suma", "abc"}, RefusedCase{"Suma", "123456789"},
                                           RefusedCase{"Dat", "31.02.2023"}, RefusedCase{"Dat", "2023-13-01"},
                                           RefusedCase{"Akt", "možno"}, RefusedCase{"Mal", "40000"},
                                           RefusedCase{"Cas", "01.02.2020 25:00"}));

TEST_F(TableTest, VariantCopiesStoredValuesBetweenTables) {
    // The copy has its fields in another order than the source, so values must be matched by name.
    // It has no index.
    ads::createTable(dir.win("DB"), "kopia",
                     {chr("Ico", 8), fld("Dat", TFieldType::ftDate), fld("Suma", TFieldType::ftBCD, 10, 2),
                      fld("Poc", TFieldType::ftInteger)},
                     {});
    tab.Open();
    // The second record gives only Ico, so its other fields are null and test the copying of
    // nulls.
    appendRows(tab, {{"1", "", "", "12.5", "01.03.2021"}, {"2"}});
    TAdsTable dst;
    dst.AdsConnection = con.get();
    dst.TableName = "kopia";
    dst.Open();
    for (tab.First(); !tab.Eof(); tab.Next()) {
        dst.Append();
        for (const char* f : {"Ico", "Dat", "Suma", "Poc"})
            dst.FieldByName(f).SetAsVariant(tab.FieldByName(f).AsVariant());
        dst.Post();
    }
    tab.First();
    // The variant carries the date as year-month-day, whatever the display format, while AsString
    // of the copy shows 01.03.2021.
    EXPECT_EQ(tab.FieldByName("Dat").AsVariant(), TAdsValue(std::string("2021-03-01"))) << "the stored form";
    dst.First();
    EXPECT_EQ(dst.FieldByName("Dat").AsString(), "01.03.2021");
    EXPECT_DOUBLE_EQ(dst.FieldByName("Suma").AsFloat(), 12.5);
    EXPECT_TRUE(dst.FieldByName("Poc").IsNull());
    dst.Next();
    EXPECT_TRUE(dst.FieldByName("Dat").IsNull());
    // A null field gives the empty alternative of the variant, and setting that in the copy made
    // its field null too.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(dst.FieldByName("Suma").AsVariant()));
}

TEST_F(TableTest, CancelDropsTheRecordAndSettingWithoutAppendIsRefused) {
    tab.Open();
    tab.Append();
    tab.FieldByName("Ico").SetAsString("9");
    tab.Cancel();
    EXPECT_EQ(tab.RecordCount(), 0);
    // Cancel has ended the append, so there is no record that could take the value.
    auto e = expectDbError([&] { tab.FieldByName("Ico").SetAsString("1"); });
    EXPECT_EQ(e.ACEErrorCode, adscode::NotAppending);
}

TEST_F(TableTest, DuplicateKeyOfUniqueIndexIsRefusedAtPost) {
    tab.Open();
    appendRows(tab, {{"1"}});
    tab.Append();
    tab.FieldByName("Ico").SetAsString("1");
    // The duplicate is noticed only when the record is posted; setting the field to "1" succeeds.
    auto e = expectDbError([&] { tab.Post(); });
    EXPECT_EQ(e.ACEErrorCode, adscode::ValueRefused);
    // The refused record is dropped, and the count stays at the one record posted before.
    tab.Cancel();
    EXPECT_EQ(tab.RecordCount(), 1);
}

TEST_F(TableTest, EmptyTableDeletesRecordsAndMemoValues) {
    tab.Open();
    appendRows(tab, {{"1", "", "", "", "", "memo jeden"}, {"2", "", "", "", "", "memo dva"}});
    tab.EmptyTable();
    EXPECT_EQ(tab.RecordCount(), 0);
    EXPECT_TRUE(tab.Eof());
    appendRows(tab, {{"3"}});
    tab.Close();
    tab.Open();
    // The two deleted records had Id 1 and 2; numbering starts again at 1 after the table is
    // emptied.
    EXPECT_EQ(column(tab, "Id"), (std::vector<std::string>{"1"}));
    tab.Close();
    con->Disconnect();
    // The memo file holds no value any more.
    TAdsConnection c2;
    c2.ConnectPath = add;
    c2.Connect();
    TAdsQuery q(c2);
    // The raw bytes are searched, since SQLite may leave deleted text in free pages where no query
    // would find it.
    EXPECT_EQ(dir.readFile("DB/cis_fir.adm").find("memo jeden"), std::string::npos);
}

TEST_F(TableTest, OperationsOnAClosedTableRaise) {
    for (auto op :
         std::vector<std::function<void()>>{[&] { tab.First(); }, [&] { tab.Append(); }, [&] { tab.EmptyTable(); },
                                            [&] { tab.AdsReindex(); }, [&] { (void)tab.RecordCount(); }}) {
        auto e = expectDbError(op);
        EXPECT_EQ(e.ACEErrorCode, adscode::TableNotOpen);
    }
    // Closing a closed table does nothing, unlike the operations above.
    EXPECT_NO_THROW(tab.Close());
}

TEST_F(TableTest, OpenWithoutConnectionOrFileRaises) {
    TAdsTable t;
    t.TableName = "cis_fir";
    // The table name is valid here, so the missing connection alone causes the error.
    EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::NotConnected);
    t.AdsConnection = con.get();
    t.TableName = "neexistuje";
    auto e = expectDbError([&] { t.Open(); });
    EXPECT_EQ(e.ACEErrorCode, adscode::FileNotFound);
    EXPECT_NE(std::string(e.what()).find("neexistuje.adt"), std::string::npos);
}

TEST_F(TableTest, DisconnectClosesTablesAndIsHarmlessTwice) {
    tab.Open();
    appendRows(tab, {{"1"}});
    // Disconnecting closes the table and saves its records, but tab keeps its connection pointer
    // and name and can be opened again after Connect.
    con->Disconnect();
    EXPECT_FALSE(tab.Active());
    EXPECT_FALSE(con->IsConnected());
    EXPECT_NO_THROW(con->Disconnect());
    con->Connect();
    tab.Open();
    EXPECT_EQ(tab.RecordCount(), 1) << "the pending record was committed at disconnect";
}

}  // namespace

namespace {

TEST_F(TableTest, ReadOnlyTableReadsButRefusesToSaveAppendedRecords) {
    tab.Open();
    appendRows(tab, {{"1"}});
    tab.Close();
    con->Disconnect();  // a closed table stays attached: the file is opened again below
    con->Connect();
    // The file refuses to open for writing, as a file its owner may not write does (the fault
    // seam refuses also to a privileged user, whom file modes do not stop).
    const plat::faults::Scope readOnly(
        {plat::faults::Op::Open, dir.host("DB/cis_fir.adt").string(), true, 1, EACCES, true});
    // The open succeeds although writing is refused with EACCES: the table can then be read, and
    // the failure appears only when a record is to be saved.
    tab.Open();
    EXPECT_EQ(tab.FieldByName("Ico").AsString(), "1       ");
    tab.Append();
    tab.FieldByName("Ico").SetAsString("2");
    // The error may come from Post or as late as Close, because appended records can be saved at
    // the close. The test accepts either.
    auto e = expectDbError([&] {
        tab.Post();
        tab.Close();
    });
    EXPECT_TRUE(e.ACEErrorCode == adscode::WriteFailed) << e.ACEErrorCode << " " << e.what();
    EXPECT_NE(std::string(e.what()).find("cis_fir"), std::string::npos) << e.what();
    // If Post raised, the Close above was not reached; if Close raised, a second one must do no
    // harm. Either way the table ends up closed.
    tab.Close();
    EXPECT_FALSE(tab.Active());
}

TEST_F(TableTest, DateTextFollowsTheSettingsDateFormat) {
    TAdsSettings s;
    s.DateFormat = "yyyy/MM/dd";
    // The format is shared by the whole process, so it has to be put back before the next test.
    s.Apply();
    tab.Open();
    appendRows(tab, {{"1", "", "", "", "2024/02/29"}});
    tab.First();
    std::string asText = tab.FieldByName("Dat").AsString();
    TAdsSettings{}.Apply();  // back to dd.MM.ccyy for the other tests
    EXPECT_EQ(asText, "2024/02/29");
    // The same record now shows day first, so the format is applied at reading and is not part of
    // the stored value.
    EXPECT_EQ(tab.FieldByName("Dat").AsString(), "29.02.2024");
}

TEST_F(TableTest, DisconnectClosesOpenQueriesAndAReplacedFileIsReadAnew) {
    tab.Open();
    appendRows(tab, {{"1"}});
    tab.Close();
    TAdsQuery q(*con);
    q.SQL = {"SELECT Ico FROM cis_fir"};
    q.Open();
    con->Disconnect();
    EXPECT_FALSE(q.Active());
    con->Connect();
    // The query keeps its SQL across the disconnect and needs only to be opened again.
    q.Open();
    EXPECT_FALSE(q.Eof());
    q.Close();
    // A fresh, empty copy of the table put in place while connected (as a template copy does).
    std::filesystem::create_directories(dir.host("T"));
    ads::createTable(dir.win("T"), "cis_fir", {chr("Ico", 8)}, {});
    // The rename puts a different file under the same name. A connection still holding the old one
    // would go on finding record 1.
    std::filesystem::rename(dir.host("T/cis_fir.adt"), dir.host("DB/cis_fir.adt"));
    q.Open();
    EXPECT_TRUE(q.Eof());
}

}  // namespace

namespace {

TEST_F(TableTest, NumbersSetAndReadThroughEveryAccessor) {
    // One value is set through one accessor and read through three. AsInteger rounds to the
    // nearest whole number: 1234.57 gives 1235 and 0.5 gives 1. Any whole number set in a boolean
    // is reduced to true or false, so 2 reads back as 1, and a cleared field reads as 0.
    struct Case {
        const char* field;
        std::function<void(TField&)> set;
        const char* asString;
        std::int64_t asInteger;
        double asFloat;
    } cases[] = {
        {"Poc", [](TField& f) { f.SetAsFloat(41.6); }, "42", 42, 42.0},          // rounded to a whole number
        {"Naz", [](TField& f) { f.SetAsInteger(-7); }, "-7        ", -7, -7.0},  // a number as text
        {"Suma", [](TField& f) { f.SetAsFloat(1234.567); }, "1234.57", 1235, 1234.57},
        {"Suma", [](TField& f) { f.SetAsInteger(5); }, "5", 5, 5.0},
        {"Kurz", [](TField& f) { f.SetAsVariant(TAdsValue(std::string("0,5"))); }, "0.5", 1, 0.5},
        {"Akt", [](TField& f) { f.SetAsInteger(2); }, "True", 1, 1.0},
        {"Mal", [](TField& f) { f.SetAsVariant(TAdsValue(std::int64_t(-3))); }, "-3", -3, -3.0},
        {"Poc", [](TField& f) { f.Clear(); }, "", 0, 0.0},
    };
    tab.Open();
    for (const auto& c : cases) {
        // Emptying each time frees the unique Ico "1" and makes the new record the first one.
        tab.EmptyTable();
        tab.Append();
        tab.FieldByName("Ico").SetAsString("1");
        c.set(tab.FieldByName(c.field));
        tab.Post();
        tab.First();
        TField& f = tab.FieldByName(c.field);
        EXPECT_EQ(f.AsString(), c.asString) << c.field;
        EXPECT_EQ(f.AsInteger(), c.asInteger) << c.field;
        EXPECT_DOUBLE_EQ(f.AsFloat(), c.asFloat) << c.field;
    }
    tab.EmptyTable();
    appendRows(tab, {{"1", "abc"}});
    tab.First();
    // Text that is no number is refused at reading, where a cleared field would give 0.
    auto e = expectDbError([&] { tab.FieldByName("Naz").AsFloat(); });
    EXPECT_EQ(e.ACEErrorCode, adscode::ValueRefused);
    EXPECT_NE(std::string(e.what()).find("Naz"), std::string::npos);
    EXPECT_EQ(expectDbError([&] {
                  tab.Append();
                  // 1e12 is far above 2147483647, the largest 32-bit integer.
                  tab.FieldByName("Poc").SetAsFloat(1e12);
              }).ACEErrorCode,
              adscode::ValueRefused);
}

}  // namespace

namespace {

// A big fill of an empty table: its indexes are the same as if kept row by row, a unique one
// still refuses the record that breaks it, and a query in the middle of the fill sees them.
class BigFillTest : public EngineTest {
protected:
    static constexpr int kRecords = 25000;  // beyond the point where the engine defers indexes
    std::string add;
    // No connection is made here; each test makes its own.
    void SetUp() override {
        add = makeDictionary("DB", "ucico");
        ads::createTable(dir.win("DB"), "den_uct", {chr("Kod", 8), chr("Naz", 12)},
                         {{"KOD", {"Kod"}, true}, {"NAZ", {"Naz", "Kod"}, false}});
    }
    // Odd records get "Čaká" and even ones "Cena". With only two names, the order within each
    // comes from Kod, the second field of the NAZ index.
    static std::string naz(int i) { return i % 2 ? "Čaká" : "Cena"; }  // ordered by the Slovak collation
};

// The fill's commit fails after its indexes were dropped: the rollback makes SQLite read the
// schema of every attached file anew at the next attach. Tables closed before, and the one whose
// commit failed, stay free for other programs while the next table is open.
TEST_F(BigFillTest, AFailedCommitLeavesTablesClosedBeforeFreeWhenTheNextTableOpens) {
    for (const char* name : {"cis_ban", "cis_obd"}) ads::createTable(dir.win("DB"), name, {chr("Kod", 4)}, {});
    auto con = connect(add);
    TAdsTable closedBefore, filled, next;
    for (TAdsTable* t : {&closedBefore, &filled, &next}) t->AdsConnection = con.get();
    closedBefore.TableName = "cis_ban";
    filled.TableName = "den_uct";
    next.TableName = "cis_obd";
    // Opened and closed once, so that the connection has already used this table before the
    // failure.
    closedBefore.Open();
    closedBefore.Close();
    filled.Open();
    for (int i = 0; i < kRecords; ++i) {
        filled.Append();
        // The keys run from 100000 to 124999 and never repeat, so nothing is refused before the
        // close.
        filled.FieldByName("Kod").SetAsString(std::to_string(100000 + i));
        filled.Post();
    }
    {
        // The fault covers only the close, so the later open of another table meets no write
        // errors from it.
        plat::faults::Scope fault({plat::faults::Op::Write, "den_uct.adt", true, 1, EIO, true});
        EXPECT_ANY_THROW(filled.Close());
        // Confirms that the injected write error really struck, as the close might have thrown for
        // another reason.
        ASSERT_GE(plat::faults::fired(), 1);
    }
    next.Open();
    for (const char* name : {"DB/cis_ban.adt", "DB/den_uct.adt"}) {
        SCOPED_TRACE(name);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(dir.host(name).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // Setting each value to itself changes no data but needs the write lock, so a lock left by
        // the engine shows up as an error.
        EXPECT_EQ(sqlite3_exec(db, "UPDATE ads_table SET value=value", nullptr, nullptr, nullptr), SQLITE_OK)
            << "another program cannot write it: " << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
}

TEST_F(BigFillTest, BuildsTheSameIndexesAfterTheRecords) {
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "den_uct";
    t.Open();
    for (int i = 0; i < kRecords; ++i) {
        t.Append();
        t.FieldByName("Kod").SetAsString(std::to_string(100000 + i));
        t.FieldByName("Naz").SetAsString(naz(i));
        t.Post();
        // True once, at i = 24900, when 24901 records are posted and the fill is still going on.
        if (i == kRecords - 100) {
            // A duplicate of the unique key is refused at its own record.
            t.Append();
            // This key belongs to record 7, posted long before.
            t.FieldByName("Kod").SetAsString("100007");
            EXPECT_EQ(expectDbError([&] { t.Post(); }).ACEErrorCode, adscode::ValueRefused);
            // Ends the refused append, so that the loop can go on with the next record.
            t.Cancel();
            TAdsQuery q(*con);
            q.SQL = {"SELECT TOP 1 Kod FROM den_uct WHERE Naz=:Naz ORDER BY Naz, Kod"};
            q.ParamByName("Naz").SetAsString("Čaká");
            q.Open();
            ASSERT_FALSE(q.Eof());
            // Record 1 is the first with an odd number, so 100001 is the lowest key under "Čaká";
            // the blanks fill the width of 8.
            EXPECT_EQ(q.FieldByName("Kod").AsString(), "100001  ");
            q.Close();
        }
    }
    t.Close();

    // Opened as the check opens it: indexes not as the index file defines them would be refused.
    t.IndexCollationMismatch = icmError;
    EXPECT_NO_THROW(t.Open());
    // The refused duplicate is not counted.
    EXPECT_EQ(t.RecordCount(), kRecords);
    t.Close();
    con->Disconnect();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.host("DB/den_uct.adt").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The indexes are sorted by the engine's collation, which a plain SQLite handle does not know;
    // the check could not compare their keys without it.
    adsimpl::registerCollation(db);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // SQLite answers with the single row "ok" when each index agrees with the records, and with a
    // list of faults otherwise.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    // Indexes that SQLite makes by itself for constraints have no SQL text and are left out, so
    // the two counted are KOD and NAZ.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", -1,
                                 &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    // The statement must be finalized first, because sqlite3_close refuses to close a handle with
    // statements left.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace
