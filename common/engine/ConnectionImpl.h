#pragma once
// Inside of a connection: the one SQLite handle whose main database is the dictionary, the table
// files attached to it, and the write transaction that open tables share.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Dictionary.h"
#include "FileLocks.h"
#include "Sqlite.h"
#include "TableFormat.h"
#include "engine/AdsEngine.h"
#include "platform/ChangeWatch.h"
#include "platform/LinkFreeWay.h"

class TAdsTableImpl;
class TAdsQueryImpl;

namespace adsimpl {

// What an index file's stat said when it was last read.
struct IndexFileStamp {
    bool known = false;   // false: never read, or to be read again
    bool exists = false;  // a regular file
    std::int64_t size = 0, mtimeSec = 0, mtimeNsec = 0;
    std::uint64_t dev = 0, ino = 0;
    bool viaLink = false;  // the name is a symbolic link to it
    bool operator==(const IndexFileStamp&) const = default;
};

// A table file attached to the handle under a schema name of our own ("t1", "t2", ...).
struct Attachment {
    std::string schema;
    std::string hostPath;
    std::string displayPath;  // Windows form, for messages
    std::string lookupKey;    // directory and name as the programs wrote them, lower case
    std::string adiHost;      // host path of the .adi once found
    bool adtViaLink = false;  // the .adt's name is a symbolic link (hostPath is where it leads)
    FileKey lockKey{};
    // Taken before the file at hostPath was last found to be the attached one (lockKey): while
    // unchanged, the name still leads to it without looking again.
    plat::FileChangeTicket attachedFileWatch;
    int users = 0;              // open tables and running queries that need it
    bool locked = false;        // holds the shared lock; a closed table's idle attachment does not
    std::uint64_t lastUse = 0;  // for evicting the least recently used idle attachment
    bool isTable = false;       // an .adt (else an .adm)
    TableSchema table;          // for an .adt
    // State of its index file, refreshed when the .adi changes on disk.
    IndexFile indexFile;
    bool collationMismatch = false;  // built under another collation, or not as the .adi defines
    int indexProblemCode = 0;        // FileNotFound or FileDamaged when the .adi is missing or bad
    std::string indexProblem;
    IndexFileStamp adiStamp;          // the .adi as last read
    plat::FileChangeTicket adiWatch;  // taken before adiStamp was read
    // The first link on the way to its files below the data root: looked up at its first write,
    // again when the change watch reports something on the way.
    plat::LinkCheck links;
    // Indexes dropped while a table that was empty is filled, built again once after its
    // records, before anything else reads the table or the writes are committed.
    std::vector<TAdsIndexDef> deferredIndexes;
};

// A table file its opener has just mapped and looked at (lstat, and stat through a link): the
// attach need not look again.
struct FoundTableFile {
    std::string host;
    struct stat st {};  // of the file the name leads to
    bool viaLink = false;
};

// A query's text and the parameters it names, shared by the cached statement and the queries
// that run it (a lookup per record then neither joins its lines nor copies the names).
struct ParsedQueryText {
    std::string text;                     // in the programs' dialect, as the query holds it
    std::vector<std::string> paramNames;  // lower case
};

// A prepared SELECT kept for the next query with the same text: a lookup run once per record
// is then bound and stepped, not tokenized, translated and prepared again.
struct CachedStatement {
    std::shared_ptr<const ParsedQueryText> parsed;
    std::vector<std::string> schemas;  // attachments the statement reads
    sqlite3_stmt* stmt = nullptr;
    // Result columns whose declared type fixes their definition (computed ones stay empty).
    std::vector<std::optional<TAdsFieldDef>> declaredColumns;
    bool inUse = false;
    bool stale = false;  // finalize when released
    std::uint64_t lastUse = 0;
};

}  // namespace adsimpl

class TAdsConnectionImpl {
public:
    explicit TAdsConnectionImpl(TAdsConnection& owner) : owner_(owner) {}
    ~TAdsConnectionImpl();

    void connect();
    void disconnect();
    bool connected() const { return db_ != nullptr; }
    sqlite3* db() const { return db_; }
    // Raises NotConnected naming what wanted the connection.
    void requireConnected(const std::string& what) const;

    std::string directoryWin() const;                                       // of the dictionary, no trailing backslash
    std::string dictionaryDirectoryWin(const std::string& linkName) const;  // of a linked dictionary
    const adsimpl::DictionaryContent& catalogue() const { return catalogue_; }

