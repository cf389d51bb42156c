#include "platform/FileUse.h"

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plat {

namespace {

// Exit codes of the probe: 0 free, 1 locked, kOpenFailed + errno when the open failed.
constexpr int kFree = 0;
constexpr int kLocked = 1;
constexpr int kOpenFailed = 2;

// True when a record lock (POSIX or open file description) that conflicts with a write lock
// lies in [start, end) (end < 0: to the end of the file), leaving aside the traditional record
// locks of process `ignored`. F_GETLK names one conflicting lock at a time; one of the ignored
// process splits the range into the parts before and after it. Signal-safe (runs in a child).
bool otherRecordLock(int fd, off_t start, off_t end, pid_t ignored) {
    if (end >= 0 && end <= start) return false;
    struct flock q {};
    q.l_type = F_WRLCK;
    q.l_whence = SEEK_SET;
    q.l_start = start;
    q.l_len = end < 0 ? 0 : end - start;
    if (::fcntl(fd, F_GETLK, &q) != 0 || q.l_type == F_UNLCK) return false;
    if (q.l_pid != ignored) return true;
    const off_t lockStart = std::max(start, q.l_start);
    if (otherRecordLock(fd, start, lockStart, ignored)) return true;
    if (q.l_len == 0) return false;  // that lock reaches the end of the file
    return otherRecordLock(fd, std::max(start, q.l_start + q.l_len), end, ignored);
}

// Opens the file for reading and writing, tries an exclusive whole-file lock without waiting
// and asks for record locks of others than `ignored`. Uses only calls that are safe in a child
// between fork and exit.
int probe(const char* path, pid_t ignored) {
    const int fd = plat::faults::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return kOpenFailed + errno;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 || otherRecordLock(fd, 0, -1, ignored);
    ::close(fd);
    return busy ? kLocked : kFree;
}

// True when a descriptor of this process refers to the file (the database engine's, say).
bool processHasOpen(dev_t dev, ino_t ino) {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return true;  // cannot tell: take the careful way
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        struct stat st;
        if (e->d_name[0] == '.' || ::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;
        if (st.st_dev == dev && st.st_ino == ino) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The probe's answer; in a short-lived child when this process has the file open: closing any
// descriptor of a file drops every record lock this process holds on it (the SQLite locks of the
// engine among them), and the child's close touches nothing of ours. The child leaves aside the
// record locks of this process, which are the engine's own.
int probeKeepingOurLocks(const char* path, dev_t dev, ino_t ino) {
    if (!processHasOpen(dev, ino)) return probe(path, ::getpid());
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return kLocked;
    if (child == 0) ::_exit(probe(path, parent));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return kLocked;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kLocked;
}

}  // namespace

FileUse fileUse(const std::string& winPath) {
    const auto host = toHost(winPath);
    if (!host) return {};
    struct stat st;
    if (::stat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
    // Read-only: even a privileged user may not write it here.
    if ((st.st_mode & S_IWUSR) == 0) return {FileUseKind::ReadOnly, 0};
    const int answer = probeKeepingOurLocks(host->c_str(), st.st_dev, st.st_ino);
    if (answer == kFree) return {};
    if (answer == kLocked) return {FileUseKind::Locked, 0};
    const int error = answer - kOpenFailed;
    switch (error) {
    case EACCES:
    case EPERM: return {FileUseKind::NotPermitted, error};
    case EROFS: return {FileUseKind::ReadOnlyFileSystem, error};
    case EWOULDBLOCK: return {FileUseKind::Locked, 0};  // a lease or mandatory lock of another
    default: return {FileUseKind::NotOpenable, error};
    }
}

bool isFileInUse(const std::string& winPath) { return fileUse(winPath).kind != FileUseKind::Free; }

}  // namespace plat
