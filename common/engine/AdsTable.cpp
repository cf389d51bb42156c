/*
 * Carries out table operations on SQLite files attached to a shared connection. An open locks the
 * table file, attaches it and its memo file, rebuilds indexes made under another collation if
 * allowed, and steps a cursor to the first record. Reads come from the cursor's row, or from
 * per-field slots while a record is being appended. Posting binds those slots to one INSERT inside
 * the connection's running write transaction, which closing, emptying and reindexing commit. A
 * non-null con_ marks the table as open, and close() undoes whatever part of an open was reached.
 */
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "ConnectionImpl.h"
#include "Dictionary.h"
#include "TableImpl.h"
#include "engine/Collation.h"
#include "platform/ChangeWatch.h"
#include "platform/FileDoor.h"
#include "platform/NoFollow.h"
#include "platform/WinPath.h"

using namespace adsimpl;

namespace {
// Compared for equality with the count of records posted since the open, so the switch to deferred
// indexes is considered once per open.
constexpr long kDeferIndexesAfter = 20000;  // records
}  // namespace

// ---- fields of an open table ---------------------------------------------------------------------

namespace adsimpl {

FieldContext TableField::context() const { return FieldContext{&def_, &table_.description()}; }

// Text in the view is borrowed, not owned: it points into the slot, the SQLite row or memoText_,
// so it must be used before the cursor moves or the field is read again.
ValueView TableField::view() const {
    if (table_.appending()) return viewOf(slot_);
    ValueView v;
    if (!table_.onRow()) return v;
    sqlite3_stmt* st = table_.cursor();
    // The type is asked before any value is fetched, because SQLite leaves it undefined once a
    // column has been converted.
    int type = sqlite3_column_type(st, index_);
    if (type == SQLITE_NULL) return v;
    // A memo column stores only the id of a row in the memo file; memoText_ keeps the fetched text
    // alive for the view.
    if (def_.type == TFieldType::ftMemo) {
        table_.readMemo(sqlite3_column_int64(st, index_), memoText_);
        v.kind = Slot::Text;
        v.s = memoText_.data();
        v.n = int(memoText_.size());
        return v;
    }
    if (def_.type == TFieldType::ftString || type == SQLITE_TEXT || type == SQLITE_BLOB) {
        v.kind = Slot::Text;
        // The text is fetched before its length, so that the byte count belongs to the UTF-8 form
        // just returned.
        v.s = reinterpret_cast<const char*>(sqlite3_column_text(st, index_));
        v.n = sqlite3_column_bytes(st, index_);
        if (!v.s) v.s = "";
    } else if (type == SQLITE_INTEGER) {
        v.kind = Slot::Int;
        v.i = sqlite3_column_int64(st, index_);
    } else {
        v.kind = Slot::Real;
        v.d = sqlite3_column_double(st, index_);
    }
    return v;
}

// Gate for all setters: values can be changed only between append() and post() or cancel(), and a
// row under the cursor cannot be edited this way.
Slot& TableField::editSlot() {
    if (!table_.appending()) table_.requireActive("Nastavenie poľa");  // a closed table is not appending either
    if (!table_.appending())
        raise(adscode::NotAppending, "Pole " + def_.name + " " + table_.description() +
                                         " nie je možné nastaviť: práve sa nepridáva žiadny záznam");
    return slot_;
}

bool TableField::IsNull() const { return valueIsNull(def_, view()); }
std::string TableField::AsString() const { return valueAsString(def_, view()); }
std::int64_t TableField::AsInteger() const { return valueAsInteger(context(), view()); }
double TableField::AsFloat() const { return valueAsFloat(context(), view()); }
TAdsValue TableField::AsVariant() const { return valueAsVariant(def_, view()); }
// The slot is an argument of the conversion, so a table that is not appending raises before any
// value is converted.
void TableField::SetAsString(const std::string& v) { setFromString(context(), v, editSlot()); }
void TableField::SetAsInteger(std::int64_t v) { setFromInteger(context(), v, editSlot()); }
void TableField::SetAsFloat(double v) { setFromFloat(context(), v, editSlot()); }
void TableField::SetAsVariant(const TAdsValue& v) { setFromVariant(context(), v, editSlot()); }
void TableField::Clear() { setFromVariant(context(), std::monostate{}, editSlot()); }

}  // namespace adsimpl

// ---- the table ----------------------------------------------------------------------------------

