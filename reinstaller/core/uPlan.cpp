// The migration plan: the body of a reinstallation run. It walks the old data version in a fixed
// order (the common database, every organisation of the list, every year from 2013 to the last
// migrated year), builds each new database from its template and runs one step per table or
// settings file. A failure never stops the run: it is counted, written, and the next step follows.
#include <functional>
#include <string>

#include "core/uData.h"
#include "core/uRunParams.h"
#include "core/uVlakno.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "uFunkcie.h"

namespace {

constexpr int kStepsCommon = 11;
constexpr int kStepsOrganisation = 14;
constexpr int kStepsYear = 22;
constexpr int kFirstYear = 2013;

// One database level: how its old and new database are reached and reported.
struct DatabaseLevel {
    std::string line;        // the protocol line of the database
    std::string labelPrefix; // "Databáza SPOLOČNÁ", "Databáza 00305324", "Databáza 00305324 Rok 2016"
    TAdsConnection* conOld;
    TAdsConnection* conNew;
    std::string newDictionary;
    int stepsSkippedOnCreateFailure; // what the progress advances by when the database cannot be built
};

void addLine(const std::string& name) { pProtokol(xListBox, name, "", "", true); }
void completeLine(const std::string& name, const std::string& status) { pProtokol(xListBox, name, "", status, false); }

std::string connectError(bool oldDatabase, const TAdsConnection& con, const std::string& message) {
    return std::string("Chyba ") + "Chyba pri pripájaní sa na " + (oldDatabase ? "starú" : "novú") +
           " databázu " + con.ConnectPath + " !" + " " + message;
}

}  // namespace

namespace {

// Disconnects a connection when its block ends, also when an error escapes the block (a
// protocol line that cannot be written): a connection left open keeps its dictionary locked,
// and that lock would later look like somebody else using the data.
class DisconnectAtEnd {
public:
    explicit DisconnectAtEnd(TAdsConnection& con) : con_(con) {}
    DisconnectAtEnd(const DisconnectAtEnd&) = delete;
    DisconnectAtEnd& operator=(const DisconnectAtEnd&) = delete;
    ~DisconnectAtEnd() {
        try {
            con_.Disconnect();
        } catch (...) {
            // Nothing more can be done here; the error that ends the block is what gets reported.
        }
    }

private:
    TAdsConnection& con_;
};

}  // namespace

// Connects the old database, builds the new one from its template, connects it and runs the
// level's work. Each of the two blocks catches what escapes it, counts one error and completes
// the last protocol line; its end actions (disconnect, labels) always run, and both connections
// are disconnected even when completing a protocol line fails.
static void runLevel(TVlakno& w, const DatabaseLevel& level, const std::function<void()>& work,
                     const std::function<void()>& afterOldBlock) {
    {
        const DisconnectAtEnd oldAtEnd(*level.conOld);
        try {
            level.conOld->Connect();
            std::string msg;
            if (!fCreateDatabase(xDatDef, level.newDictionary, msg)) {
                ++xNeuspesne;
                completeLine(level.line, "Chyba " + msg);
                w.Advance(level.stepsSkippedOnCreateFailure);
            } else {
                const DisconnectAtEnd newAtEnd(*level.conNew);
                try {
                    w.Label(level.labelPrefix + " / Spojenie (nové) ...");
                    level.conNew->Disconnect();
                    level.conNew->ConnectPath = level.newDictionary;
                    level.conNew->Connect();
                    completeLine(level.line, "   Ok");
                    w.Advance(1);
                    work();
                } catch (const std::exception& e) {
                    ++xNeuspesne;
                    completeLine(level.line, connectError(false, *level.conNew, e.what()));
                }
                w.Label(level.labelPrefix + " / Odpojenie (nové) ...");
                level.conNew->Disconnect();
                w.Label(level.labelPrefix + " / Odpojené (nové) ...");
            }
        } catch (const std::exception& e) {
            ++xNeuspesne;
            completeLine(level.line, connectError(true, *level.conOld, e.what()));
        }
        w.Label(level.labelPrefix + " / Odpojenie (staré) ...");
        level.conOld->Disconnect();
        w.Label(level.labelPrefix + " / Odpojené (staré) ...");
    }
    if (afterOldBlock) afterOldBlock();
}

static void commonSteps(TVlakno& w) {
    TfData& d = *fData;
    const std::string txt = "Databáza SPOLOČNÁ";
    const std::string dirDef = xDatDef + "\\COMMON";
    const std::string dirNew = xDatNew + "\\COMMON";
    int desRec = 0;
    w.pReinDataExtra(d.ConComOld, d.ConComNew, dirDef, "cis_ban", "cis_ban", "i", txt, xNeuspesne, desRec);
    for (const char* table : {"cis_zau", "roz_dru", "roz_eko", "roz_fun", "roz_odd", "roz_ria", "roz_zdr"}) {
        w.pCopyDefaAdt(d.ConComNew, dirDef, dirNew, table, "", "i", txt, xNeuspesne);
    }
    w.pCopyDefaTxt(dirDef, dirNew, "akt_cis", "", "inf", txt, xNeuspesne);
    w.pCopyDefaAdt(d.ConComNew, dirDef, dirNew, "ram_uct", "", "i", txt, xNeuspesne);
}

