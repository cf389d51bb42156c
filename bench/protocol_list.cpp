// protocol-list: what one protocol call costs the main window's list (a new line or the
// completion of the last one, each shown as pProtokol shows it), with 100 lines in the list
// against many; the ratio is the cost per call at --rows against that at 100 lines.
//   ucto-bench protocol-list [--rows N] [--calls N] [--rounds N]
// The two list sizes alternate over --rounds rounds.
// The list is shown at the main window's design size on Qt's offscreen platform (unless
// QT_QPA_PLATFORM names another); the time is the CPU time of the GUI thread, paints included.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "BenchRegistry.h"
#include "Rounds.h"
#include "gui/ProtocolListBox.h"
#include "uFunkcie.h"

namespace {

constexpr double kTargetRatio = 1.5;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Milliseconds of CPU per protocol call with a list already holding rows lines.
double costPerCall(long rows, long calls) {
    QWidget window;
    window.resize(489, 330);
    auto* list = new gui::TProtocolListBox(&fLineStyleIndex, &window);
    list->setGeometry(0, 0, 489, 330);
    window.show();
    for (long i = 0; i < rows; ++i)
        list->Append(
            i % 40 == 0 ? "Databáza " + std::to_string(i)
                        : fProtokolTypLine("T", "  tabulka_" + std::to_string(i % 40) + ".adt ", "Bez zmeny", "   Ok"));
    list->ShowLast();
    QCoreApplication::processEvents();
    const double start = threadSeconds();
    for (long i = 0; i < calls; ++i) {
        // A table's line: written with its name while the table is worked on, then completed.
        const std::string name = "  tabulka_" + std::to_string(i % 40) + ".adt ";
        list->Append(name);
        list->ShowLast();
        QCoreApplication::processEvents();
        list->Replace(list->Count() - 1, fProtokolTypLine("T", name, "Bez zmeny", "   Ok"));
        list->ShowLast();
        QCoreApplication::processEvents();
    }
    return (threadSeconds() - start) * 1e3 / double(2 * calls);
}

int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    const long rows = bench::optionValue(argc, argv, "rows", 7000);
    const long calls = bench::optionValue(argc, argv, "calls", 1000);
    if (rows < 100 || calls < 1) {
        std::fprintf(stderr, "protocol-list: --rows must be at least 100 and --calls at least 1\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    const bench::Rounds rounds =
        bench::alternate(roundCount, {{}, [&] { return costPerCall(rows, calls); }},
                         {{}, [&] { return costPerCall(100, calls); }}, bench::timeRatio, "ms a call");
    std::printf("100 lines: median %.4f ms CPU per protocol call\n", rounds.medianFloor());
    if (rows > 1000) std::printf("1000 lines: %.4f ms CPU per protocol call (once)\n", costPerCall(1000, calls));
    std::printf("%ld lines: median %.4f ms CPU per protocol call\n", rows, rounds.medianOurs());
    bench::verdict("protocol-list", rounds, "<=", kTargetRatio);
    return 0;
}

const bench::Register reg("protocol-list", "the protocol list's cost per call with many lines vs 100",
                          {bench::number("rows", "lines in the list (default 7000)"),
                           bench::number("calls", "protocol calls timed (default 1000)")},
                          run);

}  // namespace
