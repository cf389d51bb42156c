// A loadable SQLite extension that registers the engine's collation ucto_sk, so that the stock
// sqlite3 shell, Python's sqlite3 and any other SQLite program can query and sort the table
// files in the engine's order:
//   sqlite3 -cmd ".load /path/to/ucto_sqlite" cis_fir.adt "SELECT Naz FROM cis_fir ORDER BY Naz"
// SQLite finds the entry point by the file name (sqlite3_uctosqlite_init).
#include <sqlite3ext.h>

#include "engine/CollationOrder.h"

SQLITE_EXTENSION_INIT1

namespace {

int compare(void*, int na, const void* a, int nb, const void* b) {
    try {
        return adsimpl::collate(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
    } catch (...) {
        return 0;  // no exception may cross into SQLite; without ICU's collator nothing is sorted
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_uctosqlite_init(sqlite3* db, char** errorMessage,
                                                                              const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    try {
        adsimpl::collationIdentity();  // opens ICU's Slovak collator now, so a missing one is an error here
    } catch (const std::exception& e) {
        if (errorMessage) *errorMessage = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    return sqlite3_create_collation_v2(db, adsimpl::kCollationName, SQLITE_UTF8, nullptr, compare, nullptr);
}
