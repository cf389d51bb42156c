/*
 * Compares an old data directory with the migrated one, database by database, and collects
 * differences, problems and notes in one result. Each database kind has a list of table steps, and
 * a step either compares record counts, sums and balances or expects the new table to be empty. In
 * a year database the record counts returned by earlier steps decide what later steps expect, so
 * their order matters. A table that cannot be read becomes a problem and the run goes on.
 */
#include "Verify.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <stdexcept>

#include "VerifyFigures.h"
#include "VersionLayout.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

namespace dbtools {

using catalogue::DatabaseKind;

namespace {

// The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
// char can have.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The year as the programs see it (the platform clock, which tests can fix), read the way the
// migration reads it: 2016 when it is no number.
int clockYear() {
    try {
        return std::stoi(plat::currentYearText());
    } catch (const std::exception&) {
        // Reached both for text that does not start with a number and for a number too large for
        // int.
        return 2016;
    }
}

// Transfer expects the old records in the new table; Template expects the new table to be empty,
// whatever the old one holds.
enum class Expect { Transfer, Template };

// The comparison of one database pair: the old database (and for cis_koe/cis_kop the old
// organisation), the new database, and what was found so far.
class DatabaseCheck {
public:
    // Keeps a reference to the result, which must outlive the check.
    DatabaseCheck(VerifyResult& result, std::string label, std::string oldDir, std::string newDir)
        : result_(result), label_(std::move(label)), oldDir_(std::move(oldDir)), newDir_(std::move(newDir)) {}

    // Compares one table step; returns the old record count that the plan's later choices
    // depend on (after filters; 0 when the old table is missing or unreadable).
    long long step(const std::string& oldTable, const std::string& newTable, Expect expect,
                   const std::string& oldDirOverride = "") {
        // Counted before any test, so a missing or unreadable table is included in the total.
        ++result_.tables;
        // An empty override means the database's own old directory.
        const std::string oldDir = oldDirOverride.empty() ? oldDir_ : oldDirOverride;
        const std::string oldAdt = oldDir + "\\" + oldTable + ".adt";
        const std::string newAdt = newDir_ + "\\" + newTable + ".adt";
        if (!plat::fileExists(newAdt)) {
            add(newTable, "table", "", "missing");
            return 0;
        }
        // The migration leaves a missing old table as the template copy, like an empty one.
        if (expect == Expect::Template || !plat::fileExists(oldAdt)) {
            expectEmpty(newTable, newAdt, expect == Expect::Template ? "0 (template)" : "0 (no old table)");
            return 0;
        }
        try {
            return compare(oldTable, newTable, oldAdt, newAdt);
        } catch (const std::exception& e) {
            // Caught per table, so one damaged file does not stop the remaining steps.
            result_.problems.push_back(label_ + " " + newTable + ": " + e.what());
            return 0;
        }
    }

    // Counts the records of an old table without comparing anything (the plan's conditions).
    long long oldCount(const std::string& table) {
        const std::string adt = oldDir_ + "\\" + table + ".adt";
        if (!plat::fileExists(adt)) return 0;
        try {
            return readFigures(adt, {}).records;
        } catch (const std::exception& e) {
            result_.problems.push_back(label_ + " " + table + ": " + e.what());
            return 0;
        }
    }

private:
    void add(const std::string& table, const std::string& figure, const std::string& oldValue,
             const std::string& newValue) {
        result_.differences.push_back({label_, table, figure, oldValue, newValue});
    }

    // The empty request asks for no sums, balances or filter, since the record count alone
    // decides. The expected text goes into the report and says why no records were due.
    void expectEmpty(const std::string& table, const std::string& newAdt, const std::string& expected) {
        try {
            const long long n = readFigures(newAdt, {}).records;
            if (n != 0) add(table, "records", expected, std::to_string(n));
        } catch (const std::exception& e) {
            result_.problems.push_back(label_ + " " + table + ": " + e.what());
        }
    }