static void organisationSteps(TVlakno& w, const std::string& ico) {
    TfData& d = *fData;
    const std::string txt = "Databáza " + ico;
    const std::string dirDef = xDatDef + "\\ICO";
    const std::string dirOld = xDatOld + "\\" + ico;
    const std::string dirNew = xDatNew + "\\" + ico;
    int desRec = 0;
    w.pReinData_UcIcoIni(dirOld + "\\ucico.ini", dirNew + "\\ucico.ini", txt, xNeuspesne);
    w.pReinDataExtra(d.ConIcoOld, d.ConIcoNew, dirDef, "cis_fir", "cis_fir", "i", txt, xNeuspesne, desRec);
    w.pReinDataExtra(d.ConIcoOld, d.ConIcoNew, dirDef, "cis_fir", "cis_fiu", "i", txt, xNeuspesne, desRec);
    w.pReinDataExtra(d.ConIcoOld, d.ConIcoNew, dirDef, "cis_ima", "cis_ima", "m", txt, xNeuspesne, desRec);
    for (const char* table : {"cis_obd", "cis_str", "cis_uct", "com_use", "rox_osn", "roz_kap"}) {
        w.pReinDataExtra(d.ConIcoOld, d.ConIcoNew, dirDef, table, table, "i", txt, xNeuspesne, desRec);
    }
    w.pReinDataCopy(dirOld, dirNew, "fin_kon", "fin_kon", "txt", txt, xNeuspesne, desRec);
    w.pReinDataCopy(dirOld, dirNew, "zos_def", "zos_def", "ini", txt, xNeuspesne, desRec);
    w.pCopyDefaAdt(d.ConIcoNew, dirDef, dirNew, "dco_log", "", "i", txt, xNeuspesne);
}

// The year's tables. Which of the dependent tables are transferred and which come empty from
// their templates depends on whether the table before them brought any records.
static void yearSteps(TVlakno& w, const std::string& ico, int year) {
    TfData& d = *fData;
    const std::string yyyy = std::to_string(year);
    const std::string txt = "Databáza " + ico + " Rok " + yyyy;
    const std::string dirDef = xDatDef + "\\ICO\\ROK";
    const std::string dirOld = xDatOld + "\\" + ico + "\\ROK-" + yyyy;
    const std::string dirNew = xDatNew + "\\" + ico + "\\ROK-" + yyyy;
    int desRec = 0;

    auto extra = [&](const char* table, TAdsConnection& conOld) {
        w.pReinDataExtra(conOld, d.ConRokNew, dirDef, table, table, "i", txt, xNeuspesne, desRec);
    };
    auto defa = [&](const char* table) { w.pCopyDefaAdt(d.ConRokNew, dirDef, dirNew, table, "", "i", txt, xNeuspesne); };
    auto extraOrDefa = [&](bool transfer, const char* table, TAdsConnection& conOld) {
        if (transfer) extra(table, conOld);
        else defa(table);
    };

    w.pReinData_UcIcoRokIni(dirOld + "\\ucicorok.ini", dirNew + "\\ucicorok.ini", ico, xNeuspesne);
    extra("uct_osn", d.ConRokOld);
    extra("roz_osn", d.ConRokOld);
    extraOrDefa(desRec >= 1, "roz_osu", d.ConRokOld);
    extra("kni_zoz", d.ConRokOld);
    if (desRec >= 1) {
        for (const char* table : {"den_uct", "den_roz", "den_ucm", "den_rom", "fak_evi"}) extra(table, d.ConRokOld);
        const bool invoices = desRec >= 1;
        extraOrDefa(invoices, "fak_poh", d.ConRokOld);
        extraOrDefa(invoices, "fak_roz", d.ConRokOld);
        extra("pok_evi", d.ConRokOld);
        extraOrDefa(desRec >= 1, "pok_poh", d.ConRokOld);
    } else {
        for (const char* table : {"den_uct", "den_roz", "den_ucm", "den_rom", "fak_evi", "fak_poh", "fak_roz",
                                  "pok_evi", "pok_poh"}) {
            defa(table);
        }
    }
    extra("roz_pro", d.ConRokOld);
    extra("cis_dan", d.ConRokOld);
    if (year >= 2016) {
        // From 2016 on the year database keeps the cost centres that the organisation kept before.
        extra("cis_koe", d.ConIcoOld);
        extraOrDefa(desRec >= 1, "cis_kop", d.ConIcoOld);
    } else {
        defa("cis_koe");
        defa("cis_kop");
    }
    defa("dco_pre");
    defa("dco_uhr");
    w.pUdrzbaRok(d.ConRokNew, yyyy, txt, xNeuspesne);
}

