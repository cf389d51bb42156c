#include "uProcess.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "core/uData.h"
#include "core/uRunParams.h"
#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiDialogs.h"
#include "platform/Dialogs.h"

TfProcess* fProcess = nullptr;
std::function<void(TVlakno&)> TfProcess::WorkerBodyForTests;

namespace {
constexpr int kClientWidth = 394;
}  // namespace

TfProcess::TfProcess(QWidget* parent) : gui::TProcessWindow<TVlaknoView>(kClientWidth, parent) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) { focusWindowChanged(w); });
    qApp->installEventFilter(this);
    FormCreate();
}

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

// The first activation starts the run: the window system's focus, or the queued call of
// showEvent where the platform reports none.
void TfProcess::focusWindowChanged(QWindow* now) {
    if (activatedOnce_ || !now || now != windowHandle() || !isVisible()) return;
    activatedOnce_ = true;
    // Queued: the handler may show a modal message box.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// A later activation is the return to this window from a message box of ours, such as an
// error dialog of the worker: this window is modal, so a box closing during the run gives the
// focus back to it. It is taken from the box's closing, which every platform reports, rather
// than from the focus, which some (offscreen) do not. The box that tells that the run goes on
// is no such return, else it would call itself up again for ever.
bool TfProcess::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && watched->property(gui::kMessageBoxProperty).toBool() &&
        !runningMessageOpen() && activatedOnce_ && isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !EditUkoncit2->CloseRequested()) FormActivate();
        });
    }
    return gui::TProcessWindow<TVlaknoView>::eventFilter(watched, event);
}

void TfProcess::afterShowActivated() {
    // Where the window system reports no change of focus (offscreen), the first activation is
    // made here, so that a run always starts.
    QTimer::singleShot(0, this, [this] {
        if (!activatedOnce_) {
            activatedOnce_ = true;
            FormActivate();
        }
    });
}
