#include <sys/stat.h>
#include <algorithm>

#include <filesystem>

#include "ConnectionImpl.h"
#include "FaultVfs.h"
#include "Sqlite.h"
#include "TableImpl.h"
#include "engine/Collation.h"
#include "platform/ChangeWatch.h"
#include "platform/LinkFreeWay.h"
#include "platform/WinPath.h"

using namespace adsimpl;

namespace {

// A crash loses at most the writes since the last commit: bounded by count and by time.
int gCommitEveryWrites = 200000;
std::chrono::milliseconds gCommitEveryTime{2000};

bool isAbsoluteWin(const std::string& p) {
    return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

}  // namespace

TAdsConnectionImpl::~TAdsConnectionImpl() {
    try {
        disconnect();
    } catch (...) {
        // A destructor must not throw; a failed final commit was already reported by Close.
    }
}

void TAdsConnectionImpl::requireConnected(const std::string& what) const {
    if (!db_)
        raise(adscode::NotConnected, what + ": pripojenie na databázu " + owner_.ConnectPath + " nie je otvorené");
}

void TAdsConnectionImpl::connect() {
    if (db_) return;
    const std::string path = owner_.ConnectPath;
    if (path.empty()) raise(adscode::FileNotFound, "Pripojenie nemá zadanú cestu k dátovému slovníku");
    auto host = plat::toHost(path);
    // One lstat tells that it is a regular file and, unless it is a link (then followed by a
    // stat), that the name needs no resolving for SQLite.
    struct stat st {};
    bool viaLink = false;
    bool found = host && ::lstat(host->c_str(), &st) == 0;
    if (found && S_ISLNK(st.st_mode)) {
        viaLink = true;
        found = ::stat(host->c_str(), &st) == 0;
    }
    if (!found || !S_ISREG(st.st_mode)) raise(adscode::FileNotFound, "Dátový slovník " + path + " neexistuje");

    refuseWriteAheadLog(host->string(), "Dátový slovník " + path);
    useFaultVfs();
    takeFileRefusal();  // only what this connect meets is told with its failure
    sqlite3* db = nullptr;
    // Files attached later are opened with the same flags, so a read-only connection writes none.
    const int access = owner_.ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // Under its canonical name, which SQLite would otherwise work out with an lstat per folder.
    const std::string canon = plat::canonicalHostPath(*host, !viaLink).string();
    int rc;
    if (canon.empty()) {
        rc = sqlite3_open_v2(host->c_str(), &db, access | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        ResolvedPathScope resolved(canon);
        rc = sqlite3_open_v2(canon.c_str(), &db, access | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "nedostatok pamäte";
        sqlite3_close(db);
        raise(adscode::FileDamaged, "Dátový slovník " + path + " nie je možné otvoriť: " + msg);
    }
    registerCollation(db);
    sqlite3_busy_timeout(db, 5000);
    // Closing a file would otherwise first stat it to see whether a write-ahead log may be
    // checkpointed; the connection's files use the rollback journal, never such a log.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    try {
        try {
            // Its reads under one lock instead of one lock per statement.
            ReadTransaction reads(db);
            catalogue_ = checkDictionary(db, path, owner_.Username, owner_.Password);
        } catch (const EADSDatabaseError& e) {
            raiseNamingJournal(e, path);
        }
        // The rollback journal (never WAL) and a syncing mode give atomic commits across the
        // attached files, with this real main file holding the master journal.
        if (!owner_.ReadOnly)
            exec(db, "PRAGMA main.journal_mode=DELETE; PRAGMA synchronous=FULL", adscode::FileDamaged,
                 "Dátový slovník " + path + " nie je možné použiť");
        if (!dictionaryLock_.acquire(host->string()))
            raise(adscode::TableLocked, "Dátový slovník " + path + " má výhradne otvorený iný program");
    } catch (...) {
        sqlite3_close_v2(db);
        dictionaryLock_.release();
        throw;
    }
    db_ = db;
    connectedPath_ = path;
}

void TAdsConnectionImpl::disconnect() {
    if (!db_) return;
    std::vector<TAdsQueryImpl*> queries(queries_.begin(), queries_.end());
    for (auto* q : queries) closeQueryForDisconnect(q);
    std::vector<TAdsTableImpl*> open(tables_.begin(), tables_.end());
    for (auto* t : open) t->closeQuietly();
    if (writesPending_) {
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        writesPending_ = false;
    }
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (auto& s : statements_) sqlite3_finalize(s->stmt);  // queries were closed above
    statements_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    for (auto& a : attachments_) {
        if (a->locked) unlockTableShared(a->lockKey);
        unpinTableFile(a->lockKey);
    }
    attachments_.clear();
    dictionaryLock_.release();
    connectedPath_.clear();
    catalogue_ = {};
}

std::string TAdsConnectionImpl::directoryWin() const {
    return plat::winDirName(connectedPath_.empty() ? owner_.ConnectPath : connectedPath_);
}

std::string TAdsConnectionImpl::dictionaryDirectoryWin(const std::string& linkName) const {
    auto it = catalogue_.links.find(lowerAscii(linkName));
    if (it == catalogue_.links.end())
        raise(adscode::SqlSyntax, "Dátový slovník " + connectedPath_ + " nemá prepojenie " + linkName,
              adscode::SqlSyntax);
    const std::string& target = it->second;
    return plat::winDirName(isAbsoluteWin(target) ? target : directoryWin() + "\\" + target);
}

Attachment* TAdsConnectionImpl::findAttachment(const std::string& schema) {
    for (auto& a : attachments_)
        if (a->schema == schema) return a.get();
    return nullptr;
}

void TAdsConnectionImpl::makeRoomForAttachment() {
    const size_t limit = size_t(sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, -1));
    while (attachments_.size() >= limit) {
        Attachment* victim = nullptr;
        for (auto& a : attachments_)
            if (a->users == 0 && (!victim || a->lastUse < victim->lastUse)) victim = a.get();
        if (!victim)
            raise(adscode::SqlExecution, "Príliš veľa naraz použitých tabuliek v databáze " + connectedPath_,
                  adscode::SqlExecution);
        // A refused detach is an error, never a retry: the same victim would be refused again.
        if (!detach(*victim))
            raiseSqlite(db_, adscode::SqlExecution, "Súbor " + victim->displayPath + " nemožno uvoľniť",
                        adscode::SqlExecution);
    }
}

bool TAdsConnectionImpl::detach(Attachment& a) {
    clearStatementCache();  // cached statements may name the schema
    const std::string sql = "DETACH DATABASE " + a.schema;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;  // still in use: stays
    if (a.locked) unlockTableShared(a.lockKey);
    unpinTableFile(a.lockKey);
    attachments_.erase(std::remove_if(attachments_.begin(), attachments_.end(),
                                      [&](const std::unique_ptr<Attachment>& p) { return p.get() == &a; }),
                       attachments_.end());
    return true;
}

// known: the file's key from a stat of host a moment ago, or null.
static Attachment& newAttachment(sqlite3* db, std::vector<std::unique_ptr<Attachment>>& list, int& next,
                                 const std::string& host, const std::string& display, const FileKey* known) {
    auto a = std::make_unique<Attachment>();
    a->schema = "t" + std::to_string(next++);
    a->hostPath = host;
    a->displayPath = display;
    // The descriptor kept for the attachment's life is opened first: the header check and the
    // lock use it.
    if (!pinTableFile(host, known, a->lockKey))
        raise(adscode::TableLocked, "Súbor " + display + " má výhradne otvorený iný program");
    // A file kept with a write-ahead log is refused before SQLite acts on its header: by the
    // attach's own read of it where the VFS sees that read, else by a read of our own first.
    HeaderCheckScope headerCheck(host);
    const auto refuseByOwnRead = [&] {
        unsigned char header[20] = {};
        refuseWriteAheadLogHeader(header, readPinnedStart(a->lockKey, header, sizeof header), "Súbor " + display);
    };
    try {
        if (!headerCheck.applies()) refuseByOwnRead();
        if (!lockPinnedShared(a->lockKey)) {
            if (headerCheck.applies()) refuseByOwnRead();
            raise(adscode::TableLocked, "Súbor " + display + " má výhradne otvorený iný program");
        }
    } catch (...) {
        unpinTableFile(a->lockKey);
        throw;
    }
    a->locked = true;
    takeFileRefusal();  // only what this attach meets is told with its failure
    Stmt st(db, "ATTACH DATABASE ?1 AS " + a->schema);
    st.bindText(1, host);
    try {
        // The callers give the path with its links resolved (canonicalHostPath) a moment ago.
        ResolvedPathScope resolved(host);
        try {
            st.step(adscode::FileDamaged, "Súbor " + display + " nie je možné otvoriť");
        } catch (const EADSDatabaseError& e) {
            if (headerCheck.refused())
                refuseWriteAheadLogHeader(headerCheck.header(), headerCheck.got(), "Súbor " + display);
            raiseNamingJournal(e, display);
        }
    } catch (...) {
        unlockTableShared(a->lockKey);
        unpinTableFile(a->lockKey);
        throw;
    }
    list.push_back(std::move(a));
    return *list.back();
}

Attachment& TAdsConnectionImpl::attachTable(const std::string& dirWin, const std::string& baseName,
                                            std::optional<ReadTransaction>* reads, const FoundTableFile* found) {
    requireConnected("Tabuľka " + baseName);
    // The same name again (a lookup query per record): one stat tells that it is still the
    // attached file, without mapping the path anew.
    const std::string key = lowerAscii(dirWin) + "\\" + lowerAscii(baseName);
    for (auto& a : attachments_) {
        if (a->lookupKey != key) continue;
        if (!stillTheAttachedFile(*a)) break;
        reuse(*a);
        refreshIndexState(*a, true);
        return *a;
    }
    const std::string display = dirWin + "\\" + baseName + ".adt";
    // The name itself not being a link (the usual case) tells that the .adi beside it is in
    // the resolved path's directory too. One lstat tells that and, for a name that is no
    // link, the file's key; a link is followed by a stat.
    std::optional<std::filesystem::path> host;
    struct stat st {};
    bool named = false, viaLink = false;
    if (found) {
        host = found->host;
        st = found->st;
        named = true;
        viaLink = found->viaLink;
    } else {
        host = plat::toHost(display);
        named = host && lstat(host->c_str(), &st) == 0;
        viaLink = named && S_ISLNK(st.st_mode);
        if (viaLink && stat(host->c_str(), &st) != 0) named = false;
    }
    if (!named || !S_ISREG(st.st_mode)) raise(adscode::FileNotFound, "Tabuľka " + display + " neexistuje");
    // The same file under its canonical name.
    const std::string canon = plat::canonicalHostPath(*host, !viaLink).string();
    const FileKey onDisk{st.st_dev, st.st_ino};
    for (auto& a : attachments_) {
        if (a->hostPath != canon) continue;
        // A file copied into place since it was attached is another file: attach it anew.
        if (a->lockKey != onDisk && a->users == 0) {
            detach(*a);
            break;
        }
        a->lookupKey = key;
        reuse(*a);
        refreshIndexState(*a);
        return *a;
    }
    commitTableWrites();  // attaching is not allowed inside a transaction
    makeRoomForAttachment();
    Attachment& a = newAttachment(db_, attachments_, nextSchema_, canon, display, &onDisk);
    a.isTable = true;
    a.lookupKey = key;
    a.adtViaLink = viaLink;
    try {
        // The journal mode first: it is not changed inside a transaction. It writes nothing to a
        // file that has no write-ahead log, which the attach refused.
        if (!owner_.ReadOnly)
            exec(db_, "PRAGMA " + a.schema + ".journal_mode=DELETE", adscode::FileDamaged,
                 "Súbor " + display + " nie je možné použiť");
        std::optional<ReadTransaction> own;
        (reads ? *reads : own).emplace(db_);
        a.table = readTableSchema(db_, a.schema, display);
        refreshIndexState(a);
    } catch (...) {
        if (reads) reads->reset();  // a file being read is not detached
        detach(a);
        throw;
    }
    a.users = 1;
    a.lastUse = ++useClock_;
    return a;
}

const std::string& TAdsConnectionImpl::linkOnTheWay(Attachment& a) {
    const std::string base = a.displayPath.substr(0, a.displayPath.size() - 4);  // without ".adt"
    // The files the table writes: one without memo fields never touches a memo file.
    if (!a.table.hasMemo) return a.links.firstLink({base + ".adt", base + ".adi"});
    return a.links.firstLink({base + ".adt", base + ".adi", base + ".adm"});
}

bool TAdsConnectionImpl::stillTheAttachedFile(Attachment& a) {
    if (a.attachedFileWatch.unchanged()) return true;
    plat::FileChangeTicket watch = plat::FileChangeTicket::watch(a.hostPath);
    struct stat now {};
    if (stat(a.hostPath.c_str(), &now) != 0 || FileKey{now.st_dev, now.st_ino} != a.lockKey) return false;
    a.attachedFileWatch = watch;
    return true;
}

void TAdsConnectionImpl::reuse(Attachment& a) {
    // The callers found hostPath to name the attached file a moment ago; its kept descriptor
    // takes the lock again.
    if (!a.locked) {
        if (!lockPinnedShared(a.lockKey))
            raise(adscode::TableLocked, "Súbor " + a.displayPath + " má výhradne otvorený iný program");
        a.locked = true;
    }
    ++a.users;
    a.lastUse = ++useClock_;
}

namespace {

// Size, modification time and inode of an index file: it changed when this changed.
IndexFileStamp indexFileStamp(const std::string& host) {
    struct stat st {};
    IndexFileStamp out;
    out.known = true;
    if (host.empty() || lstat(host.c_str(), &st) != 0) return out;
    out.viaLink = S_ISLNK(st.st_mode);
    if ((out.viaLink && stat(host.c_str(), &st) != 0) || !S_ISREG(st.st_mode)) return out;
    out.exists = true;
    out.size = st.st_size;
    out.mtimeSec = st.st_mtim.tv_sec;
    out.mtimeNsec = st.st_mtim.tv_nsec;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    return out;
}

}  // namespace

void TAdsConnectionImpl::noteIndexesRebuilt(Attachment& a, const std::string& identity, bool indexFileWritten) {
    a.table.indexCollation = identity;
    a.indexFile.collation = identity;
    a.collationMismatch = false;
    a.indexProblemCode = 0;
    a.indexProblem.clear();
    if (!indexFileWritten) return;
    a.adiWatch = plat::FileChangeTicket::watch(a.adiHost);
    a.adiStamp = indexFileStamp(a.adiHost);
}

bool TAdsConnectionImpl::deferIndexes(Attachment& a) {
    if (!writesPending_ || !a.deferredIndexes.empty() || a.indexProblemCode || a.collationMismatch) return false;
    for (const TAdsIndexDef& d : a.indexFile.indexes) {
        if (d.unique) continue;
        const std::string sql = "DROP INDEX " + a.schema + "." + quoteIdent(physicalIndexName(a.table.sqlName, d.tag));
        // Refused while another statement reads the file: the index then stays maintained.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) a.deferredIndexes.push_back(d);
    }
    return !a.deferredIndexes.empty();
}

void TAdsConnectionImpl::restoreDeferredIndexes(Attachment& a) {
    while (!a.deferredIndexes.empty()) {
        exec(db_, createIndexSql(a.schema, a.table.sqlName, a.deferredIndexes.back()), adscode::WriteFailed,
             "Indexy tabuľky " + a.displayPath + " nie je možné vytvoriť");
        a.deferredIndexes.pop_back();
    }
}

void TAdsConnectionImpl::refreshIndexState(Attachment& a, bool justChecked) {
    if (!a.table.hasIndexFile) return;
    restoreDeferredIndexes(a);
    // A lookup query per record asks this every time: while the .adi that was read is watched
    // and nothing happened to it, its state stands without a look at the file.
    if (a.adiStamp.known && a.adiStamp.exists &&
        (justChecked ? a.adiWatch.unchangedAsLastReported() : a.adiWatch.unchanged()))
        return;
    // The path is mapped once; while the file is there one stat tells whether it changed.
    a.adiWatch = a.adiHost.empty() ? plat::FileChangeTicket() : plat::FileChangeTicket::watch(a.adiHost);
    IndexFileStamp stamp = indexFileStamp(a.adiHost);
    const std::string adiWin = stamp.exists ? std::string() : replaceWinExtension(a.displayPath, ".adi");
    if (!stamp.exists) {
        auto mapped = plat::toHost(adiWin);
        a.adiHost = mapped ? mapped->string() : "";
        a.adiWatch = a.adiHost.empty() ? plat::FileChangeTicket() : plat::FileChangeTicket::watch(a.adiHost);
        stamp = indexFileStamp(a.adiHost);
    }
    if (stamp == a.adiStamp) return;
    a.adiStamp = stamp;
    a.indexFile = {};
    a.collationMismatch = false;
    a.indexProblemCode = 0;
    a.indexProblem.clear();
    const std::string displayAdi = adiWin.empty() ? replaceWinExtension(a.displayPath, ".adi") : adiWin;
    if (!stamp.exists) {
        a.indexProblemCode = adscode::FileNotFound;
        a.indexProblem = "Indexový súbor " + displayAdi + " neexistuje";
        return;
    }
    try {
        ReadTransaction reads(db_);
        // Neither file's own name a link: the .adi is beside the resolved .adt, and SQLite need
        // not resolve its path once more.
        std::string resolvedAdi;
        if (!a.adtViaLink && !stamp.viaLink) {
            const size_t slash = a.hostPath.rfind('/'), adiSlash = a.adiHost.rfind('/');
            if (slash != std::string::npos && adiSlash != std::string::npos)
                resolvedAdi = a.hostPath.substr(0, slash) + a.adiHost.substr(adiSlash);
        }
        ResolvedPathScope resolved(resolvedAdi);
        a.indexFile = resolvedAdi.empty() ? readIndexFile(a.adiHost, displayAdi)
                                          : readIndexFile(resolvedAdi, displayAdi, true, size_t(stamp.size));
        const std::string current = collationIdentity();
        a.collationMismatch = a.indexFile.collation != current || a.table.indexCollation != current ||
                              !physicalIndexesMatch(db_, a.schema, a.table.sqlName, a.indexFile.indexes);
    } catch (const EADSDatabaseError& e) {
        a.indexProblemCode = e.ACEErrorCode;
        a.indexProblem = e.what();
        a.adiStamp = {};  // read again next time
    }
}

Attachment& TAdsConnectionImpl::attachMemo(const std::string& hostPath, const std::string& displayPath) {
    const std::string canon = plat::canonicalHostPath(hostPath).string();
    for (auto& a : attachments_) {
        if (a->hostPath != canon) continue;
        struct stat now {};
        // A memo file copied into place since it was attached is another file: attach it anew.
        if (stat(canon.c_str(), &now) == 0 && FileKey{now.st_dev, now.st_ino} != a->lockKey && a->users == 0) {
            detach(*a);
            break;
        }
        reuse(*a);
        return *a;
    }
    commitTableWrites();
    makeRoomForAttachment();
    Attachment& a = newAttachment(db_, attachments_, nextSchema_, canon, displayPath, nullptr);
    try {
        checkMemoFile(db_, a.schema, displayPath);
        if (!owner_.ReadOnly)
            exec(db_, "PRAGMA " + a.schema + ".journal_mode=DELETE", adscode::FileDamaged,
                 "Súbor " + displayPath + " nie je možné použiť");
    } catch (...) {
        detach(a);
        throw;
    }
    a.users = 1;
    a.lastUse = ++useClock_;
    return a;
}

void TAdsConnectionImpl::releaseAttachment(const std::string& schema, bool detachNow) {
    Attachment* a = findAttachment(schema);
    if (!a) return;
    if (a->users > 0) --a->users;
    if (a->users == 0 && detachNow) {
        commitTableWrites();
        // Stays attached for the next open of the same file (a step checks, empties and fills
        // one table in turn), but without its lock: a closed table is free for other programs.
        if (a->locked) unlockTableShared(a->lockKey);
        a->locked = false;
    }
}

namespace {
constexpr size_t kCachedStatements = 16;
}

CachedStatement* TAdsConnectionImpl::cachedStatement(const ParsedQueryText& parsed) {
    for (auto& s : statements_)
        if (!s->stale && (s->parsed.get() == &parsed || s->parsed->text == parsed.text)) {
            s->lastUse = ++useClock_;
            return s.get();
        }
    return nullptr;
}

CachedStatement* TAdsConnectionImpl::cacheStatement(std::shared_ptr<const ParsedQueryText> parsed,
                                                    std::vector<std::string> schemas, sqlite3_stmt* stmt) {
    if (statements_.size() >= kCachedStatements) {
        auto victim = statements_.end();
        for (auto it = statements_.begin(); it != statements_.end(); ++it)
            if (!(*it)->inUse && (victim == statements_.end() || (*it)->lastUse < (*victim)->lastUse)) victim = it;
        if (victim == statements_.end()) return nullptr;  // all in use: the caller keeps its own
        sqlite3_finalize((*victim)->stmt);
        statements_.erase(victim);
    }
    auto s = std::make_unique<CachedStatement>();
    s->parsed = std::move(parsed);
    s->schemas = std::move(schemas);
    s->stmt = stmt;
    s->inUse = true;
    s->lastUse = ++useClock_;
    statements_.push_back(std::move(s));
    return statements_.back().get();
}

void TAdsConnectionImpl::releaseStatement(CachedStatement* s) {
    sqlite3_reset(s->stmt);
    sqlite3_clear_bindings(s->stmt);
    s->inUse = false;
    if (!s->stale) return;
    sqlite3_finalize(s->stmt);
    statements_.erase(std::remove_if(statements_.begin(), statements_.end(),
                                     [&](const std::unique_ptr<CachedStatement>& p) { return p.get() == s; }),
                      statements_.end());
}

void TAdsConnectionImpl::clearStatementCache() {
    for (auto it = statements_.begin(); it != statements_.end();) {
        if ((*it)->inUse) {
            (*it)->stale = true;
            ++it;
        } else {
            sqlite3_finalize((*it)->stmt);
            it = statements_.erase(it);
        }
    }
}

void TAdsConnectionImpl::beginTableWrites() {
    if (writesPending_ || !sqlite3_get_autocommit(db_)) return;
    exec(db_, "BEGIN", adscode::WriteFailed, "Zápis do databázy " + connectedPath_ + " nie je možné začať");
    writesPending_ = true;
    writesSinceCommit_ = 0;
    writesBegan_ = std::chrono::steady_clock::now();
}

void TAdsConnectionImpl::noteTableWrite() {
    if (!writesPending_) return;
    ++writesSinceCommit_;
    // A table filled with its indexes deferred is committed whole, by its Close.
    for (const auto& a : attachments_)
        if (!a->deferredIndexes.empty()) return;
    // The clock is read only every 1024 writes: a million records must not pay for it each.
    if (writesSinceCommit_ >= gCommitEveryWrites ||
        ((writesSinceCommit_ & 1023) == 0 && std::chrono::steady_clock::now() - writesBegan_ >= gCommitEveryTime))
        commitTableWrites();
}

namespace adsimpl {
void setCommitInterval(int writes, std::chrono::milliseconds time) {
    gCommitEveryWrites = writes;
    gCommitEveryTime = time;
}
}  // namespace adsimpl

void TAdsConnectionImpl::commitTableWrites() {
    if (!writesPending_) return;
    try {
        for (auto& a : attachments_) restoreDeferredIndexes(*a);
    } catch (...) {
        // Never commit a table without its indexes: its writes are lost, as in a crash.
        writesPending_ = false;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        for (auto& a : attachments_) a->deferredIndexes.clear();
        throw;
    }
    writesPending_ = false;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db_);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        raise(adscode::WriteFailed, "Zmeny v tabuľkách databázy " + connectedPath_ + " nebolo možné uložiť: " + msg);
    }
}

// ---- TAdsConnection ----------------------------------------------------------------------------

TAdsConnection::TAdsConnection() : impl_(std::make_unique<TAdsConnectionImpl>(*this)) {}
TAdsConnection::~TAdsConnection() = default;
void TAdsConnection::Connect() {
    plat::ChangeCheckScope once;  // its checks read the change watch's reports once
    impl_->connect();
}
void TAdsConnection::Disconnect() { impl_->disconnect(); }
bool TAdsConnection::IsConnected() const { return impl_->connected(); }
std::string TAdsConnection::DatabaseDirectory() const { return plat::winDirName(ConnectPath); }
