// The process window: the worker starts once, reactivations during the run say so, close
// requests other than the close flag are refused, the labels follow the worker.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ReindexFixture.h"
#include "gui/CloseFlag.h"
#include "gui/Gauge.h"
#include "gui/GuiDialogs.h"
#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"
#include "reindexer/uData.h"
#include "reindexer/uRunParams.h"
#include "uProcess.h"

using namespace reindexer;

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

class ProcessWindow : public ::testing::Test {
protected:
    testkit::TestDir dir;
    TMemoryProtocol protocol;
    void SetUp() override { xListBox = &protocol; }
    void TearDown() override { TfProcess::WorkerBodyForTests = nullptr; }
};

}  // namespace

TEST_F(ProcessWindow, ReactivationDuringTheRunSaysSoAndOtherCloseRequestsAreRefused) {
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
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!labelShown) return;
        poll.stop();
        // The run is on: later activations start nothing and say so; neither the window
        // system nor Esc closes the window.
        p.FormActivate();
        p.FormActivate();
        p.close();
        static_cast<QDialog&>(p).reject();
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(p.LabProcess->text().toStdString(), "Databáza SPOLOČNÁ / Spojenie ...");
        EXPECT_EQ(p.LabErrors->text().toStdString(), "Počet chýb: 2");
        EXPECT_TRUE(p.LabErrors->font().bold());
        EXPECT_EQ(p.LabErrors->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        gate.open();
    });
    poll.start();
    p.exec();
    EXPECT_EQ(started, 1);
    const auto shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& r : shown) {
        EXPECT_EQ(r.kind, plat::DialogKind::Plain);
        EXPECT_EQ(r.text, "Operácia je spustená!");
    }
    EXPECT_EQ(p.windowTitle().toStdString(), "Účtovníctvo - Reindexácia súborov ...");
    EXPECT_EQ(p.size(), QSize(394, 89));
}

TEST_F(ProcessWindow, CreationResetsTheRunValuesAndWidgetsStartBlank) {
    xRei = 5;
    xOpr = 3;
    xNeuspesne = 7;
    xComplet = true;
    xDat = "C:\\X";
    xDatDef = "C:\\D";
    TfProcess p;
    EXPECT_EQ(xRei, 0);
    EXPECT_EQ(xOpr, 0);
    EXPECT_EQ(xNeuspesne, 0);
    EXPECT_FALSE(xComplet);
    EXPECT_EQ(xDat, "");
    EXPECT_EQ(xDatDef, "");
    EXPECT_EQ(p.LabProcess->text().toStdString(), "Proces ...");
    EXPECT_EQ(p.LabErrors->text().toStdString(), "Počet chýb:");
    EXPECT_EQ(p.StatusBar->text().toStdString(), "  Pracujem ! Čakajte na dokončenie procesu ...");
    EXPECT_EQ(p.Gauge->maxValue(), 0);
    EXPECT_EQ(p.EditUkoncit2->text().toStdString(), "x");
}

// With the real message boxes: the focus coming back from an error dialog of the worker shows
// "Operácia je spustená!" once; the focus coming back from that box shows nothing more.
TEST_F(ProcessWindow, ReturnFromAWorkerDialogCountsButNotFromTheRunningMessage) {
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
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0], "POZOR !\nchyba pracovníka");
    EXPECT_EQ(seen, (std::vector<std::string>{"POZOR !\nchyba pracovníka", "Operácia je spustená!"}));
}

TEST_F(ProcessWindow, OpenDataReportNamesWhatTheRunLeftOpen) {
    TfData data;
    fData = &data;
    reixtest::makeTemplates(dir, "DEFA");
    EXPECT_EQ(fOpenDataReport(), "");
    data.ConNew.ConnectPath = dir.win("DEFA\\ICO\\ucico.add");
    data.ConNew.Connect();
    EXPECT_EQ(fOpenDataReport(), "POZOR !\r\rConNew=1  TabNew=0");
    data.TabNew.TableName = "cis_fir";
    data.TabNew.Open();
    EXPECT_EQ(fOpenDataReport(), "POZOR !\r\rConNew=1  TabNew=1");
    data.TabNew.Close();
    data.ConNew.Disconnect();
    EXPECT_EQ(fOpenDataReport(), "");
    fData = nullptr;
}
