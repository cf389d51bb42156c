// What the plan does not see: directories of the old version it never reaches, and tables of the
// databases it visits that no step reads. The directories are listed from the host file system
// itself (links not followed, special files never opened), so that names the programs cannot
// use are found too; whether the plan reaches one is asked of the same path mapping the run uses.
#include <algorithm>
#include <filesystem>
#include <map>

#include "PreviewSteps.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/NoFollow.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

using namespace reinstaller;

namespace preview {

namespace fs = std::filesystem;

namespace {

// Figures for one directory tree; the tables are counted among the files too.
struct Contents {
    long long files = 0, tables = 0;
};

// Files and table files below a directory, links and special files not followed or opened.
Contents contentsOf(const fs::path& dir) {
    // One error code steers the whole walk. If opening or advancing fails, the loop ends and the
    // figures gathered so far are returned.
    Contents c;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // The status is that of the entry itself, so a link to a regular file is not counted. A
        // failed status skips this entry alone, because the next successful increment clears the
        // error again.
        const fs::file_status st = it->symlink_status(ec);
        if (ec || !fs::is_regular_file(st)) continue;
        ++c.files;
        // Lower-casing lets "DEN.ADT" count as a table. A file named just ".adt" has no extension
        // for the library and counts only as a file.
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        if (ext == ".adt") ++c.tables;
    }
    return c;
}

// Maps a Windows path to a resolved host path that can be compared as a string, or "" when there
// is no mapping. Both sides of every reached test start from here, so a change of form must apply
// to both.
std::string hostOf(const std::string& win) {
    const auto h = plat::toHost(win);
    if (!h) return "";
    std::error_code ec;
    return fs::weakly_canonical(*h, ec).string();
}

// "ROK-yyyy" in any letter case: the year, else 0.
int yearOfName(const std::string& name) {
    // Exactly four digits must follow the prefix: "rok-2023" builds 2, 20, 202, 2023, while
    // "ROK-23" gives 0. "ROK-0000" also gives 0 and so counts as no year.
    if (name.size() != 8 || !plat::equalsNoCase(name.substr(0, 4), "ROK-")) return 0;
    int year = 0;
    for (std::size_t i = 4; i < 8; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        year = year * 10 + (name[i] - '0');
    }
    return year;
}

// A link has directory false even when it points to one, and mountPoint is set only for real
// directories.
struct Entry {
    std::string name;
    fs::path host;
    bool link = false, directory = false, mountPoint = false;
};

std::vector<Entry> directoriesOf(const fs::path& dir) {
    std::vector<Entry> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec) continue;
        Entry e{it->path().filename().string(), it->path(), fs::is_symlink(st), fs::is_directory(st)};
        e.mountPoint = e.directory && plat::borderOfHost(e.host) == plat::Border::MountPoint;
        // Links are kept whatever they point to, since the target is not looked at; plain files
        // are dropped.
        if (e.link || e.directory) out.push_back(e);
    }
    // The listing order of a file system is not defined; sorting keeps the findings in the same
    // order from run to run.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

// Why the plan passes by a directory it does not reach; "" when it should reach it.
std::string reasonNotSeen(const Entry& e, const std::vector<Entry>& siblings, const std::set<std::string>& reachedHosts,
                          const std::function<std::string(const std::string&)>& ruleReason) {
    // The first matching reason wins, so the general ones stand before the rules of the level,
    // which ruleReason supplies last.
    if (e.link) return "a link: the programs never follow links";
    if (e.mountPoint) return "a mount point: the programs never enter one";
    if (!plat::isValidWindowsName(e.name)) return "a name no Windows program can use";
    if (!e.name.empty() && e.name[0] == '.') return "a hidden directory";
    for (const Entry& other : siblings) {
        // The exact name is the entry itself; only another spelling that folds to the same name is
        // a twin, such as "Rok-2023" beside "ROK-2023".
        if (other.name == e.name || plat::foldCaseForNames(other.name) != plat::foldCaseForNames(e.name)) continue;
        if (reachedHosts.count(other.host.string()))
            return "differs from " + other.name + " only in letter case: the run takes " + other.name + " alone";
        return "differs from " + other.name + " only in letter case";
    }
    return ruleReason(e.name);
}

// The walk has told already that the run does not migrate this directory, and why.
bool toldNotMigrated(const Result& r, const Entry& e) {
    return std::any_of(r.findings.begin(), r.findings.end(),
                       [&](const Finding& f) { return f.category == "not migrated" && f.subject == e.name; });
}

