/*
 * Reads and checks the metadata that table, index and memo files keep in SQLite tables, and builds
 * the SQL for columns and indexes. readTableSchema turns the ads_table and ads_field rows into a
 * TableSchema and compares it with the real columns. readIndexFile delivers index definitions,
 * from a per-thread cache when the file's exact bytes were parsed before. rebuildIndexes makes the
 * indexes inside a table file agree with such definitions and records the collation identity they
 * were built with. Metadata that breaks the rules is reported through damaged() and not repaired.
 */
#include "TableFormat.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "DatabaseSnapshot.h"
#include "Sqlite.h"
#include "engine/Collation.h"

namespace adsimpl {
namespace {

struct TypeInfo {
    TFieldType type;
    const char* name;
};
// Searched in both directions, by typeName and typeFromName. The names are matched against the
// type column of ads_field, so renaming one makes files that hold the old name unreadable.
constexpr TypeInfo kTypes[] = {
    // clang-format off
    {TFieldType::ftString, "Character"},     {TFieldType::ftMemo, "Memo"},
    {TFieldType::ftInteger, "Integer"},      {TFieldType::ftSmallint, "ShortInteger"},
    {TFieldType::ftAutoInc, "AutoIncrement"}, {TFieldType::ftFloat, "Double"},
    {TFieldType::ftBCD, "Numeric"},          {TFieldType::ftDate, "Date"},
    {TFieldType::ftBoolean, "Logical"},      {TFieldType::ftDateTime, "Timestamp"},
    // clang-format on
};

// why is a short fragment that ends up in parentheses after the file's name.
[[noreturn]] void damaged(const std::string& displayPath, const std::string& why) {
    raise(
        adscode::FileDamaged,
        "Súbor " + displayPath + " je poškodený alebo nie je súborom tabuľky tohto databázového servera (" + why + ")");
}

// Loads a whole key/value table into a map. A NULL reads as an empty string, and of two rows with
// the same key the later one wins. schema and table go into the SQL unquoted, so they must be
// plain identifiers.
std::map<std::string, std::string> readKeyValues(sqlite3* db, const std::string& schema, const char* table,
                                                 const std::string& displayPath) {
    std::map<std::string, std::string> out;
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT key, value FROM " + schema + "." + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string msg = failureText(db, displayPath);
        sqlite3_finalize(st);
        damaged(displayPath, msg);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto col = [&](int i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        out[col(0)] = col(1);
    }
    // The text is taken before sqlite3_finalize, after which the handle may report something else.
    std::string msg = rc == SQLITE_DONE ? std::string() : failureText(db, displayPath);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) damaged(displayPath, msg);
    return out;
}

// A semicolon ends a name, and a trailing one adds nothing: "A;B" and "A;B;" both give A and B.
// "A;;B" keeps an empty name in the middle, and an empty string gives no names.
std::vector<std::string> splitFields(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ';') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace

// Folds A to Z only, independent of the locale. Bytes of UTF-8 letters stay as they are, which
// agrees with how SQLite compares identifiers.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Same folding as lowerAscii, but without making copies. Comparing sizes first is sound because
// the folding never changes a length.
bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A type that is not in the table falls back to "Character".
const char* typeName(TFieldType t) {
    for (const auto& ti : kTypes)
        if (ti.type == t) return ti.name;
    return "Character";
}

// The match is exact, including letter case: "memo" is not "Memo". On a miss t keeps its old
// value, so the caller has to look at the result.
bool typeFromName(const std::string& name, TFieldType& t) {
    for (const auto& ti : kTypes)
        if (name == ti.name) {
            t = ti.type;
            return true;
        }
    return false;
}

// SQLite derives a column's affinity from the words used here, so changing a word can change how
// values are stored. CHAR gives text, SHORTINT contains INT and gives integer, DOUBLE gives real,
// while MEMO, DATE, LOGICAL, TIMESTAMP and AUTOINC match no rule and get numeric. SQLite does not
// enforce the width in CHAR(20); it is there as part of the declaration.
std::string columnDeclaration(const TAdsFieldDef& f) {
    std::string q = quoteIdent(f.name) + " ";
    switch (f.type) {
    case TFieldType::ftString: return q + "CHAR(" + std::to_string(f.width) + ") COLLATE " + kCollationName;
    case TFieldType::ftMemo: return q + "MEMO";
    case TFieldType::ftInteger: return q + "INTEGER";
    case TFieldType::ftSmallint: return q + "SHORTINT";
    case TFieldType::ftAutoInc: return q + "AUTOINC";
    case TFieldType::ftFloat: return q + "DOUBLE";
    case TFieldType::ftBCD: return q + "NUMERIC(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")";
    case TFieldType::ftDate: return q + "DATE";
    case TFieldType::ftBoolean: return q + "LOGICAL";
    case TFieldType::ftDateTime: return q + "TIMESTAMP";
    }
    return q;
}

