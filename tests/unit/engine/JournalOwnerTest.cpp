// A rollback journal SQLite makes beside a table of another user's data takes the table's owner,
// group and mode (the owner when run as root), through the engine's VFS and the platform's door:
// a journal left by a killed run must not lock the data's owner out.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "FaultVfs.h"
#include "kit/TestDir.h"

namespace {

struct UmaskScope {
    mode_t old;
    explicit UmaskScope(mode_t m) : old(::umask(m)) {}
    ~UmaskScope() { ::umask(old); }
};

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

TEST(JournalOwner, AJournalTakesItsTablesOwnerGroupAndMode) {
    adsimpl::useFaultVfs();
    testkit::TestDir dir;
    const UmaskScope mask(022);
    const bool root = ::geteuid() == 0;
    std::filesystem::create_directories(dir.host("DB"));
    const std::string table = dir.host("DB/t.adt").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    exec(db, "CREATE TABLE x(a)");
    sqlite3_close(db);
    ASSERT_EQ(::chmod(dir.host("DB").c_str(), 02770), 0);
    ASSERT_EQ(::chmod(table.c_str(), 0660), 0);
    if (root) {
        ASSERT_EQ(::chown(dir.host("DB").c_str(), 1234, 2345), 0);
        ASSERT_EQ(::chown(table.c_str(), 1234, 2345), 0);
    }

    ASSERT_EQ(sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    exec(db, "PRAGMA journal_mode=DELETE");
    exec(db, "BEGIN");
    exec(db, "INSERT INTO x VALUES(1)");
    struct stat st {};
    ASSERT_EQ(::stat((table + "-journal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 2345u);
    }
    exec(db, "ROLLBACK");
    sqlite3_close(db);
}

}  // namespace
