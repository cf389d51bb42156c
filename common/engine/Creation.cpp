// Creation and maintenance of engine files outside a connection: tools, templates and tests.
#include <filesystem>
#include <fstream>
#include <set>

#include "Dictionary.h"
#include "PasswordHash.h"
#include "Sqlite.h"
#include "TableFormat.h"
#include "engine/AdsEngine.h"
#include "engine/Collation.h"
#include "platform/ChangeWatch.h"
#include "platform/WinPath.h"

using namespace adsimpl;

namespace {

// Only translates the path: a result does not mean that the file exists, since createTable and
// createDictionary call this for files they are about to make. Raises FileNotFound when the path
// has no host form.
std::string hostPathFor(const std::string& winPath) {
    auto h = plat::toHost(winPath);
    if (!h) raise(adscode::FileNotFound, "Cesta " + winPath + " nie je dostupná");
    return h->string();
}

// Stricter than hostPathFor: the path must also lead to a regular file. A folder, or a path whose
// status cannot be read, is reported as missing too, because the error_code overload answers false
// instead of throwing.
std::string existingFile(const std::string& winPath) {
    auto h = plat::toHost(winPath);
    std::error_code ec;
    if (!h || !std::filesystem::is_regular_file(*h, ec))
        raise(adscode::FileNotFound, "Súbor " + winPath + " neexistuje");
    return h->string();
}

void refuseExisting(const std::string& host, const std::string& win) {
    std::error_code ec;
    if (std::filesystem::exists(host, ec)) raise(adscode::WriteFailed, "Súbor " + win + " už existuje");
}

// Removes the files made so far when a creation fails halfway.
struct CreatedFiles {
    // Host paths, each added just before its file is opened for writing, so a file that was only
    // half made is removed as well. In createTable a path gets here only after refuseExisting
    // passed it; otherwise the cleanup could delete a table that was there before.
    std::vector<std::string> paths;
    // Set as the last step of a creation. Any exception before that leaves it false, and the
    // destructor then removes everything listed.
    bool keep = false;
    // Runs while an exception unwinds. The FileDb handles live in inner blocks of the creating
    // functions, so they are closed before their files are removed here. Errors go to ec and are
    // ignored: the first failure is the one to be reported.
    ~CreatedFiles() {
        if (keep) return;
        std::error_code ec;
        for (const auto& p : paths) {
            std::filesystem::remove(p, ec);
            std::filesystem::remove(p + "-journal", ec);
        }
        plat::noteOwnChange();
    }
};

// Raises on the first problem found and touches no disk, so createTable calls it before anything
// else. Names are compared in lower case, as SQLite does not tell column names apart by ASCII case
// either.
void validateDefs(const std::string& table, const std::vector<TAdsFieldDef>& fields,
                  const std::vector<TAdsIndexDef>& indexes) {
    auto refuse = [&](const std::string& why) {
        raise(adscode::ValueRefused, "Tabuľku " + table + " nie je možné vytvoriť: " + why);
    };
    if (table.empty()) refuse("chýba názov");
    if (fields.empty()) refuse("nemá žiadne polia");
    std::set<std::string> names;
    for (const auto& f : fields) {
        if (f.name.empty()) refuse("pole bez názvu");
        // insert().second is false when the name is already in the set: after "Suma", a field
        // "SUMA" is refused.
        if (!names.insert(lowerAscii(f.name)).second) refuse("pole " + f.name + " dvakrát");
        if (const std::string problem = fieldDefinitionProblem(f); !problem.empty()) refuse(problem);
    }
    // Tags have a set of their own, so an index may carry the same name as a field, but not the
    // same as another index.
    std::set<std::string> tags;
    for (const auto& ix : indexes) {
        if (ix.tag.empty() || ix.fields.empty()) refuse("index bez názvu alebo polí");
        if (!tags.insert(lowerAscii(ix.tag)).second) refuse("index " + ix.tag + " dvakrát");
        for (const auto& f : ix.fields)
            if (!names.count(lowerAscii(f))) refuse("index " + ix.tag + " uvádza neznáme pole " + f);
    }
}

// Makes a two-column table of facts and fills it. The table name is joined into the SQL unquoted,
// so it must be a plain identifier given by the code; keys and values are bound. A key listed
// twice breaks the primary key and raises. Callers run this inside their own transaction.
void writeKeyValues(sqlite3* db, const std::string& table, const std::vector<std::pair<std::string, std::string>>& kv,
                    const std::string& what) {
    exec(db, "CREATE TABLE " + table + "(key TEXT PRIMARY KEY, value TEXT)", adscode::WriteFailed, what);
    Stmt st(db, "INSERT INTO " + table + "(key, value) VALUES(?1, ?2)");
    for (const auto& [k, v] : kv) {
        st.bindText(1, k);
        st.bindText(2, v);
        st.step(adscode::WriteFailed, what);
        // SQLite refuses new bindings on a statement that was stepped and not reset.
        st.reset();
    }
}

}  // namespace

