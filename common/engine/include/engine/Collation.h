#pragma once
// The engine's text collation on a SQLite handle (its order: CollationOrder.h). Shared
// read-only by every handle.
#include <sqlite3.h>

#include "engine/CollationOrder.h"

namespace adsimpl {

// Registers the collation on a handle; must happen before any file that uses it is read.
void registerCollation(sqlite3* db);

}  // namespace adsimpl
