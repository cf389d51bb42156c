/*
 * Wraps file system calls so that armed faults can make chosen ones fail, or run an action just
 * before them. Each wrapper asks check with its operation and path, directly or through checkFd; a
 * non-zero result becomes -1 with errno set and the system call is not made. Otherwise the real
 * call runs, and one that may have changed something is reported through noteOwnChange, even if it
 * failed. The fault list and the fired count are guarded by gMutex, while gArmed lets calls skip
 * the lock when nothing is armed.
 */
#include "platform/FaultInjection.h"

#include "platform/ChangeWatch.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace plat::faults {

namespace {

struct Armed {
    Fault fault;
    int seen = 0;  // matching operations so far
    // Empty for entries made by arm, which fail the call; when set, it runs and the call then goes
    // ahead.
    std::function<void()> action;
};

// Relaxed reads are enough for this flag, since the list itself is only read under gMutex.
std::atomic<bool> gArmed{false};
std::mutex gMutex;
std::vector<Armed> gFaults;
int gFired = 0;

// With atEnd the part must cover whole trailing names: "a.db" matches "/x/a.db" and plain "a.db",
// but not "/x/ba.db". Without it the part may stand anywhere in the path.
bool matches(const Fault& f, std::string_view path) {
    if (!f.atEnd) return path.find(f.pathPart) != std::string_view::npos;
    if (path.size() < f.pathPart.size() || !path.ends_with(f.pathPart)) return false;
    const std::size_t start = path.size() - f.pathPart.size();
    return start == 0 || f.pathPart.front() == '/' || path[start - 1] == '/';
}

std::string fdPath(int fd) {
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    // readlink adds no terminating NUL, so the length comes from its result; a failure gives an
    // empty path.
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The path a descriptor-relative name stands for, as far as matching needs it.
std::string atPath(int dirFd, const char* path) {
    if (path == nullptr) return fdPath(dirFd);
    if (path[0] == '/' || dirFd == AT_FDCWD) return path;
    return fdPath(dirFd) + "/" + path;
}

// The result of a call that may have changed a file or an entry: the change watch's checks read
// the reports again after it.
template <class R>
R changed(R result) {
    noteOwnChange();
    return result;
}

// O_CREAT and O_TRUNC count even with O_RDONLY, because they can make or empty a file.
bool mayChange(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0; }

}  // namespace

void arm(const Fault& fault) {
    std::lock_guard lock(gMutex);
    gFaults.push_back({fault, 0, {}});
    gArmed.store(true);
}

void armAction(const Fault& fault, std::function<void()> action) {
    std::lock_guard lock(gMutex);
    gFaults.push_back({fault, 0, std::move(action)});
    gArmed.store(true);
}

// Clears the fired count as well, so fired() has to be read before this.
void disarm() {
    std::lock_guard lock(gMutex);
    gFaults.clear();
    gFired = 0;
    gArmed.store(false);
}

int fired() {
    std::lock_guard lock(gMutex);
    return gFired;
}

int check(Op op, std::string_view hostPath) {
    if (!gArmed.load(std::memory_order_relaxed)) return 0;
    std::function<void()> action;
    {
        std::lock_guard lock(gMutex);
        for (Armed& a : gFaults) {
            if (a.fault.op != op || !matches(a.fault, hostPath)) continue;
            // Counts every match, due or not. With nth 2, the first match passes and the second
            // fires; the third passes again unless the fault is sticky. A fault that fires ends
            // the loop, so entries armed after it do not count this call.
            ++a.seen;
            if (a.seen == a.fault.nth || (a.fault.sticky && a.seen > a.fault.nth)) {
                ++gFired;
                if (a.action) {
                    // Copied here and run after the lock is released, because an action may call
                    // these wrappers, arm or disarm, which take the same mutex or clear the list
                    // that holds it.
                    action = a.action;
                    break;
                }
                errno = a.fault.error;
                return a.fault.error;
            }
        }
    }
    if (action) action();
    return 0;
}

int checkFd(Op op, int fd) {
    // Tested before check does so again, to save the readlink for each write or sync while nothing
    // is armed.
    if (!gArmed.load(std::memory_order_relaxed)) return 0;
    return check(op, fdPath(fd));
}

int open(const char* path, int flags, mode_t mode) {
    if (check(Op::Open, path)) return -1;
    const int fd = ::open(path, flags, mode);
    return mayChange(flags) ? changed(fd) : fd;
}

int openat(int dirFd, const char* path, int flags, mode_t mode) {
    if (gArmed.load(std::memory_order_relaxed) && check(Op::Open, atPath(dirFd, path))) return -1;
    const int fd = ::openat(dirFd, path, flags, mode);
    return mayChange(flags) ? changed(fd) : fd;
}

int mkostemp(char* pathTemplate, int flags) {
    // The fault is matched against the template as passed in, since the final name exists only
    // after the call.
    if (check(Op::Open, pathTemplate)) return -1;
    return changed(::mkostemp(pathTemplate, flags));
}

ssize_t write(int fd, const void* data, size_t size) {
    if (checkFd(Op::Write, fd)) return -1;
    return changed(::write(fd, data, size));
}

int fsync(int fd) {
    if (checkFd(Op::Sync, fd)) return -1;
    // Not passed through changed: syncing alters neither contents nor entries.
    return ::fsync(fd);
}

int fdatasync(int fd) {
    if (checkFd(Op::Sync, fd)) return -1;
    return ::fdatasync(fd);
}

int rename(const char* from, const char* to) {
    // Matched by the target name, not the source, as in the other renames and link.
    if (check(Op::Rename, to)) return -1;
    return changed(::rename(from, to));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (gArmed.load(std::memory_order_relaxed) && check(Op::Rename, atPath(toDir, to))) return -1;
    return changed(::renameat(fromDir, from, toDir, to));
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (gArmed.load(std::memory_order_relaxed) && check(Op::Rename, atPath(toDir, to))) return -1;
    return changed(::renameat2(fromDir, from, toDir, to, flags));
}

// A hard link puts a finished file into place as a rename does.
int link(const char* from, const char* to) {
    if (check(Op::Rename, to)) return -1;
    return changed(::link(from, to));
}

int unlink(const char* path) {
    if (check(Op::Delete, path)) return -1;
    return changed(::unlink(path));
}

int unlinkat(int dirFd, const char* path, int flags) {
    if (gArmed.load(std::memory_order_relaxed) && check(Op::Delete, atPath(dirFd, path))) return -1;
    return changed(::unlinkat(dirFd, path, flags));
}

int rmdir(const char* path) {
    // Shares Op::Delete with unlink and unlinkat, so their calls advance the same count when the
    // path matches.
    if (check(Op::Delete, path)) return -1;
    return changed(::rmdir(path));
}

int fchmod(int fd, mode_t mode) {
    if (checkFd(Op::Chmod, fd)) return -1;
    return changed(::fchmod(fd, mode));
}

int fchown(int fd, uid_t uid, gid_t gid) {
    if (checkFd(Op::Chown, fd)) return -1;
    return changed(::fchown(fd, uid, gid));
}

}  // namespace plat::faults
