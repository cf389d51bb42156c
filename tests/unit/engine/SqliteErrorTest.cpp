// Engine errors keep SQLite's own extended result code and message beside the engine code, and
// the transaction guard commits or rolls back as its scope ends.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "EngineFixture.h"
#include "Sqlite.h"

using namespace enginetest;

namespace {

// Two of the three tests run the engine's SQLite helpers directly on a private in-memory database,
// without table files or the engine fixture; the third raises an engine error with no database at
// all. Handle opens the database and closes it when the test ends, so statements and transactions
// declared after it are destroyed before it. Failures are caught with expectDbError and compared
// field by field, while count reads back what a transaction really left behind.
struct Handle {
    sqlite3* db = nullptr;
    Handle() { sqlite3_open(":memory:", &db); }
    ~Handle() { sqlite3_close(db); }
    int count(const char* table) {
        // The table name is joined into the text because an SQL parameter cannot stand for an
        // identifier.
        adsimpl::Stmt st(db, std::string("SELECT count(*) FROM ") + table);
        st.step(adscode::FileDamaged, "count");
        return sqlite3_column_int(st.get(), 0);
    }
};

TEST(SqliteError, KeepsSqlitesExtendedCodeAndMessage) {
    Handle h;
    // The stored 1 is the value that the later inserts collide with.
    adsimpl::exec(h.db, "CREATE TABLE t(a UNIQUE); INSERT INTO t VALUES(1)", adscode::WriteFailed, "setup");
    struct Case {
        const char* sql;
        int sqliteCode;
        const char* sqliteMessage;
    } cases[] = {
        {"INSERT INTO t VALUES(1)", SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: t.a"},
        {"INSERT INTO missing VALUES(1)", SQLITE_ERROR, "no such table: missing"},
    };
    for (const auto& c : cases) {
        const auto e = expectDbError([&] { adsimpl::exec(h.db, c.sql, adscode::WriteFailed, "Cannot write"); });
        EXPECT_EQ(e.ACEErrorCode, adscode::WriteFailed) << c.sql;
        EXPECT_EQ(e.SqliteCode, c.sqliteCode) << c.sql;
        EXPECT_EQ(e.SqliteMessage, c.sqliteMessage) << c.sql;
        // The message is the caller's text, a colon and SQLite's own, as in "Cannot write: UNIQUE
        // constraint failed: t.a".
        EXPECT_EQ(std::string(e.what()), std::string("Cannot write: ") + c.sqliteMessage);
    }
    // A step that fails, through a prepared statement.
    adsimpl::Stmt st(h.db, "INSERT INTO t VALUES(?1)");
    st.bindInt(1, 1);
    const auto e = expectDbError([&] { st.step(adscode::ValueRefused, "Record refused"); });
    EXPECT_EQ(e.SqliteCode, SQLITE_CONSTRAINT_UNIQUE);
    // The engine code is the one given to the failing step, here ValueRefused, though SQLite's
    // code is the same as in the first case.
    EXPECT_EQ(e.ACEErrorCode, adscode::ValueRefused);
}

TEST(SqliteError, EngineErrorsWithoutSqliteCarryNoSqliteCode) {
    const auto e = expectDbError([] { adsimpl::raise(adscode::FileDamaged, "damaged"); });
    EXPECT_EQ(e.SqliteCode, 0);
    EXPECT_TRUE(e.SqliteMessage.empty());
}

TEST(Transaction, CommitsRollsBackOnScopeExitAndOnAFailedCommit) {
    Handle h;
    // SQLite leaves foreign keys unchecked unless the connection turns them on, and the deferred
    // reference puts the check off until COMMIT.
    adsimpl::exec(h.db,
                  "PRAGMA foreign_keys=ON; CREATE TABLE p(id INTEGER PRIMARY KEY);"
                  "CREATE TABLE c(x REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)",
                  adscode::WriteFailed, "setup");
    {
        adsimpl::Transaction tx(h.db, adscode::WriteFailed, "write");
        adsimpl::exec(h.db, "INSERT INTO p VALUES(1)", adscode::WriteFailed, "write");
        tx.commit();
    }
    EXPECT_EQ(h.count("p"), 1);
    // The exception leaves the scope with no commit, so the guard's destructor has to undo row 2
    // and the count stays 1.
    EXPECT_THROW(
        {
            adsimpl::Transaction tx(h.db, adscode::WriteFailed, "write");
            adsimpl::exec(h.db, "INSERT INTO p VALUES(2)", adscode::WriteFailed, "write");
            adsimpl::raise(adscode::WriteFailed, "a fault before the commit");
        },
        EADSDatabaseError);
    EXPECT_EQ(h.count("p"), 1);
    // Autocommit is on only when no transaction is open.
    EXPECT_TRUE(sqlite3_get_autocommit(h.db));
    {
        adsimpl::Transaction tx(h.db, adscode::WriteFailed, "Changes cannot be saved");
        adsimpl::exec(h.db, "INSERT INTO c VALUES(7)", adscode::WriteFailed, "write");  // checked only at COMMIT
        // SQLite keeps the transaction open when a deferred key fails at COMMIT, so the guard must
        // still roll back after its commit has thrown.
        const auto e = expectDbError([&] { tx.commit(); });
        EXPECT_EQ(e.SqliteCode, SQLITE_CONSTRAINT_FOREIGNKEY);
        EXPECT_EQ(e.ACEErrorCode, adscode::WriteFailed);
    }
    EXPECT_EQ(h.count("c"), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(h.db));
}

}  // namespace