    // The filter is applied to the old table only, to drop the records the migration does not
    // carry over. A null filter keeps them all.
    RecordFilter filterFor(const std::string& oldTable, const std::string& newTable) {
        if (lower(newTable) == "cis_fiu") {
            // Only firms with an IBAN get an entry in cis_fiu.
            return [](const std::vector<TAdsFieldDef>& fields, const std::vector<TAdsValue>& values) {
                const int i = fieldIndex(fields, "bIba");
                // Without the field no firm can have an IBAN, so every old record is left out and
                // cis_fiu is expected to be empty.
                if (i < 0) return false;
                const auto* s = std::get_if<std::string>(&values[size_t(i)]);
                return s && !s->empty();
            };
        }
        if (lower(oldTable) == "roz_osu") {
            // Budget lines whose item is missing from the outline are left behind.
            auto ids = std::make_shared<std::set<std::int64_t>>(outlineIds());
            // The ids are read once, before the budget lines, and held by shared pointer, so
            // copying the filter does not copy the set.
            return [ids](const std::vector<TAdsFieldDef>& fields, const std::vector<TAdsValue>& values) {
                const int i = fieldIndex(fields, "Id");
                if (i < 0) return false;
                const auto* id = std::get_if<std::int64_t>(&values[size_t(i)]);
                return id && ids->count(*id) > 0;
            };
        }
        return nullptr;
    }

    // A missing outline table or Id field gives an empty set, and the filter built on it then
    // leaves out every budget line.
    std::set<std::int64_t> outlineIds() {
        std::set<std::int64_t> ids;
        const std::string adt = oldDir_ + "\\roz_osn.adt";
        if (!plat::fileExists(adt)) return ids;
        const auto fields = ads::readFieldDefs(adt);
        const int at = fieldIndex(fields, "Id");
        if (at < 0) return ids;
        ads::readRecords(adt, [&](const std::vector<TAdsValue>& v) {
            // A null Id matches no alternative here and is passed over.
            if (const auto* id = std::get_if<std::int64_t>(&v[size_t(at)])) ids.insert(*id);
        });
        return ids;
    }

    // Reads the figures of both tables and reports each one that disagrees. Errors are left to
    // step(), which turns them into a problem.
    long long compare(const std::string& oldTable, const std::string& newTable, const std::string& oldAdt,
                      const std::string& newAdt) {
        const auto oldFields = ads::readFieldDefs(oldAdt);
        const auto newFields = ads::readFieldDefs(newAdt);
        const bool journal = balanceRuleFor(newTable) != nullptr;
        FigureRequest request;
        for (const auto& f : oldFields) {
            const int n = fieldIndex(newFields, f.name);
            // A total is comparable only when the field exists in both tables and is numeric in
            // both, so new, dropped or retyped fields are not summed.
            if (!isNumeric(f.type) || n < 0 || !isNumeric(newFields[size_t(n)].type)) continue;
            // The year maintenance renumbers Dok2 of the groups it moves.
            if (journal && lower(f.name) == "dok2") continue;
            request.sumFields.push_back(f.name);
        }
        request.balance = balanceRuleFor(newTable);
        // The two requests differ only in the filter. If 3 of 10 firms have no IBAN, the old side
        // counts 7 records with 3 left out, and cis_fiu must hold 7.
        FigureRequest oldRequest = request;
        oldRequest.keep = filterFor(oldTable, newTable);

        const Figures before = readFigures(oldAdt, oldRequest);
        const Figures after = readFigures(newAdt, request);
        // Left-out records are a note, not a difference, so they do not change the exit status.
        if (before.leftOut > 0)
            result_.notes.push_back(label_ + " " + newTable + ": " + std::to_string(before.leftOut) +
                                    " old records left out by the conversion rules");

        if (before.records != after.records)
            add(newTable, "records", std::to_string(before.records), std::to_string(after.records));
        for (const auto& [name, total] : before.sums) {
            auto it = after.sums.find(name);
            if (it == after.sums.end()) continue;
            if (!sameTotal(total, it->second))
                add(newTable, "sum " + name, formatTotal(total), formatTotal(it->second));
        }
        if (request.balance) compareBalances(newTable, *request.balance, before, after);
        // This is the count after filtering, which verifyYear uses to choose what dependent tables
        // should hold.
        return before.records;
    }

