// The walk of the preview: the reinstaller's plan (core/uPlanSteps.h) with a runner that predicts
// each step instead of carrying it out, over the same organisation list and the same years.
#include "Preview.h"

#include <set>
#include <stdexcept>

#include "PreviewSteps.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "reinstaller/uFirList.h"
#include "reinstaller/uPlanSteps.h"
#include "uFunkcie.h"

using namespace reinstaller;

namespace preview {

namespace {

// The templates a kind of database is built from, as fCreateDatabase finds them.
bool templateDictionaryPresent(const std::string& dictWin, std::string& error) {
    // Cuts the four characters of ".add", so dictWin has to end in a file extension of that
    // length: uccom.add gives uccom, to which each of the three extensions is added.
    const std::string base = dictWin.substr(0, dictWin.size() - 4);
    for (const char* ext : {".add", ".ai", ".am"}) {
        if (plat::fileExists(base + ext)) continue;
        // The first file missing decides the message, and both wordings name the dictionary, even
        // when the .ai or .am file is the one that is absent.
        error = "Nekompletná inštalácia programu ! Súbor " + dictWin + " neexistuje !";
        if (std::string(ext) != ".add") error = "Chyba pri kopírovaní súborov databázy " + dictWin + " !";
        return false;
    }
    return true;
}

// Visits the common database, then the listed organisations and their years, and collects the
// outcome in r_. reached_ is shared by the whole walk: openLevel enters the opened directories,
// the steps receive it, and so do the closing searches for unread tables and unseen data, which
// therefore have to come after the steps.
class Walk {
public:
    // Keeps references to the result and the progress line, so both must outlive the walk.
    Walk(Result& result, dbtools::Progress& progress, std::string oldDir, std::string defa)
        : r_(result), progress_(progress), old_(std::move(oldDir)), defa_(std::move(defa)) {}

    void run() {
        const std::string commonDict = old_ + "\\COMMON\\uccom.add";
        if (!plat::fileExists(commonDict)) {
            failure("not migrated", "COMMON", "uccom.add",
                    "the old common database does not exist: the run migrates nothing (\"Databáza neexistuje\")");
            noteUnseen(r_, old_, {}, reached_);
            return;
        }
        int count = 0;
        const plat::IniDocument list(fFirList(old_, count));
        // One unit more than there are organisations, for the common database.
        progress_.start("preview", std::uint64_t(count) + 1, "databases");

        OldDatabase common(old_ + "\\COMMON", commonDict);
        Level level = openLevel(common, defa_ + "\\COMMON\\uccom.add", "COMMON", "", "", 0);
        if (level.ok) {
            pCommonPlan([&](const TPlanStep& s) { return predictStep(r_, level.context, s, reached_); });
            noteTablesNoStepReads(r_, reached_, common.directoryWin, "COMMON");
        }
        progress_.advance();
        if (!level.ok) {
            // Without the common database no organisation is visited.
            noteUnseen(r_, old_, {}, reached_);
            return;
        }

        std::vector<std::string> icos;
        for (int n = 1; n <= count; ++n) {
            const std::string section = "Fir" + std::to_string(n);
            const std::string ico = list.readString(section, "Ico", "");
            const std::string problem = list.readString(section, "Chyba", "");
            // What the run reports instead of migrating the organisation, in its words.
            if (!problem.empty()) failure("not migrated", ico, ico, problem);
            else organisation(ico, list.readString(section, "Naz", ""));
            // Organisations with a problem are entered too: noteUnseen receives the complete list,
            // whatever became of each.
            icos.push_back(ico);
            progress_.advance();
        }
        progress_.finish();
        noteUnseen(r_, old_, icos, reached_);
    }

private:
    struct Level {
        bool ok = false;
        StepContext context;
    };

    // Adds the database's summary before anything can fail, so a database that cannot be used
    // still appears in the result, with its error. The level returned has ok set only when the
    // templates are present and the old database has a connection.
    Level openLevel(OldDatabase& db, const std::string& templateDict, const std::string& label, const std::string& ico,
                    const std::string& name, int year) {
        DatabaseSummary summary;
        summary.label = label;
        summary.ico = ico;
        summary.name = name;
        summary.year = year;
        r_.databases.push_back(summary);
        Level level;
        level.context.result = &r_;
        // An index rather than a pointer, because a later push_back may move the elements of
        // databases.
        level.context.database = r_.databases.size() - 1;
        // Points at the caller's object, which has to live as long as the level is used.
        level.context.own = &db;
        level.context.templates = plat::winDirName(templateDict);
        level.context.ico = ico;
        level.context.year = year;
        std::string error;
        if (!templateDictionaryPresent(templateDict, error)) {
            r_.databases.back().error = error;
            failure("failure", label, plat::winFileName(templateDict), error);
            return level;
        }
        if (db.connection() == nullptr) {
            error = "Chyba pri pripájaní sa na starú databázu " + db.dictionaryWin + " ! " + db.error;
            r_.databases.back().error = error;
            failure("failure", label, plat::winFileName(db.dictionaryWin), error);
            return level;
        }
        reached_.insert(db.directoryWin);
        level.ok = true;
        return level;
    }

