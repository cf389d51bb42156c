#include "kit/Installation.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <filesystem>

#include "kit/TestDir.h"

namespace guikit {

bool isInstallationChild() { return qEnvironmentVariable("UCTO_GUI_TEST_CHILD") == QLatin1String("1"); }

bool runInInstallation(QString* output) {
    testkit::TestDir dir;
    const std::filesystem::path inst = dir.host("QUARN/MIRTEK");
    std::filesystem::create_directories(inst);
    const std::filesystem::path self = QCoreApplication::applicationFilePath().toStdString();
    const std::filesystem::path copy = inst / self.filename();
    std::error_code ec;
    std::filesystem::create_hard_link(self, copy, ec);
    if (ec) std::filesystem::copy_file(self, copy, ec);
    if (ec) {
        *output = QStringLiteral("cannot copy the test program: ") + QString::fromStdString(ec.message());
        return false;
    }

    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag()) function += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("UCTO_GUI_TEST_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("UCTO_DRIVES"), QStringLiteral("C=") + QString::fromStdString(dir.host().string()));
    // The platform of the parent (offscreen in CTest; xcb under Xvfb when run by hand).
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir.host().string()));
    env.remove(QStringLiteral("UCTO_DIALOGS"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QString::fromStdString(dir.host().string()));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(copy.string()), {function});
    const bool ended = child.waitForFinished(120000);
    if (!ended) child.kill(), child.waitForFinished(5000);
    *output = QString::fromLocal8Bit(child.readAll());
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

}  // namespace guikit