    // Walks the keys of both sides together, so a balance that exists only before or only after
    // the migration is found too.
    void compareBalances(const std::string& table, const BalanceRule& rule, const Figures& before,
                         const Figures& after) {
        std::set<std::string> keys;
        for (const auto& [k, v] : before.balances) keys.insert(k);
        for (const auto& [k, v] : after.balances) keys.insert(k);
        for (const auto& key : keys) {
            const auto b = before.balances.find(key), a = after.balances.find(key);
            for (size_t side = 0; side < rule.accountFields.size(); ++side) {
                Total zero;
                const auto& source = b != before.balances.end() ? b->second : a->second;
                zero.type = source[side].type;
                zero.decimals = source[side].decimals;
                const Total& x = b != before.balances.end() ? b->second[side] : zero;
                const Total& y = a != after.balances.end() ? a->second[side] : zero;
                if (sameTotal(x, y)) continue;
                std::string figure = "balance " + key;
                // With two account fields the first is reported as debit and the second as credit;
                // otherwise the field name alone tells them apart.
                if (rule.accountFields.size() == 2) figure += side == 0 ? " debit (" : " credit (";
                else figure += " (";
                figure += rule.accountFields[side] + ")";
                add(table, figure, formatTotal(x), formatTotal(y));
            }
        }
    }

