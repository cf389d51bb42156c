/*
 * Connects the engine's text comparison to SQLite. Registration installs it on a handle and adds a
 * callback that installs it again when SQLite asks for that name; other names are ignored.
 */
#include "engine/Collation.h"

#include <cstring>

namespace adsimpl {
namespace {

int sqliteCompare(void*, int na, const void* a, int nb, const void* b) {
    return collate(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
}

void onCollationNeeded(void*, sqlite3* db, int, const char* name) {
    if (std::strcmp(name, kCollationName) == 0) registerCollation(db);
}

}  // namespace

void registerCollation(sqlite3* db) {
    sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, nullptr, sqliteCompare, nullptr);
    sqlite3_collation_needed(db, nullptr, onCollationNeeded);
}

}  // namespace adsimpl
