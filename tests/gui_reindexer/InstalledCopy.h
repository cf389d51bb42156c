#pragma once
// Running a window test inside an installation of its own.
//
// The programs find their installation by their own place: <drive>\QUARN\MIRTEK of the drive
// their executable lies on. A test of the main window's creation therefore runs in a copy of
// this test program placed in <dir>/QUARN/MIRTEK (dir being drive C: and the working
// directory), which runs just the current test and exits; the test passes when the copy does.
#include <string>

#include "kit/TestDir.h"

namespace reixgui {

// True inside the copy.
bool inInstalledCopy();
// Runs the current test in a copy of this program inside dir; output receives what it printed.
bool runInInstalledCopy(const testkit::TestDir& dir, std::string& output);

}  // namespace reixgui
