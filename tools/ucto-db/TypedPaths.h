#pragma once
// The engine and the platform name files in Windows form ("Z:\tmp\r\UCTO\UCTO-D14"); a person
// who typed "r" reads a message better with "r/UCTO/UCTO-D14". Used on the messages ucto-db
// prints for a failed command.
#include <string>
#include <utility>
#include <vector>

namespace dbtools {

// Each typed path with its Windows form: (Windows form, as typed).
using TypedPath = std::pair<std::string, std::string>;

// The message with every Windows form of a typed path (the longest first) written as typed,
// and the rest of that path's name with "/" between its parts.
std::string withTypedPaths(const std::string& message, std::vector<TypedPath> typed);

}  // namespace dbtools
