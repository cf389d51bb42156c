#include "gui/ProcessWindowBase.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiFonts.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

namespace gui {

namespace {
constexpr int kClientHeight = 89;
const char* const kWorking = "  Pracujem ! Čakajte na dokončenie procesu ...";
}  // namespace

TProcessWindowBase::TProcessWindowBase(int clientWidth, QWidget* parent) : QDialog(parent) {
    // A tool window whose caption bar has no buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(windowFont());
    setFixedSize(clientWidth, kClientHeight);
    setModal(true);

    LabProcess = new QLabel(QStringLiteral("Proces ..."), this);
    LabProcess->setGeometry(11, 6, clientWidth - 134, 16);
    LabErrors = new QLabel(QStringLiteral("Počet chýb:"), this);
    LabErrors->setGeometry(clientWidth - 150, 6, 140, 16);
    LabErrors->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge = new TGauge(this);
    Gauge->setGeometry(11, 26, clientWidth - 21, 25);
    StatusBar = new QLabel(QString::fromUtf8(kWorking), this);
    StatusBar->setGeometry(0, kClientHeight - 19, clientWidth, 19);
    StatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EditUkoncit2 = new TCloseFlag(this);
    connect(EditUkoncit2, &QLineEdit::textChanged, this, [this] { EditUkoncit2Change(); });
}

void TProcessWindowBase::centreOnScreen() {
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TProcessWindowBase::FormActivate() {
    StatusBar->setText(QString::fromUtf8(kWorking));
    StatusBar->repaint();
    startRun();
}

bool TProcessWindowBase::mayStartRun(bool running) {
    if (running) {
        if (runningMessageOpen_) return false;  // already on screen
        runningMessageOpen_ = true;
        plat::showPlainMessage("Operácia je spustená!");
        runningMessageOpen_ = false;
        return false;
    }
    if (hadRun_) return false;  // one worker per window
    hadRun_ = true;
    return true;
}

void TProcessWindowBase::showStep(const std::string& caption, int errors) {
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

void TProcessWindowBase::setGaugeMaximum(int maximum) { Gauge->setMaxValue(maximum); }

void TProcessWindowBase::showProgress(int progress) {
    Gauge->setProgress(progress);
    Gauge->repaint();
}

void TProcessWindowBase::requestClose() { EditUkoncit2->RequestClose(); }

void TProcessWindowBase::EditUkoncit2Change() {
    if (EditUkoncit2->CloseRequested() && isVisible()) {
        FormClose();
        done(QDialog::Accepted);
    }
}

void TProcessWindowBase::FormClose() {
    if (!plat::isDebuggerAttached()) return;
    const std::string report = openDataReport();
    if (!report.empty()) plat::showPlainMessage(report);
}

void TProcessWindowBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
    activateWindow();
    afterShowActivated();
    QTimer::singleShot(0, this, [this] { EditUkoncit2Change(); });
}

void TProcessWindowBase::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (EditUkoncit2->CloseRequested()) QTimer::singleShot(0, this, [this] { EditUkoncit2Change(); });
}

// Close requests that do not come through the close flag (the window system, Esc) are
// ignored: the worker still uses the window.
void TProcessWindowBase::closeEvent(QCloseEvent* e) {
    if (EditUkoncit2->CloseRequested()) QDialog::closeEvent(e);
    else e->ignore();
}

void TProcessWindowBase::reject() {
    if (EditUkoncit2->CloseRequested()) QDialog::reject();
}

}  // namespace gui
