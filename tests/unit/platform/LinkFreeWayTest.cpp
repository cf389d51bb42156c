// The answers kept about a folder's way (no link on it, its canonical name, the first link below
// the data root) follow a folder or file swapped for a link at the very next question.
#include "platform/FileSystem.h"
#include "platform/LinkFreeWay.h"
#include "platform/NoFollow.h"

#include "kit/TestDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Swap {
    const char* what;
    const char* swapped;    // moved to OUT and replaced by a link to it
    const char* linkNamed;  // the first link below the data root DATA afterwards ("": none)
};

void PrintTo(const Swap& s, std::ostream* os) { *os << s.what; }

class LinkFreeWay : public ::testing::TestWithParam<Swap> {
protected:
    void SetUp() override {
        if (fs::canonical(dir.host()) != dir.host()) GTEST_SKIP() << "the test folder lies below a link";
        fs::create_directories(dir.host("DATA/ORG/DB"));
        fs::create_directories(dir.host("OUT"));
        dir.writeFile("DATA/ORG/DB/t.adt", "table");
        plat::setDataRoot(dir.win("DATA"));
    }
    void TearDown() override { plat::setDataRoot(""); }

    void swapForLink(const std::string& rel) {
        const fs::path moved = dir.host("OUT") / fs::path(rel).filename();
        fs::rename(dir.host(rel), moved);
        if (fs::is_directory(moved)) fs::create_directory_symlink(moved, dir.host(rel));
        else fs::create_symlink(moved, dir.host(rel));
    }

    testkit::TestDir dir;
};