TAdsTableImpl::~TAdsTableImpl() { closeQuietly(); }

void TAdsTableImpl::requireActive(const std::string& what) const {
    if (!con_) raise(adscode::TableNotOpen, what + ": tabuľka " + owner_.TableName + " nie je otvorená");
}

// Opening an open table does nothing. The checks before con_ is set leave nothing to undo except
// the lock attempt, so they raise directly.
void TAdsTableImpl::open() {
    if (con_) return;
    if (!owner_.AdsConnection)
        raise(adscode::NotConnected, "Tabuľka " + owner_.TableName + " nemá pripojenie na databázu");
    TAdsConnectionImpl* con = owner_.AdsConnection->impl();
    con->requireConnected("Tabuľka " + owner_.TableName);
    if (owner_.AdsConnection->ReadOnly)
        raise(adscode::TableLocked,
              "Tabuľku " + owner_.TableName + " nie je možné otvoriť cez pripojenie len na čítanie");
    const std::string dir = con->directoryWin();
    display_ = dir + "\\" + owner_.TableName;
    fieldOwner_ = "tabuľky " + display_;
    const std::string adtWin = display_ + ".adt";
    // One look at the name (a stat more through a link) serves the lock and the attach.
    FoundTableFile found;
    bool regular = false;
    if (!owner_.TableName.empty()) {
        std::optional<struct stat> looked;  // the mapping's look at the name, when it made one
        if (auto adt = plat::toHost(adtWin, looked)) {
            found.host = adt->string();
            if (looked) found.st = *looked;
            if (looked || lstat(found.host.c_str(), &found.st) == 0) {
                // lstat describes the link itself; for a link, stat then overwrites the result
                // with the target's, so a link to a regular file is accepted and a dangling one
                // counts as not existing.
                found.viaLink = S_ISLNK(found.st.st_mode);
                regular = (!found.viaLink || stat(found.host.c_str(), &found.st) == 0) && S_ISREG(found.st.st_mode);
            }
        }
    }
    if (!regular) raise(adscode::FileNotFound, "Tabuľka " + adtWin + " neexistuje");
    // Device and inode are the target's when a link was followed, so the key identifies the file
    // and not the name it was reached by.
    const FileKey onDisk{found.st.st_dev, found.st.st_ino};
    if (!lockTableExclusive(found.host, lockKey_, &onDisk))
        raise(adscode::TableLocked, "Tabuľku " + adtWin + " má výhradne otvorenú iný používateľ alebo program");

    // From here the lock is held and close() sees an open table, so a failure below is cleaned up
    // by closeQuietly().
    con_ = con;
    rebuiltSinceOpen_ = false;
    largeCache_ = false;
    linksChecked_ = false;
    linkOnTheWay_.clear();
    appendedSinceOpen_ = 0;
    filledFromEmpty_ = false;
    try {
        openChecked(found);
    } catch (...) {
        closeQuietly();
        throw;
    }
}

