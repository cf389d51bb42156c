// A reindex run started from the main window: the refusals of Start, the in-use wait, the
// header and closing lines, the outcome dialogs and the marker in the version file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ReindexFixture.h"
#include "ReindexerWindowsTest.h"
#include "engine/AdsEngine.h"
#include "gui/CloseFlag.h"
#include "gui/ProtocolListBox.h"
#include "kit/DialogRecorder.h"
#include "kit/Screenshot.h"
#include "kit/TestDir.h"
#include "kit/TextShape.h"
#include "platform/FaultInjection.h"
#include "platform/IniFile.h"
#include "reindexer/uData.h"
#include "reindexer/uRunParams.h"
#include "uFunkcie.h"
#include "uMain.h"

using namespace reindexer;
using namespace std::string_literals;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

using testkit::hasShape;

const std::string kDashes(66, '-');
const std::string kEquals(66, '=');

// The main window of one case, ready to start.
struct MainWindowRun {
    // Members are built in this order and destroyed in reverse, so the directory outlives the
    // window and the data that use its files. The recorder is in place before the constructor body
    // runs and therefore also receives the dialogs of the failing creation checks.
    testkit::TestDir dir;
    testkit::DialogRecorder dialogs;
    TfData data;
    std::unique_ptr<TfUctoIndexMain> w;

    MainWindowRun() {
        fData = &data;
        // Created on this machine's own paths, whose checks fail; the test then points the
        // window at its own directories, as a successful creation would have.
        w = std::make_unique<TfUctoIndexMain>(false);
        fUctoIndexMain = w.get();
        // Drops the dialogs raised by the creation, so that the counts in the tests start with
        // what Start itself shows.
        dialogs.clear();
        w->FileVersion = "1.5.0.0";
        w->Dat = dir.win("DATA");
        w->DatVer = dir.win("DATA\\UCTO-D15");
        w->DatDef = dir.win("DEFA");
        AcceptCopyDef = true;
        w->ListBox->Append("line of the previous run");
    }
    // Runs also when a failed check leaves the test function early. The window goes first, while
    // fData still points at live data; the globals are cleared afterwards so that nothing points
    // into this object.
    ~MainWindowRun() {
        w.reset();
        fUctoIndexMain = nullptr;
        fData = nullptr;
        AcceptCopyDef = false;
    }

    // With the default there is one organisation with two years. An empty list gives an
    // organisation without years, for which Start finds no run to make.
    void makeData(const std::vector<std::string>& years = {"ROK-2015", "ROK-2016"}) {
        reixtest::makeTemplates(dir, "DEFA");
        reixtest::makeDatabase(dir, "DEFA", "COMMON", "DATA\\UCTO-D15\\COMMON");
        reixtest::makeOrganisation(dir, "DEFA", "DATA\\UCTO-D15", "12345678", "Obec Horná", years);
    }
    std::string indXP() const {
        return plat::IniFile(dir.win("DATA\\ucto-ver.inf")).readString("OPTIONS", "IndXP", "<none>");
    }
    Lines protocol() const { return w->ListBox->Lines(); }
};

}  // namespace

void ReindexerWindowsTest::mainStartEmptyDataVersionDirectoryIsRefused() {
    MainWindowRun r;
    // Only empty files and folders: nothing to reindex.
    r.dir.writeFile("DATA/UCTO-D15/COMMON/uccom.add", "");
    fs::create_directories(r.dir.host("DATA/UCTO-D15/12345678/ROK-2015"));
    r.w->Start();
    QCOMPARE(r.dialogs.shown().size(), std::size_t(1));
    QCOMPARE(int(r.dialogs.shown()[0].kind), int(plat::DialogKind::Information));
    QCOMPARE(r.dialogs.texts()[0], "Aktuálny adresár databázy účtovníctva " + r.dir.win("DATA\\UCTO-D15") +
                                       " je prázdny !\r\rNie je čo reindexovať !");
    QCOMPARE(r.protocol(), Lines{"line of the previous run"});
    // The exit status is 2 when no run took place, 0 after a successful run and 1 after a run with
    // errors.
    QCOMPARE(r.w->ExitStatus(), 2);
}

