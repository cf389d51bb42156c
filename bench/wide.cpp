// The wide benchmarks: an installation of many organisations and years of small tables, as real
// installations have it, run by the real programs (auto-start, offscreen, their protocol list and
// log) against plain SQLite doing the same work per table, alternating over --rounds rounds.
//   ucto-bench reinstall-wide        [--orgs N] [--rows N] [--rounds N] [--keep]
//   ucto-bench reindex-wide          [--orgs N] [--rows N] [--rounds N] [--keep]
//   ucto-bench reindex-partial-wide  [--orgs N] [--rows N] [--rounds N] [--keep]
// Defaults: 40 organisations x 4 years, the sample's default rows. The floors: for the
// reinstallation durable copies of the template files (copy, fsync per file) and INSERT INTO ...
// SELECT with column lists per table, timed whole; for the complete reindex SQLite's REINDEX of
// every table file; for the partial reindex of healthy data opening every table file and index
// file and reading the two collation identities they store (REINDEX printed for reference). The
// programs' peak memory is the ru_maxrss of their process.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "ChildProcess.h"
#include "ReinstallBaseline.h"
#include "Rounds.h"
#include "Sample.h"
#include "engine/AdsEngine.h"
#include "engine_data.h"
#include "platform/WinPath.h"
#include "reinstaller/uConst.h"

extern char** environ;