// Runs with con_ set and the lock held. The order matters: attachments first, then the index check
// with a possible rebuild, and only then the statements that stay prepared while the table is
// open.
void TAdsTableImpl::openChecked(const FoundTableFile& found) {
    const std::string dir = con_->directoryWin();
    // A new attachment's checks and the reads below, up to the first record, lock the file once.
    std::optional<ReadTransaction> reads;
    Attachment& a = con_->attachTable(dir, owner_.TableName, &reads, &found);
    schema_ = a.schema;
    info_ = a.table;
    sqlite3* db = con_->db();

    if (info_.hasMemo) {
        const std::string admWin = display_ + ".adm";
        auto adm = plat::toHost(admWin);
        std::error_code ec;
        if (!adm || !std::filesystem::is_regular_file(*adm, ec))
            raise(adscode::FileNotFound, "Memo súbor " + admWin + " neexistuje");
        reads.reset();  // attaching is not allowed inside a transaction
        memoSchema_ = con_->attachMemo(adm->string(), admWin).schema;
    }
    if (info_.hasIndexFile) {
        if (a.indexProblemCode) raise(a.indexProblemCode, a.indexProblem);
        if (a.collationMismatch) {
            // With icmError a differing collation refuses the open; with another setting the
            // indexes are rebuilt on the spot.
            if (owner_.IndexCollationMismatch == icmError)
                raise(adscode::CollationMismatch, "Indexy tabuľky " + display_ +
                                                      " boli vytvorené pri inom triedení, než je aktuálne (" +
                                                      collationIdentity() + ")");
            reads.reset();  // the rebuild writes
            // Neither cursor_ nor the fields exist yet at this point, which is why reindex() tests
            // cursor_ before using it.
            reindex();
        }
    }

    // The transaction may have been ended above for the memo attach or the rebuild; a new one then
    // covers the remaining reads.
    if (!reads) reads.emplace(db);
    const std::string table = schema_ + "." + quoteIdent(info_.sqlName);
    // A field's position doubles as its column number in the cursor, because columnList() walks
    // info_.fields in the same order.
    for (size_t i = 0; i < info_.fields.size(); ++i)
        fields_.push_back(std::make_unique<TableField>(*this, int(i), info_.fields[i]));
    cursor_ = Stmt(db, "SELECT " + columnList() + " FROM " + table + " ORDER BY rowid");
    // The statements that write are prepared by the first post: most opens only read.
    if (!memoSchema_.empty()) memoSelect_ = Stmt(db, "SELECT value FROM " + memoSchema_ + ".memo WHERE id=?1");
    // Auto-increment numbers continue after the highest stored one: a maximum of 41 gives 42 next.
    // In an empty table max() is NULL, which reads as 0 and gives 1.
    nextAutoInc_.assign(info_.fields.size(), 1);
    for (size_t i = 0; i < info_.fields.size(); ++i) {
        if (info_.fields[i].type != TFieldType::ftAutoInc) continue;
        Stmt mx(db, "SELECT max(" + quoteIdent(info_.fields[i].name) + ") FROM " + table);
        if (mx.step(adscode::FileDamaged, "Tabuľku " + display_ + " nie je možné prečítať"))
            nextAutoInc_[i] = sqlite3_column_int64(mx.get(), 0) + 1;
    }
    con_->registerTable(this);
    stepCursor();
}

// For the destructor and for a failed open, where a second exception must not replace the first or
// escape.
void TAdsTableImpl::closeQuietly() noexcept {
    try {
        close();
    } catch (...) {
        // Close already released everything it could; the failure was the final commit.
    }
}

// Finalizes statements, commits, releases the attachments and then frees the lock. A second call
// returns at once. A record being appended is dropped, not posted.
void TAdsTableImpl::close() {
    if (!con_) return;
    TAdsConnectionImpl* con = con_;
    appending_ = false;
    onRow_ = false;
    // SQLite refuses to detach a database that a statement is still using, so the statements go
    // before the attachments.
    cursor_ = Stmt();
    insert_ = Stmt();
    memoInsert_ = Stmt();
    memoSelect_ = Stmt();
    fields_.clear();
    // Also reached when an open failed before registerTable() was called.
    con->unregisterTable(this);
    con_ = nullptr;
    // A failed commit is kept aside until the attachments and the lock are released, then passed
    // on to the caller.
    std::exception_ptr failure;
    if (con->connected()) {
        try {
            con->commitTableWrites();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!memoSchema_.empty()) con->releaseAttachment(memoSchema_, true);
        if (!schema_.empty()) con->releaseAttachment(schema_, true);
    }
    memoSchema_.clear();
    schema_.clear();
    // Freed last, so that nobody else gets the table before its writes are committed.
    unlockTableExclusive(lockKey_);
    lockKey_ = {};
    if (failure) std::rethrow_exception(failure);
}

// Moves to the next row and records in onRow_ whether there is one; the end of the table is not an
// error.
void TAdsTableImpl::stepCursor() {
    int rc = sqlite3_step(cursor_.get());
    if (rc == SQLITE_ROW) {
        onRow_ = true;
        return;
    }
    onRow_ = false;
    if (rc != SQLITE_DONE) {
        // The error is raised before the reset, as a later SQLite call can replace the handle's
        // last error.
        try {
            raiseSqlite(con_->db(), adscode::FileDamaged, "Tabuľku " + display_ + " nie je možné prečítať");
        } catch (...) {
            sqlite3_reset(cursor_.get());
            throw;
        }
    }
}

void TAdsTableImpl::first() {
    requireActive("First");
    if (appending_) post();
    sqlite3_reset(cursor_.get());
    stepCursor();
}

// At the end the cursor is left alone: stepping a finished SQLite statement would start it again
// from the first row.
void TAdsTableImpl::next() {
    requireActive("Next");
    if (appending_) post();
    if (onRow_) stepCursor();
}