namespace ads {

// Makes up to three separate databases: the .adt, an .adi when there are indexes and an .adm when
// there is a memo field. Each has its own transaction, and none spans them all; it is CreatedFiles
// that takes the earlier files back when a later one fails.
void createTable(const std::string& dirWin, const std::string& tableName, const std::vector<TAdsFieldDef>& fields,
                 const std::vector<TAdsIndexDef>& indexes) {
    validateDefs(tableName, fields, indexes);
    std::error_code ec;
    if (!std::filesystem::is_directory(hostPathFor(dirWin), ec))
        raise(adscode::FileNotFound, "Adresár " + dirWin + " neexistuje");
    const std::string base = dirWin + "\\" + tableName;
    // The SQL table is named in lower case whatever the caller wrote, and the same name is
    // recorded in each of the files made.
    const std::string sqlName = lowerAscii(tableName);
    // Taken once, so that the .adt and the .adi record the same collation.
    const std::string identity = collationIdentity();
    bool hasMemo = false;
    for (const auto& f : fields) hasMemo = hasMemo || f.type == TFieldType::ftMemo;

    CreatedFiles made;
    const std::string adt = hostPathFor(base + ".adt");
    refuseExisting(adt, base + ".adt");
    std::string adi, adm;
    // The path is assigned inside the call, so adi and adm stay empty when no such file is needed.
    // All targets are checked before the first file is made: an .adm left in the folder stops the
    // creation before an .adt appears.
    if (!indexes.empty()) refuseExisting(adi = hostPathFor(base + ".adi"), base + ".adi");
    if (hasMemo) refuseExisting(adm = hostPathFor(base + ".adm"), base + ".adm");

    {
        made.paths.push_back(adt);
        const std::string what = "Súbor " + base + ".adt nie je možné vytvoriť";
        FileDb db(adt, false, true, base + ".adt");
        // A new file: a crash while it is made leaves a file nobody uses yet, so no syncs.
        exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF", adscode::WriteFailed, what);
        Transaction tx(db.get(), adscode::WriteFailed, what);
        // index_file tells whether an .adi belongs to the table: "0" here goes with no .adi being
        // written below.
        writeKeyValues(db.get(), "ads_table",
                       {{"format", kAdtFormat},
                        {"table", sqlName},
                        {"index_file", indexes.empty() ? "0" : "1"},
                        {"index_collation", identity}},
                       what);
        exec(db.get(),
             "CREATE TABLE ads_field(position INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, width "
             "INTEGER, decimals INTEGER)",
             adscode::WriteFailed, what);
        Stmt st(db.get(), "INSERT INTO ads_field(position, name, type, width, decimals) VALUES(?1, ?2, ?3, ?4, ?5)");
        // One pass over the fields does two jobs: it records each definition in ads_field and
        // extends the CREATE TABLE text. Positions count from 1, so the field at i = 0 gets
        // position 1, and a comma goes before every column but the first.
        std::string create = "CREATE TABLE " + quoteIdent(sqlName) + "(";
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            st.bindInt(1, sqlite3_int64(i + 1));
            st.bindText(2, f.name);
            st.bindText(3, typeName(f.type));
            st.bindInt(4, f.width);
            st.bindInt(5, f.decimals);
            st.step(adscode::WriteFailed, what);
            st.reset();
            create += (i ? ", " : "") + columnDeclaration(f);
        }
        // Lets go of the insert statement before the schema changes again and the transaction
        // commits.
        st = Stmt();
        exec(db.get(), create + ")", adscode::WriteFailed, what);
        // The real indexes are built inside the .adt; the .adi written below holds only their
        // definitions. The table is still empty, so no record can break a unique index here.
        for (const auto& ix : indexes) exec(db.get(), createIndexSql("main", sqlName, ix), adscode::WriteFailed, what);
        tx.commit();
    }
    if (!indexes.empty()) {
        made.paths.push_back(adi);
        const std::string what = "Súbor " + base + ".adi nie je možné vytvoriť";
        FileDb db(adi, false, true, base + ".adi");
        // A new file: a crash while it is made leaves a file nobody uses yet, so no syncs.
        exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF", adscode::WriteFailed, what);
        Transaction tx(db.get(), adscode::WriteFailed, what);
        writeKeyValues(db.get(), "ads_index_file",
                       {{"format", kAdiFormat}, {"table", sqlName}, {"collation", identity}}, what);
        exec(db.get(),
             "CREATE TABLE ads_index(position INTEGER PRIMARY KEY, tag TEXT NOT NULL, fields TEXT NOT NULL, is_unique "
             "INTEGER)",
             adscode::WriteFailed, what);
        Stmt st(db.get(), "INSERT INTO ads_index(position, tag, fields, is_unique) VALUES(?1, ?2, ?3, ?4)");
        for (size_t i = 0; i < indexes.size(); ++i) {
            std::string joined;
            // The fields of an index are kept as one text in key order: "rok" and "cislo" become
            // "rok;cislo".
            for (const auto& f : indexes[i].fields) joined += (joined.empty() ? "" : ";") + f;
            st.bindInt(1, sqlite3_int64(i + 1));
            st.bindText(2, indexes[i].tag);
            st.bindText(3, joined);
            st.bindInt(4, indexes[i].unique ? 1 : 0);
            st.step(adscode::WriteFailed, what);
            st.reset();
        }
        st = Stmt();
        tx.commit();
    }
    // The memo file starts with an empty memo table; only its format and the table's name are
    // filled in.
    if (hasMemo) {
        made.paths.push_back(adm);
        const std::string what = "Súbor " + base + ".adm nie je možné vytvoriť";
        FileDb db(adm, false, true, base + ".adm");
        // A new file: a crash while it is made leaves a file nobody uses yet, so no syncs.
        exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF", adscode::WriteFailed, what);
        Transaction tx(db.get(), adscode::WriteFailed, what);
        writeKeyValues(db.get(), "ads_memo_file", {{"format", kAdmFormat}, {"table", sqlName}}, what);
        exec(db.get(), "CREATE TABLE memo(id INTEGER PRIMARY KEY, value TEXT)", adscode::WriteFailed, what);
        tx.commit();
    }
    made.keep = true;
}

