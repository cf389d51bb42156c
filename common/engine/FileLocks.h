#pragma once
// Advisory locks (flock) that show other processes which engine files are in use, the way an
// exclusive open shows it on the original platform: the in-use test of the platform layer takes
// a non-blocking exclusive flock and so sees them.
//
// Table and dictionary files: one descriptor per file per process, kept in a registry, so that a table opened
// exclusively here can still be read by this process's queries (shared holders), while a second
// exclusive open, here or in another process, is refused. Thread-safe.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>

namespace adsimpl {

using FileKey = std::pair<dev_t, ino_t>;  // identifies a file however its path is written

// Exclusive hold of a table file; false when held exclusively in this process or locked by
// another process. known: the file's key when the caller stated hostPath a moment ago.
bool lockTableExclusive(const std::string& hostPath, FileKey& key, const FileKey* known = nullptr);
void unlockTableExclusive(const FileKey& key);
// Shared hold (a query's attachment); false when another process holds the file exclusively.
bool lockTableShared(const std::string& hostPath, FileKey& key);
void unlockTableShared(const FileKey& key);

// An attachment keeps its file's descriptor open for its whole life, locked or not: taking and
// giving back its locks (each open and close of a table) then opens and closes nothing.
// pinTableFile opens (or finds) the descriptor without locking; false when the file cannot be
// opened. known: the file's key when the caller stated hostPath a moment ago (a descriptor this
// process already holds for it is then used without a look at the path). lockPinnedShared is
// lockTableShared on the pinned file; readPinnedStart is readFileStart through its descriptor.
bool pinTableFile(const std::string& hostPath, const FileKey* known, FileKey& key);
bool lockPinnedShared(const FileKey& key);
ssize_t readPinnedStart(const FileKey& key, void* buf, std::size_t n);
void unpinTableFile(const FileKey& key);

// A shared hold of the connected dictionary, kept in the registry like a table's.
class SharedFileLock {
public:
    SharedFileLock() = default;
    ~SharedFileLock() { release(); }
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;
    bool acquire(const std::string& hostPath);
    void release();

private:
    FileKey key_{};
    bool held_ = false;
};

// The first n bytes of a regular file, read without closing any descriptor of a file this
// process holds (closing one would drop all of the process's POSIX record locks on the file,
// SQLite's among them). The count read, -1 when it cannot be read.
ssize_t readFileStart(const std::string& hostPath, void* buf, std::size_t n);

}  // namespace adsimpl
