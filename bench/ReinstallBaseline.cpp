/*
 * Works out which template files and old tables make up a new data version, then copies them with
 * plain file calls and plain SQLite. transferredTables and templateCopies only look at the disk
 * and return lists, walking the common database, then each organisation, then its years.
 * copyDurably and copyWithInsertSelect carry such lists out. The second opens new table files that
 * must already exist, so the template copies have to be made first.
 */
#include "ReinstallBaseline.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>

#include "engine/Collation.h"
#include "reinstaller/uPlanSteps.h"

namespace reinstall_bench {
namespace {

namespace fs = std::filesystem;

// The tables the reinstallation fills from old records, per database level: {old, new}.
const std::vector<std::pair<const char*, const char*>> kCommonTables = {{"cis_ban", "cis_ban"}};
// cis_fir stands here twice because its old records fill two new tables. An old name may therefore
// repeat, and it is the new name that tells the pairs apart.
const std::vector<std::pair<const char*, const char*>> kOrganisationTables = {
    {"cis_fir", "cis_fir"}, {"cis_fir", "cis_fiu"}, {"cis_ima", "cis_ima"},
    {"cis_obd", "cis_obd"}, {"cis_str", "cis_str"}, {"cis_uct", "cis_uct"},
    {"com_use", "com_use"}, {"rox_osn", "rox_osn"}, {"roz_kap", "roz_kap"}};
const std::vector<const char*> kYearTables = {"uct_osn", "roz_osn", "roz_osu", "kni_zoz", "den_uct",
                                              "den_roz", "den_ucm", "den_rom", "fak_evi", "fak_poh",
                                              "fak_roz", "pok_evi", "pok_poh", "roz_pro", "cis_dan"};
// From 2016 on the year database takes the cost centres the organisation kept.
const std::vector<const char*> kOrganisationTablesOfLaterYears = {"cis_koe", "cis_kop"};
constexpr int kYearOfCostCentres = 2016;

// Only the old file decides whether a pair is listed. The template and the new file are not looked
// at, so a missing one shows up when it is used.
void addPair(std::vector<TablePair>& out, const fs::path& oldDir, const std::string& oldName, const fs::path& defDir,
             const std::string& newName, const fs::path& newDir) {
    const fs::path oldFile = oldDir / (oldName + ".adt");
    if (!fs::is_regular_file(oldFile)) return;
    out.push_back({oldFile, oldName, defDir / (newName + ".adt"), newName, newDir / (newName + ".adt")});
}

// Owns one connection for the length of a scope. The file is opened without SQLITE_OPEN_CREATE, so
// a missing file is an error and not a new empty database.
struct Database {
    sqlite3* db = nullptr;
    explicit Database(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
        // SQLite refuses a statement that needs a collation the connection does not know, so this
        // comes before the first statement.
        adsimpl::registerCollation(db);
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // For statements that return no rows: a step that yields a row is reported as a failure too.
    // The parameter is bound to ?1, and an empty one means that nothing is bound.
    void run(const std::string& sql, const std::string& parameter = "") const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
        if (!parameter.empty()) sqlite3_bind_text(statement, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
    }

    std::vector<std::string> columns(const std::string& schema, const std::string& table) const {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT name FROM pragma_table_info(?1, ?2)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> names;
        while (sqlite3_step(statement) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return names;
    }
};

// Names cannot be bound as parameters, so they go into the SQL text in double quotes with inner
// quotes doubled: a"b becomes "a""b".
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Column names are compared without regard to letter case, as SQLite matches them.
std::string lower(std::string text) {
    // The cast is needed because tolower is undefined for negative values, which bytes above 127
    // are where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// All organisations share the templates in ICO and all years those in ICO/ROK; only the old and
// the target directory change from pair to pair.
std::vector<TablePair> transferredTables(const fs::path& oldVersion, const fs::path& templates, const fs::path& target,
                                         const std::vector<std::string>& organisations) {
    std::vector<TablePair> pairs;
    for (const auto& [oldName, newName] : kCommonTables)
        addPair(pairs, oldVersion / "COMMON", oldName, templates / "COMMON", newName, target / "COMMON");
    for (const std::string& ico : organisations) {
        const fs::path oldDir = oldVersion / ico, newDir = target / ico;
        for (const auto& [oldName, newName] : kOrganisationTables)
            addPair(pairs, oldDir, oldName, templates / "ICO", newName, newDir);
        // Years are tried one by one instead of listing the directory, so the pairs come in rising
        // order and a gap between years does no harm.
        for (int year = 2013; year <= 2099; ++year) {
            const std::string rok = "ROK-" + std::to_string(year);
            if (!fs::is_directory(oldDir / rok)) continue;
            for (const char* table : kYearTables)
                addPair(pairs, oldDir / rok, table, templates / "ICO" / "ROK", table, newDir / rok);
            // The old file is taken from the organisation's directory, not from the year's, so the
            // same records go into several years: ROK-2015 gets none, ROK-2016 and ROK-2017 each
            // get the full tables.
            if (year >= kYearOfCostCentres)
                for (const char* table : kOrganisationTablesOfLaterYears)
                    addPair(pairs, oldDir, table, templates / "ICO" / "ROK", table, newDir / rok);
        }
    }
    return pairs;
}

namespace {

// The template files of one new database: its dictionary and companions, then what its plan
// makes from the templates. Which tables a year transfers and which come empty from their
// templates depends on the records found, but either way the table's template is copied, so the
// plan is walked as if every transfer brought records.
void addDatabase(std::vector<FileCopy>& out, const fs::path& templateDir, const fs::path& newDir,
                 const std::string& dictionary, const std::function<void(const reinstaller::TPlanStepRunner&)>& plan) {
    // A name without a template file is passed over, so callers may ask for companions that a
    // database or table does not have.
    auto add = [&](const std::string& name) {
        const fs::path from = templateDir / name;
        if (fs::is_regular_file(from)) out.push_back({from, newDir / name});
    };
    for (const char* ext : {".add", ".ai", ".am", ".ins"}) add(dictionary + ext);
    // The plan hands its steps to this runner one at a time. Nothing is carried out here; the
    // runner only notes which files the step would need.
    plan([&](const reinstaller::TPlanStep& step) {
        using reinstaller::TPlanStepKind;
        // For tables Ext is a set of letters: SubN "x" with Ext "im" lists x.adt, x.adi and x.adm.
        // For a TemplateFile step Ext is the file extension itself.
        if (step.Kind == TPlanStepKind::Transfer || step.Kind == TPlanStepKind::Template) {
            add(step.SubN + ".adt");
            if (step.Ext.find('i') != std::string::npos) add(step.SubN + ".adi");
            if (step.Ext.find('m') != std::string::npos) add(step.SubN + ".adm");
        } else if (step.Kind == TPlanStepKind::TemplateFile) {
            add(step.SubN + "." + step.Ext);
        }
        return 1;
    });
}

// Owns a file descriptor and closes it at the end of the scope, also when a copy throws halfway.
class Fd {
public:
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The mode
    // 0644 matters only together with O_CREAT.
    Fd(const fs::path& path, int flags) : fd_(open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    }
    ~Fd() { close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Copies from the current position of in to its end. The null offsets make copy_file_range move
// the descriptors' own positions, so if it gives up partway the read and write loop goes on from
// the same place.
void copyBytes(int in, int out, const fs::path& from) {
    for (;;) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (n == 0) return;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These four codes mean that the kernel or file system cannot copy this way; others are
        // real failures and are thrown.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            throw std::runtime_error("cannot copy " + from.string() + ": " + std::strerror(errno));
        break;  // this file system cannot: read and write
    }
    char buffer[1 << 16];
    for (ssize_t n; (n = read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot read " + from.string() + ": " + std::strerror(errno));
        // write may take less than asked: if 40000 of 65536 bytes are taken, the next call offers
        // the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw std::runtime_error("cannot write the copy of " + from.string());
            done += w;
        }
    }
}

}  // namespace

// Without the old common dictionary the list is empty, whatever organisations are given. An
// organisation without its own dictionary is left out together with its years.
std::vector<FileCopy> templateCopies(const fs::path& oldVersion, const fs::path& templates, const fs::path& target,
                                     const std::vector<std::string>& organisations) {
    std::vector<FileCopy> files;
    if (!fs::is_regular_file(oldVersion / "COMMON" / "uccom.add")) return files;
    addDatabase(files, templates / "COMMON", target / "COMMON", "uccom", reinstaller::pCommonPlan);
    for (const std::string& ico : organisations) {
        if (!fs::is_regular_file(oldVersion / ico / "ucico.add")) continue;
        addDatabase(files, templates / "ICO", target / ico, "ucico", reinstaller::pOrganisationPlan);
        for (int year = reinstaller::cFirstYear; year <= 2099; ++year) {
            const std::string rok = "ROK-" + std::to_string(year);
            if (!fs::is_regular_file(oldVersion / ico / rok / "ucicorok.add")) continue;
            // addDatabase expects a plan that takes only a runner, so the lambda supplies the
            // year.
            addDatabase(files, templates / "ICO" / "ROK", target / ico / rok, "ucicorok",
                        [year](const reinstaller::TPlanStepRunner& run) { reinstaller::pYearPlan(year, run); });
        }
    }
    return files;
}

// O_TRUNC empties a target that already exists, so no tail of a longer old file remains. The size
// is read from the finished copy; if fstat fails the file is just not counted, as the copy itself
// has succeeded.
long long copyDurably(const std::vector<FileCopy>& files) {
    long long bytes = 0;
    for (const FileCopy& f : files) {
        fs::create_directories(f.to.parent_path());
        const Fd in(f.from, O_RDONLY);
        const Fd out(f.to, O_WRONLY | O_CREAT | O_TRUNC);
        copyBytes(in.get(), out.get(), f.from);
        if (fsync(out.get()) != 0) throw std::runtime_error("cannot fsync " + f.to.string());
        struct stat st {};
        if (fstat(out.get(), &st) == 0) bytes += st.st_size;
    }
    return bytes;
}

// The new file is the main database and the old one is attached to it, so one statement can read
// and write. No transaction is opened, so each table is committed by its own INSERT.
long long copyWithInsertSelect(const std::vector<TablePair>& pairs) {
    long long copied = 0;
    for (const TablePair& p : pairs) {
        Database db(p.newFile);
        db.run("ATTACH DATABASE ?1 AS old", p.oldFile.string());
        const std::vector<std::string> oldColumns = db.columns("old", p.oldName);
        std::set<std::string> inOld;
        for (const std::string& c : oldColumns) inOld.insert(lower(c));
        std::string list;
        // Order and spelling follow the new table: new columns ID, Name, Extra and old columns
        // name, id give "ID","Name". Extra is not listed and gets its default.
        for (const std::string& c : db.columns("main", p.newName))
            if (inOld.count(lower(c))) list += (list.empty() ? "" : ",") + quoted(c);
        // This also catches a wrong table name, for which columns returns nothing.
        if (list.empty()) throw std::runtime_error("no common columns: " + p.newFile.string());
        db.run("INSERT INTO main." + quoted(p.newName) + "(" + list + ") SELECT " + list + " FROM old." +
               quoted(p.oldName));
        // sqlite3_changes counts the rows of the latest INSERT only, so it is read before the
        // connection closes.
        copied += sqlite3_changes(db.db);
    }
    return copied;
}

}  // namespace reinstall_bench
