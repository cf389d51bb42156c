#include "FileLocks.h"

#include <fcntl.h>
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
};

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<FileKey, Holder>& registry() {
    static std::map<FileKey, Holder> r;
    return r;
}

bool keyOf(const std::string& path, FileKey& key) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    key = {st.st_dev, st.st_ino};
    return true;
}

// Opens a descriptor for locking: read-write when allowed, else read-only (a read-only file
// can still be locked, and its refusal to be written shows up later with a clear message).
int openForLock(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

void dropIfUnused(const FileKey& key, Holder& h) {
    if (h.exclusive || h.shared > 0) return;
    close(h.fd);
    registry().erase(key);
}

}  // namespace

bool lockTableExclusive(const std::string& hostPath, FileKey& key) {
    std::lock_guard<std::mutex> g(registryMutex());
    if (!keyOf(hostPath, key)) return false;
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
    if (it != registry().end()) {
        ++it->second.shared;
        return true;
    }
    int fd = openForLock(hostPath);
    if (fd < 0) return false;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    registry()[key] = Holder{fd, false, 1};
    return true;
}

void unlockTableShared(const FileKey& key) {
    std::lock_guard<std::mutex> g(registryMutex());
    auto it = registry().find(key);
    if (it == registry().end() || it->second.shared == 0) return;
    --it->second.shared;
    dropIfUnused(key, it->second);
}

bool SharedFileLock::acquire(const std::string& hostPath) {
    release();
    fd_ = openForLock(hostPath);
    if (fd_ < 0) return false;
    if (flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        release();
        return false;
    }
    return true;
}

void SharedFileLock::release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace adsimpl
