#pragma once
// Windows-form paths on the Linux file system.
//
// The programs build paths as Windows texts ("C:" + "\QUARN\" + ...), because messages and
// the protocol show them. This module maps such a text to a host path:
//  - drive letters through the drive table of UCTO_DRIVES ("C=/srv/ucto/c;D=/mnt/data");
//    Z: is "/" unless the table says otherwise; without the variable, a program lying in a
//    folder QUARN/MIRTEK (any letter case) takes the folder above QUARN as C:, and so does a
//    program whose UCTO_INSTALLATION names such a folder;
//  - "\" and "/" both separate; "." and ".." are resolved as Windows resolves them;
//  - an existing component is found without regard to letter case (an exact match first);
//    a missing one is used as written;
//  - a UNC path (\\server\share) maps to nothing: it is never found;
//  - a relative path is relative to the current directory.
// Which entry answers to a component is remembered per directory while the kernel reports no
// entry of that name (any letter case) created, deleted or renamed there (platform/ChangeWatch.h).
// Thread-safe.
#include "platform/ChangeWatch.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// Host path for a Windows-form path; nullopt when it cannot name anything here
// (UNC path, unknown drive, empty text).
std::optional<std::filesystem::path> toHost(const std::string& winPath);
// The same; when the mapping had to look the last name up itself and found it as written,
// nameLstat gets what lstat told of it then (else it stays empty): the caller's own look.
std::optional<std::filesystem::path> toHost(const std::string& winPath, std::optional<struct stat>& nameLstat);

// What a listing of the host folder hostDir found (its Windows names), for the mapping: each of
// these names is then found as itself without a look, until the change watch reports an entry
// of that name (any letter case) created, deleted or renamed there. before: the ticket taken
// before the listing; nothing is kept when an entry of the folder changed since.
void rememberListedNames(const std::filesystem::path& hostDir, const std::vector<std::string>& names,
                         const DirectoryEntriesTicket& before);

// Windows-form path for a host path: the drive whose host root is the longest prefix wins.
// Empty when no drive covers it.
std::string toWindows(const std::filesystem::path& hostPath);
// For a message: the Windows form where a drive covers the path, else the host path as it is.
std::string toWindowsOrHost(const std::filesystem::path& hostPath);

// The running program's own full path in Windows form ("C:\QUARN\MIRTEK\reinstaller").
// The drive prefix of the programs is its first two characters.
std::string ownExecutablePath();

// The program's folder, from which the programs find their installation: the folder named by
// UCTO_INSTALLATION when it is set (one installed program serving the installation in that
// folder), else the folder of the running program. The drive table takes it in place of the
// program's own folder, and the drive prefix of the programs is the first two characters of
// its Windows form.
std::filesystem::path programFolderHostPath();
std::string ownProgramFolder();

// The directory part of a Windows-form path, without the trailing backslash
// ("C:\A\b.txt" -> "C:\A"); "" when there is none.
std::string winDirName(const std::string& winPath);

// The file-name part of a Windows-form path ("C:\A\b.txt" -> "b.txt").
std::string winFileName(const std::string& winPath);

// True when the text can be a single Windows path component: not empty, no "\ / : * ? " < > |",
// no control characters, not "." or "..".
bool isValidWindowsName(const std::string& name);

// The drive table: upper-case letters to host roots. drivesVariable is the text of UCTO_DRIVES
// (nullopt when the variable is unset), executable the host path of the running program.
// Malformed entries and roots that are not absolute are left out.
std::map<char, std::filesystem::path> driveTable(const std::optional<std::string>& drivesVariable,
                                                 const std::filesystem::path& executable);

// The host path of the running program (from /proc/self/exe), read once.
const std::filesystem::path& executableHostPath();

}  // namespace plat
