#include "reindexer/uDiscovery.h"

#include <exception>

#include "platform/Blanks.h"
#include "platform/ChangeWatch.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

namespace reindexer {

// Discovery walks the data-version directory in the order plat::listDirectory returns its
// entries: plain byte order of the names, the same on every run and every file system. The
// lists are never sorted afterwards, so the protocol follows that order.

namespace {

// Names are compared in plain character-code order; UTF-8 byte order is the same order.
bool inRange(const std::string& s, const std::string& lo, const std::string& hi) {
    return s.compare(lo) >= 0 && s.compare(hi) <= 0;
}

// A directory entry that may be used as a path component of ours. The listing already drops
// names that cannot be Windows names (a backslash in a Linux name would otherwise turn one
// directory into two); testing again here keeps that promise local.
bool usableDirectory(const plat::DirEntry& e) {
    return e.isDirectory && !e.isLink && !e.name.empty() && e.name[0] != '.' && plat::isValidWindowsName(e.name);
}

std::string withBackslash(const std::string& dir) { return (!dir.empty() && dir.back() == '\\') ? dir : dir + "\\"; }

}  // namespace

bool fIsRokDirName(const std::string& Name) {
    if (plat::utf8Length(Name) != 8) return false;
    if (!plat::equalsNoCase(plat::utf8Left(Name, 4), "ROK-")) return false;
    return inRange(plat::utf8Mid(Name, 4), "2009", "2050");
}

void fIcoName(const std::string& DatVer, const std::string& Ico, std::string& Name) {
    Name.clear();
    const std::string ini = withBackslash(DatVer) + Ico + "\\ucico.ini";
    if (!plat::fileExists(ini)) return;
    Name = plat::IniFile(ini).readString(cIcoNameSection, "Naz", "");
}

bool fFindDatabases(const std::string& DatVer, std::vector<std::string>& IcoLines, std::vector<std::string>& RokLines) {
    IcoLines.clear();
    RokLines.clear();
    const std::string dir = withBackslash(DatVer);
    try {
        bool listed = false;
        const std::vector<plat::DirEntry> entries = plat::listDirectory(dir, &listed, plat::EntryDetail::Kind);
        if (!listed) return true;
        for (const plat::DirEntry& e : entries) {
            if (!usableDirectory(e) || !fIsIcoDirName(e.name)) continue;
            const std::string& Ico = e.name;
            std::string name;
            fIcoName(dir, Ico, name);
            IcoLines.push_back(Ico + " " + name);

            bool icoListed = false;
            const std::vector<plat::DirEntry> years =
                plat::listDirectory(dir + Ico, &icoListed, plat::EntryDetail::Kind);
            if (!icoListed) {
                plat::showMessage(plat::DialogKind::Error,
                                  "POZOR ! Chyba pri načítaní podadresárov adresára " + dir + Ico + " !");
                continue;
            }
            for (const plat::DirEntry& y : years) {
                if (usableDirectory(y) && fIsRokDirName(y.name)) RokLines.push_back(Ico + " " + y.name);
            }
        }
    } catch (const std::exception&) {
        plat::showMessage(plat::DialogKind::Error,
                          "POZOR ! Chyba pri načítaní podadresárov adresára " + dir.substr(0, dir.size() - 1) + " !");
        return false;
    }
    return true;
}

bool fCheckDatabase(const std::string& DirDefa, const std::string& DictPath, std::string& Chyba) {
    plat::ChangeCheckScope once;  // one read of the change reports for the dictionary's mappings
    Chyba.clear();
    const std::string shown = plat::trimControls(DictPath);
    if (!plat::fileExists(DictPath)) {
        Chyba = "Databáza " + shown + " neexistuje !";
        return false;
    }
    // Without copies from the templates nothing else is looked at, not even whether the
    // accounting program holds the dictionary open.
    if (!AcceptCopyDef) return true;
    if (fFileInUse(DictPath)) {
        Chyba = "Databáza " + shown + " je otvorená !";
        return false;
    }
    // Renews the dictionary files from the template of the database's kind.
    return fCreateDatabase(DirDefa, DictPath, Chyba);
}

}  // namespace reindexer
