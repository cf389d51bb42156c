// Looks at whole data trees: emptiness, leftovers of killed copies, names Windows could not
// hold side by side, paths the system cannot handle. Never follows a link.
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/NoFollow.h"
#include "platform/TreeWalk.h"
#include "platform/WinPath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <map>

namespace fs = std::filesystem;

namespace plat {

namespace {

// Only empty files and folders below dir; a link, a special file or a mount point is not empty.
bool holdsOnlyEmpty(const DirHandle& dir) {
    bool empty = true;
    TreeVisitor visitor;
    visitor.entry = [&](const DirHandle&, const DirHandle::Entry& e) {
        switch (e.type) {
        case S_IFREG: empty = empty && e.size == 0; return false;
        case S_IFDIR: return e.name[0] != '.';  // not looked into, as the size count does not
        default: empty = false; return false;   // a link, FIFO, socket or device
        }
    };
    visitor.notEntered = [&](const DirHandle&, const DirHandle::Entry&, NotEntered) { empty = false; };
    visitor.stop = [&] { return !empty; };
    return walkTree(dir, visitor) && empty;
}

int removeTemporariesIn(const DirHandle& dir, bool recursive, const std::string& ofFile) {
    int removed = 0;
    TreeVisitor visitor;
    visitor.entry = [&](const DirHandle& at, const DirHandle::Entry& e) {
        // "<file>.~tmp" and six characters.
        const bool ofThatFile =
            ofFile.empty() || (e.name.size() == ofFile.size() + 11 && e.name.compare(0, ofFile.size(), ofFile) == 0);
        if (e.type == S_IFREG && isLeftoverTemporaryName(e.name) && ofThatFile) {
            if (at.unlinkFile(e.name)) ++removed;
            return false;
        }
        return recursive && e.type == S_IFDIR && e.name[0] != '.';
    };
    // The kinds alone: no look at every file of the tree.
    walkTree(dir, visitor, true);
    return removed;
}

bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool isEmptyTree(const std::string& winPath) {
    const auto host = toHost(winPath);
    if (!host) return true;
    struct stat st;
    if (::lstat(host->c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;  // a link, or something that is no folder
    const DirHandle dir = DirHandle::openHost(*host, false);
    return dir.isOpen() && holdsOnlyEmpty(dir);
}

bool isLeftoverTemporaryName(const std::string& name) {
    static const std::string kMark = ".~tmp";
    constexpr std::size_t kSuffix = 6;
    if (name.size() <= kMark.size() + kSuffix) return false;
    const std::size_t at = name.size() - kSuffix - kMark.size();
    if (name.compare(at, kMark.size(), kMark) != 0) return false;
    for (std::size_t i = name.size() - kSuffix; i < name.size(); ++i) {
        if (!isAlnum(name[i])) return false;
    }
    return true;
}

int removeLeftoverTemporaries(const std::string& winDir, bool recursive, const std::string& ofFile) {
    const auto host = winDir.empty() ? std::optional<fs::path>(fs::path(".")) : toHost(winDir);
    if (!host) return 0;
    const DirHandle dir = openDirectoryForWrite(*host, false);
    return dir.isOpen() ? removeTemporariesIn(dir, recursive, ofFile) : 0;
}

std::vector<std::vector<std::string>> caseTwinGroups(const std::vector<std::string>& names) {
    std::map<std::string, std::vector<std::string>> byFolded;
    for (const auto& n : names) byFolded[foldCaseForNames(n)].push_back(n);
    std::vector<std::vector<std::string>> out;
    for (auto& [folded, group] : byFolded) {
        if (group.size() < 2) continue;
        std::sort(group.begin(), group.end());
        out.push_back(std::move(group));
    }
    return out;
}

PathProblem pathProblem(const std::string& winPath) {
    if (winPath.size() >= 2 && (winPath[0] == '\\' || winPath[0] == '/') && (winPath[1] == '\\' || winPath[1] == '/'))
        return PathProblem::None;  // a network path: not found here, not broken
    std::size_t start = winPath.size() >= 2 && winPath[1] == ':' ? 2 : 0;
    if (start == 2 && !std::isalpha(static_cast<unsigned char>(winPath[0]))) return PathProblem::Invalid;
    std::size_t total = 0;
    while (start <= winPath.size()) {
        std::size_t end = winPath.find_first_of("\\/", start);
        if (end == std::string::npos) end = winPath.size();
        const std::string comp = winPath.substr(start, end - start);
        start = end + 1;
        if (comp.empty() || comp == "." || comp == "..") continue;
        if (!isValidWindowsName(comp)) return PathProblem::Invalid;
        if (comp.size() > NAME_MAX) return PathProblem::TooLong;
        total += comp.size() + 1;
    }
    if (total >= PATH_MAX) return PathProblem::TooLong;
    if (const auto host = toHost(winPath); host && host->native().size() >= PATH_MAX) return PathProblem::TooLong;
    return PathProblem::None;
}

std::string pathProblemText(PathProblem problem) {
    switch (problem) {
    case PathProblem::Invalid: return "nie je platná cesta";
    case PathProblem::TooLong: return "je príliš dlhá cesta";
    case PathProblem::None: break;
    }
    return "";
}

}  // namespace plat