// Writes the .add database first, then the two companion text files. All three carry the same
// stamp, which checkDictionary compares at login.
void createDictionary(const std::string& addPathWin, const DictionaryDef& def, const std::string& username,
                      const std::string& password) {
    const std::string aiWin = replaceWinExtension(addPathWin, ".ai");
    const std::string amWin = replaceWinExtension(addPathWin, ".am");
    const std::string add = hostPathFor(addPathWin), ai = hostPathFor(aiWin), am = hostPathFor(amWin);
    refuseExisting(add, addPathWin);
    CreatedFiles made;
    // Random for each dictionary, so companions copied from another one do not match.
    const std::string stamp = randomHex(16);
    const std::string salt = randomHex(16);
    // Only the salt, the iteration count and the hash are stored, not the password. The count is
    // stored with them because checkDictionary derives with the recorded number, so dictionaries
    // made under another kPasswordIterations still open.
    auto digest = pbkdf2Sha256(password, salt, kPasswordIterations);
    {
        made.paths.push_back(add);
        const std::string what = "Súbor " + addPathWin + " nie je možné vytvoriť";
        FileDb db(add, false, true, addPathWin);
        // A new file: a crash while it is made leaves a file nobody uses yet, so no syncs.
        exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF", adscode::WriteFailed, what);
        Transaction tx(db.get(), adscode::WriteFailed, what);
        writeKeyValues(db.get(), "ads_dictionary",
                       {{"format", kAddFormat},
                        {"stamp", stamp},
                        {"admin_user", username},
                        {"password_salt", salt},
                        {"password_iterations", std::to_string(kPasswordIterations)},
                        {"password_hash", toHex(digest.data(), digest.size())}},
                       what);
        exec(db.get(),
             "CREATE TABLE ads_view(name TEXT PRIMARY KEY COLLATE NOCASE, sql TEXT NOT NULL);"
             "CREATE TABLE ads_link(name TEXT PRIMARY KEY COLLATE NOCASE, path TEXT NOT NULL)",
             adscode::WriteFailed, what);
        // Both tables have two text columns, so one insert serves views and links alike. Their
        // names are NOCASE primary keys: two that differ only in ASCII case make the step raise,
        // with the name in the message.
        for (auto [table, list] : {std::pair{"ads_view", &def.views}, std::pair{"ads_link", &def.links}}) {
            Stmt st(db.get(), std::string("INSERT INTO ") + table + " VALUES(?1, ?2)");
            for (const auto& [name, text] : *list) {
                st.bindText(1, name);
                st.bindText(2, text);
                st.step(adscode::WriteFailed, what + " (" + name + ")");
                st.reset();
            }
        }
        tx.commit();
    }
    for (auto [path, kind] : {std::pair{&ai, "ai"}, std::pair{&am, "am"}}) {
        made.paths.push_back(*path);
        std::ofstream f(*path, std::ios::binary | std::ios::trunc);
        f << companionText(kind, stamp);
        // Closed before the test below, because buffered bytes may reach the disk only now and a
        // failed flush shows in the stream's state.
        f.close();
        plat::noteOwnChange();
        if (!f)
            raise(adscode::WriteFailed,
                  "Súbor " + (std::string(kind) == "ai" ? aiWin : amWin) + " nie je možné zapísať");
    }
    made.keep = true;
}