// Counted by a query of its own on each call, so the cursor stays where it is; a record not yet
// posted is not included.
int TAdsTableImpl::recordCount() const {
    requireActive("RecordCount");
    Stmt st(con_->db(), "SELECT count(*) FROM " + schema_ + "." + quoteIdent(info_.sqlName));
    st.step(adscode::FileDamaged, "Tabuľku " + display_ + " nie je možné prečítať");
    return sqlite3_column_int(st.get(), 0);
}

// A record still pending is posted first. If that post raises, the slots are not cleared and the
// old record stays pending.
void TAdsTableImpl::append() {
    requireActive("Append");
    if (appending_) post();
    for (auto& f : fields_) f->slot().kind = Slot::Null;
    appending_ = true;
}

// The slots keep their values, but fields read from the cursor's row again and the next append()
// clears them.
void TAdsTableImpl::cancel() { appending_ = false; }

// Gives an empty text when the table has no memo file or the id is not found. The final reset ends
// the read on the memo file.
void TAdsTableImpl::readMemo(std::int64_t id, std::string& out) {
    out.clear();
    if (!memoSelect_) return;
    sqlite3_reset(memoSelect_.get());
    sqlite3_bind_int64(memoSelect_.get(), 1, id);
    if (memoSelect_.step(adscode::FileDamaged, "Memo súbor " + display_ + ".adm nie je možné prečítať"))
        out = memoSelect_.text(0);
    sqlite3_reset(memoSelect_.get());
}

// Used by both the cursor and the INSERT, so column positions agree between reading and writing.
std::string TAdsTableImpl::columnList() const {
    std::string cols;
    for (size_t i = 0; i < info_.fields.size(); ++i) cols += (i ? "," : "") + quoteIdent(info_.fields[i].name);
    return cols;
}

void TAdsTableImpl::useLargeCache() {
    if (largeCache_) return;
    // A negative cache_size is in KiB, so this allows 32 MiB for this file only.
    exec(con_->db(), "PRAGMA " + schema_ + ".cache_size=-32768", adscode::WriteFailed,
         "Tabuľku " + display_ + " nie je možné použiť");
    largeCache_ = true;
}

void TAdsTableImpl::prepareWrites() {
    if (insert_) return;
    useLargeCache();
    sqlite3* db = con_->db();
    std::string params;
    // Parameters are numbered from 1: three fields give ?1,?2,?3, and bindRecord() binds field i
    // to parameter i + 1.
    for (size_t i = 0; i < info_.fields.size(); ++i) params += (i ? ",?" : "?") + std::to_string(i + 1);
    insert_ = Stmt(db, "INSERT INTO " + schema_ + "." + quoteIdent(info_.sqlName) + "(" + columnList() + ") VALUES(" +
                           params + ")");
    if (!memoSchema_.empty()) memoInsert_ = Stmt(db, "INSERT INTO " + memoSchema_ + ".memo(value) VALUES(?1)");
}

// Fills the INSERT from the slots. Memo texts are written here, before the record that refers to
// them.
void TAdsTableImpl::bindRecord() {
    sqlite3_stmt* st = insert_.get();
    for (size_t i = 0; i < fields_.size(); ++i) {
        Slot& s = fields_[i]->slot();
        const TAdsFieldDef& def = fields_[i]->def();
        int col = int(i + 1);
        // An unset number takes the next one, and a given number can only push the counter up:
        // with 5 next, a given 9 makes it 10 and a given 3 leaves it at 5. The number stays in the
        // slot, so a repeated post uses it again.
        if (def.type == TFieldType::ftAutoInc) {
            if (s.kind == Slot::Null) {
                s.kind = Slot::Int;
                s.i = nextAutoInc_[i];
            }
            if (s.kind == Slot::Int && s.i >= nextAutoInc_[i]) nextAutoInc_[i] = s.i + 1;
        }
        if (def.type == TFieldType::ftMemo && s.kind == Slot::Text) {
            sqlite3_reset(memoInsert_.get());
            sqlite3_bind_text(memoInsert_.get(), 1, s.s.data(), int(s.s.size()), SQLITE_STATIC);
            memoInsert_.step(adscode::WriteFailed,
                             "Hodnotu memo poľa " + def.name + " nie je možné zapísať do " + display_ + ".adm");
            sqlite3_reset(memoInsert_.get());
            // The id must be taken before anything else is inserted on this connection, since
            // SQLite remembers only the last one.
            sqlite3_bind_int64(st, col, sqlite3_last_insert_rowid(con_->db()));
            continue;
        }
        switch (s.kind) {
        case Slot::Null:
            // An unset string is stored as empty text, not as NULL; other types store NULL.
            if (def.type == TFieldType::ftString) sqlite3_bind_text(st, col, "", 0, SQLITE_STATIC);
            else sqlite3_bind_null(st, col);
            break;
        case Slot::Int: sqlite3_bind_int64(st, col, s.i); break;
        case Slot::Real: sqlite3_bind_double(st, col, s.d); break;
        // SQLITE_STATIC means SQLite does not copy the bytes, so the slot must stay unchanged
        // until post() has stepped the INSERT.
        case Slot::Text: sqlite3_bind_text(st, col, s.s.data(), int(s.s.size()), SQLITE_STATIC); break;
        }
    }
}

