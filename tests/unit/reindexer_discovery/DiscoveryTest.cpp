// Finding organisation and year directories, and checking a dictionary before use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "reindexer/uDiscovery.h"
#include "uFunkcie.h"

using namespace reindexer;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Checks how organisation and year directories are found under a data-version directory, and how a
// dictionary is checked and optionally renewed before use. The discovery tests build a small tree
// on disk, call fFindDatabases or fIcoName, and compare the returned lines, which hold the
// eight-character identifier, a space and then the organisation name or the year directory. The
// fCheckDatabase tests add a dictionary and its template, and switch the global AcceptCopyDef,
// which decides whether templates may be copied over. A dialog recorder shared by the fixtures
// shows whether a call raised an alert or stayed silent.
class Discovery : public ::testing::Test {
protected:
    testkit::TestDir dir;
    testkit::DialogRecorder dialogs;
    const std::string datVer = dir.win("DATA\\UCTO-D15");

    void mkdir(const std::string& rel) { fs::create_directories(dir.host("DATA/UCTO-D15/" + rel)); }
    void file(const std::string& rel, const std::string& bytes = "x") { dir.writeFile("DATA/UCTO-D15/" + rel, bytes); }
};

}  // namespace

// Which names inside the data-version directory are organisations.
struct IcoCase {
    const char* name;
    bool organisation;
};

// WithParamInterface adds the parameter without a second Test base, so the fixture can still
// derive from Discovery.
class IcoDirectoryNames : public Discovery, public ::testing::WithParamInterface<IcoCase> {};

TEST_P(IcoDirectoryNames, QualifyByLengthAndCharacterCodeRange) {
    mkdir(GetParam().name);
    mkdir("COMMON");
    Lines ico, rok;
    ASSERT_TRUE(fFindDatabases(datVer, ico, rok));
    // There is no ucico.ini here, so the name part is empty and the line ends with the separating
    // space.
    const Lines expected = GetParam().organisation ? Lines{std::string(GetParam().name) + " "} : Lines{};
    EXPECT_EQ(ico, expected);
    EXPECT_TRUE(rok.empty());
    EXPECT_TRUE(dialogs.texts().empty());
}

// A name needs eight characters and must lie between "00000000" and "99999999" in character order,
// not be a number. "1234567A" passes because its first character already sorts below 9, while
// "9999999A" fails at the last one, where A sorts after 9. "0000000-" fails because the hyphen
// sorts before 0. "1234567č" has nine bytes in UTF-8 but eight characters, so it passes.
INSTANTIATE_TEST_SUITE_P(Table, IcoDirectoryNames,
                         ::testing::Values(IcoCase{"COMMON", false}, IcoCase{"DEFA", false}, IcoCase{"1234567", false},
                                           IcoCase{"123456789", false}, IcoCase{"00000000", true},
                                           IcoCase{"99999999", true}, IcoCase{"1234567A", true},
                                           IcoCase{"A1234567", false}, IcoCase{"9999999A", false},
                                           IcoCase{"0000000-", false}, IcoCase{"1234567č", true},
                                           IcoCase{"ROK-2015", false}));

// Which names inside an organisation directory are years.
struct RokCase {
    const char* name;
    bool year;
};

class RokDirectoryNames : public Discovery, public ::testing::WithParamInterface<RokCase> {};

TEST_P(RokDirectoryNames, QualifyByPrefixIgnoringCaseAndYearRange) {
    mkdir(std::string("12345678/") + GetParam().name);
    Lines ico, rok;
    ASSERT_TRUE(fFindDatabases(datVer, ico, rok));
    // The organisation is listed whether or not it has a valid year.
    EXPECT_EQ(ico, Lines{"12345678 "});
    // The year keeps the spelling found on disk, so "rok-2015" is not turned into capitals.
    const Lines expected = GetParam().year ? Lines{std::string("12345678 ") + GetParam().name} : Lines{};
    EXPECT_EQ(rok, expected);
}

// The part after the prefix is compared as text with "2009" and "2050", both included. "20a0"
// fails because a sorts after 5. "20150" would sort inside the range, so it is the length of the
// name that rules it out.
INSTANTIATE_TEST_SUITE_P(Table, RokDirectoryNames,
                         ::testing::Values(RokCase{"ROK-2008", false}, RokCase{"ROK-2009", true},
                                           RokCase{"ROK-2050", true}, RokCase{"ROK-2051", false},
                                           RokCase{"rok-2015", true}, RokCase{"Rok-2015", true},
                                           RokCase{"ROK-15", false}, RokCase{"ROK-20150", false},
                                           RokCase{"ROK_2015", false}, RokCase{"ROK-20a0", false},
                                           RokCase{"ROK-2020", true}));

