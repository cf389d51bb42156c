#include "reinstaller/uVlakno.h"

#include <exception>

#include "platform/HandOver.h"
#include "platform/System.h"
#include "reinstaller/uPlanSteps.h"
#include "reinstaller/uRunParams.h"
#include "uFunkcie.h"

namespace reinstaller {

namespace {

// Completes the last protocol line with the status of an error that escaped the plan. The log
// file may be the very thing that failed: the end steps of the run must follow all the same.
void protocolEscapedError(TProtocolList* list, const std::string& what) {
    try {
        pProtokol(list, "Inicializácia", "",
                  "Chyba " + std::string("Neznáma chyba na začiatku reinštalácie !") + " " + what, false);
    } catch (...) {}
}

}  // namespace

TVlakno::TVlakno(TVlaknoView* view) : vListBox(xListBox), view_(view) {}

void TVlakno::DoLabel() {
    if (!view_) return;
    plat::runOnGuiThread([this] { view_->ShowLabel(vLabProcessCaption, xNeuspesne); });
}

void TVlakno::DoGauge() {
    if (!view_) return;
    plat::runOnGuiThread([this] { view_->ShowGauge(vGaugeProgress); });
}

void TVlakno::DoGaugeMax() {
    if (!view_) return;
    plat::runOnGuiThread([this] { view_->SetGaugeMax(vGaugeMax); });
}

void TVlakno::DoEditUkoncit2() {
    if (!view_) return;
    plat::runOnGuiThread([this] { view_->CloseWindow(); });
}

void TVlakno::Label(const std::string& caption) {
    vLabProcessCaption = caption;
    DoLabel();
}

void TVlakno::Advance(int steps) {
    vGaugeProgress += steps;
    DoGauge();
}

int TVlakno::LastYear(const std::string& currentYearText) { return fLastYear(currentYearText); }

void TVlakno::Execute() {
    Label("Inicializácia ...");
    try {
        vLastYear = LastYear(plat::currentYearText());
        vYears = vLastYear - (cFirstYear - 1);
        vGaugeMax = xFirCount * 14 + xFirCount * vYears * 22 + 11;
        DoGaugeMax();  // before the first progress report
        vGaugeProgress = 0;
        DoGauge();
        pMigrationPlan();
        pFinish();
    } catch (const std::exception& e) {
        ++xNeuspesne;
        protocolEscapedError(vListBox, e.what());
    } catch (...) {
        ++xNeuspesne;
        protocolEscapedError(vListBox, "");
    }
    // The GUI thread reads the flag on every activation of the process window: clear it there.
    try {
        plat::runOnGuiThread([] { xSpustene = false; });
    } catch (...) {
        xSpustene = false;
    }
    // The close of the process window is the last call into it; the window must close even
    // when showing the last label fails.
    try {
        Label("Koniec");
    } catch (...) {}
    DoEditUkoncit2();
}

}  // namespace reinstaller
