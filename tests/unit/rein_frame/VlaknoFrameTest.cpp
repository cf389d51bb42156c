// The frame of a reinstallation run: years and progress maximum, the guard around the plan,
// the end steps that always close the process window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/AdsEngine.h"
#include "kit/TestDir.h"
#include "platform/FileSystem.h"
#include "reinstaller/uData.h"
#include "reinstaller/uRunParams.h"
#include "reinstaller/uVlakno.h"
#include "uFunkcie.h"

using namespace reinstaller;

namespace {

// Runs the reinstallation worker directly through Execute and checks what it leaves behind: its
// year and gauge figures, the protocol lines, the error counter xNeuspesne and the sequence of
// view calls. The fixture fills the global run parameters before a worker is made, and clears the
// global pointers afterwards because their targets die with the fixture. Failures come from a view
// that throws or a protocol that cannot complete a line; the run must still end and close the
// window.
struct YearCase {
    const char* clockYear;
    int lastYear;
};

class LastYear : public testing::TestWithParam<YearCase> {};

TEST_P(LastYear, FollowsTheClockButIsAtLeast2017) {
    EXPECT_EQ(TVlakno::LastYear(GetParam().clockYear), GetParam().lastYear) << GetParam().clockYear;
}

// The result is the clock year plus one, but not below 2017: "2016" gives 2017, and "2015", which
// would give 2016, is raised to 2017. Empty, partly numeric and negative texts end at the same
// lower bound.
INSTANTIATE_TEST_SUITE_P(Years, LastYear,
                         testing::Values(YearCase{"2017", 2018}, YearCase{"2016", 2017}, YearCase{"2015", 2017},
                                         YearCase{"2026", 2027}, YearCase{"", 2017}, YearCase{"20x6", 2017},
                                         YearCase{"-2020", 2017}));

// Records what the worker shows, in order.
class RecordingView : public TVlaknoView {
public:
    std::vector<std::string> events;
    int gaugeMax = -1;
    bool failGaugeMax = false;
    void ShowLabel(const std::string& caption, int errors) override {
        events.push_back("label " + caption + " " + std::to_string(errors));
    }
    void SetGaugeMax(int maximum) override {
        // Throws before anything is recorded, so gaugeMax stays -1 and no "max" event appears.
        if (failGaugeMax) throw std::runtime_error("gauge broken");
        gaugeMax = maximum;
        events.push_back("max");
    }
    void ShowGauge(int progress) override { events.push_back("gauge " + std::to_string(progress)); }
    void CloseWindow() override { events.push_back("close"); }
};

class VlaknoFrame : public testing::Test {
protected:
    testkit::TestDir dir;
    TMemoryProtocol protocol;
    RecordingView view;
    std::unique_ptr<TfData> data;

    void SetUp() override {
        data = std::make_unique<TfData>();
        fData = data.get();
        setenv("UCTO_CLOCK_YEAR", "2017", 1);
        // The protocol starts with one line. A count of 1 after a run therefore means that this
        // line was replaced, a count of 2 that one line was added.
        protocol.Append("REINŠTALÁCIA ÚDAJOV v1.4 => v1.5");
        xListBox = &protocol;
        xDatDef = dir.win("DEFA");
        xDat = dir.win("DATA");
        // Just the path is set, no directory is made, so a plain run finds no old common
        // dictionary.
        xDatOld = xDat + "\\UCTO-D14";
        xDatNew = xDat + "\\UCTO-D15";
        xFirCount = 2;
        xFirList.clear();
        xNeuspesne = 0;
        xSpustene = true;
    }
    void TearDown() override {
        unsetenv("UCTO_CLOCK_YEAR");
        xListBox = nullptr;
        fData = nullptr;
    }
};

TEST_F(VlaknoFrame, SetsTheMaximumBeforeProgressAndClosesTheWindowLast) {
    TVlakno worker(&view);
    worker.Execute();
    EXPECT_EQ(worker.vLastYear, 2018);
    EXPECT_EQ(worker.vYears, 6);
    // The factors are xFirCount = 2 and vYears = 6, which gives 28 + 264 + 11.
    EXPECT_EQ(view.gaugeMax, 2 * 14 + 2 * 6 * 22 + 11);  // 303
    ASSERT_GE(view.events.size(), 5u);
    EXPECT_EQ(view.events[0], "label Inicializácia ... 0");
    EXPECT_EQ(view.events[1], "max");
    EXPECT_EQ(view.events[2], "gauge 0");
    // The error count follows the caption, so just the beginning is compared: rfind with position
    // 0 returns 0 when the text starts with the prefix.
    EXPECT_EQ(view.events[view.events.size() - 2].rfind("label Koniec ", 0), 0u);
    EXPECT_EQ(view.events.back(), "close");
    EXPECT_FALSE(xSpustene);
}

// The error is raised when the maximum is set, right after the first label and before any
// progress. The seeded protocol line is overwritten with the error text, which is why the count
// stays 1.
TEST_F(VlaknoFrame, AnErrorThatEscapesIsCountedAndCompletesTheLastLine) {
    view.failGaugeMax = true;
    TVlakno worker(&view);
    worker.Execute();
    EXPECT_EQ(xNeuspesne, 1);
    ASSERT_EQ(protocol.Count(), 1);
    EXPECT_EQ(protocol.Line(0),
              fProtokolLine("Inicializácia", "", "Chyba Neznáma chyba na začiatku reinštalácie ! gauge broken"));
    const std::vector<std::string> tail(view.events.end() - 2, view.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"label Koniec 1", "close"}));
    EXPECT_FALSE(xSpustene);
}

