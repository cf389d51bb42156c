#include "reindexer/uVlakno.h"

#include <exception>
#include <map>
#include <set>
#include <thread>

#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionMessage.h"
#include "platform/FileSystem.h"
#include "platform/HandOver.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "reindexer/uData.h"
#include "reindexer/uDiscovery.h"
#include "reindexer/uRunParams.h"
#include "reindexer/uTables.h"
#include "uFunkcie.h"

namespace reindexer {

namespace {

std::string connectError() { return "Chyba pri pripájaní sa na databázu " + fData->ConNew.ConnectPath + " !"; }

// A list line "<8-character name> <rest>": the name keeps a blank it ends with ("1234567 " is
// an organisation folder of its own); only what lies before it and after the rest is dropped.
std::string lineName(const std::string& line) {
    std::size_t b = 0;
    while (b < line.size() && static_cast<unsigned char>(line[b]) <= 0x20) ++b;
    return plat::utf8Left(line.substr(b), 8);
}

std::string lineRest(const std::string& line) {
    std::size_t b = 0;
    while (b < line.size() && static_cast<unsigned char>(line[b]) <= 0x20) ++b;
    return plat::trimControls(plat::utf8Mid(line.substr(b), 9));
}

// The protocol texts for names of a list that differ only in letter case, by the group's first
// name; the group's other names are in skipped.
std::map<std::string, std::string> caseTwinsOf(const std::vector<std::string>& names, const std::string& dir,
                                               std::set<std::string>& skipped) {
    std::vector<plat::DirEntry> entries;
    for (const std::string& n : names) entries.push_back(plat::DirEntry{n});
    std::map<std::string, std::string> texts;
    for (const auto& group : fCaseTwins(entries, [](const std::string&) { return true; })) {
        texts[group.front()] = fCaseTwinsText(dir, group);
        skipped.insert(group.begin() + 1, group.end());
    }
    return texts;
}

template <std::size_t N>
std::vector<std::string_view> tableList(const std::array<std::string_view, N>& a) {
    return {a.begin(), a.end()};
}

}  // namespace

TVlakno::TVlakno(TVlaknoView* view) : view_(view) {}

void TVlakno::Start() {
    std::thread([this] {
        Execute();
        delete this;
    }).detach();
}

void TVlakno::DoLabel() {
    HandOver([this] {
        if (view_) view_->ShowLabel(vLabProcessCaption, xNeuspesne);
    });
}

void TVlakno::DoGauge() {
    HandOver([this] {
        if (view_) view_->ShowGauge(vGaugeProgress);
    });
}

void TVlakno::DoGaugeMax() {
    HandOver([this] {
        if (view_) view_->SetGaugeMax(vGaugeMax);
    });
}

void TVlakno::DoEditUkoncit2() {
    HandOver([this] {
        if (view_) view_->CloseWindow();
    });
}

void TVlakno::Label(const std::string& caption) {
    vLabProcessCaption = caption;
    DoLabel();
}

void TVlakno::Advance() {
    ++vGaugeProgress;
    DoGauge();
}

void TVlakno::ShowError(const std::string& text) {
    HandOver([&] { plat::showMessage(plat::DialogKind::Error, text, plat::btnOk); });
}

void TVlakno::Protocol(const std::string& Typ, const std::string& Name, const std::string& Middle,
                       const std::string& Status, bool NewLine) {
    HandOver([&] { pProtokolTyp(vListBox, Typ, Name, Middle, Status, NewLine); });
}

// Calls to the window that follow each other with nothing of the worker's in between go over in
// one hand-over: the window gets the same calls in the same order, and the worker waits once.
void TVlakno::HandOver(const std::function<void()>& f) {
    if (!deferred_) {
        plat::runOnGuiThread(f);
        return;
    }
    // Taken out first: when one of its calls fails, it is not run a second time.
    const std::function<void()> before = std::move(deferred_);
    deferred_ = nullptr;
    plat::runOnGuiThread([&] {
        before();
        f();
    });
}

void TVlakno::pReindex(const std::string& vLabProcessCaptionZac, const std::string& TabNaz, const std::string& AdiAdm,
                       int Medzery, int& Rei, int& Opr, int& Neuspesne) {
    const std::string N = std::string(static_cast<std::size_t>(Medzery > 0 ? Medzery : 0), ' ') + TabNaz + ".adt ";
    HandOver([&] {
        Label(plat::trimControls(vLabProcessCaptionZac) + " " + TabNaz + " ...");
        pProtokolTyp(vListBox, "T", N, "", "", true);
    });
    std::string Stav, Chyba;
    const bool ok = fCheckTable(xComplet, fData->TabNew, vDirDefa, TabNaz, AdiAdm, Rei, Opr, Stav, Chyba);
    if (!ok) ++Neuspesne;
    // The completed line and the progress go over with the worker's next calls to the window (the
    // next table's label and line, or the label of the disconnection): the worker does nothing
    // in between but make their texts, so the window and the log see the same in the same order.
    const std::string middle = ok ? plat::trimControls(Stav) : "NEPREVEDENÁ";
    const std::string status = ok ? "   Ok" : "Chyba " + Chyba;
    deferred_ = [this, N, middle, status] {
        pProtokolTyp(vListBox, "T", N, middle, status, false);
        Advance();
    };
}

void TVlakno::pDatabase(const std::string& LineName, const std::string& StepName, const std::string& DictPath,
                        const std::string& SubDefa, const std::vector<std::string_view>& Tables,
                        const std::function<void()>& Inner, const std::string& Problem) {
    HandOver([&] {
        Label(StepName + " / Kontrola existencie ...");
        pProtokolTyp(vListBox, "D", LineName, "", "", true);
    });
    // Files of the database's folder that differ only in letter case are left.
    std::string Chyba = Problem.empty() ? fCaseTwinsInDir(plat::winDirName(DictPath)) : Problem;
    if (!Chyba.empty() || !fCheckDatabase(xDatDef, DictPath, Chyba)) {
        ++xNeuspesne;
        Protocol("D", LineName, "", "Chyba " + Chyba, false);
        ShowError("POZOR !\r" + Chyba);
        return;
    }
    try {
        Label(StepName + " / Spojenie ...");
        TAdsConnection& con = fData->ConNew;
        con.Disconnect();
        con.ConnectPath = DictPath;
        con.Connect();
        Advance();
        // A missing index or memo file is restored from the template subdirectory of this kind
        // of database (COMMON, ICO or ICO\ROK): the template directory itself holds no table
        // files, only these subdirectories do.
        vDirDefa = xDatDef + "\\" + SubDefa;
        for (std::string_view t : Tables) {
            pReindex(StepName + " / Tabuľka", std::string(t), std::string(fAdiAdm(t)), 2, xRei, xOpr, xNeuspesne);
        }
        Label(StepName + " / Odpojenie ...");
        con.Disconnect();
        Advance();
        if (Inner) Inner();
    } catch (...) {
        const std::string message = plat::exceptionMessage(std::current_exception());
        ++xNeuspesne;
        Chyba = connectError();
        Protocol("D", LineName, "", "Chyba " + Chyba + " " + message, false);
        ShowError("POZOR !\r" + Chyba + "\r\r" + message);
    }
}

void TVlakno::pYears(const std::string& Ico) {
    std::vector<std::string> years;
    for (const std::string& line : xRokList) {
        if (lineName(line) == Ico) years.push_back(lineRest(line));
    }
    std::set<std::string> skipped;
    const auto twins = caseTwinsOf(years, xDat + "\\" + Ico, skipped);
    for (const std::string& year : years) {
        if (skipped.count(year)) continue;
        const auto problem = twins.find(year);
        pDatabase("  Databáza " + year, "Databáza " + Ico + " " + year,
                  xDat + "\\" + Ico + "\\" + year + "\\ucicorok.add", "ICO\\ROK", tableList(cTabRok), nullptr,
                  problem == twins.end() ? "" : problem->second);
    }
}

void TVlakno::Execute() {
    try {
        Label("Inicializácia ...");
        xNeuspesne = 0;
        vGaugeMax = fGaugeMax(static_cast<int>(xIcoList.size()), static_cast<int>(xRokList.size()));
        DoGaugeMax();
        vGaugeProgress = 0;
        DoGauge();

        pDatabase("Databáza SPOLOČNÁ", "Databáza SPOLOČNÁ", xDat + "\\COMMON\\uccom.add", "COMMON", tableList(cTabCom),
                  nullptr);

        std::vector<std::string> icos;
        for (const std::string& line : xIcoList) icos.push_back(lineName(line));
        std::set<std::string> skipped;
        const auto twins = caseTwinsOf(icos, xDat, skipped);
        for (const std::string& line : xIcoList) {
            const std::string Ico = lineName(line);
            if (skipped.count(Ico)) continue;
            const std::string name = lineRest(line);
            const auto problem = twins.find(Ico);
            pDatabase(
                "Databáza " + Ico + " " + name, "Databáza " + Ico, xDat + "\\" + Ico + "\\ucico.add", "ICO",
                tableList(cTabIco), [this, Ico] { pYears(Ico); }, problem == twins.end() ? "" : problem->second);
        }
    } catch (...) {
        const std::string message = plat::exceptionMessage(std::current_exception());
        ++xNeuspesne;
        const std::string Chyba = "Neznáma chyba na začiatku reindexácie !";
        // Even when the protocol cannot be written any more, the window must still be closed.
        try {
            Protocol("D", "Inicializácia", "", "Chyba " + Chyba + " " + message, false);
        } catch (...) {}
        try {
            ShowError("POZOR ! " + Chyba + "\r\r" + message);
        } catch (...) {}
    }
    pFinish();
}

void TVlakno::pFinish() {
    try {
        if (plat::isDebuggerAttached()) {
            HandOver(
                [&] { plat::showPlainMessage(std::to_string(vGaugeProgress) + " / " + std::to_string(vGaugeMax)); });
        }
        // Written on the GUI thread, which reads it when the process window is activated.
        HandOver([] { xSpustene = false; });
        Label("Koniec");
    } catch (...) {}
    // The last call to the GUI thread: it ends the modal loop of the process window.
    DoEditUkoncit2();
}

}  // namespace reindexer
