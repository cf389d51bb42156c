// The real reindexer started in auto-start mode where its checks refuse a run: each check's
// warning, the answer to the version warning, the exit status, and no log written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "kit/E2eKit.h"
#include "platform/CodePage.h"
#include "platform/VersionInfo.h"

namespace fs = std::filesystem;

namespace {

void writeProgramFile(const fs::path& p, const std::string& version) {
    const std::string block =
        plat::buildVersionBlock("041B04E2", {{"FileVersion", version}, {"FileDescription", "01.02.2016"}});
    std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string("MZ") + std::string(62, '\0') << block;
}

// One row of the table of start checks: how the installation is changed, how the dialogs are
// answered, and what must come out of it.
struct StartCase {
    // Also becomes the last part of the test's name, so it must be unique and consist of letters
    // and digits.
    const char* name;
    // What the case changes in a healthy installation.
    void (*arrange)(const e2e::SampleInstallation&);
    // Passed on to sample.run; empty in the cases whose warning asks no question.
    const char* answers;
    // The dialogs expected on standard error, in order ("" ends the list); the installation's
    // data directory is written as {DAT}.
    const char* dialogs[3];
    // In the table, 2 goes with a refused start and 0 with a run that was made.
    int exitStatus;
    // When true, dialogs after the expected ones are not checked, since the run itself may show
    // its own.
    bool logWritten;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// StartCase; failures then show the case's name instead of its raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The sample's place is known only at run time, so the table holds {DAT} and the Windows form of
// the path is put in here. The 5 is the length of "{DAT}".
std::string expand(std::string text, const e2e::SampleInstallation& s) {
    if (text.find("{DAT}") == std::string::npos) return text;
    const std::string dat = "C:\\" + fs::relative(s.dataDirectory(), s.root()).string();
    for (std::size_t p; (p = text.find("{DAT}")) != std::string::npos;) text.replace(p, 5, dat);
    return text;
}

// The arrange functions capture nothing, as they must to convert to plain function pointers; they
// get the sample as an argument.
const StartCase kCases[] = {
    {"MissingMainProgramFileAnsweredNo",
     [](const e2e::SampleInstallation& s) { fs::remove(s.installation() / "ucto.exe"); },
     "No",
     {"dialog Warning \"Upozornenie\": Základná verzia programu Účtovníctvo v sa nezhoduje s aktuálnou verziou "
      "Reindexácie v1.5 !\n\nNapriek tomu pokračovať?\n  answer: No",
      "", ""},
     2,
     false},
    {"OlderMainProgramAnsweredNo",
     [](const e2e::SampleInstallation& s) { writeProgramFile(s.installation() / "ucto.exe", "1.4.0.0"); },
     "No",
     {"dialog Warning \"Upozornenie\": Základná verzia programu Účtovníctvo v1.4 sa nezhoduje s aktuálnou verziou "
      "Reindexácie v1.5 !\n\nNapriek tomu pokračovať?\n  answer: No",
      "", ""},
     2,
     false},
    {"OlderMainProgramAnsweredYesRunsWithoutTemplates",
     [](const e2e::SampleInstallation& s) {
         writeProgramFile(s.installation() / "ucto.exe", "1.4.0.0");
         // The templates are removed as well, to show that they are not needed after the Yes. With
         // a matching program version the same removal stops the start, as the last case shows.
         fs::remove_all(s.installation() / "DEFA");
     },
     "Yes",
     {"dialog Warning \"Upozornenie\": Základná verzia programu Účtovníctvo v1.4 sa nezhoduje s aktuálnou verziou "
      "Reindexácie v1.5 !\n\nNapriek tomu pokračovať?\n  answer: Yes",
      "", ""},
     0,
     true},
    {"SettingsFileMissing",
     [](const e2e::SampleInstallation& s) { fs::remove(s.installation() / "ucto.ini"); },
     "",
     {"dialog Warning \"Upozornenie\": Adresár hlavnej databázy účtovníctva nie je známy !\n\nReindexácia nemôže byť "
      "prevedená !",
      "", ""},
     2,
     false},
    {"DataDirectoryMissing",
     [](const e2e::SampleInstallation& s) {
         // The setting is there but names a folder that does not exist, which gives another
         // warning than a missing file. The path ends in a backslash here, while the warning
         // prints it without one.
         std::ofstream(s.installation() / "ucto.ini", std::ios::binary | std::ios::trunc)
             << "[OPTIONS]\r\nPathDat=C:\\NIKDE\\\r\n";
     },
     "",
     {"dialog Warning \"Upozornenie\": Adresár hlavnej databázy účtovníctva C:\\NIKDE neexistuje !\n\nReindexácia "
      "nemôže byť prevedená !",
      "", ""},
     2,
     false},
    {"DataVersionDirectoryMissing",
     [](const e2e::SampleInstallation& s) { fs::remove_all(s.newData()); },
     "",
     {"dialog Warning \"Upozornenie\": Adresár aktuálnej databázy účtovníctva {DAT}\\UCTO-D15 neexistuje !\n\n"
      "Reindexácia nemôže byť prevedená !",
      "", ""},
     2,
     false},
    {"TemplateDirectoryMissing",
     [](const e2e::SampleInstallation& s) { fs::remove_all(s.installation() / "DEFA"); },
     "",
     {"dialog Warning \"Upozornenie\": Adresár vzorovej databázy účtovníctva nie je známy !\n\nReindexácia nemôže byť "
      "prevedená !",
      "", ""},
     2,
     false},
};

class ReindexerStart : public ::testing::TestWithParam<StartCase> {};

}  // namespace

TEST_P(ReindexerStart, ChecksOfTheMainWindow) {
    const StartCase& c = GetParam();
    e2e::SampleInstallation sample({"--data-version", "15", "--orgs", "1", "--years", "2016-2016"});
    // The change must come before the start, because the checks look at the installation as the
    // program finds it.
    c.arrange(sample);
    const e2e::RunResult r = sample.run("reindexer", c.answers);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.stderrText;
    // Every dialog in order, and no other dialog before the run.
    std::size_t at = 0;
    // The search for each dialog starts where the one before ended, which enforces their order.
    for (const char* d : c.dialogs) {
        if (!*d) break;
        const std::string expected = expand(d, sample);
        const std::size_t found = r.stderrText.find(expected, at);
        ASSERT_NE(found, std::string::npos) << "missing: " << expected << "\nin:\n" << r.stderrText;
        // The text skipped on the way to the expected dialog must hold no other one, so an extra
        // dialog before it fails the test even though the expected one was found.
        EXPECT_EQ(r.stderrText.substr(at, found - at).find("dialog "), std::string::npos) << r.stderrText;
        at = found + expected.size();
    }
    // After a refusal nothing more may be asked, so the rest of the output must hold no dialog at
    // all.
    if (!c.logWritten) {
        EXPECT_EQ(r.stderrText.find("dialog ", at), std::string::npos) << r.stderrText;
    }
    // Checked in both directions: a refused start leaves no log behind, and an accepted one must
    // have written it.
    EXPECT_EQ(fs::exists(sample.installation() / "reindexer.log"), c.logWritten);
}

INSTANTIATE_TEST_SUITE_P(Table, ReindexerStart, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });
