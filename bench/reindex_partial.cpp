// reindex-partial: a partial reindex of healthy data against a complete one of the same data
// version, in the same run.
#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "reindex_data.h"

namespace {

int run(int argc, char** argv) {
    const long rows = bench::optionValue(argc, argv, "rows", 1000000);
    const int orgs = int(bench::optionValue(argc, argv, "orgs", 2));
    const int years = int(bench::optionValue(argc, argv, "years", 3));
    bench::ScratchDir scratch;
    const reindexbench::DataVersion dv = reindexbench::makeDataVersion(scratch, orgs, years, rows);
    if (chdir(scratch.host().c_str()) != 0) return 1;  // the runs' log file goes there
    std::printf("reindex-partial: %ld rows in %zu tables (%d organisations, %d years each)\n", dv.rows,
                dv.tableFiles.size(), orgs, years);

    reindexbench::WalkResult complete, partial;
    double tComplete = 1e30, tPartial = 1e30;
    for (int round = 0; round < 2; ++round) {
        tComplete = std::min(tComplete, bench::timeIt([&] { complete = reindexbench::reindexDataVersion(dv, true); }));
        tPartial = std::min(tPartial, bench::timeIt([&] { partial = reindexbench::reindexDataVersion(dv, false); }));
    }
    if (complete.errors != 0 || partial.errors != 0 || partial.rei != 0) {
        std::fprintf(stderr,
                     "reindex-partial: the runs failed (%d and %d errors, %d tables rebuilt by the partial run)\n",
                     complete.errors, partial.errors, partial.rei);
        return 1;
    }
    std::printf("partial reindex, nothing to repair (the reindexer's worker, no windows): %.3f s\n", tPartial);
    std::printf("complete reindex:                   %.3f s\n", tComplete);
    bench::verdict("reindex-partial", tPartial / tComplete, "<=", 0.1);
    return 0;
}

const bench::Register reg("reindex-partial", "partial reindex of healthy data vs a complete one",
                          {bench::number("rows", "journal rows in all (default 1000000)"),
                           bench::number("orgs", "organisations (default 2)"),
                           bench::number("years", "years (default 3)")},
                          run);

}  // namespace