// Returns an empty string for a sound definition, otherwise a fragment naming the field, which
// readTableSchema hands to damaged().
std::string fieldDefinitionProblem(const TAdsFieldDef& f) {
    const std::string field = "pole " + f.name;
    switch (f.type) {
    case TFieldType::ftString:
        if (f.width < 1 || f.width > kMaxCharacterWidth) return field + " so šírkou " + std::to_string(f.width);
        if (f.decimals != 0) return field + " s desatinnými miestami";
        return "";
    case TFieldType::ftBCD:
        // At least one digit must remain before the decimal point: width 5 with 4 decimals passes,
        // width 5 with 5 decimals is refused.
        if (f.width < 1 || f.width > kMaxNumericWidth) return field + " so šírkou " + std::to_string(f.width);
        if (f.decimals < 0 || f.decimals >= f.width)
            return field + " s počtom desatinných miest " + std::to_string(f.decimals);
        return "";
    // The remaining types have a fixed size, so a stored width or decimals other than zero marks a
    // wrong definition.
    default:
        if (f.width != 0 || f.decimals != 0) return field + " so šírkou, ktorú jeho typ nemá";
        return "";
    }
}

// Works in stages: the facts about the table, the field descriptions, then the comparison with the
// real columns. A schema is returned only after all three agree. schema is pasted unquoted and
// must be a plain identifier.
TableSchema readTableSchema(sqlite3* db, const std::string& schema, const std::string& displayPath) {
    auto facts = readKeyValues(db, schema, "ads_table", displayPath);
    // operator[] yields an empty string for a missing key, so an absent format fails here like a
    // wrong one, and an absent index_file below reads as false.
    if (facts["format"] != kAdtFormat) damaged(displayPath, "neznámy formát");
    TableSchema ts;
    ts.sqlName = facts["table"];
    ts.hasIndexFile = facts["index_file"] == "1";
    ts.indexCollation = facts["index_collation"];
    if (ts.sqlName.empty()) damaged(displayPath, "chýba názov tabuľky");

    Stmt st(db, "SELECT name, type, width, decimals FROM " + schema + ".ads_field ORDER BY position");
    int rc;
    std::set<std::string> names;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        TAdsFieldDef f;
        f.name = st.text(0);
        if (f.name.empty()) damaged(displayPath, "pole bez názvu");
        // SQLite does not tell column names apart by ASCII letter case, so "Id" and "ID" count as
        // the same field.
        if (!names.insert(lowerAscii(f.name)).second) damaged(displayPath, "pole " + f.name + " dvakrát");
        if (!typeFromName(st.text(1), f.type)) damaged(displayPath, "neznámy typ poľa " + st.text(1));
        // Read as 64-bit, so that a huge stored number is refused, not cut to a small one.
        const sqlite3_int64 width = sqlite3_column_int64(st.get(), 2);
        const sqlite3_int64 decimals = sqlite3_column_int64(st.get(), 3);
        // This rough range check must come before the narrowing to int: 4294967297 would otherwise
        // turn into width 1. The exact limits for the type follow in fieldDefinitionProblem.
        if (width < 0 || width > kMaxCharacterWidth || decimals < 0 || decimals > kMaxNumericWidth)
            damaged(displayPath, "pole " + f.name + " s neprípustnou šírkou");
        f.width = int(width);
        f.decimals = int(decimals);
        if (const std::string problem = fieldDefinitionProblem(f); !problem.empty()) damaged(displayPath, problem);
        if (f.type == TFieldType::ftMemo) ts.hasMemo = true;
        ts.fields.push_back(std::move(f));
    }
    if (rc != SQLITE_DONE) damaged(displayPath, sqlite3_errmsg(db));
    // With at least one field certain, a missing row table is caught below as well: its table_info
    // has no rows, so n stays 0 and differs from the number of fields.
    if (ts.fields.empty()) damaged(displayPath, "nemá žiadne polia");

    // The row table must carry exactly the described columns, in order. The pragma itself,
    // not its table-valued form: that one would lock the dictionary too.
    Stmt cols(db, "PRAGMA " + schema + ".table_info(" + quoteIdent(ts.sqlName) + ")");
    // n is the position in both lists. A surplus or differently named column stops the loop, a
    // column too few shows in the count afterwards. Names must agree in letter case too.
    size_t n = 0;
    while ((rc = sqlite3_step(cols.get())) == SQLITE_ROW) {
        if (n >= ts.fields.size() || cols.text(1) != ts.fields[n].name)
            damaged(displayPath, "popis polí nezodpovedá stĺpcom tabuľky");
        ++n;
    }
    if (rc != SQLITE_DONE) damaged(displayPath, sqlite3_errmsg(db));
    if (n != ts.fields.size()) damaged(displayPath, "popis polí nezodpovedá stĺpcom tabuľky");
    return ts;
}

