// A reindex run started from the main window: the refusals of Start, the in-use wait, the
// header and closing lines, the outcome dialogs and the marker in the version file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <filesystem>
#include <memory>

#include "ReindexFixture.h"
#include "engine/AdsEngine.h"
#include "gui/CloseFlag.h"
#include "gui/ProtocolListBox.h"
#include "kit/DialogRecorder.h"
#include "kit/Screenshot.h"
#include "kit/TestDir.h"
#include "platform/IniFile.h"
#include "reindexer/uData.h"
#include "reindexer/uRunParams.h"
#include "uFunkcie.h"
#include "uMain.h"

using namespace reindexer;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// True when text has the shape of pattern, where "9" stands for any digit.
bool hasShape(const std::string& text, const std::string& pattern) {
    // Both sizes are in bytes, so accented letters of UTF-8 text compare byte by byte and are not
    // taken for digits.
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 9 in the pattern accepts any digit and nothing else: 99.99.9999 takes 01.02.2016 but
        // not 1.02.2016 with a leading space. Every other character, other digits included, must
        // be equal.
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

// The header line is as wide: 24 characters of title, 23 spaces and 19 of date and time make 66.
const std::string kDashes(66, '-');
const std::string kEquals(66, '=');

// Runs Start on a window whose directories lie in the test's own directory. The globals fData and
// fUctoIndexMain point at this fixture's objects only between SetUp and TearDown, so a test that
// puts another window in fUctoIndexMain has to put the old one back.
class IndexMainStart : public ::testing::Test {
protected:
    testkit::TestDir dir;
    // Installed before SetUp creates the window, so the dialogs of the creation are recorded
    // rather than shown.
    testkit::DialogRecorder dialogs;
    TfData data;
    std::unique_ptr<TfUctoIndexMain> w;

    void SetUp() override {
        fData = &data;
        // Created on this machine's own paths, whose checks fail; the test then points the
        // window at its own directories, as a successful creation would have.
        w = std::make_unique<TfUctoIndexMain>(false);
        fUctoIndexMain = w.get();
        dialogs.clear();
        w->FileVersion = "1.5.0.0";
        w->Dat = dir.win("DATA");
        w->DatVer = dir.win("DATA\\UCTO-D15");
        w->DatDef = dir.win("DEFA");
        AcceptCopyDef = true;
        // A line to tell the cases apart: a refused start leaves it in place, while a run's
        // protocol begins with its own header.
        w->ListBox->Append("line of the previous run");
    }
    void TearDown() override {
        w.reset();
        fUctoIndexMain = nullptr;
        fData = nullptr;
        AcceptCopyDef = false;
    }

    void makeData(const std::vector<std::string>& years = {"ROK-2015", "ROK-2016"}) {
        reixtest::makeTemplates(dir, "DEFA");
        reixtest::makeDatabase(dir, "DEFA", "COMMON", "DATA\\UCTO-D15\\COMMON");
        reixtest::makeOrganisation(dir, "DEFA", "DATA\\UCTO-D15", "12345678", "Obec Horná", years);
    }
    // The default tells a missing key from a written value.
    std::string indXP() const {
        return plat::IniFile(dir.win("DATA\\ucto-ver.inf")).readString("OPTIONS", "IndXP", "<none>");
    }
    Lines protocol() const { return w->ListBox->Lines(); }
};

}  // namespace

TEST_F(IndexMainStart, EmptyDataVersionDirectoryIsRefused) {
    // Only empty files and folders: nothing to reindex.
    dir.writeFile("DATA/UCTO-D15/COMMON/uccom.add", "");
    fs::create_directories(dir.host("DATA/UCTO-D15/12345678/ROK-2015"));
    w->Start();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, plat::DialogKind::Information);
    EXPECT_EQ(dialogs.texts()[0], "Aktuálny adresár databázy účtovníctva " + dir.win("DATA\\UCTO-D15") +
                                      " je prázdny !\r\rNie je čo reindexovať !");
    EXPECT_EQ(protocol(), Lines{"line of the previous run"});
    // Status 2 stands for a refused start, as against 0 after a good run and 1 after one with
    // errors.
    EXPECT_EQ(w->ExitStatus(), 2);
}

