// The main window's creation in an installation: the version comparison with the accounting
// program, the copy switch and the template directory, the texts of the window.
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "ReindexerWindowsTest.h"
#include "gui/CloseFlag.h"
#include "gui/ProtocolListBox.h"
#include "kit/DialogRecorder.h"
#include "kit/InstalledCopy.h"
#include "platform/CodePage.h"
#include "platform/VersionInfo.h"
#include "uFunkcie.h"
#include "uMain.h"

using namespace reindexer;
using namespace std::string_literals;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const std::string kMismatch14 =
    "Základná verzia programu Účtovníctvo v1.4 sa nezhoduje s aktuálnou verziou Reindexácie v1.5 !\r\rNapriek tomu "
    "pokračovať?";

// The installation of one case: ucto.ini naming C:\DATA, the data version, the templates and
// the accounting program of the given version ("" for none).
void arrange(const testkit::TestDir& dir, const std::string& mainVersion, bool templates) {
    dir.writeFile("QUARN/MIRTEK/ucto.ini", "[OPTIONS]\r\nPathDat=C:\\DATA\\\r\n");
    fs::create_directories(dir.host("DATA/UCTO-D15/COMMON"));
    if (templates) fs::create_directories(dir.host("QUARN/MIRTEK/DEFA/ICO/ROK"));
    if (!mainVersion.empty()) {
        dir.writeFile(
            "QUARN/MIRTEK/ucto.exe",
            std::string("MZ") + std::string(62, '\0') +
                plat::buildVersionBlock("041B04E2", {{"FileVersion", mainVersion}, {"FileDescription", "01.02.2016"}}));
    }
    dir.writeFile("reindexer.log", plat::utf8ToCp1250("REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE\r\n==\r\n"));
}

// In the parent: builds the installation and runs the current test function in it; the test
// passes when the copy reports that function passed.
void runInItsInstallation(const std::string& mainVersion, bool templates) {
    testkit::TestDir dir;
    arrange(dir, mainVersion, templates);
    const std::string function = QTest::currentTestFunction();
    const e2e::RunResult copy = testkit::runInInstalledCopy(dir, {function});
    QVERIFY2(!copy.timedOut && copy.exitStatus == 0 &&
                 copy.stderrText.find("PASS   : ReindexerWindowsTest::" + function + "()") != std::string::npos,
             copy.stderrText.c_str());
}

std::string text(const QLabel* l) { return l->text().toStdString(); }

}  // namespace

void ReindexerWindowsTest::mainCreateOlderAccountingProgramRefusedEndsBeforeAnythingElse() {
    if (!testkit::inInstalledCopy()) return runInItsInstallation("1.4.0.0", true);
    testkit::DialogRecorder dialogs({plat::btnNo});
    TfUctoIndexMain w(false);
    const auto shown = dialogs.shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(int(shown[0].kind), int(plat::DialogKind::Warning));
    QCOMPARE(shown[0].buttons, unsigned(plat::btnYes | plat::btnNo));
    QCOMPARE(shown[0].text, kMismatch14);
    QVERIFY(w.EditUkoncit->CloseRequested());
    QCOMPARE(w.windowTitle().toStdString(), "Účtovníctvo - Reindexácia súborov v1.5"s);
    QCOMPARE(text(w.LabVer), "v1.5 (aktuálna verzia v1.4)"s);
    QCOMPARE(w.ListBox->Count(), 0);  // the previous log is not even loaded
    QCOMPARE(w.Dat, ""s);
}

void ReindexerWindowsTest::mainCreateOlderAccountingProgramAcceptedWorksWithoutTemplates() {
    if (!testkit::inInstalledCopy()) return runInItsInstallation("1.4.0.0", false);
    testkit::DialogRecorder dialogs({plat::btnYes});
    TfUctoIndexMain w(false);
    QCOMPARE(dialogs.texts(), Lines{kMismatch14});
    QVERIFY(!w.EditUkoncit->CloseRequested());
    QVERIFY(!AcceptCopyDef);
    // No template directory, yet no warning about it: its name only has to name none.
    QCOMPARE(w.DatDef, "x"s);
    QCOMPARE(w.DatVer, "C:\\DATA\\UCTO-D15"s);
    QCOMPARE(text(w.LabDirDatVer), "C:\\DATA\\UCTO-D15"s);
    QCOMPARE(w.ListBox->Lines(), (Lines{"REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE", "=="}));
}

void ReindexerWindowsTest::mainCreateMissingAccountingProgramHasAnEmptyVersion() {
    if (!testkit::inInstalledCopy()) return runInItsInstallation("", true);
    testkit::DialogRecorder dialogs({plat::btnNo});
    TfUctoIndexMain w(false);
    QCOMPARE(dialogs.texts(), Lines{"Základná verzia programu Účtovníctvo v sa nezhoduje s aktuálnou verziou "
                                    "Reindexácie v1.5 !\r\rNapriek tomu pokračovať?"});
    QCOMPARE(text(w.LabVer), "v1.5 (aktuálna verzia v)"s);
    QVERIFY(w.EditUkoncit->CloseRequested());
}

void ReindexerWindowsTest::mainCreateSameVersionCopiesFromTheTemplatesAndShowsThePreviousLog() {
    if (!testkit::inInstalledCopy()) return runInItsInstallation("1.5.2.0", true);
    testkit::DialogRecorder dialogs;
    TfUctoIndexMain w(false);
    QVERIFY(dialogs.shown().empty());
    QVERIFY(!w.EditUkoncit->CloseRequested());
    QVERIFY(AcceptCopyDef);
    QCOMPARE(w.DatDef, "C:\\QUARN\\MIRTEK\\DEFA"s);
    QCOMPARE(w.Dat, "C:\\DATA"s);
    QCOMPARE(text(w.LabVer), "v1.5"s);
    QCOMPARE(w.FileVersion, "1.5.0.0"s);
    QCOMPARE(text(w.StatusBar), "  Účtovníctvo - Reindexácia v1.5.0.0 zo dňa " UCTO_BUILD_DATE " ..."s);
    QCOMPARE(w.LabProt->toolTip().toStdString(), "C:\\QUARN\\MIRTEK\\reindexer.log"s);
    QCOMPARE(w.ListBox->Lines(), (Lines{"REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE", "=="}));
    QCOMPARE(w.size(), QSize(1, 1));  // shown at its design size only when used
}
