// The support subcommands of ucto-db: verify, collation-report, backup, restore. Each prints
// its report on standard output and a progress line on standard error when that is a terminal.
#include <iostream>

#include "Archive.h"
#include "CollationReport.h"
#include "Commands.h"
#include "Verify.h"

namespace ucto_db {

namespace {

// Positional arguments and the one switch these commands know.
struct Parsed {
    std::vector<std::string> positional;
    bool json = false;
};

Parsed parse(const Args& args, size_t positional, bool jsonAllowed) {
    Parsed p;
    for (const auto& a : args) {
        if (jsonAllowed && a == "--json") p.json = true;
        else if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option " + a);
        else p.positional.push_back(a);
    }
    if (p.positional.size() != positional) throw UsageError("expected " + std::to_string(positional) + " paths");
    return p;
}

}  // namespace

int cmdVerify(const Args& args) {
    const Parsed p = parse(args, 2, true);
    const std::string oldDir = hostToWindows(p.positional[0]), newDir = hostToWindows(p.positional[1]);
    try {
        auto progress = dbtools::Progress::forTerminal();
        const auto result = dbtools::verifyMigration(oldDir, newDir, progress);
        std::cout << (p.json ? dbtools::verifyJson(result) : dbtools::verifyText(result));
        return result.exitStatus();
    } catch (const std::exception& e) {
        std::cerr << "ucto-db verify: cannot run: " << e.what() << "\n";
        return 2;
    }
}

int cmdCollationReport(const Args& args) {
    const Parsed p = parse(args, 1, true);
    const std::string dir = hostToWindows(p.positional[0]);
    try {
        auto progress = dbtools::Progress::forTerminal();
        const auto report = dbtools::collationReport(dir, progress);
        std::cout << (p.json ? dbtools::collationReportJson(report) : dbtools::collationReportText(report));
        return report.differing.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "ucto-db collation-report: cannot run: " << e.what() << "\n";
        return 2;
    }
}

int cmdBackup(const Args& args) {
    const Parsed p = parse(args, 2, false);
    try {
        auto progress = dbtools::Progress::forTerminal();
        const auto s = dbtools::backupVersion(p.positional[0], p.positional[1], progress);
        for (const auto& skipped : s.skipped) std::cerr << "ucto-db backup: left out (a link or an unusable name): " << skipped << "\n";
        std::cout << "Backed up " << s.files << " files (" << s.bytes << " bytes) in " << s.directories << " directories to "
                  << p.positional[1] << "\n";
        return kExitOk;
    } catch (const dbtools::ArchiveError& e) {
        std::cerr << "ucto-db backup: " << e.what() << "\n";
        return kExitFailed;
    }
}

int cmdRestore(const Args& args) {
    const Parsed p = parse(args, 2, false);
    try {
        auto progress = dbtools::Progress::forTerminal();
        const auto s = dbtools::restoreVersion(p.positional[0], p.positional[1], progress);
        std::cout << "Restored " << s.files << " files (" << s.bytes << " bytes) in " << s.directories << " directories into "
                  << p.positional[1] << "\n";
        return kExitOk;
    } catch (const dbtools::ArchiveError& e) {
        std::cerr << "ucto-db restore: " << e.what() << "\n";
        return kExitFailed;
    }
}

std::string supportToolsOverview() {
    return "  verify OLD NEW [--json]       reconcile a migration: counts, totals, journal balances\n"
           "  collation-report DIR [--json] tables a partial reindex would rebuild\n"
           "  backup DIR ARCHIVE            secure a data version in one archive file\n"
           "  restore ARCHIVE TARGET        bring an archive back into an empty directory\n";
}

std::string supportToolsHelp(const std::string& command) {
    if (command == "verify")
        return "usage: ucto-db verify OLD_VERSION_DIR NEW_VERSION_DIR [--json]\n"
               "  Compares a data version with its migration, for every table the reinstaller\n"
               "  transfers: record counts after the conversion rules' filters, the totals of every\n"
               "  numeric field of both versions, and the balance per account and period of den_uct\n"
               "  and den_roz. Reports only differences the rules do not explain. Reads without\n"
               "  exclusive opens and changes nothing.\n"
               "  Exit status: 0 reconciled, 1 differences, 2 cannot run (or a table unreadable).\n";
    if (command == "collation-report")
        return "usage: ucto-db collation-report VERSION_DIR [--json]\n"
               "  Lists every table whose index file records another collation than the engine's\n"
               "  current one: the tables a partial reindex rebuilds. Opens no table.\n"
               "  Exit status: 0 nothing to rebuild, 1 tables listed, 2 cannot run.\n";
    if (command == "backup")
        return "usage: ucto-db backup VERSION_DIR ARCHIVE\n"
               "  Copies a data version into one compressed tar archive (.tar.zst) with a SHA-256\n"
               "  manifest (SHA256SUMS); `tar --zstd -tvf ARCHIVE` lists it. Refuses while a\n"
               "  dictionary of the version is in use, and keeps every dictionary locked while it\n"
               "  copies. Never replaces an existing archive.\n"
               "  Exit status: 0 done, 1 refused or failed, 2 wrong command line.\n";
    if (command == "restore")
        return "usage: ucto-db restore ARCHIVE TARGET_DIR\n"
               "  Restores an archive of ucto-db backup into TARGET_DIR, which must be missing or\n"
               "  empty. Refuses links, special files and paths leading out of the target; checks\n"
               "  every file against the manifest; on a fault removes what it wrote.\n"
               "  Exit status: 0 done, 1 refused or failed, 2 wrong command line.\n";
    return "";
}

}  // namespace ucto_db
