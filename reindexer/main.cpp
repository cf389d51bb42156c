// The reindexer: one copy per user, the main window, the data module, the message loop.
// Exit status: 0 after a run without errors, 1 after a run with errors, 2 when no run took place.
// A non-empty first argument starts the run at once; the argument "complete" makes that run a
// complete reindex, as the ticked check box does.
#include <QApplication>
#include <QCheckBox>
#include <cstring>
#include <memory>

#include "core/uData.h"
#include "gui/GuiApplication.h"
#include "gui/SingleInstance.h"
#include "uMain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool autoStart = argc > 1 && argv[1][0] != '\0';

    const QString windowClass = QStringLiteral("TfUctoIndexMain");
    if (gui::activateRunningInstance(windowClass)) return 2;
    gui::TNamedMutex mutex("Quarn-Ucto-Index");
    if (!mutex.acquired()) return 2;

    gui::initApplication("Účtovníctvo - Reindexácia");
    auto mainWindow = std::make_unique<TfUctoIndexMain>(autoStart);
    fUctoIndexMain = mainWindow.get();
    if (autoStart && std::strcmp(argv[1], "complete") == 0) mainWindow->fComplet->setChecked(true);
    new gui::TInstanceListener(windowClass, mainWindow.get());  // owned by the window
    auto data = std::make_unique<TfData>();
    fData = data.get();

    mainWindow->show();
    app.exec();
    const int status = mainWindow->ExitStatus();
    fData = nullptr;
    fUctoIndexMain = nullptr;
    return status;
}
