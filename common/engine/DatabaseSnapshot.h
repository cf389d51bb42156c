#pragma once
// A small database file read whole into memory under SQLite's shared lock, for a few reads that
// would otherwise open, lock, read and close a handle of their own.
#include <sqlite3.h>

#include <string>

namespace adsimpl {

// An in-memory copy of the database file at hostPath, taken while no writer can change it, on a
// handle this thread keeps (valid until the next copy on the same thread). Null when the file is
// not plainly readable so: missing, not a regular file, in the middle of a write, a journal or
// write-ahead log beside it, too big, or not a database. The caller then reads it through
// SQLite's own handle, which rolls back, waits or refuses as always.
// hostPath must be the file's resolved path (links followed), as SQLite names its journal after
// that.
sqlite3* snapshotDatabase(const std::string& hostPath);

}  // namespace adsimpl
