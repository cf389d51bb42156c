// ucto-db dump, fields, info, stamp: read-only views of table and dictionary files, and the
// collation stamp.
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "Catalogue.h"
#include "Commands.h"
#include "DictionaryReader.h"
#include "engine/AdsEngine.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

namespace ucto_db {

namespace {

bool hasExtension(const std::string& path, const std::string& ext) {
    return path.size() > ext.size() && plat::equalsNoCase(path.substr(path.size() - ext.size()), ext);
}

// The one path argument of a command, which must name an existing file with the extension.
std::string existingFile(const Args& args, size_t index, const std::string& ext) {
    if (index >= args.size()) throw UsageError("give a " + ext + " file");
    const std::string& host = args[index];
    if (!hasExtension(host, ext)) throw UsageError(host + " is not a " + ext + " file");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host, ec)) throw std::runtime_error(host + " does not exist");
    return hostToWindows(host);
}

std::string baseName(const std::string& win) {
    std::string name = plat::winFileName(win);
    return name.substr(0, name.size() - 4);
}

// Tables are read through a database: the dictionary beside the table.
std::string dictionaryBeside(const std::string& adtWin) {
    const std::string dir = plat::winDirName(adtWin);
    std::vector<std::string> found;
    for (const auto& e : plat::listDirectory(dir))
        if (!e.isDirectory && hasExtension(e.name, ".add")) found.push_back(e.name);
    if (found.empty()) throw std::runtime_error("no dictionary (.add) beside the table in " + dir);
    if (found.size() > 1) throw std::runtime_error("more than one dictionary (.add) in " + dir);
    return dir + "\\" + found[0];
}

std::string trimRight(std::string s) { return plat::trimRightBlanks(s); }

std::string csvCell(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

nlohmann::json jsonValue(TField& f) {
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
        const TAdsValue v = f.AsVariant();
        if (auto s = std::get_if<std::string>(&v)) return *s;
        return f.AsString();
    }
    default: return trimRight(f.AsString());
    }
}

}  // namespace

int cmdDump(const Args& args) {
    bool json = false;
    std::vector<std::string> paths;
    for (const auto& a : args) {
        if (a == "--json") json = true;
        else if (a == "--csv") json = false;
        else if (a.rfind("--", 0) == 0) throw UsageError("unknown option " + a);
        else paths.push_back(a);
    }
    if (paths.size() != 1) throw UsageError("give exactly one table file");
    const std::string adt = existingFile(paths, 0, ".adt");

    TAdsConnection con;
    con.ConnectPath = dictionaryBeside(adt);
    con.Connect();
    TAdsTable t;
    t.AdsConnection = &con;
    t.TableName = baseName(adt);
    t.Open();
    if (json) {
        nlohmann::json rows = nlohmann::json::array();
        for (t.First(); !t.Eof(); t.Next()) {
            nlohmann::json row = nlohmann::json::object();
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
                std::cout << (i ? "," : "") << (f.IsNull() ? "" : csvCell(trimRight(f.AsString())));
            }
            std::cout << "\n";
        }
    }
    t.Close();
    con.Disconnect();
    return kExitOk;
}

int cmdFields(const Args& args) {
    if (args.size() != 1) throw UsageError("give exactly one table file");
    const std::string adt = existingFile(args, 0, ".adt");
    for (const auto& f : ads::readFieldDefs(adt)) {
        std::cout << f.name << " " << catalogue::fieldTypeName(f.type);
        if (f.type == TFieldType::ftString) std::cout << "(" << f.width << ")";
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
    return kExitOk;
}

int cmdInfo(const Args& args) {
    if (args.size() != 1) throw UsageError("give exactly one dictionary file");
    const std::string add = existingFile(args, 0, ".add");
    const std::string dir = plat::winDirName(add);
    const std::string base = baseName(add);

    const ads::DictionaryDef def = readDictionaryObjects(add);
    for (const auto& [name, sql] : def.views) std::cout << "view " << name << ": " << sql << "\n";
    for (const auto& [name, path] : def.links) std::cout << "link " << name << ": " << path << "\n";
    for (const char* ext : {".ai", ".am", ".ins"}) {
        const std::int64_t size = plat::fileSize(dir + "\\" + base + ext);
        std::cout << "companion " << base << ext << ": " << (size < 0 ? "missing" : std::to_string(size) + " bytes")
                  << "\n";
    }
    const std::string current = ads::currentCollationIdentity();
    std::cout << "engine collation: " << current << "\n";
    for (const auto& e : plat::listDirectory(dir)) {
        if (e.isDirectory || !hasExtension(e.name, ".adt")) continue;
        const std::string identity = ads::readCollationIdentity(dir + "\\" + e.name);
        std::cout << "table " << e.name << ": "
                  << (identity.empty() ? "no index file" : identity == current ? "index current" : "index of " + identity)
                  << "\n";
    }
    return kExitOk;
}

int cmdStamp(const Args& args) {
    std::string identity;
    Args paths;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--collation") {
            if (i + 1 >= args.size()) throw UsageError("--collation needs a value");
            identity = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            throw UsageError("unknown option " + args[i]);
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 1) throw UsageError("give exactly one table file");
    if (identity.empty()) throw UsageError("give the identity with --collation ID");
    const std::string adt = existingFile(paths, 0, ".adt");
    if (ads::readCollationIdentity(adt).empty()) throw std::runtime_error(paths[0] + " has no index file");
    ads::stampCollationIdentity(adt, identity);
    std::cout << "stamp: " << paths[0] << ": " << identity << "\n";
    return kExitOk;
}

}  // namespace ucto_db