    void organisation(const std::string& ico, const std::string& name) {
        const std::string dir = old_ + "\\" + ico;
        if (!plat::fileExists(dir + "\\ucico.add")) {
            // The directory is reported once as a whole, with the number of its tables as count;
            // its years are not visited either.
            Finding f;
            f.severity = Severity::Warning;
            f.category = "not seen";
            f.database = ico;
            f.subject = ico;
            f.detail = "organisation directory without its database ucico.add: the run skips it";
            f.count = countTables(dir);
            r_.findings.push_back(f);
            return;
        }
        OldDatabase org(dir, dir + "\\ucico.add");
        Level level = openLevel(org, defa_ + "\\ICO\\ucico.add", ico, ico, name, 0);
        if (!level.ok) return;
        pOrganisationPlan([&](const TPlanStep& s) { return predictStep(r_, level.context, s, reached_); });
        std::vector<std::pair<std::string, std::string>> visited = {{dir, ico}};

        for (int year = cFirstYear; year <= r_.lastYear; ++year) {
            const std::string yearDir = dir + "\\ROK-" + std::to_string(year);
            // Asked before the existence test below, so that a year refused here is reported as a
            // failure and not passed over in silence like a year without a database.
            if (const std::string border = fBorderProblem(dir, "ROK-" + std::to_string(year), true); !border.empty()) {
                failure("not migrated", ico, "ROK-" + std::to_string(year), border);
                continue;
            }
            if (!plat::fileExists(yearDir + "\\ucicorok.add")) continue;
            OldDatabase old(yearDir, yearDir + "\\ucicorok.add");
            Level y = openLevel(old, defa_ + "\\ICO\\ROK\\ucicorok.add", ico + "\\ROK-" + std::to_string(year), ico,
                                name, year);
            if (!y.ok) continue;
            // The year's steps can reach the organisation's database, so org has to live through
            // the loop.
            y.context.organisation = &org;
            pYearPlan(year, [&](const TPlanStep& s) { return predictStep(r_, y.context, s, reached_); });
            visited.emplace_back(yearDir, ico + "\\ROK-" + std::to_string(year));
        }
        // Only now: the organisation's cost centres are read by its years from 2016 on.
        for (const auto& [directory, label] : visited) noteTablesNoStepReads(r_, reached_, directory, label);
    }

    void failure(const std::string& category, const std::string& database, const std::string& subject,
                 const std::string& detail) {
        Finding f;
        f.severity = Severity::Failure;
        f.category = category;
        f.database = database;
        f.subject = subject;
        f.detail = detail;
        r_.findings.push_back(f);
    }

    Result& r_;
    dbtools::Progress& progress_;
    std::string old_, defa_;
    Reached reached_;
};

}  // namespace

// Failures win over warnings wherever they stand in the list. The steps are checked as well: one
// warning and one step with an error give 2, even when no finding records that error.
int Result::exitStatus() const {
    int status = 0;
    for (const auto& f : findings) {
        if (f.severity == Severity::Failure) return 2;
        if (f.severity == Severity::Warning) status = 1;
    }
    for (const auto& s : steps)
        if (!s.error.empty()) return 2;
    return status;
}

// The caller picks the figure by a pointer to member: total(&DatabaseSummary::filtered) adds that
// field over all databases, and an empty list gives 0.
long long Result::total(long long DatabaseSummary::*figure) const {
    long long sum = 0;
    for (const auto& d : databases) sum += d.*figure;
    return sum;
}

std::string findTemplates(const std::string& oldVersionDirWin) {
    const std::string installed = fDirDefa();
    if (!installed.empty() && plat::directoryExists(installed)) return installed;
    // <drive>\UCTO\UCTO-D14 -> <drive>\QUARN\MIRTEK\DEFA
    const std::string data = plat::winDirName(oldVersionDirWin);
    const std::string drive = plat::winDirName(data);
    // Gives up when there is no folder two levels above the version directory.
    if (drive.empty() || drive == data) return "";
    const std::string beside = drive + "\\QUARN\\MIRTEK\\DEFA";
    return plat::directoryExists(beside) ? beside : "";
}

Result previewMigration(const std::string& oldVersionDirWin, const Options& options, dbtools::Progress& progress) {
    if (!plat::directoryExists(oldVersionDirWin))
        throw std::runtime_error("the old data version directory " + oldVersionDirWin + " does not exist");
    // A directory named in the options is taken as it stands: when it does not exist the preview
    // throws below instead of searching for another.
    const std::string defa = options.templatesDir.empty() ? findTemplates(oldVersionDirWin) : options.templatesDir;
    if (defa.empty() || !plat::directoryExists(defa))
        throw std::runtime_error("no template directory (DEFA) found; name it with --templates DIR");

    Result r;
    r.oldVersionDir = oldVersionDirWin;
    r.templatesDir = defa;
    r.firstYear = cFirstYear;
    r.lastYear = fLastYear(plat::currentYearText());

    // A lookup that fails shows a dialog in the run; here it becomes a finding, and nobody waits.
    plat::setDialogHandler([&r](const plat::DialogRequest& request) {
        Finding f;
        f.severity = Severity::Failure;
        f.category = "lookup";
        f.detail = request.text;
        // A line break of CR and LF thus becomes a blank and LF.
        for (char& c : f.detail)
            if (c == '\r') c = ' ';
        r.findings.push_back(f);
        // Answers as if the default button had been pressed; a request that names no buttons
        // counts as one with OK.
        return plat::defaultButton(request.buttons ? request.buttons : unsigned(plat::btnOk));
    });
    try {
        Walk(r, progress, oldVersionDirWin, defa).run();
    } catch (...) {
        // The handler refers to the local r, so it is taken out on both ways out of the function,
        // before r ceases to exist.
        plat::setDialogHandler(nullptr);
        throw;
    }
    plat::setDialogHandler(nullptr);
    return r;
}

}  // namespace preview