namespace {

// Reads from main, because both callers open the index file, or its copy in memory, as the
// handle's main database. The caller keeps the handle.
IndexFile readIndexDefinitions(sqlite3* db, const std::string& displayPath) {
    IndexFile out;
    auto facts = readKeyValues(db, "main", "ads_index_file", displayPath);
    if (facts["format"] != kAdiFormat) damaged(displayPath, "neznámy formát");
    out.collation = facts["collation"];
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT tag, fields, is_unique FROM ads_index ORDER BY position", -1, &st, nullptr) !=
        SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        damaged(displayPath, msg);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        TAdsIndexDef d;
        const unsigned char* tag = sqlite3_column_text(st, 0);
        const unsigned char* fields = sqlite3_column_text(st, 1);
        d.tag = tag ? reinterpret_cast<const char*>(tag) : "";
        d.fields = splitFields(fields ? reinterpret_cast<const char*>(fields) : "");
        d.unique = sqlite3_column_int(st, 2) != 0;
        out.indexes.push_back(std::move(d));
    }
    std::string msg = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) damaged(displayPath, msg);
    // Checked once the rows are read: a NULL tag or field list was turned into an empty string
    // above and is refused here.
    for (const auto& d : out.indexes)
        if (d.tag.empty() || d.fields.empty()) damaged(displayPath, "index bez názvu alebo polí");
    return out;
}

}  // namespace

namespace {

// What index files read before held, by their exact bytes: the same bytes are the same
// definitions, so nothing here ever goes stale. Most tables of an installation share the few
// index files their templates came with; a read whose bytes are known costs no SQL. Bounded;
// per thread.
class KnownIndexFiles {
public:
    // The pointer leads into the map and is valid until add() clears it, so copy the result before
    // adding.
    const IndexFile* find(const std::string& bytes) const {
        const auto it = known_.find(bytes);
        return it == known_.end() ? nullptr : &it->second;
    }
    // When 64 files are known the whole cache is dropped and filled again by later reads. No order
    // of use has to be kept, and a file that is still needed costs one more parse.
    void add(const std::string& bytes, const IndexFile& f) {
        if (known_.size() >= kMaxKnown) known_.clear();
        known_.emplace(bytes, f);
    }

private:
    // A hash of the whole file read in 8-byte words: the byte-wise standard hash cost more than
    // the rest of the lookup. Equal hashes are still told apart by the bytes themselves.
    struct WordHash {
        size_t operator()(const std::string& bytes) const {
            // The size is mixed into the start value, so contents that differ just by trailing
            // zero bytes start from different states.
            std::uint64_t h = 0x9e3779b97f4a7c15ull ^ bytes.size();
            size_t i = 0;
            // A 20-byte string takes two rounds here, for bytes 0 to 15, and leaves four bytes to
            // the loop below. memcpy is used because the data need not be aligned for a 64-bit
            // read.
            for (; i + 8 <= bytes.size(); i += 8) {
                std::uint64_t w;
                std::memcpy(&w, bytes.data() + i, 8);
                h = (h ^ w) * 0xff51afd7ed558ccdull;
                h ^= h >> 29;
            }
            for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
            // The value depends on the machine's byte order and on the width of size_t, so it is
            // fit for this map in memory and not for storing.
            return size_t(h);
        }
    };
    static constexpr size_t kMaxKnown = 64;
    std::unordered_map<std::string, IndexFile, WordHash> known_;
};

// One cache per thread, so lookups need no lock; the price is that each thread parses a file for
// itself.
thread_local KnownIndexFiles tKnownIndexFiles;

}  // namespace

