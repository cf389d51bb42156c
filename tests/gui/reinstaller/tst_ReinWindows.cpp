// The reinstaller's windows: main window checks, Start with its refusals and outcomes,
// "Vymazať údaje", the process window during a run, single instance.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiDialogs.h"
#include "gui/GuiHandOver.h"
#include "gui/ProtocolListBox.h"
#include "gui/SingleInstance.h"
#include "kit/DialogRecorder.h"
#include "kit/Installation.h"
#include "kit/Process.h"
#include "kit/Screenshot.h"
#include "kit/TestDir.h"
#include "platform/CodePage.h"
#include "platform/FaultInjection.h"
#include "platform/HandOver.h"
#include "reinstaller/uConst.h"
#include "reinstaller/uData.h"
#include "reinstaller/uRunParams.h"
#include "uFunkcie.h"
#include "uMain.h"
#include "uProcess.h"

using namespace reinstaller;

namespace fs = std::filesystem;
using plat::DialogKind;

namespace {

const std::string kCannotRun = "\r\rReinštalácia nemôže byť prevedená !";
const std::string kDash = std::string(66, '-');
const std::string kEquals = std::string(66, '=');

// Files of an installation, relative to drive C: (the working directory of the test).
void writeFile(const std::string& rel, const std::string& utf8Text) {
    // A bare name such as reinstaller.log has no parent, and create_directories is not to be
    // called with an empty path.
    if (fs::path(rel).has_parent_path()) fs::create_directories(fs::path(rel).parent_path());
    // The literals here are UTF-8 while the files on disk are in code page 1250. Binary mode keeps
    // the line ends exactly as given.
    std::ofstream(rel, std::ios::binary) << plat::utf8ToCp1250(utf8Text);
}

// The values follow the order in which makeInstallation builds things. The first two leave out one
// item and build the rest; the last two stop the building, so all that would come later is absent
// as well.
enum Missing { NothingMissing, NoTemplates, NoSettings, NoDataDirectory, NoOldData };

// C:\QUARN\MIRTEK with DEFA and ucto.ini (PathDat=C:\DATA\), the old data with its common
// dictionary and two organisations (one more directory that is none).
void makeInstallation(Missing missing = NothingMissing) {
    if (missing != NoTemplates) fs::create_directories("QUARN/MIRTEK/DEFA");
    if (missing != NoSettings) writeFile("QUARN/MIRTEK/ucto.ini", "[OPTIONS]\r\nPathDat=C:\\DATA\\\r\n");
    if (missing == NoDataDirectory) return;
    fs::create_directories("DATA");
    // DATA exists at this point but UCTO-D14 does not, which is a different refusal from a missing
    // DATA.
    if (missing == NoOldData) return;
    writeFile("DATA/UCTO-D14/COMMON/uccom.add", "dictionary");
    writeFile("DATA/UCTO-D14/36000001/ucico.ini", "[OPTIONS]\r\nNaz=Obec Horná\r\n");
    writeFile("DATA/UCTO-D14/36000002/ucico.ini", "[OPTIONS]\r\nNaz=Druhá\r\n");
    // Seven digits instead of eight: the directory must not be taken for an organisation. The run
    // test expects two organisations, not three, and the refusal for an empty list is reached
    // although this directory is still there.
    fs::create_directories("DATA/UCTO-D14/1234567");
}

// Stands for the log of an earlier run. The main window loads it at an interactive start, so the
// tests can tell whether a later step replaced the protocol or left it.
void writeLog(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    writeFile("reinstaller.log", text);
}

// A file that cannot be opened reads as an empty string, without an error.
std::string readBytes(const std::string& rel) {
    std::ifstream f(rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Counts the close events a window receives.
class CloseCounter : public QObject {
public:
    // Counts close events whether or not the window accepts them. The filter returns false, so the
    // event goes on and the window reacts as usual.
    int closes = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) ++closes;
        return false;
    }
};

// The worker body of the tests: what the run does instead of the migration plan.
// It ends as the frame ends: xSpustene cleared, then the process window closed.
std::function<void(TVlakno&)> runWithErrors(int errors, std::atomic<int>* runs = nullptr) {
    // The error count and the pointer are copied into the closure, so the counter pointed at has
    // to outlive the run. It is atomic because the body executes on the worker thread and the test
    // reads it on its own.
    return [errors, runs](TVlakno& w) {
        if (runs) ++*runs;
        pProtokol(w.vListBox, "Databáza COMMON", "", "", true);
        // Adds to the shared count instead of setting it, so an error counted elsewhere during the
        // run would show up as a wrong total.
        xNeuspesne += errors;
        xSpustene = false;
        w.DoEditUkoncit2();
    };
}

}  // namespace

// Each test builds its own installation or process window, while the dialog recorder and the
// worker body are renewed around every function and data row. A run goes from the main window to
// TfProcess, whose worker executes WorkerBodyForTests instead of the migration and hands its
// widget calls over to the GUI thread. When a click on Start returns, that run is over.
class ReinWindowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::DialogRecorder> dialogs;

    // Compares number, order, kind and text, so a surplus dialog fails as well. A failed check
    // returns from this helper alone, and the calling test goes on with its next statement.
    void expectDialogs(const std::vector<std::pair<DialogKind, std::string>>& expected) {
        const auto shown = dialogs->shown();
        QCOMPARE(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QCOMPARE(int(shown[i].kind), int(expected[i].first));
            QCOMPARE(shown[i].text, expected[i].second);
        }
    }

