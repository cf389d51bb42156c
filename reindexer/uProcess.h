#pragma once
// The process window of a reindex run: a small modal tool window that starts the worker on its
// first activation and shows the current step, the error count and the progress until the
// worker empties its close flag. GUI thread only; the worker reaches it through TVlaknoView,
// whose calls the hand-over carries to the GUI thread.
#include <functional>
#include <string>

#include "gui/ProcessWindowBase.h"
#include "reindexer/uVlakno.h"

namespace reindexer {

class TfProcess : public gui::TProcessWindow<TVlaknoView> {
public:
    explicit TfProcess(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow() override;
    void Reindexacia();

    // Tests replace the body of the worker's thread with their own; it must end with
    // DoEditUkoncit2 as Execute does. Empty: TVlakno::Execute.
    static std::function<void(TVlakno&)> WorkerBodyForTests;

protected:
    void startRun() override { Reindexacia(); }
    std::string openDataReport() const override;
};

extern TfProcess* fProcess;

// The diagnostics text shown when the window closes while the data module is still in use;
// empty when the connection is closed and the table too.
std::string fOpenDataReport();

}  // namespace reindexer
