/*
 * Lays out a main window around a protocol list and steers its start, runs and closing. buildFrame
 * must come first, because the other steps use the widgets it creates. The first show either
 * queues Start, for an automatic run, or brings the window to its design size. Closing on request
 * goes through EditUkoncit: requestClose marks it, and EditUkoncitChange, reached from its text
 * change and from tests queued after a show or a paint, closes the window. ExitStatus then reports
 * what noteRun last recorded.
 */
#include "gui/MainWindowBase.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <vector>

#include "gui/CloseFlag.h"
#include "gui/GuiFonts.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

namespace gui {

namespace {
constexpr int kDesignWidth = 509;
constexpr int kDesignHeight = 487;

QFrame* panel(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::NoFrame);
    return f;
}
}  // namespace

TMainWindowBase::TMainWindowBase(bool AutoStart, QWidget* parent) : QWidget(parent), autoStart_(AutoStart) {}

// fillTop runs when PanelTop exists but LabProt does not, so the callback can put its own widgets
// into the panel and must not touch the label, the list or the buttons.
void TMainWindowBase::buildFrame(const TMainWindowDesign& design, const std::function<void()>& fillTop) {
    logFile_ = design.logFile;
    setFont(windowFont());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    PanelTop = panel(this);
    PanelTop->setFixedHeight(73);
    fillTop();
    LabProt = new QLabel(QStringLiteral("  Protokol"), PanelTop);
    // The label ends exactly at the panel's lower edge (52 + 21 = 73). Its width here is only a
    // first value; eventFilter adjusts it whenever the panel is resized.
    LabProt->setGeometry(10, 52, kDesignWidth - 20, 21);
    LabProt->setAutoFillBackground(true);
    QPalette grey = LabProt->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    grey.setColor(QPalette::WindowText, Qt::black);
    LabProt->setPalette(grey);
    // Installed only once LabProt exists, because eventFilter uses the label on each resize of the
    // panel.
    PanelTop->installEventFilter(this);
    EditUkoncit = new TCloseFlag(PanelTop);
    outer->addWidget(PanelTop);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    PanelLeft = panel(this);
    PanelLeft->setFixedWidth(10);
    PanelRight = panel(this);
    PanelRight->setFixedWidth(10);
    ListBox = new TProtocolListBox(design.lineStyle, this);
    ListBox->LogFile = design.logFile;
    middle->addWidget(PanelLeft);
    middle->addWidget(ListBox, 1);
    middle->addWidget(PanelRight);
    // Only this row stretches. At the design height the list gets 487 - 73 - 19 = 395 pixels less
    // design.bottomHeight.
    outer->addLayout(middle, 1);

    PanelBottom = panel(this);
    PanelBottom->setFixedHeight(design.bottomHeight);
    auto* buttons = new QHBoxLayout(PanelBottom);
    buttons->setContentsMargins(10, 12, 10, 12);
    bbStart = new QPushButton(design.startCaption, PanelBottom);
    bbKoniec = new QPushButton(QStringLiteral("Koniec"), PanelBottom);
    bbStart->setMinimumWidth(150);
    bbKoniec->setMinimumWidth(90);
    buttons->addWidget(bbStart);
    buttons->addStretch(1);
    buttons->addWidget(bbKoniec);
    outer->addWidget(PanelBottom);

    StatusBar = new QLabel(this);
    StatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar->setFixedHeight(19);
    outer->addWidget(StatusBar);

    LabProt->setAccessibleDescription(QStringLiteral("Protokol posledného spracovania"));
    bbStart->setAccessibleDescription(QStringLiteral("Spustí spracovanie údajov"));
    bbKoniec->setAccessibleDescription(QStringLiteral("Ukončí program"));
    StatusBar->setAccessibleDescription(QStringLiteral("Verzia programu"));
    connect(EditUkoncit, &QLineEdit::textChanged, this, [this] { EditUkoncitChange(); });
    connect(bbStart, &QPushButton::clicked, this, [this] { bbStartClick(); });
    connect(bbKoniec, &QPushButton::clicked, this, [this] { bbKoniecClick(); });
    // A plain QWidget does not close on Esc by itself, as a QDialog would, so the key is tied to
    // the same handler as the Koniec button.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { bbKoniecClick(); });
}

// Keeps the design size in FormWidth and FormHeight before shrinking the window; restoreDesignSize
// reads it from there.
void TMainWindowBase::startHidden() {
    FormHeight = kDesignHeight;
    FormWidth = kDesignWidth;
    setMinimumSize(1, 1);  // else the layout would refuse the 1 x 1 start
    resize(1, 1);
}

void TMainWindowBase::requestClose() { EditUkoncit->RequestClose(); }

// Fills the list from the log file. If the file is missing or cannot be loaded, the list stays as
// it is and no message is shown here.
void TMainWindowBase::loadPreviousLog() {
    if (!plat::fileExists(logFile_)) return;
    std::vector<std::string> lines;
    if (!fLoadLog(logFile_, lines)) return;
    for (const std::string& l : lines) ListBox->Append(l);
}

