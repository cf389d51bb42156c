#pragma once
// Running a test inside an installation of its own.
//
// The programs find their installation by their own place: <drive>\QUARN\MIRTEK of the drive
// their executable lies on. So a test of a main window runs in a copy of the test executable
// placed in <dir>\QUARN\MIRTEK of a fresh temporary directory (drive C:, the working directory),
// which runs just that test function and exits; the parent test passes when the copy does.
#include <QString>

namespace guikit {

// True inside the copy.
bool isInstallationChild();
// In the parent: runs the current test function (and data row) in its installation.
// output receives what the copy printed.
bool runInInstallation(QString* output);

}  // namespace guikit

// Put first in a test function that needs its installation.
#define GUIKIT_IN_INSTALLATION()                                                \
    do {                                                                        \
        if (!guikit::isInstallationChild()) {                                   \
            QString childOutput_;                                               \
            const bool childPassed_ = guikit::runInInstallation(&childOutput_); \
            if (!childPassed_) qWarning().noquote() << childOutput_;            \
            QVERIFY2(childPassed_, "the test failed in its installation");      \
            return;                                                             \
        }                                                                       \
    } while (0)
