#include "platform/WinPath.h"

#include "platform/Blanks.h"
#include "platform/ChangeWatch.h"
#include "platform/CodePage.h"
#include "platform/LinkFreeWay.h"
#include "platform/NoFollow.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace plat {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDriveLetter(const std::string& s) {
    return s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
}

std::vector<std::string> splitComponents(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (isSeparator(c)) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// "/a/b/" and "/a/./b" -> "/a/b"; "/" stays.
fs::path normalHostPath(const fs::path& p) {
    fs::path n = p.lexically_normal();
    if (n.has_relative_path() && n.filename().empty()) n = n.parent_path();
    return n;
}

// Every path mapping needs the table; it is parsed again only when the variable's text changes.
std::shared_ptr<const std::map<char, fs::path>> currentDriveTable() {
    static std::mutex lock;
    static std::optional<std::string> parsedFrom;
    static std::shared_ptr<const std::map<char, fs::path>> parsed;
    static fs::path parsedFolder;
    const char* v = std::getenv("UCTO_DRIVES");
    const std::optional<std::string> text = v ? std::optional<std::string>(v) : std::nullopt;
    const fs::path folder = programFolderHostPath();
    std::lock_guard<std::mutex> g(lock);
    if (!parsed || parsedFrom != text || parsedFolder != folder) {
        // The program as if it lay in its program folder, which UCTO_INSTALLATION may name.
        parsed = std::make_shared<const std::map<char, fs::path>>(
            driveTable(text, folder.empty() ? fs::path() : folder / executableHostPath().filename()));
        parsedFrom = text;
        parsedFolder = folder;
    }
    return parsed;
}

// The entry of dir that names comp: the exact name when it exists (its lstat in exact), else
// the first (in byte order) whose letter case differs only; empty when there is none.
std::string findComponent(const fs::path& dir, const std::string& comp, std::optional<struct stat>& exact) {
    struct stat st;
    if (::lstat((dir / comp).c_str(), &st) == 0) {
        exact = st;
        return comp;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    const std::string wanted = foldCaseForNames(comp);
    std::string best;
    readDirectoryEntries(fd, [&](const char* rawName, unsigned char) {
        const std::string name = rawName;
        if (isValidWindowsName(name) && foldCaseForNames(name) == wanted && (best.empty() || name < best)) best = name;
        return true;
    });
    ::close(fd);
    return best;
}

// Which entry answers to a name in a directory, remembered while the directory is watched and
// no entry of that name (in any letter case) was created, deleted or renamed there. Paths are
// mapped on every file access; looking each component up again cost a stat per component.
// Only the mapping is cached: what is then done with the path (no-follow walks for writes,
// SQLite's own checks) looks at the file system itself.
class ResolvedNames {
public:
    static ResolvedNames& instance() {
        static ResolvedNames r;
        return r;
    }

    // firstInWalk: the first component of a path; its check reads the pending change reports,
    // the later ones of the same path use them.
    // exact: the lstat of the name as written, when this looked it up and found it.
    // used: the watch that answers for what was found (invalid when there is none).
    std::string find(const fs::path& dir, const std::string& comp, bool firstInWalk, std::optional<struct stat>& exact,
                     NameChangeTicket& used) {
        std::lock_guard<std::mutex> g(lock_);
        const std::string key = dir.string();
        auto d = dirs_.find(key);
        if (d != dirs_.end()) {
            const auto e = d->second.find(comp);
            if (e != d->second.end()) {
                const bool fresh =
                    firstInWalk ? e->second.watch.unchanged() : e->second.watch.unchangedAsLastReported();
                if (fresh) {
                    used = e->second.watch;
                    return e->second.found;
                }
                // A folder below may now be another one: forget what was found beneath.
                forgetBelow(key);
                d->second.erase(e);
            }
        }
        NameChangeTicket watch = NameChangeTicket::watch(dir, foldCaseForNames(comp));  // before looking
        std::string found = findComponent(dir, comp, exact);
        used = watch;
        if (watch.valid()) {
            if (++entries_ > kMaxEntries) {
                dirs_.clear();
                entries_ = 1;
            }
            dirs_[key][comp] = Entry{found, watch};
        }
        return found;
    }

    // Names a listing found in dir, each answering for itself.
    void remember(const fs::path& dir, const std::vector<std::string>& names, std::vector<NameChangeTicket>& watches) {
        std::lock_guard<std::mutex> g(lock_);
        if (entries_ + names.size() > kMaxEntries) {
            dirs_.clear();
            entries_ = 0;
        }
        auto& known = dirs_[dir.string()];
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (known.insert_or_assign(names[i], Entry{names[i], watches[i]}).second) ++entries_;
        }
    }

    // What a walk found for a text: the whole path, or the folder part of a path whose every
    // folder was found (a name not mapped before in that folder is then the one to look up).
    enum class Walked { Whole, Folder };

    // While every name on its way stands as it was found: the same answer as a walk over the
    // names, without the walk. way, when given, gets the watches of that way.
    std::optional<fs::path> known(Walked kind, const std::string& key, std::vector<NameChangeTicket>* way = nullptr) {
        std::lock_guard<std::mutex> g(lock_);
        auto& map = kind == Walked::Whole ? paths_ : folders_;
        const auto it = map.find(key);
        if (it == map.end()) return std::nullopt;
        if (allUnchanged(it->second.way)) {
            if (way) *way = it->second.way;
            return it->second.host;
        }
        map.erase(it);
        return std::nullopt;
    }

    void remember(Walked kind, const std::string& key, const fs::path& host, std::vector<NameChangeTicket> way) {
        std::lock_guard<std::mutex> g(lock_);
        auto& map = kind == Walked::Whole ? paths_ : folders_;
        if (map.size() >= kMaxPaths) map.clear();
        map.insert_or_assign(key, KnownPath{host, std::move(way)});
    }

private:
    struct Entry {
        std::string found;  // "" when there was none
        NameChangeTicket watch;
    };
    struct KnownPath {
        fs::path host;
        std::vector<NameChangeTicket> way;  // the watch of each name looked up, in order
    };
    static constexpr std::size_t kMaxEntries = 200000;
    static constexpr std::size_t kMaxPaths = 50000;

    void forgetBelow(const std::string& dir) {
        const std::string prefix = !dir.empty() && dir.back() == '/' ? dir : dir + "/";
        for (auto it = dirs_.lower_bound(prefix);
             it != dirs_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
            it = dirs_.erase(it);
    }

    std::mutex lock_;
    std::map<std::string, std::map<std::string, Entry>> dirs_;
    std::size_t entries_ = 0;
    std::unordered_map<std::string, KnownPath> paths_;    // by where the walk starts and the text walked
    std::unordered_map<std::string, KnownPath> folders_;  // the same, the text up to its last name
};

// Number of leading components of p that equal root's; -1 when root is not a prefix of p.
int prefixLength(const fs::path& p, const fs::path& root) {
    auto pi = p.begin();
    int n = 0;
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi, ++n) {
        if (pi == p.end() || *pi != *ri) return -1;
    }
    return n;
}

}  // namespace

