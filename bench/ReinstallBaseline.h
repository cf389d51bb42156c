#pragma once
// The floor of the reinstallation benchmarks: what a reinstallation must do at the least cost.
// Every new database is built from its template files, copied durably (copy, fsync per file),
// and every table a reinstallation transfers is filled by plain SQLite from the old data version
// with one INSERT INTO ... SELECT.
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

// A file the floor copies from the templates.
struct FileCopy {
    std::filesystem::path from, to;
};

// The template files of every new database a reinstallation builds (the common database, every
// organisation of the list and every year whose old dictionary exists): the dictionary with its
// companions, the files of every table the migration plan makes, transferred or empty, and the
// plan's template text files. The tables are those of the reinstaller's own plan.
std::vector<FileCopy> templateCopies(const std::filesystem::path& oldVersion, const std::filesystem::path& templates,
                                     const std::filesystem::path& target,
                                     const std::vector<std::string>& organisations);

// Copies each file (copy_file_range, or read and write where the file system cannot) and fsyncs
// it before the next; creates the directories. Answers the bytes copied. Throws on failure.
long long copyDurably(const std::vector<FileCopy>& files);

// For each pair: opens the new file, attaches the old one and runs
//   INSERT INTO <new>(<columns>) SELECT <columns> FROM old.<old>
// with the columns both tables have. Returns the number of records copied. Throws on failure.
long long copyWithInsertSelect(const std::vector<TablePair>& pairs);

}  // namespace reinstall_bench
