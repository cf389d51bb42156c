// The worker steps around the settings migration: label, protocol line, error count, progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/TestDir.h"
#include "reinstaller/uVlakno.h"

using namespace reinstaller;

namespace {

// Records what the worker shows.
class RecordingView : public TVlaknoView {
public:
    // The second argument is ignored; the tests compare the captions and their order.
    void ShowLabel(const std::string& caption, int) override { labels.push_back(caption); }
    void SetGaugeMax(int) override {}
    void ShowGauge(int progress) override { gauges.push_back(progress); }
    void CloseWindow() override {}
    std::vector<std::string> labels;
    std::vector<int> gauges;
};

// Keeps every line as first written, so that the pending line can be checked after it is completed.
class RecordingProtocol : public TMemoryProtocol {
public:
    // Differs from the rows of the base class, which change when a pending line is completed. This
    // list keeps the text each row had when it was added.
    std::vector<std::string> appended;

protected:
    // Copies the line and passes it on. Without the call to the base class the protocol would hold
    // no rows, and the step would have none to complete.
    void AppendRow(const std::string& line) override {
        appended.push_back(line);
        TMemoryProtocol::AppendRow(line);
    }
};

using TStep = void (TVlakno::*)(const std::string&, const std::string&, const std::string&, int&);

// One run of a step: which step, the state of the files around it, and the protocol line it must
// leave behind.
struct StepCase {
    const char* name;
    TStep step;
    const char* fileName;
    bool oldExists;
    // When false, a directory takes the place of the new file, so writing fails whatever rights
    // the test runs with.
    bool newWritable;
    const char* line;  // the completed protocol line, or its beginning for a failure
    bool failed;
};

// Needs no state of its own; view, protocol and worker are created anew in each test.
class IniStep : public ::testing::TestWithParam<StepCase> {};

// Calls one worker step through a member pointer and checks every trace it leaves: the protocol
// row, the labels, the gauge, the error count and the file itself.
TEST_P(IniStep, ProtocolLineCountsAndLabel) {
    testkit::TestDir dir;
    const auto& c = GetParam();
    const std::string oldRel = std::string("D14/123/") + c.fileName;
    const std::string newRel = std::string("D15/123/") + c.fileName;
    if (c.oldExists) dir.writeFile(oldRel, "[OPTIONS]\r\nDic=1\r\nPrgRoz=2\r\n");
    // Makes either the parent directory alone or, for a target that cannot be written, a directory
    // with the very name of the new file.
    std::filesystem::create_directories(dir.host(c.newWritable ? "D15/123" : newRel));

    RecordingProtocol protocol;
    // A row is already present, as the step is expected to add its own below it and leave this one
    // alone.
    protocol.Append("Databáza 123");
    RecordingView view;
    TVlakno worker(&view);
    worker.vListBox = &protocol;
    // Progress starts at 7 and errors at 2 so that the results 8 and 3 prove an increase by one;
    // starting from zero, a step that assigned 1 would pass too.
    worker.vGaugeProgress = 7;
    int errors = 2;
    (worker.*c.step)(dir.win(oldRel), dir.win(newRel), "Databáza 123", errors);

    ASSERT_EQ(protocol.Count(), 2);
    EXPECT_EQ(protocol.Line(0), "Databáza 123");
    // The shorter name is padded to the eight characters of "ucicorok", so that the dots of both
    // lines stand in one column.
    const std::string pending = c.fileName == std::string("ucico.ini") ? "  ucico    ..." : "  ucicorok ...";
    // Exactly two rows were ever added, hence the finished line replaced the pending one and was
    // not appended after it.
    EXPECT_EQ(protocol.appended, (std::vector<std::string>{"Databáza 123", pending}));
    const std::string line = protocol.Line(1);
    if (c.failed) {
        // For a failure just the beginning is fixed, since the reason that follows depends on what
        // went wrong; the next check makes sure that there is one.
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        EXPECT_GT(line.size(), std::string(c.line).size()) << "the message follows: " << line;
    } else {
        EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ(errors, c.failed ? 3 : 2);
    EXPECT_EQ(view.gauges, std::vector<int>{8});
    // Cuts the name at the dot, "ucico.ini" to "ucico": the first label shows the name without its
    // extension, the second one with it.
    const std::string base = std::string(c.fileName).substr(0, std::string(c.fileName).find('.'));
    EXPECT_EQ(view.labels, (std::vector<std::string>{"Databáza 123 / Súbor " + base + " ...",
                                                     "Databáza 123 / Súbor " + base + ".ini ... dokončené"}));
    // A regular file must appear only if there was an old file and room for the new one. A missing
    // old file is reported as Ok all the same, and the blocking directory does not count as a
    // file.
    EXPECT_EQ(std::filesystem::is_regular_file(dir.host(newRel)), c.oldExists && c.newWritable);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, IniStep,
    ::testing::Values(StepCase{"UcIcoMigrated", &TVlakno::pReinData_UcIcoIni, "ucico.ini", true, true,
                               "  ucico   .ini ...     1 zaz =>  ucico   .ini ...     1 zaz     Ok", false},
                      StepCase{"UcIcoOldMissing", &TVlakno::pReinData_UcIcoIni, "ucico.ini", false, true,
                               "  ucico   .ini ...     1 zaz =>  ucico   .ini ...     1 zaz     Ok", false},
                      StepCase{"UcIcoNotWritable", &TVlakno::pReinData_UcIcoIni, "ucico.ini", true, false,
                               "  ucico   .ini ...     1 zaz =>  ucico   .ini ...     0 zaz  Chyba ", true},
                      StepCase{"UcIcoRokMigrated", &TVlakno::pReinData_UcIcoRokIni, "ucicorok.ini", true, true,
                               "  ucicorok.ini ...     1 zaz =>  ucicorok.ini ...     1 zaz     Ok", false},
                      StepCase{"UcIcoRokOldMissing", &TVlakno::pReinData_UcIcoRokIni, "ucicorok.ini", false, true,
                               "  ucicorok.ini ...     1 zaz =>  ucicorok.ini ...     1 zaz     Ok", false},
                      StepCase{"UcIcoRokNotWritable", &TVlakno::pReinData_UcIcoRokIni, "ucicorok.ini", true, false,
                               "  ucicorok.ini ...     1 zaz =>  ucicorok.ini ...     0 zaz  Chyba ", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
