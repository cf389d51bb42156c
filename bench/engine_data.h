/*
 * Describes one table layout and fills or opens such a table through plain SQLite calls, past the
 * engine. fillTable gets its connection from openRaw and its INSERT from columnList, which follows
 * tableFields, and then binds values by position, so the field order ties these functions
 * together. The file and its table must exist beforehand. A failing code passed to check ends the
 * process, so the helpers return no errors to their callers.
 */
#pragma once
// The 12-field table of the engine benchmarks, and raw SQLite helpers for their baselines.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"
#include "engine/Collation.h"

namespace enginebench {

inline std::vector<TAdsFieldDef> tableFields() {
    return {{"Ico", TFieldType::ftString, 12, 0},
            {"Naz", TFieldType::ftString, 40, 0},
            // clang-format off
            {"Adr", TFieldType::ftString, 30, 0},  {"Mesto", TFieldType::ftString, 25, 0},
            {"Psc", TFieldType::ftString, 6, 0},   {"Poc", TFieldType::ftInteger, 0, 0},
            {"Suma", TFieldType::ftBCD, 12, 2},    {"Kurz", TFieldType::ftFloat, 0, 0},
            {"Dat", TFieldType::ftDate, 0, 0},     {"Akt", TFieldType::ftBoolean, 0, 0},
            // clang-format on
            {"Mal", TFieldType::ftSmallint, 0, 0},
            {"Pozn", TFieldType::ftString, 20, 0}};
}

inline void check(int rc, sqlite3* db, const char* what) {
    // Three codes count as success because the same check serves plain calls (OK) and sqlite3_step
    // (DONE or ROW).
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// A raw handle on a file with the engine's collation, as a hand-written program would use it.
inline sqlite3* openRaw(const std::string& hostPath) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new empty database
    // behind.
    check(sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    // SQLite keeps collations per connection, so each new handle needs this before it touches an
    // index that uses one.
    adsimpl::registerCollation(db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), db, "journal");
    return db;
}

inline std::string columnList() {
    std::string s;
    // The names are quoted and joined in field order: "Ico","Naz","Adr" and so on.
    for (const auto& f : tableFields()) s += (s.empty() ? "\"" : ",\"") + f.name + "\"";
    return s;
}

// Fills the rows table of an .adt with n varied records, in one transaction.
inline void fillTable(const std::string& adtHost, const std::string& table, long n) {
    sqlite3* db = openRaw(adtHost);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* st = nullptr;
    // The twelve placeholders and the bind numbers below are written by hand; a field added to
    // tableFields needs both extended.
    std::string sql = "INSERT INTO \"" + table + "\"(" + columnList() + ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?)";
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
    static const char* towns[] = {"Bratislava", "Košice",          "Žilina", "Nitra",
                                  "Prešov",     "Banská Bystrica", "Trnava", "Čadca"};
    char buf[64];
    for (long i = 0; i < n; ++i) {
        // 7919 is prime, so k takes each value from 0 to n-1 once unless n is a multiple of it.
        // With n = 1000000, i = 127 gives 1005713 % 1000000 = 5713.
        long k = (i * 7919) % n;  // keys out of order, so that the indexes have work to do
        std::snprintf(buf, sizeof buf, "%08ld", k);
        // buf is overwritten for the next field before the step runs, so SQLite must take its own
        // copy; the town names are static and need none.
        sqlite3_bind_text(st, 1, buf, -1, SQLITE_TRANSIENT);
        std::snprintf(buf, sizeof buf, "Firma číslo %ld s.r.o.", k);
        sqlite3_bind_text(st, 2, buf, -1, SQLITE_TRANSIENT);
        std::snprintf(buf, sizeof buf, "Hlavná %ld", i % 977);
        sqlite3_bind_text(st, 3, buf, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, towns[i % 8], -1, SQLITE_STATIC);
        std::snprintf(buf, sizeof buf, "%05ld", 80000 + i % 19999);
        sqlite3_bind_text(st, 5, buf, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 6, i);
        sqlite3_bind_double(st, 7, double(i % 100000) / 100.0);
        sqlite3_bind_double(st, 8, 1.0 + double(i % 1000) / 1000.0);
        // Days stop at 28 so that the date exists in every month; i = 14 gives 2024-03-15.
        std::snprintf(buf, sizeof buf, "20%02ld-%02ld-%02ld", 10 + i % 15, 1 + i % 12, 1 + i % 28);
        sqlite3_bind_text(st, 9, buf, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 10, i % 2);
        // The modulus keeps the value within a signed 16-bit field, whose maximum is 32767.
        sqlite3_bind_int64(st, 11, i % 30000);
        // Every third record gets an empty text, not NULL.
        if (i % 3 == 0) sqlite3_bind_text(st, 12, "", 0, SQLITE_STATIC);
        else sqlite3_bind_text(st, 12, "poznámka", -1, SQLITE_STATIC);
        check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

}  // namespace enginebench