void TMainWindowBase::restoreDesignSize() {
    // The client area is centred on the desktop, whether the window manager has framed the
    // window yet (a restore after an automatic run) or not (an interactive start).
    QRect client(QPoint(0, 0), QSize(FormWidth, FormHeight));
    if (QScreen* s = screen()) client.moveCenter(s->availableGeometry().center());
    else client.moveTopLeft(geometry().topLeft());
    setGeometry(client);
    // The list keeps its last line, the current one after a run, in view at the new size.
    if (ListBox->Count() > 0 && ListBox->currentRow() == ListBox->Count() - 1) ListBox->ShowLast();
    // Paints at once instead of waiting for the event loop, so the restored window is drawn even
    // if the caller goes on working.
    repaint();
}

void TMainWindowBase::FormShow() {
    if (EditUkoncit->CloseRequested()) return;  // the first paint closes the window
    if (autoStart_) {
        // Queued, so that the window is on screen (at 1 x 1) before the run's modal window.
        QTimer::singleShot(0, this, [this] { runGuarded([this] { Start(); }); });
    } else {
        restoreDesignSize();
    }
}

// The event is only observed and still reaches the panel. The lower bound of 0 matters at the 1 x
// 1 start, where the panel's width less 20 would be negative.
bool TMainWindowBase::eventFilter(QObject* watched, QEvent* e) {
    // The list lies between two margin panels of 10 pixels.
    if (watched == PanelTop && e->type() == QEvent::Resize)
        LabProt->setGeometry(10, LabProt->y(), std::max(0, PanelTop->width() - 20), LabProt->height());
    return QWidget::eventFilter(watched, e);
}

void TMainWindowBase::EditUkoncitChange() {
    if (EditUkoncit->CloseRequested()) close();
}

void TMainWindowBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Without this test each of them would run FormShow again and could start another
    // automatic run.
    if (e->spontaneous()) return;
    FormShow();
    // Catches a close requested before the window was shown, for which FormShow returns early. It
    // is queued so that the show event finishes first.
    QTimer::singleShot(0, this, [this] { EditUkoncitChange(); });
}

void TMainWindowBase::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    // Closing from inside a paint is not allowed; the test is carried out right after it.
    if (EditUkoncit->CloseRequested()) QTimer::singleShot(0, this, [this] { EditUkoncitChange(); });
}

void TMainWindowBase::bbStartClick() {
    runGuarded([this] { Start(); });
}

void TMainWindowBase::bbKoniecClick() { close(); }

// Keeps exceptions from escaping into Qt's event loop, which does not support them. The early
// return means the lines after the handlers are reached only on failure: an automatic run then
// requests the close, while an interactive window stays open for another try. After a success,
// closing is left to the handler.
void TMainWindowBase::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        plat::showMessage(plat::DialogKind::Error, e.what());
    } catch (...) {
        plat::showMessage(plat::DialogKind::Error, "Neznáma chyba !");
    }
    if (autoStart_) requestClose();
}

namespace {

// The in-use question (or why the file cannot be written); true when the user wants to try again.
bool askRetryWhileInUse(const std::string& question = fInUseQuestion()) {
    const plat::DialogButton answer =
        plat::showMessage(plat::DialogKind::Warning, question, plat::btnAbort | plat::btnRetry);
    // Anything but Retry counts as giving up, including a dialog closed without a choice.
    if (answer != plat::btnRetry) return false;
    plat::sleepMilliseconds(500);
    return true;
}

}  // namespace

// Asks for the reason anew on each pass, so the dialog shows the current one; an empty text means
// the file is free. A file in use at two tests and free at the third costs two dialogs and gives
// true. On false the caller must not run.
bool TMainWindowBase::waitWhileInUse(const std::string& file) {
    for (std::string question = fFileInUseText(file); !question.empty(); question = fFileInUseText(file)) {
        if (!askRetryWhileInUse(question)) {
            // Nothing is run; an auto-started program does not stay behind as an unseen
            // 1 x 1 window.
            if (autoStart_) requestClose();
            return false;
        }
    }
    return true;
}

// Asks again as long as the result is Busy. The lock object is a member, so it outlives this call
// and stays with the window.
bool TMainWindowBase::takeRunLock(const std::string& dataDirectory) {
    while (runLock_.tryAcquire(dataDirectory) == plat::DataDirectoryLock::Result::Busy) {
        if (!askRetryWhileInUse()) {
            if (autoStart_) requestClose();
            return false;
        }
    }
    return true;
}

void TMainWindowBase::removeLeftovers(const std::string& dataDirectory, const std::string& writtenTree) {
    plat::removeLeftoverTemporaries(dataDirectory, false);
    plat::removeLeftoverTemporaries(writtenTree, true);
    // The log's directory is handled separately, with the log's own file name passed along, since
    // logFile_ need not lie in either of the other two places.
    plat::removeLeftoverTemporaries(plat::winDirName(logFile_), false, plat::winFileName(logFile_));
}

// Each call replaces the count of the run before, so earlier errors are not added up.
void TMainWindowBase::noteRun(int errors) {
    ranOnce_ = true;
    lastErrors_ = errors;
}

// Gives 2 when no run was noted, 1 when the last one had errors and 0 otherwise; a run with 3
// errors followed by one with none gives 0.
int TMainWindowBase::ExitStatus() const {
    if (!ranOnce_) return 2;
    return lastErrors_ != 0 ? 1 : 0;
}

}  // namespace gui
