#pragma once
// Running a test inside an installation of its own.
//
// The programs find their installation by their own place: <drive>\QUARN\MIRTEK of the drive
// their executable lies on. So a test of a main window runs in a copy of the test program placed
// in <dir>/QUARN/MIRTEK (dir being drive C: and the working directory), which runs just that test
// and exits; the test passes when the copy does. The window tests (QtTest, tests/gui) use this.
#include <string>
#include <vector>

#include "kit/Process.h"
#include "kit/TestDir.h"

namespace testkit {

// True inside the copy.
bool inInstalledCopy();
// Runs this test program again as a copy inside dir with `args` (those that pick the one test),
// its standard output and error together in the result's stderrText.
e2e::RunResult runInInstalledCopy(const TestDir& dir, const std::vector<std::string>& args);

}  // namespace testkit
