// reindex: a complete reindex of a whole data version against SQLite's REINDEX of the same
// table files under the same collation.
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
    std::printf("reindex: %ld rows in %zu tables (%d organisations, %d years each), two indexes per table\n", dv.rows,
                dv.tableFiles.size(), orgs, years);

    // Two rounds each, alternating, the better time counting, so that neither side gains from
    // a file cache the other has warmed.
    double tSqlite = 1e30, tOurs = 1e30;
    reindexbench::WalkResult r;
    for (int round = 0; round < 2; ++round) {
        tSqlite =
            std::min(tSqlite, bench::timeIt([&] {
                         for (const std::string& host : dv.tableFiles) {
                             sqlite3* db = enginebench::openRaw(host);
                             enginebench::check(sqlite3_exec(db, "REINDEX", nullptr, nullptr, nullptr), db, "reindex");
                             sqlite3_close(db);
                         }
                     }));
        tOurs = std::min(tOurs, bench::timeIt([&] { r = reindexbench::reindexDataVersion(dv, true); }));
    }
    if (r.errors != 0 || r.rei != r.tables) {
        std::fprintf(stderr, "reindex: the run failed (%d errors, %d of %d tables rebuilt)\n", r.errors, r.rei,
                     r.tables);
        return 1;
    }
    std::printf(
        "complete reindex of the data version (the reindexer's worker, no windows): %.2f s (%d tables rebuilt)\n",
        tOurs, r.rei);
    std::printf("SQLite REINDEX of every table file:   %.2f s\n", tSqlite);
    bench::verdict("reindex", tOurs / tSqlite, "<=", 1.5);
    return 0;
}

const bench::Register reg("reindex", "complete reindex of a data version vs SQLite REINDEX of its tables",
                          {bench::number("rows", "journal rows in all (default 1000000)"),
                           bench::number("orgs", "organisations (default 2)"),
                           bench::number("years", "years (default 3)")},
                          run);

}  // namespace