    VerifyResult& result_;
    std::string label_, oldDir_, newDir_;
};

void verifyCommon(VerifyResult& r, const DatabaseRef& old, const std::string& newDir) {
    DatabaseCheck c(r, old.label(), old.directoryWin, newDir);
    c.step("cis_ban", "cis_ban", Expect::Transfer);
}

void verifyOrganisation(VerifyResult& r, const DatabaseRef& old, const std::string& newDir) {
    DatabaseCheck c(r, old.label(), old.directoryWin, newDir);
    c.step("cis_fir", "cis_fir", Expect::Transfer);
    // The firms are read a second time because cis_fiu is filled from the same old table, here
    // with the IBAN filter.
    c.step("cis_fir", "cis_fiu", Expect::Transfer);
    for (const char* t : {"cis_ima", "cis_obd", "cis_str", "cis_uct", "com_use", "rox_osn", "roz_kap"})
        c.step(t, t, Expect::Transfer);
}

// Parent tables are checked before the tables that depend on them, because the returned counts
// choose between Transfer and Template.
void verifyYear(VerifyResult& r, const DatabaseRef& old, const std::string& newDir,
                const std::string& oldOrganisationDir) {
    DatabaseCheck c(r, old.label(), old.directoryWin, newDir);
    const auto transferOr = [](bool transfer) { return transfer ? Expect::Transfer : Expect::Template; };
    c.step("uct_osn", "uct_osn", Expect::Transfer);
    const long long outline = c.step("roz_osn", "roz_osn", Expect::Transfer);
    // With an empty outline no budget line can be carried over, so roz_osu must be empty even if
    // the old table has records.
    c.step("roz_osu", "roz_osu", transferOr(outline >= 1));
    const long long books = c.step("kni_zoz", "kni_zoz", Expect::Transfer);
    const bool journals = books >= 1;
    // Without a single book in kni_zoz the journals, invoices and cash tables are all expected to
    // be empty.
    for (const char* t : {"den_uct", "den_roz", "den_ucm", "den_rom"}) c.step(t, t, transferOr(journals));
    const long long invoices = c.step("fak_evi", "fak_evi", transferOr(journals));
    c.step("fak_poh", "fak_poh", transferOr(journals && invoices >= 1));
    c.step("fak_roz", "fak_roz", transferOr(journals && invoices >= 1));
    const long long cash = c.step("pok_evi", "pok_evi", transferOr(journals));
    c.step("pok_poh", "pok_poh", transferOr(journals && cash >= 1));
    c.step("roz_pro", "roz_pro", Expect::Transfer);
    c.step("cis_dan", "cis_dan", Expect::Transfer);
    // From 2016 the coefficient lists live in each year, filled from the old organisation.
    const bool coefficients = old.year >= 2016;
    // Read from the old organisation's directory instead of the year's. For 2015 both lists must
    // be empty; from 2016 cis_kop is compared only when cis_koe had records.
    const long long koe = c.step("cis_koe", "cis_koe", transferOr(coefficients), oldOrganisationDir);
    c.step("cis_kop", "cis_kop", transferOr(coefficients && koe >= 1), oldOrganisationDir);
}

}  // namespace

// Problems outrank differences, because a comparison that could not be completed proves nothing
// either way. Notes do not count.
int VerifyResult::exitStatus() const {
    if (!problems.empty()) return 2;
    return differences.empty() ? 0 : 1;
}

VerifyResult verifyMigration(const std::string& oldDirWin, const std::string& newDirWin, Progress& progress,
                             const VerifyOptions& options) {
    if (!plat::directoryExists(oldDirWin))
        throw std::runtime_error("the old data version directory " + oldDirWin + " does not exist");
    if (!plat::directoryExists(newDirWin))
        throw std::runtime_error("the new data version directory " + newDirWin + " does not exist");
    const int year = options.currentYear > 0 ? options.currentYear : clockYear();
    // The last year accepted is next year but at least 2017: a clock at 2014 or 2016 gives 2017,
    // one at 2020 gives 2021.
    const int lastYear = std::max(year + 1, 2017);

    VerifyResult r;
    const auto databases = listDatabases(oldDirWin);
    progress.start("verify", databases.size(), "databases");
    std::string organisationDir;  // the old organisation of the years that follow it
    for (const auto& db : databases) {
        std::string newDir;
        switch (db.kind) {
        case DatabaseKind::Common: newDir = newDirWin + "\\COMMON"; break;
        case DatabaseKind::Organisation:
            newDir = newDirWin + "\\" + db.ico;
            // Relies on listDatabases giving an organisation before its years. With no
            // organisation seen yet the path is empty, and step() would look for the coefficient
            // lists in the year's own directory.
            organisationDir = db.directoryWin;
            break;
        case DatabaseKind::Year: newDir = newDirWin + "\\" + db.ico + "\\ROK-" + std::to_string(db.year); break;
        }
        if (db.kind == DatabaseKind::Year && (db.year < 2013 || db.year > lastYear)) {
            r.notes.push_back(db.label() + ": not migrated (the migration takes the years 2013 to " +
                              std::to_string(lastYear) + ")");
            // Skipped databases advance too, since the total given to start() includes them.
            progress.advance();
            continue;
        }
        // Without its dictionary the whole database is reported as one difference, and its tables
        // are neither checked nor counted.
        if (!plat::fileExists(newDir + "\\" + dictionaryFileName(db.kind))) {
            r.differences.push_back({db.label(), "", "database", "present", "missing"});
            progress.advance();
            continue;
        }
        ++r.databases;
        switch (db.kind) {
        case DatabaseKind::Common: verifyCommon(r, db, newDir); break;
        case DatabaseKind::Organisation: verifyOrganisation(r, db, newDir); break;
        case DatabaseKind::Year: verifyYear(r, db, newDir, organisationDir); break;
        }
        progress.advance();
    }
    progress.finish();
    return r;
}

}  // namespace dbtools