const fs::path& executableHostPath() {
    static const fs::path exe = [] {
        std::error_code ec;
        fs::path p = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::path() : p;
    }();
    return exe;
}

std::map<char, fs::path> driveTable(const std::optional<std::string>& drivesVariable, const fs::path& executable) {
    std::map<char, fs::path> table;
    if (drivesVariable) {
        std::size_t start = 0;
        while (start <= drivesVariable->size()) {
            std::size_t end = drivesVariable->find(';', start);
            if (end == std::string::npos) end = drivesVariable->size();
            const std::string entry = drivesVariable->substr(start, end - start);
            start = end + 1;
            const auto eq = entry.find('=');
            if (eq == std::string::npos) continue;
            std::string key = trimSpacesAndTabs(entry.substr(0, eq));
            if (key.size() == 2 && key[1] == ':') key.resize(1);
            const fs::path root = trimSpacesAndTabs(entry.substr(eq + 1));
            if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) continue;
            if (!root.is_absolute()) continue;
            table[static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])))] = normalHostPath(root);
        }
    } else if (!executable.empty()) {
        // An installed program lies in <C:>/QUARN/MIRTEK: that installation is drive C.
        const fs::path dir = executable.parent_path();
        const fs::path quarn = dir.parent_path();
        if (equalsNoCase(dir.filename().string(), "MIRTEK") && equalsNoCase(quarn.filename().string(), "QUARN")) {
            table['C'] = normalHostPath(quarn.parent_path());
        }
    }
    table.emplace('Z', fs::path("/"));
    return table;
}

