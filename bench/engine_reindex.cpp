// engine-reindex: AdsReindex of a 12-field table with two indexes against SQLite's REINDEX of
// the same indexes under the same collation.
#include <algorithm>
#include <cstdio>

#include "BenchRegistry.h"
#include "Rounds.h"
#include "engine_data.h"
#include "platform/WinPath.h"

using namespace enginebench;

namespace {

int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    // main lets only digits through for this option, so n is never negative; with 0 the table
    // simply stays empty.
    const long n = bench::optionValue(argc, argv, "records", 1000000);
    bench::ScratchDir scratch;
    // The directory is made under its host path, because the Windows paths below resolve into the
    // scratch drive.
    std::filesystem::create_directories(scratch.host() / "DB");
    const std::string dirWin = scratch.win("DB"), addWin = dirWin + "\\ucicorok.add";
    ads::createDictionary(addWin, {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    // The second index spans two fields, so the rebuild is measured with a single and a compound
    // key. The SQLite side refers to both by table name, $ and index name.
    ads::createTable(dirWin, "fak_evi", tableFields(), {{"ICO", {"Ico"}, false}, {"NAZ", {"Naz", "Mesto"}, false}});
    const std::string host = plat::toHost(dirWin + "\\fak_evi.adt")->string();
    std::printf("engine-reindex: %ld records of 12 fields, two indexes\n", n);
    fillTable(host, "fak_evi", n);

    // Opening and closing the file are timed here as well, since the engine's side also connects,
    // opens and closes within its measurement.
    auto sqliteReindex = [&] {
        sqlite3* db = openRaw(host);
        // Naming the two indexes limits the work to those the engine's table was created with.
        check(sqlite3_exec(db, "REINDEX \"fak_evi$ico\"; REINDEX \"fak_evi$naz\"", nullptr, nullptr, nullptr), db,
              "reindex");
        sqlite3_close(db);
    };
    // Connection and table are built anew in each round, so no open handle is carried over into
    // SQLite's turn on the same file.
    auto engineReindex = [&] {
        TAdsConnection con;
        con.ConnectPath = addWin;
        con.Connect();
        TAdsTable t;
        t.AdsConnection = &con;
        t.TableName = "fak_evi";
        t.Open();
        // Runs on the table opened just above and must finish before Close.
        t.AdsReindex();
        t.Close();
    };
    // The first rebuild of a fresh file also settles its free pages; the alternating order gives
    // that to neither side alone.
    const bench::Rounds rounds = bench::alternate(roundCount, {{}, [&] { return bench::timeIt(engineReindex); }},
                                                  {{}, [&] { return bench::timeIt(sqliteReindex); }});
    std::printf("AdsReindex (open, rebuild, close): median %.2f s\n", rounds.medianOurs());
    std::printf("SQLite REINDEX of both indexes:    median %.2f s\n", rounds.medianFloor());
    // The target is a ratio: with a SQLite median of 2 s, the engine may take up to 3 s.
    bench::verdict("engine-reindex", rounds, "<=", 1.5);
    return 0;
}

// A namespace-scope object, constructed during static initialisation, so the benchmark needs no
// mention in main.
const bench::Register reg("engine-reindex", "AdsReindex vs SQLite REINDEX under the same collation",
                          {bench::number("records", "records of the table (default 1000000)")}, run);

}  // namespace
