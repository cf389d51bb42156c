#include "platform/FileSystem.h"
#include "platform/ChangeWatch.h"
#include "platform/FaultInjection.h"
#include "platform/FileOwnership.h"

#include "platform/NoFollow.h"
#include "platform/WinPath.h"

#include <sys/random.h>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;

namespace plat {

namespace {

std::optional<struct stat> statOf(const std::string& winPath, bool followLinks) {
    std::optional<struct stat> looked;
    const auto host = toHost(winPath, looked);
    if (!host) return std::nullopt;
    // The mapping's own look at a name that is no link, a moment ago, is the answer.
    if (looked && (!followLinks || !S_ISLNK(looked->st_mode))) return looked;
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
        const ssize_t n = plat::faults::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Six characters of the kind mkstemp uses. The names need to differ, not to be unguessable (the
// create is exclusive and never follows a link): the kernel's random source seeds a per-process
// sequence once, instead of a system call per file.
std::string randomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static const std::uint64_t seed = [] {
        std::uint64_t s = 0;
        if (::getrandom(&s, sizeof s, 0) != static_cast<ssize_t>(sizeof s))
            s = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::time(nullptr));
        return s;
    }();
    static std::atomic<std::uint64_t> counter{0};
    // splitmix64: consecutive counts give unrelated values. A forked child repeats the parent's
    // sequence; the exclusive create then simply takes the next name.
    std::uint64_t z = seed + (counter.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    std::string out;
    for (int i = 0; i < 6; ++i, z /= sizeof kChars - 1) out += kChars[z % (sizeof kChars - 1)];
    return out;
}

// A temporary file beside the target in dir, named after it. Not hidden: a process killed
// while writing leaves this file behind, and the directory deletion skips names beginning with
// "." on purpose, so the new data could never be deleted again. -1 on failure.
int createTempIn(const DirHandle& dir, const std::string& leaf, std::string& tmpName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpName = leaf + ".~tmp" + randomSuffix();
        const int fd =
            plat::faults::openat(dir.fd(), tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Moves the finished temporary file onto the target; with replace false an existing target wins.
bool moveIntoPlace(const DirHandle& dir, const std::string& tmpName, const std::string& leaf, bool replace) {
    if (replace) return plat::faults::renameat(dir.fd(), tmpName.c_str(), dir.fd(), leaf.c_str()) == 0;
    if (plat::faults::renameat2(dir.fd(), tmpName.c_str(), dir.fd(), leaf.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link() refuses an existing target as well.
    if (::linkat(dir.fd(), tmpName.c_str(), dir.fd(), leaf.c_str(), 0) != 0) return false;
    noteOwnChange();
    plat::faults::unlinkat(dir.fd(), tmpName.c_str(), 0);
    return true;
}

// Writes bytes (from a buffer or from another descriptor) to a temporary file and renames it
// onto the target leaf of dir, with the owner, group and mode of own.
bool writeThroughTemp(const DirHandle& dir, const std::string& leaf, bool replace, const ownership::Ownership& own,
                      const std::string* bytes, int fromFd, const struct timespec* mtime) {
    std::string tmp;
    Fd out(createTempIn(dir, leaf, tmp));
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
    ok = ok && ownership::apply(out.fd, own);
    ok = ::close(out.fd) == 0 && ok;
    out.fd = -1;
    ok = ok && moveIntoPlace(dir, tmp, leaf, replace);
    if (!ok) plat::faults::unlinkat(dir.fd(), tmp.c_str(), 0);
    return ok;
}

// The target of a write: its folder, reached without links below the data root, and what is
// there now. Below the data root a link in place of the target is refused; outside it the
// target is looked at as the host resolves it.
struct WriteTarget {
    DirHandle dir;
    std::string leaf;
    bool exists = false;
    struct stat st {};
};

std::optional<WriteTarget> openWriteTarget(const fs::path& host, bool createFolders) {
    WriteTarget t;
    t.leaf = host.lexically_normal().filename().string();
    if (t.leaf.empty() || t.leaf == "." || t.leaf == "..") return std::nullopt;
    t.dir = openParentForWrite(host, createFolders);
    if (!t.dir.isOpen()) return std::nullopt;
    const bool guarded = isBelowDataRoot(host);
    if (::fstatat(t.dir.fd(), t.leaf.c_str(), &t.st, guarded ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
        if (guarded && S_ISLNK(t.st.st_mode)) {
            refuseLink(host);
            return std::nullopt;
        }
        t.exists = true;
    }
    return t;
}

// Opens a file for reading without blocking on a FIFO or device; -1 unless it is a regular
// file of at most maxSize bytes.
int openRegularForReading(const char* hostPath, std::uint64_t maxSize, struct stat& st) {
    const int fd = plat::faults::open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return -1;
    }
    return fd;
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

bool isLink(const std::string& winPath) {
    const auto st = statOf(winPath, false);
    return st && S_ISLNK(st->st_mode);
}

bool createDirectories(const std::string& winPath) {
    clearLastFileError();
    const auto host = toHost(winPath);
    if (!host) return false;
    return openDirectoryForWrite(*host, true).isOpen();
}

namespace {

// The copy's target for a source described by src: its folder and leaf, or nothing when the
// target may not be written (a directory, read-only, the source itself, or not to be replaced).
std::optional<WriteTarget> copyTarget(const fs::path& to, const struct stat& src, bool overwrite) {
    auto target = openWriteTarget(to, false);
    if (!target) return std::nullopt;
    if (target->exists) {
        const struct stat& dst = target->st;
        if (!overwrite || S_ISDIR(dst.st_mode)) return std::nullopt;
        if (!ownerMayWrite(dst)) return std::nullopt;  // a read-only target is not replaced
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return std::nullopt;
    }
    return target;
}

// What a copy takes: what it replaces, else what a new entry takes there, else (outside the data)
// the source's mode, as a copy always had.
ownership::Ownership copyOwnership(const WriteTarget& target, const fs::path& to, const fs::path& from,
                                   const struct stat& src) {
    if (target.exists) return ownership::of(target.st);
    const ownership::CopySource source{from, src};
    if (auto own = ownership::forNew(target.dir.fd(), to, false, &source)) return *own;
    return {static_cast<uid_t>(-1), static_cast<gid_t>(-1), static_cast<mode_t>(src.st_mode & 07777)};
}

// Source files of copyKeptFile: their bytes and stat as read, each kept while the change watch
// reports nothing about the file (written, replaced, renamed, deleted, attributes changed).
class KeptSources {
public:
    struct Source {
        std::string bytes;
        struct stat st {};
        FileChangeTicket watch;
    };

    static KeptSources& instance() {
        static KeptSources k;
        return k;
    }

    std::shared_ptr<const Source> find(const std::string& fromHost) {
        std::lock_guard<std::mutex> g(lock_);
        const auto it = sources_.find(fromHost);
        if (it == sources_.end()) return nullptr;
        if (it->second->watch.unchanged()) return it->second;
        bytes_ -= it->second->bytes.size();
        sources_.erase(it);
        return nullptr;
    }

    void keep(const std::string& fromHost, std::shared_ptr<const Source> source) {
        std::lock_guard<std::mutex> g(lock_);
        if (bytes_ + source->bytes.size() > kMaxBytes || sources_.size() >= kMaxSources) {
            sources_.clear();
            bytes_ = 0;
        }
        auto& slot = sources_[fromHost];
        if (slot) bytes_ -= slot->bytes.size();
        bytes_ += source->bytes.size();
        slot = std::move(source);
    }

    static constexpr std::uint64_t kMaxFileSize = std::uint64_t(4) << 20;

private:
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
    static constexpr std::size_t kMaxSources = 1024;

    std::mutex lock_;
    std::map<std::string, std::shared_ptr<const Source>> sources_;
    std::size_t bytes_ = 0;
};

// Reads a source for keeping; the watch starts before the read, so a change during it counts.
std::shared_ptr<const KeptSources::Source> readSourceToKeep(const fs::path& from) {
    auto source = std::make_shared<KeptSources::Source>();
    source->watch = FileChangeTicket::watch(from);
    Fd in(openRegularForReading(from.c_str(), KeptSources::kMaxFileSize, source->st));
    if (in.fd < 0) return nullptr;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        source->bytes.append(buf, static_cast<std::size_t>(n));
    }
    return source;
}

}  // namespace

bool copyFile(const std::string& fromWin, const std::string& toWin, bool overwrite) {
    clearLastFileError();
    const auto from = toHost(fromWin);
    const auto to = toHost(toWin);
    if (!from || !to) return false;
    struct stat src;
    Fd in(openRegularForReading(from->c_str(), UINT64_MAX, src));
    if (in.fd < 0) return false;
    auto target = copyTarget(*to, src, overwrite);
    if (!target) return false;
    const ownership::Ownership own = copyOwnership(*target, *to, *from, src);
    return writeThroughTemp(target->dir, target->leaf, overwrite, own, nullptr, in.fd, &src.st_mtim);
}

bool copyKeptFile(const std::string& fromWin, const std::string& toWin, bool overwrite) {
    ChangeCheckScope once;  // one read of the change reports for the copy's mappings and checks
    clearLastFileError();
    // Kept by the host path: the mapping of Windows paths is looked at on every copy.
    const auto from = toHost(fromWin);
    const auto to = toHost(toWin);
    if (!from || !to) return false;
    std::shared_ptr<const KeptSources::Source> source = KeptSources::instance().find(from->string());
    if (!source) {
        source = readSourceToKeep(*from);
        // Not readable here (too big, no regular file, ...): the plain copy answers.
        if (!source) return copyFile(fromWin, toWin, overwrite);
        if (source->watch.valid()) KeptSources::instance().keep(from->string(), source);
    }
    auto target = copyTarget(*to, source->st, overwrite);
    if (!target) return false;
    const ownership::Ownership own = copyOwnership(*target, *to, *from, source->st);
    return writeThroughTemp(target->dir, target->leaf, overwrite, own, &source->bytes, -1, &source->st.st_mtim);
}

bool deleteFile(const std::string& winPath) {
    clearLastFileError();
    const auto host = toHost(winPath);
    if (!host) return false;
    const DirHandle dir = openParentForWrite(*host, false);
    const std::string leaf = host->lexically_normal().filename().string();
    const auto e = dir.stat(leaf);
    if (!e || e->type == S_IFDIR) return false;
    if (e->type != S_IFLNK && (e->mode & S_IWUSR) == 0) return false;  // read-only files stay
    return dir.unlinkFile(leaf);                                       // a link goes as itself
}

bool removeEmptyDirectory(const std::string& winPath) {
    clearLastFileError();
    const auto host = toHost(winPath);
    if (!host) return false;
    const DirHandle dir = openParentForWrite(*host, false);
    return dir.removeDirectory(host->lexically_normal().filename().string());
}

bool clearReadOnly(const std::string& winPath) {
    clearLastFileError();
    const auto host = toHost(winPath);
    if (!host) return false;
    const DirHandle dir = openParentForWrite(*host, false);
    const std::string leaf = host->lexically_normal().filename().string();
    const auto e = dir.stat(leaf);
    if (!e) return false;
    if (e->type == S_IFLNK) return true;  // a link has no attributes of its own; its target is not ours
    if (e->mode & S_IWUSR) return true;
    Fd f(plat::faults::openat(dir.fd(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const bool done = f.fd >= 0 ? ::fchmod(f.fd, e->mode | S_IWUSR) == 0
                                : ::fchmodat(dir.fd(), leaf.c_str(), e->mode | S_IWUSR, 0) == 0;
    noteOwnChange();
    return done;
}

std::int64_t fileSize(const std::string& winPath) {
    const auto st = statOf(winPath, true);
    if (!st || !S_ISREG(st->st_mode)) return -1;
    return static_cast<std::int64_t>(st->st_size);
}

std::vector<DirEntry> listDirectory(const std::string& winPath, bool* ok, EntryDetail detail) {
    std::vector<DirEntry> out;
    if (ok) *ok = false;
    const auto host = toHost(winPath);
    if (!host) return out;
    // The names found also serve the path mapping (a database's files are mapped right after
    // its folder is listed), so the folder is watched before it is read.
    const DirectoryEntriesTicket before = DirectoryEntriesTicket::watch(*host);
    // O_DIRECTORY: a FIFO or device in the directory's place is never opened.
    Fd d(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (d.fd < 0) return out;
    const bool listed = readDirectoryEntries(d.fd, [&](const char* rawName, unsigned char type) {
        std::string name = rawName;
        if (!isValidWindowsName(name)) return true;
        DirEntry entry;
        entry.isHidden = name[0] == '.';
        const bool lookAtIt = detail == EntryDetail::All || (detail == EntryDetail::Kind && type == DT_UNKNOWN);
        if (lookAtIt) {
            struct stat st;
            if (::fstatat(d.fd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // vanished meanwhile
            entry.isLink = S_ISLNK(st.st_mode);
            entry.isDirectory = S_ISDIR(st.st_mode);
            if (detail == EntryDetail::All) {
                entry.isReadOnly = !entry.isLink && !ownerMayWrite(st);
                entry.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
            }
        } else if (detail == EntryDetail::Kind) {
            entry.isLink = type == DT_LNK;
            entry.isDirectory = type == DT_DIR;
        }
        entry.name = std::move(name);
        out.push_back(std::move(entry));
        return true;
    });
    if (!listed) {
        out.clear();
        return out;
    }
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    if (before.valid()) {
        std::vector<std::string> names;
        names.reserve(out.size());
        for (const DirEntry& e : out) names.push_back(e.name);
        rememberListedNames(*host, names, before);
    }
    if (ok) *ok = true;
    return out;
}

namespace {

// Adds the sizes of the regular files in hostDir (and below it) to total until it reaches enough.
// Only regular files are looked at: the listing tells folders and links. The folder is closed
// before its subfolders are entered, which are opened by path without following a link.
void addBytesBelow(const std::string& hostDir, bool followLast, bool recursive, std::uint64_t enough,
                   std::uint64_t& total) {
    std::vector<std::string> subfolders;
    {
        Fd d(::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (followLast ? 0 : O_NOFOLLOW)));
        if (d.fd < 0) return;  // cannot be listed: nothing counted
        readDirectoryEntries(d.fd, [&](const char* name, unsigned char type) {
            if (total >= enough) return false;
            if (!isValidWindowsName(name)) return true;
            if (type == DT_REG || type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(d.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // vanished meanwhile
                if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
                if (!S_ISDIR(st.st_mode)) return true;
            } else if (type != DT_DIR) {
                return true;  // a link, FIFO, socket or device holds no bytes of the tree
            }
            if (recursive && name[0] != '.') subfolders.emplace_back(name);
            return true;
        });
    }
    for (const std::string& sub : subfolders) {
        if (total >= enough) return;
        addBytesBelow(hostDir + "/" + sub, false, true, enough, total);
    }
}

}  // namespace

std::uint64_t directoryBytes(const std::string& winPath, bool recursive, std::uint64_t enough) {
    const auto host = toHost(winPath);
    std::uint64_t total = 0;
    if (host) addBytesBelow(host->string(), true, recursive, enough, total);
    return total;
}

bool readHostFileBytes(const std::string& hostPath, std::string& bytes, std::uint64_t maxSize) {
    bytes.clear();
    struct stat st;
    Fd fd(openRegularForReading(hostPath.c_str(), maxSize, st));
    if (fd.fd < 0) return false;
    bytes.reserve(static_cast<std::size_t>(st.st_size));  // a program file is megabytes
    char buf[1 << 16];
    for (;;) {
        // The file as large as it was when opened is the file as read then: no further read to
        // find its end (most files read here are a few dozen bytes, read in one call).
        if (bytes.size() == static_cast<std::size_t>(st.st_size) && bytes.size() > 0) return true;
        const ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return false;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > maxSize) {  // grew while read
            bytes.clear();
            return false;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

bool scanFileBytes(const std::string& winPath, std::uint64_t maxSize, std::size_t overlap,
                   const FilePieceVisitor& visit) {
    const auto host = toHost(winPath);
    if (!host) return false;
    struct stat st;
    Fd fd(openRegularForReading(host->c_str(), maxSize, st));
    if (fd.fd < 0) return false;
    constexpr std::size_t kFreshBytes = std::size_t(1) << 20;
    std::string piece;
    std::uint64_t offset = 0;  // where piece[0] lies in the file
    std::uint64_t total = 0;
    for (;;) {
        std::size_t filled = piece.size();
        piece.resize(filled + kFreshBytes);
        bool atEnd = false;
        while (filled < piece.size()) {
            const ssize_t n = ::read(fd.fd, piece.data() + filled, piece.size() - filled);
            if (n == 0) {
                atEnd = true;
                break;
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            filled += static_cast<std::size_t>(n);
            total += static_cast<std::uint64_t>(n);
            if (total > maxSize) return false;  // grew while read
        }
        piece.resize(filled);
        if (!visit(offset, piece, atEnd) || atEnd) return true;
        const std::size_t keep = std::min(overlap, piece.size());
        offset += piece.size() - keep;
        piece.erase(0, piece.size() - keep);
    }
}

bool readFileBytes(const std::string& winPath, std::string& bytes, std::uint64_t maxSize) {
    bytes.clear();
    const auto host = toHost(winPath);
    return host && readHostFileBytes(host->string(), bytes, maxSize);
}

bool writeFileBytes(const std::string& winPath, const std::string& bytes) {
    clearLastFileError();
    const auto host = toHost(winPath);
    if (!host) return false;
    auto target = openWriteTarget(*host, false);
    if (!target) return false;
    ownership::Ownership own{static_cast<uid_t>(-1), static_cast<gid_t>(-1),
                             static_cast<mode_t>(0666 & ~processUmask())};
    if (target->exists) {
        const struct stat& st = target->st;
        if (!S_ISREG(st.st_mode) || !ownerMayWrite(st)) return false;  // a read-only file is not rewritten
        own = ownership::of(st);
    } else if (auto inherited = ownership::forNew(target->dir.fd(), *host, false)) {
        own = *inherited;
    }
    return writeThroughTemp(target->dir, target->leaf, true, own, &bytes, -1, nullptr);
}

}  // namespace plat
