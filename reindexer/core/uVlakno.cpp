#include "reindexer/uVlakno.h"

#include <exception>
#include <thread>

#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionMessage.h"
#include "platform/HandOver.h"
#include "platform/System.h"
#include "reindexer/uData.h"
#include "reindexer/uDiscovery.h"
#include "reindexer/uRunParams.h"
#include "reindexer/uTables.h"
#include "uFunkcie.h"

namespace reindexer {

namespace {

std::string connectError() { return "Chyba pri pripájaní sa na databázu " + fData->ConNew.ConnectPath + " !"; }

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
    plat::runOnGuiThread([this] {
        if (view_) view_->ShowLabel(vLabProcessCaption, xNeuspesne);
    });
}

void TVlakno::DoGauge() {
    plat::runOnGuiThread([this] {
        if (view_) view_->ShowGauge(vGaugeProgress);
    });
}

void TVlakno::DoGaugeMax() {
    plat::runOnGuiThread([this] {
        if (view_) view_->SetGaugeMax(vGaugeMax);
    });
}

void TVlakno::DoEditUkoncit2() {
    plat::runOnGuiThread([this] {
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

void TVlakno::ShowError(const std::string& text) { plat::showMessage(plat::DialogKind::Error, text, plat::btnOk); }

void TVlakno::pReindex(const std::string& vLabProcessCaptionZac, const std::string& TabNaz, const std::string& AdiAdm,
                       int Medzery, int& Rei, int& Opr, int& Neuspesne) {
    Label(plat::trimControls(vLabProcessCaptionZac) + " " + TabNaz + " ...");
    const std::string N = std::string(static_cast<std::size_t>(Medzery > 0 ? Medzery : 0), ' ') + TabNaz + ".adt ";
    pProtokolTyp(vListBox, "T", N, "", "", true);
    std::string Stav, Chyba;
    if (fCheckTable(xComplet, fData->TabNew, vDirDefa, TabNaz, AdiAdm, Rei, Opr, Stav, Chyba)) {
        pProtokolTyp(vListBox, "T", N, plat::trimControls(Stav), "   Ok", false);
    } else {
        ++Neuspesne;
        pProtokolTyp(vListBox, "T", N, "NEPREVEDENÁ", "Chyba " + Chyba, false);
    }
    Advance();
}

void TVlakno::pDatabase(const std::string& LineName, const std::string& StepName, const std::string& DictPath,
                        const std::string& SubDefa, const std::vector<std::string_view>& Tables,
                        const std::function<void()>& Inner) {
    Label(StepName + " / Kontrola existencie ...");
    pProtokolTyp(vListBox, "D", LineName, "", "", true);
    std::string Chyba;
    if (!fCheckDatabase(xDatDef, DictPath, Chyba)) {
        ++xNeuspesne;
        pProtokolTyp(vListBox, "D", LineName, "", "Chyba " + Chyba, false);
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
        pProtokolTyp(vListBox, "D", LineName, "", "Chyba " + Chyba + " " + message, false);
        ShowError("POZOR !\r" + Chyba + "\r\r" + message);
    }
}

void TVlakno::pYears(const std::string& Ico) {
    for (const std::string& line : xRokList) {
        const std::string trimmed = plat::trimControls(line);
        if (plat::utf8Left(trimmed, 8) != Ico) continue;
        const std::string year = plat::trimControls(plat::utf8Mid(trimmed, 9));
        pDatabase("  Databáza " + year, "Databáza " + Ico + " " + year,
                  xDat + "\\" + Ico + "\\" + year + "\\ucicorok.add", "ICO\\ROK", tableList(cTabRok), nullptr);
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

        for (const std::string& line : xIcoList) {
            const std::string trimmed = plat::trimControls(line);
            const std::string Ico = plat::utf8Left(trimmed, 8);
            const std::string name = plat::trimControls(plat::utf8Mid(trimmed, 9));
            pDatabase("Databáza " + Ico + " " + name, "Databáza " + Ico, xDat + "\\" + Ico + "\\ucico.add", "ICO",
                      tableList(cTabIco), [this, Ico] { pYears(Ico); });
        }
    } catch (...) {
        const std::string message = plat::exceptionMessage(std::current_exception());
        ++xNeuspesne;
        const std::string Chyba = "Neznáma chyba na začiatku reindexácie !";
        // Even when the protocol cannot be written any more, the window must still be closed.
        try {
            pProtokolTyp(vListBox, "D", "Inicializácia", "", "Chyba " + Chyba + " " + message, false);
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
            plat::showPlainMessage(std::to_string(vGaugeProgress) + " / " + std::to_string(vGaugeMax));
        }
        // Written on the GUI thread, which reads it when the process window is activated.
        plat::runOnGuiThread([] { xSpustene = false; });
        Label("Koniec");
    } catch (...) {}
    // The last call to the GUI thread: it ends the modal loop of the process window.
    DoEditUkoncit2();
}

}  // namespace reindexer
