#include "DatabaseSnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/Collation.h"
#include "platform/FaultInjection.h"

namespace adsimpl {
namespace {

// SQLite's shared lock: a read lock on these bytes of the lock-byte page. A writer takes them all
// for writing before it changes the file, so while we hold one it changes nothing.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kMaxBytes = 4 << 20;  // index files are a few pages

// An open file description lock: it is released when our descriptor is closed, and it conflicts
// with the record locks of SQLite's handles, also those of this process.
bool lockShared(int fd) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kSharedFirst;
    fl.l_len = kSharedSize;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The in-memory handle of this thread, closed when the thread ends.
class MemoryHandle {
public:
    ~MemoryHandle() {
        if (db_) sqlite3_close_v2(db_);
    }
    sqlite3* get() {
        if (db_) return db_;
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return nullptr;
        }
        registerCollation(db_);
        return db_;
    }

private:
    sqlite3* db_ = nullptr;
};

thread_local MemoryHandle tMemory;

}  // namespace

bool readDatabaseFile(const std::string& hostPath, std::string& bytes, std::size_t expectedSize) {
    // Not blocking on a special file swapped in for it; the open may be made to fail by tests.
    Descriptor fd(plat::faults::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0 || !lockShared(fd.get())) return false;
    // A journal left by a writer (possibly a crashed one, whose changes are to be rolled back)
    // or a write-ahead log: SQLite's own reader decides what the file holds.
    if (exists(hostPath + "-journal") || exists(hostPath + "-wal")) return false;
    // A read of one byte more than expected that ends where expected: a regular file of that
    // size (a special file or a folder reads otherwise, or not at all). Else its size is asked.
    bool whole = false;
    if (expectedSize >= 100 && expectedSize <= size_t(kMaxBytes)) {
        bytes.resize(expectedSize + 1);
        whole = pread(fd.get(), bytes.data(), bytes.size(), 0) == ssize_t(expectedSize);
        bytes.resize(expectedSize);
    }
    if (!whole) {
        struct stat st {};
        if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 100 || st.st_size > kMaxBytes)
            return false;
        bytes.resize(size_t(st.st_size));
        if (pread(fd.get(), bytes.data(), bytes.size(), 0) != st.st_size) return false;
    }
    return bytes.compare(0, 16, "SQLite format 3", 16) == 0 && bytes[18] == 1 && bytes[19] == 1;
}

sqlite3* memoryDatabase(const std::string& bytes) {
    sqlite3* db = tMemory.get();
    if (!db) return nullptr;
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (!copy) return nullptr;
    std::memcpy(copy, bytes.data(), bytes.size());
    // The handle owns the copy from here, also when it refuses it.
    const unsigned flags = SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY;
    const auto size = sqlite3_int64(bytes.size());
    return sqlite3_deserialize(db, "main", copy, size, size, flags) == SQLITE_OK ? db : nullptr;
}

}  // namespace adsimpl
