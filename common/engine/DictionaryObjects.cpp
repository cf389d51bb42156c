/*
 * Reads the view and link lists of a dictionary from its SQLite file without changing anything on
 * disk. The Windows path is mapped to a host path, escaped into a file URI and opened read-only
 * for the length of one call. Two queries then fill the result as name and text pairs ordered by
 * name. Failures on the way come out as std::runtime_error carrying the Windows path.
 */
#include "engine/DictionaryObjects.h"

#include <sqlite3.h>

#include <stdexcept>

#include "platform/WinPath.h"

namespace ads {

namespace {

// Owns one SQLite handle from construction to destruction. Copying is deleted because two owners
// would close the same handle twice.
class ReadOnlyDb {
public:
    explicit ReadOnlyDb(const std::string& hostPath) {
        // Immutable: never writes, never creates a journal next to a file of a live installation.
        const std::string uri = "file:" + hostPath + "?mode=ro&immutable=1";
        if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot open: ") + sqlite3_errmsg(db_));
    }
    ~ReadOnlyDb() { sqlite3_close(db_); }
    ReadOnlyDb(const ReadOnlyDb&) = delete;
    ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;

    // Runs a query and returns its first two columns as text, in the order the query gives them.
    // The SQL must therefore select at least two columns.
    std::vector<std::pair<std::string, std::string>> pairs(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throw std::runtime_error("not a dictionary file (" + std::string(sqlite3_errmsg(db_)) + ")");
        }
        std::vector<std::pair<std::string, std::string>> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            auto text = [&](int i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                // SQLite returns a null pointer for a NULL column, and building a std::string from
                // that is undefined, so NULL becomes the empty text.
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            out.emplace_back(text(0), text(1));
        }
        sqlite3_finalize(st);
        // The loop also ends on errors such as a damaged page. Without this test a partly read
        // list would pass for a complete one.
        if (rc != SQLITE_DONE)
            throw std::runtime_error("not a dictionary file (" + std::string(sqlite3_errmsg(db_)) + ")");
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// Percent-escapes the characters a URI path treats specially.
std::string uriPath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            // The high and low halves of the byte each pick a hex digit: '#' is 0x23 and becomes
            // "%23". Left bare, '?' or '#' would end the path part of the URI early.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

DictionaryDef readDictionaryObjects(const std::string& addWin) {
    const auto host = plat::toHost(addWin);
    if (!host) throw std::runtime_error(addWin + " names no file here");
    try {
        ReadOnlyDb db(uriPath(host->string()));
        DictionaryDef def;
        def.views = db.pairs("SELECT name, sql FROM ads_view ORDER BY name");
        def.links = db.pairs("SELECT name, path FROM ads_link ORDER BY name");
        return def;
    } catch (const std::runtime_error& e) {
        // Messages from the handle don't say which dictionary failed, so the path the caller knows
        // is put in front.
        throw std::runtime_error(addWin + ": " + e.what());
    }
}

}  // namespace ads
