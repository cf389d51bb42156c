// A small database file read whole under its shared lock: the size a stat told a moment ago
// spares asking for it again, and a wrong one, a special file or a journal beside the file
// still get the answer they would get without it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DatabaseSnapshot.h"
#include "kit/TestDir.h"

namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DatabaseSnapshot, ReadsTheWholeFileWhateverSizeWasExpected) {
    testkit::TestDir dir;
    const fs::path db = dir.host("t.adi");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(h, "CREATE TABLE a(x); CREATE TABLE b(y); INSERT INTO a VALUES(1)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(h);
    const std::string content = fileBytes(db);
    ASSERT_GE(content.size(), 4096u);
    struct Case {
        const char* what;
        std::size_t expected;
    };
    const Case cases[] = {
        {"as a stat told", content.size()},
        {"unknown", 0},
        {"a page less than it has", content.size() - 4096},
        {"a byte more than it has", content.size() + 1},
        {"less than a header", 50},
    };
    for (const auto& c : cases) {
        std::string bytes = "left over";
        EXPECT_TRUE(adsimpl::readDatabaseFile(db.string(), bytes, c.expected)) << c.what;
        EXPECT_EQ(bytes, content) << c.what;
    }

    std::ofstream(dir.host("t.adi-journal")) << "";
    std::string bytes;
    EXPECT_FALSE(adsimpl::readDatabaseFile(db.string(), bytes, content.size())) << "a journal beside it";
    fs::remove(dir.host("t.adi-journal"));

    // Not a regular file in its place: refused without blocking, as SQLite's handle then judges.
    ASSERT_EQ(::mkfifo(dir.host("pipe.adi").c_str(), 0644), 0);
    fs::create_directory(dir.host("folder.adi"));
    for (const char* name : {"pipe.adi", "folder.adi"})
        EXPECT_FALSE(adsimpl::readDatabaseFile(dir.host(name).string(), bytes, content.size())) << name;
    EXPECT_FALSE(adsimpl::readDatabaseFile("/dev/zero", bytes, content.size())) << "a device of endless zeros";
}

}  // namespace
