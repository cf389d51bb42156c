/*
 * Turns the folders of the old data version into the numbered INI sections that organisationLoop
 * walks. fFirList filters the listing, folds case twins into one entry, sorts the names and
 * attaches at most one problem text to each. An entry with such a text is still counted, so the
 * run reports it instead of passing over it.
 */
#include "reinstaller/uFirList.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "platform/Blanks.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/NoFollow.h"
#include "uFunkcie.h"

namespace reinstaller {

namespace {

// Why an organisation directory cannot go through the list under its own name; "" when it can.
std::string nameProblem(const std::string& DatOld, const std::string& ico) {
    // "1234567 " with its trailing blank has eight characters and passes the name range, but would
    // come back from the list as "1234567", a different folder.
    if (plat::trimSpacesAndTabs(ico) != ico)
        return "Názov adresára organizácie „" + ico + "“ v adresári " + DatOld +
               " má na začiatku alebo na konci medzeru !";
    return "";
}

}  // namespace

std::string fBorderProblem(const std::string& Dir, const std::string& Name, bool Year) {
    const plat::Border border = plat::borderOf(Dir + "\\" + Name);
    if (border == plat::Border::None) return "";
    const std::string what = Year ? "roka" : "organizácie";
    return "Adresár " + what + " „" + Name + "“ v adresári " + Dir +
           (border == plat::Border::Link ? " je symbolický odkaz" : " je bod pripojenia iného súborového systému") +
           ", do ktorého sa nevstupuje: " + (Year ? "rok" : "organizácia") + " sa nemigruje !";
}

std::vector<std::string> fFirList(const std::string& DatOld, int& Count) {
    const std::vector<plat::DirEntry> entries = plat::listDirectory(DatOld, nullptr, plat::EntryDetail::Kind);
    // A link named like an organisation directory is listed too: the run reports it.
    auto isIco = [](const plat::DirEntry& e) {
        return (e.isDirectory || e.isLink) && !e.isHidden && fIsIcoDirName(e.name);
    };
    std::vector<plat::DirEntry> icoEntries;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(icoEntries), isIco);
    const auto twins = fCaseTwins(icoEntries, [](const std::string&) { return true; });

    // Each directory with its problem; a group of case twins is one entry under its first name.
    std::map<std::string, std::string> problems;
    std::set<std::string> laterTwins;
    // The first name stands for the group: of "1234567A" and "1234567a", in that order, the second
    // is dropped from the list and the first carries the text naming the conflict.
    for (const auto& group : twins) {
        problems[group.front()] = fCaseTwinsText(DatOld, group);
        laterTwins.insert(group.begin() + 1, group.end());
    }
    std::vector<std::string> icos;
    for (const plat::DirEntry& e : icoEntries) {
        if (laterTwins.count(e.name) == 0) icos.push_back(e.name);
    }
    std::sort(icos.begin(), icos.end());

    plat::IniDocument list;
    int n = 0;
    for (const std::string& ico : icos) {
        const std::string border = fBorderProblem(DatOld, ico, false);
        const plat::IniFile settings(DatOld + "\\" + ico + "\\ucico.ini");
        const std::string section = "Fir" + std::to_string(++n);
        list.writeString(section, "Ico", ico);
        list.writeString(section, "Naz", border.empty() ? settings.readString("OPTIONS", "Naz", "") : "");
        // The order sets which reason wins: case twins, then blanks in the name, then a link or
        // mount point.
        std::string problem = problems.count(ico) ? problems[ico] : nameProblem(DatOld, ico);
        if (problem.empty()) problem = border;
        if (!problem.empty()) list.writeString(section, "Chyba", problem);
    }
    Count = n;
    return list.lines();
}

}  // namespace reinstaller
