// The real reindexer in auto-start mode on damaged and hostile installations: each failure is
// a clear protocol line or dialog, counted in the exit status, the run goes on and nothing hangs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "kit/E2eKit.h"
#include "platform/VersionInfo.h"

namespace fs = std::filesystem;

namespace {

const char* const kOrg1 = "00305324";
const char* const kOrg2 = "00326798";

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

struct HostileCase {
    const char* name;
    void (*arrange)(const e2e::SampleInstallation&);
    const char* answers;
    int exitStatus;
    const char* logHas;  // "" when no log is to be written
    const char* stderrHas;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const HostileCase kCases[] = {
    {"TableOfRandomBytes",
     [](const auto& s) {
         std::mt19937 gen(11);
         std::string junk(30000, '\0');
         for (char& ch : junk) ch = static_cast<char>(gen() & 0xFF);
         writeBytes(s.newData() / kOrg1 / "ROK-2016" / "den_uct.adt", junk);
     },
     "", 1, "NEPREVEDENÁ", "NEÚSPEŠNE"},
    // A version block whose root claims more bytes than the file holds: no version is read, so
    // the versions differ and the question comes; No ends the program without a run.
    {"MainProgramWithMalformedVersionBlock",
     [](const auto& s) {
         std::string block = plat::buildVersionBlock("041B04E2", {{"FileVersion", "1.5.0.0"}});
         block[0] = '\xff';
         block[1] = '\x7f';
         writeBytes(s.installation() / "ucto.exe", std::string("MZ") + std::string(62, '\0') + block);
     },
     "No", 2, "", "Základná verzia programu Účtovníctvo v sa nezhoduje s aktuálnou verziou Reindexácie v1.5 !"},
    {"LogCannotBeWritten", [](const auto& s) { fs::create_directory(s.installation() / "reindexer.log"); }, "", 2, "",
     "Súbor reindexer.log nie je možné vytvoriť."},
};

class HostileReindex : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileReindex, FailsVisiblyAndGoesOn) {
    const HostileCase& c = GetParam();
    e2e::SampleInstallation sample{{"--data-version", "15", "--orgs", "2", "--years", "2016-2016"}};
    c.arrange(sample);
    const auto r = sample.run("reindexer", c.answers);
    ASSERT_FALSE(r.timedOut) << "the program hung";
    EXPECT_EQ(r.signal, 0) << r.stderrText;
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.stderrText;
    EXPECT_NE(r.stderrText.find(c.stderrHas), std::string::npos) << r.stderrText;
    std::string log;
    for (const auto& l : sample.logLines("reindexer")) log += l + "\n";
    if (*c.logHas) {
        EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
        // The run went on to the second organisation and to its end.
        EXPECT_NE(log.find(std::string("Databáza ") + kOrg2), std::string::npos) << log;
        EXPECT_NE(log.find("REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE"), std::string::npos) << log;
    } else {
        EXPECT_TRUE(log.empty()) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileReindex, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