void TAdsTableImpl::refuseWritesThroughLinks(const std::string& what) {
    // Asked once per open (a post per record must not pay for it); the attachment keeps the
    // answer across opens while the change watch reports nothing on the way.
    if (!linksChecked_) {
        Attachment* a = con_->findAttachment(schema_);
        if (a) {
            linkOnTheWay_ = TAdsConnectionImpl::linkOnTheWay(*a);
        } else {
            // Without an attachment the table's three possible files are looked at by name,
            // stopping at the first link found.
            for (const char* ext : {".adt", ".adi", ".adm"}) {
                linkOnTheWay_ = plat::linkOnTheWay(display_ + ext);
                if (!linkOnTheWay_.empty()) break;
            }
        }
        linksChecked_ = true;
    }
    if (!linkOnTheWay_.empty())
        raise(adscode::WriteFailed, what + ": tabuľka " + display_ + " je dostupná cez symbolický odkaz " +
                                        linkOnTheWay_ + " a cez symbolický odkaz sa nič nezapisuje");
}

// Does nothing unless a record is being appended. The link check comes before the write
// transaction is begun, so a refusal leaves none behind.
void TAdsTableImpl::post() {
    requireActive("Post");
    if (!appending_) return;
    refuseWritesThroughLinks("Záznam nie je možné zapísať");
    con_->beginTableWrites();
    // Must be asked before the first insert of this open, as afterwards the table is no longer
    // empty.
    if (appendedSinceOpen_ == 0)
        filledFromEmpty_ =
            isEmpty(schema_ + "." + quoteIdent(info_.sqlName), "Tabuľku " + display_ + " nie je možné prečítať");
    prepareWrites();
    bindRecord();
    int rc = sqlite3_step(insert_.get());
    // The low byte is SQLite's primary code, so extended codes match too: a unique violation,
    // 2067, gives 19, SQLITE_CONSTRAINT. After a failure appending_ stays set, and the caller can
    // correct the values and post again, or cancel.
    if (rc != SQLITE_DONE) {
        try {
            raiseSqlite(con_->db(), (rc & 0xff) == SQLITE_CONSTRAINT ? adscode::ValueRefused : adscode::WriteFailed,
                        "Záznam nie je možné zapísať do tabuľky " + display_);
        } catch (...) {
            sqlite3_reset(insert_.get());
            throw;
        }
    }
    sqlite3_reset(insert_.get());
    appending_ = false;
    // A big fill of an empty table builds its indexes once after the records (faster than
    // keeping them up to date row by row); a small one keeps them, as dropping costs more.
    if (++appendedSinceOpen_ == kDeferIndexesAfter && filledFromEmpty_ && info_.hasIndexFile)
        if (Attachment* a = con_->findAttachment(schema_)) con_->deferIndexes(*a);
    con_->noteTableWrite();
}

bool TAdsTableImpl::isEmpty(const std::string& table, const std::string& what) const {
    Stmt any(con_->db(), "SELECT 1 FROM " + table + " LIMIT 1");
    return !any.step(adscode::FileDamaged, what);
}