    // Attaches a table file (and checks it) or finds it attached; counts a user.
    // dirWin: the directory holding the table (this dictionary's or a linked one's).
    // reads: when given, a new attachment's checks are read in a read transaction left open
    // there, so that the caller's reads that follow lock the file no second time.
    // found: the table file as the caller found it a moment ago, when it did.
    adsimpl::Attachment& attachTable(const std::string& dirWin, const std::string& baseName,
                                     std::optional<adsimpl::ReadTransaction>* reads = nullptr,
                                     const adsimpl::FoundTableFile* found = nullptr);
    adsimpl::Attachment& attachMemo(const std::string& hostPath, const std::string& displayPath);
    void releaseAttachment(const std::string& schema, bool detachNow);
    adsimpl::Attachment* findAttachment(const std::string& schema);
    // The statement cache: find by text, add a freshly prepared statement (the cache owns it),
    // give a borrowed statement back.
    adsimpl::CachedStatement* cachedStatement(const adsimpl::ParsedQueryText& parsed);
    // The first cached statement whose text `isText` accepts, without touching its use.
    template <class IsText>
    const adsimpl::CachedStatement* findStatement(IsText&& isText) const {
        for (const auto& s : statements_)
            if (!s->stale && isText(s->parsed->text)) return s.get();
        return nullptr;
    }
    adsimpl::CachedStatement* cacheStatement(std::shared_ptr<const adsimpl::ParsedQueryText> parsed,
                                             std::vector<std::string> schemas, sqlite3_stmt* stmt);
    void releaseStatement(adsimpl::CachedStatement* s);
    void clearStatementCache();

    // Re-reads the table's .adi when it changed since last read. justChecked: the table file's
    // watch was asked a moment ago, its reports stand for the .adi beside it too.
    void refreshIndexState(adsimpl::Attachment& a, bool justChecked = false);
    // The first link on the way to the table's files (.adt, .adi, .adm) below the data root;
    // "" when there is none.
    static const std::string& linkOnTheWay(adsimpl::Attachment& a);
    // True when hostPath still names the attached file.
    static bool stillTheAttachedFile(adsimpl::Attachment& a);
    // After the indexes were rebuilt from a.indexFile and the .adi now names `identity`: the
    // state is known without reading the .adi again. An .adi left as it was keeps the stamp
    // and watch it was last read under.
    void noteIndexesRebuilt(adsimpl::Attachment& a, const std::string& identity, bool indexFileWritten);
    // Drops the table's indexes that may be built after its records (not the unique ones,
    // whose refusal belongs to the record that breaks them); false when none could be.
    bool deferIndexes(adsimpl::Attachment& a);
    // Builds the deferred indexes again, in the pending write transaction.
    void restoreDeferredIndexes(adsimpl::Attachment& a);

    // The write transaction of open tables: begun by the first write, committed by the table's
    // Close, by a query, before attaching, and at a bounded interval.
    void beginTableWrites();
    void noteTableWrite();
    void commitTableWrites();
    bool tableWritesPending() const { return writesPending_; }

    void registerTable(TAdsTableImpl* t) { tables_.insert(t); }
    void unregisterTable(TAdsTableImpl* t) { tables_.erase(t); }
    // Open queries are closed by Disconnect, so none outlives the handle it runs on.
    void registerQuery(TAdsQueryImpl* q) { queries_.push_back(q); }
    void unregisterQuery(TAdsQueryImpl* q) { std::erase(queries_, q); }

private:
    // false when SQLite refused (the file is still in use); the attachment then stays.
    bool detach(adsimpl::Attachment& a);
    // Counts a user of an attachment found again; takes its shared lock back when idle.
    void reuse(adsimpl::Attachment& a);
    void makeRoomForAttachment();

    TAdsConnection& owner_;
    sqlite3* db_ = nullptr;
    adsimpl::SharedFileLock dictionaryLock_;
    adsimpl::DictionaryContent catalogue_;
    std::string connectedPath_;
    std::vector<std::unique_ptr<adsimpl::Attachment>> attachments_;
    int nextSchema_ = 1;
    std::uint64_t useClock_ = 0;
    bool writesPending_ = false;
    int writesSinceCommit_ = 0;
    std::chrono::steady_clock::time_point writesBegan_{};
    std::set<TAdsTableImpl*> tables_;
    std::vector<TAdsQueryImpl*> queries_;  // a few at most: a vector costs no allocation per lookup
    std::vector<std::unique_ptr<adsimpl::CachedStatement>> statements_;
};

namespace adsimpl {
// How often the writes of open tables are committed (default 200,000 writes or 2 seconds).
// For tests of what a crash leaves behind.
void setCommitInterval(int writes, std::chrono::milliseconds time);
}  // namespace adsimpl

// Closes an open query (defined with the query).
void closeQueryForDisconnect(TAdsQueryImpl* q) noexcept;
