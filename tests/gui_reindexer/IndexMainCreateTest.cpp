// The main window's creation in an installation: the version comparison with the accounting
// program, the copy switch and the template directory, the texts of the window.
#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>
#include <fstream>

#include "gui/CloseFlag.h"
#include "gui/ProtocolListBox.h"
#include "kit/DialogRecorder.h"
#include "kit/InstalledCopy.h"
#include "platform/CodePage.h"
#include "platform/VersionInfo.h"
#include "uFunkcie.h"
#include "uMain.h"

using namespace reindexer;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const std::string kMismatch14 =
    "Základná verzia programu Účtovníctvo v1.4 sa nezhoduje s aktuálnou verziou Reindexácie v1.5 !\r\rNapriek tomu "
    "pokračovať?";

// The installation of one case: ucto.ini naming C:\DATA, the data version, the templates and
// the accounting program of the given version ("" for none).
void arrange(const testkit::TestDir& dir, const std::string& mainVersion, bool templates) {
    // PathDat ends in a backslash, while the window is expected to hold C:\DATA without it.
    dir.writeFile("QUARN/MIRTEK/ucto.ini", "[OPTIONS]\r\nPathDat=C:\\DATA\\\r\n");
    fs::create_directories(dir.host("DATA/UCTO-D15/COMMON"));
    if (templates) fs::create_directories(dir.host("QUARN/MIRTEK/DEFA/ICO/ROK"));
    if (!mainVersion.empty()) {
        // Not a program that could run: 2 + 62 = 64 bytes stand before the version block, which
        // carries the FileVersion that the window compares.
        dir.writeFile(
            "QUARN/MIRTEK/ucto.exe",
            std::string("MZ") + std::string(62, '\0') +
                plat::buildVersionBlock("041B04E2", {{"FileVersion", mainVersion}, {"FileDescription", "01.02.2016"}}));
    }
    // Written in code page 1250 with CRLF ends; the tests expect the same lines from the list in
    // UTF-8, without the line ends.
    dir.writeFile("reindexer.log", plat::utf8ToCp1250("REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE\r\n==\r\n"));
}

// Each test body runs in the copy only. In the first process parent() does the whole work and
// returns true, so the test returns at once; in the copy it returns false and the body goes on to
// create the window.
class IndexMainCreate : public ::testing::Test {
protected:
    // In the parent: builds the installation and runs the test in it.
    bool parent(const std::string& mainVersion, bool templates) {
        if (testkit::inInstalledCopy()) return false;
        testkit::TestDir dir;
        arrange(dir, mainVersion, templates);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const e2e::RunResult copy = testkit::runInInstalledCopy(
            dir, {"--gtest_filter=" + std::string(info->test_suite_name()) + "." + info->name()});
        // An exit status of 0 is not enough, as a filter that matches no test can also end with 0;
        // the summary has to name one passed test.
        EXPECT_TRUE(!copy.timedOut && copy.exitStatus == 0 &&
                    copy.stderrText.find("[  PASSED  ] 1 test") != std::string::npos)
            << copy.stderrText;
        // True after a failure too: it is already recorded, and the body must not run outside the
        // installation.
        return true;
    }
    static std::string text(const QLabel* l) { return l->text().toStdString(); }
};

}  // namespace

// Answering No makes the constructor raise the close flag and stop early: the title and the
// version label are already set, the data directory and the log list are not.
TEST_F(IndexMainCreate, OlderAccountingProgramRefusedEndsBeforeAnythingElse) {
    if (parent("1.4.0.0", true)) return;
    testkit::DialogRecorder dialogs({plat::btnNo});
    TfUctoIndexMain w(false);
    const auto shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, plat::DialogKind::Warning);
    EXPECT_EQ(shown[0].buttons, unsigned(plat::btnYes | plat::btnNo));
    EXPECT_EQ(shown[0].text, kMismatch14);
    EXPECT_TRUE(w.EditUkoncit->CloseRequested());
    EXPECT_EQ(w.windowTitle().toStdString(), "Účtovníctvo - Reindexácia súborov v1.5");
    EXPECT_EQ(text(w.LabVer), "v1.5 (aktuálna verzia v1.4)");
    EXPECT_EQ(w.ListBox->Count(), 0);  // the previous log is not even loaded
    EXPECT_EQ(w.Dat, "");
}

// Answering Yes goes on with the creation, but with AcceptCopyDef off, so no template directory is
// needed.
TEST_F(IndexMainCreate, OlderAccountingProgramAcceptedWorksWithoutTemplates) {
    if (parent("1.4.0.0", false)) return;
    testkit::DialogRecorder dialogs({plat::btnYes});
    TfUctoIndexMain w(false);
    EXPECT_EQ(dialogs.texts(), Lines{kMismatch14});
    EXPECT_FALSE(w.EditUkoncit->CloseRequested());
    EXPECT_FALSE(AcceptCopyDef);
    // No template directory, yet no warning about it: its name only has to name none.
    EXPECT_EQ(w.DatDef, "x");
    EXPECT_EQ(w.DatVer, "C:\\DATA\\UCTO-D15");
    EXPECT_EQ(text(w.LabDirDatVer), "C:\\DATA\\UCTO-D15");
    EXPECT_EQ(w.ListBox->Lines(), (Lines{"REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE", "=="}));
}

// With no ucto.exe the version is empty, which counts as a mismatch; the texts then keep a bare
// "v" with no number.
TEST_F(IndexMainCreate, MissingAccountingProgramHasAnEmptyVersion) {
    if (parent("", true)) return;
    testkit::DialogRecorder dialogs({plat::btnNo});
    TfUctoIndexMain w(false);
    EXPECT_EQ(dialogs.texts(), Lines{"Základná verzia programu Účtovníctvo v sa nezhoduje s aktuálnou verziou "
                                     "Reindexácie v1.5 !\r\rNapriek tomu pokračovať?"});
    EXPECT_EQ(text(w.LabVer), "v1.5 (aktuálna verzia v)");
    EXPECT_TRUE(w.EditUkoncit->CloseRequested());
}

TEST_F(IndexMainCreate, SameVersionCopiesFromTheTemplatesAndShowsThePreviousLog) {
    if (parent("1.5.2.0", true)) return;
    testkit::DialogRecorder dialogs;
    TfUctoIndexMain w(false);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(w.EditUkoncit->CloseRequested());
    EXPECT_TRUE(AcceptCopyDef);
    EXPECT_EQ(w.DatDef, "C:\\QUARN\\MIRTEK\\DEFA");
    EXPECT_EQ(w.Dat, "C:\\DATA");
    EXPECT_EQ(text(w.LabVer), "v1.5");
    EXPECT_EQ(w.FileVersion, "1.5.0.0");
    EXPECT_EQ(text(w.StatusBar), "  Účtovníctvo - Reindexácia v1.5.0.0 zo dňa " UCTO_BUILD_DATE " ...");
    EXPECT_EQ(w.LabProt->toolTip().toStdString(), "C:\\QUARN\\MIRTEK\\reindexer.log");
    EXPECT_EQ(w.ListBox->Lines(), (Lines{"REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE", "=="}));
    EXPECT_EQ(w.size(), QSize(1, 1));  // shown at its design size only when used
}
