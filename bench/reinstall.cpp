// ucto-bench reinstall: a whole reinstallation of a sample installation against its floor, and
// the peak memory of the reinstallation.
//   ucto-bench reinstall [--rows N] [--orgs N] [--years A-B] [--rounds N] [--keep]
// --rows is the number of general-journal rows of each year, as the sample generator takes it
// (the two journals together get about a quarter more); by default it is chosen so that the
// sample holds about 1,000,000 journal rows in all. --keep leaves the scratch directory behind.
//
// The sample is made and every reinstallation run each in a forked child, so that the peak
// resident memory of the second child (wait4's ru_maxrss) belongs to the reinstallation alone.
// The floor builds every new database from durable copies of its template files and fills every
// table the reinstallation transfers with one INSERT INTO ... SELECT with a column list (no
// conversions). The two alternate over --rounds rounds; each round starts from an empty target.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "ChildProcess.h"
#include "ReinstallBaseline.h"
#include "Rounds.h"
#include "Sample.h"
#include "kit/ReinstallRun.h"
#include "platform/WinPath.h"
#include "reinstaller/uConst.h"

namespace reinstall_bench {
namespace {

constexpr long kJournalRowsInAll = 1'000'000;
constexpr double kJournalRowsPerGeneralRow = 1.25;  // den_roz adds about a quarter to den_uct
constexpr double kTargetRatio = 1.3;

bool hasFlag(int argc, char** argv, const char* name) {
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

// "--years A-B"; false when present but malformed.
bool yearRange(int argc, char** argv, int& first, int& last) {
    for (int i = 0; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--years") != 0) continue;
        return std::sscanf(argv[i + 1], "%d-%d", &first, &last) == 2;
    }
    return true;
}

std::filesystem::path host(const std::string& win) {
    const auto mapped = plat::toHost(win);
    if (!mapped) throw std::runtime_error("cannot map " + win);
    return *mapped;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct SampleMade {
    bool ok = false;
    std::string installationWin, dataWin, journalRows;
    std::vector<std::string> organisations;  // ids in ascending order
};

SampleMade makeSample(const bench::ScratchDir& drive, const sample::SampleOptions& options) {
    const bench::ChildResult child = bench::runInChild([&](const auto& send) {
        const auto start = std::chrono::steady_clock::now();
        const sample::SampleSummary s = sample::buildSample(drive.win(), options);
        send("installation " + s.installationWin);
        send("data " + s.dataDirectoryWin);
        send("rows " + std::to_string(s.journalRows));
        for (const std::string& ico : s.organisations) send("organisation " + ico);
        send("seconds " + std::to_string(secondsSince(start)));
    });
    SampleMade made;
    made.ok = child.exitedNormally && child.exitStatus == 0;
    made.installationWin = bench::valueOf(child.lines, "installation");
    made.dataWin = bench::valueOf(child.lines, "data");
    made.journalRows = bench::valueOf(child.lines, "rows");
    for (const std::string& line : child.lines)
        if (line.rfind("organisation ", 0) == 0) made.organisations.push_back(line.substr(13));
    if (made.ok)
        std::printf("sample: %s journal rows made in %s s\n", made.journalRows.c_str(),
                    bench::valueOf(child.lines, "seconds").c_str());
    return made;
}

struct RunMeasured {
    bool ok = false;
    double seconds = 0;
    int errors = -1;
    double peakMb = 0, peakAtStartMb = 0;  // the child's peak (ru_maxrss), and its VmHWM when the run began
};

// The run as the main window starts it: the run parameters, the organisation list (the
// reinstaller's own), a protocol with its log file, the data module, and the reinstaller's worker
// without windows.
RunMeasured runReinstallation(const bench::ScratchDir& drive, const SampleMade& sample) {
    const bench::ChildResult child = bench::runInChild([&](const auto& send) {
        if (chdir(drive.host().c_str()) != 0) throw std::runtime_error("cannot enter " + drive.host().string());
        TMemoryProtocol protocol;
        protocol.LogFile = std::string(reinstaller::cProjekt) + ".log";
        testkit::ReinstallRun reinstallation(sample.installationWin, sample.dataWin, protocol);
        send("peak-at-start " + std::to_string(bench::peakResidentKb()));
        const auto start = std::chrono::steady_clock::now();
        const int errors = reinstallation.execute();
        send("seconds " + std::to_string(secondsSince(start)));
        send("errors " + std::to_string(errors));
        for (const std::string& line : protocol.Lines())
            if (line.find("Chyba") != std::string::npos) send("error-line " + line);
    });
    RunMeasured run;
    run.ok = child.exitedNormally && child.exitStatus == 0;
    if (!run.ok) return run;
    run.seconds = std::stod(bench::valueOf(child.lines, "seconds"));
    run.errors = std::stoi(bench::valueOf(child.lines, "errors"));
    run.peakMb = double(child.maxRssKb) / 1024.0;
    run.peakAtStartMb = std::stod(bench::valueOf(child.lines, "peak-at-start")) / 1024.0;
    for (const std::string& line : child.lines)
        if (line.rfind("error-line ", 0) == 0) std::printf("  %s\n", line.c_str() + 11);
    return run;
}

int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    sample::SampleOptions options;
    options.organisations = static_cast<int>(bench::optionValue(argc, argv, "orgs", 3));
    if (!yearRange(argc, argv, options.firstYear, options.lastYear)) {
        std::fprintf(stderr, "--years must be A-B\n");
        return 2;
    }
    const long databases = static_cast<long>(options.organisations) * (options.lastYear - options.firstYear + 1);
    const long defaultRows = databases > 0 ? std::lround(kJournalRowsInAll / kJournalRowsPerGeneralRow / databases) : 0;
    options.rows = static_cast<int>(bench::optionValue(argc, argv, "rows", defaultRows));
    try {
        sample::checkOptions(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }

    bench::ScratchDir drive;
    if (hasFlag(argc, argv, "--keep")) {
        drive.keep();
        std::printf("scratch directory (kept): %s\n", drive.host().c_str());
    }
    std::printf("sample: %d organisations, years %d-%d, %d general-journal rows a year\n", options.organisations,
                options.firstYear, options.lastYear, options.rows);
    const SampleMade made = makeSample(drive, options);
    if (!made.ok) {
        std::printf("the sample could not be made\n");
        bench::verdict("reinstall", {}, "<=", kTargetRatio, 0.0, true);
        return 0;
    }

    const std::filesystem::path oldVersion = host(made.dataWin + "\\" + reinstaller::cDirOld);
    const std::filesystem::path newVersion = host(made.dataWin + "\\" + reinstaller::cDirNew);
    const std::filesystem::path templates = host(made.installationWin + "\\DEFA");
    const std::filesystem::path floorTarget = drive.host() / "FLOOR";
    const auto pairs = transferredTables(oldVersion, templates, floorTarget, made.organisations);
    const auto copies = templateCopies(oldVersion, templates, floorTarget, made.organisations);

    RunMeasured worst;  // the round with the highest peak memory
    int errors = 0;
    const bench::Side ours{[&] {
                               std::filesystem::remove_all(newVersion);
                               std::filesystem::remove(drive.host() / (std::string(reinstaller::cProjekt) + ".log"));
                           },
                           [&] {
                               const RunMeasured run = runReinstallation(drive, made);
                               if (!run.ok) throw std::runtime_error("the reinstallation did not end normally");
                               errors = std::max(errors, run.errors);
                               if (run.peakMb > worst.peakMb) worst = run;
                               return run.seconds;
                           }};
    long long copied = 0, bytes = 0;
    const bench::Side floor{[&] { std::filesystem::remove_all(floorTarget); },
                            [&] {
                                return bench::timeIt([&] {
                                    bytes = copyDurably(copies);
                                    copied = copyWithInsertSelect(pairs);
                                });
                            }};
    const bench::Rounds rounds = bench::alternate(roundCount, ours, floor);

    std::printf("reinstallation (whole plan, worker without windows): median %.2f s, %d errors\n", rounds.medianOurs(),
                errors);
    std::printf(
        "floor (%zu template files copied durably, %.1f MB; INSERT INTO ... SELECT with column lists, %zu "
        "tables, %lld records): median %.2f s\n",
        copies.size(), double(bytes) / 1e6, pairs.size(), copied, rounds.medianFloor());
    if (errors != 0) std::printf("the reinstallation counted %d errors (lines above)\n", errors);
    std::printf(
        "peak resident memory of the run's process: %.1f MB, %.1f MB when the run began (forked from "
        "ucto-bench holding %.1f MB)\n",
        worst.peakMb, worst.peakAtStartMb, double(bench::residentKb()) / 1024.0);
    bench::verdict("reinstall", rounds, "<=", kTargetRatio, worst.peakMb, errors != 0);
    return 0;
}

}  // namespace
}  // namespace reinstall_bench

static const bench::Register registration(
    "reinstall", "whole reinstallation vs durable template copies and INSERT ... SELECT, and its peak memory",
    {bench::number("rows", "general-journal rows per year (default: about 1M journal rows in all)"),
     bench::number("orgs", "organisations (default 3)"), bench::text("years", "accounting years A-B"),
     bench::flag("keep", "leave the scratch directory behind for a look")},
    reinstall_bench::run);
