/*
 * Starts the reinstallation worker at most once at a time and turns a failed start into an
 * ordinary failed run. Construction resets the shared run state, startRun leads to Reinstal, and
 * the caller reads xNeuspesne after the window has closed. The report on open connections and
 * tables is built from fData alone.
 */
#include "uProcess.h"

#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "platform/Dialogs.h"
#include "reinstaller/uData.h"
#include "reinstaller/uRunParams.h"

namespace reinstaller {

TfProcess* fProcess = nullptr;
std::function<void(TVlakno&)> TfProcess::WorkerBodyForTests;

namespace {
constexpr int kClientWidth = 384;
}  // namespace

TfProcess::TfProcess(QWidget* parent) : gui::TProcessWindow<TVlaknoView>(kClientWidth, parent) { FormCreate(); }

void TfProcess::FormCreate() {
    xSpustene = false;
    xNeuspesne = 0;
    Gauge->setProgress(0);
    Gauge->setMaxValue(0);
}

void TfProcess::FormShow() {
    setWindowTitle(QString::fromStdString("Účtovníctvo - Reinštalácia údajov " + xvOld + " => " + xvNew + " ..."));
    centreOnScreen();
}

void TfProcess::Reinstal() {
    if (!mayStartRun(xSpustene)) return;
    // Set before the worker exists, so that another activation meanwhile finds the run already
    // marked as started.
    xSpustene = true;
    try {
        gui::startDetachedWorker(new TVlakno(this), WorkerBodyForTests);
    } catch (const std::exception& e) {
        xSpustene = false;
        plat::showMessage(plat::DialogKind::Error, std::string("POZOR ! Chyba pri reinštalácii !!!\r\r") + e.what());
        // No worker will report or close the window now, so both happen here; the count of 1 makes
        // the main window announce a failure.
        xNeuspesne = 1;
        EditUkoncit2->RequestClose();
    }
}

std::string TfProcess::openDataReport() const { return fOpenDataReport(); }

std::string fOpenDataReport() {
    if (!fData) return "";
    auto s = [](bool open) { return std::string(open ? "1" : "0"); };
    // One open item is enough to list all eight: with only TabOld active the text shows TabOld=1
    // and 0 for the other seven.
    const bool anyOpen = fData->ConComOld.IsConnected() || fData->ConComNew.IsConnected() ||
                         fData->ConIcoOld.IsConnected() || fData->ConIcoNew.IsConnected() ||
                         fData->ConRokOld.IsConnected() || fData->ConRokNew.IsConnected() || fData->TabOld.Active() ||
                         fData->TabNew.Active();
    if (!anyOpen) return "";
    return "POZOR !\r\rConComOld=" + s(fData->ConComOld.IsConnected()) +
           "  ConComNew=" + s(fData->ConComNew.IsConnected()) + "\r" +
           "ConIcoOld=" + s(fData->ConIcoOld.IsConnected()) + "  ConIcoNew=" + s(fData->ConIcoNew.IsConnected()) +
           "\r" + "ConRokOld=" + s(fData->ConRokOld.IsConnected()) +
           "  ConRokNew=" + s(fData->ConRokNew.IsConnected()) + "\r" + "TabOld=" + s(fData->TabOld.Active()) +
           "  TabNew=" + s(fData->TabNew.Active());
}

}  // namespace reinstaller
