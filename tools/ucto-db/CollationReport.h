#pragma once
// Which tables of a data version a partial reindex would touch: every table whose index file
// records another collation identity than the engine's current one. Reads only the index files;
// opens no table and changes nothing.
#include <string>
#include <vector>

#include "Progress.h"

namespace dbtools {

struct CollationEntry {
    std::string database;  // "COMMON", "12345678", "12345678\ROK-2016"
    std::string table;     // base name as the file is named
    std::string identity;  // recorded identity ("" when the index file records none)
    std::string error;     // the index file could not be read (the reindex would fail on it too)
};

struct CollationReport {
    std::string current;            // the engine's identity
    int databases = 0, tables = 0;  // what was looked at
    std::vector<CollationEntry> differing;
};

// Raises std::runtime_error when the version directory does not exist.
CollationReport collationReport(const std::string& versionDirWin, Progress& progress);

std::string collationReportText(const CollationReport& report);
std::string collationReportJson(const CollationReport& report);

}  // namespace dbtools
