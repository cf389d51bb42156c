#pragma once
// A small database file read whole under SQLite's shared lock, and read with SQL from memory:
// for a few reads that would otherwise open, lock, read and close a handle of their own.
#include <sqlite3.h>

#include <string>

namespace adsimpl {

// The bytes of the database file at hostPath, read while no writer can change it. False when
// the file is not plainly readable so: missing, not a regular file, in the middle of a write, a
// journal or write-ahead log beside it, too big, or no database. The caller then reads it
// through SQLite's own handle, which rolls back, waits or refuses as always.
// hostPath must be the file's resolved path (links followed), as SQLite names its journal after
// that. expectedSize: the size a stat of the file told a moment ago, or 0; when the file still
// has it, one read tells so without asking for its size.
bool readDatabaseFile(const std::string& hostPath, std::string& bytes, std::size_t expectedSize = 0);

// A read-only in-memory database holding a copy of bytes, on a handle this thread keeps (valid
// until the next call on the same thread); null when SQLite refuses them.
sqlite3* memoryDatabase(const std::string& bytes);

}  // namespace adsimpl
