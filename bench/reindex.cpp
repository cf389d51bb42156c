// reindex: a complete reindex of a whole data version against SQLite's REINDEX of the same
// table files under the same collation, alternating over --rounds rounds, and the peak memory of
// the reindex. The data version is made and every reindex run each in a forked child, so that the
// child's peak resident memory (wait4's ru_maxrss) is the reindex's own.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "Rounds.h"
#include "reindex_data.h"

namespace {

int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    const long rows = bench::optionValue(argc, argv, "rows", 1000000);
    const int orgs = int(bench::optionValue(argc, argv, "orgs", 2));
    const int years = int(bench::optionValue(argc, argv, "years", 3));
    bench::ScratchDir scratch;
    const reindexbench::DataVersion dv = reindexbench::makeDataVersionInChild(scratch, orgs, years, rows);
    if (chdir(scratch.host().c_str()) != 0) return 1;  // the runs' log file goes there
    std::printf("reindex: %ld rows in %zu tables (%d organisations, %d years each), two indexes per table\n", dv.rows,
                dv.tableFiles.size(), orgs, years);

    reindexbench::MeasuredWalk worst;  // the run with the highest peak memory
    bool ok = true;
    const bench::Side ours{{}, [&] {
                               const reindexbench::MeasuredWalk m = reindexbench::reindexInChild(dv, true);
                               const reindexbench::WalkResult& r = m.result;
                               if (r.errors != 0 || r.rei != r.tables) {
                                   std::printf("the run failed (%d errors, %d of %d tables rebuilt)\n", r.errors, r.rei,
                                               r.tables);
                                   ok = false;
                               }
                               if (m.peakMb > worst.peakMb) worst = m;
                               return m.seconds;
                           }};
    const bench::Side floor{{}, [&] {
                                return bench::timeIt([&] {
                                    for (const std::string& host : dv.tableFiles) {
                                        sqlite3* db = enginebench::openRaw(host);
                                        enginebench::check(sqlite3_exec(db, "REINDEX", nullptr, nullptr, nullptr), db,
                                                           "reindex");
                                        sqlite3_close(db);
                                    }
                                });
                            }};
    const bench::Rounds rounds = bench::alternate(roundCount, ours, floor);
    std::printf(
        "complete reindex of the data version (the reindexer's worker, no windows): median %.2f s (%d tables "
        "rebuilt)\n",
        rounds.medianOurs(), worst.result.rei);
    std::printf("SQLite REINDEX of every table file: median %.2f s\n", rounds.medianFloor());
    bench::verdict("reindex", rounds, "<=", 1.5, worst.peakMb, !ok);
    return 0;
}

const bench::Register reg("reindex", "complete reindex of a data version vs SQLite REINDEX of its tables",
                          {bench::number("rows", "journal rows in all (default 1000000)"),
                           bench::number("orgs", "organisations (default 2)"),
                           bench::number("years", "years (default 3)")},
                          run);

}  // namespace
