// The Slovak collation with trailing blanks ignored, and indexes built under another collation:
// refused under icmError (5175), rebuilt under icmReindex and by AdsReindex.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EngineFixture.h"
#include "engine/Collation.h"
#include "engine/CollationOrder.h"
#include "platform/FaultInjection.h"

using namespace enginetest;

namespace {

TEST(Collation, SlovakOrderWithTrailingBlanksIgnored) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        // clang-format off
        {"ab", "ab   ", 0},     {"ab ", "ab", 0},     {"", "   ", 0},      {"h", "ch", -1},   {"chlieb", "hrach", 1},
        {"cukor", "čaj", -1},   {"čaj", "dom", -1},   {"Ďalej", "dom", -1}, {"a b", "ab", -1}, {" ab", "ab", -1},
        {"zebra", "žaba", -1},  {"abc", "ABC", -1},
        // clang-format on
    };
    for (const auto& c : cases) {
        int r = adsimpl::collate(c.a, int(strlen(c.a)), c.b, int(strlen(c.b)));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

class CollationTables : public EngineTest {
protected:
    std::string add, adt;
    std::unique_ptr<TAdsConnection> con;

    void SetUp() override {
        add = makeDictionary("DB", "ucico");
        ads::createTable(dir.win("DB"), "cis_str", {chr("Naz", 10), fld("Poc", TFieldType::ftInteger)},
                         {{"NAZ", {"Naz"}, false}});
        adt = dir.win("DB") + "\\cis_str.adt";
        con = connect(add);
        TAdsTable t;
        t.AdsConnection = con.get();
        t.TableName = "cis_str";
        t.Open();
        appendRows(
            t,
            {{"hrach", "1"}, {"chlieb", "2"}, {"čaj", "3"}, {"cukor", "4"}, {"ab", "5"}, {"dom", "6"}, {"Ďalej", "7"}});
        t.Close();
    }

    std::vector<std::string> ordered() {
        TAdsQuery q(*con);
        q.SQL = {"SELECT Naz FROM cis_str WHERE Naz<>'ab   ' ORDER BY Naz"};
        q.Open();
        std::vector<std::string> out;
        for (; !q.Eof(); q.Next())
            out.push_back(
                q.FieldByName("Naz").AsString().substr(0, q.FieldByName("Naz").AsString().find_last_not_of(' ') + 1));
        return out;
    }
};

TEST_F(CollationTables, QueriesCompareAndOrderByTheCollation) {
    EXPECT_EQ(ordered(), (std::vector<std::string>{"cukor", "čaj", "Ďalej", "dom", "hrach", "chlieb"}));
}

TEST_F(CollationTables, AnotherCollationFailsOpenUnderErrorModeAndLeavesTheIndexFileAlone) {
    ads::stampCollationIdentity(adt, "ucto_sk icu-collator 1.0");
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_str";
    t.IndexCollationMismatch = icmError;
    auto e = expectDbError([&] { t.Open(); });
    EXPECT_EQ(e.ACEErrorCode, 5175);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(ads::readCollationIdentity(adt), "ucto_sk icu-collator 1.0");

    TAdsQuery q(*con);
    q.SQL = {"SELECT Naz FROM cis_str"};
    auto qe = expectDbError([&] { q.Open(); });
    EXPECT_EQ(qe.SQLErrorCode, 5175);
}

TEST_F(CollationTables, ReindexModeRebuildsOnOpenAndRecordsTheCurrentCollation) {
    ads::stampCollationIdentity(adt, "ucto_sk icu-collator 1.0");
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_str";
    t.IndexCollationMismatch = icmReindex;
    t.Open();
    EXPECT_EQ(t.RecordCount(), 7);
    t.Close();
    EXPECT_EQ(ads::readCollationIdentity(adt), ads::currentCollationIdentity());
    t.IndexCollationMismatch = icmError;
    EXPECT_NO_THROW(t.Open());
    EXPECT_EQ(ordered().front(), "cukor");
}

TEST_F(CollationTables, AdsReindexMendsIndexesAndQueriesUseThemAgain) {
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_str";
    t.Open();
    ads::stampCollationIdentity(adt, "other");
    t.AdsReindex();
    EXPECT_EQ(ads::readCollationIdentity(adt), ads::currentCollationIdentity());
    EXPECT_FALSE(t.Eof()) << "positioned on the first record again";
    EXPECT_EQ(t.FieldByName("Poc").AsInteger(), 1);
    EXPECT_EQ(ordered().back(), "chlieb");
}

TEST_F(CollationTables, IndexDefinitionsAndIdentityAreReadableWithoutOpening) {
    auto defs = ads::readIndexDefs(adt);
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].tag, "NAZ");
    EXPECT_EQ(defs[0].fields, std::vector<std::string>{"Naz"});
    auto fields = ads::readFieldDefs(adt);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].width, 10);
    EXPECT_EQ(fields[1].type, TFieldType::ftInteger);
    EXPECT_EQ(ads::readCollationIdentity(adt), ads::currentCollationIdentity());
    EXPECT_NE(ads::currentCollationIdentity().find("icu"), std::string::npos);
}

}  // namespace