void ReindexerWindowsTest::mainStartHeldCommonDictionaryIsWaitedForUntilAbort() {
    MainWindowRun r;
    r.makeData();
    // A flock lock belongs to the open file description, so a lock taken through this descriptor
    // also conflicts with a separate open of the file inside the same process.
    const int fd = ::open(r.dir.host("DATA/UCTO-D15/COMMON/uccom.add").c_str(), O_RDWR);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    // Two retries and one abort make exactly three questions. The lock is held through all of
    // them, so no retry can succeed.
    r.dialogs.answerWith({plat::btnRetry, plat::btnRetry, plat::btnAbort});
    r.w->Start();
    ::close(fd);
    const auto shown = r.dialogs.shown();
    QCOMPARE(shown.size(), std::size_t(3));
    for (const auto& d : shown) {
        QCOMPARE(int(d.kind), int(plat::DialogKind::Warning));
        QCOMPARE(d.buttons, unsigned(plat::btnAbort | plat::btnRetry));
        QCOMPARE(d.text,
                 "Databázu účtovníctva práve niekto používa!\r\rUkončite prácu v module ÚČTOVNÍCTVO alebo VÝKAZY a "
                 "skúste znova ..."s);
    }
    QCOMPARE(r.protocol(), Lines{"line of the previous run"});
    QCOMPARE(r.w->ExitStatus(), 2);
}

void ReindexerWindowsTest::mainStartOrganisationsWithoutYearsStartNoRunAndSayNothing() {
    MainWindowRun r;
    r.makeData({});
    r.w->Start();
    QVERIFY(r.dialogs.shown().empty());
    QCOMPARE(r.protocol(), Lines{"line of the previous run"});
    QCOMPARE(r.indXP(), "<none>"s);
}

void ReindexerWindowsTest::mainStartSuccessfulPartialRunWritesHeaderSummaryAndMarker() {
    MainWindowRun r;
    r.makeData();
    r.w->Start();
    const Lines lines = r.protocol();
    // The sum is 67: 3 header lines, 3 closing lines and 61 between them. Of these, 9 + 10 + 2 *
    // 19 = 57 equals the number of files a complete run reports, with the 19 taken once for each
    // of the two years.
    QCOMPARE(lines.size(), std::size_t(3 + 4 + 9 + 10 + 2 * 19 + 3));
    // The time differs from run to run, so the shape has 9 where a digit stands. The title has 24
    // characters, the gap 23 and the date with the time 19, together 66, the width of the
    // separator lines.
    QVERIFY2(hasShape(lines[0], "REINDEXÁCIA SÚBOROV v1.5" + std::string(23, ' ') + "99.99.9999 99:99:99"),
             lines[0].c_str());
    QCOMPARE(lines[1], "Adresár na reindexáciu : " + r.dir.win("DATA\\UCTO-D15"));
    QCOMPARE(lines[2], kDashes);
    QCOMPARE(lines[3], "Databáza SPOLOČNÁ"s);
    QCOMPARE(lines[lines.size() - 3], kDashes);
    QCOMPARE(lines[lines.size() - 2], "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE"s);
    QCOMPARE(lines[lines.size() - 1], kEquals);
    QCOMPARE(r.dialogs.shown().size(), std::size_t(1));
    QCOMPARE(int(r.dialogs.shown()[0].kind), int(plat::DialogKind::Information));
    QCOMPARE(r.dialogs.texts()[0], "Reindexácia dokončená - ÚSPEŠNE !\r\rBez vykonaných zmien !"s);
    QCOMPARE(r.indXP(), "0"s);
    QCOMPARE(r.w->ExitStatus(), 0);
    // The log file holds the protocol.
    Lines logged;
    QVERIFY(fLoadLog("reindexer.log", logged));
    QCOMPARE(logged, lines);
}

void ReindexerWindowsTest::mainStartCompleteRunCountsEveryTableInItsDialog() {
    MainWindowRun r;
    r.makeData();
    r.w->fComplet->setChecked(true);
    r.w->Start();
    const Lines lines = r.protocol();
    // The size is unsigned: with fewer than two lines, size() - 2 would wrap round to a huge
    // index.
    QCOMPARE_GE(lines.size(), std::size_t(2));
    QCOMPARE(lines[lines.size() - 2], "KOMPLETNÁ REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE"s);
    // Comparing the whole list of texts also proves that no second dialog appeared. The 57 is 9 +
    // 10 + 2 * 19, the same tables a partial run lists without changing them.
    QCOMPARE(r.dialogs.texts(),
             Lines{"Kompletná reindexácia dokončená - ÚSPEŠNE !\r\rReindexované súbory: 57 (z toho opravy: 0)"});
}

