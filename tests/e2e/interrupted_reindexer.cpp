// The real reindexer killed (SIGKILL) while it rebuilds the indexes of a complete run. Its log
// keeps every line written before the kill, each ending in CR LF; the next run ends without
// errors, and afterwards every table opens with all its records and values.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"
#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kSampleArgs{"--data-version", "15",        "--orgs", "2",
                                           "--years",        "2015-2016", "--rows", "400"};

// Every table of a data version, opened through the engine as the programs open them: its rows
// as texts, field by field, under its path relative to the data version.
std::map<std::string, std::vector<std::string>> readEveryTable(const e2e::SampleInstallation& s) {
    std::map<std::string, std::vector<std::string>> tables;
    setenv("UCTO_DRIVES", ("C=" + s.root().string()).c_str(), 1);
    for (const auto& e : fs::recursive_directory_iterator(s.newData())) {
        if (e.path().extension() != ".adt") continue;
        const fs::path dir = e.path().parent_path();
        fs::path dictionary;
        for (const auto& d : fs::directory_iterator(dir))
            if (d.path().extension() == ".add") dictionary = d.path();
        const std::string rel = fs::relative(e.path(), s.newData()).string();
        auto win = [&](const fs::path& p) {
            std::string w = "C:\\" + fs::relative(p, s.root()).string();
            for (char& c : w)
                if (c == '/') c = '\\';
            return w;
        };
        std::vector<std::string>& rows = tables[rel];
        try {
            TAdsConnection con;
            con.ConnectPath = win(dictionary);
            con.Connect();
            TAdsTable t;
            t.AdsConnection = &con;
            t.TableName = e.path().stem().string();
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                std::string row;
                for (int i = 0; i < t.FieldCount(); ++i) row += t.Fields(i).AsString() + "|";
                rows.push_back(row);
            }
            t.Close();
            con.Disconnect();
        } catch (const EADSDatabaseError& err) {
            rows = {std::string("does not open: ") + err.what()};
        }
    }
    unsetenv("UCTO_DRIVES");
    return tables;
}

struct KillPoint {
    const char* name;
    const char* marker;
    int count;
};

const KillPoint kKillPoints[] = {
    {"FirstTable", "cis_ban.adt", 1},
    {"LargeJournal", "den_uct.adt", 2},
};

class InterruptedReindex : public ::testing::TestWithParam<KillPoint> {};

TEST_P(InterruptedReindex, NextRunLeavesEveryTableWithAllItsRecords) {
    const KillPoint& point = GetParam();
    // The same seed gives the same data: a second sample is the record of what the tables hold.
    const auto expected = [] {
        e2e::SampleInstallation reference{kSampleArgs};
        return readEveryTable(reference);
    }();
    ASSERT_GT(expected.size(), 30u);

    e2e::SampleInstallation sample{kSampleArgs};
    auto process = sample.start("reindexer", "", {}, {}, "complete");
    std::string logAtKill;
    const auto killed = sample.killWhenLogHas(*process, "reindexer", point.marker, point.count, &logAtKill);
    ASSERT_EQ(killed.signal, SIGKILL) << "the run ended before the kill point: " << killed.stderrText;

    const std::string raw = sample.rawLog("reindexer");
    EXPECT_EQ(raw, logAtKill);
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n') {
            EXPECT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at byte " << i;
        } else if (raw[i] == '\r') {
            EXPECT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }

    const auto next = sample.run("reindexer");
    ASSERT_FALSE(next.timedOut);
    EXPECT_EQ(next.exitStatus, 0) << next.stderrText;
    EXPECT_EQ(readEveryTable(sample), expected);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, InterruptedReindex, ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