void rememberListedNames(const fs::path& hostDir, const std::vector<std::string>& names,
                         const DirectoryEntriesTicket& before) {
    std::vector<std::string> folded;
    folded.reserve(names.size());
    for (const std::string& n : names) folded.push_back(foldCaseForNames(n));
    std::vector<NameChangeTicket> watches;
    if (before.nameTickets(folded, watches)) ResolvedNames::instance().remember(hostDir, names, watches);
}

std::optional<fs::path> toHost(const std::string& winPath) {
    std::optional<struct stat> unused;
    return toHost(winPath, unused);
}

std::optional<fs::path> toHost(const std::string& winPath, std::optional<struct stat>& nameLstat) {
    nameLstat.reset();
    ChangeCheckScope once;  // one read of the change reports for the whole walk
    if (winPath.empty()) return std::nullopt;
    if (winPath.size() >= 2 && isSeparator(winPath[0]) && isSeparator(winPath[1])) return std::nullopt;  // UNC

    fs::path base;     // the host folder the components start from
    std::string rest;  // the components, still as text
    bool relative = false;
    if (hasDriveLetter(winPath) || isSeparator(winPath[0])) {
        char drive;
        if (hasDriveLetter(winPath)) {
            drive = static_cast<char>(std::toupper(static_cast<unsigned char>(winPath[0])));
            rest = winPath.substr(2);
        } else {
            // Rooted on the drive of the current directory.
            std::error_code ec;
            const std::string cwd = toWindows(fs::current_path(ec));
            if (ec || cwd.empty()) return std::nullopt;
            drive = cwd[0];
            rest = winPath;
        }
        const auto table = currentDriveTable();
        const auto it = table->find(drive);
        if (it == table->end()) return std::nullopt;
        base = it->second;
    } else {
        // Relative to the current directory, taken as the host names it (its own folder
        // names need not be Windows names).
        std::error_code ec;
        base = fs::current_path(ec);
        if (ec) return std::nullopt;
        rest = winPath;
        relative = true;
    }

    // What the names of rest were found to be, when nothing on the way changed since.
    std::string pathKey = base.native();
    pathKey += '\0';
    pathKey += rest;
    using Walked = ResolvedNames::Walked;
    if (auto known = ResolvedNames::instance().known(Walked::Whole, pathKey)) return known;

    // A name not mapped before in a folder that was (the next table's file beside the last):
    // the folder as known, while every name on its way stands, and then that one name.
    const std::size_t cut = rest.find_last_of("\\/");
    const bool plainLastName = cut != std::string::npos && cut > 0 && isValidWindowsName(rest.substr(cut + 1));
    const std::string folderKey = plainLastName ? pathKey.substr(0, pathKey.size() - (rest.size() - cut)) : "";
    if (plainLastName) {
        std::vector<NameChangeTicket> way;
        if (auto folder = ResolvedNames::instance().known(Walked::Folder, folderKey, &way)) {
            const std::string last = rest.substr(cut + 1);
            std::optional<struct stat> exact;
            NameChangeTicket used;
            const std::string found = ResolvedNames::instance().find(*folder, last, false, exact, used);
            nameLstat = exact;
            fs::path host = *folder / (found.empty() ? last : found);
            if (used.valid()) {
                way.push_back(used);
                ResolvedNames::instance().remember(Walked::Whole, pathKey, host, std::move(way));
            }
            return host;
        }
    }

    std::vector<std::string> comps;
    for (const std::string& c : splitComponents(rest)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!comps.empty()) comps.pop_back();
            else if (relative) base = base.parent_path();
            // else: ".." of a drive's root is the root
            continue;
        }
        if (!isValidWindowsName(c)) return std::nullopt;
        comps.push_back(c);
    }

    fs::path host = base;
    bool lookUp = true;  // false once a component is missing: the rest is used as written
    bool first = true;
    std::vector<NameChangeTicket> way;
    bool watched = true;
    for (std::size_t i = 0; i < comps.size(); ++i) {
        const std::string& c = comps[i];
        // Every folder found and watched: the folder is known for the names beside this one.
        if (plainLastName && i + 1 == comps.size() && i > 0 && lookUp && watched)
            ResolvedNames::instance().remember(Walked::Folder, folderKey, host, way);
        if (lookUp) {
            std::optional<struct stat> exact;
            NameChangeTicket used;
            const std::string found = ResolvedNames::instance().find(host, c, first, exact, used);
            watched = watched && used.valid();
            way.push_back(used);
            first = false;
            if (i + 1 == comps.size()) nameLstat = exact;
            if (found.empty()) {
                lookUp = false;
                host /= c;
            } else {
                host /= found;
            }
        } else {
            host /= c;
        }
    }
    if (watched && !way.empty()) ResolvedNames::instance().remember(Walked::Whole, pathKey, host, std::move(way));
    return host;
}

