#include "platform/FileDoor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/FileOwnership.h"
#include "platform/NoFollow.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace plat::door {

namespace {

thread_local std::string tRefusal;
thread_local const std::string* tWritable = nullptr;  // see WritableFileScope

struct ReadOnlyTrees {
    std::mutex lock;
    std::vector<std::string> dirs;  // canonical, without a trailing slash
};

ReadOnlyTrees& readOnlyTrees() {
    static ReadOnlyTrees t;
    return t;
}

std::string shown(std::string_view host) {
    const std::string w = toWindows(fs::path(host));
    return w.empty() ? std::string(host) : w;
}

void refuse(std::string text, int error) {
    tRefusal = std::move(text);
    errno = error;
}

bool writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0; }

// The files of the one table a WritableFileScope of this thread names, and their journals.
bool writableHere(std::string_view path) {
    if (!tWritable || tWritable->empty()) return false;
    if (!path.starts_with(*tWritable)) return false;
    const std::string_view rest = path.substr(tWritable->size());
    return rest.starts_with(".") && rest.find('/') == std::string_view::npos;
}

// No words for this refusal: SQLite opens the file read-only instead, and what cannot be done
// then (a journal to roll back, a write) is said by the failure that follows.
bool mayWrite(std::string_view path) {
    if (!inReadOnlyTree(std::string(path)) || writableHere(path)) return true;
    errno = EACCES;
    return false;
}

// The folder of a path and the name in it.
struct Split {
    fs::path dir;
    std::string name;
};

Split split(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {fs::path("."), std::string(path)};
    return {fs::path(std::string(path.substr(0, slash == 0 ? 1 : slash))), std::string(path.substr(slash + 1))};
}

// The folder, reached as the border rules say; errno and the refusal set when it cannot be.
DirHandle folderOf(const fs::path& dir, bool& belowRoot) {
    belowRoot = isBelowDataRoot(dir / "x");
    if (!belowRoot) return DirHandle::openHost(dir, true);
    clearLastFileError();
    DirHandle h = openDirectoryForWrite(dir, false);
    if (!h.isOpen()) {
        const int saved = errno;
        const std::string why = lastFileError();
        if (!why.empty()) refuse(why, ELOOP);
        else errno = saved;
    }
    return h;
}

// The name looked at without following it: a regular file, or a folder when allowed; an absent
// name passes (errno ENOENT) for the caller to decide.
bool acceptableEntry(const DirHandle& folder, const std::string& name, std::string_view path, bool folderAllowed,
                     bool& exists) {
    struct stat st {};
    exists = ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) return errno == ENOENT;
    if (S_ISREG(st.st_mode) || (folderAllowed && S_ISDIR(st.st_mode))) return true;
    if (S_ISLNK(st.st_mode)) refuse("súbor " + shown(path) + " je symbolický odkaz", ELOOP);
    else if (S_ISDIR(st.st_mode)) refuse("súbor " + shown(path) + " je priečinok", EISDIR);
    else refuse("súbor " + shown(path) + " nie je obyčajný súbor", ENXIO);
    return false;
}

bool endsWith(const std::string& name, std::string_view tail) {
    return name.size() >= tail.size() && std::string_view(name).substr(name.size() - tail.size()) == tail;
}

// Files whose owner and mode SQLite takes from their main file (run as root, the owner too).
bool givenByEngine(const std::string& name) { return endsWith(name, "-journal") || endsWith(name, "-wal"); }

}  // namespace

