/*
 * Wraps the SQLite C interface so that destructors release handles, statements and transactions,
 * and failed calls turn into EADSDatabaseError. raiseSqlite reads the message and code from the
 * handle, so it has to run before another call on that handle replaces them. FileDb looks at the
 * file header for write-ahead logging before SQLite opens an existing file. Stmt, exec and the two
 * transaction classes then borrow the handle, which must outlive them.
 */
#include "Sqlite.h"

#include "FaultVfs.h"
#include "FileLocks.h"
#include "engine/Collation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace adsimpl {

void raise(int aceCode, const std::string& message, int sqlCode) { throw EADSDatabaseError(aceCode, sqlCode, message); }

// A null db means SQLite could not even allocate the handle, hence SQLITE_NOMEM. The bare message
// is kept beside the longer text from failureText.
void raiseSqlite(sqlite3* db, int aceCode, const std::string& what, int sqlCode) {
    const std::string msg = db ? sqlite3_errmsg(db) : "nedostatok pamäte";
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    throw EADSDatabaseError(aceCode, sqlCode, what + ": " + failureText(db), code, msg);
}

// A refusal from the file door takes precedence over the journal hint. For displayPath "x.adt" the
// hint names "x.adt-journal"; without a path it speaks of a journal only.
std::string failureText(sqlite3* db, const std::string& displayPath) {
    std::string text = db ? sqlite3_errmsg(db) : "nedostatok pamäte";
    // A file the door refused, or a journal left beside a file that is only read, is named.
    if (const std::string refused = takeFileRefusal(); !refused.empty()) return text + "; " + refused;
    if (db && sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
        text += "; vedľa súboru leží žurnál " + (displayPath.empty() ? std::string() : displayPath + "-journal ") +
                "nedokončeného zápisu, ktorý sa do súboru určeného len na čítanie nevracia";
    return text;
}

// Pass one statement: the tail pointer is null, so text after the first statement is not compiled.
Stmt::Stmt(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st_, nullptr) != SQLITE_OK) {
        st_ = nullptr;
        raiseSqlite(db, adscode::SqlExecution, "Príkaz SQL bol odmietnutý", adscode::SqlExecution);
    }
}

Stmt::~Stmt() {
    if (st_) sqlite3_finalize(st_);
}

// Finalizes the statement held so far, so assigning an empty Stmt() ends a read at once.
Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        if (st_) sqlite3_finalize(st_);
        db_ = o.db_;
        st_ = o.st_;
        o.st_ = nullptr;
    }
    return *this;
}

bool Stmt::step(int aceCode, const std::string& what) {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    try {
        raiseSqlite(db_, aceCode, what);
    } catch (...) {
        sqlite3_reset(st_);  // after the message and code are taken: reset may change them
        throw;
    }
}

// sqlite3_reset keeps the bound values, so they are cleared separately; unbound parameters then
// read as NULL.
void Stmt::reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so v may go away before
// the step.
void Stmt::bindText(int i, const std::string& v) {
    sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
}
void Stmt::bindInt(int i, sqlite3_int64 v) { sqlite3_bind_int64(st_, i, v); }

// Columns count from 0, and NULL reads as an empty string. The text is fetched before its length,
// because fetching may convert the value and change the byte count.
std::string Stmt::text(int col) const {
    const unsigned char* t = sqlite3_column_text(st_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, col))) : std::string();
}

void exec(sqlite3* db, const std::string& sql, int aceCode, const std::string& what) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) raiseSqlite(db, aceCode, what);
}

Transaction::Transaction(sqlite3* db, int aceCode, std::string what)
    : db_(db), aceCode_(aceCode), what_(std::move(what)) {
    exec(db_, "BEGIN", aceCode_, what_);
}

// Some failures make SQLite roll back by itself; autocommit is then on again and there is nothing
// left to undo.
Transaction::~Transaction() {
    if (open_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) raiseSqlite(db_, aceCode_, what_);
    open_ = false;  // a failed COMMIT leaves the transaction open: the destructor rolls it back
}