static void yearLoop(TVlakno& w, const std::string& ico) {
    TfData& d = *fData;
    for (int year = kFirstYear; year <= w.vLastYear; ++year) {
        const std::string yyyy = std::to_string(year);
        const std::string prefix = "Databáza " + ico + " Rok " + yyyy;
        w.Label("Databáza " + ico + " - Rok " + yyyy + " / Spojenie (staré) ...");
        d.ConRokOld.Disconnect();
        d.ConRokOld.ConnectPath = xDatOld + "\\" + ico + "\\ROK-" + yyyy + "\\ucicorok.add";
        if (!plat::fileExists(d.ConRokOld.ConnectPath)) {
            w.Advance(kStepsYear);
            continue;
        }
        const DatabaseLevel level{"  Databáza Rok-" + yyyy, prefix, &d.ConRokOld, &d.ConRokNew,
                                  xDatNew + "\\" + ico + "\\ROK-" + yyyy + "\\ucicorok.add", kStepsYear};
        addLine(level.line);
        runLevel(w, level, [&] { yearSteps(w, ico, year); }, nullptr);
    }
}

static void organisationLoop(TVlakno& w) {
    TfData& d = *fData;
    const plat::IniDocument list(xFirList);
    for (int n = 1; n <= xFirCount; ++n) {
        const std::string section = "Fir" + std::to_string(n);
        const std::string ico = list.readString(section, "Ico", "");
        const std::string naz = list.readString(section, "Naz", "");
        w.Label("Databáza " + ico + " / Spojenie (staré) ...");
        d.ConIcoOld.Disconnect();
        d.ConIcoOld.ConnectPath = xDatOld + "\\" + ico + "\\ucico.add";
        if (!plat::fileExists(d.ConIcoOld.ConnectPath)) {
            w.Advance(kStepsOrganisation + kStepsYear * w.vYears);
            continue;
        }
        const DatabaseLevel level{"Databáza " + ico + " " + naz, "Databáza " + ico, &d.ConIcoOld, &d.ConIcoNew,
                                  xDatNew + "\\" + ico + "\\ucico.add", kStepsOrganisation + kStepsYear * w.vYears};
        addLine(level.line);
        runLevel(w, level,
                 [&] {
                     organisationSteps(w, ico);
                     yearLoop(w, ico);
                 },
                 nullptr);
    }
}

void TVlakno::pMigrationPlan() {
    TfData& d = *fData;
    const std::string common = "Databáza SPOLOČNÁ";
    Label(common + " / Spojenie (staré) ...");
    addLine(common);
    d.ConComOld.Disconnect();
    d.ConComOld.ConnectPath = xDatOld + "\\COMMON\\uccom.add";
    if (!plat::fileExists(d.ConComOld.ConnectPath)) {
        completeLine(common, "    ? Databáza neexistuje !");
        return;
    }
    const DatabaseLevel level{common, common, &d.ConComOld, &d.ConComNew, xDatNew + "\\COMMON\\uccom.add", 0};
    runLevel(*this, level,
             [&] {
                 commonSteps(*this);
                 organisationLoop(*this);
             },
             [&] {
                 Label("Kontrola indexov ...");
                 if (plat::windowsMajorVersion() < 6) pDeleteIndXP(xDat);
             });
}

// The end check of a run: after a run in which every step succeeded the progress stands at its
// maximum and nothing is open. Otherwise everything still open is closed.
void TVlakno::pFinish() {
    TfData& d = *fData;
    TAdsConnection* connections[] = {&d.ConRokNew, &d.ConIcoNew, &d.ConComNew, &d.ConRokOld, &d.ConIcoOld, &d.ConComOld};
    bool anyOpen = d.TabNew.Active() || d.TabOld.Active();
    for (TAdsConnection* c : connections) anyOpen = anyOpen || c->IsConnected();
    if (vGaugeProgress == vGaugeMax && !anyOpen) return;

    if (plat::isDebuggerAttached()) {
        auto flag = [](bool open) { return std::string(open ? "1" : "0"); };
        plat::showPlainMessage("Počet súborov " + std::to_string(vGaugeProgress) + " / " + std::to_string(vGaugeMax) +
                               "\r" + "TabNew=" + flag(d.TabNew.Active()) + "\r" + "ConRokNew=" +
                               flag(d.ConRokNew.IsConnected()) + "\r" + "ConIcoNew=" + flag(d.ConIcoNew.IsConnected()) +
                               "\r" + "ConComNew=" + flag(d.ConComNew.IsConnected()) + "\r" + "TabOld=" +
                               flag(d.TabOld.Active()) + "\r" + "ConRokOld=" + flag(d.ConRokOld.IsConnected()) + "\r" +
                               "ConIcoOld=" + flag(d.ConIcoOld.IsConnected()) + "\r" + "ConComOld=" +
                               flag(d.ConComOld.IsConnected()));
    }
    d.TabNew.Close();
    d.ConRokNew.Disconnect();
    d.ConIcoNew.Disconnect();
    d.ConComNew.Disconnect();
    d.TabOld.Close();
    d.ConRokOld.Disconnect();
    d.ConIcoOld.Disconnect();
    d.ConComOld.Disconnect();
}