void note(Result& r, const std::string& database, const Entry& e, const std::string& reason) {
    if (toldNotMigrated(r, e)) return;
    Finding f;
    f.severity = Severity::Warning;
    f.category = "not seen";
    f.database = database;
    f.subject = e.name;
    f.detail = reason;
    // Links and mount points are not counted: a walk started at a link would enter its target.
    if (!e.link && !e.mountPoint) {
        const Contents c = contentsOf(e.host);
        // The count field carries tables only; the number of files appears just in the text.
        f.count = c.tables;
        f.detail += " (" + std::to_string(c.files) + " files, " + std::to_string(c.tables) + " tables)";
    }
    r.findings.push_back(f);
}

}  // namespace

// Call this after the walk has filled reached, since whatever is missing there is reported. It
// checks two levels: the organisation directories first, then the year directories within each
// reached organisation.
void noteUnseen(Result& r, const std::string& oldDir, const std::vector<std::string>& icos, const Reached& reached) {
    const std::string oldHost = hostOf(oldDir);
    if (oldHost.empty()) return;
    std::set<std::string> reachedHosts;
    // Iterating Reached itself gives the directories; its tables are a separate set. A directory
    // without a mapping adds "", which equals no listed path.
    for (const std::string& dir : reached) reachedHosts.insert(hostOf(dir));

    const auto top = directoriesOf(oldHost);
    for (const Entry& e : top) {
        if (reachedHosts.count(e.host.string())) continue;
        const std::string reason = reasonNotSeen(e, top, reachedHosts, [&](const std::string& name) -> std::string {
            // COMMON is tested before the organisation rule, which would otherwise report it as a
            // badly formed name.
            if (plat::equalsNoCase(name, "COMMON")) return "the common database is not migrated";
            if (!fIsIcoDirName(name))
                return "name outside the rules for organisation directories (8 characters from 00000000 to 99999999)";
            // Listed organisations without their database are told where the walk meets them.
            if (std::find(icos.begin(), icos.end(), name) != icos.end()) return "";
            return "the organisation is not visited";
        });
        if (!reason.empty()) note(r, "", e, reason);
    }

    for (const std::string& ico : icos) {
        const std::string orgHost = hostOf(oldDir + "\\" + ico);
        // Year directories are examined only below a reached organisation; an unreached one is
        // dealt with as a whole at the top level.
        if (!reachedHosts.count(orgHost)) continue;
        const auto years = directoriesOf(orgHost);
        for (const Entry& e : years) {
            if (reachedHosts.count(e.host.string())) continue;
            const std::string reason =
                reasonNotSeen(e, years, reachedHosts, [&](const std::string& name) -> std::string {
                    const int year = yearOfName(name);
                    if (year == 0) return "name outside the rules for year directories (ROK-yyyy)";
                    // Both bounds belong to the range: with 2015 to 2023, ROK-2015 passes and
                    // ROK-2014 is reported.
                    if (year < r.firstYear || year > r.lastYear)
                        return "a year outside the years the run takes (" + std::to_string(r.firstYear) + " to " +
                               std::to_string(r.lastYear) + ")";
                    // By elimination: the name is valid, the year is in range and no link or twin
                    // explains it, so the missing dictionary is given as the reason.
                    return "year directory without its database ucicorok.add";
                });
            if (!reason.empty()) note(r, ico, e, reason);
        }
    }
}

void noteTablesNoStepReads(Result& r, const Reached& reached, const std::string& directoryWin,
                           const std::string& label) {
    for (const plat::DirEntry& e : plat::listDirectory(directoryWin)) {
        // The length test must come before substr: for a name shorter than four characters the
        // unsigned subtraction would wrap and substr would throw.
        if (e.isDirectory || e.isLink || e.name.size() <= 4 ||
            !plat::equalsNoCase(e.name.substr(e.name.size() - 4), ".adt"))
            continue;
        const std::string table = e.name.substr(0, e.name.size() - 4);
        // The key must be built as the walk recorded it, directory, backslash and table without
        // extension. Folding evens out letter case only, so directoryWin needs the same spelling
        // otherwise.
        if (reached.tables.count(plat::foldCaseForNames(directoryWin + "\\" + table))) continue;
        Finding f;
        f.severity = Severity::Warning;
        f.category = "left behind";
        f.database = label;
        f.subject = table;
        f.detail = "old table that no step of the plan reads";
        // A table that cannot be counted is still reported, with the error in its text, and the
        // remaining tables are still examined.
        try {
            f.count = ads::countRecords(directoryWin + "\\" + e.name);
        } catch (const std::exception& error) {
            f.detail += std::string(" (not readable: ") + error.what() + ")";
        }
        r.findings.push_back(f);
        // The label ties the finding to its database row. leftBehind is kept apart from
        // oldRecords, and yearFigures adds the two for the old total of a year.
        for (auto& d : r.databases)
            if (d.label == label) d.leftBehind += f.count;
    }
}

}  // namespace preview
