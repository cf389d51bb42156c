// What the real programs do with their command line and environment before a run: help and
// version end without touching the installation, an unknown option is a usage error, a missing
// display is told in one line (or, with unattended answers, the run goes offscreen without Qt's
// notices), and UCTO_INSTALLATION lets one program serve an installation somewhere else.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

// Runs a program and holds its standard output and error together.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ucto-start-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        runtime = tmpl;  // outside the installation, so its digest shows only what a run did
    }
    void TearDown() override { fs::remove_all(runtime); }

    // Neither a display nor a platform of the test's environment; unattended unless told.
    std::vector<std::string> environment(std::vector<std::string> extra) const {
        std::vector<std::string> env{"-DISPLAY",     "-WAYLAND_DISPLAY",   "-QT_QPA_PLATFORM",
                                     "-UCTO_DRIVES", "-UCTO_INSTALLATION", "XDG_RUNTIME_DIR=" + runtime.string()};
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }
    e2e::RunResult run(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                       const std::vector<std::string>& extra) const {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return e2e::runProcess(argv, cwd, environment(extra), e2e::kRunTimeLimitSeconds, true);
    }

    fs::path runtime;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct OptionCase {
    const char* program;
    std::vector<std::string> args;
    int exitStatus;
    const char* output;  // what the program prints (standard output and error), from its start
    bool wholeOutput;    // the output is exactly that
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.program;
    for (const auto& a : c.args) *os << " " << a;
}

const OptionCase kOptionCases[] = {
    {"reinstaller", {"--help"}, 0, "Usage: reinstaller [ARGUMENT]\n", false},
    {"reinstaller", {"-h"}, 0, "Usage: reinstaller [ARGUMENT]\n", false},
    {"reinstaller", {"/?"}, 0, "Usage: reinstaller [ARGUMENT]\n", false},
    {"reinstaller", {"auto", "--help"}, 0, "Usage: reinstaller [ARGUMENT]\n", false},
    {"reinstaller", {"--version"}, 0, "reinstaller 1.5.0.0\n", true},
    {"reinstaller", {"-V"}, 0, "reinstaller 1.5.0.0\n", true},
    {"reindexer", {"--help"}, 0, "Usage: reindexer [ARGUMENT]\n", false},
    {"reindexer", {"--version"}, 0, "reindexer 1.5.0.0\n", true},
    {"reinstaller", {"-x"}, 2, "reinstaller: unknown option -x; see reinstaller --help\n", true},
    {"reinstaller", {"auto", "--force"}, 2, "reinstaller: unknown option --force; see reinstaller --help\n", true},
    {"reinstaller", {"-"}, 2, "reinstaller: unknown option -; see reinstaller --help\n", true},
    {"reindexer", {"--complete"}, 2, "reindexer: unknown option --complete; see reindexer --help\n", true},
    {"reindexer", {"-platform", "offscreen"}, 2, "reindexer: unknown option -platform; see reindexer --help\n", true},
};

class ProgramOptions : public ProgramStart, public ::testing::WithParamInterface<OptionCase> {};

}  // namespace