private slots:
    // Needed once, before the first run: without the hand-over, a worker's calls would not be
    // carried to the GUI thread, where the widgets live.
    void initTestCase() { gui::installHandOver(); }
    // Runs before every data row too, so the recorder starts empty and a body left by the previous
    // row cannot count errors in this one.
    void init() {
        dialogs = std::make_unique<testkit::DialogRecorder>();
        TfProcess::WorkerBodyForTests = runWithErrors(0);
    }
    // Also runs after a failed check. A body that captured locals of the finished test by
    // reference must not stay installed.
    void cleanup() {
        dialogs.reset();
        TfProcess::WorkerBodyForTests = nullptr;
    }

    // The rows go through the conditions one at a time: each installation has everything the
    // earlier checks ask for and lacks what its own row names.
    void formCreateRefusesAndClosesAtFirstPaint_data() {
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("text");
        QTest::newRow("templates") << int(NoTemplates)
                                   << QString::fromStdString("Adresár vzorovej databázy účtovníctva nie je známy !" +
                                                             kCannotRun);
        QTest::newRow("settings") << int(NoSettings)
                                  << QString::fromStdString("Adresár databázy účtovníctva nie je známy !" + kCannotRun);
        QTest::newRow("data directory") << int(NoDataDirectory)
                                        << QString::fromStdString("Adresár databázy účtovníctva C:\\DATA neexistuje !" +
                                                                  kCannotRun);
        QTest::newRow("old data") << int(NoOldData)
                                  << QString::fromStdString(
                                         "Pôvodný adresár databázy účtovníctva C:\\DATA\\UCTO-D14 neexistuje !" +
                                         kCannotRun);
    }
    void formCreateRefusesAndClosesAtFirstPaint() {
        GUIKIT_IN_INSTALLATION();
        QFETCH(int, missing);
        QFETCH(QString, text);
        makeInstallation(Missing(missing));
        // The earlier log is there, yet the list stays empty to the end: a refused creation does
        // not load it.
        writeLog({"REINŠTALÁCIA z minula"});
        TfUctoReinMain w(false);
        // The warning comes from the constructor, before the window is shown.
        expectDialogs({{DialogKind::Warning, text.toStdString()}});
        QCOMPARE(dialogs->shown()[0].buttons, unsigned(plat::btnOk));
        // The request to close is made during creation but takes effect later. No close event can
        // be expected before show() has led to the first paint.
        QVERIFY(w.EditUkoncit->CloseRequested());
        CloseCounter counter;
        w.installEventFilter(&counter);
        w.show();
        QTRY_VERIFY(counter.closes > 0);
        QVERIFY(w.isHidden());
        QCOMPARE(w.width(), 1);  // never shown at its design size
        QCOMPARE(w.ListBox->Count(), 0);
        QCOMPARE(w.ExitStatus(), 2);
    }

    void interactiveStartShowsPreviousProtocolAtDesignSize() {
        GUIKIT_IN_INSTALLATION();
        makeInstallation();
        writeLog({"REINŠTALÁCIA ÚDAJOV minulá", "Databáza COMMON"});
        TfUctoReinMain w(false);
        // The window is created at 1 x 1 and grows after it is shown. An automatic start without
        // errors can thus end without the window ever appearing at full size.
        QCOMPARE(w.width(), 1);
        QCOMPARE(w.height(), 1);
        w.show();
        QTRY_COMPARE(w.size(), QSize(509, 487));
        QVERIFY(dialogs->shown().empty());
        // The list holds the earlier log line by line, without the line ends of the file.
        QCOMPARE(w.ListBox->Lines(), (std::vector<std::string>{"REINŠTALÁCIA ÚDAJOV minulá", "Databáza COMMON"}));
        QCOMPARE(w.LabDirDat->text(), QStringLiteral("C:\\DATA"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Účtovníctvo - Reinštalácia údajov v1.4 => v1.5"));
        // UCTO_BUILD_DATE is a string literal joined in at compile time, so the test and the
        // program must be built with the same value.
        QCOMPARE(w.StatusBar->text(),
                 QStringLiteral("  Účtovníctvo - Reinštalácia v1.5.0.0 zo dňa " UCTO_BUILD_DATE " ..."));
        QVERIFY(w.LabProt->toolTip().endsWith(QStringLiteral("\\reinstaller.log")));
        QVERIFY(w.isVisible());
    }

    // Two refusals, each with and without automatic start. The message is the same in both modes;
    // what differs is whether the window closes afterwards.
    void startRefusals_data() {
        QTest::addColumn<bool>("newDataNotEmpty");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const QString notEmpty = QStringLiteral(
            "Výstupný adresár databázy účtovníctva C:\\DATA\\UCTO-D15 nie je prázdny !\r\rReinštalácia už "
            "pravdepodobne bola prevedená !");
        const QString noFirms = QString::fromStdString("Zoznam organizácií je prázdny !" + kCannotRun);
        QTest::newRow("new data not empty") << true << false << int(DialogKind::Information) << notEmpty;
        QTest::newRow("new data not empty, auto-start") << true << true << int(DialogKind::Information) << notEmpty;
        QTest::newRow("no organisations") << false << false << int(DialogKind::Error) << noFirms;
        QTest::newRow("no organisations, auto-start") << false << true << int(DialogKind::Error) << noFirms;
    }
    void startRefusals() {
        GUIKIT_IN_INSTALLATION();
        QFETCH(bool, newDataNotEmpty);
        QFETCH(bool, autoStart);
        QFETCH(int, kind);
        QFETCH(QString, text);
        makeInstallation();
        // One byte of content makes the new data count as not empty. In the other case both
        // organisations are removed, while COMMON and the seven-digit directory stay, so the old
        // data still passes the checks of the creation.
        if (newDataNotEmpty) writeFile("DATA/UCTO-D15/COMMON/uccom.add", "x");
        else fs::remove_all("DATA/UCTO-D14/36000001"), fs::remove_all("DATA/UCTO-D14/36000002");
        writeLog({"predošlý protokol"});
        std::atomic<int> runs{0};
        // The counter proves that the refusal came before the worker was started, not merely that
        // no error was reported.
        TfProcess::WorkerBodyForTests = runWithErrors(0, &runs);

        TfUctoReinMain w(autoStart);
        CloseCounter counter;
        w.installEventFilter(&counter);
        w.show();
        if (!autoStart) w.bbStart->click();
        QTRY_COMPARE(dialogs->shown().size(), std::size_t(1));
        expectDialogs({{DialogKind(kind), text.toStdString()}});
        // For an interactive start this holds at once, since nothing has closed yet. The pause and
        // the repeated check after it are there to catch a close that comes late.
        QTRY_COMPARE(counter.closes > 0, autoStart);
        QTest::qWait(50);
        QCOMPARE(counter.closes > 0, autoStart);
        QCOMPARE(runs.load(), 0);
        QCOMPARE(w.ListBox->Lines(), std::vector<std::string>{"predošlý protokol"});
        QCOMPARE(w.ExitStatus(), 2);
    }

    void inUseWaitRetriesThenAbortsLeavingTheProtocol_data() {
        QTest::addColumn<bool>("autoStart");
        QTest::newRow("interactive") << false;
        // Auto-started, the program does not stay behind as an unseen 1 x 1 window.
        QTest::newRow("auto-start") << true;
    }
    void inUseWaitRetriesThenAbortsLeavingTheProtocol() {
        GUIKIT_IN_INSTALLATION();
        QFETCH(bool, autoStart);
        makeInstallation();
        writeLog({"predošlý protokol"});
        // Bytes are compared, not lines, so rewriting the log with the same text but other line
        // ends would be noticed.
        const std::string logBefore = readBytes("reinstaller.log");
        // The accounting program holds the common dictionary open.
        const int fd = ::open("DATA/UCTO-D14/COMMON/uccom.add", O_RDWR);
        QVERIFY(fd >= 0);
        // LOCK_NB makes the call fail at once if somebody else holds the lock, instead of blocking
        // the test. The program's own open then conflicts with this descriptor, although both
        // belong to one process.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        std::atomic<int> runs{0};
        TfProcess::WorkerBodyForTests = runWithErrors(0, &runs);
        // The first question is answered with a retry while the lock is still held, so a second
        // one must come; the abort ends the wait. Hence exactly two dialogs.
        dialogs->answerWith({plat::btnRetry, plat::btnAbort});

        TfUctoReinMain w(autoStart);
        CloseCounter counter;
        w.installEventFilter(&counter);
        w.show();
        // An automatic start begins after show() through the event loop and has to be waited for.
        // The click runs the whole refusal before it returns. In both cases the lock is released
        // after the second answer, not earlier.
        if (autoStart) QTRY_COMPARE(dialogs->shown().size(), std::size_t(2));
        else w.bbStart->click();
        ::close(fd);

        const std::string inUse =
            "Databázu účtovníctva práve niekto používa!\r\rUkončite prácu v module ÚČTOVNÍCTVO alebo VÝKAZY a skúste "
            "znova ...";
        expectDialogs({{DialogKind::Warning, inUse}, {DialogKind::Warning, inUse}});
        for (const auto& d : dialogs->shown()) QCOMPARE(d.buttons, unsigned(plat::btnAbort | plat::btnRetry));
        QCOMPARE(runs.load(), 0);
        QCOMPARE(w.ListBox->Lines(), std::vector<std::string>{"predošlý protokol"});
        QCOMPARE(readBytes("reinstaller.log"), logBefore);
        QTRY_COMPARE(counter.closes > 0, autoStart);
        QCOMPARE(w.ExitStatus(), 2);
    }

    // The failed row uses three errors, so that the count in the summary can be told from the exit
    // status, which is 1 for any number of errors.
    void runEndsWithSummaryLinesAndOutcome_data() {
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("red");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("no errors") << 0 << "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE" << false << int(DialogKind::Information)
                                   << "Reinštalácia dokončená - ÚSPEŠNE !";
        QTest::newRow("three errors") << 3 << "REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE    Počet chýb:     3" << true
                                      << int(DialogKind::Error) << "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !";
    }
    void runEndsWithSummaryLinesAndOutcome() {
        GUIKIT_IN_INSTALLATION();
        QFETCH(int, errors);
        QFETCH(QString, summary);
        QFETCH(bool, red);
        QFETCH(int, kind);
        QFETCH(QString, outcome);
        makeInstallation();
        // Empty files and folders do not make the new data directory "not empty".
        writeFile("DATA/UCTO-D15/COMMON/empty.txt", "");
        fs::create_directories("DATA/UCTO-D15/36000001/ROK-2015");
        writeLog({"predošlý protokol"});
        // Starting at -1 keeps a worker that never ran apart from one that found no organisation.
        int firCount = -1;
        std::vector<std::string> firList;
        std::string datNew;
        // The worker copies the shared run values while the run is on, and the test compares them
        // afterwards. The ending body is held as a copy inside the closure, because the temporary
        // it comes from is gone by the time the worker runs.
        TfProcess::WorkerBodyForTests = [&, inner = runWithErrors(errors)](TVlakno& v) {
            firCount = xFirCount;
            firList = xFirList;
            datNew = xDatNew;
            inner(v);
        };

        TfUctoReinMain w(false);
        w.show();
        // The click returns after the process window has closed and the outcome dialog has been
        // answered. The checks below can therefore read the list, the log and the captured values
        // without waiting.
        w.bbStart->click();

        const std::vector<std::string> lines = w.ListBox->Lines();
        // Three header lines, one line of the worker and three closing lines make seven. The
        // earlier log line is no longer among them.
        QCOMPARE(lines.size(), std::size_t(7));
        const QString header = QString::fromStdString(lines[0]);
        // The title has 32 characters, the gap 15 and the date with the time 19, which makes 66,
        // the width of the separators. The text goes through QString first, so that accented
        // letters count as one character each.
        QVERIFY2(QRegularExpression(
                     QStringLiteral(
                         "^REINŠTALÁCIA ÚDAJOV v1\\.4 => v1\\.5 {15}\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                     .match(header)
                     .hasMatch(),
                 qPrintable(header));
        QCOMPARE(lines[1], std::string("Adresár databáz : C:\\DATA"));
        QCOMPARE(lines[2], kDash);
        QCOMPARE(lines[3], std::string("Databáza COMMON"));  // written by the worker
        QCOMPARE(lines[4], kDash);
        QCOMPARE(lines[5], summary.toStdString());
        QCOMPARE(lines[6], kEquals);
        const QColor colour = w.ListBox->lineColour(lines[5]);
        // Both directions are checked: the summary of a failed run has to be pure red and bold,
        // that of a successful run neither.
        QCOMPARE(colour == QColor(255, 0, 0), red);
        QCOMPARE(w.ListBox->lineFont(lines[5]).bold(), red);

        std::vector<std::string> saved;
        // Reading the log back has to give the same seven lines, so the closing lines are in the
        // file too and not just on screen.
        QVERIFY(fLoadLog("reinstaller.log", saved));
        QCOMPARE(saved, lines);
        expectDialogs({{DialogKind(kind), outcome.toStdString()}});
        QCOMPARE(firCount, 2);
        // The list is flat, three entries for each organisation: a numbered section, the directory
        // name and the name from its ucico.ini. Two organisations give six entries, and the
        // seven-digit directory gives none.
        const std::vector<std::string> expectedFirms{"[Fir1]", "Ico=36000001", "Naz=Obec Horná",
                                                     "[Fir2]", "Ico=36000002", "Naz=Druhá"};
        QCOMPARE(firList, expectedFirms);
        QCOMPARE(datNew, std::string("C:\\DATA\\UCTO-D15"));
        // The status tells the kind of outcome, not the number of errors: three errors also give
        // 1.
        QCOMPARE(w.ExitStatus(), errors ? 1 : 0);
        QVERIFY(w.isVisible());
    }

    // Three ways an automatic start can end: closed after success, restored for reading after
    // errors, and closed with status 1 when nobody is there to read.
    void autoStartClosesAfterSuccessAndRestoresAfterFailure_data() {
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("unattended");
        QTest::newRow("success") << 0 << false;
        QTest::newRow("failure") << 2 << false;
        // Nobody reads the protocol on screen: the program ends after a failed run too.
        QTest::newRow("failure, unattended") << 2 << true;
    }
    void autoStartClosesAfterSuccessAndRestoresAfterFailure() {
        GUIKIT_IN_INSTALLATION();
        QFETCH(int, errors);
        QFETCH(bool, unattended);
        makeInstallation();
        TfProcess::WorkerBodyForTests = runWithErrors(errors);
        if (unattended) qputenv("UCTO_DIALOGS", "");  // the scripted service still answers
        TfUctoReinMain w(true);
        CloseCounter counter;
        w.installEventFilter(&counter);
        w.show();
        // The outcome dialog is shown in all three cases, also when the window itself never
        // becomes visible at its full size.
        QTRY_COMPARE(dialogs->shown().size(), std::size_t(1));
        if (errors == 0) {
            QTRY_VERIFY(counter.closes > 0);
            QVERIFY(w.isHidden());
            QCOMPARE(w.width(), 1);  // never shown at its design size
            QCOMPARE(w.ExitStatus(), 0);
        } else if (unattended) {
            QTRY_VERIFY(counter.closes > 0);
            QVERIFY(w.isHidden());
            QCOMPARE(w.ExitStatus(), 1);
        } else {
            // Reaching the design size is the sign that the window was restored. The pause after
            // it would reveal a close that follows the restoring.
            QTRY_COMPARE(w.size(), QSize(509, 487));
            QTest::qWait(50);
            QCOMPARE(counter.closes, 0);
            QVERIFY(w.isVisible());
            QCOMPARE(w.ExitStatus(), 1);
        }
    }

    // The situation selects what is built on disk, and the answer goes to the confirmation
    // question. An empty last text means that no dialog may follow the question; the kind given
    // beside it is then not looked at.
    void deleteData_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("dataGone");
        QTest::addColumn<bool>("protocolCleared");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<int>("lastKind");
        const QString deleted = QStringLiteral("Databáza účtovníctva v1.5 bola úspešne vymazaná !");
        const QString failed = QStringLiteral("POZOR ! Chyba pri mazaní adresára C:\\DATA\\UCTO-D15 !");
        QTest::newRow("nothing to delete")
            << "none" << int(plat::btnYes) << true << false
            << "Databáza účtovníctva v1.5 neexistuje !\r\rNie je čo vymazať ..." << int(DialogKind::Warning);
        QTest::newRow("declined") << "data" << int(plat::btnNo) << false << false << QString() << 0;
        QTest::newRow("confirmed") << "data" << int(plat::btnYes) << true << true << deleted
                                   << int(DialogKind::Information);
        // The data is deleted and reported as deleted although the log resists. Only the protocol
        // on screen stays, because its file is still there.
        QTest::newRow("log cannot be deleted")
            << "log is a directory" << int(plat::btnYes) << true << false << deleted << int(DialogKind::Information);
        QTest::newRow("a file resists") << "file resists" << int(plat::btnYes) << false << false << failed
                                        << int(DialogKind::Error);
        // What a person left there (a file manager's hidden files) goes with the rest.
        QTest::newRow("hidden files") << "hidden files" << int(plat::btnYes) << true << true << deleted
                                      << int(DialogKind::Information);
        // Links go as themselves; what they point at, outside the data, stays.
        QTest::newRow("new data is a link")
            << "link" << int(plat::btnYes) << true << true << deleted << int(DialogKind::Information);
        QTest::newRow("new data holds links")
            << "holds links" << int(plat::btnYes) << true << true << deleted << int(DialogKind::Information);
    }
    void deleteData() {
        GUIKIT_IN_INSTALLATION();
        QFETCH(QString, situation);
        QFETCH(int, answer);
        QFETCH(bool, dataGone);
        QFETCH(bool, protocolCleared);
        QFETCH(QString, lastText);
        QFETCH(int, lastKind);
        makeInstallation();
        // These files lie outside the data and serve as targets for the links. They are compared
        // at the end of every row, so a deletion that followed a link would be noticed by the lost
        // content.
        writeFile("OUTSIDE/keep.txt", "keep");
        writeFile("OUTSIDE/dir/ucico.add", "elsewhere");
        // The path is made absolute because a relative target would be resolved from the directory
        // that holds the link, not from the working directory.
        const fs::path outside = fs::absolute("OUTSIDE");
        // Here UCTO-D15 itself is the link, whereas in the "holds links" case it is a real
        // directory with a link to a folder and a link to a file inside.
        if (situation == "link") {
            fs::create_directory_symlink(outside / "dir", "DATA/UCTO-D15");
        } else if (situation != "none") {
            writeFile("DATA/UCTO-D15/36000001/ucico.add", "new data");
        }
        if (situation == "holds links") {
            fs::create_directory_symlink(outside / "dir", "DATA/UCTO-D15/36000001/ROK-2016");
            fs::create_symlink(outside / "keep.txt", "DATA/UCTO-D15/ucto.ini");
        }
        if (situation == "hidden files") {
            writeFile("DATA/UCTO-D15/.directory", "[Desktop Entry]");
            writeFile("DATA/UCTO-D15/36000001/.hidden/notes.txt", "x");
        }
        // The fault seam refuses the delete, also to a privileged user.
        std::optional<plat::faults::Scope> resists;
        // The optional keeps the fault in force until the function ends; declared inside the if,
        // it would be over before the deletion starts. It refuses to delete this one file with
        // EACCES and leaves other paths alone.
        if (situation == "file resists")
            resists.emplace(plat::faults::Fault{plat::faults::Op::Delete, "36000001/ucico.add", true, 1, EACCES, true});
        // A directory under the name of the log cannot be removed as a file. It cannot be loaded
        // either, which is why this row puts its protocol line into the list by hand.
        if (situation == "log is a directory") fs::create_directories("reinstaller.log");
        else writeLog({"protokol behu"});
        dialogs->answerWith({plat::DialogButton(answer)});

        TfUctoReinMain w(false);
        if (situation == "log is a directory") w.ListBox->Append("protokol behu");
        w.show();
        // Triggering the action runs its handler before returning, and the recorder answers the
        // question without a real box, so the results can be checked at once.
        w.DeleteDir->trigger();

        const auto shown = dialogs->shown();
        QVERIFY(!shown.empty());
        // With nothing to delete there is no question: the first dialog is then already the final
        // warning, which is checked below as the last one.
        if (situation != "none") {
            QCOMPARE(shown[0].text,
                     std::string("Vymazať novú databázu účtovníctva v1.5\ra sprístupniť tým voľbu reinštalácie ?"
                                 "\r\rPozor ! Vymažú sa údaje !"));
            QCOMPARE(int(shown[0].kind), int(DialogKind::Warning));
            QCOMPARE(shown[0].buttons, unsigned(plat::btnYes | plat::btnNo));
        }
        if (lastText.isEmpty()) {
            QCOMPARE(shown.size(), std::size_t(1));
        } else {
            QCOMPARE(shown.back().text, lastText.toStdString());
            QCOMPARE(int(shown.back().kind), lastKind);
        }
        // symlink_status looks at the link itself. Following it would report a link left behind as
        // gone if its target had been deleted.
        QCOMPARE(!fs::exists(fs::symlink_status("DATA/UCTO-D15")), dataGone);
        QCOMPARE(w.ListBox->Count() == 0, protocolCleared);
        auto bytes = [](const char* rel) {
            std::ifstream in(rel, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        QCOMPARE(bytes("OUTSIDE/keep.txt"), std::string("keep"));
        QCOMPARE(bytes("OUTSIDE/dir/ucico.add"), std::string("elsewhere"));
        // Checked for the plain case. Where the log is a directory it remains, by the intent of
        // that row.
        if (situation == "confirmed") QVERIFY(!fs::exists("reinstaller.log"));
    }

    // At the design size a protocol line of 66 characters with its status fits the list beside
    // the vertical scroll bar: no horizontal scroll bar hides the status.
    // The grey "Protokol" caption is exactly as wide as the list under it, at the design size
    // and at every other, maximised included.
    void protocolCaptionIsAsWideAsTheList() {
        GUIKIT_IN_INSTALLATION();
        makeInstallation();
        TfUctoReinMain w(false);
        w.show();
        QTRY_COMPARE(w.size(), QSize(509, 487));
        // Growing, shrinking and returning to the first size shows that the widths follow every
        // resize and that no difference builds up on the way back.
        for (const QSize size : {QSize(509, 487), QSize(1000, 700), QSize(320, 300), QSize(509, 487)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            // Positions are mapped to the window, because the caption and the list need not have
            // the same parent and their own coordinates could not be compared.
            const QRect caption(w.LabProt->mapTo(&w, QPoint(0, 0)), w.LabProt->size());
            const QRect list(w.ListBox->mapTo(&w, QPoint(0, 0)), w.ListBox->size());
            QCOMPARE(caption.left(), list.left());
            QCOMPARE(caption.right(), list.right());
            // QRect::bottom() is the last row inside the rectangle, top + height - 1. One more is
            // the first row below, so the two touch without a gap or an overlap.
            QCOMPARE(caption.bottom() + 1, list.top());
        }
    }

    // A screen reader finds every control of the main window by name, the protocol as a list
    // of its lines described by its log file.
    void mainWindowControlsHaveAccessibleNames() {
        GUIKIT_IN_INSTALLATION();
        makeInstallation();
        TfUctoReinMain w(false);
        w.show();
        QTRY_COMPARE(w.size(), QSize(509, 487));
        w.ListBox->Append("Databáza COMMON");
        int named = 0;
        // A std::function, since the visitor has to call itself. A failed check inside it returns
        // from the current call only.
        std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* a) {
            for (int i = 0; i < a->childCount(); ++i) {
                QAccessibleInterface* c = a->child(i);
                // Hidden controls are skipped, as a screen reader does not offer them, and they
                // need no name.
                if (!c || c->state().invisible) continue;
                const QAccessible::Role role = c->role();
                if (role == QAccessible::PushButton || role == QAccessible::StaticText || role == QAccessible::List ||
                    role == QAccessible::CheckBox) {
                    QVERIFY2(!c->text(QAccessible::Name).trimmed().isEmpty(),
                             qPrintable(QString::number(int(role)) + " " +
                                        (c->object() ? c->object()->objectName() : QString())));
                    ++named;
                }
                // The list counts as one control. Its children are the protocol lines and would
                // raise the number of named items without saying anything about the controls.
                if (role != QAccessible::List) visit(c);
            }
        };
        visit(QAccessible::queryAccessibleInterface(&w));
        QVERIFY(named >= 7);  // two labels, the caption, the list, two buttons, the status line
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.ListBox);
        QCOMPARE(list->role(), QAccessible::List);
        QVERIFY(list->text(QAccessible::Description).endsWith(QStringLiteral("reinstaller.log")));
        for (QWidget* control : {static_cast<QWidget*>(w.bbStart), static_cast<QWidget*>(w.bbKoniec)})
            QVERIFY(!QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description).isEmpty());
    }

    void fullProtocolLineFitsAtDesignSize() {
        GUIKIT_IN_INSTALLATION();
        makeInstallation();
        TfUctoReinMain w(false);
        w.show();
        QTRY_COMPARE(w.size(), QSize(509, 487));
        // Sixty lines are more than the list can show, so the vertical scroll bar appears and
        // takes its width from the room for the text. That is the tight case to be measured.
        for (int n = 0; n < 60; ++n) {
            const std::string line =
                fProtokolLine("  tabuľka " + std::to_string(n), fPadLeft("1250", 6) + fPadLeft("1250", 6), "   Ok");
            // Counted in characters, not bytes: the accented letter takes two bytes in UTF-8. The
            // numbers run from 0 to 59, and the padding has to absorb the second digit, so that
            // all lines have the same 66.
            QCOMPARE(QString::fromStdString(line).size(), 66);
            w.ListBox->Append(line);
        }
        w.ListBox->Append(kEquals);
        w.ListBox->ShowLast();
        QCoreApplication::processEvents();
        QVERIFY(w.ListBox->verticalScrollBar()->isVisible());
        // A maximum of 0 means that there is nothing to scroll sideways, so the longest line fits.
        QCOMPARE(w.ListBox->horizontalScrollBar()->maximum(), 0);
    }

    // A run with errors restored after an automatic start shows the end of its protocol, its
    // last line current, in a window placed as on an interactive start.
    void autoStartRestoresWithTheLastLineInView() {
        GUIKIT_IN_INSTALLATION();
        makeInstallation();
        // The expected place is taken from a real interactive start, not from fixed numbers. The
        // inner block destroys that window before the automatic one is created.
        QRect interactive;
        {
            TfUctoReinMain i(false);
            i.show();
            QTRY_COMPARE(i.size(), QSize(509, 487));
            interactive = i.geometry();
        }
        // Six years with one heading and seven tables each make 48 lines, and the error line is
        // the 49th. Header and closing lines add six, 55 in all, well over the 40 asked for below.
        TfProcess::WorkerBodyForTests = [](TVlakno& v) {
            const char* const tables[] = {"cis_ban", "cis_fir", "cis_ima", "den_roz", "den_uct", "fak_evi", "fak_poh"};
            for (int year = 2013; year <= 2018; ++year) {
                pProtokol(v.vListBox, "Rok " + std::to_string(year), "", "", true);
                for (const char* t : tables)
                    pProtokol(v.vListBox, std::string("  ") + t, fPadLeft("1250", 6) + fPadLeft("1250", 6), "   Ok",
                              true);
            }
            pProtokol(v.vListBox, "  fak_poh", fPadLeft("40", 6) + fPadLeft("39", 6), "Chyba Počet záznamov nesúhlasí",
                      true);
            // This single error is what makes the window come back; without it, the automatic
            // start would close after its outcome dialog.
            ++xNeuspesne;
            xSpustene = false;
            v.DoEditUkoncit2();
        };
        TfUctoReinMain w(true);
        w.show();
        QTRY_COMPARE(dialogs->shown().size(), std::size_t(1));
        QTRY_COMPARE(w.size(), QSize(509, 487));
        QCOMPARE(w.geometry(), interactive);
        QCoreApplication::processEvents();
        gui::TProtocolListBox* list = w.ListBox;
        QVERIFY(list->Count() > 40);
        QCOMPARE(list->currentRow(), list->Count() - 1);
        const QRect last = list->rowRect(list->Count() - 1);
        // The last row has to lie wholly within the viewport, while row 0 lies outside it.
        // Together they prove that the list was scrolled to its end.
        QVERIFY(last.top() >= 0 && last.bottom() <= list->viewport()->rect().bottom());
        QVERIFY(!list->rowRect(0).intersects(list->viewport()->rect()));
        QVERIFY(guikit::saveScreenshot(&w, QStringLiteral("reinstaller-autostart-errors")));
    }

    void processWindowDuringTheRun() {
        GUIKIT_IN_INSTALLATION();
        makeInstallation();
        std::string caption, labelsBefore, labelsAfter, errorsText;
        // The flags start with the opposite of the expected result, so a worker body that never
        // got so far fails the checks instead of passing them by accident.
        bool boldRedBefore = true, boldRedAfter = false, stillOpen = false, reactivationShown = false;
        int percent = -1;
        QSize size;
        Qt::WindowFlags flags;
        std::atomic<int> runs{0};
        std::unique_ptr<QWidget> other;
        // The text is compared as well as the kind, so that another plain message would not be
        // taken for a reactivation.
        auto countPlain = [&] {
            int n = 0;
            for (const auto& d : dialogs->shown())
                n += d.kind == DialogKind::Plain && d.text == "Operácia je spustená!";
            return n;
        };
        TfProcess::WorkerBodyForTests = [&](TVlakno& v) {
            ++runs;
            // Widgets may be touched only on the GUI thread, so the worker hands over every look
            // at the process window. The values go into locals of the test, which outlive the run.
            plat::runOnGuiThread([&] {
                caption = fProcess->windowTitle().toStdString();
                size = fProcess->size();
                flags = fProcess->windowFlags();
            });
            // The first step is shown before any error is counted, which gives the plain look of
            // the error label to compare with.
            v.Label("Databáza COMMON");
            plat::runOnGuiThread([&] {
                boldRedBefore = fProcess->LabErrors->font().bold();
                labelsBefore = fProcess->LabProcess->text().toStdString();
            });
            // Raising the count does not change the window by itself; the next call of Label
            // brings the new number and its bold red look to the screen.
            ++xNeuspesne;
            v.Label("Databáza 36000001");
            // With a maximum of 303 and an advance of 150 the gauge stands at 49.5 percent, and
            // the 49 expected below shows that the fraction is cut off and not rounded up.
            v.vGaugeMax = 303;
            v.DoGaugeMax();
            v.Advance(150);
            plat::runOnGuiThread([&] {
                boldRedAfter = fProcess->LabErrors->font().bold() &&
                               fProcess->LabErrors->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
                errorsText = fProcess->LabErrors->text().toStdString();
                labelsAfter = fProcess->LabProcess->text().toStdString();
                percent = fProcess->Gauge->percentDone();
                // Close requests that do not come through the close flag are ignored.
                fProcess->close();
                // A QDialog closes on Esc by default, so this is a second way out besides close()
                // that the window has to refuse during a run.
                QTest::keyClick(fProcess, Qt::Key_Escape);
                stillOpen = fProcess->isVisible();
                // Another window of the program takes the focus, then the process window again.
                other = std::make_unique<QWidget>();
                other->show();
                other->activateWindow();
            });
            // Focus changes arrive through the event loop, not at once. The loop tries for up to
            // 1000 rounds of 10 ms, about ten seconds, and ends as soon as the message has been
            // recorded.
            for (int i = 0; i < 1000 && !reactivationShown; ++i) {
                plat::runOnGuiThread([&] {
                    // The process window is activated only while the other window really holds the
                    // focus. Otherwise there would be no return of focus to count, or more than
                    // one.
                    if (QGuiApplication::focusWindow() == other->windowHandle()) fProcess->activateWindow();
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                reactivationShown = countPlain() > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a wrong repeat
            // Cleared before the window is asked to close: while the flag says that the run is on,
            // the process window treats an activation as one made during the run.
            xSpustene = false;
            v.Label("Koniec");
            v.DoEditUkoncit2();
        };

        TfUctoReinMain w(false);
        w.show();
        w.bbStart->click();

        QCOMPARE(runs.load(), 1);
        QCOMPARE(caption, std::string("Účtovníctvo - Reinštalácia údajov v1.4 => v1.5 ..."));
        QCOMPARE(size, QSize(384, 89));
        QVERIFY(flags & Qt::Tool);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QCOMPARE(labelsBefore, std::string("Databáza COMMON"));
        QVERIFY(!boldRedBefore);
        QCOMPARE(labelsAfter, std::string("Databáza 36000001"));
        QCOMPARE(errorsText, std::string("Počet chýb: 1"));
        QVERIFY(boldRedAfter);
        QCOMPARE(percent, 49);
        QVERIFY(stillOpen);
        QVERIFY(reactivationShown);
        // Exactly one: one return of focus gives one message, and the pause in the worker has left
        // time for a second to appear.
        QCOMPARE(countPlain(), 1);
        QCOMPARE(w.ExitStatus(), 1);
    }

    // Renders the main window with a protocol holding every kind of line and the process window
    // during a run; with UCTO_SCREENSHOTS_DIR set the pictures are kept there
    // (docs/screenshots is made this way).
    void screenshotsShowEveryColour() {
        GUIKIT_IN_INSTALLATION();
        makeInstallation();
        TfUctoReinMain w(false);
        w.show();
        QTRY_COMPARE(w.size(), QSize(509, 487));
        // The lines cover a heading, a table without fault, one with an error, both separators and
        // a failed summary, so the picture holds each colour the list uses for them.
        const std::vector<std::string> sample{
            fReinHeaderLine("10.02.2017", "14:05:31"),
            "Adresár databáz : C:\\DATA",
            kDash,
            "Databáza COMMON",
            fProtokolLine("  cis_ima", fPadLeft("12", 6) + fPadLeft("12", 6), "   Ok"),
            fProtokolLine("  cis_fiu", fPadLeft("40", 6) + fPadLeft("39", 6), "Chyba Počet záznamov nesúhlasí"),
            "Databáza 36000001 Obec Horná",
            "Rok 2015",
            fProtokolLine("  fak_evi", fPadLeft("250", 6) + fPadLeft("250", 6), "   Ok"),
            kDash,
            "REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE    Počet chýb:     1",
            kEquals};
        for (const auto& l : sample) w.ListBox->Append(l);
        w.ListBox->ShowLast();
        const QImage mainImage = w.grab().toImage();

        QVERIFY(guikit::saveScreenshot(&w, QStringLiteral("reinstaller-main")));

        // The process window during a run, whose worker waits until the picture is taken.
        std::atomic<bool> pictured{false};
        // Installed before the process window is created and shown, because showing it starts the
        // worker. The loop keeps the run going while the test sets labels and gauge by hand from
        // the GUI thread.
        TfProcess::WorkerBodyForTests = [&](TVlakno& v) {
            while (!pictured) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            xSpustene = false;
            v.DoEditUkoncit2();
        };
        TfProcess process(&w);
        // No main window has started this run, so the test gives the two versions itself, before
        // the window is shown.
        process.xvOld = cVerOld;
        process.xvNew = cVerNew;
        process.show();
        process.ShowLabel("Databáza 36000001 ROK-2015 / Súbor den_roz.adt ...", 1);
        process.SetGaugeMax(303);
        process.ShowGauge(150);
        const QImage processImage = process.grab().toImage();
        QVERIFY(guikit::saveScreenshot(&process, QStringLiteral("reinstaller-process")));
        pictured = true;
        // The worker reads a local of this function, so the test waits until the window has closed
        // before it goes on.
        QTRY_VERIFY(!process.isVisible());

        // The predicate yields a bool, which adds 0 or 1 for each pixel. The limits are low
        // numbers on purpose: text edges are blended, and how many pixels keep the pure colour
        // depends on the font.
        auto count = [](const QImage& img, auto pred) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) n += pred(img.pixelColor(x, y));
            return n;
        };
        // The pictures are checked after the worker has been let go, so a wrong size or colour
        // does not leave it waiting.
        QCOMPARE(mainImage.size(), QSize(509, 487));
        QVERIFY(count(mainImage, [](const QColor& c) { return c == QColor(255, 0, 0); }) > 20);
        QCOMPARE(processImage.size(), QSize(384, 89));
        QVERIFY(count(processImage, [](const QColor& c) { return c == QColor(0, 0, 128); }) > 100);
    }

    // Pictures of the dialogs a person reads most (docs/screenshots): the outcomes of both
    // programs, the confirmation of "Vymazať údaje", the in-use question and the box that tells
    // that the run goes on. Each is shown with its caption and its whole text.
    void screenshotsOfTheDialogs() {
        // The recorder is not wanted here, since the pictures need real message boxes on the
        // screen.
        dialogs.reset();
        plat::setApplicationTitle("Účtovníctvo - Reinstal");
        struct Shot {
            const char* name;
            DialogKind kind;
            unsigned buttons;
            const char* text;
        };
        // The texts hold the program's own line breaks, a bare carriage return each. The box shows
        // them as line feeds, which the comparison at the end takes into account.
        const Shot shots[] = {
            {"dialog-reinstaller-success", DialogKind::Information, plat::btnOk, "Reinštalácia dokončená - ÚSPEŠNE !"},
            {"dialog-reinstaller-failure", DialogKind::Error, plat::btnOk,
             "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !"},
            {"dialog-reindexer-success", DialogKind::Information, plat::btnOk,
             "Kompletná reindexácia dokončená - ÚSPEŠNE !\r\rReindexované súbory: 57 (z toho opravy: 2)"},
            {"dialog-delete-confirmation", DialogKind::Warning, plat::btnYes | plat::btnNo,
             "Vymazať novú databázu účtovníctva v1.5\ra sprístupniť tým voľbu reinštalácie ?\r\rPozor ! Vymažú sa "
             "údaje !"},
            {"dialog-in-use", DialogKind::Warning, plat::btnAbort | plat::btnRetry,
             "Databázu účtovníctva práve niekto používa!\r\rUkončite prácu v module ÚČTOVNÍCTVO alebo VÝKAZY a "
             "skúste znova ..."},
            {"dialog-running", DialogKind::Plain, plat::btnOk, "Operácia je spustená!"},
        };
        for (const Shot& shot : shots) {
            bool saved = false;
            QString shownText;
            // execMessageBox blocks until its box is answered, so a timer firing inside that
            // nested event loop takes the picture and closes the box. It captures its own pointer
            // by value and the results by reference.
            auto* timer = new QTimer;
            timer->setInterval(10);
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                // On the first ticks the box may not exist or not be visible yet. The timer goes
                // on until there is something to picture.
                if (!box || !box->isVisible()) return;
                // Stopped before anything else, so the box is pictured and clicked once. The timer
                // is deleted later because it is still carrying out its own signal at this moment.
                timer->stop();
                timer->deleteLater();
                shownText = box->text();
                saved = guikit::saveScreenshot(box, QString::fromLatin1(shot.name));
                box->buttons().last()->click();
            });
            timer->start();
            gui::execMessageBox({shot.kind, shot.text, shot.buttons, "Účtovníctvo - Reinstal"});
            QVERIFY2(saved, shot.name);
            // The box's text contains U+2060 word joiners, which are invisible and are removed
            // before the comparison. The carriage returns of the expected text become line feeds.
            QCOMPARE(shownText.remove(QChar(0x2060)),
                     QString::fromUtf8(shot.text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        }
    }

    // With the real message boxes: closing the box of a later activation gives the focus back
    // to the process window, which must not count as one more activation.
    void reactivationMessageShowsOnce() {
        GUIKIT_IN_INSTALLATION();
        makeInstallation();
        // Recorded dialogs take no focus and give none back, so the case can be tested only with
        // real boxes.
        dialogs.reset();
        gui::installDialogs();
        std::atomic<int> boxes{0};
        QTimer clicker;
        connect(&clicker, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer fires every 5 ms but the click comes 20 ms later, so the same box is seen
            // several times. The property marks it as counted at first sight.
            if (!box || box->property("counted").toBool()) return;
            box->setProperty("counted", true);
            if (box->text() == QStringLiteral("Operácia je spustená!")) ++boxes;
            // The box is given as the context object, so the click is dropped if the box is
            // destroyed before the 20 ms are over.
            QTimer::singleShot(20, box, [box] { box->buttons().first()->click(); });
            // As a window manager does, the focus goes back to the window below the box.
            QTimer::singleShot(60, [] {
                // After 60 ms the process window may already be gone, for instance when the box
                // was the outcome dialog, so the pointer is tested first.
                if (fProcess) fProcess->activateWindow();
            });
        });
        clicker.start(5);
        std::unique_ptr<QWidget> other;
        TfProcess::WorkerBodyForTests = [&](TVlakno& v) {
            plat::runOnGuiThread([&] {
                other = std::make_unique<QWidget>();
                other->show();
                other->activateWindow();
            });
            // The loop ends with the first counted box; its limit of 1000 rounds of 10 ms keeps
            // the worker from waiting for ever if none comes.
            for (int i = 0; i < 1000 && boxes == 0; ++i) {
                plat::runOnGuiThread([&] {
                    if (QGuiApplication::focusWindow() == other->windowHandle()) fProcess->activateWindow();
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(400));  // room for a wrong repeat
            xSpustene = false;
            v.DoEditUkoncit2();
        };
        TfUctoReinMain w(false);
        w.show();
        // Queued instead of called directly, because the click does not return until the run and
        // its outcome dialog are over. The waits below then run the event loop in which it
        // happens.
        QTimer::singleShot(0, w.bbStart, &QPushButton::click);
        // The process window must be gone and at least one message seen. Without the second
        // condition the wait would end at once, before the run has even begun.
        QTRY_VERIFY_WITH_TIMEOUT(fProcess == nullptr && boxes > 0, 20000);
        QTRY_VERIFY(!QApplication::activeModalWidget());  // the outcome box is answered too
        QCOMPARE(boxes.load(), 1);
        // Takes the real message boxes out again; the next test gets its own recorder from init().
        plat::setDialogHandler(nullptr);
    }

    // With the real message boxes: the focus coming back from an alert of the worker is a
    // reactivation during the run and shows "Operácia je spustená!" once; the focus coming back
    // from that box shows nothing more.
    void returnFromAWorkerAlertShowsTheRunningMessageOnce() {
        dialogs.reset();
        gui::installDialogs();
        std::vector<std::string> seen;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box that has been answered may still be the active one on the next tick, 20 ms
            // later. The mark keeps it from being listed twice.
            if (!box || !box->isVisible() || box->property("counted").toBool()) return;
            box->setProperty("counted", true);
            seen.push_back(box->text().toStdString());
            box->buttons().first()->click();
        });
        closer.start(20);
        std::atomic<bool> release{false};
        TfProcess::WorkerBodyForTests = [&](TVlakno& v) {
            // The alert is raised by the worker itself, so the focus leaves the process window
            // during the run and comes back when the box is closed.
            plat::showMessage(DialogKind::Warning, "Databázu sa nepodarilo vytvoriť !");
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            xSpustene = false;
            v.DoEditUkoncit2();
        };
        TfProcess p;
        p.xvOld = cVerOld;
        p.xvNew = cVerNew;
        // Room for the boxes and the returns of focus, then the worker ends.
        QTimer::singleShot(1500, &p, [&] { release = true; });
        // Returns when the worker has closed the window, which happens after the release at 1500
        // ms. All boxes have been listed by then.
        p.exec();
        plat::setDialogHandler(nullptr);
        // The whole list is compared: a third entry would mean that closing the running message
        // had counted as one more activation.
        QCOMPARE(seen, (std::vector<std::string>{"Databázu sa nepodarilo vytvoriť !", "Operácia je spustená!"}));
    }

    // The step label shows the whole step beside the error count; a step too long for the
    // window loses its middle, never its end.
    void stepLabelShowsTheWholeStepOrItsEnds_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("whole");
        QTest::newRow("table of a year") << "Databáza 00305324 ROK-2016 / Súbor den_roz.adt ..." << 3 << true;
        QTest::newRow("short") << "Koniec" << 0 << true;
        // A long step together with five digits leaves the label the least room, so the shortening
        // is tested with the error count at its widest.
        QTest::newRow("too long") << "Databáza 00305324 Obec Horná Ves nad Váhom - Rok 2016 / Súbor den_roz.adt ..."
                                  << 12345 << false;
    }
    void stepLabelShowsTheWholeStepOrItsEnds() {
        QFETCH(QString, step);
        QFETCH(int, errors);
        QFETCH(bool, whole);
        TfProcess p;
        p.xvOld = cVerOld;
        p.xvNew = cVerNew;
        p.FormShow();
        p.ShowLabel(step.toStdString(), errors);
        const QString shown = p.LabProcess->text();
        const QRect label = p.LabProcess->geometry();
        // The label lies within the window, left of the error count, and its text fits it.
        QVERIFY(p.rect().contains(label));
        // The step label ends before the error count begins, so neither covers the other, whatever
        // the length of the step.
        QVERIFY(label.right() < p.LabErrors->geometry().left());
        QVERIFY(p.rect().contains(p.LabErrors->geometry()));
        QVERIFY(p.LabErrors->fontMetrics().horizontalAdvance(p.LabErrors->text()) <= p.LabErrors->width());
        // Measured with the label's own font, so the test holds for the font in use instead of a
        // fixed number of characters.
        QVERIFY2(p.LabProcess->fontMetrics().horizontalAdvance(shown) <= label.width(), qPrintable(shown));
        if (whole) {
            QCOMPARE(shown, step);
        } else {
            QVERIFY2(shown.startsWith(QStringLiteral("Databáza 003")), qPrintable(shown));
            QVERIFY2(shown.endsWith(QStringLiteral("den_roz.adt ...")), qPrintable(shown));
            // The mark of the cut is the single character U+2026. The three dots at the end of the
            // step are ordinary full stops and cannot be mistaken for it.
            QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        }
    }

    // The diagnostics of the process window's close name every open table and connection.
    void openDataReportNamesWhatIsOpen() {
        testkit::TestDir dir;
        TfData data;
        // The report reads the global, which points at a local object here and is cleared before
        // that object goes out of scope.
        fData = &data;
        QCOMPARE(fOpenDataReport(), std::string());
        std::filesystem::create_directories(dir.host("COMMON"));
        // Connecting needs a dictionary on disk, so an empty one is created with the default name
        // and password of the settings.
        ads::createDictionary(dir.win("COMMON\\uccom.add"), {}, TAdsSettings::DefaultUsername(),
                              TAdsSettings::DefaultPassword());
        data.ConComOld.ConnectPath = dir.win("COMMON\\uccom.add");
        data.ConComOld.Connect();
        // As soon as one thing is open the report lists all of them, the closed ones with 0. With
        // nothing open it is empty.
        QCOMPARE(fOpenDataReport(), std::string("POZOR !\r\rConComOld=1  ConComNew=0\rConIcoOld=0  ConIcoNew=0\r"
                                                "ConRokOld=0  ConRokNew=0\rTabOld=0  TabNew=0"));
        data.ConComOld.Disconnect();
        QCOMPARE(fOpenDataReport(), std::string());
        fData = nullptr;
    }

    void secondProcessBringsTheFirstForwardAndEnds() {
#ifndef UCTO_REINSTALLER_EXE
        QSKIP("the reinstaller program is not built");
#else
        testkit::TestDir dir;
        // The started programs get the same runtime directory as this process, a temporary one, so
        // they find the listener and the mutex of the test.
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir.host().string(), "QT_QPA_PLATFORM=offscreen",
                                           "UCTO_DIALOGS=OK"};
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.host().string()));

        // This process is the first instance of the program's installation: its window of class
        // TfUctoReinMain listens.
        const std::string key =
            gui::installationKey(std::filesystem::canonical(UCTO_REINSTALLER_EXE).parent_path().string());
        QWidget first;
        // Minimised on purpose: the end of the minimised state shows that the request of the
        // second program really brought the window forward.
        first.showMinimized();
        // Held by a plain pointer, because the listener has to disappear in the middle of the
        // test, before the case in which nobody answers.
        auto* listener = new gui::TInstanceListener("TfUctoReinMain", &first, key);
        // Started without waiting for its end: the listener answers through this process's event
        // loop, which the following wait keeps running. A blocking call would leave the request
        // unanswered.
        const auto second = e2e::startProcess({UCTO_REINSTALLER_EXE}, dir.host(), env);
        QTRY_COMPARE_WITH_TIMEOUT(listener->activationRequests(), 1, 20000);
        const e2e::RunResult secondEnd = second->wait(20);
        QVERIFY(!secondEnd.timedOut);
        // The second program ends with 2, the status the windows also give when no run was made.
        QCOMPARE(secondEnd.exitStatus, 2);
        QVERIFY(!first.isMinimized());

        QVERIFY2(secondEnd.stderrText.find("jeho okno je v popredí; táto kópia končí.") != std::string::npos,
                 secondEnd.stderrText.c_str());

        // Only the named mutex is held: the program ends, saying so on standard error alone.
        delete listener;
        // The same key as before, so the third program meets a held mutex without a window that
        // could be brought forward.
        gui::TNamedMutex mutex("Quarn-Ucto-Rein", key);
        QVERIFY(mutex.acquired());
        // No event loop is needed this time, as no listener has to answer, so the call may block
        // until the program ends or the 20 seconds are over.
        const e2e::RunResult third = e2e::runProcess({UCTO_REINSTALLER_EXE, "auto"}, dir.host(), env, 20);
        QVERIFY(!third.timedOut);
        QCOMPARE(third.exitStatus, 2);
        // The complete output is compared, with the path of the installation in it, so any further
        // message on standard error would fail the test.
        QCOMPARE(
            QByteArray::fromStdString(third.stderrText).trimmed(),
            "Účtovníctvo - Reinstal: program už beží (inštalácia " +
                QByteArray::fromStdString(std::filesystem::canonical(UCTO_REINSTALLER_EXE).parent_path().string()) +
                "); táto kópia končí.");
        qunsetenv("XDG_RUNTIME_DIR");
#endif
    }
};

QTEST_MAIN(ReinWindowsTest)
#include "tst_ReinWindows.moc"
