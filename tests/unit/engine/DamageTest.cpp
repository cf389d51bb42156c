// Damaged or missing files: every case is a database error with a clear message, never a crash
// or a hang, and the damaged file is left exactly as it was.
#include <sqlite3.h>

#include <filesystem>

#include "EngineFixture.h"

using namespace enginetest;

namespace {

// WriteAheadLog: a sound file switched to a journal mode the engine never uses, which opening
// it must not turn back.
enum class Damage { Garbage, Truncate, Empty, Remove, OtherStamp, WriteAheadLog };

// One kind of damage to one file, with the step, code and message text of the failure it must
// cause. Removing cis_ima.adi, for instance, lets Connect pass and makes Open fail with
// FileNotFound and a message containing "cis_ima.adi".
struct DamageCase {
    const char* file;  // relative to the database directory
    Damage damage;
    bool atConnect;  // the failure comes at Connect (else at the table's Open)
    int code;
    const char* named;  // the message names this
};

// SetUp builds a sound database anew for each case, so the damage of one case cannot reach
// another.
class DamageTest : public EngineTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    std::string add;

    void SetUp() override {
        add = makeDictionary("DB", "ucico");
        ads::createTable(dir.win("DB"), "cis_ima", {chr("Kod", 4), fld("Dcom", TFieldType::ftMemo)},
                         {{"KOD", {"Kod"}, true}});
        auto con = connect(add);
        TAdsTable t;
        t.AdsConnection = con.get();
        t.TableName = "cis_ima";
        t.Open();
        // 200 records with 300 characters of memo each give the table and memo files real content,
        // about 60,000 characters of memo text, so that cutting a file loses data and not just
        // spare space. The letter follows the record number: record 0 holds "a", record 27 holds
        // "b".
        for (int i = 0; i < 200; ++i) {
            t.Append();
            t.FieldByName("Kod").SetAsString(std::to_string(i));
            t.FieldByName("Dcom").SetAsString(std::string(300, char('a' + i % 26)));
            t.Post();
        }
        t.Close();
    }

    // Works on the files directly, after the connection of SetUp has gone out of scope. The
    // ASSERTs in here leave just this helper, not the calling test, which then carries on with
    // whatever state the file is in.
    void damage(const DamageCase& c) {
        auto p = dir.host(std::string("DB/") + c.file);
        std::string bytes = dir.readFile(std::string("DB/") + c.file);
        switch (c.damage) {
        case Damage::Garbage:
            // A fixed pattern (7, 138, 13, ...) rather than random bytes, so each run damages the
            // file alike. The length stays the same and the header is overwritten too.
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + 7) & 0xff);
            dir.writeFile(std::string("DB/") + c.file, bytes);
            break;
        // Keeps the first third, so the file still starts with a valid header and the loss lies
        // further back.
        case Damage::Truncate: std::filesystem::resize_file(p, bytes.size() / 3); break;
        case Damage::Empty: std::filesystem::resize_file(p, 0); break;
        case Damage::Remove: std::filesystem::remove(p); break;
        // Replaces the whole companion file by a text with a stamp of its own, which Connect must
        // refuse as a mismatch and not as a damaged file.
        case Damage::OtherStamp: dir.writeFile(std::string("DB/") + c.file, "ucto-ai 1\n0123456789abcdef\n"); break;
        case Damage::WriteAheadLog: {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            // SQLite records this mode in the file itself, so it outlasts the handle that set it.
            ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
            // Closing the last handle writes the log back and removes the -wal and -shm files. The
            // test relies on that: it later takes such files for leftovers of the engine.
            ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
            // Byte 18 of an SQLite header is the write version, 2 for write-ahead logging; this
            // proves that the switch reached the file.
            ASSERT_EQ(dir.readFile(std::string("DB/") + c.file)[18], 2);
            break;
        }
        }
    }
};