TEST_F(Discovery, ListsOrganisationsAndTheirYearsInByteOrderOfTheNames) {
    // Created out of order: the lists follow the listing (byte order), never creation order.
    for (const char* d : {"22222222/ROK-2016", "22222222/rok-2015", "11111111/ROK-2017", "11111111/ROK-2014",
                          "1111111A/ROK-2013", "COMMON", "DEFA/ICO"})
        mkdir(d);
    file("11111111/ucico.ini", plat::utf8ToCp1250("[OPTIONS]\r\nNaz=Prvá firma s.r.o.\r\n"));
    file("22222222/ucico.ini", "[OPTIONS]\r\nIco=22222222\r\n");  // no Naz
    file("1111111A/ucico.ini", "[INE]\r\nNaz=Nie tu\r\n");        // Naz in another section
    file("33333333");                                             // a file, not a directory
    file("11111111/ROK-2018");                                    // a file, not a directory
    // Both lists start with an old line, to prove that the call replaces their content and does
    // not append to it.
    Lines ico{"stale line"}, rok{"stale line"};
    ASSERT_TRUE(fFindDatabases(datVer, ico, rok));
    // An organisation is still listed when its name cannot be found: 1111111A has Naz in the wrong
    // section, 22222222 has no Naz at all.
    EXPECT_EQ(ico, (Lines{"11111111 Prvá firma s.r.o.", "1111111A ", "22222222 "}));
    // Capitals sort before small letters in byte order, so ROK-2016 comes before rok-2015 although
    // its year is later.
    EXPECT_EQ(rok, (Lines{"11111111 ROK-2014", "11111111 ROK-2017", "1111111A ROK-2013", "22222222 ROK-2016",
                          "22222222 rok-2015"}));
    EXPECT_TRUE(dialogs.texts().empty());
}

TEST_F(Discovery, OrganisationNameIsReadInWindows1250) {
    file("12345678/ucico.ini", plat::utf8ToCp1250("[OPTIONS]\r\nNaz=Účtovná kancelária Žilina\r\n"));
    std::string name = "stale";
    fIcoName(datVer, "12345678", name);
    EXPECT_EQ(name, "Účtovná kancelária Žilina");
    // No settings file exists for this identifier, so the old name must be cleared and not kept.
    // The path also ends with a backslash, which must make no difference.
    fIcoName(datVer + "\\", "87654321", name);
    EXPECT_EQ(name, "");
}

// A directory that cannot be listed looks the same to the caller as an empty one: true, no lines
// and no dialog. The return value alone does not tell that anything was found.
TEST_F(Discovery, DataVersionDirectoryThatCannotBeListedGivesEmptyListsAndTrue) {
    Lines ico{"x"}, rok{"y"};
    EXPECT_TRUE(fFindDatabases(dir.win("NOWHERE"), ico, rok));
    EXPECT_TRUE(ico.empty());
    EXPECT_TRUE(rok.empty());
    EXPECT_TRUE(dialogs.texts().empty());
}

TEST_F(Discovery, TrailingBackslashOfTheDataVersionDirectoryIsAccepted) {
    mkdir("12345678/ROK-2015");
    Lines ico, rok;
    ASSERT_TRUE(fFindDatabases(datVer + "\\", ico, rok));
    EXPECT_EQ(ico, Lines{"12345678 "});
    EXPECT_EQ(rok, Lines{"12345678 ROK-2015"});
}

TEST_F(Discovery, NameHoldingABackslashIsNeverUsedAsAPath) {
    // On Linux "1234\678" is one directory name; read as a Windows path it would name the
    // directory 678 inside 1234, whose settings must never be read or its years listed.
    mkdir("1234\\678/ROK-2015");
    mkdir("1234/678/ROK-2016");
    file("1234/678/ucico.ini", "[OPTIONS]\r\nNaz=Cudzia\r\n");
    mkdir("55555555/ROK-201\\");  // "201\" lies between "2009" and "2050"
    Lines ico, rok;
    ASSERT_TRUE(fFindDatabases(datVer, ico, rok));
    // The bad year name costs just that year; its organisation stays in the list.
    EXPECT_EQ(ico, Lines{"55555555 "});
    EXPECT_TRUE(rok.empty());
    EXPECT_TRUE(dialogs.texts().empty());
}

TEST_F(Discovery, LinkedDirectoryIsNotFollowed) {
    mkdir("12345678/ROK-2015");
    // Both links have names that would qualify and point to valid directories, so they are missing
    // from the lists because they are links and for no other reason.
    fs::create_directory_symlink(dir.host("DATA/UCTO-D15/12345678"), dir.host("DATA/UCTO-D15/87654321"));
    fs::create_directory_symlink(dir.host("DATA/UCTO-D15/12345678/ROK-2015"),
                                 dir.host("DATA/UCTO-D15/12345678/ROK-2016"));
    Lines ico, rok;
    ASSERT_TRUE(fFindDatabases(datVer, ico, rok));
    EXPECT_EQ(ico, Lines{"12345678 "});
    EXPECT_EQ(rok, Lines{"12345678 ROK-2015"});
}

// ---- fCheckDatabase ----