// Deletes the records and memo texts and restarts auto-increment numbers at 1. Unlike reindex(),
// it drops a pending record instead of posting it.
void TAdsTableImpl::emptyTable() {
    requireActive("EmptyTable");
    refuseWritesThroughLinks("Tabuľku nie je možné vyprázdniť");
    appending_ = false;
    onRow_ = false;
    // The cursor's read is ended and earlier posts are committed first, because SQLite cannot
    // begin a transaction inside another.
    sqlite3_reset(cursor_.get());
    con_->commitTableWrites();
    sqlite3* db = con_->db();
    const std::string what = "Tabuľku " + display_ + " nie je možné vyprázdniť";
    // A table that holds nothing (a fresh copy of its template) is left as it is: a write
    // transaction would cost its syncs and change nothing.
    bool empty = false;
    {
        ReadTransaction reads(db);
        // Memo rows left without records also count as content, so they are still deleted.
        empty = isEmpty(schema_ + "." + quoteIdent(info_.sqlName), what) &&
                (memoSchema_.empty() || isEmpty(memoSchema_ + ".memo", what));
    }
    if (empty) {
        nextAutoInc_.assign(nextAutoInc_.size(), 1);
        return;
    }
    useLargeCache();
    // One transaction for both deletes, so a failure between them does not leave records whose
    // memo texts are gone.
    Transaction tx(db, adscode::WriteFailed, what);
    exec(db, "DELETE FROM " + schema_ + "." + quoteIdent(info_.sqlName), adscode::WriteFailed, what);
    if (!memoSchema_.empty()) exec(db, "DELETE FROM " + memoSchema_ + ".memo", adscode::WriteFailed, what);
    tx.commit();
    nextAutoInc_.assign(nextAutoInc_.size(), 1);
}

