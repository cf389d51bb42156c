// What an unattended run tells the system log: the summary's fields, and the protocol's error
// lines (those drawn bold red) of this run only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "RunJournal.h"
#include "kit/TestDir.h"
#include "platform/CodePage.h"

namespace {

class RunJournal : public ::testing::Test {
protected:
    // The log mixes lines drawn normal, bold and bold red, and only the last kind may reach the
    // journal. It is saved in CP1250, as the programs write it.
    void SetUp() override {
        const std::string log =
            "REINŠTALÁCIA ÚDAJOV v1.4 => v1.5\r\n"
            "Databáza COMMON                 \r\n"
            "  cis_ban.adt                   prenesené                    OK\r\n"
            "  fak_evi.adt                   Chyba pri prevode            3 záznamy\r\n"
            "Rok 2016                        \r\n"
            "REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE    Počet chýb:     1\r\n";
        dir.writeFile("reinstaller.log", plat::utf8ToCp1250(log));
        std::filesystem::create_directories(dir.host("office1/QUARN/MIRTEK"));
        setenv("UCTO_INSTALLATION", dir.host("office1/QUARN/MIRTEK").c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable must not stay set for later
    // tests.
    void TearDown() override { unsetenv("UCTO_INSTALLATION"); }
    testkit::TestDir dir;
};

TEST_F(RunJournal, ErrorLinesOfTheProtocolAndTheSummary) {
    const TRunJournal run = fGatherRun("reinstaller", 1, 1, "reinstaller.log", fLineStyleRein);
    // Column blanks mean nothing in a journal: the indent is dropped and each run of blanks
    // becomes one.
    const std::vector<std::string> expected{"fak_evi.adt Chyba pri prevode 3 záznamy",
                                            "REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE Počet chýb: 1"};
    EXPECT_EQ(run.errorLines, expected);
    EXPECT_EQ(fRunSummary(run),
              "result=errors status=1 errors=1 installation=" + dir.host("office1/QUARN/MIRTEK").string() +
                  " log=" + dir.host("reinstaller.log").string());
}

TEST_F(RunJournal, ARunThatDidNotTakePlaceTellsNoOldErrors) {
    // The log still holds the errors of an earlier run. Status 2 says that this run did not take
    // place, so they must not be told as its own.
    const TRunJournal run = fGatherRun("reinstaller", 2, 0, "reinstaller.log", fLineStyleRein);
    EXPECT_TRUE(run.errorLines.empty());
    // rfind from position 0 finds the text only at the very start, so this is a prefix check that
    // leaves the paths open.
    EXPECT_EQ(fRunSummary(run).rfind("result=no-run status=2 errors=0 installation=", 0), 0u) << fRunSummary(run);
}

TEST_F(RunJournal, WithoutALogOnlyTheSummary) {
    // No reindexer.log exists here; that is no error, and the summary is still complete.
    const TRunJournal run = fGatherRun("reindexer", 0, 0, "reindexer.log", fLineStyleIndex);
    EXPECT_TRUE(run.errorLines.empty());
    EXPECT_EQ(fRunSummary(run).rfind("result=success status=0 errors=0 ", 0), 0u) << fRunSummary(run);
}

}  // namespace
