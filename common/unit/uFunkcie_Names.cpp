#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "uFunkcie.h"

bool fIsIcoDirName(const std::string& Name) {
    // Byte order of UTF-8 is code-point order, so a plain comparison is the character order.
    return plat::utf8Length(Name) == 8 && Name >= "00000000" && Name <= "99999999";
}

namespace {

// Extensions of the files a program reaches in a database folder: dictionary (with its index
// and memo companions), tables, indexes, memos, settings and text files.
bool isDatabaseFileName(const std::string& folded) {
    static const char* const kExtensions[] = {".add", ".ai", ".am", ".adt", ".adi", ".adm", ".ini", ".txt", ".inf"};
    for (const char* ext : kExtensions) {
        const std::string e = ext;
        if (folded.size() > e.size() && folded.compare(folded.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

}  // namespace

bool fIsYearDirCandidate(const std::string& Name) {
    return plat::utf8Length(Name) == 8 && plat::foldCaseForNames(plat::utf8Left(Name, 4)) == "rok-";
}

bool fIsDatabaseEntryName(const std::string& Name) {
    return fIsYearDirCandidate(Name) || isDatabaseFileName(plat::foldCaseForNames(Name));
}

std::vector<std::vector<std::string>> fCaseTwins(const std::vector<plat::DirEntry>& Entries,
                                                 const std::function<bool(const std::string&)>& Used) {
    std::vector<std::string> names;
    for (const plat::DirEntry& e : Entries) {
        if (Used(e.name)) names.push_back(e.name);
    }
    return plat::caseTwinGroups(names);
}

std::string fCaseTwinsText(const std::string& Dir, const std::vector<std::string>& Twins) {
    std::string list;
    for (std::size_t i = 0; i < Twins.size(); ++i) {
        if (i > 0) list += i + 1 == Twins.size() ? " a " : ", ";
        list += "„" + Twins[i] + "“";
    }
    return "Adresár " + Dir + " obsahuje názvy " + list + ", ktoré sa líšia len veľkosťou písmen !";
}

std::vector<std::vector<std::string>> fCaseTwinsOfDir(const std::string& Dir,
                                                      const std::function<bool(const std::string&)>& Used) {
    // The names alone tell that a folder holds no twins, without a look at each entry. Twins are
    // rare: then the entries are looked at, and one gone meanwhile is no twin.
    auto groups = fCaseTwins(plat::listDirectory(Dir, nullptr, plat::EntryDetail::Name), Used);
    if (!groups.empty()) groups = fCaseTwins(plat::listDirectory(Dir), Used);
    return groups;
}

std::string fCaseTwinsInDir(const std::string& Dir) {
    std::string text;
    for (const auto& group : fCaseTwinsOfDir(Dir, fIsDatabaseEntryName))
        text += (text.empty() ? "" : " ") + fCaseTwinsText(Dir, group);
    return text;
}
