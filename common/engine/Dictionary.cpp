/*
 * Decides whether a login to a dictionary database is accepted and, if so, returns its views and
 * links. The check goes from the stored facts to the two companion files, which must carry the
 * dictionary's stamp, then to the administrator's name and password, and only then to the two
 * lists. A step that fails raises, so a caller gets content only after all of them passed. Derived
 * password hashes are kept in one map for the whole process, shared by its threads under a mutex.
 */
#include "Dictionary.h"

#include <mutex>
#include <sstream>
#include <tuple>

#include "PasswordHash.h"
#include "Sqlite.h"
#include "TableFormat.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

namespace adsimpl {
namespace {

// A companion is a few dozen bytes; a bigger file, or no regular file, is not ours (and a FIFO
// in its place must not block the connect).
std::string readSmallFile(const std::string& path, bool& ok) {
    std::string s;
    ok = plat::readHostFileBytes(path, s, 4096);
    return s;
}

// The administrator's hash of a password under one salt and iteration count. Derived once per
// process and dictionary: deriving costs milliseconds on purpose, and a run connects to
// hundreds of dictionaries, most of them more than once. Any thread may connect.
Sha256Digest passwordDigest(const std::string& password, const std::string& salt, int iterations) {
    using Key = std::tuple<std::string, std::string, int>;
    static std::mutex mutex;
    static std::map<Key, Sha256Digest> derived;
    constexpr std::size_t kMostKept = 4096;
    // All three inputs form the key, so a different password never finds another one's digest.
    Key key{salt, password, iterations};
    {
        // The lock covers only the lookup, so the slow derivation holds up no other thread. Two
        // threads may derive the same key at once; both get the same digest and emplace keeps the
        // first.
        std::lock_guard lock(mutex);
        if (auto it = derived.find(key); it != derived.end()) return it->second;
    }
    const Sha256Digest digest = pbkdf2Sha256(password, salt, iterations);
    std::lock_guard lock(mutex);
    // A full map is emptied as a whole; the only cost is deriving again.
    if (derived.size() >= kMostKept) derived.clear();
    derived.emplace(std::move(key), digest);
    return digest;
}

}  // namespace

// ext includes its dot. A dot before the last slash belongs to a folder: "C:\data.v1\firma" with
// ".ai" becomes "C:\data.v1\firma.ai", while "C:\firma.add" becomes "C:\firma.ai".
std::string replaceWinExtension(const std::string& path, const std::string& ext) {
    auto slash = path.find_last_of("/\\");
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

// The exact content of a companion, used both to write and to compare it: a change here makes
// existing dictionaries fail their check.
std::string companionText(const std::string& kind, const std::string& stamp) {
    return "ucto-" + kind + " 1\n" + stamp + "\n";
}

// The dictionary must be the main database of db. displayPath is more than text for messages: the
// companions are looked up beside it.
DictionaryContent checkDictionary(sqlite3* db, const std::string& displayPath, const std::string& username,
                                  const std::string& password) {
    std::map<std::string, std::string> facts;
    {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM main.ads_dictionary", -1, &st, nullptr);
        // rc carries the result of the prepare and of each step, and is set back to SQLITE_OK
        // after a row to go on. It ends as SQLITE_DONE only when the table was read to its end, so
        // one test below also covers a missing table.
        while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* k = sqlite3_column_text(st, 0);
            const unsigned char* v = sqlite3_column_text(st, 1);
            facts[k ? reinterpret_cast<const char*>(k) : ""] = v ? reinterpret_cast<const char*>(v) : "";
            rc = SQLITE_OK;
        }
        // Taken before the finalize, which may change the handle's error state.
        std::string msg = rc == SQLITE_DONE ? std::string() : failureText(db, displayPath);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            raise(adscode::FileDamaged,
                  "Dátový slovník " + displayPath +
                      " je poškodený alebo nie je dátovým slovníkom tohto databázového servera (" + msg + ")");
    }
    // Indexing the map yields "" for an absent key, so missing and empty facts are refused alike.
    if (facts["format"] != kAddFormat || facts["stamp"].empty())
        raise(adscode::FileDamaged,
              "Dátový slovník " + displayPath + " nie je dátovým slovníkom tohto databázového servera");

    const std::string stamp = facts["stamp"];
    for (const char* kind : {"ai", "am"}) {
        // Found like every other path, without regard to letter case.
        std::string compName = replaceWinExtension(displayPath, std::string(".") + kind);
        auto host = plat::toHost(compName);
        bool ok = false;
        std::string text = host ? readSmallFile(host->string(), ok) : std::string();
        if (!ok) raise(adscode::CompanionMismatch, "Súbor dátového slovníka " + compName + " chýba");
        if (text != companionText(kind, stamp))
            raise(adscode::CompanionMismatch, "Súbor dátového slovníka " + compName + " nepatrí k " + displayPath);
    }

    int iterations = 0;
    try {
        iterations = std::stoi(facts["password_iterations"]);
    } catch (...) {
        // A missing, non-numeric or too large count makes stoi throw; 0 then leads to the refusal
        // below.
        iterations = 0;
    }
    if (iterations <= 0 || facts["password_salt"].empty() || facts["password_hash"].empty())
        raise(adscode::FileDamaged, "Dátový slovník " + displayPath + " nemá platného správcu");
    const auto digest = passwordDigest(password, facts["password_salt"], iterations);
    // Name and password are both evaluated before either is judged, and one message serves both,
    // so it does not tell which was wrong.
    bool userOk = equalsNoCase(username, facts["admin_user"]);
    bool passOk = constantTimeEquals(toHex(digest.data(), digest.size()), facts["password_hash"]);
    if (!userOk || !passOk)
        raise(adscode::LoginFailed,
              "Prihlásenie do dátového slovníka " + displayPath + " zlyhalo: meno používateľa alebo heslo nesúhlasí");

    DictionaryContent out;
    // Names are stored in lower case, so look them up in lower case.
    for (auto [table, target] : {std::pair{"ads_view", &out.views}, std::pair{"ads_link", &out.links}}) {
        std::string sql =
            std::string("SELECT name, ") + (std::string(table) == "ads_view" ? "sql" : "path") + " FROM main." + table;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* k = sqlite3_column_text(st, 0);
            const unsigned char* v = sqlite3_column_text(st, 1);
            (*target)[lowerAscii(k ? reinterpret_cast<const char*>(k) : "")] =
                v ? reinterpret_cast<const char*>(v) : "";
            rc = SQLITE_OK;
        }
        std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            raise(adscode::FileDamaged, "Dátový slovník " + displayPath + " je poškodený (" + msg + ")");
    }
    return out;
}

}  // namespace adsimpl