TEST_F(IndexMainStart, HeldCommonDictionaryIsWaitedForUntilAbort) {
    makeData();
    const int fd = ::open(dir.host("DATA/UCTO-D15/COMMON/uccom.add").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so it also stands against a second open
    // within this same process. It holds until the close after Start.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // One box for the first attempt and one after each Retry: two retries and the Abort make three
    // boxes.
    dialogs.answerWith({plat::btnRetry, plat::btnRetry, plat::btnAbort});
    w->Start();
    ::close(fd);
    const auto shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& r : shown) {
        EXPECT_EQ(r.kind, plat::DialogKind::Warning);
        EXPECT_EQ(r.buttons, unsigned(plat::btnAbort | plat::btnRetry));
        EXPECT_EQ(r.text,
                  "Databázu účtovníctva práve niekto používa!\r\rUkončite prácu v module ÚČTOVNÍCTVO alebo VÝKAZY a "
                  "skúste znova ...");
    }
    EXPECT_EQ(protocol(), Lines{"line of the previous run"});
    EXPECT_EQ(w->ExitStatus(), 2);
}

TEST_F(IndexMainStart, OrganisationsWithoutYearsStartNoRunAndSayNothing) {
    makeData({});
    w->Start();
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(protocol(), Lines{"line of the previous run"});
    EXPECT_EQ(indXP(), "<none>");
}

TEST_F(IndexMainStart, SuccessfulPartialRunWritesHeaderSummaryAndMarker) {
    makeData();
    w->Start();
    const Lines lines = protocol();
    // The sum is 67: 3 lines of header first, 3 of closing last and 61 between them. The line of
    // the previous run is gone.
    ASSERT_EQ(lines.size(), 3 + 4 + 9 + 10 + 2 * 19 + 3u);
    EXPECT_TRUE(hasShape(lines[0], "REINDEXÁCIA SÚBOROV v1.5" + std::string(23, ' ') + "99.99.9999 99:99:99"))
        << lines[0];
    EXPECT_EQ(lines[1], "Adresár na reindexáciu : " + dir.win("DATA\\UCTO-D15"));
    EXPECT_EQ(lines[2], kDashes);
    EXPECT_EQ(lines[3], "Databáza SPOLOČNÁ");
    EXPECT_EQ(lines[lines.size() - 3], kDashes);
    EXPECT_EQ(lines[lines.size() - 2], "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE");
    EXPECT_EQ(lines[lines.size() - 1], kEquals);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, plat::DialogKind::Information);
    EXPECT_EQ(dialogs.texts()[0], "Reindexácia dokončená - ÚSPEŠNE !\r\rBez vykonaných zmien !");
    EXPECT_EQ(indXP(), "0");
    EXPECT_EQ(w->ExitStatus(), 0);
    // The log file holds the protocol.
    Lines logged;
    ASSERT_TRUE(fLoadLog("reindexer.log", logged));
    EXPECT_EQ(logged, lines);
}

// A complete run takes intact tables as well, so 57 are reindexed with no repair, where a partial
// run on the same data reports no changes.
TEST_F(IndexMainStart, CompleteRunCountsEveryTableInItsDialog) {
    makeData();
    w->fComplet->setChecked(true);
    w->Start();
    const Lines lines = protocol();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "KOMPLETNÁ REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE");
    EXPECT_EQ(dialogs.texts(),
              Lines{"Kompletná reindexácia dokončená - ÚSPEŠNE !\r\rReindexované súbory: 57 (z toho opravy: 0)"});
}

TEST_F(IndexMainStart, RepairedTablesAreCountedInAPartialRun) {
    makeData();
    // A different collation identity makes a table need repair. One table of the organisation and
    // one of a year are stamped, and the partial run reindexes just these: 2 files, 2 repairs.
    ads::stampCollationIdentity(dir.win("DATA\\UCTO-D15\\12345678\\cis_uct.adt"), "another-collation-1");
    ads::stampCollationIdentity(dir.win("DATA\\UCTO-D15\\12345678\\ROK-2016\\fak_evi.adt"), "another-collation-1");
    w->Start();
    EXPECT_EQ(dialogs.texts(), Lines{"Reindexácia dokončená - ÚSPEŠNE !\r\rReindexované súbory: 2 (z toho opravy: 2)"});
}

