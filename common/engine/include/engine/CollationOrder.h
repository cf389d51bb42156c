#pragma once
// The order of the engine's text collation: Slovak from ICU with trailing blanks ignored, so
// that fixed-width text compares as it reads ('ab' equals 'ab  '). No SQLite here, so that the
// loadable SQLite extension compiles the very same code.
#include <string>

namespace adsimpl {

// Name under which the collation is known to SQLite (column definitions and indexes use it).
inline constexpr const char* kCollationName = "ucto_sk";

// Name plus ICU collator version: what an index file records about the order it was built in.
std::string collationIdentity();

// Compares two UTF-8 texts as the collation does (<0, 0, >0).
int collate(const char* a, int na, const char* b, int nb);

}  // namespace adsimpl
