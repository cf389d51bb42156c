#pragma once
// The views and links a dictionary file defines, read-only and without the administrator's
// password (they are no secret): what the support tools show of a dictionary, so that no tool
// reads the engine's own tables with SQL of its own. Any thread.
#include <string>

#include "engine/AdsEngine.h"

namespace ads {

// Throws std::runtime_error when the file cannot be read as a dictionary.
ads::DictionaryDef readDictionaryObjects(const std::string& addWin);

}  // namespace ads