std::string currentCollationIdentity() { return collationIdentity(); }

// Reads the .adi beside the table, not the .adt's own record. Returns "" when there is no .adi, as
// with a table made without indexes.
std::string readCollationIdentity(const std::string& adtPathWin) {
    const std::string adiWin = replaceWinExtension(adtPathWin, ".adi");
    auto h = plat::toHost(adiWin);
    std::error_code ec;
    if (!h || !std::filesystem::is_regular_file(*h, ec)) return "";
    return readIndexFile(h->string(), adiWin).collation;
}

// Only the .adi is handed on to be changed; no index is rebuilt here. Unlike the reading function,
// it raises FileNotFound when the .adi is missing.
void stampCollationIdentity(const std::string& adtPathWin, const std::string& identity) {
    const std::string adiWin = replaceWinExtension(adtPathWin, ".adi");
    writeIndexCollation(existingFile(adiWin), adiWin, identity);
}

// The file is opened as a database of its own, hence the schema name "main".
std::vector<TAdsFieldDef> readFieldDefs(const std::string& adtPathWin) {
    FileDb db(existingFile(adtPathWin), true, false, adtPathWin);
    return readTableSchema(db.get(), "main", adtPathWin).fields;
}

// Gives the definitions from the .adi, not the indexes present in the .adt. A missing .adi gives
// an empty list.
std::vector<TAdsIndexDef> readIndexDefs(const std::string& adtPathWin) {
    const std::string adiWin = replaceWinExtension(adtPathWin, ".adi");
    auto h = plat::toHost(adiWin);
    std::error_code ec;
    if (!h || !std::filesystem::is_regular_file(*h, ec)) return {};
    return readIndexFile(h->string(), adiWin).indexes;
}

}  // namespace ads
