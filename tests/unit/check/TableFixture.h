#pragma once
// A small database on real engine files, with a template directory beside it, and the faults
// a table check has to cope with.
//
//   C:\D15\COMMON\uccom.add     the database (connected as `con`)
//   C:\D15\COMMON\cis_ban.*     table with an index (.adt, .adi), three records
//   C:\D15\COMMON\cis_ima.*     table with an index and a memo field (.adt, .adi, .adm), three records
//   C:\DEFA\COMMON\cis_*.*      templates of both tables, empty
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DialogRecorder.h"
#include "engine/AdsEngine.h"
#include "testkit/TestDir.h"

namespace checktest {

enum class Fault {
    None,
    OtherCollation, // the indexes were built under another collation
    IndexMissing,   // the .adi file is gone
    MemoMissing,    // the .adm file is gone
    IndexBlocked,   // the .adi file is gone and a directory of that name is in the way
    TableDamaged,   // the .adt file holds garbage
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
        case Fault::OtherCollation:
            ads::stampCollationIdentity(winFile(table, ".adt"), kOtherCollation);
            break;
        case Fault::IndexMissing: std::filesystem::remove(base.string() + ".adi"); break;
        case Fault::MemoMissing: std::filesystem::remove(base.string() + ".adm"); break;
        case Fault::IndexBlocked:
            std::filesystem::remove(base.string() + ".adi");
            std::filesystem::create_directory(base.string() + ".adi");
            break;
        case Fault::TableDamaged:
            dir.writeFile("D15/COMMON/" + table + ".adt", std::string(4096, 'x'));
            break;
        }
        if (templatesMissing) {
            for (const char* ext : {".adi", ".adm"})
                std::filesystem::remove(dir.host("DEFA/COMMON/" + table + ext));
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
    DialogRecorder dialogs;
    TAdsConnection con;
    TAdsTable tab;

private:
    static std::vector<TAdsFieldDef> banFields() {
        return {{"Ban", TFieldType::ftString, 10, 0}, {"Naz", TFieldType::ftString, 30, 0}};
    }
    static std::vector<TAdsFieldDef> imaFields() {
        return {{"Ico", TFieldType::ftString, 8, 0}, {"Dcom", TFieldType::ftMemo, 0, 0}};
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
