#include "FileUtils.h"

#include <sys/stat.h>

#include <vector>

#include "platform/FileSystem.h"
#include "platform/NoFollow.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

namespace {

// "X:" and "X:\" name a whole drive, which is never removed.
bool isWholeDrive(const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return false;
    for (std::size_t i = 2; i < path.size(); ++i) {
        if (path[i] != '\\' && path[i] != '/') return false;
    }
    return true;
}

// Deletes what dir holds; subdirectories are opened without following links, so a directory
// swapped for a link meanwhile is never entered (the link itself goes).
bool deleteContents(const plat::DirHandle& dir, bool DeleteRoot) {
    std::vector<plat::DirHandle::Entry> entries;
    if (!dir.list(entries)) return false;  // not read, so not emptied
    bool result = true;
    for (const auto& e : entries) {
        if (e.type == 0) continue;  // vanished meanwhile
        // A name no Windows folder can hold is never skipped silently: it stays, and so the
        // result tells that something was left.
        if (!plat::isValidWindowsName(e.name)) {
            result = false;
            continue;
        }
        if (e.name[0] == '.') continue;  // left alone, so the directories above it stay
        if (e.type == S_IFDIR) {
            bool isLink = false;
            const plat::DirHandle sub = dir.openChild(e.name, &isLink);
            bool ok;
            if (sub.isOpen()) {
                // Every subtree is tried, also after a failure.
                ok = deleteContents(sub, DeleteRoot);
                if (ok && DeleteRoot) ok = dir.removeDirectory(e.name);
            } else {
                ok = isLink && dir.unlinkFile(e.name);
            }
            result = ok && result;
        } else {
            // A file (read-only or not), a link or a special file: it goes as itself.
            if (!dir.unlinkFile(e.name)) result = false;
        }
    }
    return result;
}

}  // namespace

bool fDeleteDir(const std::string& Path, bool DeleteRoot) {
    const auto host = plat::toHost(Path);
    if (!host) return false;
    if (plat::isLink(Path)) {
        // The link is what lies here; what it points at is not ours to delete.
        return DeleteRoot && !isWholeDrive(Path) && plat::deleteFile(Path);
    }
    if (!fDirExists(Path)) return false;
    const plat::DirHandle dir = plat::isBelowDataRoot(*host) ? plat::openDirectoryForWrite(*host, false)
                                                             : plat::DirHandle::openHost(*host, false);
    if (!dir.isOpen()) return false;
    bool result = deleteContents(dir, DeleteRoot);
    if (DeleteRoot && result && !isWholeDrive(Path)) {
        if (!plat::removeEmptyDirectory(Path)) result = false;
    }
    return result;
}
