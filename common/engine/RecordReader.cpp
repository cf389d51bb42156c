// Reading the records of a table file without an exclusive open: a read-only SQLite handle of its
// own, one read transaction for a consistent view, and the shared lock a query's attachment takes.
#include <filesystem>
#include <memory>

#include "Dictionary.h"
#include "FileLocks.h"
#include "Sqlite.h"
#include "TableFormat.h"
#include "engine/AdsEngine.h"
#include "platform/WinPath.h"

using namespace adsimpl;

namespace {

// The error_code overload makes is_regular_file return false instead of throwing, so a path that
// cannot be mapped, a missing file and a directory all end in the same FileNotFound refusal.
std::string existingHostFile(const std::string& winPath) {
    auto h = plat::toHost(winPath);
    std::error_code ec;
    if (!h || !std::filesystem::is_regular_file(*h, ec))
        raise(adscode::FileNotFound, "Súbor " + winPath + " neexistuje");
    return h->string();
}

// Each reader declares its hold before its FileDb, so on every way out SQLite closes the file
// first and the lock goes last. That order matters: giving back the last hold may close the
// registry's descriptor, which would drop the POSIX record locks SQLite still has on the file.
// When the constructor raises, the destructor does not run, so a hold that was not taken is not
// given back.
class SharedHold {
public:
    SharedHold(const std::string& host, const std::string& display) {
        if (!lockTableShared(host, key_))
            raise(adscode::TableLocked, "Tabuľku " + display + " má výhradne otvorenú iný program");
    }
    ~SharedHold() { unlockTableShared(key_); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    FileKey key_{};
};

// The type is asked first because SQLite's text access may convert the value. The text is fetched
// before its byte count, so the count fits the UTF-8 form, and the explicit length keeps embedded
// zero bytes. Blobs take the default branch too and come back as strings.
TAdsValue columnValue(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return std::int64_t(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: return sqlite3_column_double(st, col);
    case SQLITE_NULL: return std::monostate{};
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return std::string(t ? t : "", size_t(sqlite3_column_bytes(st, col)));
    }
    }
}

}  // namespace

namespace ads {

// Values reach the visitor in the order of the schema's fields, with memo references already
// replaced by their text. One vector is refilled for every record.
void readRecords(const std::string& adtPathWin, const RecordVisitor& onRecord) {
    const std::string host = existingHostFile(adtPathWin);
    SharedHold hold(host, adtPathWin);
    FileDb db(host, true, false, adtPathWin);
    const TableSchema schema = readTableSchema(db.get(), "main", adtPathWin);

    // Declared in this order so that the statement is destroyed before the connection it was
    // prepared on.
    std::unique_ptr<FileDb> memoDb;
    Stmt memoSelect;
    if (schema.hasMemo) {
        const std::string admWin = replaceWinExtension(adtPathWin, ".adm");
        memoDb = std::make_unique<FileDb>(existingHostFile(admWin), true, false, admWin);
        checkMemoFile(memoDb->get(), "main", admWin);
        memoSelect = Stmt(memoDb->get(), "SELECT value FROM memo WHERE id=?1");
    }

    // Columns are named in schema order, so result column i belongs to schema.fields[i] in the
    // loop below.
    std::string columns;
    for (const auto& f : schema.fields) columns += (columns.empty() ? "" : ",") + quoteIdent(f.name);
    // One read transaction: every row from the same state of the file.
    const Transaction snapshot(db.get(), adscode::FileDamaged, "Súbor " + adtPathWin + " nie je možné prečítať");
    Stmt rows(db.get(), "SELECT " + columns + " FROM main." + quoteIdent(schema.sqlName) + " ORDER BY rowid");
    std::vector<TAdsValue> values(schema.fields.size());
    while (rows.step(adscode::FileDamaged, "Súbor " + adtPathWin + " nie je možné prečítať")) {
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = columnValue(rows.get(), int(i));
            if (schema.fields[i].type != TFieldType::ftMemo || !std::holds_alternative<std::int64_t>(values[i]))
                continue;
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            memoSelect.reset();
            memoSelect.bindInt(1, std::get<std::int64_t>(values[i]));
            // An id without a row in the memo table reads as null and does not stop the reading.
            values[i] = memoSelect.step(adscode::FileDamaged, "Súbor " + adtPathWin + " nie je možné prečítať")
                            ? TAdsValue(memoSelect.text(0))
                            : TAdsValue(std::monostate{});
        }
        onRecord(values);
    }
}

// A single SELECT already sees one state of the file, so no transaction is opened here.
long long countRecords(const std::string& adtPathWin) {
    const std::string host = existingHostFile(adtPathWin);
    SharedHold hold(host, adtPathWin);
    FileDb db(host, true, false, adtPathWin);
    const TableSchema schema = readTableSchema(db.get(), "main", adtPathWin);
    Stmt count(db.get(), "SELECT COUNT(*) FROM main." + quoteIdent(schema.sqlName));
    if (!count.step(adscode::FileDamaged, "Súbor " + adtPathWin + " nie je možné prečítať")) return 0;
    return sqlite3_column_int64(count.get(), 0);
}

long long readEveryRecord(const std::string& adtPathWin) {
    const std::string host = existingHostFile(adtPathWin);
    SharedHold hold(host, adtPathWin);
    FileDb db(host, true, false, adtPathWin);
    const TableSchema schema = readTableSchema(db.get(), "main", adtPathWin);
    // Without fields there is no last column to select. The nested call takes a second shared hold
    // on the same file, which the registry merely counts.
    if (schema.fields.empty()) return countRecords(adtPathWin);
    const Transaction snapshot(db.get(), adscode::FileDamaged, "Súbor " + adtPathWin + " nie je možné prečítať");
    // The last value of a record lies behind every other: to reach it SQLite reads the record's
    // whole header and its pages to the end, as a read of all its values does, but copies one.
    Stmt rows(db.get(), "SELECT " + quoteIdent(schema.fields.back().name) + " FROM main." + quoteIdent(schema.sqlName) +
                            " ORDER BY rowid");
    long long records = 0;
    while (rows.step(adscode::FileDamaged, "Súbor " + adtPathWin + " nie je možné prečítať")) {
        // The fetched bytes are dropped; only the reading matters. Numbers and nulls have no
        // separate bytes to fetch and are just counted.
        const int type = sqlite3_column_type(rows.get(), 0);
        if (type == SQLITE_TEXT) (void)sqlite3_column_text(rows.get(), 0);
        else if (type == SQLITE_BLOB) (void)sqlite3_column_blob(rows.get(), 0);
        ++records;
    }
    return records;
}

}  // namespace ads
