// The application object of the window tests: offscreen unless a platform is chosen, with the
// Qt hand-over, so that a worker's calls reach the windows as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "gui/GuiHandOver.h"
#include "platform/Dialogs.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("UCTO_DIALOGS");
    QApplication app(argc, argv);
    plat::setApplicationTitle("Účtovníctvo - Reindexácia");
    gui::installHandOver();
    return RUN_ALL_TESTS();
}