void ReindexerWindowsTest::mainStartRepairedTablesAreCountedInAPartialRun() {
    MainWindowRun r;
    r.makeData();
    // Two tables, one of the organisation and one of a year, get a foreign collation identity. A
    // partial run leaves the others alone, so both numbers in the dialog are 2.
    ads::stampCollationIdentity(r.dir.win("DATA\\UCTO-D15\\12345678\\cis_uct.adt"), "another-collation-1");
    ads::stampCollationIdentity(r.dir.win("DATA\\UCTO-D15\\12345678\\ROK-2016\\fak_evi.adt"), "another-collation-1");
    r.w->Start();
    QCOMPARE(r.dialogs.texts(),
             Lines{"Reindexácia dokončená - ÚSPEŠNE !\r\rReindexované súbory: 2 (z toho opravy: 2)"});
}

void ReindexerWindowsTest::mainStartRunWithErrorsEndsInTheErrorDialogAndLeavesTheMarker() {
    MainWindowRun r;
    r.makeData();
    // Set beforehand, since a successful run would turn the marker into "0". Finding "1" at the
    // end shows that a run with errors does not touch it.
    plat::IniFile(r.dir.win("DATA\\ucto-ver.inf")).writeString("OPTIONS", "IndXP", "1");
    // Three files go but two errors result: the dictionary of ROK-2015 is one, and the index
    // missing both in ROK-2016 and in the template is the other.
    fs::remove(r.dir.host("DATA/UCTO-D15/12345678/ROK-2015/ucicorok.add"));
    fs::remove(r.dir.host("DATA/UCTO-D15/12345678/ROK-2016/den_uct.adi"));
    fs::remove(r.dir.host("DEFA/ICO/ROK/den_uct.adi"));
    r.w->Start();
    const Lines lines = r.protocol();
    QCOMPARE_GE(lines.size(), std::size_t(3));
    // The text has 33 characters and 15 spaces follow, so the count begins after 48. With the
    // longer word for a complete run the text has 43 characters and 5 spaces follow, which gives
    // 48 again.
    QCOMPARE(lines[lines.size() - 2], "REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE" + std::string(15, ' ') + "Počet chýb: 2");
    const auto shown = r.dialogs.shown();
    QVERIFY(!shown.empty());
    QCOMPARE(int(shown.back().kind), int(plat::DialogKind::Error));
    QCOMPARE(shown.back().text, "POZOR ! Reindexácia dokončená - NEÚSPEŠNE !\r\rPočet chýb: 2"s);
    QCOMPARE(r.indXP(), "1"s);
    QCOMPARE(r.w->ExitStatus(), 1);
}

void ReindexerWindowsTest::mainStartClosingLineShowsEveryDigitOfTheCountInBoldRed() {
    MainWindowRun r;
    r.w->fComplet->setChecked(true);
    // Called directly, without data or a run: the protocol then holds the earlier line and the
    // three closing lines, four in all. Two digits show that the count is not cut to its last one.
    r.w->StartKoniec(12);
    const Lines lines = r.protocol();
    QCOMPARE(lines.size(), std::size_t(4));
    QCOMPARE(lines[1], kDashes);
    QCOMPARE(lines[2], "KOMPLETNÁ REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE" + std::string(5, ' ') + "Počet chýb: 12");
    QCOMPARE(lines[3], kEquals);
    const QFont font = r.w->ListBox->lineFont(lines[2]);
    QVERIFY(font.bold());
    QCOMPARE(r.w->ListBox->lineColour(lines[2]), QColor(255, 0, 0));
    QCOMPARE(r.indXP(), "<none>"s);
}