TEST_P(LinkFreeWay, ASwapForALinkShowsInTheNextAnswer) {
    const fs::path folder = dir.host("DATA/ORG/DB");
    const fs::path file = dir.host("DATA/ORG/DB/t.adt");
    const std::vector<std::string> table{dir.win("DATA/ORG/DB/t.adt"), dir.win("DATA/ORG/DB/t.adm")};
    const std::string expected = *GetParam().linkNamed ? dir.win(GetParam().linkNamed) : "";
    plat::LinkCheck links;
    for (int round = 0; round < 2; ++round) {  // looked up, then kept
        EXPECT_TRUE(plat::reachedWithoutLinks(folder));
        EXPECT_EQ(plat::canonicalHostPath(file), file);
        EXPECT_EQ(links.firstLink(table), "");
    }

    swapForLink(GetParam().swapped);
    const std::string swapped = GetParam().swapped;
    const bool folderSwapped = swapped != "DATA/ORG/DB/t.adt";
    EXPECT_EQ(plat::reachedWithoutLinks(folder), !folderSwapped);
    EXPECT_EQ(plat::canonicalHostPath(file), fs::weakly_canonical(file));
    EXPECT_NE(plat::canonicalHostPath(file), file);
    EXPECT_EQ(links.firstLink(table), expected);
    EXPECT_EQ(links.firstLink(table), expected) << "asked again";
    EXPECT_EQ(plat::linkOnTheWay(table[0]), expected) << "as the walk itself tells";

    // Put back as it was: no link again.
    fs::remove(dir.host(swapped));
    fs::rename(dir.host("OUT") / fs::path(swapped).filename(), dir.host(swapped));
    EXPECT_TRUE(plat::reachedWithoutLinks(folder));
    EXPECT_EQ(plat::canonicalHostPath(file), file);
    EXPECT_EQ(links.firstLink(table), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkFreeWay,
                         ::testing::Values(Swap{"TheTablesFolder", "DATA/ORG/DB", "DATA/ORG/DB"},
                                           Swap{"AFolderFurtherUp", "DATA/ORG", "DATA/ORG"},
                                           // A link above the data root is followed: only the
                                           // canonical name changes.
                                           Swap{"TheDataRootItself", "DATA", ""},
                                           Swap{"TheFileItself", "DATA/ORG/DB/t.adt", "DATA/ORG/DB/t.adt"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Every spelling of a path names the same file: the canonical name is the normal one.
TEST(LinkFreeWayLimits, ACanonicalNameIsNormalWhateverTheSpelling) {
    testkit::TestDir dir;
    if (fs::canonical(dir.host()) != dir.host()) GTEST_SKIP() << "the test folder lies below a link";
    fs::create_directories(dir.host("DATA/DB"));
    dir.writeFile("DATA/DB/t.adt", "table");
    const fs::path file = dir.host("DATA/DB/t.adt");
    const std::string folder = dir.host("DATA/DB").string();
    for (const std::string& spelling : {folder + "/t.adt", folder + "/./t.adt", folder + "//t.adt",
                                        folder + "/../DB/t.adt", folder + "/.//../DB/./t.adt"}) {
        EXPECT_EQ(plat::canonicalHostPath(spelling), file) << spelling;
        EXPECT_EQ(plat::canonicalHostPath(spelling, true), file) << spelling << " (its name no link)";
    }
}

TEST(LinkFreeWayLimits, AFileMadeALinkWhereThereWasNoneIsSeen) {
    testkit::TestDir dir;
    if (fs::canonical(dir.host()) != dir.host()) GTEST_SKIP() << "the test folder lies below a link";
    fs::create_directories(dir.host("DATA/DB"));
    dir.writeFile("OUT.adm", "memo");
    dir.writeFile("DATA/DB/t.adt", "table");
    plat::setDataRoot(dir.win("DATA"));
    plat::LinkCheck links;
    const std::vector<std::string> table{dir.win("DATA/DB/t.adt"), dir.win("DATA/DB/t.adm")};
    EXPECT_EQ(links.firstLink(table), "");
    fs::create_symlink(dir.host("OUT.adm"), dir.host("DATA/DB/t.adm"));
    EXPECT_EQ(links.firstLink(table), dir.win("DATA/DB/t.adm"));
    plat::setDataRoot("");
}

}  // namespace

namespace {

// A folder written into again and again is kept open for the next write; swapped for a link (or
// for another folder) meanwhile, the next write walks again and refuses the link.
struct FolderSwap {
    const char* what;
    bool byLink;  // else by another real folder of the same name
};

void PrintTo(const FolderSwap& s, std::ostream* os) { *os << s.what; }

class KeptFolder : public ::testing::TestWithParam<FolderSwap> {
protected:
    void TearDown() override { plat::setDataRoot(""); }
    testkit::TestDir dir;
};

TEST_P(KeptFolder, AFolderSwappedAfterAWriteIsWalkedAgain) {
    fs::create_directories(dir.host("DATA/ORG/DB"));
    fs::create_directories(dir.host("OUT"));
    dir.writeFile("template.adt", "template");
    plat::setDataRoot(dir.win("DATA"));
    for (const char* name : {"a.adt", "b.adt"})  // the second write finds the folder kept
        ASSERT_TRUE(plat::copyFile(dir.win("template.adt"), dir.win(std::string("DATA/ORG/DB/") + name), false));

    fs::rename(dir.host("DATA/ORG"), dir.host("OUT/ORG"));
    if (GetParam().byLink) fs::create_directory_symlink(dir.host("OUT/ORG"), dir.host("DATA/ORG"));
    else fs::create_directories(dir.host("DATA/ORG/DB"));
    const bool copied = plat::copyFile(dir.win("template.adt"), dir.win("DATA/ORG/DB/c.adt"), false);
    EXPECT_FALSE(fs::exists(dir.host("OUT/ORG/DB/c.adt"))) << "written into the folder moved away";
    if (GetParam().byLink) {
        EXPECT_FALSE(copied);
        EXPECT_NE(plat::lastFileError().find(dir.win("DATA/ORG")), std::string::npos) << plat::lastFileError();
    } else {
        EXPECT_TRUE(copied);
        EXPECT_EQ(dir.readFile("DATA/ORG/DB/c.adt"), "template");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptFolder,
                         ::testing::Values(FolderSwap{"ByALink", true}, FolderSwap{"ByAnotherFolder", false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace

namespace {

// The way of a folder is looked at from the nearest folder above whose way is known, and a
// write walks from the nearest kept folder above: a link anywhere on the way is still seen.
class WayFromAbove : public ::testing::Test {
protected:
    void SetUp() override {
        if (fs::canonical(dir.host()) != dir.host()) GTEST_SKIP() << "the test folder lies below a link";
        for (const char* d : {"DATA/ORG/DB1", "DATA/ORG/DB2", "OUT/ELSEWHERE"}) fs::create_directories(dir.host(d));
        dir.writeFile("template.adt", "template");
        plat::setDataRoot(dir.win("DATA"));
    }
    void TearDown() override { plat::setDataRoot(""); }

    // DATA/ORG moved to OUT/ORG and a link put in its place.
    void swapOrganisationForALink() {
        fs::rename(dir.host("DATA/ORG"), dir.host("OUT/ORG"));
        fs::create_directory_symlink(dir.host("OUT/ORG"), dir.host("DATA/ORG"));
    }
    void putOrganisationBack() {
        fs::remove(dir.host("DATA/ORG"));
        fs::rename(dir.host("OUT/ORG"), dir.host("DATA/ORG"));
    }

    testkit::TestDir dir;
};

TEST_F(WayFromAbove, AFolderBelowAKnownOneSeesALinkAboveOrInItsOwnPlace) {
    ASSERT_TRUE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB1")));  // the way of ORG is known now
    swapOrganisationForALink();
    EXPECT_FALSE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB2")));
    EXPECT_FALSE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB1")));
    putOrganisationBack();
    EXPECT_TRUE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB2")));

    // The folder itself a link, below a way that is known and unchanged.
    fs::create_directory_symlink(dir.host("OUT/ELSEWHERE"), dir.host("DATA/ORG/DB3"));
    EXPECT_FALSE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB3")));
    fs::rename(dir.host("DATA/ORG/DB2"), dir.host("OUT/DB2"));
    fs::create_directory_symlink(dir.host("OUT/DB2"), dir.host("DATA/ORG/DB2"));
    EXPECT_FALSE(plat::reachedWithoutLinks(dir.host("DATA/ORG/DB2"))) << "known, then swapped for a link";
}

TEST_F(WayFromAbove, AWriteBelowAKeptFolderRefusesALinkAboveOrInItsOwnPlace) {
    // Written twice into ORG: kept for the next write.
    for (const char* name : {"a.adt", "b.adt"})
        ASSERT_TRUE(plat::copyFile(dir.win("template.adt"), dir.win(std::string("DATA/ORG/") + name), false));

    swapOrganisationForALink();
    EXPECT_FALSE(plat::copyFile(dir.win("template.adt"), dir.win("DATA/ORG/DB1/c.adt"), false));
    EXPECT_FALSE(fs::exists(dir.host("OUT/ORG/DB1/c.adt"))) << "written through the link";
    EXPECT_NE(plat::lastFileError().find(dir.win("DATA/ORG")), std::string::npos) << plat::lastFileError();
    putOrganisationBack();

    ASSERT_TRUE(plat::copyFile(dir.win("template.adt"), dir.win("DATA/ORG/c.adt"), false));  // kept again
    fs::create_directory_symlink(dir.host("OUT/ELSEWHERE"), dir.host("DATA/ORG/DB3"));
    EXPECT_FALSE(plat::copyFile(dir.win("template.adt"), dir.win("DATA/ORG/DB3/d.adt"), false));
    EXPECT_FALSE(fs::exists(dir.host("OUT/ELSEWHERE/d.adt"))) << "written through the link";
    ASSERT_TRUE(plat::copyFile(dir.win("template.adt"), dir.win("DATA/ORG/DB2/e.adt"), false));
    EXPECT_EQ(dir.readFile("DATA/ORG/DB2/e.adt"), "template");
}

}  // namespace
