#pragma once
// Desktop entries of one installation: a menu entry for each program that starts it for the
// installation in a given program folder (UCTO_INSTALLATION), named after that folder, so that
// the entries of several installations stand side by side in one menu.
#include <filesystem>
#include <string>
#include <vector>

namespace dbtools {

struct DesktopEntryFile {
    std::string fileName;  // "ucto-office1-1a2b3c4d-reinstaller.desktop"
    std::string text;      // the whole entry, UTF-8
};

// The installation's entries for the two programs lying in programDir. installation is the
// absolute program folder <drive>/QUARN/MIRTEK; the entries carry the name of the folder above
// QUARN, and their file names a hash of the whole path.
std::vector<DesktopEntryFile> desktopEntries(const std::filesystem::path& installation,
                                             const std::filesystem::path& programDir);

// One argument of an Exec key, quoted as desktop-file-validate and the menus read it (reserved
// characters inside double quotes, "%" doubled, then escaped as a string value).
std::string desktopExecArgument(const std::string& argument);

}  // namespace dbtools