int open(const char* hostPath, int flags, mode_t mode) {
    const std::string_view path(hostPath);
    if (writes(flags) && !mayWrite(path)) return -1;
    const Split s = split(path);
    bool belowRoot = false;
    const DirHandle folder = folderOf(s.dir, belowRoot);
    if (!folder.isOpen()) return -1;
    // SQLite opens a folder only to sync it, for reading and without O_NOFOLLOW; every file it
    // opens with O_NOFOLLOW.
    const bool folderAllowed = !writes(flags) && !(flags & O_NOFOLLOW);
    bool exists = false;
    if (!acceptableEntry(folder, s.name, path, folderAllowed, exists)) return -1;
    if (!exists && !(flags & O_CREAT)) return -1;  // errno ENOENT
    const int fd = ::openat(folder.fd(), s.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == ELOOP) refuse("súbor " + shown(path) + " je symbolický odkaz", ELOOP);
        return -1;
    }
    // What was opened, not what was looked at a moment before: the name may have been replaced.
    struct stat got {
    }, dirSt{};
    const bool statted = ::fstat(fd, &got) == 0;
    if (!statted || !(S_ISREG(got.st_mode) || (folderAllowed && S_ISDIR(got.st_mode)))) {
        ::close(fd);
        refuse("súbor " + shown(path) + " nie je obyčajný súbor", ENXIO);
        return -1;
    }
    if (belowRoot && S_ISREG(got.st_mode) && ::fstat(folder.fd(), &dirSt) == 0 && dirSt.st_dev != got.st_dev) {
        ::close(fd);
        refuse("súbor " + shown(path) + " leží na inom súborovom systéme ako jeho priečinok", EXDEV);
        return -1;
    }
    // A file made here takes its owner and mode as every new file of the data does; a rollback
    // journal or write-ahead log SQLite gives those of its main file itself.
    if (!exists && (flags & O_CREAT) && S_ISREG(got.st_mode) && got.st_size == 0 && !givenByEngine(s.name)) {
        const auto own = ownership::forNew(folder.fd(), fs::path(std::string(path)), false);
        if (own && !ownership::apply(fd, *own)) {
            const int saved = errno;
            ::close(fd);
            ::unlinkat(folder.fd(), s.name.c_str(), 0);
            errno = saved;
            return -1;
        }
    }
    return fd;
}

int unlink(const char* hostPath) {
    const std::string_view path(hostPath);
    if (!mayWrite(path)) return -1;
    const Split s = split(path);
    bool belowRoot = false;
    const DirHandle folder = folderOf(s.dir, belowRoot);
    if (!folder.isOpen()) return -1;
    struct stat st {};
    if (::fstatat(folder.fd(), s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        refuse("súbor " + shown(path) + " nie je obyčajný súbor, nemaže sa", EPERM);
        return -1;
    }
    return ::unlinkat(folder.fd(), s.name.c_str(), 0);
}

int stat(const char* hostPath, struct stat* st) {
    const Split s = split(hostPath);
    bool belowRoot = false;
    const DirHandle folder = folderOf(s.dir, belowRoot);
    if (!folder.isOpen()) return -1;
    return ::fstatat(folder.fd(), s.name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

int access(const char* hostPath, int mode) {
    if ((mode & W_OK) && inReadOnlyTree(hostPath) && !writableHere(hostPath)) {
        errno = EACCES;
        return -1;
    }
    const Split s = split(hostPath);
    bool belowRoot = false;
    const DirHandle folder = folderOf(s.dir, belowRoot);
    if (!folder.isOpen()) return -1;
    return ::faccessat(folder.fd(), s.name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
}

void addReadOnlyTree(const fs::path& hostDir) {
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(hostDir, ec);
    if (ec || canon.empty()) canon = hostDir.lexically_normal();
    std::string dir = canon.string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    ReadOnlyTrees& t = readOnlyTrees();
    std::lock_guard<std::mutex> g(t.lock);
    t.dirs.push_back(std::move(dir));
}

void removeReadOnlyTree(const fs::path& hostDir) {
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(hostDir, ec);
    if (ec || canon.empty()) canon = hostDir.lexically_normal();
    std::string dir = canon.string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    ReadOnlyTrees& t = readOnlyTrees();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.dirs.begin(); it != t.dirs.end(); ++it)
        if (*it == dir) {
            t.dirs.erase(it);
            return;
        }
}

ReadOnlyTree::ReadOnlyTree(const std::string& winDir) {
    if (auto host = toHost(winDir)) {
        host_ = *host;
        addReadOnlyTree(host_);
    }
}
ReadOnlyTree::~ReadOnlyTree() {
    if (!host_.empty()) removeReadOnlyTree(host_);
}

bool inReadOnlyTree(const std::string& hostPath) {
    ReadOnlyTrees& t = readOnlyTrees();
    std::lock_guard<std::mutex> g(t.lock);
    for (const std::string& d : t.dirs)
        if (hostPath.size() > d.size() && hostPath.compare(0, d.size(), d) == 0 &&
            (hostPath[d.size()] == '/' || d == "/"))
            return true;
    return false;
}

WritableFileScope::WritableFileScope(std::string hostBase) : file_(std::move(hostBase)), previous_(tWritable) {
    tWritable = &file_;
}
WritableFileScope::~WritableFileScope() { tWritable = previous_; }

std::string takeRefusal() {
    std::string out = std::move(tRefusal);
    tRefusal.clear();
    return out;
}
void clearRefusal() { tRefusal.clear(); }

}  // namespace plat::door
