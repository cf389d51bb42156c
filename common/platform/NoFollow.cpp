#include "platform/NoFollow.h"
#include "platform/ChangeWatch.h"
#include "platform/FaultInjection.h"
#include "platform/FileOwnership.h"
#include "platform/LinkFreeWay.h"

#include "platform/WinPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace plat {

namespace {

struct DataRoot {
    std::mutex lock;
    std::string win;
    std::optional<fs::path> host;
    std::optional<dev_t> device;  // of the root's file system, as set
    std::string hostText;         // host->string(), for plain comparisons
};

DataRoot& dataRootState() {
    static DataRoot r;
    return r;
}

std::optional<fs::path> dataRootHost() {
    DataRoot& r = dataRootState();
    std::lock_guard<std::mutex> g(r.lock);
    return r.host;
}

thread_local std::string tLastFileError;

// The components of hostPath below the data root; nullopt when it is not below it.
std::optional<std::vector<std::string>> componentsBelowRoot(const fs::path& hostPath) {
    const auto root = dataRootHost();
    if (!root) return std::nullopt;
    const fs::path rel = hostPath.lexically_normal().lexically_relative(*root);
    std::vector<std::string> out;
    if (rel.empty()) return std::nullopt;
    for (const auto& part : rel) {
        const std::string s = part.string();
        if (s == "..") return std::nullopt;
        if (s.empty() || s == ".") continue;
        out.push_back(s);
    }
    return out;  // empty: the root itself
}

// Folders written into again and again (a template copied per table into one folder): each
// kept open as the no-follow walk reached it, with watches on its way taken before the walk.
// While the change watch reports nothing on the way, the walk would reach the same folder
// without a link, so a duplicate of the kept descriptor stands for a new walk. Only folders
// reached from the host's root without any link are kept.
class KeptFolders {
public:
    static KeptFolders& instance() {
        static KeptFolders k;
        return k;
    }

    DirHandle find(const std::string& dir) {
        std::lock_guard<std::mutex> g(lock_);
        const auto it = kept_.find(dir);
        if (it == kept_.end()) return DirHandle();
        if (allUnchanged(it->second.way)) return DirHandle(::fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0));
        ::close(it->second.fd);
        kept_.erase(it);
        return DirHandle();
    }

    // Runs use(fd) on the kept descriptor of dir, under the lock, without a copy of it; false when
    // dir is not kept (or no longer reached as it was).
    bool lend(std::string_view dir, int (*use)(int fd, void* context), void* context, int& result) {
        std::lock_guard<std::mutex> g(lock_);
        const auto it = kept_.find(dir);
        if (it == kept_.end()) return false;
        if (!allUnchanged(it->second.way)) {
            ::close(it->second.fd);
            kept_.erase(it);
            return false;
        }
        result = use(it->second.fd, context);
        return true;
    }

    void keep(const std::string& dir, const DirHandle& h, std::vector<NameChangeTicket> way) {
        const int fd = ::fcntl(h.fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return;
        std::lock_guard<std::mutex> g(lock_);
        if (kept_.size() >= kMaxFolders) forgetLocked();
        if (const auto it = kept_.find(dir); it != kept_.end()) ::close(it->second.fd);
        kept_[dir] = Kept{fd, std::move(way)};
    }

    void forget() {
        std::lock_guard<std::mutex> g(lock_);
        forgetLocked();
    }

private:
    static constexpr std::size_t kMaxFolders = 32;
    struct Kept {
        int fd = -1;
        std::vector<NameChangeTicket> way;
    };

    void forgetLocked() {
        for (const auto& [dir, k] : kept_) ::close(k.fd);
        kept_.clear();
    }

    std::mutex lock_;
    std::map<std::string, Kept, std::less<>> kept_;  // found by a string_view too
};

// The mount a folder lies on: its mount id where the kernel tells it (a bind mount of the same
// file system has an id of its own), else its device.
struct MountOf {
    bool byId = false;
    std::uint64_t id = 0;
    bool operator==(const MountOf&) const = default;
};

MountOf mountOf(int fd) {
    MountOf m;
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
        m.byId = true;
        m.id = sx.stx_mnt_id;
        return m;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) m.id = st.st_dev;
    return m;
}

}  // namespace

void setDataRoot(const std::string& winPath) {
    DataRoot& r = dataRootState();
    std::optional<fs::path> host;
    if (!winPath.empty()) {
        host = toHost(winPath);
        if (host) *host = host->lexically_normal();
        if (host && host->has_relative_path() && host->filename().empty()) *host = host->parent_path();
    }
    std::lock_guard<std::mutex> g(r.lock);
    r.win = winPath;
    r.host = host;
    r.hostText = host ? host->string() : std::string();
    r.device.reset();
    if (struct stat st{}; host && ::stat(host->c_str(), &st) == 0) r.device = st.st_dev;
    KeptFolders::instance().forget();  // kept for the walk from the old root
}

std::optional<dev_t> dataRootDevice() {
    DataRoot& r = dataRootState();
    std::lock_guard<std::mutex> g(r.lock);
    return r.device;
}

