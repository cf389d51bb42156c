#include "gui/ProcessWindowBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiDialogs.h"
#include "gui/GuiFonts.h"
#include "gui/LabelRepaint.h"
#include "gui/WindowDecorations.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

namespace gui {

namespace {
constexpr int kClientHeight = 89;
constexpr int kMargin = 11;   // left and right edge of the labels
constexpr int kLabelGap = 8;  // between the step and the error count
const char* const kWorking = "  Pracujem ! Čakajte na dokončenie procesu ...";

bool isOwnMessageBox(const QObject* o) { return o && o->property(kMessageBoxProperty).toBool(); }

bool isOwnMessageBox(QWindow* w) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == w) return isOwnMessageBox(top);
    }
    return false;
}
}  // namespace

TProcessWindowBase::TProcessWindowBase(int clientWidth, QWidget* parent) : QDialog(parent) {
    // A tool window whose caption bar has no buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(windowFont());
    setFixedSize(clientWidth, kClientHeight);
    setModal(true);

    stepCaption_ = "Proces ...";
    LabProcess = new QLabel(QString::fromStdString(stepCaption_), this);
    LabProcess->setTextFormat(Qt::PlainText);  // a folder's name is shown as it is, never as markup
    LabErrors = new QLabel(QStringLiteral("Počet chýb:"), this);
    LabErrors->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layOutStepLabels();
    showStepCaption(false);
    Gauge = new TGauge(this);
    Gauge->setGeometry(11, 26, clientWidth - 21, 25);
    StatusBar = new QLabel(QString::fromUtf8(kWorking), this);
    StatusBar->setGeometry(0, kClientHeight - 19, clientWidth, 19);
    StatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    LabProcess->setAccessibleDescription(QStringLiteral("Práve vykonávaný krok"));
    LabErrors->setAccessibleDescription(QStringLiteral("Počet chýb od začiatku procesu"));
    StatusBar->setAccessibleDescription(QStringLiteral("Stav"));
    EditUkoncit2 = new TCloseFlag(this);
    connect(EditUkoncit2, &QLineEdit::textChanged, this, [this] { EditUkoncit2Change(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) { focusWindowChanged(w); });
    qApp->installEventFilter(this);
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

void TProcessWindowBase::layOutStepLabels() {
    const int right = width() - kMargin;
    const int errorsWidth = LabErrors->fontMetrics().horizontalAdvance(LabErrors->text()) + 2;
    LabErrors->setGeometry(right - errorsWidth, 6, errorsWidth, 16);
    const int stepWidth = std::max(0, LabErrors->x() - kLabelGap - kMargin);
    // Of a fixed size, so that a new step (a new text) asks no layout of the window.
    LabProcess->setFixedSize(stepWidth, 16);
    LabProcess->move(kMargin, 6);
    laidOutErrorsText_ = LabErrors->text();
    laidOutErrorsFont_ = LabErrors->font();
}

void TProcessWindowBase::showStepCaption(bool drawNow) {
    const QString caption = QString::fromStdString(stepCaption_);
    const QString shown = LabProcess->fontMetrics().elidedText(caption, Qt::ElideMiddle, LabProcess->width());
    if (drawNow) setTextAndRepaintChange(LabProcess, shown);
    else LabProcess->setText(shown);
    LabProcess->setToolTip(caption);
}

void TProcessWindowBase::showStep(const std::string& caption, int errors) {
    stepCaption_ = caption;
    const QString errorsText = QStringLiteral("Počet chýb: ") + QString::number(errors);
    // The count is drawn again only when it shows something new (the usual step has no new
    // error); the caption is new with every step.
    bool errorsChanged = LabErrors->text() != errorsText;
    if (errors > 0 && !errorsRed_) {
        errorsRed_ = true;
        errorsChanged = true;
        LabErrors->setFont(boldWindowFont(LabErrors->font()));
        QPalette p = LabErrors->palette();
        p.setColor(QPalette::WindowText, QColor(255, 0, 0));
        LabErrors->setPalette(p);
    }
    LabErrors->setText(errorsText);
    // The labels' places follow the count's width: measured again only when its text or font
    // changed.
    if (LabErrors->text() != laidOutErrorsText_ || LabErrors->font() != laidOutErrorsFont_) layOutStepLabels();
    showStepCaption(true);
    if (errorsChanged) LabErrors->repaint();
}

void TProcessWindowBase::setGaugeMaximum(int maximum) { Gauge->setMaxValue(maximum); }

void TProcessWindowBase::showProgress(int progress) {
    if (Gauge->setProgress(progress)) Gauge->repaint();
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
    // The flags ask for a caption without buttons; the window manager is told so once the
    // window is mapped, where Qt has written the hints of its flags.
    QTimer::singleShot(0, this, [this] { askForCaptionOnly(this); });
    FormShow();
    activateWindow();
    // Where the window system reports no change of focus (offscreen), the first activation is
    // made here, so that a run always starts.
    QTimer::singleShot(0, this, [this] {
        if (!activatedOnce_) activate();
    });
    QTimer::singleShot(0, this, [this] { EditUkoncit2Change(); });
}

// Queued: the handler may show a modal message box.
void TProcessWindowBase::activate() {
    activatedOnce_ = true;
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !EditUkoncit2->CloseRequested()) FormActivate();
    });
}

// The window becomes active: the first time, and later when the focus comes back from another
// window of this program. A return from one of our message boxes is told by the box's closing
// (below), which every platform reports, where the focus is not (offscreen). Where the focus
// was is noted when it goes there: a message box is gone by the time the focus returns.
void TProcessWindowBase::focusWindowChanged(QWindow* now) {
    const bool fromOtherWindowOfOurs = focusInOtherWindow_;
    focusInOtherWindow_ = now && now != windowHandle() && !isOwnMessageBox(now);
    if (!now || now != windowHandle() || !isVisible()) return;
    // The first focus is the first activation, unless the show already made it.
    const bool firstFocus = !hadFocus_;
    hadFocus_ = true;
    if (firstFocus ? activatedOnce_ : !fromOtherWindowOfOurs) return;
    activate();
}

// A message box of ours that closes during the run, such as an alert of the worker, gives the
// focus back to this modal window: that is a reactivation. The box that tells that the run
// goes on is none, else it would call itself up again for ever.
bool TProcessWindowBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
        isOwnMessageBox(watched) && !runningMessageOpen_ && activatedOnce_ && isVisible()) {
        activate();
    }
    return QDialog::eventFilter(watched, event);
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
