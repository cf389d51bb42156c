#pragma once
// The baseline of the whole-reinstallation benchmark: the tables a reinstallation transfers,
// copied by plain SQLite from the old data version into fresh copies of their templates.
#include <filesystem>
#include <string>
#include <vector>

namespace reinstall_bench {

// One table to copy: the old table file, the template of the new one, and where the copy goes.
struct TablePair {
    std::filesystem::path oldFile;  // <old>/.../<oldName>.adt
    std::string oldName;
    std::filesystem::path templateFile;  // <DEFA>/.../<newName>.adt
    std::string newName;
    std::filesystem::path newFile;  // <target>/.../<newName>.adt
};

// The transferred tables of an old data version (host paths): the common database, every
// organisation of the list, every year directory ROK-2013 .. ROK-2099 that exists. Tables whose
// old file is missing are left out.
std::vector<TablePair> transferredTables(const std::filesystem::path& oldVersion,
                                         const std::filesystem::path& templates, const std::filesystem::path& target,
                                         const std::vector<std::string>& organisations);

// Copies each template file to its target (not part of the measured copy).
void prepareTargets(const std::vector<TablePair>& pairs);

// For each pair: opens the new file, attaches the old one and runs
//   INSERT INTO <new>(<columns>) SELECT <columns> FROM old.<old>
// with the columns both tables have. Returns the number of records copied. Throws on failure.
long long copyWithInsertSelect(const std::vector<TablePair>& pairs);

}  // namespace reinstall_bench