TEST_F(IndexMainStart, RunWithErrorsEndsInTheErrorDialogAndLeavesTheMarker) {
    makeData();
    // The marker starts at 1, so a run with errors that wrote 0, as a good run does, would show.
    plat::IniFile(dir.win("DATA\\ucto-ver.inf")).writeString("OPTIONS", "IndXP", "1");
    // Two errors: a dictionary missing in 2015, and an index missing in 2016 that cannot come from
    // the templates either, as it is removed there too.
    fs::remove(dir.host("DATA/UCTO-D15/12345678/ROK-2015/ucicorok.add"));
    fs::remove(dir.host("DATA/UCTO-D15/12345678/ROK-2016/den_uct.adi"));
    fs::remove(dir.host("DEFA/ICO/ROK/den_uct.adi"));
    w->Start();
    const Lines lines = protocol();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE" + std::string(15, ' ') + "Počet chýb: 2");
    const auto shown = dialogs.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().kind, plat::DialogKind::Error);
    EXPECT_EQ(shown.back().text, "POZOR ! Reindexácia dokončená - NEÚSPEŠNE !\r\rPočet chýb: 2");
    EXPECT_EQ(indXP(), "1");
    EXPECT_EQ(w->ExitStatus(), 1);
}

TEST_F(IndexMainStart, ClosingLineShowsEveryDigitOfTheCountInBoldRed) {
    w->fComplet->setChecked(true);
    // Called directly, with no run: it adds three lines below the one from SetUp, which makes
    // four.
    w->StartKoniec(12);
    const Lines lines = protocol();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], kDashes);
    // The count starts after 48 characters in both forms: 43 of text and 5 spaces here, 33 and 15
    // without the word KOMPLETNÁ and its space.
    EXPECT_EQ(lines[2], "KOMPLETNÁ REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE" + std::string(5, ' ') + "Počet chýb: 12");
    EXPECT_EQ(lines[3], kEquals);
    const QFont font = w->ListBox->lineDelegate()->fontFor(lines[2], w->ListBox->font());
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(w->ListBox->lineDelegate()->colourFor(lines[2], w->ListBox->palette()), QColor(255, 0, 0));
    EXPECT_EQ(indXP(), "<none>");
}

// A run with errors restored after an automatic start shows the end of its protocol, its last
// line current, in a window placed as on an interactive start.
TEST_F(IndexMainStart, RunWithErrorsRestoredAfterAutoStartShowsItsLastLine) {
    makeData();
    fs::remove(dir.host("DATA/UCTO-D15/12345678/ROK-2016/den_uct.adi"));
    fs::remove(dir.host("DEFA/ICO/ROK/den_uct.adi"));
    // The window of an interactive start (its checks made to pass, as in SetUp).
    w->EditUkoncit->setText("x");
    w->show();
    // The design size comes only some time after show, so the test has to wait for it before it
    // takes the geometry to compare with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->size() == QSize(509, 487); }));
    const QRect interactive = w->geometry();
    w->hide();

    // The argument true asks for the automatic start: show alone leads to the run. This window
    // takes over the global and the directories of w.
    TfUctoIndexMain a(true);
    fUctoIndexMain = &a;
    a.FileVersion = w->FileVersion;
    a.Dat = w->Dat;
    a.DatVer = w->DatVer;
    a.DatDef = w->DatDef;
    a.EditUkoncit->setText("x");
    dialogs.clear();
    a.show();
    // A whole run lies between show and the error dialog, hence the limit of 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shown().empty() && a.size() == QSize(509, 487); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shown().back().kind, plat::DialogKind::Error);
    EXPECT_EQ(a.geometry(), interactive);
    gui::TProtocolListBox* list = a.ListBox;
    // Enough lines to overflow the list; with fewer, the first line could not be expected out of
    // sight.
    ASSERT_GT(list->count(), 30);
    EXPECT_EQ(list->currentRow(), list->count() - 1);
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    EXPECT_TRUE(last.top() >= 0 && last.bottom() <= list->viewport()->rect().bottom()) << last.top();
    EXPECT_FALSE(list->visualItemRect(list->item(0)).intersects(list->viewport()->rect()));
    EXPECT_TRUE(guikit::saveScreenshot(&a, QStringLiteral("reindexer-autostart-errors")));
    // Back to w before a is destroyed, so that the global does not point at a dead window.
    fUctoIndexMain = w.get();
}
