// ucto-db dump, fields, info, stamp: read-only views of table and dictionary files, and the
// collation stamp.
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "Catalogue.h"
#include "Commands.h"
#include "engine/AdsEngine.h"
#include "engine/DictionaryObjects.h"
#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

namespace ucto_db {

namespace {

// The path must be longer than the extension, so a bare ".adt" does not count. The same test keeps
// the start position of substr from wrapping below zero.
bool hasExtension(const std::string& path, const std::string& ext) {
    return path.size() > ext.size() && plat::equalsNoCase(path.substr(path.size() - ext.size()), ext);
}

// The path argument of a command, which must name an existing file with the extension.
std::string existingFile(const std::string& host, const std::string& ext) {
    if (!hasExtension(host, ext)) throw UsageError(host + " is not a " + ext + " file");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host, ec)) throw std::runtime_error(host + " does not exist");
    return hostToWindows(host);
}

// Drops the last four characters, as "uccom.add" gives "uccom". Callers pass paths that
// existingFile has checked for a four-character extension.
std::string baseName(const std::string& win) {
    std::string name = plat::winFileName(win);
    return name.substr(0, name.size() - 4);
}

// Tables are read through a database: the dictionary beside the table.
std::string dictionaryBeside(const std::string& adtWin) {
    const std::string dir = plat::winDirName(adtWin);
    // Exactly one dictionary must lie there. With several, the choice would be arbitrary, so the
    // command stops.
    std::vector<std::string> found;
    for (const auto& e : plat::listDirectory(dir))
        if (!e.isDirectory && hasExtension(e.name, ".add")) found.push_back(e.name);
    if (found.empty()) throw std::runtime_error("no dictionary (.add) beside the table in " + dir);
    if (found.size() > 1) throw std::runtime_error("more than one dictionary (.add) in " + dir);
    return dir + "\\" + found[0];
}

std::string trimRight(std::string s) { return plat::trimSpacesRight(s); }

std::string csvCell(const std::string& s) {
    // Only a cell with a comma, a quote or a line break is quoted, and quotes inside it are
    // doubled: 5" pipe becomes "5"" pipe".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

nlohmann::json jsonValue(TField& f) {
    // Must come before the typed reads, so that a missing value is shown as null and not as a zero
    // or an empty text.
    if (f.IsNull()) return nullptr;
    switch (f.DataType()) {
    case TFieldType::ftBoolean: return f.AsInteger() != 0;
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftAutoInc: return f.AsInteger();
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: return f.AsFloat();
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        // A date whose variant already holds text is printed from that text; for other variants
        // the field's own string form is used.
        const TAdsValue v = f.AsVariant();
        if (auto s = std::get_if<std::string>(&v)) return *s;
        return f.AsString();
    }
    default: return trimRight(f.AsString());
    }
}

// Connects through the dictionary beside the table, opens the table by its base name and walks it
// once from First to Eof. An empty table gives an empty JSON array, or just the header line in
// CSV.
void runDump(const std::string& file, bool json) {
    const std::string adt = existingFile(file, ".adt");

    TAdsConnection con;
    con.ConnectPath = dictionaryBeside(adt);
    con.Connect();
    TAdsTable t;
    t.AdsConnection = &con;
    t.TableName = baseName(adt);
    t.Open();
    if (json) {
        // All rows are collected in memory and printed at the end, whereas the CSV branch writes
        // record by record.
        nlohmann::json rows = nlohmann::json::array();
        for (t.First(); !t.Eof(); t.Next()) {
            nlohmann::json row = nlohmann::json::object();
            // The default JSON object of nlohmann sorts its keys, so fields appear by name here
            // and in table order in the CSV.
            for (int i = 0; i < t.FieldCount(); ++i) row[t.Fields(i).FieldName()] = jsonValue(t.Fields(i));
            rows.push_back(std::move(row));
        }
        // A damaged text must not stop the listing: invalid UTF-8 is shown as U+FFFD.
        std::cout << rows.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        for (int i = 0; i < t.FieldCount(); ++i) std::cout << (i ? "," : "") << csvCell(t.Fields(i).FieldName());
        std::cout << "\n";
        for (t.First(); !t.Eof(); t.Next()) {
            for (int i = 0; i < t.FieldCount(); ++i) {
                TField& f = t.Fields(i);
                // A null and an empty text both give an empty cell; only the JSON output tells
                // them apart.
                std::cout << (i ? "," : "") << (f.IsNull() ? "" : csvCell(trimRight(f.AsString())));
            }
            std::cout << "\n";
        }
    }
    // The table works through the connection, so it is closed first.
    t.Close();
    con.Disconnect();
}

void runFields(const std::string& file) {
    const std::string adt = existingFile(file, ".adt");
    for (const auto& f : ads::readFieldDefs(adt)) {
        std::cout << f.name << " " << catalogue::fieldTypeName(f.type);
        if (f.type == TFieldType::ftString) std::cout << "(" << f.width << ")";
        // Only these two types carry a size in the listing; a BCD field of width 12 with 2
        // decimals ends in "(12,2)".
        if (f.type == TFieldType::ftBCD) std::cout << "(" << f.width << "," << f.decimals << ")";
        std::cout << "\n";
    }
    for (const auto& ix : ads::readIndexDefs(adt)) {
        std::cout << "index " << ix.tag << (ix.unique ? " unique" : "") << ":";
        for (const auto& k : ix.fields) std::cout << " " << k;
        std::cout << "\n";
    }
    const std::string identity = ads::readCollationIdentity(adt);
    std::cout << "collation: " << (identity.empty() ? "(no index file)" : identity) << "\n";
}