namespace {

// An index file taken from elsewhere (a template) defines other indexes than the table holds:
// the indexes do not match, as with another collation.
TEST_F(CollationTables, IndexFileWithOtherDefinitionsIsAMismatchUntilRebuilt) {
    std::filesystem::create_directories(dir.host("T"));
    ads::createTable(dir.win("T"), "cis_str", {chr("Naz", 10), fld("Poc", TFieldType::ftInteger)},
                     {{"NAZ", {"Naz"}, false}, {"POC", {"Poc"}, true}});
    std::filesystem::copy_file(dir.host("T/cis_str.adi"), dir.host("DB/cis_str.adi"),
                               std::filesystem::copy_options::overwrite_existing);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_str";
    t.IndexCollationMismatch = icmError;
    EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::CollationMismatch);
    t.IndexCollationMismatch = icmReindex;
    t.Open();
    // The new unique index on Poc is in force now.
    t.Append();
    t.FieldByName("Naz").SetAsString("iný");
    t.FieldByName("Poc").SetAsInteger(1);
    EXPECT_EQ(expectDbError([&] { t.Post(); }).ACEErrorCode, adscode::ValueRefused);
    t.Cancel();
    t.Close();
    t.IndexCollationMismatch = icmError;
    EXPECT_NO_THROW(t.Open());
}

// Indexes that another program changed in the table file: each that is not exactly a
// definition is a mismatch, whatever its text; the same index written otherwise is none.
TEST_F(CollationTables, PhysicalIndexesChangedByAnotherProgramMatchOnlyWhenTheyAreTheDefinitions) {
    const struct {
        const char* name;
        const char* sql;
        bool match;
    } cases[] = {
        {"extra index", "CREATE INDEX extra ON cis_str(Poc)", false},
        {"other column", "DROP INDEX \"cis_str$naz\"; CREATE INDEX \"cis_str$naz\" ON cis_str(Poc)", false},
        {"unique", "DROP INDEX \"cis_str$naz\"; CREATE UNIQUE INDEX \"cis_str$naz\" ON cis_str(Naz)", false},
        {"one column more", "DROP INDEX \"cis_str$naz\"; CREATE INDEX \"cis_str$naz\" ON cis_str(Naz, Poc)", false},
        {"same index, other text", "DROP INDEX \"cis_str$naz\"; CREATE INDEX \"cis_str$naz\" ON CIS_STR ( naz )", true},
    };
    con->Disconnect();
    const std::string original = dir.host("DB/cis_str.adt.orig").string();
    std::filesystem::copy_file(dir.host("DB/cis_str.adt"), original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(original, dir.host("DB/cis_str.adt"),
                                   std::filesystem::copy_options::overwrite_existing);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(dir.host("DB/cis_str.adt").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        adsimpl::registerCollation(db);
        EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        auto fresh = connect(add);
        TAdsTable t;
        t.AdsConnection = fresh.get();
        t.TableName = "cis_str";
        t.IndexCollationMismatch = icmError;
        if (c.match) {
            EXPECT_NO_THROW(t.Open());
        } else {
            EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::CollationMismatch);
        }
    }
}

}  // namespace

