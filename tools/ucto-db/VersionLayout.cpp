/*
 * Finds the databases of a version directory by looking two levels down for dictionary files.
 * listDatabases goes through one listing twice, for the common database and then for the
 * organisations, and lists each organisation's directory for its years. makeRef turns each hit
 * into a DatabaseRef with its full paths, from which label later builds the display name. Links
 * are skipped at each level, and listTables skips them too.
 */
#include "VersionLayout.h"

#include <algorithm>
#include <cctype>

#include "platform/FileSystem.h"

namespace dbtools {

using catalogue::DatabaseKind;

namespace {

bool endsWithNoCase(const std::string& s, const std::string& tail) {
    // The length must be checked first, or the iterator below would point before the start of the
    // string.
    if (s.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), s.end() - long(tail.size()),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

DatabaseRef makeRef(DatabaseKind kind, const std::string& dirWin, const std::string& ico, int year) {
    DatabaseRef r;
    r.kind = kind;
    r.directoryWin = dirWin;
    r.dictionaryWin = dirWin + "\\" + dictionaryFileName(kind);
    r.ico = ico;
    r.year = year;
    return r;
}

}  // namespace

std::string DatabaseRef::label() const {
    switch (kind) {
    case DatabaseKind::Common: return "COMMON";
    case DatabaseKind::Organisation: return ico;
    case DatabaseKind::Year: return ico + "\\ROK-" + std::to_string(year);
    }
    return "";
}

std::string dictionaryFileName(DatabaseKind kind) {
    switch (kind) {
    case DatabaseKind::Common: return "uccom.add";
    case DatabaseKind::Organisation: return "ucico.add";
    case DatabaseKind::Year: return "ucicorok.add";
    }
    return "";
}

// Takes exactly eight characters: "ROK-2016" builds up 2, 20, 201, 2016, while "ROK-16" and
// "ROK-201x" give 0. "ROK-0000" also gives 0 and so counts as no year.
int yearOfDirectory(const std::string& name) {
    if (name.size() != 8) return 0;
    const std::string head = name.substr(0, 4);
    if (head != "ROK-" && head != "rok-" && head != "Rok-") return 0;
    int year = 0;
    for (size_t i = 4; i < 8; ++i) {
        if (!std::isdigit((unsigned char)name[i])) return 0;
        year = year * 10 + (name[i] - '0');
    }
    return year;
}

std::vector<DatabaseRef> listDatabases(const std::string& versionDirWin) {
    std::vector<DatabaseRef> out;
    bool ok = false;
    const auto entries = plat::listDirectory(versionDirWin, &ok);
    if (!ok) return out;
    // A pass of its own puts the common database first wherever the listing has it. The length
    // test drops names that cannot be COMMON before the dictionary is looked for.
    for (const auto& e : entries) {
        if (!e.isDirectory || e.isLink || e.name.size() != 6) continue;
        std::string upper = e.name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        if (upper == "COMMON" && plat::fileExists(versionDirWin + "\\" + e.name + "\\uccom.add"))
            out.push_back(makeRef(DatabaseKind::Common, versionDirWin + "\\" + e.name, "", 0));
    }
    for (const auto& e : entries) {
        if (!e.isDirectory || e.isLink) continue;
        const std::string orgDir = versionDirWin + "\\" + e.name;
        // The dictionary decides, not the form of the name, so any directory holding ucico.add is
        // listed as an organisation.
        if (!plat::fileExists(orgDir + "\\ucico.add")) continue;
        out.push_back(makeRef(DatabaseKind::Organisation, orgDir, e.name, 0));
        // Sorted by number, because byte order would put "ROK-2017" before "rok-2016". The listed
        // name is kept beside the year so that the path uses the real spelling.
        std::vector<std::pair<int, std::string>> years;
        for (const auto& y : plat::listDirectory(orgDir)) {
            const int year = yearOfDirectory(y.name);
            if (y.isDirectory && !y.isLink && year > 0 && plat::fileExists(orgDir + "\\" + y.name + "\\ucicorok.add"))
                years.emplace_back(year, y.name);
        }
        std::sort(years.begin(), years.end());
        for (const auto& [year, name] : years)
            out.push_back(makeRef(DatabaseKind::Year, orgDir + "\\" + name, e.name, year));
    }
    return out;
}

std::vector<std::string> listTables(const std::string& databaseDirWin) {
    std::vector<std::string> out;
    // "den_uct.ADT" gives "den_uct"; a file named only ".adt" has no base name and is left out.
    for (const auto& e : plat::listDirectory(databaseDirWin))
        if (!e.isDirectory && !e.isLink && endsWithNoCase(e.name, ".adt") && e.name.size() > 4)
            out.push_back(e.name.substr(0, e.name.size() - 4));
    return out;
}

}  // namespace dbtools
