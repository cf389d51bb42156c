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
constexpr int kClientWidth = 394;
constexpr int kClientHeight = 89;
const char* const kWorking = "  Pracujem ! Čakajte na dokončenie procesu ...";

}  // namespace

TfProcess::TfProcess(QWidget* parent) : QDialog(parent) {
    // A tool window whose caption bar has no buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(gui::windowFont());
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    LabProcess = new QLabel(QStringLiteral("Proces ..."), this);
    LabProcess->setGeometry(11, 6, 260, 16);
    LabErrors = new QLabel(QStringLiteral("Počet chýb:"), this);
    LabErrors->setGeometry(244, 6, 140, 16);
    LabErrors->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge = new gui::TGauge(this);
    Gauge->setGeometry(11, 26, 373, 25);
    StatusBar = new QLabel(QString::fromUtf8(kWorking), this);
    StatusBar->setGeometry(0, kClientHeight - 19, kClientWidth, 19);
    StatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EditUkoncit2 = new gui::TCloseFlag(this);
    connect(EditUkoncit2, &QLineEdit::textChanged, this, [this] { EditUkoncit2Change(); });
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
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfProcess::FormActivate() {
    StatusBar->setText(QString::fromUtf8(kWorking));
    StatusBar->repaint();
    Reindexacia();
}

void TfProcess::Reindexacia() {
    if (xSpustene) {
        if (runningMessageOpen_) return;  // already on screen
        runningMessageOpen_ = true;
        plat::showPlainMessage("Operácia je spustená!");
        runningMessageOpen_ = false;
        return;
    }
    if (hadRun_) return;  // one worker per window
    hadRun_ = true;
    xSpustene = true;
    try {
        startWorker();
    } catch (const std::exception& e) {
        xSpustene = false;
        plat::showMessage(plat::DialogKind::Error, e.what());
        xNeuspesne = 1;
        EditUkoncit2->RequestClose();
    }
}

void TfProcess::startWorker() {
    auto* worker = new TVlakno(this);
    worker->vListBox = xListBox;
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
        !runningMessageOpen_ && activatedOnce_ && isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !EditUkoncit2->CloseRequested()) FormActivate();
        });
    }
    return QDialog::eventFilter(watched, event);
}

void TfProcess::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
    activateWindow();
    // Where the window system reports no change of focus (offscreen), the first activation is
    // made here, so that a run always starts.
    QTimer::singleShot(0, this, [this] {
        if (!activatedOnce_) {
            activatedOnce_ = true;
            FormActivate();
        }
    });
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
