#pragma once
// The entry point of our maintenance programs: one copy per user and installation (a second
// start brings the first one's window to the front, says so on standard error and ends), the
// application set-up, the main window and the data module, the message loop. The program's exit status is its main window's ExitStatus;
// 2 when another copy runs.
#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "gui/GuiApplication.h"
#include "gui/SingleInstance.h"

namespace gui {

struct TProgramIdentity {
    QString windowClass;    // by which a second copy finds the first one's window
    std::string mutexName;  // the per-user lock of the program
    std::string title;      // the application title
};

// MainWindow is built from the auto-start flag (a non-empty first argument); prepare, when set,
// adjusts it before it is shown (argc and argv then hold what the application object left of
// the arguments). The two globals point at the window and the data module while
// the message loop runs.
template <class MainWindow, class DataModule>
int runProgram(int& argc, char* argv[], const TProgramIdentity& identity, MainWindow*& mainWindowGlobal,
               DataModule*& dataGlobal, const std::function<void(MainWindow&)>& prepare = {}) {
    QApplication app(argc, argv);
    const bool autoStart = argc > 1 && argv[1][0] != '\0';

    if (activateRunningInstance(identity.windowClass)) {
        noteAnotherCopyRuns(identity.title, true);
        return 2;
    }
    TNamedMutex mutex(identity.mutexName);
    if (mutex.state() == TNamedMutex::State::HeldElsewhere) {
        noteAnotherCopyRuns(identity.title, false);
        return 2;
    }
    if (mutex.state() == TNamedMutex::State::Unavailable) noteUnguarded(identity.title);

    initApplication(identity.title);
    auto mainWindow = std::make_unique<MainWindow>(autoStart);
    mainWindowGlobal = mainWindow.get();
    if (prepare) prepare(*mainWindow);
    new TInstanceListener(identity.windowClass, mainWindow.get());  // owned by the window
    auto data = std::make_unique<DataModule>();
    dataGlobal = data.get();

    mainWindow->show();
    app.exec();
    const int status = mainWindow->ExitStatus();
    dataGlobal = nullptr;
    mainWindowGlobal = nullptr;
    return status;
}

}  // namespace gui