std::string toWindows(const fs::path& hostPath) {
    if (hostPath.empty()) return "";
    std::error_code ec;
    fs::path abs = hostPath.is_absolute() ? hostPath : fs::current_path(ec) / hostPath;
    if (ec) return "";
    abs = normalHostPath(abs);
    std::vector<fs::path> candidates{abs};
    fs::path canon = fs::weakly_canonical(abs, ec);
    if (!ec && canon != abs) candidates.push_back(normalHostPath(canon));

    int bestLen = -1;
    char bestDrive = 0;
    fs::path bestRest;
    for (const auto& [letter, root] : *currentDriveTable()) {
        std::vector<fs::path> roots{root};
        fs::path canonRoot = fs::canonical(root, ec);
        if (!ec && canonRoot != root) roots.push_back(canonRoot);
        for (const auto& r : roots) {
            for (const auto& c : candidates) {
                const int n = prefixLength(c, r);
                if (n > bestLen) {
                    bestLen = n;
                    bestDrive = letter;
                    bestRest = c.lexically_relative(r);
                }
            }
        }
    }
    if (bestLen < 0) return "";
    std::string out{bestDrive, ':', '\\'};
    bool first = true;
    for (const auto& part : bestRest) {
        if (part == ".") continue;
        if (!first) out += '\\';
        out += part.string();
        first = false;
    }
    return out;
}

std::string ownExecutablePath() {
    return executableHostPath().empty() ? std::string() : toWindows(executableHostPath());
}

fs::path programFolderHostPath() {
    const char* named = std::getenv("UCTO_INSTALLATION");
    if (named && *named) return normalHostPath(fs::path(named));
    return executableHostPath().parent_path();
}

std::string ownProgramFolder() {
    const fs::path folder = programFolderHostPath();
    return folder.empty() ? std::string() : toWindows(folder);
}

std::string winDirName(const std::string& winPath) {
    const auto p = winPath.find_last_of("\\/");
    if (p == std::string::npos) return hasDriveLetter(winPath) ? winPath.substr(0, 2) : "";
    return winPath.substr(0, p);
}

std::string winFileName(const std::string& winPath) {
    const auto p = winPath.find_last_of("\\/");
    if (p == std::string::npos) return hasDriveLetter(winPath) ? winPath.substr(2) : winPath;
    return winPath.substr(p + 1);
}

bool isValidWindowsName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|': return false;
        default: break;
        }
    }
    // Windows names are Unicode: a byte sequence that is no text cannot be one.
    return isValidUtf8(name);
}

std::string toWindowsOrHost(const std::filesystem::path& hostPath) {
    const std::string w = toWindows(hostPath);
    return w.empty() ? hostPath.string() : w;
}

}  // namespace plat
