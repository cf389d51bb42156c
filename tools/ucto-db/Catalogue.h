#pragma once
// The table catalogue of data versions 1.4 and 1.5: every table of the common, organisation and
// year databases with its fields, index tags and companion files, and the objects each kind of
// dictionary defines (views, links). The catalogue itself is data (schema/catalogue.json); this
// module reads and checks it. No Qt, no engine calls: only the engine's definition types.
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"

namespace catalogue {

enum class DatabaseKind { Common, Organisation, Year };

// "common", "organisation", "year".
const char* kindName(DatabaseKind kind);
// The template subdirectory of DEFA for a kind: "COMMON", "ICO", "ICO\ROK".
const char* templateSubdirectory(DatabaseKind kind);

struct TableDef {
    std::string name;
    DatabaseKind database = DatabaseKind::Common;
    std::string description;
    bool indexFile = false;  // .adi beside the table
    bool memoFile = false;   // .adm beside the table
    std::vector<TAdsFieldDef> fields;
    std::vector<TAdsIndexDef> indexes;

    const TAdsFieldDef* findField(const std::string& fieldName) const;  // letter case ignored
    // The companion flags as the programs pass them: "i", "m" (or both).
    std::string companionFlags() const;
};

struct DictionaryTemplate {
    std::string fileName;  // uccom.add, ucico.add, ucicorok.add
    ads::DictionaryDef definition;
};

struct DataVersion {
    std::string version;    // "1.4", "1.5"
    std::string directory;  // "UCTO-D14", "UCTO-D15"
    DictionaryTemplate common, organisation, year;
    std::vector<TableDef> tables;

    const DictionaryTemplate& dictionary(DatabaseKind kind) const;
    const TableDef* findTable(const std::string& tableName) const;   // letter case ignored
    std::vector<const TableDef*> tablesOf(DatabaseKind kind) const;  // in catalogue order
};

class CatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Catalogue {
public:
    // Parses and checks a catalogue text; throws CatalogueError naming what is wrong.
    static Catalogue parse(const std::string& jsonText);
    // The catalogue built into this program (schema/catalogue.json at build time).
    static const Catalogue& builtIn();

    const std::vector<DataVersion>& versions() const { return versions_; }
    // "1.4"/"14"/"UCTO-D14" and the same for 1.5; throws CatalogueError when unknown.
    const DataVersion& version(const std::string& which) const;

private:
    std::vector<DataVersion> versions_;
};

// The type names of the catalogue ("Character", "Numeric", ...), both ways.
std::string fieldTypeName(TFieldType type);
TFieldType fieldTypeFromName(const std::string& name);  // throws CatalogueError

}  // namespace catalogue
