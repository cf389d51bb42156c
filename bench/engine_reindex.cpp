// engine-reindex: AdsReindex of a 12-field table with two indexes against SQLite's REINDEX of
// the same indexes under the same collation.
#include <algorithm>
#include <cstdio>

#include "BenchRegistry.h"
#include "engine_data.h"
#include "platform/WinPath.h"

using namespace enginebench;

namespace {

int run(int argc, char** argv) {
    const long n = bench::optionValue(argc, argv, "records", 1000000);
    bench::ScratchDir scratch;
    std::filesystem::create_directories(scratch.host() / "DB");
    const std::string dirWin = scratch.win("DB"), addWin = dirWin + "\\ucicorok.add";
    ads::createDictionary(addWin, {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    ads::createTable(dirWin, "fak_evi", tableFields(), {{"ICO", {"Ico"}, false}, {"NAZ", {"Naz", "Mesto"}, false}});
    const std::string host = plat::toHost(dirWin + "\\fak_evi.adt")->string();
    std::printf("engine-reindex: %ld records of 12 fields, two indexes\n", n);
    fillTable(host, "fak_evi", n);

    auto sqliteReindex = [&] {
        sqlite3* db = openRaw(host);
        check(sqlite3_exec(db, "REINDEX \"fak_evi$ico\"; REINDEX \"fak_evi$naz\"", nullptr, nullptr, nullptr), db,
              "reindex");
        sqlite3_close(db);
    };
    auto engineReindex = [&] {
        TAdsConnection con;
        con.ConnectPath = addWin;
        con.Connect();
        TAdsTable t;
        t.AdsConnection = &con;
        t.TableName = "fak_evi";
        t.Open();
        t.AdsReindex();
        t.Close();
    };
    // Two rounds in turn, the better time of each: the first rebuild of a fresh file also
    // settles its free pages, which would favour whichever runs second.
    double tSqlite = 1e300, tEngine = 1e300;
    for (int round = 0; round < 2; ++round) {
        tSqlite = std::min(tSqlite, bench::timeIt(sqliteReindex));
        tEngine = std::min(tEngine, bench::timeIt(engineReindex));
    }
    std::printf("AdsReindex (open, rebuild, close): %.2f s\n", tEngine);
    std::printf("SQLite REINDEX of both indexes:    %.2f s\n", tSqlite);
    bench::verdict("engine-reindex", tEngine / tSqlite, "<=", 1.5);
    return 0;
}

const bench::Register reg("engine-reindex", "AdsReindex vs SQLite REINDEX under the same collation",
                          {bench::number("records", "records of the table (default 1000000)")}, run);

}  // namespace
