// The reinstaller: one copy per user, the main window, the data module, the message loop.
// Exit status: 0 after a run without errors, 1 after a run with errors, 2 when no run took place.
#include <iostream>

#include "RunJournal.h"
#include "gui/ProgramMain.h"
#include "gui/ProgramStart.h"
#include "platform/Dialogs.h"
#include "reinstaller/uConst.h"
#include "reinstaller/uData.h"
#include "reinstaller/uRunParams.h"
#include "uMain.h"

using namespace reinstaller;

namespace {

const gui::TProgramUsage kUsage{
    "reinstaller", "Moves the accounting data of data version 1.4 (UCTO-D14) into a new data version 1.5 (UCTO-D15).",
    "  (none)         show the main window; the run starts with its button\n"
    "  auto           run at once (auto-start mode); close after a run without errors\n"};

}  // namespace

int main(int argc, char* argv[]) {
    if (const auto status = gui::startProgram(argc, argv, kUsage, std::cout, std::cerr)) return *status;
    const int status =
        gui::runProgram(argc, argv, {QStringLiteral("TfUctoReinMain"), "Quarn-Ucto-Rein", "Účtovníctvo - Reinstal"},
                        fUctoReinMain, fData);
    if (plat::unattendedDialogs())
        pJournalRun(fGatherRun(cProjekt, status, xNeuspesne, std::string(cProjekt) + ".log", fLineStyleRein));
    return status;
}