namespace widebench {
namespace fs = std::filesystem;
namespace {

fs::path host(const std::string& win) {
    const auto mapped = plat::toHost(win);
    if (!mapped) throw std::runtime_error("cannot map " + win);
    return *mapped;
}

bool hasFlag(int argc, char** argv, const char* name) {
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

struct Installation {
    sample::SampleSummary summary;
    fs::path programs;  // <root>/QUARN/MIRTEK, the programs copied in
    fs::path runtime;   // their own runtime directory (single-instance socket and lock)
};

Installation makeInstallation(const bench::ScratchDir& drive, int argc, char** argv, int dataVersion) {
    sample::SampleOptions options;
    options.organisations = int(bench::optionValue(argc, argv, "orgs", 40));
    options.rows = int(bench::optionValue(argc, argv, "rows", 0));
    options.dataVersion = dataVersion;
    sample::checkOptions(options);
    // Made in a child: a program started later is a fork of this process before its exec, and
    // its peak memory (ru_maxrss) counts what this process held then.
    Installation in;
    const bench::ChildResult made = bench::runInChild([&](const auto& send) {
        const auto start = std::chrono::steady_clock::now();
        const sample::SampleSummary s = sample::buildSample(drive.win(), options);
        send("seconds " +
             std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
        send("installation " + s.installationWin);
        send("data " + s.dataDirectoryWin);
        send("version " + s.versionDirectoryWin);
        send("rows " + std::to_string(s.journalRows));
        for (const std::string& ico : s.organisations) send("organisation " + ico);
    });
    if (!made.exitedNormally || made.exitStatus != 0) throw std::runtime_error("the installation could not be made");
    const double seconds = std::stod(bench::valueOf(made.lines, "seconds"));
    in.summary.installationWin = bench::valueOf(made.lines, "installation");
    in.summary.dataDirectoryWin = bench::valueOf(made.lines, "data");
    in.summary.versionDirectoryWin = bench::valueOf(made.lines, "version");
    in.summary.journalRows = std::stoll(bench::valueOf(made.lines, "rows"));
    for (const std::string& line : made.lines)
        if (line.rfind("organisation ", 0) == 0) in.summary.organisations.push_back(line.substr(13));
    in.programs = host(in.summary.installationWin);
    for (const char* exe : {REINSTALLER_EXE, REINDEXER_EXE})
        fs::copy_file(exe, in.programs / fs::path(exe).filename(), fs::copy_options::overwrite_existing);
    in.runtime = drive.host() / "run";
    fs::create_directories(in.runtime);
    fs::permissions(in.runtime, fs::perms::owner_all, fs::perm_options::replace);
    std::printf(
        "installation: %d organisations, years %d-%d, %lld journal rows, made in %.1f s; ucto-bench holds "
        "%.1f MB\n",
        options.organisations, options.firstYear, options.lastYear, in.summary.journalRows, seconds,
        double(bench::residentKb()) / 1024.0);
    return in;
}

struct ProgramRun {
    bool ok = false;  // status 0 and no error in its log
    double seconds = 0;
    double peakMb = 0;  // the process's ru_maxrss
};

// Runs a program of the installation as a user's auto-start would, in its own folder, and
// waits. Its log of the run before is removed first (untimed), so that every run reads the same.
ProgramRun runProgram(const Installation& in, const std::string& program, const std::string& argument) {
    const fs::path log = in.programs / (program + ".log");
    fs::remove(log);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("UCTO_DRIVES=", 0) == 0 || v.rfind("UCTO_DIALOGS=", 0) == 0 ||
            v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("UCTO_DIALOGS=OK");
    env.push_back("XDG_RUNTIME_DIR=" + in.runtime.string());
    std::vector<char*> envp, args;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string exe = (in.programs / program).string(), arg = argument;
    args = {exe.data(), arg.data(), nullptr};
    ProgramRun run;
    int status = 0;
    long maxRssKb = -1;
    bool waited = false;
    run.seconds = bench::timeIt([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 2);  // the unattended dialogs' report
            if (chdir(in.programs.c_str()) == 0) execve(exe.c_str(), args.data(), envp.data());
            _exit(127);
        }
        waited = pid > 0 && bench::waitForChild(pid, status, maxRssKb);
    });
    run.peakMb = double(maxRssKb) / 1024.0;
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    std::ifstream logFile(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    run.ok = text.find(" Chyba ") == std::string::npos;
    return run;
}

// Every table file below a directory (host paths).
std::vector<std::string> tableFiles(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (e.is_regular_file() && ext == ".adt") out.push_back(e.path().string());
    }
    return out;
}

double reindexFloor(const std::vector<std::string>& files) {
    return bench::timeIt([&] {
        for (const std::string& f : files) {
            sqlite3* db = enginebench::openRaw(f);
            enginebench::check(sqlite3_exec(db, "REINDEX", nullptr, nullptr, nullptr), db, "reindex");
            sqlite3_close(db);
        }
    });
}

// One value of a key/value table of a file opened read-only; "" when the key is absent.
std::string storedValue(const std::string& file, const char* table, const char* key) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT value FROM ") + table + " WHERE key = ?1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(file + ": " + message);
    }
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    std::string value;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

// What a partial reindex of healthy data cannot do without: open every table file and its index
// file and read the two collation identities they store (the one the table's indexes were built
// under, in the table file, and the one its index file records), each compared with the current
// one. Answers how many identities differ from the current one.
int readIdentities(const std::vector<std::string>& files, const std::string& current) {
    int differing = 0;
    for (const std::string& adt : files) {
        if (storedValue(adt, "ads_table", "index_collation") != current) ++differing;
        const fs::path adi = fs::path(adt).replace_extension(".adi");
        if (fs::exists(adi) && storedValue(adi.string(), "ads_index_file", "collation") != current) ++differing;
    }
    return differing;
}

void keepIfAsked(bench::ScratchDir& drive, int argc, char** argv) {
    if (!hasFlag(argc, argv, "--keep")) return;
    drive.keep();
    std::printf("scratch directory (kept): %s\n", drive.host().c_str());
}

// Keeps the failure and the highest peak memory of a program's runs over the rounds.
struct ProgramRuns {
    bool ok = true;
    double peakMb = 0;
    double operator()(const ProgramRun& run) {
        ok = ok && run.ok;
        peakMb = std::max(peakMb, run.peakMb);
        return run.seconds;
    }
};

int reinstallWide(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    bench::ScratchDir drive;
    keepIfAsked(drive, argc, argv);
    const Installation in = makeInstallation(drive, argc, argv, 14);
    const fs::path oldVersion = host(in.summary.versionDirectoryWin);
    const fs::path newVersion = host(in.summary.dataDirectoryWin + "\\" + reinstaller::cDirNew);
    const fs::path templates = host(in.summary.installationWin + "\\DEFA");
    const fs::path floorTarget = drive.host() / "FLOOR";
    const auto pairs = reinstall_bench::transferredTables(oldVersion, templates, floorTarget, in.summary.organisations);
    const auto copies = reinstall_bench::templateCopies(oldVersion, templates, floorTarget, in.summary.organisations);

    ProgramRuns runs;
    const bench::Side ours{[&] { fs::remove_all(newVersion); },
                           [&] { return runs(runProgram(in, "reinstaller", "auto")); }};
    long long copied = 0, bytes = 0;
    const bench::Side floor{[&] { fs::remove_all(floorTarget); },
                            [&] {
                                return bench::timeIt([&] {
                                    bytes = reinstall_bench::copyDurably(copies);
                                    copied = reinstall_bench::copyWithInsertSelect(pairs);
                                });
                            }};
    const bench::Rounds rounds = bench::alternate(roundCount, ours, floor);
    std::printf("reinstaller (auto-start, offscreen): median %.2f s%s\n", rounds.medianOurs(),
                runs.ok ? "" : ", FAILED or reported errors");
    std::printf(
        "floor (%zu template files copied durably, %.1f MB; INSERT INTO ... SELECT with column lists, %zu "
        "tables, %lld records): median %.2f s\n",
        copies.size(), double(bytes) / 1e6, pairs.size(), copied, rounds.medianFloor());
    bench::verdict("reinstall-wide", rounds, "<=", 2.0, runs.peakMb, !runs.ok);
    return 0;
}

int reindexWide(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    bench::ScratchDir drive;
    keepIfAsked(drive, argc, argv);
    const Installation in = makeInstallation(drive, argc, argv, 15);
    const std::vector<std::string> files = tableFiles(host(in.summary.versionDirectoryWin));
    ProgramRuns runs;
    const bench::Side ours{{}, [&] { return runs(runProgram(in, "reindexer", "complete")); }};
    const bench::Side floor{{}, [&] { return reindexFloor(files); }};
    const bench::Rounds rounds = bench::alternate(roundCount, ours, floor);
    std::printf("reindexer complete (auto-start, offscreen): median %.2f s%s\n", rounds.medianOurs(),
                runs.ok ? "" : ", FAILED or reported errors");
    std::printf("floor (SQLite REINDEX of %zu table files): median %.2f s\n", files.size(), rounds.medianFloor());
    bench::verdict("reindex-wide", rounds, "<=", 1.3, runs.peakMb, !runs.ok);
    return 0;
}

int reindexPartialWide(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    bench::ScratchDir drive;
    keepIfAsked(drive, argc, argv);
    const Installation in = makeInstallation(drive, argc, argv, 15);
    const std::vector<std::string> files = tableFiles(host(in.summary.versionDirectoryWin));
    const std::string current = ads::currentCollationIdentity();
    ProgramRuns runs;
    int differing = 0;
    const bench::Side ours{{}, [&] { return runs(runProgram(in, "reindexer", "auto")); }};
    const bench::Side floor{{}, [&] { return bench::timeIt([&] { differing = readIdentities(files, current); }); }};
    const bench::Rounds rounds = bench::alternate(roundCount, ours, floor);
    sync();
    const double reindex = reindexFloor(files);
    std::printf("reindexer partial (auto-start, offscreen): median %.2f s%s\n", rounds.medianOurs(),
                runs.ok ? "" : ", FAILED or reported errors");
    std::printf("floor (open %zu table files and their index files, read the two stored identities): median %.3f s%s\n",
                files.size(), rounds.medianFloor(),
                differing ? (", " + std::to_string(differing) + " identities not the current one").c_str() : "");
    std::printf("reference, not the floor: SQLite REINDEX of every table file %.2f s, ratio %.2f\n", reindex,
                reindex > 0 ? rounds.medianOurs() / reindex : 0.0);
    bench::verdict("reindex-partial-wide", rounds, "<=", 1.8, std::nullopt, !runs.ok);
    return 0;
}

const std::vector<bench::OptionSpec> kOptions{
    bench::number("orgs", "organisations (default 40)"),
    bench::number("rows", "general-journal rows a year (default: the sample's)"),
    bench::flag("keep", "leave the scratch directory behind")};
const bench::Register r1("reinstall-wide",
                         "the reinstaller on 40 organisations x 4 years vs durable template copies and INSERT ... "
                         "SELECT per table",
                         kOptions, reinstallWide);
const bench::Register r2("reindex-wide", "the reindexer's complete run on 40 organisations vs REINDEX per table",
                         kOptions, reindexWide);
const bench::Register r3("reindex-partial-wide",
                         "the reindexer's partial run on healthy data vs reading every table's stored identities",
                         kOptions, reindexPartialWide);

}  // namespace
}  // namespace widebench
