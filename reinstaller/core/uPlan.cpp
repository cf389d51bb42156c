// The migration plan: the body of a reinstallation run. It walks the old data version in a fixed
// order (the common database, every organisation of the list, every year from 2013 to the last
// migrated year), builds each new database from its template and runs one step per table or
// settings file. A failure never stops the run: it is counted, written, and the next step follows.
#include <functional>
#include <map>
#include <string>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileDoor.h"
#include "platform/FileOwnership.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "reinstaller/uData.h"
#include "reinstaller/uFirList.h"
#include "reinstaller/uPlanSteps.h"
#include "reinstaller/uRunParams.h"
#include "reinstaller/uVlakno.h"
#include "uFunkcie.h"

namespace reinstaller {

namespace {

constexpr int kStepsCommon = 11;
constexpr int kStepsOrganisation = 14;
constexpr int kStepsYear = 22;

// One database level: how its old and new database are reached and reported.
struct DatabaseLevel {
    std::string line;         // the protocol line of the database
    std::string labelPrefix;  // "Databáza SPOLOČNÁ", "Databáza 00305324", "Databáza 00305324 Rok 2016"
    TAdsConnection* conOld;
    TAdsConnection* conNew;
    std::string newDictionary;
    int stepsSkippedOnCreateFailure;  // what the progress advances by when the database cannot be built
};

void addLine(const std::string& name) { pProtokol(xListBox, name, "", "", true); }
void completeLine(const std::string& name, const std::string& status) { pProtokol(xListBox, name, "", status, false); }

std::string connectError(bool oldDatabase, const TAdsConnection& con, const std::string& message) {
    return std::string("Chyba ") + "Chyba pri pripájaní sa na " + (oldDatabase ? "starú" : "novú") + " databázu " +
           con.ConnectPath + " !" + " " + message;
}

// A database that is not migrated because of what its folder or the organisation list holds:
// its own protocol line with the reason, one error, and the progress of all its steps.
void reportAndSkip(TVlakno& w, const std::string& line, const std::string& problem, int steps) {
    ++xNeuspesne;
    addLine(line);
    completeLine(line, "Chyba " + problem);
    w.Advance(steps);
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

// The steps of one database level carried out: each step of the plan becomes the call of the
// worker's step with the level's directories and connections.
struct LevelSteps {
    TVlakno& w;
    std::string txt;     // the text in front of every label of the level
    std::string dirDef;  // the templates of the level's kind of database
    std::string dirOld;  // the old database's directory
    std::string dirNew;  // the new database's directory
    TAdsConnection& conOld;
    TAdsConnection& conNew;
    TAdsConnection* conOldOrganisation;  // year levels: the old organisation database
    std::string settingsTxt;             // the text of the settings file's labels

    int operator()(const TPlanStep& step) const {
        int desRec = 0;
        switch (step.Kind) {
        case TPlanStepKind::Transfer: {
            TAdsConnection& from = step.Source == TPlanSource::OldOrganisation ? *conOldOrganisation : conOld;
            w.pReinDataExtra(from, conNew, dirDef, step.SubO, step.SubN, step.Ext, txt, xNeuspesne, desRec);
            break;
        }
        case TPlanStepKind::Template:
            w.pCopyDefaAdt(conNew, dirDef, dirNew, step.SubN, "", step.Ext, txt, xNeuspesne);
            break;
        case TPlanStepKind::OldFile:
            w.pReinDataCopy(dirOld, dirNew, step.SubO, step.SubN, step.Ext, txt, xNeuspesne, desRec);
            break;
        case TPlanStepKind::TemplateFile:
            w.pCopyDefaTxt(dirDef, dirNew, step.SubN, "", step.Ext, txt, xNeuspesne);
            break;
        case TPlanStepKind::Settings: {
            const std::string oldPath = dirOld + "\\" + step.SubO + "." + step.Ext;
            const std::string newPath = dirNew + "\\" + step.SubN + "." + step.Ext;
            if (conOldOrganisation != nullptr) w.pReinData_UcIcoRokIni(oldPath, newPath, settingsTxt, xNeuspesne);
            else w.pReinData_UcIcoIni(oldPath, newPath, settingsTxt, xNeuspesne);
            break;
        }
        case TPlanStepKind::Maintenance: w.pUdrzbaRok(conNew, yyyy, txt, xNeuspesne); break;
        }
        return desRec;
    }
    std::string yyyy;  // year levels
};

static void commonSteps(TVlakno& w) {
    TfData& d = *fData;
    const std::string txt = "Databáza SPOLOČNÁ";
    pCommonPlan(LevelSteps{w, txt, xDatDef + "\\COMMON", xDatOld + "\\COMMON", xDatNew + "\\COMMON", d.ConComOld,
                           d.ConComNew, nullptr, txt, ""});
}

static void organisationSteps(TVlakno& w, const std::string& ico) {
    TfData& d = *fData;
    const std::string txt = "Databáza " + ico;
    pOrganisationPlan(LevelSteps{w, txt, xDatDef + "\\ICO", xDatOld + "\\" + ico, xDatNew + "\\" + ico, d.ConIcoOld,
                                 d.ConIcoNew, nullptr, txt, ""});
}

static void yearSteps(TVlakno& w, const std::string& ico, int year) {
    TfData& d = *fData;
    const std::string yyyy = std::to_string(year);
    const std::string rok = "\\" + ico + "\\ROK-" + yyyy;
    // The year's settings file is labelled with the organisation's id alone.
    pYearPlan(year, LevelSteps{w, "Databáza " + ico + " Rok " + yyyy, xDatDef + "\\ICO\\ROK", xDatOld + rok,
                               xDatNew + rok, d.ConRokOld, d.ConRokNew, &d.ConIcoOld, ico, yyyy});
}

static void yearLoop(TVlakno& w, const std::string& ico, const std::map<std::string, std::string>& yearTwins) {
    TfData& d = *fData;
    for (int year = cFirstYear; year <= w.vLastYear; ++year) {
        const std::string yyyy = std::to_string(year);
        const std::string prefix = "Databáza " + ico + " Rok " + yyyy;
        const std::string line = "  Databáza Rok-" + yyyy;
        w.Label("Databáza " + ico + " - Rok " + yyyy + " / Spojenie (staré) ...");
        if (const auto twins = yearTwins.find("rok-" + yyyy); twins != yearTwins.end()) {
            reportAndSkip(w, line, twins->second, kStepsYear);
            continue;
        }
        // A year folder that is a link or a mount point is not migrated (never as the year it
        // leads to): one line, one error.
        if (const std::string border = fBorderProblem(xDatOld + "\\" + ico, "ROK-" + yyyy, true); !border.empty()) {
            reportAndSkip(w, line, border, kStepsYear);
            continue;
        }
        d.ConRokOld.Disconnect();
        d.ConRokOld.ConnectPath = xDatOld + "\\" + ico + "\\ROK-" + yyyy + "\\ucicorok.add";
        if (!plat::fileExists(d.ConRokOld.ConnectPath)) {
            w.Advance(kStepsYear);
            continue;
        }
        const std::string dirOld = xDatOld + "\\" + ico + "\\ROK-" + yyyy;
        if (const std::string twins = fCaseTwinsInDir(dirOld); !twins.empty()) {
            reportAndSkip(w, line, twins, kStepsYear);
            continue;
        }
        const DatabaseLevel level{
            line,      prefix, &d.ConRokOld, &d.ConRokNew, xDatNew + "\\" + ico + "\\ROK-" + yyyy + "\\ucicorok.add",
            kStepsYear};
        addLine(level.line);
        runLevel(
            w, level, [&] { yearSteps(w, ico, year); }, nullptr);
    }
}

static void organisationLoop(TVlakno& w) {
    TfData& d = *fData;
    const plat::IniDocument list(xFirList);
    for (int n = 1; n <= xFirCount; ++n) {
        const std::string section = "Fir" + std::to_string(n);
        const std::string ico = list.readString(section, "Ico", "");
        const std::string naz = list.readString(section, "Naz", "");
        const std::string line = "Databáza " + ico + " " + naz;
        w.Label("Databáza " + ico + " / Spojenie (staré) ...");
        const std::string listProblem = list.readString(section, "Chyba", "");
        if (!listProblem.empty()) {
            reportAndSkip(w, line, listProblem, kStepsOrganisation + kStepsYear * w.vYears);
            continue;
        }
        d.ConIcoOld.Disconnect();
        d.ConIcoOld.ConnectPath = xDatOld + "\\" + ico + "\\ucico.add";
        if (!plat::fileExists(d.ConIcoOld.ConnectPath)) {
            w.Advance(kStepsOrganisation + kStepsYear * w.vYears);
            continue;
        }
        // One listing of the organisation's folder: twins among its files stop the organisation,
        // twins among its year folders stop those years.
        const std::string dirOld = xDatOld + "\\" + ico;
        std::map<std::string, std::string> yearTwins;  // folded year folder name -> protocol text
        std::string fileTwins;
        for (const auto& group : fCaseTwinsOfDir(dirOld, fIsDatabaseEntryName)) {
            const std::string text = fCaseTwinsText(dirOld, group);
            if (fIsYearDirCandidate(group.front())) yearTwins[plat::foldCaseForNames(group.front())] = text;
            else fileTwins += (fileTwins.empty() ? "" : " ") + text;
        }
        if (!fileTwins.empty()) {
            reportAndSkip(w, line, fileTwins, kStepsOrganisation + kStepsYear * w.vYears);
            continue;
        }
        const DatabaseLevel level{line,
                                  "Databáza " + ico,
                                  &d.ConIcoOld,
                                  &d.ConIcoNew,
                                  xDatNew + "\\" + ico + "\\ucico.add",
                                  kStepsOrganisation + kStepsYear * w.vYears};
        addLine(level.line);
        runLevel(
            w, level,
            [&] {
                organisationSteps(w, ico);
                yearLoop(w, ico, yearTwins);
            },
            nullptr);
    }
}

void TVlakno::pMigrationPlan() {
    TfData& d = *fData;
    // The old data version is only read: no file of it opens for writing, so a journal left
    // beside one is reported, never rolled back into it (the one exception: an index rebuild).
    const plat::door::ReadOnlyTree oldVersion(xDatOld);
    // What the run creates in the new version takes owner, group and mode from the old one.
    const plat::ownership::CounterpartTree newFromOld(xDatNew, xDatOld);
    const std::string common = "Databáza SPOLOČNÁ";
    Label(common + " / Spojenie (staré) ...");
    addLine(common);
    d.ConComOld.Disconnect();
    d.ConComOld.ConnectPath = xDatOld + "\\COMMON\\uccom.add";
    if (!plat::fileExists(d.ConComOld.ConnectPath)) {
        completeLine(common, "    ? Databáza neexistuje !");
        return;
    }
    if (const std::string twins = fCaseTwinsInDir(xDatOld + "\\COMMON"); !twins.empty()) {
        ++xNeuspesne;
        completeLine(common, "Chyba " + twins);
        return;
    }
    const DatabaseLevel level{common, common, &d.ConComOld, &d.ConComNew, xDatNew + "\\COMMON\\uccom.add", 0};
    runLevel(
        *this, level,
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
    TAdsConnection* connections[] = {&d.ConRokNew, &d.ConIcoNew, &d.ConComNew,
                                     &d.ConRokOld, &d.ConIcoOld, &d.ConComOld};
    bool anyOpen = d.TabNew.Active() || d.TabOld.Active();
    for (TAdsConnection* c : connections) anyOpen = anyOpen || c->IsConnected();
    if (vGaugeProgress == vGaugeMax && !anyOpen) return;

    if (plat::isDebuggerAttached()) {
        auto flag = [](bool open) { return std::string(open ? "1" : "0"); };
        plat::showPlainMessage(
            "Počet súborov " + std::to_string(vGaugeProgress) + " / " + std::to_string(vGaugeMax) + "\r" +
            "TabNew=" + flag(d.TabNew.Active()) + "\r" + "ConRokNew=" + flag(d.ConRokNew.IsConnected()) + "\r" +
            "ConIcoNew=" + flag(d.ConIcoNew.IsConnected()) + "\r" + "ConComNew=" + flag(d.ConComNew.IsConnected()) +
            "\r" + "TabOld=" + flag(d.TabOld.Active()) + "\r" + "ConRokOld=" + flag(d.ConRokOld.IsConnected()) + "\r" +
            "ConIcoOld=" + flag(d.ConIcoOld.IsConnected()) + "\r" + "ConComOld=" + flag(d.ConComOld.IsConnected()));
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

}  // namespace reinstaller
