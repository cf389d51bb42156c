/*
 * Resets the run's shared variables when the window is built, then starts the worker on a thread
 * of its own. The caller must fill the parameters after construction and before Reindexacia, which
 * hands xListBox to the worker.
 */
#include "uProcess.h"

#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "platform/Dialogs.h"
#include "reindexer/uData.h"
#include "reindexer/uRunParams.h"

namespace reindexer {

TfProcess* fProcess = nullptr;
std::function<void(TVlakno&)> TfProcess::WorkerBodyForTests;

namespace {
constexpr int kClientWidth = 394;
}  // namespace

TfProcess::TfProcess(QWidget* parent) : gui::TProcessWindow<TVlaknoView>(kClientWidth, parent) { FormCreate(); }

void TfProcess::FormCreate() {
    xSpustene = false;
    xRei = 0;
    xOpr = 0;
    xNeuspesne = 0;
    Gauge->setProgress(0);
    Gauge->setMaxValue(0);
    xDatDef.clear();
    xDat.clear();
    xComplet = false;
}

void TfProcess::FormShow() {
    setWindowTitle(QStringLiteral("Účtovníctvo - Reindexácia súborov ..."));
    centreOnScreen();
}

void TfProcess::Reindexacia() {
    if (!mayStartRun(xSpustene)) return;
    xSpustene = true;
    try {
        auto* worker = new TVlakno(this);
        worker->vListBox = xListBox;
        gui::startDetachedWorker(worker, WorkerBodyForTests);
    } catch (const std::exception& e) {
        // The worker did not start, so nobody else would end the window. The flag is taken back,
        // and the single error keeps StartKoniec from writing the marker and makes it report
        // failure.
        xSpustene = false;
        plat::showMessage(plat::DialogKind::Error, e.what());
        xNeuspesne = 1;
        EditUkoncit2->RequestClose();
    }
}

std::string TfProcess::openDataReport() const { return fOpenDataReport(); }

std::string fOpenDataReport() {
    if (!fData) return "";
    const bool connected = fData->ConNew.IsConnected();
    const bool open = fData->TabNew.Active();
    if (!connected && !open) return "";
    return std::string("POZOR !\r\rConNew=") + (connected ? "1" : "0") + "  TabNew=" + (open ? "1" : "0");
}

}  // namespace reindexer
