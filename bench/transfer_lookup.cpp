// ucto-bench transfer-lookup: the transfer of roz_osu, which asks the old year's roz_osn for
// every record (one fresh parameterised query each), against the plain transfer of a table of
// the same structure and size without rules, in the same run, alternating over --rounds rounds.
//   ucto-bench transfer-lookup [--records N] [--rounds N]     (default 200,000 records)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Rounds.h"
#include "TransferBenchKit.h"
#include "uFunkcie.h"

namespace transfer_bench {
namespace {

// Shared by roz_osu, roz_pro and roz_osn. As the two transferred tables have equal fields and
// equal data, the difference in their times comes from how fReinTable treats them.
const std::vector<TAdsFieldDef> kFields = {
    // clang-format off
    {"Id", TFieldType::ftInteger, 0, 0},  {"Rok", TFieldType::ftString, 4, 0},
    {"Fun", TFieldType::ftString, 5, 0},  {"Eko", TFieldType::ftString, 6, 0},
    {"Naz", TFieldType::ftString, 60, 0}, {"Sch", TFieldType::ftBCD, 15, 2},
    {"Upr", TFieldType::ftBCD, 15, 2},    {"Cer", TFieldType::ftBCD, 15, 2},
    // clang-format on
};
const std::vector<TAdsIndexDef> kIndexes = {{"ID", {"Id"}, false}};

// Budget outline items 1..kOutline; every twentieth record of roz_osu names one beyond it.
constexpr long kOutline = 5000;

// Fills roz_osu and roz_pro alike, with values that depend on r only. Fields are addressed by
// their position in kFields.
void fill(TAdsConnection& con, const std::string& name, long records) {
    TAdsTable table;
    table.AdsConnection = &con;
    table.TableName = name;
    table.Open();
    for (long r = 0; r < records; ++r) {
        table.Append();
        // r = 0 gives Id 1 and r = 5000 gives 1 again, while r = 19 gives 5001 + 19 = 5020. The
        // ids beyond the outline lie between 5001 and 5097, so none of them can match a record of
        // roz_osn.
        table.Fields(0).SetAsInteger(r % 20 == 19 ? kOutline + 1 + r % 97 : 1 + r % kOutline);
        table.Fields(1).SetAsString("2024");
        table.Fields(2).SetAsString(std::to_string(1000 + r % 300));
        table.Fields(3).SetAsString(std::to_string(600000 + r % 900));
        table.Fields(4).SetAsString("Položka rozpočtu " + std::to_string(r));
        table.Fields(5).SetAsFloat(double(r % 100000) / 10.0);
        table.Fields(6).SetAsFloat(double(r % 5000));
        // Thirds give values with more decimals than the two that Cer is declared with.
        table.Fields(7).SetAsFloat(double(r % 333) / 3.0);
        table.Post();
    }
    table.Close();
}

// Writes each id from 1 to kOutline exactly once, so a lookup finds one record or none. Only Id
// and Naz are set.
void fillOutline(TAdsConnection& con) {
    TAdsTable table;
    table.AdsConnection = &con;
    table.TableName = "roz_osn";
    table.Open();
    for (long id = 1; id <= kOutline; ++id) {
        table.Append();
        table.Fields(0).SetAsInteger(id);
        table.Fields(4).SetAsString("Osnova " + std::to_string(id));
        table.Post();
    }
    table.Close();
}

struct Timed {
    double seconds = 0;
    int srcRec = 0, desRec = 0;
    std::string msg;
};

// Transfers one table under the same name from the old to the new database and times the
// fReinTable call alone. The callers judge the outcome by msg and desRec, not by a return value.
Timed transfer(const std::string& dirDef, TAdsConnection& conOld, TAdsConnection& conNew, const std::string& name,
               const TLookupConnections& lookup) {
    TAdsTable tabOld, tabNew;
    Timed t;
    const auto start = std::chrono::steady_clock::now();
    fReinTable(dirDef, conNew.DatabaseDirectory(), conOld, tabOld, name, conNew, tabNew, name, "i", t.srcRec, t.desRec,
               t.msg, lookup);
    t.seconds = secondsSince(start);
    return t;
}

int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    const long records = bench::optionValue(argc, argv, "records", 200000);
    bench::ScratchDir drive;
    std::filesystem::create_directories(drive.host() / "DEFA");
    // Templates are needed only for the two tables that are transferred; roz_osn is only read, so
    // it exists in OLD alone.
    for (const char* name : {"roz_osu", "roz_pro"}) ads::createTable(drive.win("DEFA"), name, kFields, kIndexes);
    makeDatabase(drive, "OLD", "ucicorok.add");
    makeDatabase(drive, "NEW", "ucicorok.add");
    for (const char* name : {"roz_osu", "roz_pro", "roz_osn"})
        ads::createTable(drive.win("OLD"), name, kFields, kIndexes);
    TAdsConnection conOld, conNew;
    connect(conOld, drive.win("OLD/ucicorok.add"));
    connect(conNew, drive.win("NEW/ucicorok.add"));
    fill(conOld, "roz_osu", records);
    fill(conOld, "roz_pro", records);
    fillOutline(conOld);
    // The old year's connection is the one that leads to roz_osn. Both sides get the same lookups,
    // so the calls differ in the table name only.
    const TLookupConnections lookups{nullptr, &conOld};

    // Overwritten in every round: the messages and the kept count printed below are those of the
    // last one, while ok covers all rounds.
    Timed plain, lookup;
    bool ok = true;
    const bench::Side withLookups{{}, [&] {
                                      lookup = transfer(drive.win("DEFA"), conOld, conNew, "roz_osu", lookups);
                                      // The record count is not checked here, because one record
                                      // in twenty names a missing outline item, 10,000 of the
                                      // default 200,000; the number kept is printed instead.
                                      ok = ok && lookup.msg.empty();
                                      return lookup.seconds;
                                  }};
    const bench::Side withoutRules{{}, [&] {
                                       plain = transfer(drive.win("DEFA"), conOld, conNew, "roz_pro", lookups);
                                       // Without rules nothing may be dropped, so the plain
                                       // transfer must deliver every record.
                                       ok = ok && plain.msg.empty() && plain.desRec == records;
                                       return plain.seconds;
                                   }};
    // The lookup transfer stands in the place of ours and the plain one in that of the floor,
    // which is why medianFloor belongs to roz_pro below.
    const bench::Rounds rounds = bench::alternate(roundCount, withLookups, withoutRules, bench::speedRatio);
    if (!ok) std::printf("transfer failed: %s %s\n", plain.msg.c_str(), lookup.msg.c_str());
    std::printf("plain transfer (roz_pro, no rules):            %8.0f records/s  (median %.2f s)\n",
                records / rounds.medianFloor(), rounds.medianFloor());
    // The rate counts the records read, not those kept, so that it compares with the plain one:
    // 200,000 in 4 s is 50,000 a second.
    std::printf("roz_osu with one roz_osn query per record:     %8.0f records/s  (median %.2f s, %d of %ld kept)\n",
                records / rounds.medianOurs(), rounds.medianOurs(), lookup.desRec, records);
    // The lookups may slow the transfer down to 0.4 of the plain speed, for example 5 s against 2
    // s.
    bench::verdict("transfer-lookup", rounds, ">=", 0.4, std::nullopt, !ok);
    return 0;
}

}  // namespace
}  // namespace transfer_bench

static const bench::Register registration("transfer-lookup",
                                          "roz_osu transfer with its roz_osn lookups vs the plain transfer",
                                          {bench::number("records", "records to transfer (default 200000)")},
                                          transfer_bench::run);