// Rebuilds the indexes under the current collation and returns to the first record. Posts are
// committed first, so the rebuild covers them and starts outside their transaction. It also runs
// inside an open, before the cursor exists.
void TAdsTableImpl::reindex() {
    requireActive("AdsReindex");
    if (appending_) post();
    onRow_ = false;
    if (cursor_) sqlite3_reset(cursor_.get());
    con_->commitTableWrites();
    Attachment* a = con_->findAttachment(schema_);
    if (!info_.hasIndexFile || !a) return;
    // Indexes rebuilt by this open under the current collation stay right through every later
    // write (SQLite maintains them with the same collation), so a second rebuild is skipped
    // while the index file is the one they were built from.
    con_->refreshIndexState(*a);
    if (rebuiltSinceOpen_ && !a->collationMismatch && !a->indexProblemCode) {
        // The skipped rebuild leaves the cursor on the first record, just as a real one does.
        if (cursor_) stepCursor();
        return;
    }
    // The index file as just read by the refresh: missing or damaged, it says so.
    if (a->indexProblemCode) raise(a->indexProblemCode, a->indexProblem);
    refuseWritesThroughLinks("Indexy nie je možné prebudovať");
    const std::string adiWin = display_ + ".adi";
    const IndexFile idx = a->indexFile;
    const std::string identity = collationIdentity();
    // The cursor goes back to the first record inside the rebuild's transaction, under the
    // locks that transaction holds already; it is a reader, so the commit waits for nothing.
    sqlite3* db = con_->db();
    const std::string what = "Reindexácia tabuľky " + display_ + " sa nevydarila";
    // A file attached for reading only (one of the old data version) is written by this rebuild
    // alone, and only when it is whole: a damaged file is reported and left as it is.
    std::optional<plat::door::WritableFileScope> writable;
    // SQLite answers 1 for read-only, 0 for writable and -1 for an unknown schema name; only 1
    // takes the way through a separate handle.
    if (sqlite3_db_readonly(db, schema_.c_str()) == 1) {
        // The cursor's read must end, or its lock on the file could keep the separate handle from
        // committing.
        onRow_ = false;
        if (cursor_) sqlite3_reset(cursor_.get());
        requireIntactFile(db, schema_, display_ + ".adt");
        // Cuts the four characters of the extension: /data/FA.adt becomes /data/FA. The scope is
        // declared outside this branch, so it still holds when the .adi is written below.
        writable.emplace(a->hostPath.substr(0, a->hostPath.size() - 4));  // the table's files, without ".adt"
        FileDb own(a->hostPath, false, false, display_ + ".adt");
        Transaction t(own.get(), adscode::WriteFailed, what);
        // On its own handle the table file is the main database, not an attached schema.
        rebuildIndexes(own.get(), "main", info_.sqlName, idx.indexes, identity, display_);
        t.commit();
        if (cursor_) stepCursor();
    } else {
        useLargeCache();
        // A savepoint works with or without a transaction around it; when it is the outermost one,
        // its RELEASE commits.
        exec(db, "SAVEPOINT ads_reindex_table", adscode::WriteFailed, what);
        try {
            rebuildIndexes(db, schema_, info_.sqlName, idx.indexes, identity, display_);
            if (cursor_) stepCursor();
            exec(db, "RELEASE ads_reindex_table", adscode::WriteFailed, what);
        } catch (...) {
            onRow_ = false;
            if (cursor_) sqlite3_reset(cursor_.get());
            // ROLLBACK TO undoes the work but keeps the savepoint, so RELEASE must follow to
            // remove it. The result is ignored so that the original error reaches the caller.
            sqlite3_exec(db, "ROLLBACK TO ads_reindex_table; RELEASE ads_reindex_table", nullptr, nullptr, nullptr);
            // A damaged file can refuse the partial rollback too: the whole transaction then ends,
            // so that no lock or half-done write of this table is left to the tables after it.
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // The .adi is written after the rebuild, and only when its identity changes: a crash in
    // between leaves it naming the old collation, and the next open rebuilds again.
    const bool indexFileWritten = idx.collation != identity;
    if (indexFileWritten) writeIndexCollation(a->adiHost, adiWin, identity);
    con_->noteIndexesRebuilt(*a, identity, indexFileWritten);
    info_.indexCollation = identity;
    rebuiltSinceOpen_ = true;
}

TableField& TAdsTableImpl::field(int i) {
    requireActive("Fields");
    if (i < 0 || i >= int(fields_.size()))
        raise(adscode::FieldNotFound, "Tabuľka " + display_ + " nemá pole číslo " + std::to_string(i));
    return *fields_[size_t(i)];
}

// The search starts after the last field found, so callers that ask in column order hit at the
// first comparison. With four fields and a hint of 2 the order is 2, 3, 0, 1; a hint past the end
// wraps. Without fields, as in a closed table, the loop never runs and the result is null.
TableField* TAdsTableImpl::findField(const std::string& name) {
    const size_t n = fields_.size();
    for (size_t k = 0; k < n; ++k) {
        size_t i = (lookupHint_ + k) % n;
        if (equalsNoCase(fields_[i]->FieldName(), name)) {
            lookupHint_ = i + 1;
            return fields_[i].get();
        }
    }
    return nullptr;
}

// ---- TAdsTable --------------------------------------------------------------------------------

TAdsTable::TAdsTable() : impl_(std::make_unique<TAdsTableImpl>(*this)) {}
// Defined here because unique_ptr needs the complete TAdsTableImpl to delete it.
TAdsTable::~TAdsTable() = default;
// Each operation reads the change watch's reports once (see ChangeCheckScope).
void TAdsTable::Open() {
    plat::ChangeCheckScope once;
    impl_->open();
}
void TAdsTable::Close() { impl_->close(); }
bool TAdsTable::Active() const { return impl_->active(); }
void TAdsTable::AdsReindex() {
    plat::ChangeCheckScope once;
    impl_->reindex();
}
void TAdsTable::EmptyTable() {
    plat::ChangeCheckScope once;
    impl_->emptyTable();
}
void TAdsTable::First() { impl_->first(); }
void TAdsTable::Next() { impl_->next(); }
bool TAdsTable::Eof() const { return impl_->eof(); }
int TAdsTable::RecordCount() const { return impl_->recordCount(); }
void TAdsTable::Append() { impl_->append(); }
void TAdsTable::Post() { impl_->post(); }
void TAdsTable::Cancel() { impl_->cancel(); }
int TAdsTable::FieldCount() const { return impl_->fieldCount(); }
TField& TAdsTable::Fields(int index) { return impl_->field(index); }
TField* TAdsTable::FindField(const std::string& name) { return impl_->findField(name); }

// A closed table has no fields, so the lookup fails there too; the active check then reports it as
// not open, and only an open table reports a missing field.
TField& TAdsTable::FieldByName(const std::string& name) {
    if (TField* f = impl_->findField(name)) return *f;
    impl_->requireActive("FieldByName(" + name + ")");
    raise(adscode::FieldNotFound,
          "Pole " + name + " sa v tabuľke " + DatabasePath() + "\\" + TableName + " nenachádza");
}

std::string TAdsTable::DatabasePath() const {
    return AdsConnection ? AdsConnection->DatabaseDirectory() : std::string();
}
