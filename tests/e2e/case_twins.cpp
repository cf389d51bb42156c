// The real programs in auto-start mode on data a Windows file system cannot hold: names that
// differ only in letter case, an organisation folder whose name ends in a blank, an old table
// kept with a write-ahead log. Each such database gets its own "Chyba" line naming what it
// holds, counts one error, and the run goes on with the rest; what the database holds stays
// byte for byte, and nothing outside the data tree changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

const char* const kOrg1 = "00305324";
const char* const kOrg2 = "00326798";
const std::vector<std::string> kEnv{"UCTO_CLOCK_YEAR=2017"};

struct TwinCase {
    const char* name;
    const char* program;  // reinstaller works on UCTO-D14 into UCTO-D15, reindexer on UCTO-D15
    // Arranges the case in the data version the program reads and returns the folders that must
    // stay byte for byte as they were (the reinstaller's whole old data version stays anyway).
    std::vector<fs::path> (*arrange)(const fs::path& data);
    int exitStatus;
    const char* logHas;  // the case's protocol text
    const char* absent;  // a name the new data must not hold ("" when none)
};

void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

std::vector<fs::path> organisationTwins(const fs::path& data) {
    fs::copy(data / kOrg1, data / "0030532a", fs::copy_options::recursive);
    fs::copy(data / kOrg1, data / "0030532A", fs::copy_options::recursive);
    return {data / "0030532a", data / "0030532A"};
}

std::vector<fs::path> tableTwins(const fs::path& data) {
    fs::copy_file(data / kOrg1 / "cis_fir.adt", data / kOrg1 / "CIS_FIR.ADT");
    return {data / kOrg1};
}

std::vector<fs::path> yearTwins(const fs::path& data) {
    fs::copy(data / kOrg1 / "ROK-2016", data / kOrg1 / "rok-2016", fs::copy_options::recursive);
    return {data / kOrg1 / "ROK-2016", data / kOrg1 / "rok-2016"};
}

std::vector<fs::path> trailingBlank(const fs::path& data) {
    fs::copy(data / kOrg1, data / "1234567 ", fs::copy_options::recursive);
    return {data / "1234567 "};
}

// SQLite marks a database kept with a write-ahead log by 2 in the header's bytes 18 and 19.
std::vector<fs::path> writeAheadLog(const fs::path& data) {
    std::fstream f(data / kOrg1 / "cis_obd.adt", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(18);
    f.write("\2\2", 2);
    return {};
}

const TwinCase kCases[] = {
    {"ReinstallerOrganisationFolders", "reinstaller", organisationTwins, 1,
     "Chyba Adresár C:\\UCTO\\UCTO-D14 obsahuje názvy „0030532A“ a „0030532a“, ktoré sa líšia len veľkosťou písmen !",
     "0030532a"},
    {"ReinstallerTableFiles", "reinstaller", tableTwins, 1,
     "obsahuje názvy „CIS_FIR.ADT“ a „cis_fir.adt“, ktoré sa líšia len veľkosťou písmen !", kOrg1},
    {"ReinstallerYearFolders", "reinstaller", yearTwins, 1, "obsahuje názvy „ROK-2016“ a „rok-2016“",
     "00305324/ROK-2016"},
    {"ReinstallerOrganisationFolderEndingInABlank", "reinstaller", trailingBlank, 1,
     "Chyba Názov adresára organizácie „1234567 “ v adresári C:\\UCTO\\UCTO-D14 má na začiatku alebo na konci medzeru "
     "!",
     "1234567 "},
    {"ReinstallerOldTableWithWriteAheadLog", "reinstaller", writeAheadLog, 1, "cis_obd.adt", ""},
    {"ReindexerOrganisationFolders", "reindexer", organisationTwins, 1,
     "Chyba Adresár C:\\UCTO\\UCTO-D15 obsahuje názvy „0030532A“ a „0030532a“, ktoré sa líšia len veľkosťou písmen !",
     ""},
    {"ReindexerTableFiles", "reindexer", tableTwins, 1,
     "obsahuje názvy „CIS_FIR.ADT“ a „cis_fir.adt“, ktoré sa líšia len veľkosťou písmen !", ""},
    {"ReindexerYearFolders", "reindexer", yearTwins, 1, "obsahuje názvy „ROK-2016“ a „rok-2016“", ""},
};

class CaseTwins : public ::testing::TestWithParam<TwinCase> {};

TEST_P(CaseTwins, ReportedOnceLeftAsTheyWereAndTheRunGoesOn) {
    const TwinCase& c = GetParam();
    const bool reindexer = std::string(c.program) == "reindexer";
    std::vector<std::string> args{"--orgs", "2", "--years", "2016-2016"};
    if (reindexer) args.insert(args.begin(), {"--data-version", "15"});
    e2e::SampleInstallation sample{args};
    const fs::path outside = sample.root() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    std::vector<fs::path> kept = c.arrange(reindexer ? sample.newData() : sample.oldData());
    if (!reindexer) kept.push_back(sample.oldData());
    auto digest = [&] {
        std::string d;
        for (const auto& p : kept) d += e2e::treeDigest(p) + "\n";
        return d;
    };
    const std::string keptBefore = digest();
    const std::string outsideBefore = e2e::treeDigest(outside);

    const auto r = sample.run(c.program, "", kEnv);
    ASSERT_FALSE(r.timedOut) << "the program hung";
    EXPECT_EQ(r.signal, 0) << r.stderrText;
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.stderrText;
    std::string log;
    for (const auto& l : sample.logLines(c.program)) log += l + "\n";
    EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
    // One error for the case, and no other.
    const auto count = log.find("Počet chýb:");
    ASSERT_NE(count, std::string::npos) << log;
    EXPECT_EQ(log.substr(count, log.find('\n', count) - count).back(), '1') << log;
    int errorLines = 0;
    for (const auto& l : sample.logLines(c.program)) errorLines += l.find("Chyba") != std::string::npos;
    EXPECT_EQ(errorLines, 1) << log;
    // The run went on with the second organisation.
    EXPECT_NE(log.find(std::string("Databáza ") + kOrg2), std::string::npos) << log;
    EXPECT_EQ(digest(), keptBefore);
    EXPECT_EQ(e2e::treeDigest(outside), outsideBefore);
    if (*c.absent) {
        EXPECT_FALSE(fs::exists(sample.newData() / c.absent)) << c.absent;
    }
    if (!reindexer) {
        for (const auto& e : fs::recursive_directory_iterator(sample.oldData())) {
            const std::string name = e.path().filename().string();
            EXPECT_FALSE(name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal")) << e.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTwins, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reindexer keeps an organisation folder whose name ends in a blank under its own name.
TEST(CaseTwinsReindexer, OrganisationFolderEndingInABlankIsReindexedUnderItsOwnName) {
    e2e::SampleInstallation sample{{"--data-version", "15", "--orgs", "1", "--years", "2016-2016"}};
    trailingBlank(sample.newData());
    // Without a name from its settings the list line ends in blanks that are no part of it.
    fs::remove(sample.newData() / "1234567 " / "ucico.ini");
    const auto r = sample.run("reindexer", "", kEnv);
    ASSERT_FALSE(r.timedOut) << "the program hung";
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    std::string log;
    for (const auto& l : sample.logLines("reindexer")) log += l + "\n";
    EXPECT_NE(log.find("Databáza 1234567  "), std::string::npos) << log;
    EXPECT_EQ(log.find("Chyba"), std::string::npos) << log;
}

}  // namespace
