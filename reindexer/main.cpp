// The reindexer: one copy per user, the main window, the data module, the message loop.
// Exit status: 0 after a run without errors, 1 after a run with errors, 2 when no run took place.
// A non-empty first argument starts the run at once; the argument "complete" makes that run a
// complete reindex, as the ticked check box does.
#include <QCheckBox>
#include <cstring>
#include <iostream>

#include "RunJournal.h"
#include "gui/ProgramMain.h"
#include "gui/ProgramStart.h"
#include "platform/Dialogs.h"
#include "reindexer/uConst.h"
#include "reindexer/uData.h"
#include "reindexer/uRunParams.h"
#include "uMain.h"

using namespace reindexer;

namespace {

const gui::TProgramUsage kUsage{
    "reindexer", "Rebuilds the indexes of the tables of data version 1.5 (UCTO-D15).",
    "  (none)         show the main window; the run starts with its button\n"
    "  auto           run a partial reindex at once (only tables indexed under another collation)\n"
    "  complete       run a complete reindex at once (every table)\n"
    "                 in auto-start mode the program closes after a run without errors\n"};

}  // namespace

int main(int argc, char* argv[]) {
    if (const auto status = gui::startProgram(argc, argv, kUsage, std::cout, std::cerr)) return *status;
    const int status = gui::runProgram<TfUctoIndexMain, TfData>(
        argc, argv, {QStringLiteral("TfUctoIndexMain"), "Quarn-Ucto-Index", "Účtovníctvo - Reindexácia"},
        fUctoIndexMain, fData, [&argc, argv](TfUctoIndexMain& window) {
            if (window.AutoStart() && argc > 1 && std::strcmp(argv[1], "complete") == 0)
                window.fComplet->setChecked(true);
        });
    if (plat::unattendedDialogs())
        pJournalRun(fGatherRun(cProjekt, status, xNeuspesne, std::string(cProjekt) + ".log", fLineStyleIndex));
    return status;
}
