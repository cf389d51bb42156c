// The ucto-db program: exit statuses and messages for wrong command lines and bad files, and
// the inspection commands on real files.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SampleFixture.h"

namespace sampletest {
namespace {

// Holds copies of both streams, so a result stays valid after a later run overwrites the two
// output files.
struct Result {
    int status;
    std::string out, err;
};

// Runs ucto-db with the arguments (each quoted) in the test directory.
Result run(const testkit::TestDir& dir, const std::vector<std::string>& args) {
    // The command passes through the shell. Single quotes keep spaces and backslashes in an
    // argument literal, but the argument itself must contain no single quote. {"sample", "r"}
    // becomes 'sample' 'r' after the program path.
    std::string cmd = std::string("'") + UCTO_BINARY_DIR + "/tools/ucto-db'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >'" + dir.host("out.txt").string() + "' 2>'" + dir.host("err.txt").string() + "'";
    const int raw = std::system(cmd.c_str());
    // The raw value is a wait status, not an exit code, and must be unpacked first. Without a
    // normal exit the result is -1, which no case expects. The files are read only after the
    // command has ended.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.readFile("out.txt"), dir.readFile("err.txt")};
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // In the cases below, 2 stands for a command line that is refused and 1 for a command that was
    // understood but failed on its files.
    int status;
    const char* message;  // part of standard error
};

class CommandLineRefused : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineRefused, WithStatusAndMessage) {
    testkit::TestDir dir;
    // This one file serves two cases: it makes the directory "full" non-empty for templates, and
    // it is an existing file of the wrong kind for dump.
    dir.writeFile("full/x.txt", "x");
    // The damaged files must exist, otherwise the cases would stop at a missing file and never
    // reach the check of the contents.
    dir.writeFile("damaged.adt", "not a table at all");
    dir.writeFile("damaged.add", "not a dictionary");
    const Result r = run(dir, GetParam().args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    UctoDb, CommandLineRefused,
    ::testing::Values(
        UsageCase{"NoCommand", {}, 2, "Usage: ucto-db"}, UsageCase{"UnknownCommand", {"bogus"}, 2, "unknown command"},
        UsageCase{"SampleWithoutRoot", {"sample"}, 2, "ROOT is required"},
        UsageCase{"NoOrganisations", {"sample", "r", "--orgs", "0"}, 2, "--orgs: must be between 1 and 999"},
        UsageCase{"YearsReversed", {"sample", "r", "--years", "2017-2014"}, 2, "A <= B"},
        UsageCase{"RowsNotANumber", {"sample", "r", "--rows", "many"}, 2, "--rows: needs a whole number"},
        UsageCase{"RowsNegative", {"sample", "r", "--rows", "-5"}, 2, "--rows"},
        UsageCase{"TwoRoots", {"sample", "r", "s"}, 2, "not expected: s"},
        UsageCase{"OptionWithoutValue", {"sample", "r", "--seed"}, 2, "--seed"},
        UsageCase{
            "UnknownDataVersion", {"sample", "r", "--data-version", "16"}, 2, "--data-version: 16 not in {14,15}"},
        UsageCase{"UnknownOption", {"sample", "r", "--fast"}, 2, "not expected: --fast"},
        UsageCase{"TemplatesWithoutDir", {"templates"}, 2, "DIR is required"},
        UsageCase{"TemplatesIntoFullDir", {"templates", "full"}, 1, "not empty"},
        UsageCase{"DumpOfMissingTable", {"dump", "missing.adt"}, 1, "does not exist"},
        UsageCase{"DumpOfANonTable", {"dump", "full/x.txt"}, 2, "not a .adt file"},
        UsageCase{"DumpWithoutDictionary", {"dump", "damaged.adt", "--json"}, 1, "Dátový slovník"},
        UsageCase{"FieldsOfDamagedTable", {"fields", "damaged.adt"}, 1, "(engine code 5005)"},
        UsageCase{"InfoOfDamagedDictionary", {"info", "damaged.add"}, 1, "not a dictionary file"},
        UsageCase{"StampWithoutIdentity", {"stamp", "damaged.adt"}, 2, "--collation is required"},
        UsageCase{"DumpInTwoFormats", {"dump", "damaged.adt", "--csv", "--json"}, 2, "excludes"},
        UsageCase{"BackupUnknownOption", {"backup", "a", "b", "--fast"}, 2, "not expected: --fast"},
        UsageCase{"RestoreWithoutTarget", {"restore", "a.tar.zst"}, 2, "TARGET_DIR is required"},
        UsageCase{"HelpOfAnUnknownCommand", {"help", "nosuch"}, 2, "ucto-db help: unknown command \"nosuch\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UctoDb, HelpNamesEveryCommandAndEveryCommandHasHelp) {
    testkit::TestDir dir;
    const Result r = run(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    // The list is kept by hand: a new command is covered only once its name is added here.
    for (const char* c : {"templates", "sample", "dump", "fields", "info", "stamp", "verify", "collation-report",
                          "backup", "restore", "desktop-entry"}) {
        EXPECT_NE(r.out.find(c), std::string::npos) << c;
        // Both ways of asking for help must succeed and print the usage line of that very command.
        for (const auto& asked : {std::vector<std::string>{c, "--help"}, std::vector<std::string>{"help", c}}) {
            const Result h = run(dir, asked);
            EXPECT_EQ(h.status, 0) << c;
            EXPECT_NE(h.out.find(std::string("Usage: ucto-db ") + c), std::string::npos) << h.out;
        }
    }
    EXPECT_NE(run(dir, {"sample", "--help"}).out.find("--data-version"), std::string::npos);
}

// A failed command names the paths as they were typed (the test's drive table maps C:).
TEST(UctoDb, MessagesNamePathsAsTyped) {
    testkit::TestDir dir;
    // The first run has to succeed, since the second is refused only because of the installation
    // it leaves behind.
    ASSERT_EQ(run(dir, {"sample", "root", "--orgs", "1", "--years", "2016-2016"}).status, 0);
    const Result again = run(dir, {"sample", "root", "--orgs", "1", "--years", "2016-2016"});
    EXPECT_EQ(again.status, 1);
    // The whole of standard error is compared, so a path rewritten to its full or drive-letter
    // form would fail here.
    EXPECT_EQ(again.err, "ucto-db sample: a sample installation already exists under root\n");
}

TEST(UctoDb, VersionOnStandardOutput) {
    testkit::TestDir dir;
    for (const char* option : {"--version", "-V"}) {
        const Result r = run(dir, {option});
        EXPECT_EQ(r.status, 0) << option << ": " << r.err;
        // The exact text is expected, so this line has to change together with the program's
        // version number.
        EXPECT_EQ(r.out, "ucto-db 1.5.0.0\n") << option;
        EXPECT_EQ(r.err, "") << option;
    }
}

// The steps build on each other: the sample supplies the files, and the stamp changes one table
// that the later fields and info calls must report.
TEST(UctoDb, InspectsAndStampsTheFilesOfASample) {
    testkit::TestDir dir;
    Result r = run(dir, {"sample", "root", "--orgs", "1", "--years", "2016-2016", "--seed", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // No data version was asked for, so the path also pins the default, 14.
    const std::string data = "root/UCTO/UCTO-D14/";

    r = run(dir, {"dump", data + "COMMON/cis_ban.adt", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Naz\": \"Všeobecná úverová banka, a.s.\""), std::string::npos) << r.out;
    r = run(dir, {"dump", data + "COMMON/cis_ban.adt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // header comes first.
    EXPECT_EQ(r.out.rfind("Ban,Naz,Swi,", 0), 0u) << r.out;
    // The bank's name contains a comma and must therefore be quoted, while its neighbours stay
    // bare.
    EXPECT_NE(r.out.find("0200,\"Všeobecná úverová banka, a.s.\",SUBASKBX"), std::string::npos) << r.out;

    const std::string den = data + "00305324/ROK-2016/den_uct.adt";
    r = run(dir, {"fields", den});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Dok2 Integer"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Rok Character(4)"), std::string::npos) << r.out;

    // Only den_uct is stamped. The info output below must then show its index under the foreign
    // collation and fak_evi, left alone, as current.
    r = run(dir, {"stamp", den, "--collation", "another-collation-1"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(dir, {"fields", den});
    EXPECT_NE(r.out.find("collation: another-collation-1"), std::string::npos) << r.out;

    r = run(dir, {"info", data + "00305324/ROK-2016/ucicorok.add"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("view wDen_UR"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("link LinkIco: ..\\ucico.add"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("table den_uct.adt: index of another-collation-1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("table fak_evi.adt: index current"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace sampletest

namespace sampletest {
namespace {

// A text that is not valid UTF-8 (a damaged record) is listed, not a reason to stop.
TEST(UctoDb, DumpListsDamagedTexts) {
    testkit::TestDir dir;
    // The host and win forms name the same place, one for the file system and one for the database
    // engine; the directory is made before the engine writes into it.
    std::filesystem::create_directories(dir.host("db"));
    ads::createDictionary(dir.win("db\\x.add"), {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    ads::createTable(dir.win("db"), "t", {{"Naz", TFieldType::ftString, 10, 0}}, {{"NAZ", {"Naz"}, false}});
    {
        // The block ends the connection before ucto-db opens the same files from another process.
        // The table holds a raw pointer to the connection, so it is declared second and destroyed
        // first.
        auto con = connect(dir.win("db\\x.add"));
        TAdsTable t;
        t.AdsConnection = con.get();
        t.TableName = "t";
        t.Open();
        t.Append();
        // The bytes ff and fe never occur in valid UTF-8. The literal is split because a "b"
        // directly after \xfe would be read as another hex digit of the escape.
        t.FieldByName("Naz").SetAsString(
            "a\xff\xfe"
            "b");
        t.Post();
        t.Close();
        con->Disconnect();
    }
    for (const char* format : {"--json", "--csv"}) {
        const Result r = run(dir, {"dump", "db/t.adt", format});
        EXPECT_EQ(r.status, 0) << format << " " << r.err;
        EXPECT_NE(r.out.find("a"), std::string::npos) << format;
    }
    // These three bytes are U+FFFD, the replacement character, which must stand in for the damaged
    // bytes in the JSON output.
    EXPECT_NE(run(dir, {"dump", "db/t.adt", "--json"}).out.find("\xef\xbf\xbd"), std::string::npos);
}

}  // namespace
}  // namespace sampletest