std::string dataRoot() {
    DataRoot& r = dataRootState();
    std::lock_guard<std::mutex> g(r.lock);
    return r.win;
}

std::string lastFileError() { return tLastFileError; }
void setLastFileError(std::string text) { tLastFileError = std::move(text); }
void clearLastFileError() { tLastFileError.clear(); }

bool isBelowDataRoot(const fs::path& hostPath) {
    const auto comps = componentsBelowRoot(hostPath);
    return comps && !comps->empty();
}

// ---- listings ----

namespace {

// The fixed head of an entry as the kernel's listing call returns it; the name follows.
struct KernelEntryHead {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
};
constexpr std::size_t kEntryNameOffset = offsetof(KernelEntryHead, type) + 1;

}  // namespace

bool readDirectoryEntries(int fd, const std::function<bool(const char* name, unsigned char type)>& visit) {
    alignas(8) char buf[32768];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buf, sizeof buf);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            KernelEntryHead head;
            std::memcpy(&head, buf + at, sizeof head);
            const char* name = buf + at + kEntryNameOffset;
            if (head.reclen == 0) return false;  // cannot be: no endless loop on a broken answer
            at += head.reclen;
            if (head.ino == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (!visit(name, head.type)) return true;
        }
    }
}

// ---- DirHandle ----

DirHandle::~DirHandle() {
    if (fd_ >= 0) ::close(fd_);
}

DirHandle& DirHandle::operator=(DirHandle&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

DirHandle DirHandle::openHost(const fs::path& host, bool followLast, bool* isLink) {
    if (isLink) *isLink = false;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
    const int fd = plat::faults::open(host.c_str(), flags);
    if (fd < 0 && !followLast && isLink) {
        const int saved = errno;
        struct stat st;
        *isLink = ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        errno = saved;
    }
    return DirHandle(fd);
}

DirHandle DirHandle::openChild(const std::string& name, bool* isLink) const {
    if (isLink) *isLink = false;
    if (fd_ < 0) return DirHandle();
    const int fd = plat::faults::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && isLink) {
        const int saved = errno;
        struct stat st;
        *isLink = ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        errno = saved;
    }
    return DirHandle(fd);
}

bool DirHandle::onOtherMount(const DirHandle& child) const {
    return fd_ >= 0 && child.fd_ >= 0 && !(mountOf(child.fd_) == mountOf(fd_));
}

Border borderOf(const std::string& winPath) {
    const auto host = toHost(winPath);
    return host ? borderOfHost(*host) : Border::None;
}

Border borderOfHost(const fs::path& hostPath) {
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) != 0) return Border::None;
    if (S_ISLNK(st.st_mode)) return Border::Link;
    if (!S_ISDIR(st.st_mode)) return Border::None;
    fs::path folder = hostPath.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    const fs::path parent = folder.parent_path();
    const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int parentFd = ::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const DirHandle dir(dirFd), above(parentFd);
    return above.onOtherMount(dir) ? Border::MountPoint : Border::None;
}

bool DirHandle::list(std::vector<Entry>& out, bool kindsOnly) const {
    out.clear();
    if (fd_ < 0) return false;
    // From the start, also when this descriptor (or a duplicate sharing its position) was
    // listed before.
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    return readDirectoryEntries(fd_, [&](const char* name, unsigned char type) {
        Entry entry;
        entry.name = name;
        if (kindsOnly && type != DT_UNKNOWN) {
            entry.type = DTTOIF(type);
        } else if (struct stat st; ::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.type = st.st_mode & S_IFMT;
            if (!kindsOnly) {
                entry.mode = st.st_mode & 07777;
                entry.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
            }
        }
        out.push_back(std::move(entry));
        return true;
    });
}

