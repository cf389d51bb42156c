// The support subcommands of ucto-db: verify, collation-report, backup, restore. Each prints
// its report on standard output and a progress line on standard error when that is a terminal.
#include <iostream>
#include <memory>

#include "Archive.h"
#include "CollationReport.h"
#include "Commands.h"
#include "TypedPaths.h"
#include "Verify.h"

namespace ucto_db {

namespace {

// One instance serves the four subcommands, so first and second mean what the command in hand
// registers for them: old and new version for verify, version and archive for backup, archive and
// target for restore. collation-report fills first and leaves second empty.
struct SupportArgs {
    std::string first, second;
    bool json = false;
    std::string lang = "sk";
};

int runVerify(const SupportArgs& p) {
    // Both conversions stand before the try block: their UsageError passes on to the caller as a
    // wrong command line. Inside it the handler below would catch it, since UsageError is a
    // std::exception, and report it as "cannot run".
    const std::string oldDir = hostToWindows(p.first), newDir = hostToWindows(p.second);
    try {
        auto progress = dbtools::Progress::forTerminal();
        const auto result = dbtools::verifyMigration(oldDir, newDir, progress);
        // A name that languageNamed does not know falls back to Slovak, so a finished comparison
        // is still printed. The JSON form takes no language.
        const dbtools::Language language = dbtools::languageNamed(p.lang).value_or(dbtools::Language::Slovak);
        std::cout << (p.json ? dbtools::verifyJson(result) : dbtools::verifyText(result, language));
        return result.exitStatus();
    } catch (const std::exception& e) {
        // Each pair couples a converted directory with the path as typed, so that the message can
        // name what the user entered.
        std::cerr << "ucto-db verify: cannot run: "
                  << dbtools::withTypedPaths(e.what(), {{oldDir, p.first}, {newDir, p.second}}) << "\n";
        return 2;
    }
}

int runCollationReport(const SupportArgs& p) {
    // Outside the try block for the same reason as in runVerify.
    const std::string dir = hostToWindows(p.first);
    try {
        auto progress = dbtools::Progress::forTerminal();
        const auto report = dbtools::collationReport(dir, progress);
        std::cout << (p.json ? dbtools::collationReportJson(report) : dbtools::collationReportText(report));
        // Here 1 means that differing tables were listed, not that the command failed; a failure
        // ends in the handler with 2.
        return report.differing.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "ucto-db collation-report: cannot run: " << dbtools::withTypedPaths(e.what(), {{dir, p.first}})
                  << "\n";
        return 2;
    }
}

// Hands both paths on as typed, without hostToWindows, unlike the two reports above. An
// ArchiveError becomes a message and kExitFailed; other exceptions pass through to the caller.
int runBackup(const SupportArgs& p) {
    try {
        auto progress = dbtools::Progress::forTerminal();
        const auto s = dbtools::backupVersion(p.first, p.second, progress);
        // What was left out goes to standard error, which keeps standard output to the one summary
        // line. It does not change the exit status.
        for (const auto& skipped : s.skipped)
            std::cerr << "ucto-db backup: left out (" << skipped.reason << "): " << skipped.path << "\n";
        std::cout << "Backed up " << s.files << " files (" << s.bytes << " bytes) in " << s.directories
                  << " directories to " << p.second << "\n";
        return kExitOk;
    } catch (const dbtools::ArchiveError& e) {
        std::cerr << "ucto-db backup: " << e.what() << "\n";
        return kExitFailed;
    }
}

// Mirrors runBackup with the arguments the other way round: first is the archive and second the
// directory to fill.
int runRestore(const SupportArgs& p) {
    try {
        auto progress = dbtools::Progress::forTerminal();
        const auto s = dbtools::restoreVersion(p.first, p.second, progress);
        std::cout << "Restored " << s.files << " files (" << s.bytes << " bytes) in " << s.directories
                  << " directories into " << p.second << "\n";
        return kExitOk;
    } catch (const dbtools::ArchiveError& e) {
        std::cerr << "ucto-db restore: " << e.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace

void addSupportCommands(CLI::App& app, int& status) {
    // CLI11 writes into the bound fields while it parses, which happens after this function has
    // returned. Each callback therefore holds a copy of the shared pointer, which keeps the
    // arguments alive as long as the subcommands; status is captured by reference and has to
    // outlive the parsing too.
    auto a = std::make_shared<SupportArgs>();
    CLI::App* verify = app.add_subcommand("verify", "reconcile a migration: counts, totals, journal balances");
    verify->footer(
        "Compares a data version with its migration, for every table the reinstaller\n"
        "transfers: record counts after the conversion rules' filters, the totals of every\n"
        "numeric field of both versions, and the balance per account and period of den_uct\n"
        "and den_roz. Reports only differences the rules do not explain. Reads without\n"
        "exclusive opens and changes nothing.\n"
        "Exit status: 0 reconciled, 1 differences, 2 cannot run (or a table unreadable).");
    verify->add_option("OLD_VERSION_DIR", a->first, "the old data version")->required();
    verify->add_option("NEW_VERSION_DIR", a->second, "its migration")->required();
    verify->add_flag("--json", a->json, "print the report as JSON");
    // Without the option, lang keeps the "sk" of SupportArgs. The check accepts the two names in
    // any letter case and refuses others during parsing.
    verify->add_option("--lang", a->lang, "the report's language: sk (default) or en")
        ->check(CLI::IsMember({"sk", "en"}, CLI::ignore_case));
    verify->callback([a, &status] { status = runVerify(*a); });

    CLI::App* report = app.add_subcommand("collation-report", "tables a partial reindex would rebuild");
    report->footer(
        "Lists every table whose index file records another collation than the engine's\n"
        "current one: the tables a partial reindex rebuilds. Opens no table.\n"
        "Exit status: 0 nothing to rebuild, 1 tables listed, 2 cannot run.");
    report->add_option("VERSION_DIR", a->first, "the data version")->required();
    report->add_flag("--json", a->json, "print the report as JSON");
    report->callback([a, &status] { status = runCollationReport(*a); });

    CLI::App* backup = app.add_subcommand("backup", "secure a data version in one .tar.zst archive");
    backup->footer(
        "Copies a data version into one compressed tar archive (.tar.zst) with a SHA-256\n"
        "manifest (SHA256SUMS); tar --zstd -tvf ARCHIVE lists it. Refuses while a\n"
        "dictionary of the version is in use, and keeps every dictionary locked while it\n"
        "copies. Never replaces an existing archive. Leaves out links, special files and\n"
        "SQLite's journals (-journal, -wal, -shm, super-journals), one line each on\n"
        "standard error.\n"
        "Exit status: 0 done, 1 refused or failed, 2 wrong command line.");
    backup->add_option("VERSION_DIR", a->first, "the data version")->required();
    backup->add_option("ARCHIVE", a->second, "the new archive")->required();
    backup->callback([a, &status] { status = runBackup(*a); });

    CLI::App* restore = app.add_subcommand("restore", "bring an archive back into an empty directory");
    restore->footer(
        "Restores an archive of ucto-db backup into TARGET_DIR, which must be missing or\n"
        "empty. Reads the archive's headers first and refuses, before writing anything,\n"
        "links, special files, paths leading out of the target, SQLite's journals and\n"
        "members the manifest does not list with their size; checks every file against\n"
        "the manifest; on a fault removes what it wrote.\n"
        "Exit status: 0 done, 1 refused or failed, 2 wrong command line.");
    // The archive goes into first here, as runRestore expects; backup puts it into second.
    restore->add_option("ARCHIVE", a->first, "the archive")->required();
    restore->add_option("TARGET_DIR", a->second, "a missing or empty directory")->required();
    restore->callback([a, &status] { status = runRestore(*a); });
}

}  // namespace ucto_db
