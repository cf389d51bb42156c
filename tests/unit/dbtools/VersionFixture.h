#pragma once
// Small data versions for the support tools' tests, built from the table catalogue: an old
// version (1.4) holding every situation the migration treats on purpose, the templates, and a
// migration of it made by the programs' own conversion routines (template copy, table transfer
// with its rules, year maintenance), table by table in the order of a reinstallation.
#include <string>
#include <utility>
#include <vector>

#include "Catalogue.h"

namespace dbfix {

// Field name and value as text (dates as dd.MM.yyyy); fields not named stay empty.
using Record = std::vector<std::pair<std::string, std::string>>;

// An empty database of the catalogue version ("1.4", "1.5") and kind in dirWin.
void createDatabase(const std::string& version, catalogue::DatabaseKind kind, const std::string& dirWin);
// Appends records to a table of a database (connects to the dictionary in dirWin).
void addRecords(const std::string& dirWin, catalogue::DatabaseKind kind, const std::string& table,
                const std::vector<Record>& records);
// Runs one statement (DELETE, UPDATE) on a database: how tests spoil a migrated version.
void execute(const std::string& dirWin, catalogue::DatabaseKind kind, const std::string& sql);

inline constexpr const char* kIco = "12345678";

// Old version: COMMON, organisation kIco with years 2015 (no journals, no outline) and 2016
// (everything: an orphan roz_osu line, a firm without IBAN, journal groups of 2015 and of an
// empty year, one of them colliding with a group of 2016, an empty pok_evi).
void buildOldVersion(const std::string& versionDirWin);
// Templates (DEFA) of data version 1.5: COMMON, ICO, ICO\ROK.
void buildTemplates(const std::string& defaDirWin);
// Migrates the old version into the new one with the conversion routines; throws with the
// routine's message when a step fails.
void migrate(const std::string& oldDirWin, const std::string& newDirWin, const std::string& defaDirWin);

// All files below a host directory with their bytes, for comparing trees.
std::vector<std::pair<std::string, std::string>> treeContent(const std::string& hostDir);

}  // namespace dbfix
