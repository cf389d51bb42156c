#include "FileLocks.h"

#include "platform/FileDoor.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace adsimpl {
namespace {

struct Holder {
    int fd = -1;
    bool exclusive = false;
    int shared = 0;
    int pins = 0;  // attachments that keep the descriptor while the file is not locked
    bool locked() const { return exclusive || shared > 0; }
};

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<FileKey, Holder>& registry() {
    static std::map<FileKey, Holder> r;
    // A child made by fork shares each descriptor's open file, and with it the flock: its locks
    // and unlocks would be the parent's. The child closes its copies (the parent's locks stay)
    // and starts with an empty registry.
    static const bool forkSafe = [] {
        ::pthread_atfork([] { registryMutex().lock(); }, [] { registryMutex().unlock(); },
                         [] {
                             for (const auto& [key, h] : r) close(h.fd);
                             r.clear();
                             registryMutex().unlock();
                         });
        return true;
    }();
    (void)forkSafe;
    return r;
}

bool keyOf(const std::string& path, FileKey& key) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    key = {st.st_dev, st.st_ino};
    return true;
}

// Opens a descriptor for locking: read-write when allowed, else read-only (a read-only file, or
// one of the old data version, which is only read, can still be locked, and its refusal to be
// written shows up later with a clear message). A name that turned into a special file meanwhile
// is never waited on.
int openForLock(const std::string& path) {
    const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = plat::door::inReadOnlyTree(path) ? -1 : open(path.c_str(), O_RDWR | flags);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | flags);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// A holder that holds no lock any more: unlocked but kept while pinned, else closed.
void dropIfUnused(const FileKey& key, Holder& h) {
    if (h.locked()) return;
    if (h.pins > 0) {
        flock(h.fd, LOCK_UN);
        return;
    }
    close(h.fd);
    registry().erase(key);
}

// One more shared holder on a kept descriptor; false when another process holds it exclusively.
bool addShared(Holder& h) {
    if (!h.locked() && flock(h.fd, LOCK_SH | LOCK_NB) != 0) return false;
    ++h.shared;
    return true;
}

}  // namespace

bool lockTableExclusive(const std::string& hostPath, FileKey& key, const FileKey* known) {
    std::lock_guard<std::mutex> g(registryMutex());
    if (known) key = *known;
    else if (!keyOf(hostPath, key)) return false;
    auto it = registry().find(key);
    if (it != registry().end()) {
        Holder& h = it->second;
        if (h.exclusive) return false;
        if (flock(h.fd, LOCK_EX | LOCK_NB) != 0) return false;
        h.exclusive = true;
        return true;
    }
    int fd = openForLock(hostPath);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    registry()[key] = Holder{fd, true, 0};
    return true;
}

void unlockTableExclusive(const FileKey& key) {
    std::lock_guard<std::mutex> g(registryMutex());
    auto it = registry().find(key);
    if (it == registry().end()) return;
    Holder& h = it->second;
    h.exclusive = false;
    if (h.shared > 0) flock(h.fd, LOCK_SH);
    dropIfUnused(key, h);
}

bool lockTableShared(const std::string& hostPath, FileKey& key) {
    std::lock_guard<std::mutex> g(registryMutex());
    if (!keyOf(hostPath, key)) return false;
    auto it = registry().find(key);
    if (it != registry().end()) return addShared(it->second);
    int fd = openForLock(hostPath);
    if (fd < 0) return false;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    registry()[key] = Holder{fd, false, 1};
    return true;
}

bool lockPinnedShared(const FileKey& key) {
    std::lock_guard<std::mutex> g(registryMutex());
    auto it = registry().find(key);
    return it != registry().end() && it->second.pins > 0 && addShared(it->second);
}

bool pinTableFile(const std::string& hostPath, const FileKey* known, FileKey& key) {
    std::lock_guard<std::mutex> g(registryMutex());
    if (known) {
        if (auto it = registry().find(*known); it != registry().end()) {
            ++it->second.pins;
            key = *known;
            return true;
        }
    }
    // Looked up by a stat first: a descriptor of our own, opened and closed again, would drop
    // every POSIX record lock this process holds on a file it already has open.
    if (!keyOf(hostPath, key)) return false;
    if (auto it = registry().find(key); it != registry().end()) {
        ++it->second.pins;
        return true;
    }
    const int fd = openForLock(hostPath);
    if (fd < 0) return false;
    Holder h;
    h.fd = fd;
    h.pins = 1;
    registry()[key] = h;
    return true;
}

ssize_t readPinnedStart(const FileKey& key, void* buf, std::size_t n) {
    std::lock_guard<std::mutex> g(registryMutex());
    const auto it = registry().find(key);
    return it == registry().end() ? -1 : pread(it->second.fd, buf, n, 0);
}

void unpinTableFile(const FileKey& key) {
    std::lock_guard<std::mutex> g(registryMutex());
    auto it = registry().find(key);
    if (it == registry().end() || it->second.pins == 0) return;
    --it->second.pins;
    dropIfUnused(key, it->second);
}

void unlockTableShared(const FileKey& key) {
    std::lock_guard<std::mutex> g(registryMutex());
    auto it = registry().find(key);
    if (it == registry().end() || it->second.shared == 0) return;
    --it->second.shared;
    dropIfUnused(key, it->second);
}

// Through the registry: a descriptor of its own, closed while another connection of this process
// has the dictionary open in SQLite, would drop that connection's record locks on it.
bool SharedFileLock::acquire(const std::string& hostPath) {
    release();
    held_ = lockTableShared(hostPath, key_);
    return held_;
}

void SharedFileLock::release() {
    if (held_) unlockTableShared(key_);
    held_ = false;
}

ssize_t readFileStart(const std::string& hostPath, void* buf, std::size_t n) {
    std::lock_guard<std::mutex> g(registryMutex());
    FileKey key;
    if (keyOf(hostPath, key)) {
        // Held here: read through the kept descriptor, as a close of another one would drop every
        // POSIX record lock this process holds on the file (SQLite's among them).
        if (const auto it = registry().find(key); it != registry().end()) return pread(it->second.fd, buf, n, 0);
    }
    // Held nowhere in this process: no SQLite connection of ours has it open, so a descriptor of
    // our own may be closed again.
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    const ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? pread(fd, buf, n, 0) : -1;
    close(fd);
    return got;
}

}  // namespace adsimpl
