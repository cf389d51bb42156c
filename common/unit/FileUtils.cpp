#include "FileUtils.h"

#include <sys/stat.h>

#include <vector>

#include "platform/FileSystem.h"
#include "platform/NoFollow.h"
#include "platform/TreeWalk.h"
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

// Deletes what dir holds. Subdirectories are opened without following links, so a directory
// swapped for a link meanwhile is never entered (the link itself goes); a mount point is never
// entered and stays. Everything: hidden entries and names no Windows folder can hold go too.
bool deleteContents(const plat::DirHandle& dir, bool DeleteRoot, bool Everything) {
    bool result = true;
    plat::TreeVisitor visitor;
    visitor.entry = [&](const plat::DirHandle& at, const plat::DirHandle::Entry& e) {
        if (!Everything) {
            // A name no Windows folder can hold is never skipped silently: it stays, and so the
            // result tells that something was left.
            if (!plat::isValidWindowsName(e.name)) {
                result = false;
                return false;
            }
            if (e.name[0] == '.') return false;  // left alone, so the directories above it stay
        }
        if (e.type == S_IFDIR) return true;  // every subtree is tried, also after a failure
        // A file (read-only or not), a link or a special file: it goes as itself.
        if (!at.unlinkFile(e.name)) result = false;
        return false;
    };
    visitor.notEntered = [&](const plat::DirHandle& at, const plat::DirHandle::Entry& e, plat::NotEntered why) {
        if (why == plat::NotEntered::Link && at.unlinkFile(e.name)) return;
        result = false;  // a mount point, or a folder that cannot be read, stays
    };
    visitor.left = [&](const plat::DirHandle& at, const plat::DirHandle::Entry& e) {
        if (DeleteRoot && !at.removeDirectory(e.name)) result = false;
    };
    if (!plat::walkTree(dir, visitor, true)) result = false;
    return result;
}

}  // namespace

bool fDeleteDir(const std::string& Path, bool DeleteRoot, bool Everything) {
    const auto host = plat::toHost(Path);
    if (!host) return false;
    if (plat::isLink(Path)) {
        // The link is what lies here; what it points at is not ours to delete.
        return DeleteRoot && !isWholeDrive(Path) && plat::deleteFile(Path);
    }
    if (!fDirExists(Path)) return false;
    if (plat::borderOf(Path) == plat::Border::MountPoint) return false;  // another file system's, not ours
    const plat::DirHandle dir = plat::isBelowDataRoot(*host) ? plat::openDirectoryForWrite(*host, false)
                                                             : plat::DirHandle::openHost(*host, false);
    if (!dir.isOpen()) return false;
    bool result = deleteContents(dir, DeleteRoot, Everything);
    if (DeleteRoot && result && !isWholeDrive(Path)) {
        if (!plat::removeEmptyDirectory(Path)) result = false;
    }
    return result;
}
