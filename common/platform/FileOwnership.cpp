/*
 * Decides which owner, group and mode a new file or folder should get, and sets them through a
 * descriptor. forNew tries three sources in turn: the entry's counterpart in a registered old
 * tree, the source of a copy out of such a tree, and the containing folder; an empty result means
 * there is nothing to apply. CounterpartTree objects register pairs of new and old folders for as
 * long as they live, in one list guarded by its own lock.
 */
#include "platform/FileOwnership.h"

#include "platform/FaultInjection.h"
#include "platform/NoFollow.h"
#include "platform/WinPath.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace plat::ownership {

namespace {

struct Tree {
    fs::path newHost;  // lexically normal
    fs::path oldHost;
    // Kept in Windows form, because counterpart appends names to it and leaves the mapping to
    // toHost.
    std::string oldWin;
};

struct Trees {
    std::mutex lock;
    std::vector<Tree> trees;
};

Trees& trees() {
    static Trees t;
    return t;
}

// Drops a trailing slash, so "/d/new/" and "/d/new" compare equal; the root itself stays as it is.
fs::path normal(fs::path p) {
    p = p.lexically_normal();
    if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

// The part of path below dir ("" for dir itself); nothing when path does not lie in dir.
std::optional<std::vector<std::string>> below(const fs::path& dir, const fs::path& path) {
    // For dir /d/new, the path /d/new/a/b gives {a, b}, while /d/newer/x gives "../newer/x" and so
    // counts as outside. The dir itself gives ".", which leaves an empty list.
    const fs::path rel = normal(path).lexically_relative(dir);
    if (rel.empty()) return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& part : rel) {
        const std::string s = part.string();
        if (s == "..") return std::nullopt;
        if (s.empty() || s == ".") continue;
        parts.push_back(s);
    }
    return parts;
}

bool sameKind(const struct stat& st, bool folder) { return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode); }

// The counterpart in the old version of the entry at hostPath, found as the programs find names
// (without regard to letter case) and looked at without following a link.
std::optional<Ownership> counterpart(const fs::path& hostPath, bool folder) {
    std::string oldWin;
    {
        Trees& t = trees();
        std::lock_guard<std::mutex> g(t.lock);
        // The first registered tree that contains the path decides, even if a later one also
        // contains it.
        for (const Tree& tree : t.trees) {
            const auto parts = below(tree.newHost, hostPath);
            if (!parts) continue;
            oldWin = tree.oldWin;
            for (const std::string& p : *parts) oldWin += "\\" + p;
            break;
        }
    }
    if (oldWin.empty()) return std::nullopt;
    // Mapped after the block above has released the trees' lock, so that no path lookup runs while
    // it is held.
    const auto host = toHost(oldWin);
    struct stat st;
    if (!host || ::lstat(host->c_str(), &st) != 0 || !sameKind(st, folder)) return std::nullopt;
    return of(st);
}

bool inOldTree(const fs::path& hostPath) {
    Trees& t = trees();
    std::lock_guard<std::mutex> g(t.lock);
    for (const Tree& tree : t.trees)
        if (below(tree.oldHost, hostPath)) return true;
    return false;
}

bool inNewTree(const fs::path& hostPath) {
    Trees& t = trees();
    std::lock_guard<std::mutex> g(t.lock);
    for (const Tree& tree : t.trees)
        if (below(tree.newHost, hostPath)) return true;
    return false;
}

bool isMember(gid_t gid) {
    // Tested separately because getgroups need not list the effective group.
    if (gid == ::getegid()) return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == gid) return true;
    return false;
}

}  // namespace

Ownership of(const struct stat& st) { return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)}; }

Ownership inheritedFrom(const struct stat& folderSt, bool folder) {
    const mode_t bits = folderSt.st_mode & 07777;
    // A file is no program: no execute bits; setgid of a folder means something else on a file.
    return {folderSt.st_uid, folderSt.st_gid, folder ? bits : static_cast<mode_t>(bits & 0666)};
}

std::optional<Ownership> forNew(const struct stat& folderSt, const fs::path& hostPath, bool folder,
                                const CopySource* copiedFrom) {
    if (auto o = counterpart(hostPath, folder)) return o;
    // A copy from anywhere else does not keep its source's ownership and goes on to the folder
    // rule.
    if (copiedFrom && inOldTree(copiedFrom->host)) return of(copiedFrom->st);
    if (!isBelowDataRoot(hostPath) && !inNewTree(hostPath)) return std::nullopt;
    if (!S_ISDIR(folderSt.st_mode)) return std::nullopt;
    return inheritedFrom(folderSt, folder);
}

std::optional<Ownership> forNew(int dirFd, const fs::path& hostPath, bool folder, const CopySource* copiedFrom) {
    struct stat st {};
    // A failed fstat leaves mode 0, which is not a folder, so only the last rule drops out; the
    // first two do not use the folder's data.
    if (::fstat(dirFd, &st) != 0) st.st_mode = 0;
    return forNew(st, hostPath, folder, copiedFrom);
}

bool isUnsupported(int error) { return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

// Returns true also where the change is not supported or not permitted, leaving the entry as it
// was; other failures return false. Owner comes before mode, since chown may clear setuid and
// setgid, which the later fchmod then restores.
bool apply(int fd, const Ownership& o) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    const bool root = ::geteuid() == 0;
    // An id of -1 tells fchown to leave that part unchanged. Only root may give a file away, so
    // for others the owner is left alone.
    uid_t uid = root ? o.uid : static_cast<uid_t>(-1);
    gid_t gid = o.gid;
    if (uid == st.st_uid) uid = static_cast<uid_t>(-1);
    // Another user may give a file only a group he belongs to: the kernel would refuse the rest.
    if (gid == st.st_gid || (!root && gid != static_cast<gid_t>(-1) && !isMember(gid))) gid = static_cast<gid_t>(-1);
    bool owned = true;
    if ((uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) && faults::fchown(fd, uid, gid) != 0) {
        if (!isUnsupported(errno)) return false;
        // Nothing was changed, so the first fstat still holds for the mode test below.
        owned = false;
    }
    // A change of owner may have cleared setgid: the mode is looked at again.
    if (owned && ::fstat(fd, &st) != 0) return false;
    if ((st.st_mode & 07777) == o.mode) return true;
    if (faults::fchmod(fd, o.mode) != 0 && !isUnsupported(errno)) return false;
    return true;
}

CounterpartTree::CounterpartTree(const std::string& newWinDir, const std::string& oldWinDir) {
    const auto newHost = toHost(newWinDir);
    const auto oldHost = toHost(oldWinDir);
    // If either folder cannot be mapped, nothing is registered and newHost_ stays empty, which
    // tells the destructor there is nothing to remove.
    if (!newHost || !oldHost) return;
    newHost_ = normal(*newHost);
    Trees& t = trees();
    std::lock_guard<std::mutex> g(t.lock);
    t.trees.push_back({newHost_, normal(*oldHost), oldWinDir});
}

CounterpartTree::~CounterpartTree() {
    if (newHost_.empty()) return;
    Trees& t = trees();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.trees.begin(); it != t.trees.end(); ++it) {
        if (it->newHost == newHost_) {
            // Takes out one entry only, so another object registered for the same new folder still
            // has an entry.
            t.trees.erase(it);
            return;
        }
    }
}

}  // namespace plat::ownership
