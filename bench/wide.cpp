// The wide benchmarks: an installation of many organisations and years of small tables, as real
// installations have it, run by the real programs (auto-start, offscreen, their protocol list and
// log) against plain SQLite doing the same work per table.
//   ucto-bench reinstall-wide        [--orgs N] [--rows N] [--keep]
//   ucto-bench reindex-wide          [--orgs N] [--rows N] [--keep]
//   ucto-bench reindex-partial-wide  [--orgs N] [--rows N] [--keep]
// Defaults: 40 organisations x 4 years, the sample's default rows. The floors: for the
// reinstallation INSERT INTO ... SELECT with column lists per table into copies of the templates
// (copied untimed), for the reindexes SQLite's REINDEX of every table file.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "ReinstallBaseline.h"
#include "Sample.h"
#include "engine_data.h"
#include "platform/WinPath.h"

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
    Installation in;
    const double seconds = bench::timeIt([&] { in.summary = sample::buildSample(drive.win(), options); });
    in.programs = host(in.summary.installationWin);
    for (const char* exe : {REINSTALLER_EXE, REINDEXER_EXE})
        fs::copy_file(exe, in.programs / fs::path(exe).filename(), fs::copy_options::overwrite_existing);
    in.runtime = drive.host() / "run";
    fs::create_directories(in.runtime);
    fs::permissions(in.runtime, fs::perms::owner_all, fs::perm_options::replace);
    std::printf("installation: %d organisations, years %d-%d, %lld journal rows, made in %.1f s\n",
                options.organisations, options.firstYear, options.lastYear, in.summary.journalRows, seconds);
    return in;
}

// Runs a program of the installation as a user's auto-start would, in its own folder, and
// waits. True when it ended with status 0 and its log reports no error.
bool runProgram(const Installation& in, const std::string& program, const std::string& argument) {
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
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);  // the unattended dialogs' report
        if (chdir(in.programs.c_str()) == 0) execve(exe.c_str(), args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::ifstream log(in.programs / (program + ".log"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return text.find(" Chyba ") == std::string::npos;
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

void keepIfAsked(bench::ScratchDir& drive, int argc, char** argv) {
    if (!hasFlag(argc, argv, "--keep")) return;
    drive.keep();
    std::printf("scratch directory (kept): %s\n", drive.host().c_str());
}

int reinstallWide(int argc, char** argv) {
    bench::ScratchDir drive;
    keepIfAsked(drive, argc, argv);
    const Installation in = makeInstallation(drive, argc, argv, 14);
    double ours = 0;
    bool ok = false;
    ours = bench::timeIt([&] { ok = runProgram(in, "reinstaller", "auto"); });
    std::printf("reinstaller (auto-start, offscreen): %.2f s%s\n", ours, ok ? "" : ", FAILED or reported errors");

    const auto pairs = reinstall_bench::transferredTables(host(in.summary.versionDirectoryWin),
                                                          host(in.summary.installationWin + "\\DEFA"),
                                                          drive.host() / "BASELINE", in.summary.organisations);
    reinstall_bench::prepareTargets(pairs);
    long long copied = 0;
    const double floor = bench::timeIt([&] { copied = reinstall_bench::copyWithInsertSelect(pairs); });
    std::printf("floor (INSERT INTO ... SELECT with column lists, %zu tables, %lld records): %.2f s\n", pairs.size(),
                copied, floor);
    bench::verdict("reinstall-wide", ok ? ours / floor : 0, "<=", 3.0);
    if (!ok) std::printf("(the run failed: short)\n");
    return 0;
}

// Both reindexes of the wide benchmarks: the program's run against REINDEX of every table,
// two rounds each alternating, the better time counting.
int reindexAgainstFloor(int argc, char** argv, const char* name, const char* argument, double target) {
    bench::ScratchDir drive;
    keepIfAsked(drive, argc, argv);
    const Installation in = makeInstallation(drive, argc, argv, 15);
    const std::vector<std::string> files = tableFiles(host(in.summary.versionDirectoryWin));
    double ours = 1e30, floor = 1e30;
    bool ok = true;
    for (int round = 0; round < 2; ++round) {
        floor = std::min(floor, reindexFloor(files));
        bool thisOk = false;
        ours = std::min(ours, bench::timeIt([&] { thisOk = runProgram(in, "reindexer", argument); }));
        ok = ok && thisOk;
    }
    std::printf("reindexer %s (auto-start, offscreen): %.2f s%s\n", argument, ours,
                ok ? "" : ", FAILED or reported errors");
    std::printf("floor (SQLite REINDEX of %zu table files): %.2f s\n", files.size(), floor);
    bench::verdict(name, ok ? ours / floor : 0, "<=", target);
    return 0;
}

int reindexWide(int argc, char** argv) { return reindexAgainstFloor(argc, argv, "reindex-wide", "complete", 1.5); }
int reindexPartialWide(int argc, char** argv) {
    return reindexAgainstFloor(argc, argv, "reindex-partial-wide", "auto", 0.3);
}

const std::vector<bench::OptionSpec> kOptions{
    bench::number("orgs", "organisations (default 40)"),
    bench::number("rows", "general-journal rows a year (default: the sample's)"),
    bench::flag("keep", "leave the scratch directory behind")};
const bench::Register r1("reinstall-wide",
                         "the reinstaller on 40 organisations x 4 years vs INSERT ... SELECT per table", kOptions,
                         reinstallWide);
const bench::Register r2("reindex-wide", "the reindexer's complete run on 40 organisations vs REINDEX per table",
                         kOptions, reindexWide);
const bench::Register r3("reindex-partial-wide", "the reindexer's partial run on healthy data vs REINDEX per table",
                         kOptions, reindexPartialWide);

}  // namespace
}  // namespace widebench
