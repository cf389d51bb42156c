#pragma once
// The databases of one data-version directory (UCTO-D14, UCTO-D15), as the programs lay them
// out: COMMON\uccom.add, <Ico>\ucico.add and <Ico>\ROK-<yyyy>\ucicorok.add. Only directories
// that hold their dictionary count. Names come from directory listings, which give only valid
// Windows names, and are used only below the directory they were listed in.
#include <string>
#include <vector>

#include "Catalogue.h"

namespace dbtools {

struct DatabaseRef {
    catalogue::DatabaseKind kind = catalogue::DatabaseKind::Common;
    std::string directoryWin;   // the database directory, Windows form
    std::string dictionaryWin;  // its dictionary (.add)
    std::string ico;            // organisation and year databases
    int year = 0;               // year databases
    std::string label() const;  // "COMMON", "12345678", "12345678\ROK-2016"
};

// The dictionary file name of a kind of database: uccom.add, ucico.add, ucicorok.add.
std::string dictionaryFileName(catalogue::DatabaseKind kind);

// The year of a year directory name "ROK-yyyy" (letter case ignored), 0 when it is none.
int yearOfDirectory(const std::string& name);

// Common first, then each organisation in byte order of its directory name, each followed by its
// years in ascending order. A missing version directory gives an empty list.
std::vector<DatabaseRef> listDatabases(const std::string& versionDirWin);

// The table files (base names, as listed) of a database directory, in byte order.
std::vector<std::string> listTables(const std::string& databaseDirWin);

}  // namespace dbtools
