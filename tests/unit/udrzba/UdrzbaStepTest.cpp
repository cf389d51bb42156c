// The worker step of the year maintenance: label, protocol line with both counts, status,
// error count and progress.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "YearDb.h"
#include "kit/TestDir.h"
#include "reinstaller/uVlakno.h"

using namespace reinstaller;

namespace {

using udrzba::Row;

// Records the captions and gauge positions in the order they arrive, for expectFrame to compare;
// the other calls of the view are accepted and dropped, as is the number passed with a label.
class RecordingView : public TVlaknoView {
public:
    void ShowLabel(const std::string& caption, int) override { labels.push_back(caption); }
    void SetGaugeMax(int) override {}
    void ShowGauge(int progress) override { gauges.push_back(progress); }
    void CloseWindow() override {}
    std::vector<std::string> labels;
    std::vector<int> gauges;
};

// Keeps every line as first written; can refuse the first completion of a line.
class RecordingProtocol : public TMemoryProtocol {
public:
    std::vector<std::string> appended;
    bool failNextReplace = false;

protected:
    void AppendRow(const std::string& line) override {
        appended.push_back(line);
        TMemoryProtocol::AppendRow(line);
    }
    void ReplaceRow(int index, const std::string& line) override {
        // The flag is cleared before the throw so that only one completion fails: the worker's
        // next attempt, which writes the error text into the same line, must get through.
        if (failNextReplace) {
            failNextReplace = false;
            throw std::runtime_error("zoznam je plný");
        }
        TMemoryProtocol::ReplaceRow(index, line);
    }
};

class UdrzbaStep : public ::testing::Test {
protected:
    // Runs the step once on a fresh database. The gauge starts at 40 and errors at 5, not at zero,
    // so the tests can tell a value that was raised by one from one that was reset or set.
    void run(const std::vector<Row>& uct, const std::vector<Row>& roz, udrzba::YearDbOptions options = {}) {
        udrzba::createYearDb(uct, roz, options);
        con.ConnectPath = udrzba::yearDbPath();
        con.Connect();
        worker.vListBox = &protocol;
        worker.vGaugeProgress = 40;
        worker.pUdrzbaRok(con, "2016", "Databáza 123 Rok 2016", errors);
    }
    // What holds for success and failure alike: one line is appended with an x in place of the
    // count and later completed in place, so the protocol still has one line; both labels appear,
    // and the gauge moves one step, from 40 to 41.
    void expectFrame() {
        EXPECT_EQ(protocol.appended, std::vector<std::string>{"  Údržba 2016  ...     x zaz =>"});
        EXPECT_EQ(view.labels, (std::vector<std::string>{"Databáza 123 Rok 2016 / Údržba súborov ...",
                                                         "Databáza 123 Rok 2016 / Údržba súborov ... dokončené"}));
        EXPECT_EQ(view.gauges, std::vector<int>{41});
        ASSERT_EQ(protocol.Count(), 1);
    }
    testkit::TestDir dir;
    TAdsConnection con;
    RecordingView view;
    RecordingProtocol protocol;
    // Takes the address of view, which must therefore be declared above it to be constructed
    // earlier and destroyed later.
    TVlakno worker{&view};
    int errors = 5;
};

TEST_F(UdrzbaStep, NothingToRepair) {
    run({{"2016", "BA", "1", 1, 1}}, {});
    expectFrame();
    EXPECT_EQ(protocol.Line(0), "  Údržba 2016  ...     0 zaz =>      opravené ...     0 zaz     Ok");
    EXPECT_EQ(errors, 5);
}

// Three rows in two groups: BA/1 has one row in each journal, BA/2 one row with an empty year.
TEST_F(UdrzbaStep, RepairedGroups) {
    run({{"2015", "BA", "1", 1, 1}, {"", "BA", "2", 1, 2}}, {{"2015", "BA", "1", 1, 3}});
    expectFrame();
    EXPECT_EQ(protocol.Line(0), "  Údržba 2016  ...     3 zaz =>      opravené ...     3 zaz     Ok");
    EXPECT_EQ(errors, 5);
}

// The unique index on Rok and Dok lets AA/1 move (one row) but refuses BA/7, because BB already
// has 2016 and 7 in den_roz. Found is 1 + 2 = 3, repaired stays 1, and errors goes from 5 to 6.
// Only the start of the line and the function's text are compared, since the engine's wording
// follows.
TEST_F(UdrzbaStep, RefusedRepair) {
    run({{"2014", "AA", "1", 1, 1}, {"2015", "BA", "7", 1, 2}}, {{"2016", "BB", "7", 1, 3}, {"2015", "BA", "7", 1, 4}},
        {true, {"Rok", "Dok"}});
    expectFrame();
    const std::string head = "  Údržba 2016  ...     3 zaz =>      opravené ...     1 zaz  Chyba Chyba ";
    EXPECT_EQ(protocol.Line(0).rfind(head, 0), 0u) << protocol.Line(0);
    EXPECT_NE(protocol.Line(0).find("pri oprave položiek v denníkoch! "), std::string::npos) << protocol.Line(0);
    EXPECT_EQ(errors, 6);
}

// The repair is done before the line is completed, so the line reports 1 and 1 although the step
// ends as an error.
TEST_F(UdrzbaStep, UnexpectedException) {
    protocol.failNextReplace = true;
    run({{"2015", "BA", "1", 1, 1}}, {});
    expectFrame();
    EXPECT_EQ(protocol.Line(0),
              "  Údržba 2016  ...     1 zaz =>      opravené ...     1 zaz  Chyba  neznáma! zoznam je plný");
    EXPECT_EQ(errors, 6);
}

}  // namespace
