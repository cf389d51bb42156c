#pragma once
// Small RAII pieces over the SQLite C interface, and the one way engine errors are raised.
#include <sqlite3.h>

#include <string>

#include "engine/AdsEngine.h"

namespace adsimpl {

[[noreturn]] void raise(int aceCode, const std::string& message, int sqlCode = 0);
// SQLite's message for the last failure on db, with what the file door refused or, for a file
// only read, the journal left beside it (named after displayPath when given).
std::string failureText(sqlite3* db, const std::string& displayPath = "");
// A failure SQLite reported on db: raises "<what>: <SQLite's message>" with the engine code and
// keeps SQLite's extended result code and message in the error.
[[noreturn]] void raiseSqlite(sqlite3* db, int aceCode, const std::string& what, int sqlCode = 0);

// A prepared statement; finalized when it goes out of scope.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, const std::string& sql);  // raises SqlExecution naming the statement on failure
    Stmt(sqlite3* db, sqlite3_stmt* prepared) : db_(db), st_(prepared) {}  // takes ownership
    ~Stmt();
    Stmt(Stmt&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return st_; }
    sqlite3_stmt* release() {  // gives up ownership
        sqlite3_stmt* s = st_;
        st_ = nullptr;
        return s;
    }
    explicit operator bool() const { return st_ != nullptr; }
    // Steps once: true for a row, false when done; raises with the given code on failure.
    bool step(int aceCode, const std::string& what);
    void reset();
    void bindText(int i, const std::string& v);
    void bindInt(int i, sqlite3_int64 v);
    std::string text(int col) const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

// Runs statements without results; raises with aceCode and SQLite's message on failure.
void exec(sqlite3* db, const std::string& sql, int aceCode, const std::string& what);

// A transaction on a handle: BEGIN when made, COMMIT by commit(), ROLLBACK when it ends without
// a commit (an exception on the way, or a failed commit). The destructor never throws.
class Transaction {
public:
    Transaction(sqlite3* db, int aceCode, std::string what);  // raises when BEGIN fails
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();  // raises with aceCode after rolling back when COMMIT fails

private:
    sqlite3* db_;
    int aceCode_;
    std::string what_;
    bool open_ = true;
};

// Reads that belong together in one read transaction: SQLite then takes and checks each file's
// lock once for all of them, not once per statement. A no-op inside a transaction the handle
// already has (its locks are held). Nothing may be written or attached while it is open.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db);
    ~ReadTransaction();  // ends it; read statements still stepping keep their lock until reset
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db_;
    bool began_ = false;
};

// An SQLite handle of its own for one file (metadata reads and writes outside a connection).
class FileDb {
public:
    // readOnly false opens for reading and writing; create allows a new file.
    FileDb(const std::string& hostPath, bool readOnly, bool create, const std::string& displayPath);
    ~FileDb();
    FileDb(const FileDb&) = delete;
    FileDb& operator=(const FileDb&) = delete;
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Refuses (FileDamaged; the message begins with displayPath, "Súbor x.adt") a database file kept in write-ahead-log mode: the
// engine never uses that mode, and opening such a file would change it (a -wal and -shm file
// beside it, the journal mode turned back). Looked at before SQLite opens the file.
void refuseWriteAheadLog(const std::string& hostPath, const std::string& displayPath);
// The same for the first got bytes of the file, read by the caller (at least 20 to tell).
void refuseWriteAheadLogHeader(const unsigned char* header, ssize_t got, const std::string& displayPath);

// Quotes an identifier for SQL text ("name" with inner quotes doubled). Used only for names
// that come from table definitions, never for values.
std::string quoteIdent(const std::string& name);

bool isBusyOrLocked(int rc);

// A failure to read a file only read because a journal of an unfinished write lies beside it
// (one SQLite would roll back): raised again naming the file and the journal; any other as it is.
[[noreturn]] void raiseNamingJournal(const EADSDatabaseError& e, const std::string& displayPath);

// Raises FileDamaged naming displayPath when SQLite's quick check finds the attached file
// `schema` damaged (it reads every page of it once).
void requireIntactFile(sqlite3* db, const std::string& schema, const std::string& displayPath);

}  // namespace adsimpl
