#include "platform/FileSystem.h"
#include "platform/WinPath.h"

#include "kit/TestDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Sets (or unsets) an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct DriveTableCase {
    const char* label;
    std::optional<std::string> variable;
    std::string executable;
    std::map<char, fs::path> expected;
};

class DriveTable : public ::testing::TestWithParam<DriveTableCase> {};

TEST_P(DriveTable, IsReadFromTheVariableOrTheInstallation) {
    EXPECT_EQ(plat::driveTable(GetParam().variable, GetParam().executable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveTable,
    ::testing::Values(
        DriveTableCase{"Listed",
                       "C=/srv/ucto/c;D=/mnt/data",
                       "/usr/bin/x",
                       {{'C', "/srv/ucto/c"}, {'D', "/mnt/data"}, {'Z', "/"}}},
        DriveTableCase{"LetterCaseColonBlanksTrailingSlash",
                       " c:= /srv/c/ ;;d=/mnt/./d",
                       "/usr/bin/x",
                       {{'C', "/srv/c"}, {'D', "/mnt/d"}, {'Z', "/"}}},
        DriveTableCase{"ZOverridden", "Z=/home", "/usr/bin/x", {{'Z', "/home"}}},
        DriveTableCase{"MalformedLeftOut", "CC=/a;=/b;E;F=relative;G=/g;1=/x", "/usr/bin/x", {{'G', "/g"}, {'Z', "/"}}},
        DriveTableCase{
            "InstalledProgram", std::nullopt, "/opt/firm/Quarn/mirtek/reinstaller", {{'C', "/opt/firm"}, {'Z', "/"}}},
        DriveTableCase{"InstalledAtRoot", std::nullopt, "/QUARN/MIRTEK/reindexer", {{'C', "/"}, {'Z', "/"}}},
        DriveTableCase{"NotAnInstallation", std::nullopt, "/opt/QUARN/other/reindexer", {{'Z', "/"}}},
        // A set variable wins over the installation, even when empty.
        DriveTableCase{"VariableWins", "", "/opt/QUARN/MIRTEK/reindexer", {{'Z', "/"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// A small tree inside the test directory, with names in several letter cases.
class WinPathTree : public ::testing::Test {
protected:
    void SetUp() override {
        dir.writeFile("Data/Sub/File.TXT", "x");
        dir.writeFile("ABC/upper", "");
        dir.writeFile("abc/lower", "");
        dir.writeFile("Účty/a", "");
        dir.writeFile("odd/a:b/inside", "secret");
    }
    testkit::TestDir dir;
};

TEST_F(WinPathTree, MapsWindowsFormToHostPaths) {
    struct Case {
        std::string win;
        std::optional<std::string> rel;  // inside the test directory; nullopt: maps to nothing
    };
    const Case cases[] = {
        {"C:\\Data\\Sub\\File.TXT", "Data/Sub/File.TXT"},
        {"c:\\data\\SUB\\file.txt", "Data/Sub/File.TXT"},
        {"C:/Data/Sub\\File.TXT", "Data/Sub/File.TXT"},
        {"C:\\Data\\\\Sub\\", "Data/Sub"},
        {"C:\\DATA\\sub\\new\\More.txt", "Data/Sub/new/More.txt"},  // missing parts as written
        {"C:\\Data\\.\\..\\Data\\Sub", "Data/Sub"},
        {"C:\\..\\..\\Data", "Data"},  // ".." of the root is the root
        {"C:", ""},
        {"C:\\", ""},
        {"C:Data", "Data"},
        // Exact match first; otherwise the first of several in byte order.
        {"C:\\ABC", "ABC"},
        {"C:\\abc", "abc"},
        {"C:\\aBc", "ABC"},
        {"C:\\ÚČTY\\A", "Účty/a"},
        // Relative to the current directory (the test directory), and rooted on its drive.
        {"data\\sub", "Data/Sub"},
        {".\\Data\\..\\abc", "abc"},
        {"\\Data", "Data"},
        // Nothing: UNC, unknown drive, empty, names that cannot be Windows names.
        {"\\\\server\\share\\Data", std::nullopt},
        {"//server/share", std::nullopt},
        {"Q:\\Data", std::nullopt},
        {"", std::nullopt},
        {"C:\\odd\\a:b\\inside", std::nullopt},
        {"C:\\Data\\*", std::nullopt},
        {"C:\\Data\\a\x01", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto host = plat::toHost(c.win);
        if (!c.rel) {
            EXPECT_FALSE(host.has_value()) << c.win << " -> " << host.value_or("");
        } else {
            ASSERT_TRUE(host.has_value()) << c.win;
            const fs::path expected = c.rel->empty() ? dir.host() : dir.host(*c.rel);
            EXPECT_EQ(*host, expected) << c.win;
        }
    }
}

// Mapping is remembered per folder; every change of the entries on the way shows in the next
// answer, whether made by this process or another.
TEST_F(WinPathTree, AChangeOnTheWayShowsInTheNextMapping) {
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* expected;  // relative to the test directory
    };
    const std::string win = "C:\\Data\\Sub\\FILE.txt";
    const Step steps[] = {
        {"as it is", [] {}, "Data/Sub/File.TXT"},
        {"the exact name made beside it", [&] { dir.writeFile("Data/Sub/FILE.txt", "y"); }, "Data/Sub/FILE.txt"},
        {"the exact name gone again", [&] { fs::remove(dir.host("Data/Sub/FILE.txt")); }, "Data/Sub/File.TXT"},
        {"renamed to another letter case",
         [&] { fs::rename(dir.host("Data/Sub/File.TXT"), dir.host("Data/Sub/file.txt")); }, "Data/Sub/file.txt"},
        {"deleted: used as written", [&] { fs::remove(dir.host("Data/Sub/file.txt")); }, "Data/Sub/FILE.txt"},
        {"made again in a new letter case", [&] { dir.writeFile("Data/Sub/fILE.TXT", "z"); }, "Data/Sub/fILE.TXT"},
        {"a folder above swapped for another",
         [&] {
             fs::rename(dir.host("Data"), dir.host("Old"));
             dir.writeFile("Data/Sub/file.TXT", "w");
         },
         "Data/Sub/file.TXT"},
        {"a folder above swapped for one in another letter case",
         [&] {
             fs::rename(dir.host("Data"), dir.host("Older"));
             dir.writeFile("DATA/sub/File.txt", "v");
         },
         "DATA/sub/File.txt"},
        {"a folder above gone: used as written", [&] { fs::remove_all(dir.host("DATA")); }, "Data/Sub/FILE.txt"},
    };
    int fresh = 0;
    for (const auto& step : steps) {
        step.change();
        for (int again = 0; again < 2; ++again) {
            const auto host = plat::toHost(win);
            ASSERT_TRUE(host.has_value()) << step.what;
            EXPECT_EQ(*host, dir.host(step.expected)) << step.what << (again ? " (asked again)" : "");
            // A name never mapped before, in the same folder: it is where the folder now is.
            const std::string name = "New" + std::to_string(++fresh) + ".txt";
            const auto beside = plat::toHost("C:\\Data\\Sub\\" + name);
            ASSERT_TRUE(beside.has_value()) << step.what;
            EXPECT_EQ(*beside, host->parent_path() / name) << step.what;
        }
    }
}

// The mapping hands out its own lstat of the last name only when it looked the name up just now
// and found it as written; the existence checks use it for what they would have asked.
TEST_F(WinPathTree, TheMappingsLookAtTheLastNameServesOnlyWhenMadeNow) {
    fs::create_directory_symlink(dir.host("Data/Sub"), dir.host("Data/ToDir"));
    fs::create_symlink(dir.host("Data/Sub/File.TXT"), dir.host("Data/ToFile"));
    fs::create_symlink(dir.host("Data/none"), dir.host("Data/Dangling"));
    std::optional<struct stat> looked;
    const auto host = plat::toHost("C:\\Data\\Sub\\File.TXT", looked);
    ASSERT_TRUE(host && looked);
    struct stat st {};
    ASSERT_EQ(::lstat(host->c_str(), &st), 0);
    EXPECT_EQ(looked->st_ino, st.st_ino);
    EXPECT_TRUE(plat::toHost("C:\\Data\\Sub\\File.TXT", looked) && !looked) << "answered by the cache";
    EXPECT_TRUE(plat::toHost("C:\\Data\\Sub\\file.txt", looked) && !looked) << "found in another letter case";
    EXPECT_TRUE(plat::toHost("C:\\Data\\Sub\\none.txt", looked) && !looked) << "not there";
    EXPECT_TRUE(plat::toHost("C:\\Data\\ToFile", looked) && looked && S_ISLNK(looked->st_mode));

    struct Case {
        const char* win;
        bool file, directory, link;
    };
    const Case cases[] = {
        {"C:\\Data\\Sub\\Other.txt", true, false, false},
        {"C:\\Data\\ToFile", true, false, true},
        {"C:\\Data\\Sub", false, true, false},
        {"C:\\Data\\ToDir", false, true, true},
        {"C:\\Data\\Dangling", false, false, true},
    };
    dir.writeFile("Data/Sub/Other.txt", "y");
    for (const auto& c : cases) {
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(plat::fileExists(c.win), c.file) << c.win;
            EXPECT_EQ(plat::directoryExists(c.win), c.directory) << c.win;
            EXPECT_EQ(plat::isLink(c.win), c.link) << c.win;
        }
    }
    // A file replaced since it was looked at is looked at anew.
    fs::remove(dir.host("Data/Sub/File.TXT"));
    fs::create_directory(dir.host("Data/Sub/File.TXT"));
    EXPECT_FALSE(plat::fileExists("C:\\Data\\Sub\\File.TXT"));
    EXPECT_TRUE(plat::directoryExists("C:\\Data\\Sub\\File.TXT"));
    EXPECT_FALSE(plat::fileExists("C:\\Data\\ToFile")) << "a link to what is now a folder";
}

// A listing's names serve the mapping as it found them; any later change of those entries shows
// in the next mapping, as for names looked up one by one.
TEST_F(WinPathTree, WhatAListingFoundFollowsEveryLaterChange) {
    for (const plat::EntryDetail detail : {plat::EntryDetail::Name, plat::EntryDetail::Kind, plat::EntryDetail::All}) {
        fs::remove_all(dir.host("Data"));
        fs::remove_all(dir.host("Old"));
        dir.writeFile("Data/Sub/File.TXT", "x");
        struct Step {
            const char* what;
            std::function<void()> change;
            const char* expected;  // relative to the test directory
        };
        const Step steps[] = {
            {"as listed", [] {}, "Data/Sub/File.TXT"},
            {"renamed to another letter case",
             [&] { fs::rename(dir.host("Data/Sub/File.TXT"), dir.host("Data/Sub/file.txt")); }, "Data/Sub/file.txt"},
            {"deleted: used as written", [&] { fs::remove(dir.host("Data/Sub/file.txt")); }, "Data/Sub/File.TXT"},
            {"made again in another letter case", [&] { dir.writeFile("Data/Sub/FILE.TXT", "z"); },
             "Data/Sub/FILE.TXT"},
            {"the listed folder swapped for another in another letter case",
             [&] {
                 fs::rename(dir.host("Data/Sub"), dir.host("Old"));
                 dir.writeFile("Data/SUB/File.TXT", "w");
             },
             "Data/SUB/File.TXT"},
        };
        bool first = true;
        for (const auto& step : steps) {
            step.change();
            if (first) {
                // Both folders listed before anything is mapped: the names come from the listings.
                bool ok = false;
                plat::listDirectory("C:\\Data", &ok, detail);
                ASSERT_TRUE(ok);
                plat::listDirectory("C:\\Data\\Sub", &ok, detail);
                ASSERT_TRUE(ok);
                first = false;
            }
            for (int again = 0; again < 2; ++again) {
                const auto host = plat::toHost("C:\\Data\\Sub\\File.TXT");
                ASSERT_TRUE(host.has_value()) << step.what;
                EXPECT_EQ(*host, dir.host(step.expected))
                    << step.what << (again ? " (asked again)" : "") << " detail " << static_cast<int>(detail);
            }
        }
    }
}

TEST_F(WinPathTree, RelativePathsStartFromTheCurrentDirectoryAsItIs) {
    // The current directory's own names need not be Windows names.
    fs::create_directories(dir.host("odd/a:b/work"));
    fs::current_path(dir.host("odd/a:b/work"));
    EXPECT_EQ(plat::toHost("reindexer.log"), dir.host("odd/a:b/work/reindexer.log"));
    EXPECT_EQ(plat::toHost("..\\INSIDE"), dir.host("odd/a:b/inside"));
    EXPECT_EQ(plat::toHost("..\\..\\..\\Data\\sub"), dir.host("Data/Sub"));
    EXPECT_EQ(plat::toHost("\\\\srv\\x"), std::nullopt);
}

TEST_F(WinPathTree, ZIsTheHostRootUnlessListed) {
    EXPECT_EQ(plat::toHost("Z:\\tmp"), fs::path("/tmp"));
    ScopedEnv drives("UCTO_DRIVES", "C=" + dir.host().string() + ";Z=" + dir.host("Data").string());
    EXPECT_EQ(plat::toHost("z:\\sub"), dir.host("Data/Sub"));
}

// The parsed table is kept between mappings: every change of the variable's text must show.
TEST_F(WinPathTree, EachChangeOfTheDriveVariableShowsInTheNextMapping) {
    const std::string first = "C=" + dir.host("ABC").string(), second = "C=" + dir.host("Data").string();
    for (int round = 0; round < 2; ++round) {
        {
            ScopedEnv drives("UCTO_DRIVES", first);
            EXPECT_EQ(plat::toHost("C:\\upper"), dir.host("ABC/upper"));
        }
        {
            ScopedEnv drives("UCTO_DRIVES", second);
            EXPECT_EQ(plat::toHost("C:\\sub\\file.txt"), dir.host("Data/Sub/File.TXT"));
            EXPECT_EQ(plat::toWindows(dir.host("Data/Sub")), "C:\\Sub");
        }
        {
            ScopedEnv drives("UCTO_DRIVES", std::nullopt);  // this test program is no installation
            EXPECT_EQ(plat::toHost("C:\\upper"), std::nullopt);
        }
    }
}

TEST_F(WinPathTree, HostPathsGoBackThroughTheLongestDriveRoot) {
    ScopedEnv drives("UCTO_DRIVES", "C=" + dir.host().string() + ";D=" + dir.host("Data").string() + "/");
    EXPECT_EQ(plat::toWindows(dir.host("Data/Sub/File.TXT")), "D:\\Sub\\File.TXT");
    EXPECT_EQ(plat::toWindows(dir.host("Data")), "D:\\");
    EXPECT_EQ(plat::toWindows(dir.host("abc/lower")), "C:\\abc\\lower");
    EXPECT_EQ(plat::toWindows(dir.host("abc/../Data/./Sub")), "D:\\Sub");
    EXPECT_EQ(plat::toWindows("abc"), "C:\\abc");  // relative to the current directory
    EXPECT_EQ(plat::toWindows("/usr/lib"), "Z:\\usr\\lib");
    ScopedEnv onlyC("UCTO_DRIVES", "Z=" + dir.host("abc").string());
    EXPECT_EQ(plat::toWindows("/usr/lib"), "");  // no drive covers it
}

TEST_F(WinPathTree, OwnExecutableComesBackInWindowsForm) {
    const fs::path exe = plat::executableHostPath();
    ASSERT_FALSE(exe.empty());
    ScopedEnv drives("UCTO_DRIVES", "E=" + exe.parent_path().string());
    EXPECT_EQ(plat::ownExecutablePath(), "E:\\" + exe.filename().string());
    // The round trip finds the program itself.
    EXPECT_TRUE(fs::equivalent(*plat::toHost(plat::ownExecutablePath()), exe));
}

TEST(WinPathText, DirectoryAndFileNameParts) {
    struct Case {
        std::string path, dir, file;
    };
    const Case cases[] = {
        {"C:\\A\\b.txt", "C:\\A", "b.txt"},
        {"C:\\b.txt", "C:", "b.txt"},
        {"C:/A/B/", "C:/A/B", ""},
        {"b.txt", "", "b.txt"},
        {"C:b.txt", "C:", "b.txt"},
        {"", "", ""},
        {"\\\\srv\\share\\x", "\\\\srv\\share", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::winDirName(c.path), c.dir) << c.path;
        EXPECT_EQ(plat::winFileName(c.path), c.file) << c.path;
    }
}

TEST(WinPathText, ValidWindowsNames) {
    for (const char* ok : {"a", "ROK-2013", ".hidden", "a b.c", "Účty", "x..y"}) {
        EXPECT_TRUE(plat::isValidWindowsName(ok)) << ok;
    }
    for (const char* bad :
         {"", ".", "..", "a\\b", "a/b", "c:", "*", "a?", "\"q\"", "<", ">", "a|b", "tab\there", "\x7F", "bad\xFF"}) {
        EXPECT_FALSE(plat::isValidWindowsName(bad)) << bad;
    }
}

}  // namespace
