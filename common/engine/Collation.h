#pragma once
// The engine's text collation: Slovak order from ICU with trailing blanks ignored, so that
// fixed-width text compares as it reads ('ab' equals 'ab  '). Shared read-only by every handle.
#include <sqlite3.h>

#include <string>

namespace adsimpl {

// Name under which the collation is known to SQLite (column definitions and indexes use it).
inline constexpr const char* kCollationName = "ucto_sk";

// Registers the collation on a handle; must happen before any file that uses it is read.
void registerCollation(sqlite3* db);

// Name plus ICU collator version: what an index file records about the order it was built in.
std::string collationIdentity();

// Compares two UTF-8 texts as the collation does (<0, 0, >0).
int collate(const char* a, int na, const char* b, int nb);

}  // namespace adsimpl