// A run with errors restored after an automatic start shows the end of its protocol, its last
// line current, in a window placed as on an interactive start.
void ReindexerWindowsTest::mainStartRunWithErrorsRestoredAfterAutoStartShowsItsLastLine() {
    MainWindowRun r;
    r.makeData();
    fs::remove(r.dir.host("DATA/UCTO-D15/12345678/ROK-2016/den_uct.adi"));
    fs::remove(r.dir.host("DEFA/ICO/ROK/den_uct.adi"));
    // The window of an interactive start (its checks made to pass, as in MainWindowRun).
    r.w->EditUkoncit->setText("x");
    r.w->show();
    // The window takes its design size some time after show(), so its geometry can be read only
    // once the size has arrived.
    QVERIFY(QTest::qWaitFor([&] { return r.w->size() == QSize(509, 487); }));
    const QRect interactive = r.w->geometry();
    r.w->hide();

    // The second window is created like the first, with the paths of this machine, and gets the
    // test's directories before show(), because showing it is what starts the run.
    TfUctoIndexMain a(true);
    fUctoIndexMain = &a;
    a.FileVersion = r.w->FileVersion;
    a.Dat = r.w->Dat;
    a.DatVer = r.w->DatVer;
    a.DatDef = r.w->DatDef;
    a.EditUkoncit->setText("x");
    // Removes the dialogs of the creation; otherwise the wait below would end before the run has
    // shown its outcome.
    r.dialogs.clear();
    a.show();
    QVERIFY(QTest::qWaitFor([&] { return !r.dialogs.shown().empty() && a.size() == QSize(509, 487); }, 30000));
    QCoreApplication::processEvents();
    QCOMPARE(int(r.dialogs.shown().back().kind), int(plat::DialogKind::Error));
    QCOMPARE(a.geometry(), interactive);
    gui::TProtocolListBox* list = a.ListBox;
    // The list must be longer than its visible part, or the last check, that row 0 is scrolled out
    // of view, could not hold.
    QCOMPARE_GT(list->Count(), 30);
    QCOMPARE(list->currentRow(), list->Count() - 1);
    const QRect last = list->rowRect(list->Count() - 1);
    QVERIFY2(last.top() >= 0 && last.bottom() <= list->viewport()->rect().bottom(), std::to_string(last.top()).c_str());
    QVERIFY(!list->rowRect(0).intersects(list->viewport()->rect()));
    QVERIFY(guikit::saveScreenshot(&a, QStringLiteral("reindexer-autostart-errors")));
    // The window a is destroyed before r, so the global goes back to the window that lives longer.
    fUctoIndexMain = r.w.get();
}

// The version file of the data directory can be neither read nor written: the run has an error,
// says why in the protocol and still writes its closing lines.
void ReindexerWindowsTest::mainStartUnrecordableMarkerIsAnErrorAndTheClosingLinesStillCome_data() {
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("not readable (a folder in its place)") << true;
    QTest::newRow("not writable") << false;
}

void ReindexerWindowsTest::mainStartUnrecordableMarkerIsAnErrorAndTheClosingLinesStillCome() {
    QFETCH(bool, unreadable);
    MainWindowRun r;
    r.makeData();
    if (unreadable) fs::create_directories(r.dir.host("DATA/ucto-ver.inf"));
    // The fault is in force for both rows but matches a path in just one. For the unreadable row
    // the path part fits no file used here, and the folder alone causes the error.
    plat::faults::Scope refused(
        {.op = plat::faults::Op::Rename, .pathPart = unreadable ? "/nothing-here/" : "ucto-ver.inf", .sticky = true});
    r.w->fComplet->setChecked(true);
    r.w->Start();
    const Lines lines = r.protocol();
    QCOMPARE_GE(lines.size(), std::size_t(4));
    // The cause stands directly before the three closing lines: for a protocol of n lines it is
    // line n - 4, followed by dashes, summary and equals signs.
    const std::string& cause = lines[lines.size() - 4];
    QVERIFY2(cause.rfind("Súbor ucto-ver.inf", 0) == 0 && cause.find("Chyba ") != std::string::npos &&
                 cause.find(r.dir.win("DATA\\ucto-ver.inf")) != std::string::npos,
             cause.c_str());
    QCOMPARE(lines[lines.size() - 3], kDashes);
    QCOMPARE(lines[lines.size() - 2],
             "KOMPLETNÁ REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE" + std::string(5, ' ') + "Počet chýb: 1");
    QCOMPARE(lines[lines.size() - 1], kEquals);
    const auto shown = r.dialogs.shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(int(shown[0].kind), int(plat::DialogKind::Error));
    QCOMPARE(shown[0].text, "POZOR ! Kompletná reindexácia dokončená - NEÚSPEŠNE !\r\rPočet chýb: 1"s);
    QCOMPARE(r.w->ExitStatus(), 1);
}
