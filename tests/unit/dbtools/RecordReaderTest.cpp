// Reading table records without an exclusive open: stored values of every kind come back as
// stored, memo fields as their text, and damaged files give engine errors, not crashes.
#include <gtest/gtest.h>

#include "engine/AdsEngine.h"
#include "kit/TestDir.h"

namespace {

// Each test starts from a table with one filled and one blank record, written and closed
// beforehand. Member order matters at teardown: `tab` goes first, while the connection it points
// to still exists, and the directory holding their files goes last.
class RecordReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ads::createDictionary("C:\\uccom.add", {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
        ads::createTable("C:", "t",
                         {{"Txt", TFieldType::ftString, 10, 0},
                          {"Num", TFieldType::ftBCD, 10, 2},
                          {"Cnt", TFieldType::ftInteger, 0, 0},
                          {"Dat", TFieldType::ftDate, 0, 0},
                          {"Poz", TFieldType::ftMemo, 0, 0}},
                         {{"TXT", {"Txt"}, false}});
        con.ConnectPath = "C:\\uccom.add";
        con.Connect();
        tab.AdsConnection = &con;
        tab.TableName = "t";
        tab.Open();
        tab.Append();
        // The padding here and the third decimal below are there to be lost: Txt reads back as
        // "ab", and 12.345 in a field of two decimals as 12.35.
        tab.FieldByName("Txt").SetAsString("ab  ");
        tab.FieldByName("Num").SetAsString("12.345");
        tab.FieldByName("Cnt").SetAsInteger(7);
        tab.FieldByName("Dat").SetAsString("31.12.2016");
        tab.FieldByName("Poz").SetAsString("dlhý text");
        tab.Post();
        // A record posted with no field set shows how blanks read: the text as an empty string,
        // the number and the memo as monostate.
        tab.Append();
        tab.Post();
        tab.Close();
    }
    // The callback copies each row, so the result stays valid after the reader returns; engine
    // errors pass through to the caller.
    std::vector<std::vector<TAdsValue>> readAll(const std::string& path = "C:\\t.adt") {
        std::vector<std::vector<TAdsValue>> rows;
        ads::readRecords(path, [&](const std::vector<TAdsValue>& v) { rows.push_back(v); });
        return rows;
    }
    testkit::TestDir dir;
    TAdsConnection con;
    TAdsTable tab;
};

TEST_F(RecordReaderTest, ReadsStoredValuesInRecordOrder) {
    const auto rows = readAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], TAdsValue(std::string("ab")));
    EXPECT_EQ(rows[0][1], TAdsValue(12.35));
    EXPECT_EQ(rows[0][2], TAdsValue(std::int64_t(7)));
    EXPECT_EQ(rows[0][3], TAdsValue(std::string("2016-12-31")));
    EXPECT_EQ(rows[0][4], TAdsValue(std::string("dlhý text")));
    EXPECT_EQ(rows[1][0], TAdsValue(std::string()));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[1][1]));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[1][4]));
}

TEST_F(RecordReaderTest, ReadsWhileThisProcessHoldsTheTableOpen) {
    // The fixture's own connection keeps the table open during the read, so an exclusive open
    // inside readRecords would clash with it.
    tab.Open();
    EXPECT_EQ(readAll().size(), 2u);
    tab.Close();
}

TEST_F(RecordReaderTest, FaultsAreEngineErrors) {
    struct Case {
        const char* file;
        const char* bytes;
        int code;
    } cases[] = {{"bad.adt", "garbage, not a table", adscode::FileDamaged}, {"empty.adt", "", adscode::FileDamaged}};
    for (const auto& c : cases) {
        dir.writeFile(c.file, c.bytes);
        try {
            readAll(std::string("C:\\") + c.file);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through gtest.
            ADD_FAILURE() << c.file << " was read";
        } catch (const EADSDatabaseError& e) {
            EXPECT_EQ(e.ACEErrorCode, c.code) << c.file << ": " << e.what();
        }
    }
    try {
        readAll("C:\\missing.adt");
        ADD_FAILURE() << "a missing file was read";
    } catch (const EADSDatabaseError& e) {
        EXPECT_EQ(e.ACEErrorCode, adscode::FileNotFound);
    }
}

TEST_F(RecordReaderTest, MissingMemoFileIsNotFound) {
    // Only the memo file goes; the table file stays, so the error tested here is about the memo.
    std::filesystem::remove(dir.host("t.adm"));
    try {
        readAll();
        ADD_FAILURE() << "read without its memo file";
    } catch (const EADSDatabaseError& e) {
        EXPECT_EQ(e.ACEErrorCode, adscode::FileNotFound);
    }
}

}  // namespace
