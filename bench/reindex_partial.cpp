// reindex-partial: a partial reindex of healthy data against a complete one of the same data
// version, in the same run, alternating over --rounds rounds.
#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "Rounds.h"
#include "reindex_data.h"

namespace {

// Returns 2 for a bad --rounds and 1 when the scratch directory cannot be entered. A failed
// reindex still returns 0; it shows in the message and in the last argument of the verdict.
int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    // The total covers the small tables too: they take 100 rows each first, and with the defaults
    // the 2 journals x 2 organisations x 3 years = 12 journals share the rest.
    const long rows = bench::optionValue(argc, argv, "rows", 1000000);
    const int orgs = int(bench::optionValue(argc, argv, "orgs", 2));
    const int years = int(bench::optionValue(argc, argv, "years", 3));
    bench::ScratchDir scratch;
    const reindexbench::DataVersion dv = reindexbench::makeDataVersion(scratch, orgs, years, rows);
    if (chdir(scratch.host().c_str()) != 0) return 1;  // the runs' log file goes there
    std::printf("reindex-partial: %ld rows in %zu tables (%d organisations, %d years each)\n", dv.rows,
                dv.tableFiles.size(), orgs, years);

    // Each round overwrites these, so the counts printed below are the last round's, while ok
    // remembers a failure in any round.
    reindexbench::WalkResult complete, partial;
    bool ok = true;
    const bench::Side ours{{}, [&] {
                               const double t =
                                   bench::timeIt([&] { partial = reindexbench::reindexDataVersion(dv, false); });
                               // Healthy data leaves a partial run nothing to rebuild. A rebuilt
                               // table would put repair work into the measured time, so it fails
                               // the benchmark even without errors.
                               ok = ok && partial.errors == 0 && partial.rei == 0;
                               return t;
                           }};
    const bench::Side floor{{}, [&] {
                                const double t =
                                    bench::timeIt([&] { complete = reindexbench::reindexDataVersion(dv, true); });
                                ok = ok && complete.errors == 0;
                                return t;
                            }};
    const bench::Rounds rounds = bench::alternate(roundCount, ours, floor);
    if (!ok)
        std::printf("the runs failed (%d and %d errors, %d tables rebuilt by the partial run)\n", complete.errors,
                    partial.errors, partial.rei);
    std::printf("partial reindex, nothing to repair (the reindexer's worker, no windows): median %.3f s\n",
                rounds.medianOurs());
    std::printf("complete reindex:                   median %.3f s\n", rounds.medianFloor());
    // The partial run may take at most a tenth of the complete one's time: against 10 s it has 1
    // s.
    bench::verdict("reindex-partial", rounds, "<=", 0.1, std::nullopt, !ok);
    return 0;
}

const bench::Register reg("reindex-partial", "partial reindex of healthy data vs a complete one",
                          {bench::number("rows", "journal rows in all (default 1000000)"),
                           bench::number("orgs", "organisations (default 2)"),
                           bench::number("years", "years (default 3)")},
                          run);

}  // namespace
