// The reinstaller: one copy per user, the main window, the data module, the message loop.
// Exit status: 0 after a run without errors, 1 after a run with errors, 2 when no run took place.
#include "gui/ProgramMain.h"
#include "reinstaller/uData.h"
#include "uMain.h"

using namespace reinstaller;

int main(int argc, char* argv[]) {
    return gui::runProgram(argc, argv, {QStringLiteral("TfUctoReinMain"), "Quarn-Ucto-Rein", "Účtovníctvo - Reinstal"},
                           fUctoReinMain, fData);
}
