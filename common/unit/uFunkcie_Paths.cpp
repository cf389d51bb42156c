// Paths of the installation and the data, the version resource of program files, and the
// IndXP marker of the data directory's version file.
#include "uFunkcie.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "platform/VersionInfo.h"
#include "platform/WinPath.h"

#include <map>

namespace {

// The language block the programs read: Slovak, Windows-1250.
constexpr const char* kVersionLang = "041B04E2";
constexpr const char* kVersionFile = "\\ucto-ver.inf";

std::string installationRoot() { return fDrivePrefix() + "\\QUARN\\" + cDirInst; }

}  // namespace

// The program's folder, not its file: UCTO_INSTALLATION may name another one.
std::string fDrivePrefix() { return plat::utf8Left(plat::ownProgramFolder(), 2); }

std::string fDirInst() {
    const std::string dir = installationRoot();
    return fDirExists(dir) ? dir : "";
}

std::string fDirDefa() {
    const std::string dir = installationRoot() + "\\DEFA";
    return fDirExists(dir) ? dir : "";
}

std::string fDirDat() {
    const std::string settings = installationRoot() + "\\ucto.ini";
    if (!plat::fileExists(settings)) return "";
    std::string dir = plat::IniFile(settings).readString("OPTIONS", "PathDat", "");
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();  // one backslash only
    return dir;
}

unsigned fVersionInfo(const std::string& FileName, std::string& Description, std::string& Version) {
    Description.clear();
    Version.clear();
    if (!plat::fileExists(FileName)) return 3;
    std::map<std::string, std::string> values;
    if (plat::readVersionStrings(FileName, kVersionLang, values) != plat::VersionReadResult::Found) return 2;
    unsigned result = 0;
    if (const auto it = values.find("FileDescription"); it != values.end()) Description = it->second;
    else result = 1;
    if (const auto it = values.find("FileVersion"); it != values.end()) Version = it->second;
    else result = 1;
    return result;
}

void pDeleteIndXP(const std::string& DirDat) {
    const std::string file = DirDat + kVersionFile;
    if (!plat::fileExists(file)) return;  // never creates the file
    try {
        plat::IniFile(file).deleteKey("OPTIONS", "IndXP");
    } catch (const plat::IniWriteError&) {
        // A marker that cannot be removed is left as it is, as the profile functions do.
    }
}

bool pWriteIndXP(const std::string& DirDat) {
    plat::IniFile(DirDat + kVersionFile).writeString("OPTIONS", "IndXP", plat::windowsMajorVersion() <= 5 ? "1" : "0");
    return true;
}
