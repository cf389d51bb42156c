// The reindexer: one copy per user, the main window, the data module, the message loop.
// Exit status: 0 after a run without errors, 1 after a run with errors, 2 when no run took place.
// A non-empty first argument starts the run at once; the argument "complete" makes that run a
// complete reindex, as the ticked check box does.
#include <QCheckBox>
#include <cstring>

#include "gui/ProgramMain.h"
#include "reindexer/uData.h"
#include "uMain.h"

using namespace reindexer;

int main(int argc, char* argv[]) {
    return gui::runProgram<TfUctoIndexMain, TfData>(
        argc, argv, {QStringLiteral("TfUctoIndexMain"), "Quarn-Ucto-Index", "Účtovníctvo - Reindexácia"},
        fUctoIndexMain, fData, [&argc, argv](TfUctoIndexMain& window) {
            if (window.AutoStart() && argc > 1 && std::strcmp(argv[1], "complete") == 0)
                window.fComplet->setChecked(true);
        });
}
