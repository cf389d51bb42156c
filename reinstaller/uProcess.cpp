#include "uProcess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <thread>

#include "core/uData.h"
#include "core/uRunParams.h"
#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiDialogs.h"
#include "gui/GuiFonts.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

TfProcess* fProcess = nullptr;
std::function<void(TVlakno&)> TfProcess::WorkerBodyForTests;

namespace {
constexpr int kClientWidth = 384;
constexpr int kClientHeight = 89;
const char* const kWorking = "  Pracujem ! Čakajte na dokončenie procesu ...";

bool isOwnMessageBox(QWindow* w) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == w) return top->property(gui::kMessageBoxProperty).toBool();
    }
    return false;
}
}  // namespace

TfProcess::TfProcess(QWidget* parent) : QDialog(parent) {
    // A tool window whose caption bar has no buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(gui::windowFont());
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    LabProcess = new QLabel(QStringLiteral("Proces ..."), this);
    LabProcess->setGeometry(11, 6, 250, 16);
    LabErrors = new QLabel(QStringLiteral("Počet chýb:"), this);
    LabErrors->setGeometry(234, 6, 140, 16);
    LabErrors->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge = new gui::TGauge(this);
    Gauge->setGeometry(11, 26, 363, 25);
    StatusBar = new QLabel(QString::fromUtf8(kWorking), this);
    StatusBar->setGeometry(0, kClientHeight - 19, kClientWidth, 19);
    StatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EditUkoncit2 = new gui::TCloseFlag(this);
    connect(EditUkoncit2, &QLineEdit::textChanged, this, [this] { EditUkoncit2Change(); });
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
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfProcess::FormActivate() {
    StatusBar->setText(QString::fromUtf8(kWorking));
    StatusBar->repaint();
    Reinstal();
}

void TfProcess::Reinstal() {
    if (xSpustene) {
        plat::showPlainMessage("Operácia je spustená!");
        return;
    }
    if (hadRun_) return;  // one worker per window
    hadRun_ = true;
    xSpustene = true;
    try {
        startWorker();
    } catch (const std::exception& e) {
        xSpustene = false;
        plat::showMessage(plat::DialogKind::Error, std::string("POZOR ! Chyba pri reinštalácii !!!\r\r") + e.what());
        xNeuspesne = 1;
        EditUkoncit2->RequestClose();
    }
}

void TfProcess::startWorker() {
    auto* worker = new TVlakno(this);
    std::function<void(TVlakno&)> body = WorkerBodyForTests;
    try {
        // The worker releases itself when its run ends; nobody waits for it.
        std::thread([worker, body] {
            if (body) body(*worker);
            else worker->Execute();
            delete worker;
        }).detach();
    } catch (...) {
        delete worker;
        throw;
    }
}

void TfProcess::ShowLabel(const std::string& caption, int errors) {
    LabProcess->setText(QString::fromStdString(caption));
    LabProcess->repaint();
    if (errors > 0 && !errorsRed_) {
        errorsRed_ = true;
        QFont f = LabErrors->font();
        f.setBold(true);
        LabErrors->setFont(f);
        QPalette p = LabErrors->palette();
        p.setColor(QPalette::WindowText, QColor(255, 0, 0));
        LabErrors->setPalette(p);
    }
    LabErrors->setText(QStringLiteral("Počet chýb: ") + QString::number(errors));
    LabErrors->repaint();
}

void TfProcess::SetGaugeMax(int maximum) { Gauge->setMaxValue(maximum); }

void TfProcess::ShowGauge(int progress) {
    Gauge->setProgress(progress);
    Gauge->repaint();
}

void TfProcess::CloseWindow() { EditUkoncit2->RequestClose(); }

void TfProcess::EditUkoncit2Change() {
    if (EditUkoncit2->CloseRequested() && isVisible()) {
        FormClose();
        done(QDialog::Accepted);
    }
}

void TfProcess::FormClose() {
    if (!plat::isDebuggerAttached()) return;
    const std::string report = fOpenDataReport();
    if (!report.empty()) plat::showPlainMessage(report);
}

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

void TfProcess::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
    activateWindow();
    QTimer::singleShot(0, this, [this] { EditUkoncit2Change(); });
}

void TfProcess::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (EditUkoncit2->CloseRequested()) QTimer::singleShot(0, this, [this] { EditUkoncit2Change(); });
}

// Close requests that do not come through the close flag (the window system, Esc) are
// ignored: the worker still uses the window.
void TfProcess::closeEvent(QCloseEvent* e) {
    if (EditUkoncit2->CloseRequested()) QDialog::closeEvent(e);
    else e->ignore();
}

void TfProcess::reject() {
    if (EditUkoncit2->CloseRequested()) QDialog::reject();
}
