#include "engine/Sqlite.h"

#include "engine/Collation.h"

namespace adsimpl {

void raise(int aceCode, const std::string& message, int sqlCode) {
    throw EADSDatabaseError(aceCode, sqlCode, message);
}

Stmt::Stmt(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st_, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        st_ = nullptr;
        raise(adscode::SqlExecution, "Statement refused: " + msg, adscode::SqlExecution);
    }
}

Stmt::~Stmt() {
    if (st_) sqlite3_finalize(st_);
}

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
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_reset(st_);
    raise(aceCode, what + ": " + msg);
}

void Stmt::reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

void Stmt::bindText(int i, const std::string& v) { sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
void Stmt::bindInt(int i, sqlite3_int64 v) { sqlite3_bind_int64(st_, i, v); }

std::string Stmt::text(int col) const {
    const unsigned char* t = sqlite3_column_text(st_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, col))) : std::string();
}

void exec(sqlite3* db, const std::string& sql, int aceCode, const std::string& what) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        raise(aceCode, what + ": " + msg);
    }
}

FileDb::FileDb(const std::string& hostPath, bool readOnly, bool create, const std::string& displayPath) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create) flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(hostPath.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        raise(create ? adscode::WriteFailed : adscode::FileDamaged, "Cannot open " + displayPath + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    registerCollation(db_);
}

FileDb::~FileDb() {
    if (db_) sqlite3_close_v2(db_);
}

std::string quoteIdent(const std::string& name) {
    std::string s = "\"";
    for (char c : name) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + "\"";
}

bool isBusyOrLocked(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

}  // namespace adsimpl