// The installation holds data that a run would migrate (or reindex): nothing of it changes.
TEST_P(ProgramOptions, EndBeforeAnyRun) {
    const OptionCase& c = GetParam();
    e2e::SampleInstallation sample({"--orgs", "1", "--years", "2016-2016"});
    const std::string before = e2e::treeDigest(sample.root());
    const e2e::RunResult r = run(sample.installation() / c.program, c.args, sample.installation(), {"UCTO_DIALOGS=OK"});
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.stderrText;
    if (c.wholeOutput) EXPECT_EQ(r.stderrText, c.output);
    else EXPECT_EQ(r.stderrText.rfind(c.output, 0), 0u) << r.stderrText;
    EXPECT_EQ(e2e::treeDigest(sample.root()), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOptions, ::testing::ValuesIn(kOptionCases));

TEST_F(ProgramStart, WithoutDisplayOrAnswersOneLineAndNoRun) {
    e2e::SampleInstallation sample({"--orgs", "1", "--years", "2016-2016"});
    const std::string before = e2e::treeDigest(sample.root());
    for (const char* program : {"reinstaller", "reindexer"}) {
        const e2e::RunResult r =
            run(sample.installation() / program, {"auto"}, sample.installation(), {"-UCTO_DIALOGS"});
        EXPECT_EQ(r.exitStatus, 2) << program << ": " << r.stderrText;
        ASSERT_EQ(lines(r.stderrText).size(), 1u) << r.stderrText;
        EXPECT_EQ(r.stderrText.rfind(std::string(program) + ": no display", 0), 0u) << r.stderrText;
    }
    EXPECT_EQ(e2e::treeDigest(sample.root()), before);
}

// Without a display, unattended answers make it an offscreen run that prints only its dialogs:
// the notices of Qt's offscreen platform stay away.
TEST_F(ProgramStart, UnattendedWithoutDisplayRunsAndPrintsOnlyDialogs) {
    e2e::SampleInstallation sample({"--orgs", "1", "--years", "2016-2016"});
    const e2e::RunResult r =
        run(sample.installation() / "reinstaller", {"auto"}, sample.installation(), {"UCTO_DIALOGS=OK"});
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_TRUE(fs::exists(sample.newData() / "COMMON"));
    const std::vector<std::string> out = lines(r.stderrText);
    ASSERT_EQ(out.size(), 2u) << r.stderrText;
    EXPECT_EQ(out[0], "dialog Information \"Informácia\": Reinštalácia dokončená - ÚSPEŠNE !");
    EXPECT_EQ(out[1], "  answer: OK");
}

// The programs built here, not copies in the installation, serve the installation named by
// UCTO_INSTALLATION: its ucto.ini, DEFA and drive C:.
TEST_F(ProgramStart, NamedInstallationIsServedFromElsewhere) {
    e2e::SampleInstallation sample({"--orgs", "1", "--years", "2016-2016"});
    fs::remove(sample.installation() / "reinstaller");
    fs::remove(sample.installation() / "reindexer");
    const std::string named = "UCTO_INSTALLATION=" + sample.installation().string();
    e2e::RunResult r = run(REINSTALLER_EXE, {"auto"}, sample.installation(), {"UCTO_DIALOGS=OK", named});
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_TRUE(fs::exists(sample.newData() / "COMMON"));
    EXPECT_TRUE(fs::exists(sample.installation() / "reinstaller.log"));
    r = run(REINDEXER_EXE, {"complete"}, sample.installation(), {"UCTO_DIALOGS=OK", named});
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_TRUE(fs::exists(sample.installation() / "reindexer.log"));
}

// Empty, the variable counts as unset: a program in its installation serves that one.
TEST_F(ProgramStart, EmptyNamedInstallationIsTheProgramsOwnFolder) {
    e2e::SampleInstallation sample({"--orgs", "1", "--years", "2016-2016"});
    const e2e::RunResult r = run(sample.installation() / "reinstaller", {"auto"}, sample.installation(),
                                 {"UCTO_DIALOGS=OK", "UCTO_INSTALLATION="});
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_TRUE(fs::exists(sample.newData() / "COMMON"));
}

TEST_F(ProgramStart, NamedInstallationThatIsNoProgramFolderIsRefused) {
    e2e::SampleInstallation sample({"--orgs", "1", "--years", "2016-2016"});
    const std::string before = e2e::treeDigest(sample.root());
    const std::string wrong[] = {sample.root().string(), (sample.root() / "QUARN" / "NIKDE").string(),
                                 (sample.installation() / "ucto.ini").string(), "QUARN/MIRTEK"};
    for (const std::string& folder : wrong) {
        const e2e::RunResult r =
            run(REINSTALLER_EXE, {"auto"}, sample.root(), {"UCTO_DIALOGS=OK", "UCTO_INSTALLATION=" + folder});
        EXPECT_EQ(r.exitStatus, 2) << folder << ": " << r.stderrText;
        EXPECT_EQ(r.stderrText,
                  "reinstaller: UCTO_INSTALLATION names no folder <drive>/QUARN/MIRTEK: " + folder + "\n");
    }
    EXPECT_EQ(e2e::treeDigest(sample.root()), before);
}
