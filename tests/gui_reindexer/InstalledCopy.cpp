/*
 * Runs the current test again in a child process whose program file lies in a test installation.
 * The program is linked or copied there, started with a filter for this one test and an
 * environment that makes dir its drive C:, and judged by its exit and its printed summary. A
 * variable set for the child lets the test code tell the two processes apart.
 */
#include "InstalledCopy.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

namespace reixgui {

bool inInstalledCopy() { return qEnvironmentVariableIsSet("REIX_INSTALLED_COPY"); }

bool runInInstalledCopy(const testkit::TestDir& dir, std::string& output) {
    const std::filesystem::path inst = dir.host("QUARN/MIRTEK");
    std::filesystem::create_directories(inst);
    const std::filesystem::path self = QCoreApplication::applicationFilePath().toStdString();
    const std::filesystem::path copy = inst / self.filename();
    std::error_code ec;
    // A hard link avoids copying the data but fails across file systems; then a real copy is made,
    // and ec holds that outcome.
    std::filesystem::create_hard_link(self, copy, ec);
    if (ec) std::filesystem::copy_file(self, copy, ec);
    if (ec) {
        output = "cannot copy the test program: " + ec.message();
        return false;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=") +
                           QString::fromStdString(std::string(info->test_suite_name()) + "." + info->name());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without it the copy would start a copy of its own, and so on.
    env.insert(QStringLiteral("REIX_INSTALLED_COPY"), QStringLiteral("1"));
    env.insert(QStringLiteral("UCTO_DRIVES"), QStringLiteral("C=") + QString::fromStdString(dir.host().string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir.host().string()));
    env.remove(QStringLiteral("UCTO_DIALOGS"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QString::fromStdString(dir.host().string()));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(copy.string()), {filter});
    const bool ended = child.waitForFinished(120000);
    // The second wait collects the killed child before its output is read.
    if (!ended) child.kill(), child.waitForFinished(5000);
    output = QString::fromLocal8Bit(child.readAll()).toStdString();
    // A filter that matches nothing may also exit with 0, so one passed test must be named.
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
           output.find("[  PASSED  ] 1 test") != std::string::npos;
}

}  // namespace reixgui
