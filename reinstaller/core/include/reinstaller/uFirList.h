#pragma once
// The organisation list of a reinstallation: every organisation directory of the old data
// version, in ascending order of its name, as INI lines
//   [Fir1] Ico=<directory name> Naz=<name>  ...  [FirN]
// An organisation directory is a directory directly inside the old data directory whose name
// is exactly 8 characters long and lies, in plain character-code order, between "00000000" and
// "99999999" (so 1234567A qualifies, A1234567 does not). Naz is the key Naz of section OPTIONS
// of the organisation's ucico.ini, empty when the file or the key is missing.
// A directory the list cannot carry under its own name gets a key Chyba with the protocol text
// the run reports for it instead of migrating it: a name with a blank at either end (the list's
// values lose them), names that differ only in letter case (one entry for the whole group), and a
// directory that is a symbolic link or a mount point (no walk enters one; Naz stays empty).
// A name with characters outside Windows-1250 is migrated under its own name (only the
// Windows-1250 log cannot spell it).
// Any thread; reads files only.
#include <string>
#include <vector>

#include "uFunkcie.h"  // fIsIcoDirName

namespace reinstaller {

// The INI lines of the organisation list of DatOld; Count receives N.
std::vector<std::string> fFirList(const std::string& DatOld, int& Count);

// Why a folder named like an organisation or a year (Name, in Dir) is not migrated because it is
// a symbolic link or a mount point: the protocol text; "" for a plain folder. Year: the folder is
// a year folder.
std::string fBorderProblem(const std::string& Dir, const std::string& Name, bool Year);

}  // namespace reinstaller
