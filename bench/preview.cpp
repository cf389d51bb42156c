// ucto-bench preview: the preview of a reinstallation (ucto-db preview) against the reinstallation
// itself, on the same sample as ucto-bench reinstall (about 1,000,000 journal rows in all).
//   ucto-bench preview [--rows N] [--orgs N] [--rounds N] [--keep]
// The preview (it changes nothing) and the reinstallation the way the main window starts it, with
// the worker and without windows, alternate over --rounds rounds, each from an empty new data
// version. The ratio is preview time / reinstallation time.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "BenchRegistry.h"
#include "Preview.h"
#include "Rounds.h"
#include "Sample.h"
#include "kit/ReinstallRun.h"
#include "platform/WinPath.h"
#include "reinstaller/uConst.h"

namespace preview_bench {
namespace {

constexpr long kJournalRowsInAll = 1'000'000;
constexpr double kJournalRowsPerGeneralRow = 1.25;
constexpr double kTargetRatio = 0.1;

int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    sample::SampleOptions options;
    options.organisations = static_cast<int>(bench::optionValue(argc, argv, "orgs", 3));
    options.firstYear = 2014;
    options.lastYear = 2017;
    const long databases = long(options.organisations) * (options.lastYear - options.firstYear + 1);
    options.rows = static_cast<int>(
        bench::optionValue(argc, argv, "rows",
                           databases > 0 ? std::lround(kJournalRowsInAll / kJournalRowsPerGeneralRow / databases) : 0));
    try {
        sample::checkOptions(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    bench::ScratchDir drive;
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--keep") == 0) drive.keep();
    if (chdir(drive.host().c_str()) != 0) return 1;

    sample::SampleSummary s;
    const double made = bench::timeIt([&] { s = sample::buildSample(drive.win(), options); });
    std::printf("sample: %d organisations, years %d-%d, %lld journal rows, made in %.2f s\n", options.organisations,
                options.firstYear, options.lastYear, s.journalRows, made);

    const auto newVersion = plat::toHost(s.dataDirectoryWin + "\\" + reinstaller::cDirNew);
    if (!newVersion) return 1;
    const auto emptyNewVersion = [&] { std::filesystem::remove_all(*newVersion); };
    preview::Result result;
    const bench::Side ours{
        emptyNewVersion, [&] {
            std::ostringstream quiet;
            dbtools::Progress progress(false, quiet);
            return bench::timeIt([&] { result = preview::previewMigration(s.versionDirectoryWin, {}, progress); });
        }};
    int errors = 0;
    const bench::Side floor{emptyNewVersion, [&] {
                                TMemoryProtocol protocol;
                                testkit::ReinstallRun reinstallation(s.installationWin, s.dataDirectoryWin, protocol);
                                return bench::timeIt([&] { errors = std::max(errors, reinstallation.execute()); });
                            }};
    const bench::Rounds rounds = bench::alternate(roundCount, ours, floor);
    std::printf(
        "preview: median %.2f s (%zu steps, %lld old records, %lld to transfer, %lld filtered, exit status %d)\n",
        rounds.medianOurs(), result.steps.size(), result.total(&preview::DatabaseSummary::oldRecords),
        result.total(&preview::DatabaseSummary::transferred), result.total(&preview::DatabaseSummary::filtered),
        result.exitStatus());
    std::printf("reinstallation (whole plan, worker without windows): median %.2f s, %d errors\n", rounds.medianFloor(),
                errors);
    bench::verdict("preview", rounds, "<=", kTargetRatio);
    return 0;
}

}  // namespace
}  // namespace preview_bench

static const bench::Register registration(
    "preview", "preview of a reinstallation (ucto-db preview) vs the reinstallation itself",
    {bench::number("rows", "general-journal rows per year (default: about 1M journal rows in all)"),
     bench::number("orgs", "organisations (default 3)"),
     bench::flag("keep", "leave the scratch directory behind for a look")},
    preview_bench::run);
