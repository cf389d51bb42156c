// File and directory helpers of the shared unit.
#include "uFunkcie.h"

#include "platform/FileSystem.h"
#include "platform/FileUse.h"

#include <cstring>

// Answers only yes or no; fFileInUseText also gives the cause, in words for the user.
bool fFileInUse(const std::string& FileName) { return plat::isFileInUse(FileName); }

namespace {

// Returns only the end of a sentence: fFileInUseText puts "Súbor" and the file name before it and
// the full stop after it. Free and locked files are answered there and do not get this far.
std::string notWritableCause(const plat::FileUse& use) {
    switch (use.kind) {
    case plat::FileUseKind::ReadOnly: return "je určený len na čítanie";
    case plat::FileUseKind::NotPermitted: return "nie je možné otvoriť na zápis: chýba oprávnenie na zápis";
    case plat::FileUseKind::ReadOnlyFileSystem:
        return "nie je možné otvoriť na zápis: súborový systém je pripojený len na čítanie";
    default:
        // Any other kind is shown by its error number together with the system's text for it.
        return "nie je možné otvoriť na zápis: chyba " + std::to_string(use.error) + " (" + std::strerror(use.error) +
               ")";
    }
}

}  // namespace

std::string fInUseQuestion() {
    return "Databázu účtovníctva práve niekto používa!\r\rUkončite prácu v module ÚČTOVNÍCTVO alebo VÝKAZY a skúste "
           "znova ...";
}

// An empty result means the file is free. The state is queried once, so the kind and the error
// number in the message belong to the same look.
std::string fFileInUseText(const std::string& FileName) {
    const plat::FileUse use = plat::fileUse(FileName);
    if (use.kind == plat::FileUseKind::Free) return "";
    if (use.kind == plat::FileUseKind::Locked) return fInUseQuestion();
    return "Do databázy účtovníctva nie je možné zapisovať!\r\rSúbor " + FileName + " " + notWritableCause(use) +
           ".\r\rUpravte prístup k súboru a skúste znova ...";
}

std::uint64_t fDirSize(const std::string& Path, bool Recursive, std::uint64_t Enough) {
    // Must come before Path.back(), which is undefined on an empty string.
    if (Path.empty()) return 0;
    // Links are never followed: their size is 0 and they are no directories here.
    return plat::directoryBytes(Path.back() == '\\' ? Path : Path + "\\", Recursive, Enough);
}

std::string fStripExt(const std::string& FileName) {
    const auto dot = FileName.rfind('.');
    // A name without a dot, or with its only dot in front, gives the empty text and not the name
    // itself: "uccom.add" gives "uccom", "a.b.c" gives "a.b", but "uccom" and ".ins" give "".
    if (dot == std::string::npos || dot == 0) return "";
    return FileName.substr(0, dot);
}

bool fDirExists(const std::string& Path) { return plat::directoryExists(Path); }

std::string fIncludeBackslash(const std::string& Path) {
    if (Path.empty()) return Path;
    // "C:" stays as it is, since "C:\" would mean the root and not the current directory of that
    // drive.
    if (Path.back() == ':' || Path.back() == '\\') return Path;
    // A single letter is taken as a drive: "c" becomes "c:\", while "data" becomes "data\".
    if (Path.size() == 1 && ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z'))) {
        return Path + ":\\";
    }
    return Path + "\\";
}

std::string fNotFoundText(const std::string& Path) {
    const plat::PathProblem problem = plat::pathProblem(Path);
    return problem == plat::PathProblem::None ? "neexistuje" : plat::pathProblemText(problem);
}

std::string fMissingTableFile(const std::string& Dir, const std::string& Table) {
    const std::string base = Dir + "\\" + Table;
    // The empty result means there is nothing to report, not that the table exists: it is also
    // returned when all three files are absent.
    if (plat::fileExists(base + ".adt")) return "";
    // The index file is looked at first, so it is the one named when both companions are left.
    for (const char* companion : {".adi", ".adm"})
        if (plat::fileExists(base + companion))
            return "Súbor " + base + ".adt neexistuje, hoci súbor " + base + companion +
                   " tabuľky je na mieste ! Tabuľka je poškodená !";
    return "";
}