std::optional<DirHandle::Entry> DirHandle::stat(const std::string& name) const {
    struct stat st;
    if (fd_ < 0 || ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    Entry e;
    e.name = name;
    e.type = st.st_mode & S_IFMT;
    e.mode = st.st_mode & 07777;
    e.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    return e;
}

bool DirHandle::unlinkFile(const std::string& name) const {
    return fd_ >= 0 && plat::faults::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool DirHandle::removeDirectory(const std::string& name) const {
    return fd_ >= 0 && plat::faults::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

// ---- the way to a target ----

DirHandle openDirectoryForWrite(const fs::path& hostDir, bool createMissing) {
    ChangeCheckScope once;
    const auto comps = componentsBelowRoot(hostDir);
    if (!comps) {
        if (createMissing) {
            std::error_code ec;
            fs::create_directories(hostDir, ec);
            noteOwnChange();
        }
        return DirHandle::openHost(hostDir.empty() ? fs::path(".") : hostDir, true);
    }
    fs::path target = *dataRootHost();
    for (const std::string& c : *comps) target /= c;
    if (DirHandle kept = KeptFolders::instance().find(target.string()); kept.isOpen()) return kept;
    std::vector<NameChangeTicket> way;  // taken before the walk looks
    const bool keep = !comps->empty() && reachedWithoutLinks(target, way) && !way.empty();

    // The walk starts at the nearest kept folder above (a year's folder below its organisation's)
    // or else at the data root.
    fs::path at = *dataRootHost();
    DirHandle cur;
    std::size_t from = 0;
    for (std::size_t n = comps->size() - (comps->empty() ? 0 : 1); n > 0 && !cur.isOpen(); --n) {
        fs::path above = at;
        for (std::size_t i = 0; i < n; ++i) above /= (*comps)[i];
        cur = KeptFolders::instance().find(above.string());
        if (cur.isOpen()) {
            at = above;
            from = n;
        }
    }
    if (!cur.isOpen()) cur = DirHandle::openHost(at, true);
    // Below the data root the walk stays on one mount: a mount point is refused like a link.
    const MountOf rootMount = cur.isOpen() ? mountOf(cur.fd()) : MountOf{};
    for (std::size_t i = from; cur.isOpen() && i < comps->size(); ++i) {
        const std::string& c = (*comps)[i];
        at /= c;
        bool isLink = false;
        DirHandle next = cur.openChild(c, &isLink);
        if (!next.isOpen() && !isLink && errno == ENOENT && createMissing) {
            // Where a rule gives its owner and mode, made private first and opened to them after.
            const auto own = ownership::forNew(cur.fd(), at, true);
            const bool made = ::mkdirat(cur.fd(), c.c_str(), own ? 0700 : 0777) == 0;
            if (made) noteOwnChange();
            if (made || errno == EEXIST) next = cur.openChild(c, &isLink);
            if (made && own && next.isOpen() && !ownership::apply(next.fd(), *own)) return DirHandle();
        }
        if (!next.isOpen()) {
            if (isLink) refuseLink(at);
            return DirHandle();
        }
        if (!(mountOf(next.fd()) == rootMount)) {
            tLastFileError = "Cesta vedie cez bod pripojenia " + toWindowsOrHost(at) + ", cez ktorý sa nezapisuje !";
            errno = EXDEV;
            return DirHandle();
        }
        cur = std::move(next);
    }
    if (keep && cur.isOpen()) KeptFolders::instance().keep(target.string(), cur, std::move(way));
    return cur;
}

namespace {

// A path SQLite or the engine made: absolute, without "." or ".." components, empty ones or a
// trailing slash. Only such a path is compared as text with the data root and the kept folders.
bool plainPath(std::string_view p) {
    if (p.size() < 2 || p[0] != '/' || p.back() == '/') return false;
    return p.find("//") == std::string_view::npos && p.find("/./") == std::string_view::npos &&
           p.find("/../") == std::string_view::npos && !p.ends_with("/.") && !p.ends_with("/..");
}

// Whether a plain path is the data root or lies below it, compared as text.
bool atOrBelowRoot(std::string_view dir) {
    DataRoot& r = dataRootState();
    std::lock_guard<std::mutex> g(r.lock);
    const std::string& root = r.hostText;
    if (root.empty() || !dir.starts_with(root)) return false;
    return dir.size() == root.size() || dir[root.size()] == '/' || root == "/";
}

}  // namespace

int withFolderForWrite(std::string_view hostDir, int (*use)(int fd, void* context), void* context, bool* belowRoot) {
    const bool plain = plainPath(hostDir);
    const bool below = plain ? atOrBelowRoot(hostDir) : isBelowDataRoot(fs::path(hostDir) / "x");
    if (belowRoot) *belowRoot = below;
    if (!below) {
        const DirHandle h = DirHandle::openHost(fs::path(hostDir), true);
        return h.isOpen() ? use(h.fd(), context) : -1;
    }
    int result = -1;
    if (plain && KeptFolders::instance().lend(hostDir, use, context, result)) return result;
    const DirHandle h = openDirectoryForWrite(fs::path(hostDir), false);
    if (!h.isOpen()) return -1;
    return use(h.fd(), context);
}

DirHandle openParentForWrite(const fs::path& hostTarget, bool createMissing) {
    const fs::path parent = hostTarget.lexically_normal().parent_path();
    return openDirectoryForWrite(parent.empty() ? fs::path(".") : parent, createMissing);
}

void refuseLink(const fs::path& hostPath) {
    tLastFileError = "Cesta vedie cez symbolický odkaz " + toWindowsOrHost(hostPath) + ", cez ktorý sa nezapisuje !";
}

std::string linkOnTheWay(const std::string& winPath) {
    const auto host = toHost(winPath);
    if (!host) return "";
    const auto comps = componentsBelowRoot(*host);
    if (!comps) return "";
    fs::path at = *dataRootHost();
    DirHandle cur = DirHandle::openHost(at, true);
    for (const std::string& c : *comps) {
        at /= c;
        const auto e = cur.stat(c);
        if (!e) return "";
        if (e->type == S_IFLNK) return toWindowsOrHost(at);
        if (e->type != S_IFDIR) return "";
        cur = cur.openChild(c);
        if (!cur.isOpen()) return "";
    }
    return "";
}

}  // namespace plat
