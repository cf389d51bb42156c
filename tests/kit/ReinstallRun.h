#pragma once
// A whole reinstallation of an installation as the main window starts one, without windows: the
// run values, the organisation list (the reinstaller's own), the protocol, the data module and
// the reinstaller's worker. The tests and the benchmarks run the reinstaller through this one
// set-up, so that they all run the same thing.
#include <string>

#include "ProtocolList.h"
#include "reinstaller/uData.h"

namespace testkit {

class ReinstallRun {
public:
    // installationWin: the folder holding DEFA; dataWin: the data directory (PathDat) holding the
    // old and the new data version. The protocol's lines go to `protocol`.
    ReinstallRun(const std::string& installationWin, const std::string& dataWin, TMemoryProtocol& protocol);
    ~ReinstallRun();  // the worker's globals point at nothing of this run any more
    ReinstallRun(const ReinstallRun&) = delete;
    ReinstallRun& operator=(const ReinstallRun&) = delete;

    // Runs the whole plan on this thread; answers the error count.
    int execute();

private:
    reinstaller::TfData data_;
};

}  // namespace testkit