TEST_P(DamageTest, FailsWithAClearDatabaseErrorAndLeavesTheFileUnchanged) {
    const DamageCase& c = GetParam();
    damage(c);
    const std::string rel = std::string("DB/") + c.file;
    // A removed file has no bytes to compare afterwards.
    const bool exists = std::filesystem::exists(dir.host(rel));
    // Taken after the damage: the file must stay as damaged, not return to its sound state.
    const std::string before = exists ? dir.readFile(rel) : "";

    TAdsConnection con;
    con.ConnectPath = add;
    TAdsTable t;
    t.AdsConnection = &con;
    t.TableName = "cis_ima";
    // Connecting, opening and reading share one lambda because the point where damage is noticed
    // differs. Each record's memo is read, so a fault that Open did not meet still has to come out
    // as a database error.
    auto e = expectDbError([&] {
        con.Connect();
        // Leaves the lambda without a database error when Connect passes although it should have
        // failed.
        ASSERT_FALSE(c.atConnect) << "Connect should have failed";
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) t.FieldByName("Dcom").AsString();
    });
    EXPECT_EQ(e.ACEErrorCode, c.code) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    // The code FileDamaged is shared with garbage and cut files, so just the text can show that
    // the journal mode was recognised.
    if (c.damage == Damage::WriteAheadLog) {
        EXPECT_NE(std::string(e.what()).find("je v režime write-ahead log"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(t.Active());
    // Tells which step failed: an error at Open leaves the connection up, one at Connect leaves
    // none.
    EXPECT_EQ(con.IsConnected(), !c.atConnect);
    // Disconnecting comes before the comparison, so anything written while the files are released
    // would be noticed as well.
    con.Disconnect();
    if (exists) {
        EXPECT_EQ(dir.readFile(rel), before) << "the damaged file was changed";
    }
    // A journal or log left beside the file would mean that the engine had begun to write to it or
    // to convert it.
    for (const char* beside : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(dir.host(rel + beside))) << rel << beside;
}

// Faults in the dictionary and its companions must stop Connect; faults in a table's files must
// let Connect pass and stop the table. Two of the truncation cases ask for "cis_ima" without an
// extension, so they leave open which of the table's files the message names.
INSTANTIATE_TEST_SUITE_P(
    Files, DamageTest,
    ::testing::Values(DamageCase{"ucico.add", Damage::Garbage, true, adscode::FileDamaged, "ucico.add"},
                      DamageCase{"ucico.add", Damage::Truncate, true, adscode::FileDamaged, "ucico.add"},
                      DamageCase{"ucico.add", Damage::Empty, true, adscode::FileDamaged, "ucico.add"},
                      DamageCase{"ucico.add", Damage::Remove, true, adscode::FileNotFound, "ucico.add"},
                      DamageCase{"ucico.ai", Damage::Remove, true, adscode::CompanionMismatch, "ucico.ai"},
                      DamageCase{"ucico.am", Damage::Garbage, true, adscode::CompanionMismatch, "ucico.am"},
                      DamageCase{"ucico.ai", Damage::OtherStamp, true, adscode::CompanionMismatch, "ucico.ai"},
                      DamageCase{"cis_ima.adt", Damage::Garbage, false, adscode::FileDamaged, "cis_ima.adt"},
                      DamageCase{"cis_ima.adt", Damage::Truncate, false, adscode::FileDamaged, "cis_ima"},
                      DamageCase{"cis_ima.adt", Damage::Empty, false, adscode::FileDamaged, "cis_ima.adt"},
                      DamageCase{"cis_ima.adt", Damage::Remove, false, adscode::FileNotFound, "cis_ima.adt"},
                      DamageCase{"cis_ima.adi", Damage::Garbage, false, adscode::FileDamaged, "cis_ima.adi"},
                      DamageCase{"cis_ima.adi", Damage::Truncate, false, adscode::FileDamaged, "cis_ima.adi"},
                      DamageCase{"cis_ima.adi", Damage::Remove, false, adscode::FileNotFound, "cis_ima.adi"},
                      DamageCase{"cis_ima.adm", Damage::Garbage, false, adscode::FileDamaged, "cis_ima.adm"},
                      DamageCase{"cis_ima.adm", Damage::Truncate, false, adscode::FileDamaged, "cis_ima"},
                      DamageCase{"cis_ima.adm", Damage::Remove, false, adscode::FileNotFound, "cis_ima.adm"},
                      DamageCase{"ucico.add", Damage::WriteAheadLog, true, adscode::FileDamaged, "ucico.add"},
                      DamageCase{"cis_ima.adt", Damage::WriteAheadLog, false, adscode::FileDamaged, "cis_ima.adt"},
                      DamageCase{"cis_ima.adi", Damage::WriteAheadLog, false, adscode::FileDamaged, "cis_ima.adi"},
                      DamageCase{"cis_ima.adm", Damage::WriteAheadLog, false, adscode::FileDamaged, "cis_ima.adm"}));

// Wrong password, unknown user and empty password must give the same code, and the message may
// name the dictionary but not the password that was tried.
TEST_F(EngineTest, WrongPasswordOrUserIsRefusedWithoutShowingThePassword) {
    const std::string add = makeDictionary("DB", "uccom");
    struct Case {
        std::string user;
        std::string password;
    } cases[] = {{"AdsSys", "tajne-heslo-1"}, {"Niekto", TAdsSettings::DefaultPassword()}, {"AdsSys", ""}};
    for (const auto& c : cases) {
        TAdsConnection con;
        con.ConnectPath = add;
        con.Username = c.user;
        con.Password = c.password;
        auto e = expectDbError([&] { con.Connect(); });
        EXPECT_EQ(e.ACEErrorCode, adscode::LoginFailed);
        EXPECT_NE(std::string(e.what()).find("uccom.add"), std::string::npos);
        // Searching for an empty text succeeds at position 0, so the check would fail for an empty
        // password whatever the message says.
        if (!c.password.empty()) {
            EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos);
        }
        EXPECT_FALSE(con.IsConnected());
    }
    // Password is not set here, yet Connect must succeed: a new connection object already carries
    // one that fits.
    TAdsConnection ok;
    ok.ConnectPath = add;
    ok.Username = "adssys";  // the user name is compared without regard to letter case
    EXPECT_NO_THROW(ok.Connect());
    // The clear password is nowhere in the dictionary files.
    for (const char* f : {"DB/uccom.add", "DB/uccom.ai", "DB/uccom.am"})
        EXPECT_EQ(dir.readFile(f).find(TAdsSettings::DefaultPassword()), std::string::npos) << f;
}

TEST_F(EngineTest, CompanionsOfAnotherDictionaryAreCaught) {
    const std::string a = makeDictionary("A", "ucico");
    makeDictionary("B", "ucico");
    // Just the .am is exchanged, and both dictionaries have the same name, so nothing but the
    // content can give it away. The message must blame this file and not the two that still belong
    // together.
    std::filesystem::copy_file(dir.host("B/ucico.am"), dir.host("A/ucico.am"),
                               std::filesystem::copy_options::overwrite_existing);
    TAdsConnection con;
    con.ConnectPath = a;
    auto e = expectDbError([&] { con.Connect(); });
    EXPECT_EQ(e.ACEErrorCode, adscode::CompanionMismatch);
    EXPECT_NE(std::string(e.what()).find("ucico.am"), std::string::npos);
}

TEST_F(EngineTest, TablesStayUsableWithADictionaryRenewedFromItsTemplate) {
    const std::string add = makeDictionary("DB", "ucico");
    ads::createTable(dir.win("DB"), "cis_obd", {chr("Obd", 6)}, {});
    {
        // The connection ends with this block, before the dictionary files under it are replaced.
        auto con = connect(add);
        TAdsTable t;
        t.AdsConnection = con.get();
        t.TableName = "cis_obd";
        t.Open();
        appendRows(t, {{"201601"}});
    }
    // A separate dictionary, made after cis_obd and in another directory. Its three files are
    // copied together, since a mixed set would be refused as in the test above.
    makeDictionary("DEFA", "ucico");
    for (const char* ext : {".add", ".ai", ".am"})
        std::filesystem::copy_file(dir.host(std::string("DEFA/ucico") + ext), dir.host(std::string("DB/ucico") + ext),
                                   std::filesystem::copy_options::overwrite_existing);
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_obd";
    t.Open();
    EXPECT_EQ(t.FieldByName("Obd").AsString(), "201601");
}

// Field metadata no creation of ours writes: the table is refused as damaged when it is opened,
// before any value is padded to a stored width, and the file stays as it was.
struct MetadataCase {
    // Becomes part of the test name, so it may hold letters, digits and underscores but no blanks.
    const char* name;
    const char* change;  // SQL run on the table file's field list
    const char* named;   // the message names this
};

// googletest finds this through the namespace of the type; without it a failure would print the
// raw bytes of the struct, which are just pointers.
void PrintTo(const MetadataCase& c, std::ostream* os) { *os << c.name; }

class DamagedMetadata : public EngineTest, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(DamagedMetadata, IsRefusedAsDamagedAndLeftAsItWas) {
    const std::string add = makeDictionary("DB", "ucico");
    // One character, one numeric and one integer field, so that a single UPDATE can break a rule
    // of each kind while the other fields stay valid.
    ads::createTable(dir.win("DB"), "cis_x",
                     {chr("Kod", 4), fld("Suma", TFieldType::ftBCD, 15, 2), fld("Poc", TFieldType::ftInteger)}, {});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.host("DB/cis_x.adt").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, GetParam().change, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // An UPDATE whose WHERE matches no row also returns SQLITE_OK; the count proves that the
    // metadata was really changed.
    ASSERT_EQ(sqlite3_changes(db), 1);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
    const std::string before = dir.readFile("DB/cis_x.adt");

    // Connecting stands outside the expected error: a damaged table must not keep the dictionary
    // from opening.
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_x";
    auto e = expectDbError([&] { t.Open(); });
    EXPECT_EQ(e.ACEErrorCode, adscode::FileDamaged) << e.what();
    EXPECT_NE(std::string(e.what()).find("cis_x.adt"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().named), std::string::npos) << e.what();
    EXPECT_FALSE(t.Active());
    con->Disconnect();
    EXPECT_EQ(dir.readFile("DB/cis_x.adt"), before);
}

// The width 4294967300 is 2^32 + 4: cut to 32 bits it would be 4, the correct width of Kod, so it
// must be judged before any narrowing. 'KOD' differs from the existing 'Kod' in letter case alone
// and still counts as the same name. Where the field name is no help, the message has to name
// something else: the unknown type, or a field without a name.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedMetadata,
    ::testing::Values(
        MetadataCase{"CharacterWithoutWidth", "UPDATE ads_field SET width = 0 WHERE name = 'Kod'", "Kod"},
        MetadataCase{"CharacterTooWide", "UPDATE ads_field SET width = 65531 WHERE name = 'Kod'", "Kod"},
        MetadataCase{"CharacterWiderThanAnInt", "UPDATE ads_field SET width = 4294967300 WHERE name = 'Kod'", "Kod"},
        MetadataCase{"CharacterWithNegativeWidth", "UPDATE ads_field SET width = -1 WHERE name = 'Kod'", "Kod"},
        MetadataCase{"CharacterWithDecimals", "UPDATE ads_field SET decimals = 2 WHERE name = 'Kod'", "Kod"},
        MetadataCase{"NumericTooWide", "UPDATE ads_field SET width = 33 WHERE name = 'Suma'", "Suma"},
        MetadataCase{"NumericWithAsManyDecimalsAsDigits", "UPDATE ads_field SET decimals = 15 WHERE name = 'Suma'",
                     "Suma"},
        MetadataCase{"NumericWithNegativeDecimals", "UPDATE ads_field SET decimals = -1 WHERE name = 'Suma'", "Suma"},
        MetadataCase{"IntegerWithWidth", "UPDATE ads_field SET width = 4 WHERE name = 'Poc'", "Poc"},
        MetadataCase{"UnknownType", "UPDATE ads_field SET type = 'Blob' WHERE name = 'Poc'", "Blob"},
        MetadataCase{"SameNameTwice", "UPDATE ads_field SET name = 'KOD' WHERE name = 'Poc'", "KOD"},
        MetadataCase{"NameEmpty", "UPDATE ads_field SET name = '' WHERE name = 'Poc'", "pole bez názvu"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
