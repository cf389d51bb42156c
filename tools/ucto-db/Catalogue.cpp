/*
 * Turns the JSON description of the data versions into checked structures and answers lookups on
 * them. Catalogue::parse works from the outside in: each version reads its three dictionaries and
 * then its tables, and each table its fields before the indexes that refer to them. Every value
 * passes through member or text, and the first violation throws CatalogueError, so a caller gets a
 * complete catalogue or none. Lookups return pointers and references into the catalogue's own
 * vectors, which are valid only while it lives unchanged.
 */
#include "Catalogue.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace catalogue {

using nlohmann::json;

namespace {

// ASCII letter case only: table, field and tag names are plain ASCII.
std::string lower(std::string s) {
    // Works on bytes, independent of the locale; those outside A to Z, including the bytes of
    // UTF-8 letters, stay as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
bool sameName(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

struct TypeName {
    TFieldType type;
    const char* name;
};
// Read in both directions, by fieldTypeName and fieldTypeFromName, so each type and each name may
// appear only once. The names are the spellings accepted in the JSON.
constexpr TypeName kTypeNames[] = {
    // clang-format off
    {TFieldType::ftString, "Character"},   {TFieldType::ftMemo, "Memo"},
    {TFieldType::ftInteger, "Integer"},    {TFieldType::ftSmallint, "ShortInteger"},
    {TFieldType::ftAutoInc, "AutoIncrement"}, {TFieldType::ftFloat, "Double"},
    {TFieldType::ftBCD, "Numeric"},        {TFieldType::ftDate, "Date"},
    {TFieldType::ftBoolean, "Logical"},    {TFieldType::ftDateTime, "Timestamp"},
    // clang-format on
};

// Being noreturn lets kindFromName end in a call to it without a return value.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw CatalogueError("catalogue: " + where + ": " + what);
}

// A member that must be present with the given JSON type.
const json& member(const json& object, const char* key, json::value_t type, const std::string& where) {
    if (!object.is_object()) fail(where, "expected an object");
    auto it = object.find(key);
    if (it == object.end()) fail(where, std::string("missing \"") + key + "\"");
    // The parser marks plain non-negative integers as unsigned, but a value such as -0 arrives as
    // signed; the second test lets it through. -3 and 8.0 are refused.
    bool ok = it->type() == type ||
              (type == json::value_t::number_unsigned && it->is_number_integer() && it->get<long long>() >= 0);
    if (!ok) fail(where, std::string("\"") + key + "\" has the wrong type");
    return *it;
}

std::string text(const json& object, const char* key, const std::string& where) {
    std::string value = member(object, key, json::value_t::string, where).get<std::string>();
    if (value.empty()) fail(where, std::string("\"") + key + "\" is empty");
    return value;
}

// Inverts kindName by trying each kind, so the spellings live in one place; case matters. A new
// kind must be added to this list as well.
DatabaseKind kindFromName(const std::string& name, const std::string& where) {
    for (auto kind : {DatabaseKind::Common, DatabaseKind::Organisation, DatabaseKind::Year})
        if (name == kindName(kind)) return kind;
    fail(where, "unknown database kind \"" + name + "\"");
}

TAdsFieldDef parseField(const json& j, const std::string& where) {
    TAdsFieldDef f;
    f.name = text(j, "name", where);
    // From here on errors name the field too, which is possible only once its name has been read.
    const std::string w = where + "." + f.name;
    f.type = fieldTypeFromName(text(j, "type", w));
    // Only these two types take a width from the JSON; for the others the member is not looked at
    // and the default of TAdsFieldDef stays.
    if (f.type == TFieldType::ftString || f.type == TFieldType::ftBCD) {
        f.width = member(j, "width", json::value_t::number_unsigned, w).get<int>();
        if (f.width < 1 || f.width > 4000) fail(w, "width out of range");
    }
    if (f.type == TFieldType::ftBCD) {
        f.decimals = member(j, "decimals", json::value_t::number_unsigned, w).get<int>();
        // Width 10 with 2 decimals passes, width 2 with 2 decimals does not.
        if (f.decimals >= f.width) fail(w, "decimals must be fewer than the width");
    }
    return f;
}

TableDef parseTable(const json& j, const std::string& where) {
    TableDef t;
    t.name = text(j, "name", where);
    const std::string w = where + " table " + t.name;
    t.database = kindFromName(text(j, "database", w), w);
    // May be left out, but when present it must be a string; unlike the names it may be empty.
    if (j.contains("description"))
        t.description = member(j, "description", json::value_t::string, w).get<std::string>();
    t.indexFile = member(j, "indexFile", json::value_t::boolean, w).get<bool>();
    t.memoFile = member(j, "memoFile", json::value_t::boolean, w).get<bool>();

    std::set<std::string> names;
    for (const auto& jf : member(j, "fields", json::value_t::array, w)) {
        TAdsFieldDef f = parseField(jf, w);
        // Lower-cased because findField ignores case: "Code" and "CODE" would otherwise be two
        // fields of which only the first could be found.
        if (!names.insert(lower(f.name)).second) fail(w, "field " + f.name + " twice");
        t.fields.push_back(f);
    }
    if (t.fields.empty()) fail(w, "no fields");

    std::set<std::string> tags;
    for (const auto& ji : member(j, "indexes", json::value_t::array, w)) {
        TAdsIndexDef ix;
        ix.tag = text(ji, "tag", w);
        const std::string wi = w + " index " + ix.tag;
        if (!tags.insert(lower(ix.tag)).second) fail(wi, "tag twice");
        for (const auto& jk : member(ji, "fields", json::value_t::array, wi)) {
            if (!jk.is_string()) fail(wi, "key fields must be names");
            // Needs t.fields complete, which is why the fields are parsed first. The pointer stays
            // valid because the vector no longer grows.
            const auto* f = t.findField(jk.get<std::string>());
            if (!f) fail(wi, "no field " + jk.get<std::string>());
            if (f->type == TFieldType::ftMemo) fail(wi, "a memo field cannot be a key");
            // Stores the spelling of the field definition, not that of the index, so later users
            // see one form of the name.
            ix.fields.push_back(f->name);
        }
        if (ix.fields.empty()) fail(wi, "no key fields");
        if (ji.contains("unique")) ix.unique = member(ji, "unique", json::value_t::boolean, wi).get<bool>();
        t.indexes.push_back(ix);
    }
    // The flags say which companion files exist; they must agree with what the table defines,
    // because the programs copy exactly the companions the flags name.
    if (t.indexFile != !t.indexes.empty()) fail(w, "indexFile must be true exactly when index tags are given");
    bool hasMemo = std::any_of(t.fields.begin(), t.fields.end(),
                               [](const TAdsFieldDef& f) { return f.type == TFieldType::ftMemo; });
    if (t.memoFile != hasMemo) fail(w, "memoFile must be true exactly when a Memo field exists");
    // Since both flags were just matched against the definition, this refuses a table with neither
    // an index tag nor a Memo field.
    if (!t.indexFile && !t.memoFile) fail(w, "a table needs an index file or a memo file");
    return t;
}

// Links and views keep their order in the document. Both arrays must be present, though either may
// be empty.
DictionaryTemplate parseDictionary(const json& j, const std::string& where) {
    DictionaryTemplate d;
    d.fileName = text(j, "file", where);
    for (const auto& jl : member(j, "links", json::value_t::array, where))
        d.definition.links.emplace_back(text(jl, "name", where + " link"), text(jl, "path", where + " link"));
    for (const auto& jv : member(j, "views", json::value_t::array, where))
        d.definition.views.emplace_back(text(jv, "name", where + " view"), text(jv, "sql", where + " view"));
    return d;
}

}  // namespace

// These strings are also the accepted values of a table's "database" member, through kindFromName;
// changing one changes the format of the catalogue.
const char* kindName(DatabaseKind kind) {
    switch (kind) {
    case DatabaseKind::Common: return "common";
    case DatabaseKind::Organisation: return "organisation";
    case DatabaseKind::Year: return "year";
    }
    return "";
}

// Relative paths with Windows separators; the folder for a year lies inside the one for an
// organisation.
const char* templateSubdirectory(DatabaseKind kind) {
    switch (kind) {
    case DatabaseKind::Common: return "COMMON";
    case DatabaseKind::Organisation: return "ICO";
    case DatabaseKind::Year: return "ICO\\ROK";
    }
    return "";
}

// A type outside the table gives "?", which fieldTypeFromName does not accept back.
std::string fieldTypeName(TFieldType type) {
    for (const auto& t : kTypeNames)
        if (t.type == type) return t.name;
    return "?";
}

// Compares exactly, so "memo" is refused although field and table names ignore case.
TFieldType fieldTypeFromName(const std::string& name) {
    for (const auto& t : kTypeNames)
        if (name == t.name) return t.type;
    throw CatalogueError("catalogue: unknown field type \"" + name + "\"");
}

// Returns null when no field matches, which parseTable turns into an error for an index key.
const TAdsFieldDef* TableDef::findField(const std::string& fieldName) const {
    for (const auto& f : fields)
        if (sameName(f.name, fieldName)) return &f;
    return nullptr;
}

// Gives "i", "m" or "im"; parseTable refuses a table for which it would be empty.
std::string TableDef::companionFlags() const { return std::string(indexFile ? "i" : "") + (memoFile ? "m" : ""); }

const DictionaryTemplate& DataVersion::dictionary(DatabaseKind kind) const {
    switch (kind) {
    case DatabaseKind::Common: return common;
    case DatabaseKind::Organisation: return organisation;
    case DatabaseKind::Year: return year;
    }
    return common;
}

const TableDef* DataVersion::findTable(const std::string& tableName) const {
    for (const auto& t : tables)
        if (sameName(t.name, tableName)) return &t;
    return nullptr;
}

// Keeps the order of the document. The pointers lead into tables, so they end with this
// DataVersion or with a change to that vector.
std::vector<const TableDef*> DataVersion::tablesOf(DatabaseKind kind) const {
    std::vector<const TableDef*> out;
    for (const auto& t : tables)
        if (t.database == kind) out.push_back(&t);
    return out;
}

Catalogue Catalogue::parse(const std::string& jsonText) {
    json doc;
    try {
        // Only syntax errors are translated here; a wrong structure is reported by fail with the
        // place where it was found.
        doc = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        throw CatalogueError(std::string("catalogue: not valid JSON: ") + e.what());
    }
    Catalogue c;
    for (const auto& jv : member(doc, "versions", json::value_t::array, "document")) {
        DataVersion v;
        v.version = text(jv, "version", "version");
        const std::string w = "version " + v.version;
        v.directory = text(jv, "directory", w);
        const json& dicts = member(jv, "dictionaries", json::value_t::object, w);
        v.common = parseDictionary(member(dicts, "common", json::value_t::object, w), w + " common dictionary");
        v.organisation =
            parseDictionary(member(dicts, "organisation", json::value_t::object, w), w + " organisation dictionary");
        v.year = parseDictionary(member(dicts, "year", json::value_t::object, w), w + " year dictionary");
        std::set<std::string> names;
        for (const auto& jt : member(jv, "tables", json::value_t::array, w)) {
            TableDef t = parseTable(jt, w);
            // One name per version: a table lives in exactly one kind of database.
            if (!names.insert(lower(t.name)).second) fail(w, "table " + t.name + " twice");
            v.tables.push_back(std::move(t));
        }
        // Looks only at the versions already accepted, as v joins them last.
        for (const auto& other : c.versions_)
            if (other.version == v.version) fail(w, "version twice");
        c.versions_.push_back(std::move(v));
    }
    if (c.versions_.empty()) fail("document", "no versions");
    return c;
}

// Accepts three forms: a version "12.5" is found as "12.5", as "125" or by its directory name in
// any letter case. The first match in document order is returned, and an unknown name throws
// rather than falling back to some version.
const DataVersion& Catalogue::version(const std::string& which) const {
    for (const auto& v : versions_) {
        std::string digits = v.version;
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        if (which == v.version || which == digits || sameName(which, v.directory)) return v;
    }
    throw CatalogueError("catalogue: no data version \"" + which + "\"");
}

}  // namespace catalogue
