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
#include <cstdio>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace plat {

namespace {

std::optional<struct stat> statOf(const std::string& winPath, bool followLinks) {
    const auto host = toHost(winPath);
    if (!host) return std::nullopt;
    struct stat st;
    const int rc = followLinks ? ::stat(host->c_str(), &st) : ::lstat(host->c_str(), &st);
    if (rc != 0) return std::nullopt;
    return st;
}

bool ownerMayWrite(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A temporary file beside target, named after it.
// Returns its descriptor and fills tmpPath; -1 on failure.
int createTempBeside(const fs::path& target, std::string& tmpPath) {
    // Not hidden: a process killed while writing leaves this file behind, and the directory
    // deletion skips names beginning with "." on purpose, so the new data could never be
    // deleted again.
    tmpPath = (target.parent_path() / (target.filename().string() + ".~tmpXXXXXX")).string();
    return ::mkostemp(tmpPath.data(), O_CLOEXEC);
}

// Moves the finished temporary file onto target; with replace false an existing target wins.
bool moveIntoPlace(const std::string& tmpPath, const fs::path& target, bool replace) {
    if (replace) return ::rename(tmpPath.c_str(), target.c_str()) == 0;
    if (::renameat2(AT_FDCWD, tmpPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link() refuses an existing target as well.
    if (::link(tmpPath.c_str(), target.c_str()) != 0) return false;
    ::unlink(tmpPath.c_str());
    return true;
}

// Writes bytes (from a buffer or from another descriptor) to a temporary file and renames it
// onto target. mode is the new file's permission bits.
bool writeThroughTemp(const fs::path& target, bool replace, mode_t mode, const std::string* bytes, int fromFd,
                      const struct timespec* mtime) {
    std::string tmp;
    Fd out(createTempBeside(target, tmp));
    if (out.fd < 0) return false;
    bool ok = true;
    if (bytes) {
        ok = writeAll(out.fd, bytes->data(), bytes->size());
    } else {
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fromFd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            if (!writeAll(out.fd, buf, static_cast<std::size_t>(n))) {
                ok = false;
                break;
            }
        }
    }
    if (ok && mtime) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        ::futimens(out.fd, times);
    }
    ok = ok && ::fchmod(out.fd, mode) == 0;
    ok = ::close(out.fd) == 0 && ok;
    out.fd = -1;
    ok = ok && moveIntoPlace(tmp, target, replace);
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// The process's umask, read without changing it (umask() itself would race with other threads).
mode_t processUmask() {
    static const mode_t mask = [] {
        FILE* f = std::fopen("/proc/self/status", "re");
        mode_t m = 022;
        if (!f) return m;
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned v;
            if (std::sscanf(line, "Umask: %o", &v) == 1) {
                m = static_cast<mode_t>(v);
                break;
            }
        }
        std::fclose(f);
        return m;
    }();
    return mask;
}

}  // namespace

bool fileExists(const std::string& winPath) {
    const auto st = statOf(winPath, true);
    return st && S_ISREG(st->st_mode);
}

bool directoryExists(const std::string& winPath) {
    const auto st = statOf(winPath, true);
    return st && S_ISDIR(st->st_mode);
}

bool createDirectories(const std::string& winPath) {
    const auto host = toHost(winPath);
    if (!host) return false;
    std::error_code ec;
    fs::create_directories(*host, ec);
    return fs::is_directory(*host, ec);
}

bool copyFile(const std::string& fromWin, const std::string& toWin, bool overwrite) {
    const auto from = toHost(fromWin);
    const auto to = toHost(toWin);
    if (!from || !to) return false;
    Fd in(::open(from->c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return false;
    struct stat src;
    if (::fstat(in.fd, &src) != 0 || !S_ISREG(src.st_mode)) return false;
    struct stat dst;
    if (::stat(to->c_str(), &dst) == 0) {
        if (!overwrite || S_ISDIR(dst.st_mode)) return false;
        if (!ownerMayWrite(dst)) return false;  // a read-only target is not replaced
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return false;
    }
    return writeThroughTemp(*to, overwrite, src.st_mode & 07777, nullptr, in.fd, &src.st_mtim);
}

bool deleteFile(const std::string& winPath) {
    const auto host = toHost(winPath);
    if (!host) return false;
    struct stat st;
    if (::lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode) && !ownerMayWrite(st)) return false;  // read-only files stay
    return ::unlink(host->c_str()) == 0;
}

bool removeEmptyDirectory(const std::string& winPath) {
    const auto host = toHost(winPath);
    return host && ::rmdir(host->c_str()) == 0;
}

bool clearReadOnly(const std::string& winPath) {
    const auto host = toHost(winPath);
    if (!host) return false;
    struct stat st;
    if (::lstat(host->c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;  // a link has no attributes of its own; its target is not ours
    if (ownerMayWrite(st)) return true;
    return ::chmod(host->c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

std::int64_t fileSize(const std::string& winPath) {
    const auto st = statOf(winPath, true);
    if (!st || !S_ISREG(st->st_mode)) return -1;
    return static_cast<std::int64_t>(st->st_size);
}

std::vector<DirEntry> listDirectory(const std::string& winPath, bool* ok) {
    std::vector<DirEntry> out;
    if (ok) *ok = false;
    const auto host = toHost(winPath);
    if (!host) return out;
    DIR* d = ::opendir(host->c_str());
    if (!d) return out;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (!isValidWindowsName(name)) continue;  // also drops "." and ".."
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
        DirEntry entry;
        entry.name = std::move(name);
        entry.isLink = S_ISLNK(st.st_mode);
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.isReadOnly = !entry.isLink && !ownerMayWrite(st);
        entry.isHidden = entry.name[0] == '.';
        entry.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    if (ok) *ok = true;
    return out;
}

namespace {

// Opens the file for reading and writing and tries an exclusive lock without waiting.
// Uses only calls that are safe in a child between fork and exit.
bool probeExclusive(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return true;  // cannot be opened for writing: not ours, or busy
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return busy;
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

}  // namespace

bool isFileInUse(const std::string& winPath) {
    const auto host = toHost(winPath);
    if (!host) return false;
    struct stat st;
    if (::stat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (!ownerMayWrite(st)) return true;  // read-only: even a privileged user may not write it here
    if (!processHasOpen(st.st_dev, st.st_ino)) return probeExclusive(host->c_str());
    // Closing any descriptor of a file drops every POSIX record lock this process holds on it
    // (the SQLite locks of the engine among them), so here the probe runs in a short-lived
    // child, whose close touches nothing of ours.
    const pid_t child = ::fork();
    if (child < 0) return true;
    if (child == 0) ::_exit(probeExclusive(host->c_str()) ? 1 : 0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

bool readFileBytes(const std::string& winPath, std::string& bytes) {
    bytes.clear();
    const auto host = toHost(winPath);
    if (!host) return false;
    Fd fd(::open(host->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) return false;
    struct stat st;
    if (::fstat(fd.fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));  // a program file is megabytes
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return false;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

bool writeFileBytes(const std::string& winPath, const std::string& bytes) {
    const auto host = toHost(winPath);
    if (!host) return false;
    mode_t mode = 0666 & ~processUmask();
    struct stat st;
    if (::stat(host->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || !ownerMayWrite(st)) return false;  // a read-only file is not rewritten
        mode = st.st_mode & 07777;
    }
    return writeThroughTemp(*host, true, mode, &bytes, -1, nullptr);
}

bool rewriteFileTail(const std::string& winPath, std::uint64_t expectedSize, std::uint64_t at,
                     const std::string& bytes) {
    if (at > expectedSize) return false;
    const auto host = toHost(winPath);
    if (!host) return false;
    Fd file(::open(host->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return false;
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownerMayWrite(st) ||
        static_cast<std::uint64_t>(st.st_size) != expectedSize)
        return false;
    // A shorter text is cut first, so that no part of the old last line can follow it.
    if (at + bytes.size() < expectedSize && ::ftruncate(file.fd, static_cast<off_t>(at)) != 0) return false;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    off_t offset = static_cast<off_t>(at);
    while (left > 0) {
        const ssize_t n = ::pwrite(file.fd, data, left, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace plat
