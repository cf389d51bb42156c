#pragma once
// The preview of a reinstallation: what the reinstaller would do today with an old data version,
// worked out without changing a byte of it. It walks the reinstaller's own plan (the same years,
// the same steps, the same choices between transfer and template) and asks the conversion rules
// of the shared unit what becomes of each table: records transferred, records the rules filter
// out, fields converted, data left behind, directories the plan does not see, and what would
// fail. Old databases are opened read-only under shared locks, like the other inspection tools.
#include <string>
#include <vector>

#include "Progress.h"
#include "ReportLanguage.h"

namespace preview {

enum class Severity { Note, Warning, Failure };

// One step of the plan in one database, as the run's protocol line will show it.
struct Step {
    std::string database;  // "COMMON", "00305324", "00305324\ROK-2016"
    std::string kind;      // "transfer", "template", "file", "template file", "settings", "maintenance"
    std::string oldName, newName;
    long long oldRecords = 0;  // records of the old table (for a template: of the table it replaces)
    long long srcRec = 0;      // records that ought to arrive (old records less the filtered)
    long long desRec = 0;      // records the new table will hold
    long long filtered = 0;
    std::string error;     // the message the run would show after "Chyba "; "" when it succeeds
    bool rebuild = false;  // the old table's indexes were built under another collation
};

// Something worth telling: a warning (data left behind or filtered), a failure, or a note.
struct Finding {
    Severity severity = Severity::Note;
    std::string category;  // "filtered", "left behind", "not seen", "renewed", "failure", ...
    std::string database;
    std::string subject;  // table, file, directory or key
    std::string detail;
    long long count = 0;
    std::vector<std::string> keys;  // the first few keys concerned
};

// A conversion the run will make: section codes, settings keys, data-centre blocks.
struct Conversion {
    std::string database, subject, what;
    long long count = 0;
    std::vector<std::string> examples;
};

// A journal group the year maintenance will move into the database's year.
struct Move {
    std::string database;
    std::string oldYear, den, dok;
    int oldDok2 = 0, newDok2 = 0;
    int rows = 0;
};

struct DatabaseSummary {
    std::string label, ico, name;  // name: the organisation's
    int year = 0;                  // year databases
    std::string error;             // the database cannot be built or reached
    long long oldRecords = 0, transferred = 0, filtered = 0, leftBehind = 0;
    int maintenanceFound = 0, maintenanceRepaired = 0;
};

struct Result {
    std::string oldVersionDir, templatesDir;
    int firstYear = 0, lastYear = 0;
    std::vector<DatabaseSummary> databases;
    std::vector<Step> steps;
    std::vector<Finding> findings;
    std::vector<Conversion> conversions;
    std::vector<Move> moves;
    // 0 nothing lost and nothing fails, 1 warnings, 2 failures expected.
    int exitStatus() const;
    long long total(long long DatabaseSummary::*figure) const;
};

struct Options {
    std::string templatesDir;  // Windows form; "" finds the installation's DEFA
};

// Raises std::runtime_error when the preview cannot run (no old version, no templates).
Result previewMigration(const std::string& oldVersionDirWin, const Options& options, dbtools::Progress& progress);

// The template directory the reinstaller would use for an old data version: the installation's
// DEFA beside the running program, else the default layout's (<drive>\QUARN\MIRTEK\DEFA when the
// data lie in <drive>\UCTO); "" when neither exists.
std::string findTemplates(const std::string& oldVersionDirWin);

// For people, in Slovak unless English is asked for; JSON for programs.
std::string previewText(const Result& result, dbtools::Language language = dbtools::Language::Slovak);
std::string previewJson(const Result& result);
std::string previewHtml(const Result& result, dbtools::Language language = dbtools::Language::Slovak);
// The step between the round ticks of the page's chart (1, 2 or 5 times a power of ten) for an
// axis from 0 to at least top in about ticks steps.
long long roundTickStep(long long top, int ticks);

}  // namespace preview
