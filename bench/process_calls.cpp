// process-calls: what a worker waits for the GUI thread per table, as the reindexer's worker
// reports a table: the step label, the table's protocol line written and then completed (each
// saved to the log), and the progress bar, each a synchronous call to the GUI thread. Between
// the line's two calls the worker works for --work microseconds (a table's check).
//   ucto-bench process-calls [--tables N] [--work MICROSECONDS] [--rounds N]
// The baseline does the same on the GUI thread alone (the same calls made directly, the same
// work, events processed after each table); the ratio is the worker's wall time per table
// against it. The windows are those of an automatic run: a 1 x 1 main window holding the
// protocol list and the shown process window, on Qt's offscreen platform (unless
// QT_QPA_PLATFORM names another).
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "BenchRegistry.h"
#include "Rounds.h"
#include "gui/GuiHandOver.h"
#include "gui/ProcessWindowBase.h"
#include "gui/ProtocolListBox.h"
#include "platform/HandOver.h"
#include "uFunkcie.h"

namespace {

constexpr double kTargetRatio = 1.25;

class BenchProcessWindow : public gui::TProcessWindowBase {
public:
    BenchProcessWindow() : gui::TProcessWindowBase(394, nullptr) {}
    void FormShow() override {}

protected:
    void startRun() override {}
    std::string openDataReport() const override { return ""; }
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps the CPU busy for a while, as a table's check does.
void work(long microseconds) {
    const double until = wallSeconds() + double(microseconds) * 1e-6;
    while (wallSeconds() < until) {}
}

struct Views {
    std::unique_ptr<QWidget> mainWindow;
    gui::TProtocolListBox* list = nullptr;
    std::unique_ptr<BenchProcessWindow> process;
};

Views makeViews(const std::string& logFile, long tables) {
    Views v;
    v.mainWindow = std::make_unique<QWidget>();
    v.mainWindow->resize(1, 1);
    v.list = new gui::TProtocolListBox(&fLineStyleIndex, v.mainWindow.get());
    v.list->LogFile = logFile;
    v.mainWindow->show();
    v.process = std::make_unique<BenchProcessWindow>();
    v.process->setGaugeMaximum(int(tables));
    v.process->show();
    QCoreApplication::processEvents();
    return v;
}

// One table as the worker reports it; each call of `call` is one synchronous call.
template <class Call>
void reportTable(Views& v, long i, long workMicroseconds, int& progress, Call call) {
    const std::string name = "  tabulka_" + std::to_string(i % 19) + ".adt ";
    const std::string caption = "Databáza 12345678 ROK-2015 / Tabuľka tabulka_" + std::to_string(i % 19) + " ...";
    call([&] { v.process->showStep(caption, 0); });
    pProtokolTyp(v.list, "T", name, "", "", true);
    work(workMicroseconds);
    pProtokolTyp(v.list, "T", name, "Bez zmeny", "   Ok", false);
    ++progress;
    call([&] { v.process->showProgress(progress); });
}

struct Figures {
    double wallPerTable = 0;  // ms
    double guiCpuPerTable = 0;
    double workerCpuPerTable = 0;
};

// The worker on a thread of its own, calling over to the GUI thread.
Figures withWorker(const std::string& logFile, long tables, long workMicroseconds) {
    Views v = makeViews(logFile, tables);
    Figures f;
    double guiStart = 0;
    std::thread worker;
    QTimer::singleShot(0, [&] {
        guiStart = threadSeconds();
        worker = std::thread([&] {
            int progress = 0;
            const double cpu = threadSeconds();
            const double start = wallSeconds();
            for (long i = 0; i < tables; ++i)
                reportTable(v, i, workMicroseconds, progress,
                            [](const std::function<void()>& g) { plat::runOnGuiThread(g); });
            f.wallPerTable = (wallSeconds() - start) * 1e3 / double(tables);
            f.workerCpuPerTable = (threadSeconds() - cpu) * 1e3 / double(tables);
            plat::runOnGuiThread([&] {
                f.guiCpuPerTable = (threadSeconds() - guiStart) * 1e3 / double(tables);
                QCoreApplication::exit(0);
            });
        });
    });
    QCoreApplication::exec();
    worker.join();
    return f;
}

// The same calls made directly on the GUI thread.
Figures alone(const std::string& logFile, long tables, long workMicroseconds) {
    Views v = makeViews(logFile, tables);
    Figures f;
    int progress = 0;
    const double cpu = threadSeconds();
    const double start = wallSeconds();
    for (long i = 0; i < tables; ++i) {
        reportTable(v, i, workMicroseconds, progress, [](const std::function<void()>& g) { g(); });
        QCoreApplication::processEvents();
    }
    f.wallPerTable = (wallSeconds() - start) * 1e3 / double(tables);
    f.guiCpuPerTable = (threadSeconds() - cpu) * 1e3 / double(tables);
    return f;
}

int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    const long tables = bench::optionValue(argc, argv, "tables", 3000);
    const long workMicroseconds = bench::optionValue(argc, argv, "work", 500);
    if (tables < 1) {
        std::fprintf(stderr, "process-calls: --tables must be at least 1\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::ScratchDir scratch;
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    gui::installHandOver();
    const std::string log = (scratch.host() / "process-calls.log").string();
    Figures base, ours;
    const bench::Rounds rounds = bench::alternate(
        roundCount, {{}, [&] { return (ours = withWorker(log, tables, workMicroseconds)).wallPerTable; }},
        {{}, [&] { return (base = alone(log + ".alone", tables, workMicroseconds)).wallPerTable; }}, bench::timeRatio,
        "ms a table");
    std::printf("%ld tables, %ld us of work each (CPU figures of the last round)\n", tables, workMicroseconds);
    ours.wallPerTable = rounds.medianOurs();
    base.wallPerTable = rounds.medianFloor();
    std::printf("worker calling over: %.4f ms per table (worker CPU %.4f ms, GUI CPU %.4f ms)\n", ours.wallPerTable,
                ours.workerCpuPerTable, ours.guiCpuPerTable);
    std::printf("all on the GUI thread: %.4f ms per table (CPU %.4f ms)\n", base.wallPerTable, base.guiCpuPerTable);
    std::printf("waiting for the GUI thread: %.4f ms per table\n", ours.wallPerTable - double(workMicroseconds) * 1e-3);
    bench::verdict("process-calls", rounds, "<=", kTargetRatio);
    return 0;
}

const bench::Register reg("process-calls", "a worker's synchronous calls per table vs the same on the GUI thread",
                          {bench::number("tables", "tables reported (default 3000)"),
                           bench::number("work", "microseconds of work per table (default 500)")},
                          run);

}  // namespace
