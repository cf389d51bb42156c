#pragma once
// Reconciliation of a migration: compares the old data version with the new one table by table,
// for every table the reinstaller transfers, and reports only what the conversion rules do not
// explain. Compared per table: the record count (after the rules' record filters), the total of
// every numeric field both versions have, and for the journals den_uct and den_roz the balance
// per account and period. Known on purpose and not reported: roz_osu records whose Id is missing
// from roz_osn and firms without an IBAN in cis_fiu (left out), recomputed and new fields (not
// compared: only fields of both versions are), and the year maintenance, which moves journal
// groups to the database's year and may renumber Dok2 (Rok and Dok2 are not compared).
// Tables the migration takes from the templates (the table before them was empty, or years
// before 2016 for cis_koe/cis_kop) are expected to hold no records. Reads without exclusive
// opens and changes nothing.
#include <string>
#include <vector>

#include "Progress.h"
#include "ReportLanguage.h"

namespace dbtools {

struct Difference {
    std::string database;  // "COMMON", "12345678", "12345678\ROK-2016"
    std::string table;     // the new table ("" for a whole database)
    std::string figure;    // "records", "sum Sum", "balance 311 / 01 debit (Md)", "database", "table"
    std::string oldValue, newValue;
};

struct VerifyResult {
    int databases = 0, tables = 0;  // what was compared
    std::vector<Difference> differences;
    std::vector<std::string> problems;  // what could not be read (the comparison is incomplete)
    std::vector<std::string> notes;     // purposeful differences, for the record
    // 0 reconciled, 1 differences, 2 incomplete (something could not be read).
    int exitStatus() const;
};

struct VerifyOptions {
    int currentYear = 0;  // the clock's year when 0; the migration visits 2013 to max(year + 1, 2017)
};

// Raises std::runtime_error when a version directory does not exist.
VerifyResult verifyMigration(const std::string& oldVersionDirWin, const std::string& newVersionDirWin,
                             Progress& progress, const VerifyOptions& options = {});

// For people, in Slovak unless English is asked for.
std::string verifyText(const VerifyResult& result, Language language = Language::Slovak);
std::string verifyJson(const VerifyResult& result);

}  // namespace dbtools
