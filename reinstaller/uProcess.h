#pragma once
// The process window of a reinstallation: a small modal tool window that starts the worker on
// its first activation and shows the current step, the error count and the progress until the
// worker empties its close flag. GUI thread only; the worker reaches it through TVlaknoView,
// whose calls the hand-over carries to the GUI thread.
#include <functional>
#include <string>

#include "gui/ProcessWindowBase.h"
#include "reinstaller/uVlakno.h"

namespace reinstaller {

class TfProcess : public gui::TProcessWindow<TVlaknoView> {
public:
    explicit TfProcess(QWidget* parent = nullptr);

    std::string xvOld, xvNew;

    void FormCreate();
    void FormShow() override;
    void Reinstal();

    // Tests replace the body of the worker's thread (the worker's frame and plan) with their
    // own; it must end with DoEditUkoncit2 as the frame does. Empty: TVlakno::Execute.
    static std::function<void(TVlakno&)> WorkerBodyForTests;

protected:
    void startRun() override { Reinstal(); }
    std::string openDataReport() const override;
};

extern TfProcess* fProcess;

// The text of the diagnostics box that lists the data module's open tables and connections;
// empty when all are closed.
std::string fOpenDataReport();

}  // namespace reinstaller
