#pragma once
// The table file formats (docs/file-formats.md):
//  <t>.adt  SQLite: the rows in table <t> (rowid = record number), the field definitions in
//           ads_field, facts about the file in ads_table, the physical indexes;
//  <t>.adi  SQLite: the index definitions (ads_index) and the collation they were built under;
//  <t>.adm  SQLite: the memo values (memo), referred to by id from the memo columns of <t>.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/AdsEngine.h"

namespace adsimpl {

inline constexpr const char* kAdtFormat = "ucto-adt 1";
inline constexpr const char* kAdiFormat = "ucto-adi 1";
inline constexpr const char* kAdmFormat = "ucto-adm 1";

// What the .adt file says about itself.
struct TableSchema {
    std::string sqlName;  // the table inside the file (lower-case base name)
    std::vector<TAdsFieldDef> fields;
    bool hasIndexFile = false;   // created with indexes: the .adi is required
    bool hasMemo = false;        // a memo field exists: the .adm is required
    std::string indexCollation;  // identity under which the physical indexes were built
};

// The .adi file.
struct IndexFile {
    std::vector<TAdsIndexDef> indexes;
    std::string collation;
};

const char* typeName(TFieldType t);  // "Character", "Integer", ...
bool typeFromName(const std::string& name, TFieldType& t);
std::string columnDeclaration(const TAdsFieldDef& f);  // SQL column definition

// The widths the engine writes: Character 1 to 65530 characters, Numeric 1 to 32 digits with
// fewer decimals than digits, every other type neither width nor decimals. A definition outside
// them is no field of ours; "" when valid, else why not.
inline constexpr int kMaxCharacterWidth = 65530;
inline constexpr int kMaxNumericWidth = 32;
std::string fieldDefinitionProblem(const TAdsFieldDef& f);

// Reads and checks the .adt metadata of an attached schema; raises FileDamaged naming displayPath.
TableSchema readTableSchema(sqlite3* db, const std::string& schema, const std::string& displayPath);
// Reads and checks an .adi file; raises FileDamaged (or FileNotFound) naming displayPath.
// resolved: hostPath has its links resolved, and the file may be read from a copy taken under
// its shared lock (no handle of its own).
IndexFile readIndexFile(const std::string& hostPath, const std::string& displayPath, bool resolved = false,
                        std::size_t expectedSize = 0);
void writeIndexCollation(const std::string& hostPath, const std::string& displayPath, const std::string& identity);
// Checks that an attached .adm is a memo file; raises FileDamaged naming displayPath.
void checkMemoFile(sqlite3* db, const std::string& schema, const std::string& displayPath);

// Physical index name of a tag and its CREATE statement for the given schema.
std::string physicalIndexName(const std::string& sqlName, const std::string& tag);
std::string createIndexSql(const std::string& schema, const std::string& sqlName, const TAdsIndexDef& def);
// True when the physical indexes of the attached table are exactly the definitions.
bool physicalIndexesMatch(sqlite3* db, const std::string& schema, const std::string& sqlName,
                          const std::vector<TAdsIndexDef>& defs);
// Drops every physical index of the table and builds the definitions anew; records identity.
void rebuildIndexes(sqlite3* db, const std::string& schema, const std::string& sqlName,
                    const std::vector<TAdsIndexDef>& defs, const std::string& identity, const std::string& displayPath);

std::string lowerAscii(std::string s);
bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace adsimpl