TEST_F(VlaknoFrame, WindowClosesEvenWhenTheLogCannotBeWritten) {
    std::filesystem::create_directories(dir.host("run.log"));  // a directory where the log should go
    protocol.LogFile = "run.log";
    view.failGaugeMax = true;
    TVlakno worker(&view);
    worker.Execute();
    // The gauge error is counted once; the log failure on top of it does not raise the counter
    // again.
    EXPECT_EQ(xNeuspesne, 1);
    EXPECT_EQ(view.events.back(), "close");
}

TEST_F(VlaknoFrame, WithoutAViewNothingIsShownAndTheRunStillEnds) {
    TVlakno worker(nullptr);
    worker.Execute();
    EXPECT_FALSE(xSpustene);
    // The maximum is worked out even when there is no view to receive it.
    EXPECT_EQ(worker.vGaugeMax, 303);
}

// Without the old common dictionary nothing is migrated, nothing is created and no error counts.
TEST_F(VlaknoFrame, MissingOldCommonDatabaseEndsThePlanWithoutAnError) {
    TVlakno worker(&view);
    worker.Execute();
    EXPECT_EQ(xNeuspesne, 0);
    ASSERT_EQ(protocol.Count(), 2);
    EXPECT_EQ(protocol.Line(1), fProtokolLine("Databáza SPOLOČNÁ", "", "    ? Databáza neexistuje !"));
    EXPECT_FALSE(std::filesystem::exists(dir.host("DATA/UCTO-D15")));
    EXPECT_FALSE(data->ConComOld.IsConnected());
}

// A protocol whose lines can be added but never completed: the log cannot be written.
class ProtocolThatCannotComplete : public TMemoryProtocol {
protected:
    void ReplaceRow(int, const std::string&) override { throw std::runtime_error("protocol cannot be written"); }
};

// A level whose protocol line cannot be completed still disconnects both its connections: a
// connection left open keeps its dictionary locked, as if somebody else used the data.
TEST_F(VlaknoFrame, ALevelDisconnectsBothConnectionsWhenItsProtocolLineFails) {
    // The old common dictionary has to exist, otherwise the run would end early as in the test for
    // the missing database.
    for (const char* dict : {"DATA/UCTO-D14/COMMON/uccom.add", "DEFA/COMMON/uccom.add"}) {
        std::filesystem::create_directories(dir.host(dict).parent_path());
        ads::createDictionary(dir.win(dict), {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    }
    ProtocolThatCannotComplete failing;
    failing.Append("REINŠTALÁCIA ÚDAJOV v1.4 => v1.5");
    xListBox = &failing;
    TVlakno worker(&view);
    worker.Execute();

    EXPECT_GE(xNeuspesne, 1);
    // Without this check the test could pass for the wrong reason, since a connection that was
    // never opened also counts as disconnected.
    ASSERT_TRUE(plat::fileExists(dir.win("DATA/UCTO-D15/COMMON/uccom.add")));  // the new level was reached
    EXPECT_FALSE(data->ConComOld.IsConnected());
    EXPECT_FALSE(data->ConComNew.IsConnected());
    // The files are checked besides the connection flags, because a lock left on a file is what
    // other users of the data would meet.
    EXPECT_FALSE(fFileInUse(dir.win("DATA/UCTO-D14/COMMON/uccom.add")));
    EXPECT_FALSE(fFileInUse(dir.win("DATA/UCTO-D15/COMMON/uccom.add")));
    EXPECT_EQ(view.events.back(), "close");
}

}  // namespace
