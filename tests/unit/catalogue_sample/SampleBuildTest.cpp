// Building samples: options, determinism, size, data version 1.5, and no overwriting.
#include "Catalogue.h"
#include "SampleFixture.h"
#include "StagingDrive.h"
#include "platform/FileSystem.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace sampletest {
namespace {

// The name becomes the suffix of the generated test name, so it must be unique and made only of
// letters, digits or underscores, as GoogleTest demands.
struct BadOptions {
    const char* name;
    sample::SampleOptions options;
};

// Starts from the default options and lets the change alter just what a case is about, so a
// refusal comes from that change alone. The parameter is a plain function pointer: the generic
// lambdas passed in convert to it only as long as they capture nothing.
sample::SampleOptions with(void (*change)(sample::SampleOptions&)) {
    sample::SampleOptions o;
    change(o);
    return o;
}

class SampleOptionsRefused : public ::testing::TestWithParam<BadOptions> {};

// Calls the option check directly, so no directory is needed and nothing is built for a refused
// case.
TEST_P(SampleOptionsRefused, Throws) { EXPECT_THROW(sample::checkOptions(GetParam().options), std::invalid_argument); }

INSTANTIATE_TEST_SUITE_P(Sample, SampleOptionsRefused,
                         ::testing::Values(BadOptions{"NoOrganisation", with([](auto& o) { o.organisations = 0; })},
                                           BadOptions{"YearsReversed",
                                                      with([](auto& o) { o.firstYear = 2017, o.lastYear = 2014; })},
                                           BadOptions{"YearBeforeRange", with([](auto& o) { o.firstYear = 2008; })},
                                           BadOptions{"YearAfterRange", with([](auto& o) { o.lastYear = 2051; })},
                                           BadOptions{"NegativeRows", with([](auto& o) { o.rows = -1; })},
                                           BadOptions{"DataVersion16", with([](auto& o) { o.dataVersion = 16; })}),
                         [](const auto& info) { return std::string(info.param.name); });

// The content of a few tables as texts, to compare samples.
std::vector<TextRow> content(const std::string& yearAdd, const std::string& orgAdd) {
    auto year = connect(yearAdd);
    // The ORDER BY clauses matter: samples are compared row by row, so an unspecified order could
    // make two equal samples look different.
    auto rows = queryRows(*year, {"SELECT Fak, Dok, Ico, Icd, Naz, Sum FROM fak_evi ORDER BY Fak, Dok"});
    auto more =
        queryRows(*year, {"SELECT Rok, Den, Dok, Dok2, Por, Md, Dal, Sum FROM den_uct ORDER BY Den, Dok, Dok2, Por"});
    // Rows of different tables, and so of different widths, go into one list. That is fine because
    // every sample is read in the same table order.
    rows.insert(rows.end(), more.begin(), more.end());
    year->Disconnect();
    auto org = connect(orgAdd);
    more = queryRows(*org, {"SELECT Ico, Icd, Naz, bIba FROM cis_fir ORDER BY Ico"});
    rows.insert(rows.end(), more.begin(), more.end());
    org->Disconnect();
    return rows;
}

// Seed 5 is built twice and seed 6 once. A and B must agree, A and C must differ, and each goes
// into its own subdirectory because a build refuses a place that already holds a sample.
TEST(SampleBuild, SameSeedGivesTheSameSampleAnotherSeedAnother) {
    testkit::TestDir dir;
    sample::SampleOptions o;
    o.organisations = 1;
    o.firstYear = o.lastYear = 2016;
    std::vector<std::vector<TextRow>> results;
    for (auto [sub, seed] : {std::pair{"A", 5}, std::pair{"B", 5}, std::pair{"C", 6}}) {
        o.seed = seed;
        const auto s = sample::buildSample(dir.win(sub), o);
        const std::string org = s.versionDirectoryWin + "\\" + s.organisations[0];
        results.push_back(content(org + "\\ROK-2016\\ucicorok.add", org + "\\ucico.add"));
    }
    // Without this, two samples that were both empty would pass as equal.
    ASSERT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(results[0], results[2]);
}

// The row count is asked for per year: each year's den_uct must hold between 3000 and 3099 rows,
// while the summary's journalRows is the sum of den_uct and den_roz over both years.
TEST(SampleBuild, RowsScaleTheJournalsAndRegisters) {
    testkit::TestDir dir;
    sample::SampleOptions o;
    o.organisations = 1;
    o.firstYear = 2015;
    o.lastYear = 2016;
    o.rows = 3000;
    const auto s = sample::buildSample(dir.win(), o);
    long long journal = 0;
    for (const char* year : {"2015", "2016"}) {
        auto con = connect(s.versionDirectoryWin + "\\" + s.organisations[0] + "\\ROK-" + year + "\\ucicorok.add");
        const long long uct = count(*con, "SELECT Count(*) FROM den_uct");
        EXPECT_GE(uct, 3000) << year;
        EXPECT_LT(uct, 3100) << year;  // the rows asked for plus the few misplaced groups
        journal += uct + count(*con, "SELECT Count(*) FROM den_roz");
        if (std::string(year) == "2016") {  // the first year of the first organisation has no invoices
            // The registers grow with the rows too: for 3000 rows at least 375 invoices (3000 / 8)
            // and at least 300 rows of pok_evi (3000 / 10).
            EXPECT_GE(count(*con, "SELECT Count(*) FROM fak_evi"), 3000 / 8);
            EXPECT_GE(count(*con, "SELECT Count(*) FROM pok_evi"), 3000 / 10);
        }
        con->Disconnect();
    }
    EXPECT_EQ(journal, s.journalRows);
}

TEST(SampleBuild, DataVersion15IsFilledWithTheNewStructures) {
    testkit::TestDir dir;
    sample::SampleOptions o;
    o.organisations = 2;
    o.firstYear = 2015;
    o.lastYear = 2016;
    o.dataVersion = 15;
    const auto s = sample::buildSample(dir.win(), o);
    EXPECT_TRUE(plat::directoryExists("C:\\UCTO\\UCTO-D15"));
    EXPECT_FALSE(plat::directoryExists("C:\\UCTO\\UCTO-D14"));
    const auto& v15 = catalogue::Catalogue::builtIn().version("1.5");
    for (const auto& ico : s.organisations) {
        auto org = connect(s.versionDirectoryWin + "\\" + ico + "\\ucico.add");
        EXPECT_GT(count(*org, "SELECT Count(*) FROM cis_fiu"), 0);
        // Counts the rows that break the rule, so zero means that each cis_fiu row has Por 1, bDef
        // '1' and a filled bIba. The check before it makes sure that the table is not simply
        // empty.
        EXPECT_EQ(count(*org, "SELECT Count(*) FROM cis_fiu WHERE Por<>1 OR bDef<>'1' OR bIba=''"), 0);
        TAdsTable fir;
        fir.AdsConnection = org.get();
        fir.TableName = "cis_fir";
        fir.Open();
        EXPECT_EQ(fir.FieldCount(), static_cast<int>(v15.findTable("cis_fir")->fields.size()));
        // In this structure the bIba column is no longer in cis_fir; the values are looked for in
        // cis_fiu instead. FindField answers a missing field with a null pointer.
        EXPECT_EQ(fir.FindField("bIba"), nullptr);
        fir.Close();
        org->Disconnect();
        for (int year : {2015, 2016}) {
            auto y = connect(s.versionDirectoryWin + "\\" + ico + "\\ROK-" + std::to_string(year) + "\\ucicorok.add");
            // Both sides are truth values: 2015 must have an empty cis_koe and 2016 a filled one.
            EXPECT_EQ(count(*y, "SELECT Count(*) FROM cis_koe") > 0, year >= 2016) << year;
            // Unlike the 1.4 samples of the other tests, no journal row here may carry another
            // year than that of its database.
            EXPECT_EQ(count(*y, "SELECT Count(*) FROM wDen_UR WHERE Rok<>'" + std::to_string(year) + "'"), 0);
            y->Disconnect();
        }
    }
}

// What the progress of a long sample counts: each year database of each organisation, once.
TEST(SampleBuild, TellsEachYearDatabaseBuilt) {
    testkit::TestDir dir;
    sample::SampleOptions o;
    o.organisations = 2;
    o.firstYear = 2015;
    o.lastYear = 2017;
    std::vector<std::pair<int, int>> told;
    // The callback holds a reference to the list, which must therefore outlive the build. Two
    // organisations with the years 2015 to 2017 give a total of 2 * 3 = 6, and comparing whole
    // lists also checks the order and that no call is repeated.
    o.yearBuilt = [&told](int built, int total) { told.emplace_back(built, total); };
    sample::buildSample(dir.win(), o);
    const std::vector<std::pair<int, int>> expected{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}};
    EXPECT_EQ(told, expected);
}

