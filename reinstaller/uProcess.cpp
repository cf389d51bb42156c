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
constexpr int kClientWidth = 384;

bool isOwnMessageBox(QWindow* w) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == w) return top->property(gui::kMessageBoxProperty).toBool();
    }
    return false;
}
}  // namespace

TfProcess::TfProcess(QWidget* parent) : gui::TProcessWindow<TVlaknoView>(kClientWidth, parent) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) { focusWindowChanged(w); });
    FormCreate();
}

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
    xSpustene = true;
    try {
        gui::startDetachedWorker(new TVlakno(this), WorkerBodyForTests);
    } catch (const std::exception& e) {
        xSpustene = false;
        plat::showMessage(plat::DialogKind::Error, std::string("POZOR ! Chyba pri reinštalácii !!!\r\r") + e.what());
        xNeuspesne = 1;
        EditUkoncit2->RequestClose();
    }
}

std::string TfProcess::openDataReport() const { return fOpenDataReport(); }

std::string fOpenDataReport() {
    if (!fData) return "";
    auto s = [](bool open) { return std::string(open ? "1" : "0"); };
    const bool anyOpen = fData->ConComOld.IsConnected() || fData->ConComNew.IsConnected() ||
                         fData->ConIcoOld.IsConnected() || fData->ConIcoNew.IsConnected() ||
                         fData->ConRokOld.IsConnected() || fData->ConRokNew.IsConnected() ||
                         fData->TabOld.Active() || fData->TabNew.Active();
    if (!anyOpen) return "";
    return "POZOR !\r\rConComOld=" + s(fData->ConComOld.IsConnected()) + "  ConComNew=" + s(fData->ConComNew.IsConnected()) +
           "\r" + "ConIcoOld=" + s(fData->ConIcoOld.IsConnected()) + "  ConIcoNew=" + s(fData->ConIcoNew.IsConnected()) +
           "\r" + "ConRokOld=" + s(fData->ConRokOld.IsConnected()) + "  ConRokNew=" + s(fData->ConRokNew.IsConnected()) +
           "\r" + "TabOld=" + s(fData->TabOld.Active()) + "  TabNew=" + s(fData->TabNew.Active());
}

// The first activation starts the run. A later one counts when the focus comes from another
// window of this program; a return from one of our own message boxes or from another program
// does not (else the message box of a later activation would call itself up again). Where the
// focus was is noted when it goes there: a message box is gone by the time the focus returns.
void TfProcess::focusWindowChanged(QWindow* now) {
    const bool fromOtherWindowOfOurs = focusInOtherWindow_;
    focusInOtherWindow_ = now && now != windowHandle() && !isOwnMessageBox(now);
    if (!now || now != windowHandle() || !isVisible()) return;
    if (activatedOnce_ && !fromOtherWindowOfOurs) return;
    activatedOnce_ = true;
    // Queued: the handler may show a modal message box.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}
