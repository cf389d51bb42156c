/*
 * Reruns the current QtTest function in an installed copy of the test program and turns the copy's
 * exit status into pass or fail.
 */
#include "kit/Installation.h"

#include <QTest>

#include "kit/InstalledCopy.h"
#include "kit/TestDir.h"

namespace guikit {

bool isInstallationChild() { return testkit::inInstalledCopy(); }

bool runInInstallation(QString* output) {
    testkit::TestDir dir;
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    // QtTest selects a single data row by "function:tag" on its command line.
    if (QTest::currentDataTag()) function += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());
    const e2e::RunResult r = testkit::runInInstalledCopy(dir, {function.toStdString()});
    *output = QString::fromLocal8Bit(r.stderrText.c_str());
    return !r.timedOut && r.exitStatus == 0;
}

}  // namespace guikit