// The second build gets the same directory and the same options, so the sample already present is
// the only thing that can make it throw.
TEST(SampleBuild, AnExistingSampleIsNotOverwritten) {
    testkit::TestDir dir;
    sample::SampleOptions o;
    o.organisations = 1;
    o.firstYear = o.lastYear = 2016;
    sample::buildSample(dir.win(), o);
    EXPECT_THROW(sample::buildSample(dir.win(), o), std::runtime_error);
}

}  // namespace
}  // namespace sampletest

namespace sampletest {
namespace {

// The scratch drive changes the drive table only while a sample is built, and leaves nothing.
TEST(SampleBuild, LeavesTheDriveTableAndNoScratchFilesBehind) {
    testkit::TestDir dir;
    // An unset variable gets a text of its own, so that a build which leaves it set but empty is
    // noticed; a null pointer must not reach the std::string constructor either.
    auto drives = [] {
        const char* d = std::getenv("UCTO_DRIVES");
        return d ? std::string(d) : std::string("(unset)");
    };
    const std::string before = drives();
    // Scratch directories of this process (other tests may build samples meanwhile).
    const std::string ours = "ucto-sample-" + std::to_string(getpid()) + "-";
    // With the error code a /dev/shm that cannot be opened gives an empty listing instead of an
    // exception. The prefix test keeps only names that start with this process's own.
    auto scratch = [&] {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec))
            if (e.path().filename().string().rfind(ours, 0) == 0) names.insert(e.path().string());
        return names;
    };
    // The process must start without scratch directories, or the same check after the build would
    // say nothing about that build.
    ASSERT_TRUE(scratch().empty());
    sample::SampleOptions o;
    o.organisations = 1;
    o.firstYear = o.lastYear = 2016;
    sample::buildSample(dir.win(), o);
    EXPECT_EQ(drives(), before);
    EXPECT_TRUE(scratch().empty());
    // A failing build (the sample exists) restores the table as well.
    EXPECT_THROW(sample::buildSample(dir.win(), o), std::runtime_error);
    EXPECT_EQ(drives(), before);
    // No room: no scratch drive, and the table stays as it was.
    EXPECT_EQ(sample::StagingDrive::create(~0ULL), nullptr);
    EXPECT_EQ(drives(), before);
}

}  // namespace
}  // namespace sampletest
