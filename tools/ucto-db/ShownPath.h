#pragma once
// How the reports show a path a person gave: as the installation writes it (C:\UCTO\UCTO-D14)
// when the path lies in an installation (a folder holding QUARN\MIRTEK\ucto.ini, whose data
// directory names the drive), else as the person typed it. A host path mapped to a drive of its
// own (Z:\tmp\...) would name a place nobody knows.
#include <string>

namespace ucto_db {

std::string shownPath(const std::string& typedHostPath);

}  // namespace ucto_db
