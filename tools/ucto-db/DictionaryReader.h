#pragma once
// Reads the views and links a dictionary file defines, read-only and without the administrator's
// password (they are no secret), for the support tool's `info`. The layout of the file is the
// engine's, documented in docs/file-formats.md.
#include <string>

#include "engine/AdsEngine.h"

namespace ucto_db {

// Throws std::runtime_error when the file cannot be read as a dictionary.
ads::DictionaryDef readDictionaryObjects(const std::string& addWin);

}  // namespace ucto_db
