#include "platform/LinkFreeWay.h"

#include "platform/CodePage.h"
#include "platform/NoFollow.h"
#include "platform/WinPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace plat {

namespace {

// The folders known to be reached without links, each with a watch on every entry on its way
// (the entry of each component in the folder above it), taken before that entry was looked at.
class PlainFolders {
public:
    static PlainFolders& instance() {
        static PlainFolders p;
        return p;
    }

    // The watches of dir's way when dir is reached without links, else false. The way of the
    // nearest folder above that is known still holds: only the components below it are looked at
    // (a year's folder below its organisation's costs one watch and one look, not one per level).
    bool way(const fs::path& dir, std::vector<NameChangeTicket>& watches) {
        if (!dir.is_absolute()) return false;
        {
            // A folder asked for before by its normal name (every key is one), still as it was.
            std::lock_guard<std::mutex> g(lock_);
            const auto it = known_.find(dir.native());
            if (it != known_.end() && allUnchanged(it->second)) {
                watches = it->second;
                return true;
            }
        }
        const fs::path normal = dir.lexically_normal();
        std::vector<std::string> parts;
        for (const auto& part : normal.relative_path()) {
            if (!part.empty()) parts.push_back(part.string());  // empty: a trailing separator
        }
        std::lock_guard<std::mutex> g(lock_);
        // The longest known prefix whose way is unchanged; what lies below it is looked at anew.
        std::size_t known = parts.size() + 1;
        std::vector<NameChangeTicket> found;
        for (std::size_t n = parts.size(); n > 0 && known > parts.size(); --n) {
            const auto it = known_.find(prefixKey(normal, parts, n));
            if (it == known_.end()) continue;
            if (allUnchanged(it->second)) {
                known = n;
                found = it->second;
            } else {
                known_.erase(it);
            }
        }
        if (known > parts.size()) known = 0;
        bool watchable = true;
        fs::path at = normal.root_path();
        for (std::size_t i = 0; i < known; ++i) at /= parts[i];
        for (std::size_t i = known; i < parts.size(); ++i) {
            NameChangeTicket w = NameChangeTicket::watch(at, foldCaseForNames(parts[i]));  // before looking
            at /= parts[i];
            struct stat st;
            if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
            watchable = watchable && w.valid();
            found.push_back(std::move(w));
            if (watchable && i + 1 < parts.size()) remember(prefixKey(normal, parts, i + 1), found);
        }
        if (!watchable) return true;  // true now, but not kept (and no watches to go by)
        remember(prefixKey(normal, parts, parts.size()), found);
        watches = std::move(found);
        return true;
    }

private:
    static constexpr std::size_t kMaxFolders = 20000;

    // The key of the folder made of the first n components.
    static std::string prefixKey(const fs::path& normal, const std::vector<std::string>& parts, std::size_t n) {
        fs::path p = normal.root_path();
        for (std::size_t i = 0; i < n; ++i) p /= parts[i];
        return p.string();
    }

    void remember(const std::string& key, const std::vector<NameChangeTicket>& way) {
        if (known_.size() >= kMaxFolders) known_.clear();
        known_[key] = way;
    }

    std::mutex lock_;
    std::unordered_map<std::string, std::vector<NameChangeTicket>> known_;
};

bool isLink(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool allUnchanged(const std::vector<NameChangeTicket>& watches) {
    for (std::size_t i = 0; i < watches.size(); ++i)
        if (!(i == 0 ? watches[i].unchanged() : watches[i].unchangedAsLastReported())) return false;
    return true;
}

bool reachedWithoutLinks(const fs::path& hostDir, std::vector<NameChangeTicket>& watches) {
    ChangeCheckScope once;
    watches.clear();
    return PlainFolders::instance().way(hostDir, watches);
}

bool reachedWithoutLinks(const fs::path& hostDir) {
    ChangeCheckScope once;
    std::vector<NameChangeTicket> watches;
    return PlainFolders::instance().way(hostDir, watches);
}

namespace {

// True when p is absolute and lexically normal already (no empty, "." or ".." component and no
// separator at the end), so that lexically_normal would give it back unchanged.
bool isNormalAbsolute(const std::string& p) {
    if (p.size() < 2 || p[0] != '/' || p.back() == '/') return false;
    std::size_t start = 1;
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        const std::size_t n = end - start;
        if (n == 0 || (n == 1 && p[start] == '.') || (n == 2 && p[start] == '.' && p[start + 1] == '.')) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

fs::path canonicalHostPath(const fs::path& host, bool nameIsNoLink) {
    ChangeCheckScope once;
    const fs::path normal = isNormalAbsolute(host.native()) ? host : host.lexically_normal();
    if (normal.is_absolute() && normal.has_filename() && reachedWithoutLinks(normal.parent_path())) {
        // The folders are all real: only the file itself may still lead elsewhere.
        if (nameIsNoLink) return normal;
        struct stat st;
        if (::lstat(normal.c_str(), &st) == 0 ? !S_ISLNK(st.st_mode) : errno == ENOENT) return normal;
    }
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(host, ec);
    return ec ? fs::path() : canon;
}

const std::string& LinkCheck::firstLink(const std::vector<std::string>& winPaths) {
    ChangeCheckScope once;
    if (kept_ && allUnchanged(watches_)) return link_;
    kept_ = false;
    watches_.clear();
    link_.clear();
    bool keep = true;
    for (const std::string& winPath : winPaths) {
        const auto host = toHost(winPath);
        std::vector<NameChangeTicket> way;
        if (host && host->is_absolute() && host->has_filename() &&
            PlainFolders::instance().way(host->parent_path(), way) && !way.empty()) {
            // The folders on the way are real; a watch on the file's own name, then one look.
            NameChangeTicket own =
                NameChangeTicket::watch(host->parent_path(), foldCaseForNames(host->filename().string()));
            if (!isLink(*host) && own.valid()) {
                watches_.insert(watches_.end(), way.begin(), way.end());
                watches_.push_back(std::move(own));
                continue;
            }
        }
        // A link somewhere, or nothing to watch: the walk from the data root answers.
        keep = false;
        link_ = linkOnTheWay(winPath);
        if (!link_.empty()) break;
    }
    kept_ = keep && !watches_.empty();
    if (!kept_) watches_.clear();
    return link_;
}

}  // namespace plat
