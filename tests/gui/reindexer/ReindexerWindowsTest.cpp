// The application object of the window tests: offscreen unless a platform is chosen, with the
// Qt hand-over, so that a worker's calls reach the windows as in the program.
#include "ReindexerWindowsTest.h"

#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "gui/GuiHandOver.h"
#include "platform/Dialogs.h"
#include "reindexer/uData.h"
#include "reindexer/uRunParams.h"
#include "uFunkcie.h"
#include "uMain.h"
#include "uProcess.h"

using namespace reindexer;

// A failed check ends its function early: what it pointed the shared run values at must not
// outlive it.
void ReindexerWindowsTest::cleanup() {
    TfProcess::WorkerBodyForTests = nullptr;
    xListBox = nullptr;
    fData = nullptr;
    fUctoIndexMain = nullptr;
    AcceptCopyDef = false;
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("UCTO_DIALOGS");
    QApplication app(argc, argv);
    plat::setApplicationTitle("Účtovníctvo - Reindexácia");
    gui::installHandOver();
    ReindexerWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}