// began_ records whether this object opened the transaction, so that the destructor leaves an
// outer one alone.
ReadTransaction::ReadTransaction(sqlite3* db) : db_(db) {
    // Without it every statement locks on its own, as before: slower, never wrong.
    began_ = sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

ReadTransaction::~ReadTransaction() {
    if (!began_ || sqlite3_get_autocommit(db_)) return;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Twenty bytes are just enough to reach the format versions at offsets 18 and 19.
void refuseWriteAheadLog(const std::string& hostPath, const std::string& displayPath) {
    unsigned char header[20] = {};
    refuseWriteAheadLogHeader(header, readFileStart(hostPath, header, sizeof header), displayPath);
}

void refuseWriteAheadLogHeader(const unsigned char* header, ssize_t got, const std::string& displayPath) {
    // Missing or unreadable: SQLite's own open says so.
    const bool read = got >= 20;
    // Bytes 18 and 19 of a database header: the file format versions, 2 in WAL mode.
    if (read && std::memcmp(header, "SQLite format 3", 16) == 0 && (header[18] == 2 || header[19] == 2))
        raise(adscode::FileDamaged,
              displayPath +
                  " je v režime write-ahead log, ktorý tento databázový server nepoužíva; ponecháva sa bez zmeny");
}

FileDb::FileDb(const std::string& hostPath, bool readOnly, bool create, const std::string& displayPath) {
    if (!create) refuseWriteAheadLog(hostPath, "Súbor " + displayPath);
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create) flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX;
    useFaultVfs();
    // SQLite usually hands back a handle even when opening fails. It is closed here, after its
    // message is read, since the destructor does not run for a constructor that throws.
    if (sqlite3_open_v2(hostPath.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        try {
            raiseSqlite(db_, create ? adscode::WriteFailed : adscode::FileDamaged,
                        "Súbor " + displayPath + " nie je možné otvoriť");
        } catch (...) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }
    // Waits up to 5000 ms for another holder's lock before reporting busy.
    sqlite3_busy_timeout(db_, 5000);
    registerCollation(db_);
}

FileDb::~FileDb() {
    if (db_) sqlite3_close_v2(db_);
}

// For example, a"b becomes "a""b".
std::string quoteIdent(const std::string& name) {
    std::string s = "\"";
    for (char c : name) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + "\"";
}

// Needs the extended result code in SqliteCode, as raiseSqlite stores it; the primary code
// SQLITE_READONLY would not match.
void raiseNamingJournal(const EADSDatabaseError& e, const std::string& displayPath) {
    if (e.SqliteCode != SQLITE_READONLY_ROLLBACK) throw e;
    throw EADSDatabaseError(adscode::FileDamaged, e.SQLErrorCode,
                            "Súbor " + displayPath + " nemožno otvoriť: vedľa neho leží žurnál " + displayPath +
                                "-journal nedokončeného zápisu, ktorý sa do súboru určeného len na čítanie nevracia",
                            e.SqliteCode, e.SqliteMessage);
}

// quick_check(1) yields "ok" or the first problem. No row leaves problem empty, which is refused
// too, and a failed prepare is turned from SqlExecution into FileDamaged.
void requireIntactFile(sqlite3* db, const std::string& schema, const std::string& displayPath) {
    std::string problem;
    try {
        Stmt check(db, "PRAGMA " + quoteIdent(schema) + ".quick_check(1)");
        if (check.step(adscode::FileDamaged, "Súbor " + displayPath + " je poškodený")) problem = check.text(0);
    } catch (const EADSDatabaseError& e) {
        raise(adscode::FileDamaged, e.what());
    }
    if (problem != "ok")
        raise(adscode::FileDamaged, "Súbor " + displayPath + " je poškodený (" + problem + "); nič sa v ňom nemení");
}

// The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 255 = 5, SQLITE_BUSY.
bool isBusyOrLocked(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

}  // namespace adsimpl