// Reads the objects from the dictionary file without a connection, then looks at the files beside
// it. The tables come from the directory listing, so an .adt file is shown whether or not the
// dictionary knows it.
void runInfo(const std::string& file) {
    const std::string add = existingFile(file, ".add");
    const std::string dir = plat::winDirName(add);
    const std::string base = baseName(add);

    const ads::DictionaryDef def = ads::readDictionaryObjects(add);
    for (const auto& [name, sql] : def.views) std::cout << "view " << name << ": " << sql << "\n";
    for (const auto& [name, path] : def.links) std::cout << "link " << name << ": " << path << "\n";
    for (const char* ext : {".ai", ".am", ".ins"}) {
        // Companions share the base name of the dictionary: for uccom.add this looks for uccom.ai,
        // uccom.am and uccom.ins. A negative size means missing, and an empty file is reported as
        // 0 bytes.
        const std::int64_t size = plat::fileSize(dir + "\\" + base + ext);
        std::cout << "companion " << base << ext << ": " << (size < 0 ? "missing" : std::to_string(size) + " bytes")
                  << "\n";
    }
    const std::string current = ads::currentCollationIdentity();
    std::cout << "engine collation: " << current << "\n";
    for (const auto& e : plat::listDirectory(dir)) {
        if (e.isDirectory || !hasExtension(e.name, ".adt")) continue;
        // Sorts each table into one of three cases: no identity, the engine's current identity, or
        // another one, which is then printed.
        const std::string identity = ads::readCollationIdentity(dir + "\\" + e.name);
        std::cout << "table " << e.name << ": "
                  << (identity.empty()      ? "no index file"
                      : identity == current ? "index current"
                                            : "index of " + identity)
                  << "\n";
    }
}

void runStamp(const std::string& file, const std::string& identity) {
    // An empty identity is what the listings above show as "no index file", so it is refused as a
    // value to record.
    if (identity.empty()) throw UsageError("give the identity with --collation ID");
    const std::string adt = existingFile(file, ".adt");
    // Checked before the write, so a table without a recorded identity is left as it is.
    if (ads::readCollationIdentity(adt).empty()) throw std::runtime_error(file + " has no index file");
    ads::stampCollationIdentity(adt, identity);
    std::cout << "stamp: " << file << ": " << identity << "\n";
}

}  // namespace

void addInspectCommands(CLI::App& app, int& status) {
    struct Paths {
        std::string file, identity;
        bool json = false, csv = false;
    };
    // The four subcommands share this one object, and each writes its path into the same file
    // member. The callbacks hold it by shared pointer because they run after this function has
    // returned.
    auto a = std::make_shared<Paths>();

    CLI::App* dump = app.add_subcommand("dump", "print the records of a table");
    dump->footer(
        "Prints every record of a table, read through the dictionary beside it: CSV with a\n"
        "header line (default), or a JSON array of objects. Texts without trailing blanks.");
    dump->add_option("FILE.adt", a->file, "the table file")->required();
    CLI::Option* json = dump->add_flag("--json", a->json, "print a JSON array of objects");
    // The choice of format rests on json alone. This flag spells out the default, and excludes
    // makes the parser refuse both flags together.
    dump->add_flag("--csv", a->csv, "print CSV with a header line (default)")->excludes(json);
    dump->callback([a, &status] {
        runDump(a->file, a->json);
        status = kExitOk;
    });

    CLI::App* fields = app.add_subcommand("fields", "print the fields and indexes of a table");
    fields->footer(
        "Prints the fields (name, type, width, decimals) and the index tags of a table and\n"
        "the collation identity of its index file, without opening the table.");
    fields->add_option("FILE.adt", a->file, "the table file")->required();
    fields->callback([a, &status] {
        runFields(a->file);
        status = kExitOk;
    });

    CLI::App* info = app.add_subcommand("info", "print views, links, companions and tables of a database");
    info->footer(
        "Prints what a dictionary offers (views, links), its companion files (.ai, .am, .ins)\n"
        "and every table beside it with the collation identity of its index file.");
    info->add_option("FILE.add", a->file, "the dictionary file")->required();
    info->callback([a, &status] {
        runInfo(a->file);
        status = kExitOk;
    });

    CLI::App* stamp = app.add_subcommand("stamp", "write another collation identity into an index file");
    stamp->footer(
        "Writes another collation identity into a table's index file, as if its indexes had\n"
        "been built under that collation (the programs then rebuild them).");
    stamp->add_option("FILE.adt", a->file, "the table file")->required();
    stamp->add_option("--collation", a->identity, "the collation identity to record")->required();
    stamp->callback([a, &status] {
        // As with the other callbacks, an exception here leaves status untouched.
        runStamp(a->file, a->identity);
        status = kExitOk;
    });
}

}  // namespace ucto_db
