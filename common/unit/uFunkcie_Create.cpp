// Creation of databases from the template directory, and copies of single template files.
//
// A database of a given kind is made by copying the template dictionary of that kind (with
// its companion files) into the target directory; a table created anew starts as a copy of
// its template table files. Both run on a worker thread; the alert goes through the dialog
// service, which shows it on the GUI thread while the worker waits.
#include <string>

#include "platform/Blanks.h"
#include "platform/ChangeWatch.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

namespace {

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The subdirectory of the template directory that holds the template of a dictionary file
// name, or nullptr when no kind of database has that name.
const char* templateSubdirectory(const std::string& dictFileName) {
    const std::string lower = asciiLower(dictFileName);
    if (lower == "uccom.add") return "\\COMMON\\";
    if (lower == "ucico.add") return "\\ICO\\";
    if (lower == "ucicorok.add") return "\\ICO\\ROK\\";
    return nullptr;
}

// The user must see why a database could not be made; the run goes on after the confirmation.
void alertCreate(const std::string& message) {
    try {
        plat::showMessage(plat::DialogKind::Error, "POZOR !\r\r" + message + "\r\r" + "KONIEC PROGRAMU", plat::btnOk);
    } catch (...) {
        // A dialog that cannot be shown must not turn the failure into an exception.
    }
}

}  // namespace

bool fCreateDatabase(const std::string& DirDefa, const std::string& DictPath, std::string& Msg) {
    // One read of the change reports for the look at the template and the target folder (each
    // copy reads them again after the one before).
    plat::ChangeCheckScope once;
    Msg.clear();

    const std::string fileName = plat::winFileName(DictPath);
    const char* subdirectory = templateSubdirectory(fileName);
    if (subdirectory == nullptr) {
        Msg = "Pri vytváraní databázy " + DictPath + " nie je možné identifikovať databázu v adresári DEFA !";
        alertCreate(Msg);
        return false;
    }

    const std::string templatePath = DirDefa + subdirectory + fileName;
    if (!plat::fileExists(templatePath)) {
        Msg = "Nekompletná inštalácia programu ! Súbor " + templatePath + " neexistuje !";
        alertCreate(Msg);
        return false;
    }

    const std::string targetDir = plat::winDirName(DictPath);
    if (!plat::directoryExists(targetDir) && !plat::createDirectories(targetDir)) {
        Msg = "Adresár " + targetDir + " sa nepodarilo vytvoriť !";
        alertCreate(Msg);
        return false;
    }

    // The dictionary and its two companions always travel together; the .ins file only
    // exists with some templates.
    const std::string templateDir = plat::winDirName(templatePath);
    const std::string baseName = fStripExt(fileName);
    auto copyCompanion = [&](const char* ext) {
        const std::string name = baseName + ext;
        return plat::copyKeptFile(templateDir + "\\" + name, targetDir + "\\" + name, true);
    };

    bool copied = copyCompanion(".add") && copyCompanion(".ai") && copyCompanion(".am");
    if (copied && plat::fileExists(templateDir + "\\" + baseName + ".ins")) copied = copyCompanion(".ins");
    if (!copied) {
        Msg = "Chyba pri kopírovaní súborov databázy " + templatePath + " !";
        alertCreate(Msg);
        return false;
    }
    return true;
}

bool fCopyDefaFile(const std::string& DirOd, const std::string& DirDo, const std::string& SubOd,
                   const std::string& SubDo, const std::string& Ext, std::string& Msg) {
    const std::string from = plat::trimControls(SubOd);
    std::string to = plat::trimControls(SubDo);
    if (to.empty()) to = from;

    const std::string source = DirOd + "\\" + from + "." + Ext;
    try {
        if (plat::copyKeptFile(source, DirDo + "\\" + to + "." + Ext, true)) return true;
        Msg = "Chyba pri kopírovaní default súboru " + source + " !";
    } catch (...) {
        Msg = "Chyba pri kopírovaní default súboru " + source + " !!!";
    }
    return false;
}
