#pragma once
// Finding the databases of a data-version directory, and checking one before use.
// fFindDatabases and fIcoName run on the GUI thread before a run; fCheckDatabase runs on the
// worker. Error dialogs go through plat::showMessage.
#include <string>
#include <vector>

#include "uFunkcie.h"

namespace reindexer {

// The section of ucico.ini that holds the organisation's name (key Naz).
inline constexpr const char* cIcoNameSection = "OPTIONS";

// Lines "Ico name" and "Ico ROK-yyyy" in the order of the directory listing (byte order of the
// names). False only when the walk itself failed.
bool fFindDatabases(const std::string& DatVer, std::vector<std::string>& IcoLines, std::vector<std::string>& RokLines);
void fIcoName(const std::string& DatVer, const std::string& Ico, std::string& Name);
// True when the worker may connect to the dictionary; renews it from its template when copies
// from the templates are accepted (DirDefa is the template directory itself).
bool fCheckDatabase(const std::string& DirDefa, const std::string& DictPath, std::string& Chyba);

// The naming rules of organisation and year directories.
// fIsIcoDirName (the organisation directory rule) is in the shared unit.
bool fIsRokDirName(const std::string& Name);

}  // namespace reindexer
