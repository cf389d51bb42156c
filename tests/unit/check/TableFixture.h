#pragma once
// A small database on real engine files, with a template directory beside it, and the faults
// a table check has to cope with.
//
//   C:\D15\COMMON\uccom.add     the database (connected as `con`)
//   C:\D15\COMMON\cis_ban.*     table with an index (.adt, .adi), three records
//   C:\D15\COMMON\cis_ima.*     table with an index and a memo field (.adt, .adi, .adm), three records
//   C:\DEFA\COMMON\cis_*.*      templates of both tables, empty
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"
#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"

namespace checktest {

enum class Fault {
    None,
    OtherCollation,  // the indexes were built under another collation
    IndexMissing,    // the .adi file is gone
    MemoMissing,     // the .adm file is gone
    IndexBlocked,    // the .adi file is gone and a directory of that name is in the way
    TableDamaged,    // the .adt file holds garbage
    DuplicateKeys,   // rows break a unique index, which therefore cannot be rebuilt
};

inline const char* kDbDir = "C:\\D15\\COMMON";
inline const char* kDefaDir = "C:\\DEFA\\COMMON";
inline const char* kOtherCollation = "another collation 0.0";

class TableFixture {
public:
    TableFixture() {
        std::filesystem::create_directories(dir.host("D15/COMMON"));
        std::filesystem::create_directories(dir.host("DEFA/COMMON"));
        for (const char* d : {kDbDir, kDefaDir}) {
            ads::createTable(d, "cis_ban", banFields(), {{"Ban", {"Ban"}, true}});
            ads::createTable(d, "cis_ima", imaFields(), {{"Ico", {"Ico"}, false}});
        }
        ads::createDictionary(std::string(kDbDir) + "\\uccom.add", {}, TAdsSettings::DefaultUsername(),
                              TAdsSettings::DefaultPassword());
        con.ConnectPath = std::string(kDbDir) + "\\uccom.add";
        // The records go in through a connection of their own, so that the faults made later
        // are seen by a fresh connection.
        {
            TAdsConnection filler;
            filler.ConnectPath = con.ConnectPath;
            filler.Connect();
            fill(filler, "cis_ban", "Ban", "Naz");
            fill(filler, "cis_ima", "Ico", "Dcom");
            filler.Disconnect();
        }
    }

    // Makes the fault in the database's copy of a table (or in both templates when asked)
    // and connects the database.
    void prepare(const std::string& table, Fault fault, bool templatesMissing) {
        const std::filesystem::path base = dir.host("D15/COMMON/" + table);
        switch (fault) {
        case Fault::None: break;
        case Fault::OtherCollation: ads::stampCollationIdentity(winFile(table, ".adt"), kOtherCollation); break;
        case Fault::IndexMissing: std::filesystem::remove(base.string() + ".adi"); break;
        case Fault::MemoMissing: std::filesystem::remove(base.string() + ".adm"); break;
        case Fault::IndexBlocked:
            std::filesystem::remove(base.string() + ".adi");
            std::filesystem::create_directory(base.string() + ".adi");
            break;
        case Fault::DuplicateKeys: duplicateFirstRow(base.string() + ".adt"); break;
        case Fault::TableDamaged: dir.writeFile("D15/COMMON/" + table + ".adt", std::string(4096, 'x')); break;
        }
        if (templatesMissing) {
            for (const char* ext : {".adi", ".adm"}) std::filesystem::remove(dir.host("DEFA/COMMON/" + table + ext));
        }
        con.Connect();
        tab.AdsConnection = &con;
    }

    // Record count of a table, opened afresh (mismatching indexes rebuilt on the way).
    int recordCount(const std::string& table) {
        TAdsTable t;
        t.AdsConnection = &con;
        t.TableName = table;
        t.IndexCollationMismatch = icmReindex;
        t.Open();
        const int n = t.RecordCount();
        t.Close();
        return n;
    }

    static std::string winFile(const std::string& table, const std::string& ext) {
        return std::string(kDbDir) + "\\" + table + ext;
    }

    testkit::TestDir dir;
    testkit::DialogRecorder dialogs;
    TAdsConnection con;
    TAdsTable tab;

private:
    static std::vector<TAdsFieldDef> banFields() {
        return {{"Ban", TFieldType::ftString, 10, 0}, {"Naz", TFieldType::ftString, 30, 0}};
    }
    static std::vector<TAdsFieldDef> imaFields() {
        return {{"Ico", TFieldType::ftString, 8, 0}, {"Dcom", TFieldType::ftMemo, 0, 0}};
    }
    // Drops the physical indexes (so that the engine sees indexes to rebuild) and copies the
    // first row, so that the unique key appears twice.
    static void duplicateFirstRow(const std::string& adtHostPath) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(adtHostPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        std::vector<std::string> indexes;
        sqlite3_exec(
            db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL",
            [](void* out, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
                return 0;
            },
            &indexes, nullptr);
        ASSERT_FALSE(indexes.empty());
        for (const auto& name : indexes) {
            const std::string drop = "DROP INDEX \"" + name + "\"";
            EXPECT_EQ(sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        EXPECT_EQ(
            sqlite3_exec(db, "INSERT INTO cis_ban SELECT * FROM cis_ban WHERE rowid = 1", nullptr, nullptr, nullptr),
            SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    static void fill(TAdsConnection& c, const std::string& table, const std::string& keyField,
                     const std::string& textField) {
        TAdsTable t;
        t.AdsConnection = &c;
        t.TableName = table;
        t.Open();
        for (const char* key : {"0900", "1100", "7500"}) {
            t.Append();
            t.FieldByName(keyField).SetAsString(key);
            t.FieldByName(textField).SetAsString(std::string("Banka ") + key);
            t.Post();
        }
        t.Close();
    }
};

// Splits a message of the form <start> + " " + <engine's message> and returns the engine's
// message; fails the test when the message does not have that form.
inline std::string engineMessageAfter(const std::string& start, const std::string& message) {
    const std::string head = start + " ";
    EXPECT_EQ(message.substr(0, head.size()), head) << message;
    if (message.size() <= head.size()) {
        ADD_FAILURE() << "no engine message after: " << message;
        return "";
    }
    return message.substr(head.size());
}

}  // namespace checktest
