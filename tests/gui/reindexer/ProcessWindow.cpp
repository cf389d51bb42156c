// The process window: the worker starts once, reactivations during the run say so, close
// requests other than the close flag are refused, the labels follow the worker.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ReindexFixture.h"
#include "ReindexerWindowsTest.h"
#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiDialogs.h"
#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"
#include "reindexer/uData.h"
#include "reindexer/uRunParams.h"
#include "uProcess.h"

using namespace reindexer;
using namespace std::string_literals;

namespace {

// Lets a test hold the worker in the middle of its run.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> l(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// The protocol of a run without a main window.
struct ProcessRun {
    testkit::TestDir dir;
    TMemoryProtocol protocol;
    ProcessRun() { xListBox = &protocol; }
    ~ProcessRun() {
        TfProcess::WorkerBodyForTests = nullptr;
        xListBox = nullptr;
    }
};

// What the process window showed while its worker was held.
struct DuringTheRun {
    bool visible = false;
    std::string process;
    std::string errors;
    bool errorsBold = false;
    QColor errorsColour;
};

}  // namespace

void ReindexerWindowsTest::processWindowReactivationDuringTheRunSaysSoAndOtherCloseRequestsAreRefused() {
    ProcessRun run;
    testkit::DialogRecorder dialogs;
    Gate gate;
    std::atomic<int> started{0};
    std::atomic<bool> labelShown{false};
    TfProcess::WorkerBodyForTests = [&](TVlakno& v) {
        ++started;
        v.vLabProcessCaption = "Databáza SPOLOČNÁ / Spojenie ...";
        xNeuspesne = 2;
        v.DoLabel();
        labelShown = true;
        gate.wait();
        v.DoEditUkoncit2();
    };
    TfProcess p;
    DuringTheRun seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!labelShown) return;
        poll.stop();
        // The run is on: later activations start nothing and say so; neither the window
        // system nor Esc closes the window. Checked below, once the worker has ended.
        p.FormActivate();
        p.FormActivate();
        p.close();
        static_cast<QDialog&>(p).reject();
        seen.visible = p.isVisible();
        seen.process = p.LabProcess->text().toStdString();
        seen.errors = p.LabErrors->text().toStdString();
        seen.errorsBold = p.LabErrors->font().bold();
        seen.errorsColour = p.LabErrors->palette().color(QPalette::WindowText);
        gate.open();
    });
    poll.start();
    p.exec();
    QVERIFY(seen.visible);
    QCOMPARE(seen.process, "Databáza SPOLOČNÁ / Spojenie ..."s);
    QCOMPARE(seen.errors, "Počet chýb: 2"s);
    QVERIFY(seen.errorsBold);
    QCOMPARE(seen.errorsColour, QColor(255, 0, 0));
    QCOMPARE(started.load(), 1);
    const auto shown = dialogs.shown();
    QCOMPARE(shown.size(), std::size_t(2));
    for (const auto& r : shown) {
        QCOMPARE(int(r.kind), int(plat::DialogKind::Plain));
        QCOMPARE(r.text, "Operácia je spustená!"s);
    }
    QCOMPARE(p.windowTitle().toStdString(), "Účtovníctvo - Reindexácia súborov ..."s);
    QCOMPARE(p.size(), QSize(394, 89));
}

void ReindexerWindowsTest::processWindowCreationResetsTheRunValuesAndWidgetsStartBlank() {
    ProcessRun run;
    xRei = 5;
    xOpr = 3;
    xNeuspesne = 7;
    xComplet = true;
    xDat = "C:\\X";
    xDatDef = "C:\\D";
    TfProcess p;
    QCOMPARE(xRei, 0);
    QCOMPARE(xOpr, 0);
    QCOMPARE(xNeuspesne, 0);
    QVERIFY(!xComplet);
    QCOMPARE(xDat, ""s);
    QCOMPARE(xDatDef, ""s);
    QCOMPARE(p.LabProcess->text().toStdString(), "Proces ..."s);
    QCOMPARE(p.LabErrors->text().toStdString(), "Počet chýb:"s);
    QCOMPARE(p.StatusBar->text().toStdString(), "  Pracujem ! Čakajte na dokončenie procesu ..."s);
    QCOMPARE(p.Gauge->maxValue(), 0);
    QCOMPARE(p.EditUkoncit2->text().toStdString(), "x"s);
}

// With the real message boxes: the focus coming back from an error dialog of the worker shows
// "Operácia je spustená!" once; the focus coming back from that box shows nothing more.
void ReindexerWindowsTest::processWindowReturnFromAWorkerDialogCountsButNotFromTheRunningMessage() {
    ProcessRun run;
    gui::installDialogs();
    std::vector<std::string> seen;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!box->property(gui::kMessageBoxProperty).toBool() || !box->isVisible()) return;
            seen.push_back(box->text().toStdString());
            box->buttons().front()->click();
        }
    });
    closer.start();
    Gate gate;
    TfProcess::WorkerBodyForTests = [&](TVlakno& v) {
        plat::showMessage(plat::DialogKind::Error, "POZOR !\rchyba pracovníka");
        gate.wait();
        v.DoEditUkoncit2();
    };
    TfProcess p;
    // Enough time for the boxes and the returns of focus, then the worker ends.
    QTimer::singleShot(1500, &p, [&] { gate.open(); });
    p.exec();
    plat::setDialogHandler(nullptr);
    QCOMPARE_GE(seen.size(), std::size_t(1));
    QCOMPARE(seen[0], "POZOR !\nchyba pracovníka"s);
    QCOMPARE(seen, (std::vector<std::string>{"POZOR !\nchyba pracovníka", "Operácia je spustená!"}));
}

void ReindexerWindowsTest::processWindowOpenDataReportNamesWhatTheRunLeftOpen() {
    ProcessRun run;
    TfData data;
    fData = &data;
    reixtest::makeTemplates(run.dir, "DEFA");
    QCOMPARE(fOpenDataReport(), ""s);
    data.ConNew.ConnectPath = run.dir.win("DEFA\\ICO\\ucico.add");
    data.ConNew.Connect();
    QCOMPARE(fOpenDataReport(), "POZOR !\r\rConNew=1  TabNew=0"s);
    data.TabNew.TableName = "cis_fir";
    data.TabNew.Open();
    QCOMPARE(fOpenDataReport(), "POZOR !\r\rConNew=1  TabNew=1"s);
    data.TabNew.Close();
    data.ConNew.Disconnect();
    QCOMPARE(fOpenDataReport(), ""s);
    fData = nullptr;
}
