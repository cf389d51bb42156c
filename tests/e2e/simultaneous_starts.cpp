// Two programs on the same data, started by two users (each with a HOME and a runtime
// directory of its own, so the per-user single-instance guard does not meet) and released at
// the same instant. One run at a time per data directory: exactly one runs, the other gets the
// in-use refusal (or, coming after, the refusal of a run already made), and the data are those
// of one clean run. Repeated a few times, as a race may go either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/AdsEngine.h"
#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kSampleArgs{"--orgs", "2", "--years", "2015-2016"};
constexpr int kRounds = 3;
const std::string kInUse = "Databázu účtovníctva práve niekto používa!";

// The environment of one user of the installation.
std::vector<std::string> userEnvironment(const e2e::SampleInstallation& sample, const std::string& user) {
    const fs::path home = sample.root() / "users" / user;
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    return {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(), "UCTO_CLOCK_YEAR=2017"};
}

// ucto-db verify of the old against the new data: "" when they reconcile, else its report.
std::string reconcile(const e2e::SampleInstallation& sample) {
    const fs::path out = sample.root() / "verify.out";
    const std::string command = "'" + std::string(UCTO_DB_EXE) + "' verify --lang en '" + sample.oldData().string() +
                                "' '" + sample.newData().string() + "' > '" + out.string() + "'";
    const auto r = e2e::runProcess({"/bin/sh", "-c", command}, sample.root(), {"UCTO_CLOCK_YEAR=2017"});
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf() << r.stderrText;
    if (r.exitStatus == 0 && text.str().find("Reconciled: no unexpected differences.") != std::string::npos) return "";
    return text.str();
}

std::string logText(const e2e::SampleInstallation& sample, const std::string& program) {
    std::string log;
    for (const auto& l : sample.logLines(program)) log += l + "\n";
    return log;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Of two runs released at once exactly one ran to its end; the other was refused with one of
// the refusals (standard error).
void expectOneRanOneRefused(const e2e::RunResult& a, const e2e::RunResult& b,
                            const std::vector<std::string>& refusals) {
    ASSERT_FALSE(a.timedOut || b.timedOut);
    const auto& winner = a.exitStatus == 0 ? a : b;
    const auto& loser = a.exitStatus == 0 ? b : a;
    EXPECT_EQ(winner.exitStatus, 0) << a.stderrText << "\n---\n" << b.stderrText;
    EXPECT_EQ(loser.exitStatus, 2) << loser.stderrText;
    EXPECT_TRUE(std::any_of(refusals.begin(), refusals.end(), [&](const std::string& r) {
        return loser.stderrText.find(r) != std::string::npos;
    })) << loser.stderrText;
}

TEST(SimultaneousStarts, TwoReinstallersOneRuns) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        e2e::SampleInstallation sample{kSampleArgs};
        const std::string oldBefore = e2e::treeDigest(sample.oldData());
        auto started = sample.startAtOnce({{"reinstaller", "", userEnvironment(sample, "anna")},
                                           {"reinstaller", "", userEnvironment(sample, "boris")}});
        expectOneRanOneRefused(started[0]->wait(), started[1]->wait(), {kInUse, "nie je prázdny"});
        const std::string log = logText(sample, "reinstaller");
        EXPECT_EQ(count(log, "REINŠTALÁCIA ÚDAJOV"), 1u) << log;
        EXPECT_EQ(count(log, "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE"), 1u) << log;
        EXPECT_EQ(reconcile(sample), "");
        EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
    }
}

// Every table of the new data marked as indexed under another collation, so that a reindexer
// run rebuilds them all and lasts well beyond the start of the other one.
void stampEveryTable(const e2e::SampleInstallation& sample) {
    setenv("UCTO_DRIVES", ("C=" + sample.root().string()).c_str(), 1);
    for (const auto& e : fs::recursive_directory_iterator(sample.newData())) {
        if (e.path().extension() != ".adt" || !fs::exists(fs::path(e.path()).replace_extension(".adi"))) continue;
        std::string win = "C:\\" + fs::relative(e.path(), sample.root()).string();
        std::replace(win.begin(), win.end(), '/', '\\');
        ads::stampCollationIdentity(win, "other-1");
    }
    unsetenv("UCTO_DRIVES");
}

TEST(SimultaneousStarts, TwoReindexersOneRuns) {
    e2e::SampleInstallation sample{{"--orgs", "2", "--years", "2015-2016", "--rows", "2000"}};
    ASSERT_EQ(sample.run("reinstaller", "", {"UCTO_CLOCK_YEAR=2017"}).exitStatus, 0);
    const std::string oldBefore = e2e::treeDigest(sample.oldData());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(sample.installation() / "reindexer.log");
        stampEveryTable(sample);
        auto started = sample.startAtOnce(
            {{"reindexer", "", userEnvironment(sample, "anna")}, {"reindexer", "", userEnvironment(sample, "boris")}});
        expectOneRanOneRefused(started[0]->wait(), started[1]->wait(), {kInUse});
        const std::string log = logText(sample, "reindexer");
        EXPECT_EQ(count(log, "REINDEXÁCIA SÚBOROV"), 1u) << log;
        EXPECT_EQ(count(log, "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE"), 1u) << log;
        EXPECT_EQ(reconcile(sample), "");
        EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
    }
}

// The reindexer works on the new data version the reinstaller writes. The new data hold only
// empty folders, so both may start: the reinstaller asks again while the reindexer holds the
// data (it then finds nothing to reindex), and the reindexer gives up while the reinstaller runs.
TEST(SimultaneousStarts, ReinstallerAndReindexerNeverShareTheData) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Enough records that the reinstaller's run outlasts any lag of the other start.
        e2e::SampleInstallation sample{{"--orgs", "2", "--years", "2015-2016", "--rows", "2000"}};
        fs::create_directories(sample.newData() / "COMMON");
        const std::string oldBefore = e2e::treeDigest(sample.oldData());
        auto started =
            sample.startAtOnce({{"reinstaller", "Retry,Retry,Retry,Retry,Retry,Retry", userEnvironment(sample, "anna")},
                                {"reindexer", "", userEnvironment(sample, "boris")}});
        const auto rein = started[0]->wait();
        const auto index = started[1]->wait();
        ASSERT_FALSE(rein.timedOut || index.timedOut);
        EXPECT_EQ(rein.exitStatus, 0) << rein.stderrText;
        EXPECT_EQ(index.exitStatus, 2) << index.stderrText;
        EXPECT_TRUE(index.stderrText.find(kInUse) != std::string::npos ||
                    index.stderrText.find("je prázdny") != std::string::npos)
            << index.stderrText;
        EXPECT_EQ(reconcile(sample), "");
        EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
    }
}

}  // namespace
