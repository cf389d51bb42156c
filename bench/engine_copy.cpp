// engine-copy: a table of 12 fields copied record by record through TAdsTable (First/Next,
// fields read by name, Append, fields set by name, Post) against a hand-written SQLite loop
// doing the same copy between the same two files (prepared SELECT stepped, prepared INSERT with
// typed binds, one transaction). INSERT ... SELECT with a column list is printed for reference.
#include <algorithm>
#include <cstdio>

#include "BenchRegistry.h"
#include "Rounds.h"
#include "engine_data.h"
#include "platform/WinPath.h"

using namespace enginebench;

namespace {

// Deletes the rows but keeps the table and its indexes, so each side inserts into the same
// structure.
void emptyTarget(const std::string& dstHost) {
    sqlite3* db = openRaw(dstHost);
    check(sqlite3_exec(db, "DELETE FROM \"fak_kop\"", nullptr, nullptr, nullptr), db, "delete");
    sqlite3_close(db);
}

// The target is opened as the main database and the source attached as src, so a single connection
// reads and writes. Two prepared statements serve the whole copy, which leaves only stepping and
// binding for each record.
void copyWithSqlite(const std::string& srcHost, const std::string& dstHost) {
    sqlite3* db = openRaw(dstHost);
    sqlite3_stmt* att = nullptr;
    check(sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS src", -1, &att, nullptr), db, "attach");
    // Binding the path saves escaping any quotes in it.
    sqlite3_bind_text(att, 1, srcHost.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(att), db, "attach");
    sqlite3_finalize(att);
    const std::string cols = columnList();
    sqlite3_stmt *sel = nullptr, *ins = nullptr;
    check(
        sqlite3_prepare_v2(db, ("SELECT " + cols + " FROM src.\"fak_zdr\" ORDER BY rowid").c_str(), -1, &sel, nullptr),
        db, "select");
    // The twelve marks have to agree with the columns in columnList and with the 12 of the loop
    // below, so a change in the number of fields touches all of them.
    check(sqlite3_prepare_v2(db, ("INSERT INTO main.\"fak_kop\"(" + cols + ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?)").c_str(),
                             -1, &ins, nullptr),
          db, "insert");
    auto fields = tableFields();
    // Without an explicit transaction SQLite would commit after each INSERT, and the commits would
    // dominate the time.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    while (sqlite3_step(sel) == SQLITE_ROW) {
        for (int i = 0; i < 12; ++i) {
            // Each value is fetched and bound in its field's own type, with no detour through text
            // for numbers. Result columns count from 0 but parameters from 1, hence i + 1.
            switch (fields[size_t(i)].type) {
            case TFieldType::ftInteger:
            case TFieldType::ftSmallint:
            case TFieldType::ftBoolean: sqlite3_bind_int64(ins, i + 1, sqlite3_column_int64(sel, i)); break;
            case TFieldType::ftFloat:
            case TFieldType::ftBCD: sqlite3_bind_double(ins, i + 1, sqlite3_column_double(sel, i)); break;
            default:
                // The pointer belongs to sel and is valid only until its next step, so
                // SQLITE_TRANSIENT has SQLite take its own copy. A null pointer binds NULL, so
                // missing text stays NULL.
                sqlite3_bind_text(ins, i + 1, reinterpret_cast<const char*>(sqlite3_column_text(sel, i)),
                                  sqlite3_column_bytes(sel, i), SQLITE_TRANSIENT);
            }
        }
        check(sqlite3_step(ins), db, "insert");
        // Parameters cannot be bound again until the statement is reset. The reset keeps the old
        // bindings, but the loop overwrites all twelve for the next record.
        sqlite3_reset(ins);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // sqlite3_close refuses to close a connection that still has open statements, so both are
    // finalized first.
    sqlite3_finalize(sel);
    sqlite3_finalize(ins);
    sqlite3_close(db);
}

// The rows never leave SQLite here. The single INSERT is its own transaction, so BEGIN and COMMIT
// are not needed.
void copyWithInsertSelect(const std::string& srcHost, const std::string& dstHost) {
    sqlite3* db = openRaw(dstHost);
    sqlite3_stmt* att = nullptr;
    check(sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS src", -1, &att, nullptr), db, "attach");
    sqlite3_bind_text(att, 1, srcHost.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(att), db, "attach");
    sqlite3_finalize(att);
    const std::string cols = columnList();
    check(sqlite3_exec(db,
                       ("INSERT INTO main.\"fak_kop\"(" + cols + ") SELECT " + cols + " FROM src.\"fak_zdr\"").c_str(),
                       nullptr, nullptr, nullptr),
          db, "insert select");
    sqlite3_close(db);
}

// The transfer's way: Character text without trailing blanks, everything else as it is stored.
void copyWithEngine(const std::string& addWin) {
    TAdsConnection con;
    con.ConnectPath = addWin;
    con.Connect();
    TAdsTable src, dst;
    // Source and target share one connection, which is declared before the tables and so outlives
    // them.
    src.AdsConnection = dst.AdsConnection = &con;
    src.TableName = "fak_zdr";
    dst.TableName = "fak_kop";
    src.Open();
    dst.Open();
    auto fields = tableFields();
    for (src.First(); !src.Eof(); src.Next()) {
        dst.Append();
        // Fields are looked up by name for each record on both sides, which is part of the
        // measured cost: 12 fields make 24 lookups, or 24 million for the default 1000000 records.
        for (const auto& f : fields) {
            TField& from = src.FieldByName(f.name);
            TField& to = dst.FieldByName(f.name);
            if (f.type == TFieldType::ftString) {
                std::string s = from.AsString();
                // For "AB  " the last non-blank is at 1, so erase(2) leaves "AB". For empty or
                // all-blank text the search gives npos, and npos + 1 wraps to 0, which clears the
                // string.
                s.erase(s.find_last_not_of(' ') + 1);
                to.SetAsString(s);
            } else {
                to.SetAsVariant(from.AsVariant());
            }
        }
        dst.Post();
    }
    dst.Close();
    src.Close();
}

// The table name goes into the SQL between quotes as it is, so it must not contain a double quote
// itself.
long countRows(const std::string& host, const char* table) {
    sqlite3* db = openRaw(host);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM \"") + table + "\"").c_str(), -1, &st, nullptr), db,
          "count");
    sqlite3_step(st);
    long n = long(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Returns 2 when the number of rounds is refused. Otherwise it returns 0, also when the target is
// missed; the outcome is in the printed verdict.
int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    const long n = bench::optionValue(argc, argv, "records", 1000000);
    const bool indexed = bench::optionValue(argc, argv, "indexed", 0) != 0;
    // Declared before the tables are made and kept to the end of run, since the files of both
    // sides live in it.
    bench::ScratchDir scratch;
    std::filesystem::create_directories(scratch.host() / "DB");
    const std::string dirWin = scratch.win("DB"), addWin = dirWin + "\\ucicorok.add";
    ads::createDictionary(addWin, {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    std::vector<TAdsIndexDef> indexes;
    if (indexed) indexes.push_back({"ICO", {"Ico"}, false});
    ads::createTable(dirWin, "fak_zdr", tableFields(), indexes);
    ads::createTable(dirWin, "fak_kop", tableFields(), indexes);
    // The engine takes drive paths and SQLite takes host paths, so the same two files are named in
    // both ways.
    const std::string srcHost = plat::toHost(dirWin + "\\fak_zdr.adt")->string();
    const std::string dstHost = plat::toHost(dirWin + "\\fak_kop.adt")->string();
    std::printf("engine-copy: %ld records of 12 fields, %s\n", n, indexed ? "one index on each table" : "no indexes");
    fillTable(srcHost, "fak_zdr", n);

    // Each side starts from an empty target and its copied rows are counted after it, untimed.
    long copiedSqlite = 0, copiedEngine = 0;
    // The engine is the side called ours. Its function returns only the time from timeIt, so the
    // count that follows does not enter the figure.
    const bench::Side engine{[&] { emptyTarget(dstHost); },
                             [&] {
                                 const double t = bench::timeIt([&] { copyWithEngine(addWin); });
                                 copiedEngine = countRows(dstHost, "fak_kop");
                                 return t;
                             }};
    const bench::Side loop{[&] { emptyTarget(dstHost); },
                           [&] {
                               const double t = bench::timeIt([&] { copyWithSqlite(srcHost, dstHost); });
                               copiedSqlite = countRows(dstHost, "fak_kop");
                               return t;
                           }};
    const bench::Rounds rounds = bench::alternate(roundCount, engine, loop, bench::speedRatio);
    // The table still holds the rows of the last round, so it is emptied before the reference
    // copy, which runs once and takes no part in the verdict.
    emptyTarget(dstHost);
    double tBulk = bench::timeIt([&] { copyWithInsertSelect(srcHost, dstHost); });

    // Both counts must equal the number of records generated. A mismatch is passed to verdict as a
    // failure, so a side that is fast because it lost rows cannot end in "ok".
    const bool counted = copiedSqlite == n && copiedEngine == n;
    if (!counted) std::printf("copied counts differ: sqlite %ld, engine %ld\n", copiedSqlite, copiedEngine);
    const double tEngine = rounds.medianOurs(), tSqlite = rounds.medianFloor();
    std::printf("TAdsTable record by record:    %10.0f records/s (median %.2f s)\n", double(n) / tEngine, tEngine);
    std::printf("SQLite prepared loop:          %10.0f records/s (median %.2f s)\n", double(n) / tSqlite, tSqlite);
    std::printf("SQLite INSERT ... SELECT cols: %10.0f records/s (%.2f s, reference)\n", double(n) / tBulk, tBulk);
    // The ratio is the loop's time over the engine's, so 0.5 asks for half the speed of the loop:
    // 1.0 s against 2.0 s just meets it, 1.0 s against 2.5 s gives 0.40 and ends in "short".
    bench::verdict("engine-copy", rounds, ">=", 0.5, std::nullopt, !counted);
    return 0;
}

// The constructor of this static object enters the subcommand in the registry before main runs. It
// adds "rounds" to the options itself, so that one is not listed here.
const bench::Register reg("engine-copy", "TAdsTable record-by-record copy vs a prepared SQLite loop",
                          {bench::number("records", "records to copy (default 1000000)"),
                           bench::number("indexed", "1: copy into an indexed table (default 0)")},
                          run);

}  // namespace
