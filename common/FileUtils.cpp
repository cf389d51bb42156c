#include "FileUtils.h"

#include "platform/FileSystem.h"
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

}  // namespace

bool fDeleteDir(const std::string& Path, bool DeleteRoot) {
    if (!fDirExists(Path)) return false;
    bool result = true;
    const std::string dir = fIncludeBackslash(Path);
    bool listed = false;
    for (const auto& e : plat::listDirectory(dir, &listed)) {
        if (e.name[0] == '.') continue;  // left alone, so the directories above it stay
        const std::string entry = dir + e.name;
        if (e.isDirectory) {
            // Every subtree is tried, also after a failure.
            result = fDeleteDir(entry, DeleteRoot) && result;
        } else {
            // A file, or a link deleted as itself (its target is never touched).
            if (e.isReadOnly) plat::clearReadOnly(entry);
            if (!plat::deleteFile(entry)) result = false;
        }
    }
    // A directory that could not be read was not emptied: that is no success.
    if (!listed) result = false;
    if (DeleteRoot && result && !isWholeDrive(Path)) {
        if (!plat::removeEmptyDirectory(Path)) result = false;
    }
    return result;
}