// Tries three ways in turn: the cache, a parse of the bytes in memory, and SQLite's own handle on
// the file. With resolved false it goes straight to the handle.
IndexFile readIndexFile(const std::string& hostPath, const std::string& displayPath, bool resolved,
                        std::size_t expectedSize) {
    // The file's bytes taken under its shared lock spare a handle's open, schema read and close.
    // Whatever they cannot tell (a journal beside the file, damage) is judged by SQLite's own
    // handle below, with its messages.
    std::string bytes;
    if (resolved && readDatabaseFile(hostPath, bytes, expectedSize)) {
        if (const IndexFile* known = tKnownIndexFiles.find(bytes)) return *known;
        if (sqlite3* copy = memoryDatabase(bytes)) {
            try {
                IndexFile f = readIndexDefinitions(copy, displayPath);
                // Added only after the parse succeeded, so the definitions of a damaged file never
                // enter the cache.
                tKnownIndexFiles.add(bytes, f);
                return f;
            } catch (const EADSDatabaseError&) {
                // a damaged file: its handle below says how, in its own words
            }
        }
    }
    FileDb f(hostPath, true, false, displayPath);
    // Keeps the format check and the index rows under one lock, so both come from the same state
    // of the file. Declared after f, it ends before the handle is closed.
    ReadTransaction reads(f.get());
    return readIndexDefinitions(f.get(), displayPath);
}

void writeIndexCollation(const std::string& hostPath, const std::string& displayPath, const std::string& identity) {
    readIndexFile(hostPath, displayPath);  // refuses a damaged file before anything is written
    FileDb f(hostPath, false, false, displayPath);
    // Makes the update below use a rollback journal that is deleted when the write commits.
    exec(f.get(), "PRAGMA journal_mode=DELETE", adscode::WriteFailed, "Súbor " + displayPath + " nie je možné zapísať");
    Stmt st(f.get(), "UPDATE ads_index_file SET value=?1 WHERE key='collation'");
    st.bindText(1, identity);
    // No transaction is open, so the UPDATE commits by itself within this step.
    st.step(adscode::WriteFailed, "Súbor " + displayPath + " nie je možné zapísať");
}

// Checks the format, then that the memo table can be read.
void checkMemoFile(sqlite3* db, const std::string& schema, const std::string& displayPath) {
    auto facts = readKeyValues(db, schema, "ads_memo_file", displayPath);
    if (facts["format"] != kAdmFormat) damaged(displayPath, "neznámy formát");
    sqlite3_stmt* st = nullptr;
    // The count itself is not used. An aggregate without GROUP BY returns one row even for an
    // empty table, so anything but SQLITE_ROW means that memo or its id column is missing or
    // unreadable.
    std::string sql = "SELECT count(*) FROM " + schema + ".memo WHERE id < 0";
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    // A failed prepare skips the step and keeps its code in rc, so both failures meet in the one
    // test below.
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    std::string msg = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) damaged(displayPath, msg);
}

// For table Orders and tag ByName this gives Orders$byname. Tags differing only in ASCII letter
// case get the same name. Creating, matching and reindexing all use this function, so a change
// here makes existing indexes look foreign.
std::string physicalIndexName(const std::string& sqlName, const std::string& tag) {
    return sqlName + "$" + lowerAscii(tag);
}

// For a unique tag ByName over A and B in main this gives CREATE UNIQUE INDEX main."Orders$byname"
// ON "Orders"("A","B"). The schema stands before the index name because SQLite takes no schema
// after ON; the table is looked up in the same database.
std::string createIndexSql(const std::string& schema, const std::string& sqlName, const TAdsIndexDef& def) {
    std::string sql = std::string("CREATE ") + (def.unique ? "UNIQUE " : "") + "INDEX " + schema + "." +
                      quoteIdent(physicalIndexName(sqlName, def.tag)) + " ON " + quoteIdent(sqlName) + "(";
    for (size_t i = 0; i < def.fields.size(); ++i) sql += (i ? "," : "") + quoteIdent(def.fields[i]);
    return sql + ")";
}

