// The organisation list of a reinstallation, read from the old data directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/TestDir.h"
#include "platform/CodePage.h"
#include "reinstaller/uFirList.h"

using namespace reinstaller;

namespace {

// One directory name and whether it counts as an organisation.
struct NameCase {
    const char* name;
    bool organisation;
};

class IcoDirName : public testing::TestWithParam<NameCase> {};

TEST_P(IcoDirName, EightCharactersBetweenAllZerosAndAllNines) {
    EXPECT_EQ(fIsIcoDirName(GetParam().name), GetParam().organisation) << GetParam().name;
}

// The name is compared as text, not as a number. "1234567A" passes because its first character
// already puts it between the limits, while "A1234567" sorts after all nines and ".1234567" before
// all zeros. Length is a separate condition, counted in characters.
INSTANTIATE_TEST_SUITE_P(Names, IcoDirName,
                         testing::Values(NameCase{"00000000", true}, NameCase{"99999999", true},
                                         NameCase{"36000001", true}, NameCase{"1234567A", true},
                                         NameCase{"1234567Á", true},  // 8 characters, 9 bytes
                                         NameCase{"A1234567", false}, NameCase{"1234567", false},
                                         NameCase{"123456789", false}, NameCase{"COMMON", false},
                                         NameCase{"DEFA", false}, NameCase{".1234567", false}, NameCase{"", false}));

TEST(FirList, OrganisationDirectoriesInAscendingOrderWithTheirNames) {
    testkit::TestDir dir;
    // The name is stored in CP1250 and must come back as UTF-8.
    dir.writeFile("D14/36000002/ucico.ini", plat::utf8ToCp1250("[OPTIONS]\r\nNaz=Obec Horná Ves\r\n"));
    // An organisation without Naz under OPTIONS is still listed, with an empty name.
    dir.writeFile("D14/00000000/ucico.ini", "[INE]\r\nNaz=nie tento\r\n");  // key in another section
    std::filesystem::create_directories(dir.host("D14/1234567A"));          // no ucico.ini
    std::filesystem::create_directories(dir.host("D14/COMMON"));
    std::filesystem::create_directories(dir.host("D14/1234567"));
    // The name would fit, but only directories and links to them are listed.
    dir.writeFile("D14/12345678", "a file, not a directory");
    // The target lies outside D14, so following the link would leave the old data.
    std::filesystem::create_directories(dir.host("outside/99999999"));
    std::filesystem::create_directory_symlink(dir.host("outside/99999999"), dir.host("D14/87654321"));

    // Starts at a value the function cannot give, so a count that was never set shows up.
    int count = -1;
    const std::vector<std::string> lines = fFirList(dir.win("D14"), count);
    EXPECT_EQ(count, 4);
    // The link is listed with the protocol text the run reports instead of migrating it.
    const std::vector<std::string> expected{"[Fir1]",
                                            "Ico=00000000",
                                            "Naz=",
                                            "[Fir2]",
                                            "Ico=1234567A",
                                            "Naz=",
                                            "[Fir3]",
                                            "Ico=36000002",
                                            "Naz=Obec Horná Ves",
                                            "[Fir4]",
                                            "Ico=87654321",
                                            "Naz=",
                                            "Chyba=Adresár organizácie „87654321“ v adresári " + dir.win("D14") +
                                                " je symbolický odkaz, do ktorého sa nevstupuje: organizácia sa "
                                                "nemigruje !"};
    EXPECT_EQ(lines, expected);
}

TEST(FirList, MissingDirectoryGivesAnEmptyList) {
    testkit::TestDir dir;
    int count = -1;
    EXPECT_TRUE(fFirList(dir.win("nothing"), count).empty());
    // The count has to be set to 0 even though there is nothing to read, since callers get it
    // apart from the lines.
    EXPECT_EQ(count, 0);
}

}  // namespace
