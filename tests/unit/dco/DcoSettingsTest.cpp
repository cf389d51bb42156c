// Settings blocks of the municipal data-centre service and the user names of its accounts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "kit/TestDir.h"
#include "uFunkcie.h"

namespace {

// Compares finished text: the settings blocks from fDcoConnection and fDcoAccount, and the account
// names fDcoUserName derives from an id. The block cases call the functions inside their Values
// list, so the blocks are computed when googletest registers the tests and the test body just
// compares. The scratch-file tests put an "@.ini" in place first and check that it outlives a
// call. The municipality test walks the whole table and sends each id back through fDcoUserName;
// the host test changes the process environment and restores it.
struct BlockCase {
    const char* what;
    std::string block;
    std::string expected;
};

class DcoBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(DcoBlock, HasHeaderKeysInOrderAndNoBreakAfterTheLastLine) {
    EXPECT_EQ(GetParam().block, GetParam().expected) << GetParam().what;
}

// Trimming works on the end of the finished block, not on each value: "heslo  " as the last value
// loses its blanks, while " a " in the middle keeps them. The tests are named by index because the
// descriptions contain blanks, which googletest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DcoBlock,
    testing::Values(BlockCase{"connection as converted", fDcoConnection("", "dco.example.sk", "22"),
                              "[OPTIONS]\r\nDcoTen=\r\nDcoHos=dco.example.sk\r\nDcoPor=22"},
                    BlockCase{"account ends with the empty password", fDcoAccount("E", "kox.", ""),
                              "[OPTIONS]\r\nPE=E\r\nDcoUse=kox.\r\nDcoPas="},
                    BlockCase{"account of a municipality", fDcoAccount("E", "kox.cakany", ""),
                              "[OPTIONS]\r\nPE=E\r\nDcoUse=kox.cakany\r\nDcoPas="},
                    BlockCase{"trailing blank of the last value is lost", fDcoAccount("E", "kox.", "heslo  "),
                              "[OPTIONS]\r\nPE=E\r\nDcoUse=kox.\r\nDcoPas=heslo"},
                    BlockCase{"trailing control characters are removed", fDcoConnection("T", "h", "22\r\n\t"),
                              "[OPTIONS]\r\nDcoTen=T\r\nDcoHos=h\r\nDcoPor=22"},
                    BlockCase{"blanks inside values stay", fDcoConnection(" a ", "h h", "22"),
                              "[OPTIONS]\r\nDcoTen= a \r\nDcoHos=h h\r\nDcoPor=22"}),
    [](const testing::TestParamInfo<BlockCase>& info) { return "case" + std::to_string(info.index); });

// Blocks are built in memory: a scratch file "@.ini" that a crashed run left in the working
// directory, or one that is a link to another file, is neither read nor changed nor deleted.
TEST(DcoBlockScratchFile, LeftoverScratchFileIsNeitherReadNorTouched) {
    testkit::TestDir dir;
    // Port 99 and the extra key would show up in the result if the file were read or merged.
    const std::string stale = "[OPTIONS]\r\nStale=1\r\nDcoPor=99\r\n";
    dir.writeFile("@.ini", stale);

    EXPECT_EQ(fDcoConnection("", "h", "22"), "[OPTIONS]\r\nDcoTen=\r\nDcoHos=h\r\nDcoPor=22");
    EXPECT_EQ(dir.readFile("@.ini"), stale);
}

TEST(DcoBlockScratchFile, ScratchNameLinkingElsewhereLeavesTheOtherFileAlone) {
    testkit::TestDir dir;
    dir.writeFile("precious.txt", "keep me");
    // Writing through the link would change precious.txt, and deleting the scratch name would
    // remove the link; the two checks after the call tell these apart.
    std::filesystem::create_symlink(dir.host("precious.txt"), dir.host("@.ini"));

    EXPECT_EQ(fDcoAccount("E", "kox.", ""), "[OPTIONS]\r\nPE=E\r\nDcoUse=kox.\r\nDcoPas=");
    EXPECT_EQ(dir.readFile("precious.txt"), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.host("@.ini")));
}

struct UserNameCase {
    const char* ico;
    const char* expected;
};

class DcoUserName : public testing::TestWithParam<UserNameCase> {};

TEST_P(DcoUserName, NamesTheMunicipalityOfTheId) {
    EXPECT_EQ(fDcoUserName(GetParam().ico), GetParam().expected) << "id '" << GetParam().ico << "'";
}

// Ids are matched as numbers, so "00305324" and "305324" give the same name. Text that is no plain
// number, or a number in no row, yields the bare prefix.
INSTANTIATE_TEST_SUITE_P(
    Ids, DcoUserName,
    testing::Values(UserNameCase{"00305324", "kox.cakany"},  // first row, leading zeros
                    UserNameCase{"305324", "kox.cakany"}, UserNameCase{"37869531", "kox.stitare"},  // last row
                    UserNameCase{"31871224", "kox.cenkovce"}, UserNameCase{"00648604", "kox.hradiste-pt"},
                    UserNameCase{"00310468", "kox.hradiste-pe"}, UserNameCase{"12345678", "kox."},  // in no row
                    UserNameCase{"305325", "kox."},                                                 // next to a row
                    UserNameCase{"3O5324", "kox."},                                                 // not a number
                    UserNameCase{"305324 ", "kox."},  // trailing blank: not a number
                    UserNameCase{"", "kox."}, UserNameCase{"0", "kox."}, UserNameCase{"-305324", "kox."},
                    UserNameCase{"4295272620", "kox."}),  // 305324 + 2^32: no wrap-around
    [](const testing::TestParamInfo<UserNameCase>& info) { return "case" + std::to_string(info.index); });

TEST(DcoMunicipalities, HoldsEveryRowOnceInAscendingOrder) {
    const auto rows = fDcoMunicipalities();
    // Fatal on purpose: the fixed indexes up to 222 below would read past the end of a shorter
    // table.
    ASSERT_EQ(rows.size(), 223u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            // Strictly less, so a repeated id fails here as well as a wrong order.
            EXPECT_LT(rows[i - 1].Id, rows[i].Id) << "row " << i;
        }
        const std::string name = rows[i].Name;
        EXPECT_TRUE(names.insert(name).second) << "name twice: " << name;
        EXPECT_FALSE(name.empty());
        for (char c : name) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << name;
        }
        EXPECT_EQ(fDcoUserName(std::to_string(rows[i].Id)), "kox." + name);
    }
    EXPECT_EQ(rows[0].Id, 305324);
    EXPECT_EQ(rows[100].Id, 316300);
    EXPECT_STREQ(rows[100].Name, "pila-lc");
    EXPECT_EQ(rows[222].Id, 37869531);
}

TEST(DcoDefaultHost, IsTheSettingWhenGivenElseOurDefault) {
    const char* old = std::getenv("UCTO_DCO_HOST");
    // Copied at once, because the text getenv points to may be gone after unsetenv or setenv;
    // later the pointer is just tested for null.
    const std::string saved = old ? old : "";
    unsetenv("UCTO_DCO_HOST");
    EXPECT_EQ(fDcoDefaultHost(), "dco.quarn.sk");
    setenv("UCTO_DCO_HOST", "dco.obec.example", 1);
    EXPECT_EQ(fDcoDefaultHost(), "dco.obec.example");
    // The null test keeps an unset variable apart from one set to nothing. The checks above are
    // EXPECTs, so this restoring is reached even when they fail.
    if (old) setenv("UCTO_DCO_HOST", saved.c_str(), 1);
    else unsetenv("UCTO_DCO_HOST");
}

}  // namespace
