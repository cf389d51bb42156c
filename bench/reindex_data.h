#pragma once
// The data version of the reindex benchmarks, and the reindex walk they time.
//
// The walk is the reindexer's run without its windows: every database found by the discovery
// is checked (dictionary renewed from its template), connected, and every table of the plan
// goes through the table check of a complete or a partial run. ucto-bench also links the
// reinstaller's core, whose worker and data module carry the same names as the reindexer's, so
// the benchmarks drive these shared steps themselves instead of the reindexer's worker.
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "reindexer/uDiscovery.h"
#include "reindexer/uTables.h"
#include "engine/AdsEngine.h"
#include "engine_data.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

namespace reindexbench {

struct DataVersion {
    std::string defa;   // template directory
    std::string datVer; // data-version directory
    std::vector<std::string> tableFiles; // host paths of every table file
    long rows = 0;
};

inline void makeDatabase(const std::string& dirWin, const std::string& dict, const std::vector<std::string_view>& tables,
                         long rowsPerSmallTable, long rowsPerJournal, DataVersion& dv) {
    std::filesystem::create_directories(*plat::toHost(dirWin));
    ads::createDictionary(dirWin + "\\" + dict, {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    for (std::string_view t : tables) {
        const std::string name(t);
        std::vector<TAdsFieldDef> fields = enginebench::tableFields();
        if (fAdiAdm(t) == "adm") fields.push_back({"Obr", TFieldType::ftMemo, 0, 0}); // known by its memo file
        ads::createTable(dirWin, name, fields, {{"ICO", {"Ico"}, false}, {"NAZ", {"Naz", "Mesto"}, false}});
        const std::string host = plat::toHost(dirWin + "\\" + name + ".adt")->string();
        const long n = (name == "den_uct" || name == "den_roz") ? rowsPerJournal : rowsPerSmallTable;
        enginebench::fillTable(host, name, n);
        dv.tableFiles.push_back(host);
        dv.rows += n;
    }
}

// A data version of orgs organisations with years years each, rows in all: 100 rows in every
// table but the two journals of each year, which share the rest.
inline DataVersion makeDataVersion(const bench::ScratchDir& scratch, int orgs, int years, long rows) {
    DataVersion dv;
    dv.defa = scratch.win("DEFA");
    dv.datVer = scratch.win("DATA\\UCTO-D15");
    for (const char* sub : {"COMMON\\uccom.add", "ICO\\ucico.add", "ICO\\ROK\\ucicorok.add"}) {
        const std::string path = dv.defa + "\\" + sub;
        std::filesystem::create_directories(*plat::toHost(plat::winDirName(path)));
        ads::createDictionary(path, {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    }
    const long small = 100;
    const long smallTables = long(cTabCom.size()) + orgs * long(cTabIco.size()) + orgs * years * long(cTabRok.size() - 2);
    const long perJournal = std::max(0L, (rows - small * smallTables) / (2L * orgs * years));
    makeDatabase(dv.datVer + "\\COMMON", "uccom.add", {cTabCom.begin(), cTabCom.end()}, small, perJournal, dv);
    for (int o = 0; o < orgs; ++o) {
        const std::string ico = dv.datVer + "\\" + std::to_string(31000001 + o);
        makeDatabase(ico, "ucico.add", {cTabIco.begin(), cTabIco.end()}, small, perJournal, dv);
        for (int y = 0; y < years; ++y) {
            makeDatabase(ico + "\\ROK-" + std::to_string(2014 + y), "ucicorok.add", {cTabRok.begin(), cTabRok.end()},
                         small, perJournal, dv);
        }
    }
    return dv;
}

struct WalkResult {
    int tables = 0, rei = 0, opr = 0, errors = 0;
};

// One database: check (and renew) the dictionary, connect, check every table, disconnect.
template <std::size_t N>
void walkDatabase(const std::string& defa, const std::string& dict, const std::string& sub,
                  const std::array<std::string_view, N>& tables, bool complete, TAdsConnection& con,
                  TAdsTable& tab, WalkResult& r) {
    std::string chyba, stav;
    if (!fCheckDatabase(defa, dict, chyba)) {
        ++r.errors;
        return;
    }
    con.Disconnect();
    con.ConnectPath = dict;
    con.Connect();
    for (std::string_view t : tables) {
        ++r.tables;
        if (!fCheckTable(complete, tab, defa + "\\" + sub, std::string(t), std::string(fAdiAdm(t)), r.rei, r.opr, stav,
                         chyba))
            ++r.errors;
    }
    con.Disconnect();
}

// The reindex of a whole data version, complete or partial.
inline WalkResult reindexDataVersion(const DataVersion& dv, bool complete) {
    WalkResult r;
    AcceptCopyDef = true;
    TAdsConnection con;
    TAdsTable tab;
    tab.AdsConnection = &con;
    std::vector<std::string> icoLines, rokLines;
    fFindDatabases(dv.datVer, icoLines, rokLines);
    walkDatabase(dv.defa, dv.datVer + "\\COMMON\\uccom.add", "COMMON", cTabCom, complete, con, tab, r);
    for (const std::string& line : icoLines) {
        const std::string ico = line.substr(0, 8);
        walkDatabase(dv.defa, dv.datVer + "\\" + ico + "\\ucico.add", "ICO", cTabIco, complete, con, tab, r);
        for (const std::string& rok : rokLines) {
            if (rok.compare(0, 8, ico) != 0) continue;
            walkDatabase(dv.defa, dv.datVer + "\\" + ico + "\\" + rok.substr(9) + "\\ucicorok.add", "ICO\\ROK", cTabRok,
                         complete, con, tab, r);
        }
    }
    return r;
}

}  // namespace reindexbench
