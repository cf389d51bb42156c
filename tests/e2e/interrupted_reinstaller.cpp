// The real reinstaller killed (SIGKILL) at several points of a run on a sample installation.
// After each kill: the old data version is byte for byte as it was, the log holds every line
// written before the kill, each ending in CR LF, a new start refuses because the new data
// exist, and once they are deleted as "Vymazať údaje" deletes them, a new run gives the same
// protocol as a run that was never interrupted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "kit/E2eKit.h"
#include "platform/Blanks.h"
#include "platform/CodePage.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const std::vector<std::string> kSampleArgs{"--orgs", "2", "--years", "2015-2016"};

// The header's first line ends with the date and time of the run.
Lines withoutHeaderTime(Lines lines) {
    if (!lines.empty() && lines[0].size() > 19) lines[0].resize(lines[0].size() - 19);
    return lines;
}

// Every line ends in CR LF, and no CR or LF stands anywhere else.
void expectCrLfLines(const std::string& raw) {
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            EXPECT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "bare CR at byte " << i;
        } else if (raw[i] == '\n') {
            EXPECT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at byte " << i;
        }
    }
}

Lines splitCrLf(const std::string& raw) {
    Lines lines;
    const std::string text = plat::cp1250ToUtf8(raw);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

struct KillPoint {
    const char* name;
    const char* marker;  // the kill comes as soon as the log holds this text
    int count;           // ... this many times
};

const KillPoint kKillPoints[] = {
    // A transfer's line is written before its records are copied.
    {"DuringTableCopy", "den_ucm .adt ...", 1},
    // The second organisation's line comes as its databases are opened and created.
    {"BetweenDatabases", "Databáza 00326798", 1},
    {"DuringYearMaintenance", "Údržba 2016", 1},
};

class InterruptedReinstallation : public ::testing::TestWithParam<KillPoint> {
protected:
    // The protocol of a run that was never interrupted, on a sample of its own.
    static Lines referenceProtocol() {
        e2e::SampleInstallation reference{kSampleArgs};
        const auto r = reference.run("reinstaller");
        EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
        return withoutHeaderTime(reference.logLines("reinstaller"));
    }
};

TEST_P(InterruptedReinstallation, LeavesOldDataAndLogIntactAndRunsAgainAfterDeletion) {
    const KillPoint& point = GetParam();
    const Lines expected = referenceProtocol();
    ASSERT_GT(expected.size(), 10u);

    e2e::SampleInstallation sample{kSampleArgs};
    const std::string oldBefore = e2e::treeDigest(sample.oldData());

    auto process = sample.start("reinstaller");
    std::string logAtKill;
    const auto killed = sample.killWhenLogHas(*process, "reinstaller", point.marker, point.count, &logAtKill);
    ASSERT_EQ(killed.signal, SIGKILL) << "the run ended before the kill point: " << killed.stderrText;

    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);

    // The log on disk is the one the program had written when it was stopped, complete.
    const std::string raw = sample.rawLog("reinstaller");
    EXPECT_EQ(raw, logAtKill);
    expectCrLfLines(raw);
    const Lines written = withoutHeaderTime(splitCrLf(raw));
    ASSERT_FALSE(written.empty());
    ASSERT_LE(written.size(), expected.size());
    for (std::size_t i = 0; i + 1 < written.size(); ++i) EXPECT_EQ(written[i], expected[i]) << "line " << i;
    // The last line may still wait for its result: its name column is already the final one.
    // A settings file's waiting line shows the file's name without its extension ("  ucico    ...",
    // later "  ucico   .ini ...     1 zaz => ..."), so there only the name column is compared.
    const std::string& last = written.back();
    const std::string& finalLine = expected[written.size() - 1];
    const std::string name = plat::trimSpacesRight(plat::utf8Left(last, 18));
    const bool waitingSettingsLine = plat::utf8Left(plat::utf8Mid(finalLine, 10), 4) == ".ini" && last.size() >= 4 &&
                                     last.compare(last.size() - 4, 4, " ...") == 0 &&
                                     plat::utf8Left(last, 10) == plat::utf8Left(finalLine, 10);
    if (!waitingSettingsLine) {
        EXPECT_EQ(plat::utf8Left(finalLine, plat::utf8Length(name)), name) << last;
    }

    // The new data exist now: a new start refuses and changes nothing.
    const auto refused = sample.run("reinstaller");
    EXPECT_EQ(refused.exitStatus, 2) << refused.stderrText;
    EXPECT_NE(refused.stderrText.find("nie je prázdny"), std::string::npos) << refused.stderrText;
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);

    // "Vymazať údaje": the new data directory and the log go.
    setenv("UCTO_DRIVES", ("C=" + sample.root().string()).c_str(), 1);
    EXPECT_TRUE(fDeleteDir("C:\\UCTO\\UCTO-D15", true));
    unsetenv("UCTO_DRIVES");
    ASSERT_FALSE(fs::exists(sample.newData()));
    fs::remove(sample.installation() / "reinstaller.log");

    const auto again = sample.run("reinstaller");
    EXPECT_EQ(again.exitStatus, 0) << again.stderrText;
    EXPECT_EQ(withoutHeaderTime(sample.logLines("reinstaller")), expected);
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, InterruptedReinstallation, ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