namespace {

// Holds an exclusive lock on a file, as the accounting program does while it uses a database.
class HeldOpen {
public:
    // The file must already exist, as it is opened without O_CREAT. An flock lock belongs to this
    // one opening of the file, so a second opening conflicts with it even inside the same process;
    // that is why the test needs no second program.
    explicit HeldOpen(const fs::path& p) : fd_(::open(p.c_str(), O_RDWR)) { ::flock(fd_, LOCK_EX); }
    // Closing the descriptor also releases the lock.
    ~HeldOpen() { ::close(fd_); }

private:
    int fd_;
};

// The organisation's files and the templates hold different texts, so reading the files back shows
// which set is in place after a call.
class CheckDatabase : public Discovery {
protected:
    void SetUp() override {
        file("12345678/ucico.add", "own dictionary");
        file("12345678/ucico.ai", "own ai");
        file("12345678/ucico.am", "own am");
        dir.writeFile("DEFA/ICO/ucico.add", "template dictionary");
        dir.writeFile("DEFA/ICO/ucico.ai", "template ai");
        dir.writeFile("DEFA/ICO/ucico.am", "template am");
    }
    // AcceptCopyDef is global and would otherwise carry over into later tests.
    void TearDown() override { AcceptCopyDef = false; }
    std::string dict() const { return datVer + "\\12345678\\ucico.add"; }
    std::string bytes(const std::string& rel) const { return dir.readFile("DATA/UCTO-D15/" + rel); }
};

}  // namespace

TEST_F(CheckDatabase, MissingDictionaryIsReportedWhateverTheCopySwitch) {
    for (bool accept : {false, true}) {
        AcceptCopyDef = accept;
        std::string chyba = "stale";
        const std::string missing = datVer + "\\87654321\\ucico.add";
        // The path is passed with a trailing space, yet the message shows it without one, so the
        // check has to trim it.
        EXPECT_FALSE(fCheckDatabase(dir.win("DEFA"), missing + " ", chyba));
        EXPECT_EQ(chyba, "Databáza " + missing + " neexistuje !");
    }
    EXPECT_TRUE(dialogs.texts().empty());
}

// With copying off nothing is going to be overwritten, so a lock held by somebody else is no
// obstacle and the check succeeds with an empty message.
TEST_F(CheckDatabase, WithoutCopiesNothingIsRenewedAndAHeldDictionaryPasses) {
    AcceptCopyDef = false;
    HeldOpen held(dir.host("DATA/UCTO-D15/12345678/ucico.add"));
    std::string chyba = "stale";
    EXPECT_TRUE(fCheckDatabase(dir.win("DEFA"), dict(), chyba));
    EXPECT_EQ(chyba, "");
    EXPECT_EQ(bytes("12345678/ucico.add"), "own dictionary");
}

// Renewal would replace files that are in use, so the lock is a reason to refuse before any of
// them is touched, the memo file included.
TEST_F(CheckDatabase, WithCopiesAHeldDictionaryIsReportedOpenAndLeftAlone) {
    AcceptCopyDef = true;
    HeldOpen held(dir.host("DATA/UCTO-D15/12345678/ucico.add"));
    std::string chyba;
    EXPECT_FALSE(fCheckDatabase(dir.win("DEFA"), dict(), chyba));
    EXPECT_EQ(chyba, "Databáza " + dict() + " je otvorená !");
    EXPECT_EQ(bytes("12345678/ucico.add"), "own dictionary");
    EXPECT_EQ(bytes("12345678/ucico.am"), "own am");
}

TEST_F(CheckDatabase, WithCopiesTheDictionaryIsRenewedFromTheTemplateOfItsKind) {
    AcceptCopyDef = true;
    std::string chyba = "stale";
    EXPECT_TRUE(fCheckDatabase(dir.win("DEFA"), dict(), chyba));
    EXPECT_EQ(chyba, "");
    // The dictionary is renewed as a set: its .ai and .am files have to change together with the
    // .add file.
    EXPECT_EQ(bytes("12345678/ucico.add"), "template dictionary");
    EXPECT_EQ(bytes("12345678/ucico.ai"), "template ai");
    EXPECT_EQ(bytes("12345678/ucico.am"), "template am");
    EXPECT_TRUE(dialogs.texts().empty());
}

// The template is looked for before anything is overwritten, so a failed renewal leaves the old
// dictionary usable.
TEST_F(CheckDatabase, WithCopiesAMissingTemplateFailsWithItsAlertAndKeepsTheDictionary) {
    AcceptCopyDef = true;
    fs::remove(dir.host("DEFA/ICO/ucico.add"));
    std::string chyba;
    EXPECT_FALSE(fCheckDatabase(dir.win("DEFA"), dict(), chyba));
    const std::string expected =
        "Nekompletná inštalácia programu ! Súbor " + dir.win("DEFA\\ICO\\ucico.add") + " neexistuje !";
    EXPECT_EQ(chyba, expected);
    // The caller gets the bare message, while the dialog wraps the same text in its heading and
    // closing line.
    EXPECT_EQ(dialogs.texts(), Lines{"POZOR !\r\r" + expected + "\r\rKONIEC PROGRAMU"});
    EXPECT_EQ(bytes("12345678/ucico.add"), "own dictionary");
}
