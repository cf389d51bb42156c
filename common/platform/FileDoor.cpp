#include "platform/FileDoor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/FileOwnership.h"
#include "platform/NoFollow.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace plat::door {

namespace {

// A refusal is kept as the file and the words about it; its text is made when it is taken, so
// that no path is mapped (WinPath's lock) while a kept folder's lock is held.
struct Refusal {
    std::string text;             // a ready text, or
    std::string path;             // the file (host form) and
    const char* words = nullptr;  // what is wrong with it
};
thread_local Refusal tRefusal;
thread_local const std::string* tWritable = nullptr;  // see WritableFileScope

struct ReadOnlyTrees {
    std::mutex lock;
    std::vector<std::string> dirs;  // canonical, without a trailing slash
};

ReadOnlyTrees& readOnlyTrees() {
    static ReadOnlyTrees t;
    return t;
}

void refuse(std::string text, int error) {
    tRefusal = Refusal{std::move(text), {}, nullptr};
    errno = error;
}

void refuse(std::string_view path, const char* words, int error) {
    tRefusal = Refusal{{}, std::string(path), words};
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

// The folder of a path and the name in it, as views of the path.
struct Split {
    std::string_view dir;
    std::string name;  // NUL-terminated for the *at calls
};

Split split(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    return {path.substr(0, slash == 0 ? 1 : slash), std::string(path.substr(slash + 1))};
}

// Runs use(folderFd, belowRoot) in the folder reached as the border rules say (a folder below the
// data root kept open is lent, not copied); -1 with errno and the refusal set when it cannot be.
template <class Use>
int inFolder(std::string_view dir, Use&& use) {
    struct Call {
        Use& use;
        bool belowRoot = false;
    } call{use};
    clearLastFileError();
    const int result = withFolderForWrite(
        dir,
        [](int fd, void* context) {
            auto* c = static_cast<Call*>(context);
            return c->use(fd, c->belowRoot);
        },
        &call, &call.belowRoot);
    if (result < 0 && !lastFileError().empty()) refuse(lastFileError(), ELOOP);
    return result;
}

// A file this open made, and its folder as it was then: its owner and mode are given once the
// kept folder is no longer lent (the rules look up paths, which takes other locks).
struct Made {
    bool file = false;
    struct stat folder {};
};

// The name opened without following it and without blocking (a FIFO opens at once, a device
// never becomes the controlling terminal), then looked at: only a regular file is kept, or a folder
// where allowed.
int openIn(int folder, bool belowRoot, std::optional<dev_t> rootDevice, const std::string& name, std::string_view path,
           int flags, mode_t mode, Made& made) {
    // SQLite opens a folder only to sync it, for reading and without O_NOFOLLOW; every file it
    // opens with O_NOFOLLOW.
    const bool folderAllowed = !writes(flags) && !(flags & O_NOFOLLOW);
    const int always = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    if ((flags & O_CREAT) && !(flags & O_EXCL)) {
        // Made here or there before: the exclusive create tells which.
        fd = ::openat(folder, name.c_str(), flags | O_EXCL | always, mode);
        made.file = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::openat(folder, name.c_str(), (flags & ~O_CREAT) | always, mode);
    } else {
        fd = ::openat(folder, name.c_str(), flags | always, mode);
        made.file = fd >= 0 && (flags & O_CREAT);
    }
    if (fd < 0) {
        if (errno == ELOOP) refuse(path, "je symbolický odkaz", ELOOP);
        else if (errno == EISDIR) refuse(path, "je priečinok", EISDIR);
        else if (errno == ENXIO) refuse(path, "nie je obyčajný súbor", ENXIO);
        return -1;
    }
    struct stat got {};
    const bool statted = ::fstat(fd, &got) == 0;
    if (!statted || !(S_ISREG(got.st_mode) || (folderAllowed && S_ISDIR(got.st_mode)))) {
        ::close(fd);
        if (statted && S_ISDIR(got.st_mode)) refuse(path, "je priečinok", EISDIR);
        else refuse(path, "nie je obyčajný súbor", ENXIO);
        return -1;
    }
    if (belowRoot && S_ISREG(got.st_mode) && got.st_dev != rootDevice.value_or(got.st_dev)) {
        ::close(fd);
        if (made.file) ::unlinkat(folder, name.c_str(), 0);
        refuse(path, "leží na inom súborovom systéme ako údaje", EXDEV);
        return -1;
    }
    if (made.file && ::fstat(folder, &made.folder) != 0) made.file = false;
    return fd;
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
    // Read before a kept folder is lent: the data root's lock is never taken inside that one's.
    const std::optional<dev_t> rootDevice = dataRootDevice();
    Made made;
    const int fd = inFolder(s.dir, [&](int folder, bool belowRoot) {
        return openIn(folder, belowRoot, rootDevice, s.name, path, flags, mode, made);
    });
    // A file made here takes its owner and mode as every new file of the data does; a rollback
    // journal or write-ahead log SQLite gives those of its main file itself.
    if (fd >= 0 && made.file && !givenByEngine(s.name)) {
        const auto own = ownership::forNew(made.folder, fs::path(std::string(path)), false);
        if (own && !ownership::apply(fd, *own)) {
            const int saved = errno;
            ::close(fd);
            unlink(hostPath);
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
    return inFolder(s.dir, [&](int folder, bool) {
        struct stat st {};
        if (::fstatat(folder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (!S_ISREG(st.st_mode)) {
            refuse(path, "nie je obyčajný súbor, nemaže sa", EPERM);
            return -1;
        }
        return ::unlinkat(folder, s.name.c_str(), 0);
    });
}

int stat(const char* hostPath, struct stat* st) {
    const Split s = split(hostPath);
    return inFolder(s.dir,
                    [&](int folder, bool) { return ::fstatat(folder, s.name.c_str(), st, AT_SYMLINK_NOFOLLOW); });
}

int access(const char* hostPath, int mode) {
    if ((mode & W_OK) && inReadOnlyTree(hostPath) && !writableHere(hostPath)) {
        errno = EACCES;
        return -1;
    }
    const Split s = split(hostPath);
    return inFolder(s.dir,
                    [&](int folder, bool) { return ::faccessat(folder, s.name.c_str(), mode, AT_SYMLINK_NOFOLLOW); });
}

namespace {

// A tree's folder as the trees are kept: canonical where it can be made, no trailing slash.
std::string treeKey(const fs::path& hostDir) {
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(hostDir, ec);
    if (ec || canon.empty()) canon = hostDir.lexically_normal();
    std::string dir = canon.string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

void addReadOnlyTree(const fs::path& hostDir) {
    std::string dir = treeKey(hostDir);
    ReadOnlyTrees& t = readOnlyTrees();
    std::lock_guard<std::mutex> g(t.lock);
    t.dirs.push_back(std::move(dir));
}

void removeReadOnlyTree(const fs::path& hostDir) {
    const std::string dir = treeKey(hostDir);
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
    Refusal r = std::move(tRefusal);
    tRefusal = {};
    if (r.words) return "súbor " + toWindowsOrHost(r.path) + " " + r.words;
    return r.text;
}
void clearRefusal() { tRefusal = {}; }

}  // namespace plat::door
