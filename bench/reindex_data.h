#pragma once
// The data version of the reindex benchmarks, and the reindex run they time: the reindexer's
// own worker (namespace reindexer), without its windows.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "ChildProcess.h"
#include "engine/AdsEngine.h"
#include "engine_data.h"
#include "platform/WinPath.h"
#include "reindexer/uConst.h"
#include "reindexer/uData.h"
#include "reindexer/uDiscovery.h"
#include "reindexer/uRunParams.h"
#include "reindexer/uTables.h"
#include "reindexer/uVlakno.h"
#include "uFunkcie.h"

namespace reindexbench {

struct DataVersion {
    std::string defa;                     // template directory
    std::string datVer;                   // data-version directory
    std::vector<std::string> tableFiles;  // host paths of every table file
    long rows = 0;
};

inline void makeDatabase(const std::string& dirWin, const std::string& dict,
                         const std::vector<std::string_view>& tables, long rowsPerSmallTable, long rowsPerJournal,
                         DataVersion& dv) {
    std::filesystem::create_directories(*plat::toHost(dirWin));
    ads::createDictionary(dirWin + "\\" + dict, {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    for (std::string_view t : tables) {
        const std::string name(t);
        std::vector<TAdsFieldDef> fields = enginebench::tableFields();
        if (reindexer::fAdiAdm(t) == "adm")
            fields.push_back({"Obr", TFieldType::ftMemo, 0, 0});  // known by its memo file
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
    const long smallTables = long(reindexer::cTabCom.size()) + orgs * long(reindexer::cTabIco.size()) +
                             orgs * years * long(reindexer::cTabRok.size() - 2);
    const long perJournal = std::max(0L, (rows - small * smallTables) / (2L * orgs * years));
    makeDatabase(dv.datVer + "\\COMMON", "uccom.add", {reindexer::cTabCom.begin(), reindexer::cTabCom.end()}, small,
                 perJournal, dv);
    for (int o = 0; o < orgs; ++o) {
        const std::string ico = dv.datVer + "\\" + std::to_string(31000001 + o);
        makeDatabase(ico, "ucico.add", {reindexer::cTabIco.begin(), reindexer::cTabIco.end()}, small, perJournal, dv);
        for (int y = 0; y < years; ++y) {
            makeDatabase(ico + "\\ROK-" + std::to_string(2014 + y), "ucicorok.add",
                         {reindexer::cTabRok.begin(), reindexer::cTabRok.end()}, small, perJournal, dv);
        }
    }
    return dv;
}

struct WalkResult {
    int tables = 0, rei = 0, opr = 0, errors = 0;
};

// A reindex of the whole data version, complete or partial, as the reindexer's main window
// starts it in the current directory (where the log file goes): discovery, the run values, a
// protocol with its log file, the data module, and the real worker without windows.
inline WalkResult reindexDataVersion(const DataVersion& dv, bool complete) {
    using namespace reindexer;
    WalkResult r;
    AcceptCopyDef = true;
    std::vector<std::string> icoLines, rokLines;
    if (!fFindDatabases(dv.datVer, icoLines, rokLines)) {
        r.errors = 1;
        return r;
    }
    TMemoryProtocol protocol;
    protocol.LogFile = std::string(cProjekt) + ".log";
    TfData data;
    fData = &data;
    xDatDef = dv.defa;
    xDat = dv.datVer;
    xComplet = complete;
    xListBox = &protocol;
    xIcoList = icoLines;
    xRokList = rokLines;
    xRei = xOpr = xNeuspesne = 0;
    xSpustene = true;
    TVlakno(nullptr).Execute();
    r.tables = int(cTabCom.size() + icoLines.size() * cTabIco.size() + rokLines.size() * cTabRok.size());
    r.rei = xRei;
    r.opr = xOpr;
    r.errors = xNeuspesne;
    fData = nullptr;
    xListBox = nullptr;
    return r;
}

// makeDataVersion in a forked child, so that the memory its generation took is not part of
// the process that later forks the measured runs.
inline DataVersion makeDataVersionInChild(const bench::ScratchDir& scratch, int orgs, int years, long rows) {
    const bench::ChildResult child = bench::runInChild([&](const auto& send) {
        const DataVersion dv = makeDataVersion(scratch, orgs, years, rows);
        send("defa " + dv.defa);
        send("datver " + dv.datVer);
        send("rows " + std::to_string(dv.rows));
        for (const std::string& f : dv.tableFiles) send("file " + f);
    });
    if (!child.exitedNormally || child.exitStatus != 0) throw std::runtime_error("the data version was not made");
    DataVersion dv;
    dv.defa = bench::valueOf(child.lines, "defa");
    dv.datVer = bench::valueOf(child.lines, "datver");
    dv.rows = std::stol(bench::valueOf(child.lines, "rows"));
    for (const std::string& line : child.lines)
        if (line.rfind("file ", 0) == 0) dv.tableFiles.push_back(line.substr(5));
    return dv;
}

struct MeasuredWalk {
    WalkResult result;
    double seconds = 0;
    double peakMb = 0;  // the child's ru_maxrss
};

// reindexDataVersion in a forked child: its time, its counts and the child's peak memory.
inline MeasuredWalk reindexInChild(const DataVersion& dv, bool complete) {
    const bench::ChildResult child = bench::runInChild([&](const auto& send) {
        const auto start = std::chrono::steady_clock::now();
        const WalkResult r = reindexDataVersion(dv, complete);
        send("seconds " +
             std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
        send("counts " + std::to_string(r.tables) + " " + std::to_string(r.rei) + " " + std::to_string(r.opr) + " " +
             std::to_string(r.errors));
    });
    if (!child.exitedNormally || child.exitStatus != 0) throw std::runtime_error("the reindex did not end normally");
    MeasuredWalk m;
    m.seconds = std::stod(bench::valueOf(child.lines, "seconds"));
    if (std::sscanf(bench::valueOf(child.lines, "counts").c_str(), "%d %d %d %d", &m.result.tables, &m.result.rei,
                    &m.result.opr, &m.result.errors) != 4)
        throw std::runtime_error("the reindex reported no counts");
    m.peakMb = double(child.maxRssKb) / 1024.0;
    return m;
}

}  // namespace reindexbench