// Tells whether the file's indexes already have the names, uniqueness and column order of defs, so
// that rebuildIndexes can keep them. The collation identity is not compared here.
bool physicalIndexesMatch(sqlite3* db, const std::string& schema, const std::string& sqlName,
                          const std::vector<TAdsIndexDef>& defs) {
    // name -> (unique, columns)
    std::map<std::string, std::pair<bool, std::vector<std::string>>> have;
    // The pragmas themselves, not their table-valued forms: those would lock the dictionary too.
    Stmt list(db, "PRAGMA " + schema + ".index_list(" + quoteIdent(sqlName) + ")");
    // Column 3 is the origin, and "c" marks an index made by CREATE INDEX. Those SQLite makes
    // itself for UNIQUE or PRIMARY KEY constraints are left out, as they belong to no definition.
    while (list.step(adscode::FileDamaged, "Indexy nie je možné prečítať"))
        if (list.text(3) == "c") have[list.text(1)].first = sqlite3_column_int(list.get(), 2) != 0;
    for (auto& [name, info] : have) {
        // Rows in column order; an index on an expression has a column without name.
        Stmt cols(db, "PRAGMA " + schema + ".index_info(" + quoteIdent(name) + ")");
        while (cols.step(adscode::FileDamaged, "Indexy nie je možné prečítať")) info.second.push_back(cols.text(2));
    }
    // An extra index is caught by this count, a missing or renamed one by the lookup below.
    if (have.size() != defs.size()) return false;
    for (const auto& d : defs) {
        auto it = have.find(physicalIndexName(sqlName, d.tag));
        if (it == have.end() || it->second.first != d.unique || it->second.second.size() != d.fields.size())
            return false;
        // Position matters: an index on A,B does not match a definition of B,A. Letter case does
        // not.
        for (size_t i = 0; i < d.fields.size(); ++i)
            if (!equalsNoCase(it->second.second[i], d.fields[i])) return false;
    }
    return true;
}

// Keeps matching indexes and rebuilds their contents with REINDEX; otherwise drops those made by
// CREATE INDEX and creates them anew from defs. The collation used must already be registered on
// db. On failure the file returns to its state before the call and the error goes on to the
// caller.
void rebuildIndexes(sqlite3* db, const std::string& schema, const std::string& sqlName,
                    const std::vector<TAdsIndexDef>& defs, const std::string& identity,
                    const std::string& displayPath) {
    const std::string what = "Reindexácia tabuľky " + displayPath + " sa nevydarila";
    // The look at the indexes, their rebuild and the identity are one transaction: SQLite locks
    // and checks the files once for all of them, and what was looked at is what gets rebuilt.
    exec(db, "SAVEPOINT ads_reindex", adscode::WriteFailed, what);
    try {
        if (physicalIndexesMatch(db, schema, sqlName, defs)) {
            for (const auto& d : defs)
                exec(db, "REINDEX " + schema + "." + quoteIdent(physicalIndexName(sqlName, d.tag)),
                     adscode::WriteFailed, what);
        } else {
            // The names are collected first and the list finalized before the first DROP, because
            // SQLite refuses to drop an index while a statement is still reading on the handle.
            std::vector<std::string> names;
            Stmt list(db, "SELECT name FROM pragma_index_list(?1, ?2) WHERE origin='c'");
            list.bindText(1, sqlName);
            list.bindText(2, schema);
            while (list.step(adscode::WriteFailed, what)) names.push_back(list.text(0));
            list = Stmt();
            for (const auto& n : names)
                exec(db, "DROP INDEX " + schema + "." + quoteIdent(n), adscode::WriteFailed, what);
            for (const auto& d : defs) exec(db, createIndexSql(schema, sqlName, d), adscode::WriteFailed, what);
        }
        // The identity is written only when it changes: an unchanged record costs its page in
        // the journal and in the file for nothing.
        Stmt recorded(db, "SELECT value FROM " + schema + ".ads_table WHERE key='index_collation'");
        // The type is checked because a NULL value would read as an empty string and pass for an
        // empty identity. With no row the step returns false and the record is written.
        const bool unchanged = recorded.step(adscode::WriteFailed, what) &&
                               sqlite3_column_type(recorded.get(), 0) == SQLITE_TEXT && recorded.text(0) == identity;
        // Ends the read before the record it looked at is replaced.
        recorded = Stmt();
        if (!unchanged) {
            Stmt st(db, "INSERT OR REPLACE INTO " + schema + ".ads_table(key, value) VALUES('index_collation', ?1)");
            st.bindText(1, identity);
            st.step(adscode::WriteFailed, what);
        }
        exec(db, "RELEASE ads_reindex", adscode::WriteFailed, what);
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow to
        // remove it. Results are ignored here so that the first error is the one passed on.
        sqlite3_exec(db, "ROLLBACK TO ads_reindex; RELEASE ads_reindex", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace adsimpl