namespace {

// The collation identity a table file records beside its rows ("" when it records none).
std::string recordedIdentity(const std::string& adtHost) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(adtHost.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM ads_table WHERE key='index_collation'", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

void setRecordedIdentity(const std::string& adtHost, const std::string& identity) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(adtHost.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::string sql = "UPDATE ads_table SET value='" + identity + "' WHERE key='index_collation'";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The index file is written after the rebuild: when that write fails (or the program dies
// before it), the file still names the old collation, so it never claims indexes that were not
// built, and the next open rebuilds them again.
TEST_F(CollationTables, AnIndexFileNotWrittenAfterTheRebuildKeepsTheOldIdentityUntilTheNextRebuild) {
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_str";
    t.Open();
    ads::stampCollationIdentity(adt, "other");
    {
        plat::faults::Scope fault({plat::faults::Op::Write, "cis_str.adi", true});
        expectDbError([&] { t.AdsReindex(); });
        EXPECT_GE(plat::faults::fired(), 1);
    }
    t.Close();
    EXPECT_EQ(ads::readCollationIdentity(adt), "other");
    EXPECT_EQ(recordedIdentity(dir.host("DB/cis_str.adt")), ads::currentCollationIdentity());
    t.IndexCollationMismatch = icmError;
    EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::CollationMismatch);
    t.IndexCollationMismatch = icmReindex;
    t.Open();
    t.Close();
    EXPECT_EQ(ads::readCollationIdentity(adt), ads::currentCollationIdentity());
    t.IndexCollationMismatch = icmError;
    EXPECT_NO_THROW(t.Open());
}

// A rebuild writes the identities that are stale and leaves those that are right; either way
// the next open under icmError accepts the table, and a change made by another program after
// the rebuild is still seen.
TEST_F(CollationTables, ARebuildMendsWhicheverIdentityIsStaleAndStillSeesLaterChanges) {
    const std::string adtHost = dir.host("DB/cis_str.adt");
    struct Case {
        const char* name;
        bool staleIndexFile;
        bool staleTableFile;
    } cases[] = {{"both right", false, false}, {"index file stale", true, false}, {"table file stale", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.staleIndexFile) ads::stampCollationIdentity(adt, "other");
        if (c.staleTableFile) setRecordedIdentity(adtHost, "other");
        TAdsTable t;
        t.AdsConnection = con.get();
        t.TableName = "cis_str";
        t.IndexCollationMismatch = icmReindex;
        t.Open();
        t.AdsReindex();
        EXPECT_EQ(t.FieldByName("Poc").AsInteger(), 1) << "positioned on the first record";
        t.Close();
        EXPECT_EQ(ads::readCollationIdentity(adt), ads::currentCollationIdentity());
        EXPECT_EQ(recordedIdentity(adtHost), ads::currentCollationIdentity());
        t.IndexCollationMismatch = icmError;
        EXPECT_NO_THROW(t.Open());
        t.Close();
        EXPECT_EQ(ordered().front(), "cukor");

        ads::stampCollationIdentity(adt, "another program's");
        EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::CollationMismatch);
        ads::stampCollationIdentity(adt, ads::currentCollationIdentity());
        EXPECT_NO_THROW(t.Open());
        t.Close();
    }
}

// A rebuild that fails half-way (its journal cannot be written) changes nothing: the table stays
// open, the index file still names the old collation, and the next rebuild mends it and puts
// the cursor on the first record.
TEST_F(CollationTables, AFailedRebuildChangesNothingAndTheNextOneMends) {
    const std::string adtHost = dir.host("DB/cis_str.adt");
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_str";
    t.Open();
    ads::stampCollationIdentity(adt, "other");
    {
        plat::faults::Scope fault({plat::faults::Op::Write, "cis_str.adt-journal", true, 1, EIO, true});
        expectDbError([&] { t.AdsReindex(); });
        EXPECT_GE(plat::faults::fired(), 1);
    }
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 7);
    EXPECT_EQ(ads::readCollationIdentity(adt), "other");
    t.AdsReindex();
    EXPECT_EQ(t.FieldByName("Poc").AsInteger(), 1) << "positioned on the first record";
    t.Close();
    EXPECT_EQ(ads::readCollationIdentity(adt), ads::currentCollationIdentity());
    EXPECT_EQ(recordedIdentity(adtHost), ads::currentCollationIdentity());
    EXPECT_EQ(ordered().front(), "cukor");
    // Nothing of either rebuild is left pending: another program may write the closed table.
    setRecordedIdentity(adtHost, "written by another program");
    EXPECT_EQ(recordedIdentity(adtHost), "written by another program");
}

// Rows that another program's collation kept apart but ours takes for equal: the rebuild of a
// unique index fails on them. That failure is not an I/O error, so SQLite leaves the transaction
// to us: it is rolled back, nothing stays pending, and the table stays as it was.
TEST_F(CollationTables, ARebuildRefusedByAUniqueIndexLeavesNothingPending) {
    ads::createTable(dir.win("DB"), "cis_uni", {chr("Naz", 10)}, {{"NAZ", {"Naz"}, true}});
    const std::string uniAdt = dir.win("DB") + "\\cis_uni.adt";
    const std::string uniHost = dir.host("DB/cis_uni.adt");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(uniHost.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        auto binary = [](void*, int n1, const void* a, int n2, const void* b) {
            const int c = std::memcmp(a, b, size_t(std::min(n1, n2)));
            return c != 0 ? c : n1 - n2;
        };
        sqlite3_create_collation(db, adsimpl::kCollationName, SQLITE_UTF8, nullptr, binary);
        EXPECT_EQ(sqlite3_exec(db, "INSERT INTO cis_uni(Naz) VALUES('ab'),('ab  ')", nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ads::stampCollationIdentity(uniAdt, "binary");
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_uni";
    t.IndexCollationMismatch = icmReindex;
    expectDbError([&] { t.Open(); });
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(ads::readCollationIdentity(uniAdt), "binary");
    setRecordedIdentity(uniHost, "written by another program");
    EXPECT_EQ(recordedIdentity(uniHost), "written by another program");
}

}  // namespace

namespace {

// The index file is read afresh whenever it may have changed: whether another program writes
// it in place or puts a new file there by a rename, the next open of the kept attachment sees
// the identity the file names now.
TEST_F(CollationTables, AnIndexFileChangedOrReplacedByAnotherProgramIsReadAnew) {
    const std::filesystem::path adiHost = dir.host("DB/cis_str.adi");
    const std::filesystem::path newHost = dir.host("DB/new.adi");
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_str";
    t.IndexCollationMismatch = icmError;
    for (const bool byRename : {false, true}) {
        SCOPED_TRACE(byRename ? "replaced by a rename" : "written in place");
        auto stamp = [&](const std::string& identity) {
            if (!byRename) return ads::stampCollationIdentity(adt, identity);
            std::filesystem::copy_file(adiHost, newHost, std::filesystem::copy_options::overwrite_existing);
            ads::stampCollationIdentity(dir.win("DB") + "\\new.adt", identity);
            std::filesystem::rename(newHost, adiHost);
        };
        t.Open();  // read once, kept with the attachment after Close
        t.Close();
        stamp("another program's");
        EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::CollationMismatch);
        stamp(ads::currentCollationIdentity());
        EXPECT_NO_THROW(t.Open());
        t.Close();
    }
}

// A writer of the index file (another program, here another handle) that holds it locked is
// waited for: the open reads what the writer committed, not the file as it was before.
TEST_F(CollationTables, AnIndexFileLockedByAWriterIsReadAfterItsCommit) {
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.host("DB/cis_str.adi").c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread commit([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(writer, "UPDATE ads_index_file SET value='another program''s' WHERE key='collation'; COMMIT",
                     nullptr, nullptr, nullptr);
    });
    auto other = connect(add);  // a new attachment: the index file is read
    TAdsTable t;
    t.AdsConnection = other.get();
    t.TableName = "cis_str";
    t.IndexCollationMismatch = icmError;
    EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::CollationMismatch);
    commit.join();
    sqlite3_close(writer);
    EXPECT_EQ(ads::readCollationIdentity(adt), "another program's");
}

// A journal beside the index file (left by a writer that died) may undo what the file holds:
// the file is then judged the way SQLite's own reader judges it, which cannot roll the journal
// back for reading and refuses. Once the journal is gone the table opens.
TEST_F(CollationTables, AnIndexFileWithAJournalBesideItIsNotTakenAsItIs) {
    const std::string journal = dir.host("DB/cis_str.adi-journal").string();
    {
        std::ofstream out(journal, std::ios::binary);
        out << "not rolled back";
    }
    auto other = connect(add);  // a new attachment: the index file is read
    TAdsTable t;
    t.AdsConnection = other.get();
    t.TableName = "cis_str";
    t.IndexCollationMismatch = icmError;
    EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::FileDamaged);
    std::filesystem::remove(journal);
    EXPECT_NO_THROW(t.Open());
}

}  // namespace
