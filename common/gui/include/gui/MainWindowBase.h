#pragma once
// What the main windows of our maintenance programs share: the frame (top panel with the
// protocol caption, protocol list, Start and Koniec buttons, status bar), the start at 1 x 1
// and the design size restored on show, closing through the close flag, the automatic start,
// the previous protocol, the guarded handler call, the wait while the data is in use and the
// exit status. Each program adds its own labels, checks, Start and StartKoniec. GUI thread only.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "gui/ProtocolListBox.h"
#include "platform/RunLock.h"

class QFrame;
class QLabel;
class QPushButton;

namespace gui {

class TCloseFlag;

// What differs between the programs' frames.
struct TMainWindowDesign {
    LineStyleFunction lineStyle;  // colouring of the protocol lines
    std::string logFile;          // the protocol file of the program
    int bottomHeight;             // height of the button panel
    QString startCaption;         // caption of bbStart
};

class TMainWindowBase : public QWidget {
public:
    int FormHeight = 0, FormWidth = 0;

    QFrame* PanelTop = nullptr;
    QLabel* LabProt = nullptr;
    TCloseFlag* EditUkoncit = nullptr;
    TProtocolListBox* ListBox = nullptr;
    QFrame* PanelLeft = nullptr;
    QFrame* PanelRight = nullptr;
    QFrame* PanelBottom = nullptr;
    QPushButton* bbStart = nullptr;
    QPushButton* bbKoniec = nullptr;
    QLabel* StatusBar = nullptr;

    void FormShow();
    void EditUkoncitChange();
    void bbStartClick();
    void bbKoniecClick();
    virtual void Start() = 0;

    // The exit status of the program: 0 after a run without errors, 1 after a run with
    // errors, 2 when no run took place.
    int ExitStatus() const;
    bool AutoStart() const { return autoStart_; }

protected:
    // AutoStart: the program was started with a non-empty first argument.
    explicit TMainWindowBase(bool AutoStart, QWidget* parent = nullptr);

    // Builds the frame; fillTop adds the program's own controls to PanelTop before the
    // protocol caption and the close flag (so that the tab order follows the design).
    void buildFrame(const TMainWindowDesign& design, const std::function<void()>& fillTop);
    // The window starts at 1 x 1 (an automatic run shows only its process window) and gets its
    // design size when shown for work.
    void startHidden();
    void requestClose();
    void restoreDesignSize();
    void loadPreviousLog();
    // Shows an error that escapes the handler instead of losing it; an auto-started program
    // then ends instead of staying behind as an unseen 1 x 1 window.
    void runGuarded(const std::function<void()>& handler);
    // Waits while another program holds the file; false when the user gives up (an
    // auto-started program then ends).
    bool waitWhileInUse(const std::string& file);
    // One run at a time per data directory, across users: takes the run lock, asking as
    // waitWhileInUse does while another run holds it; false when the user gives up. The lock
    // is held until releaseRunLock (or the window's end).
    bool takeRunLock(const std::string& dataDirectory);
    void releaseRunLock() { runLock_.release(); }
    // Removes what copies killed halfway left behind (*.~tmpXXXXXX) in the folders a run
    // writes: the data directory itself, the tree a run writes, and the log's folder (only
    // the log's own leftovers there). Call while holding the run lock.
    void removeLeftovers(const std::string& dataDirectory, const std::string& writtenTree);
    // Shows the program's process window modally until its worker closes it; global points at
    // the window meanwhile. setup hands the run's parameters over before the window shows.
    template <class Process>
    void runProcessWindow(Process*& global, const std::function<void(Process&)>& setup) {
        std::unique_ptr<Process> process(new Process(this));
        struct ResetGlobal {
            Process*& global;
            ~ResetGlobal() { global = nullptr; }
        } reset{global};
        global = process.get();
        setup(*process);
        try {
            process->exec();
        } catch (...) {
            // The window is destroyed in any case; the run's error count tells the outcome.
        }
    }
    // Notes the outcome of a finished run for the exit status.
    void noteRun(int errors);

    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // Keeps the "Protokol" caption as wide as the list under it at every size of the window.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::string logFile_;
    plat::DataDirectoryLock runLock_;
    bool autoStart_;
    bool ranOnce_ = false;
    int lastErrors_ = 0;
};

}  // namespace gui
