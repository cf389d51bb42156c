// Migration of ucico.ini and ucicorok.ini: the new file written key by key from the old one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/TestDir.h"
#include "platform/CodePage.h"
#include "platform/FaultInjection.h"
#include "platform/IniFile.h"
#include "uFunkcie.h"

namespace {

// Writes an INI file as the accounting application does: Windows-1250, CR LF.
void writeIni(const testkit::TestDir& dir, const std::string& rel, const std::vector<std::string>& lines) {
    // The lines arrive as UTF-8 literals. Each one, the last included, ends in CR LF, and the
    // whole text is converted once, just before writing, so the two UTF-8 bytes of a letter such
    // as š become one byte on disk.
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    dir.writeFile(rel, plat::utf8ToCp1250(text));
}

// A key of the new file: its value, or nullopt when the key must be missing.
struct Expect {
    // The value has three meaningful states: a text that must match exactly, an empty text for a
    // key that must exist with nothing after the equals sign, and nullopt for a key that must not
    // appear at all.
    const char* section;
    const char* key;
    std::optional<std::string> value;
};

// Opens the new file afresh and checks the listed keys one by one. Keys that are not listed go
// unnoticed and their order is not looked at; a test that needs either compares readSectionValues
// as a whole instead.
void checkKeys(const std::string& newWin, const std::vector<Expect>& expected) {
    const plat::IniFile ini(newWin);
    for (const auto& e : expected) {
        // All keys share the assertions below, so without the trace a failure would not say which
        // section and key it belongs to.
        SCOPED_TRACE(std::string(e.section) + "/" + e.key);
        if (e.value) {
            EXPECT_TRUE(ini.hasKey(e.section, e.key));
            // The default is a text that no case expects, so an absent key cannot pass for one
            // written empty. That difference matters here, because the migration writes some
            // missing keys as empty ones.
            EXPECT_EQ(ini.readString(e.section, e.key, "<missing>"), *e.value);
        } else {
            EXPECT_FALSE(ini.hasKey(e.section, e.key));
        }
    }
}

// One old file and what must come of it. The lines are written in order as they stand, so a
// section header has to come before its keys.
struct IniCase {
    // Becomes the suffix of the test name, so it has to be unique within the suite and made of
    // letters and digits, without blanks.
    const char* name;
    std::vector<std::string> oldLines;
    std::vector<Expect> expected;
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

// Holds no state: each test creates its own TestDir, so no case sees the files of another.
class UcIcoIniCase : public ::testing::TestWithParam<IniCase> {};

// Runs one old file through fUcIcoIni and checks four things: success, a cleared message, the
// listed keys, and an old file that has not changed by a byte.
TEST_P(UcIcoIniCase, WritesTheNewKeys) {
    testkit::TestDir dir;
    const auto& c = GetParam();
    writeIni(dir, "D14/123/ucico.ini", c.oldLines);
    // The target directory is made beforehand, so a failure here points to the keys and not to a
    // missing directory.
    std::filesystem::create_directories(dir.host("D15/123"));
    // Read back from disk before the migration, because the file holds Windows-1250 bytes and
    // could not be compared with the UTF-8 lines of the case.
    const std::string oldBytes = dir.readFile("D14/123/ucico.ini");

    // The message starts with a text so that the check below proves that success empties it.
    // Starting from an empty string, a migration that never touched it would pass as well.
    std::string msg = "stale";
    // An assertion that ends the test, since checking keys after a failed migration would only
    // bury the reason, which is printed from msg.
    ASSERT_TRUE(fUcIcoIni(dir.win("D14/123/ucico.ini"), dir.win("D15/123/ucico.ini"), msg)) << msg;
    EXPECT_EQ(msg, "");
    checkKeys(dir.win("D15/123/ucico.ini"), c.expected);
    EXPECT_EQ(dir.readFile("D14/123/ucico.ini"), oldBytes) << "the old file must stay as it was";
}

// Expected by two cases, one whose old file holds other values for all these keys and one whose
// old file holds none of them, so the result cannot depend on the old file. FavFin and DovFin are
// absent because they follow the old FinKox.
const std::vector<Expect> kFixedValues = {
    {"OPTIONS", "PokFin", "1"},
    {"OPTIONS", "FapLik", "1"},
    {"OPTIONS", "FavLik", "0"},
    {"OPTIONS", "DopLik", "1"},
    {"OPTIONS", "DovLik", "0"},
    {"OPTIONS", "FapFin", "1"},
    {"OPTIONS", "DopFin", "1"},
    {"OPTIONS", "FapOk", "321"},
    {"OPTIONS", "FavOk", "311,315555,318555"},
    {"OPTIONS", "DopOk", "321,315555"},
    {"OPTIONS", "DovOk", "311,315555,318555,325555"},
};

// A missing FinKox and an empty one are different inputs: missing gives 1 in both FavFin and
// DovFin, while an empty value is carried over as empty and 0 as 0. Naz also stands apart, as
// without an old name no key is written, whereas a missing Tel or ObdLim appears as an empty key.
// The value of 900 characters would come out short if it passed through a smaller buffer on the
// way.
INSTANTIATE_TEST_SUITE_P(
    Keys, UcIcoIniCase,
    ::testing::Values(
        IniCase{"MissingKeysAreWrittenEmpty",
                {"[OPTIONS]", "Dic=2020123456"},
                {{"OPTIONS", "Dic", "2020123456"},
                 {"OPTIONS", "Tel", ""},
                 {"OPTIONS", "ObdLim", ""},
                 {"UPOMIENKY", "UpoVec", ""},
                 {"INVENTAR", "InvVyt", ""}}},
        IniCase{"ObdIsWrittenAsObc",
                {"[OPTIONS]", "Obd=Košice - Staré Mesto"},
                {{"OPTIONS", "Obc", "Košice - Staré Mesto"}, {"OPTIONS", "Obd", std::nullopt}}},
        IniCase{"FinKoxMissingGivesOne",
                {"[OPTIONS]", "Dic=1"},
                {{"OPTIONS", "FavFin", "1"}, {"OPTIONS", "DovFin", "1"}, {"OPTIONS", "FinKox", std::nullopt}}},
        IniCase{"FinKoxZero",
                {"[OPTIONS]", "FinKox=0"},
                {{"OPTIONS", "FavFin", "0"}, {"OPTIONS", "DovFin", "0"}, {"OPTIONS", "FinKox", std::nullopt}}},
        IniCase{"FinKoxEmpty",
                {"[OPTIONS]", "FinKox="},
                {{"OPTIONS", "FavFin", ""}, {"OPTIONS", "DovFin", ""}, {"OPTIONS", "FinKox", std::nullopt}}},
        IniCase{"FixedValuesWhateverTheOldFileHeld",
                {"[OPTIONS]", "PokFin=7", "FapLik=7", "FavLik=7", "DopLik=7", "DovLik=7", "FapFin=7", "DopFin=7",
                 "FapOk=999", "FavOk=999", "DopOk=999", "DovOk=999"},
                kFixedValues},
        IniCase{"FixedValuesWithoutOldKeys", {"[OPTIONS]"}, kFixedValues},
        IniCase{"NameIsCarriedOver",
                {"[OPTIONS]", "Naz=Pekáreň Žilina s.r.o."},
                {{"OPTIONS", "Naz", "Pekáreň Žilina s.r.o."}}},
        IniCase{"NoNameNoNameKey", {"[OPTIONS]", "Dic=1"}, {{"OPTIONS", "Naz", std::nullopt}}},
        IniCase{"UnlistedKeysAndSectionsAreDropped",
                {"[OPTIONS]", "Stare=1", "[INE]", "X=1"},
                {{"OPTIONS", "Stare", std::nullopt}, {"INE", "X", std::nullopt}}},
        IniCase{"LongValueCopiedWhole",
                {"[OPTIONS]", "fSpl=" + std::string(900, 'x')},
                {{"OPTIONS", "fSpl", std::string(900, 'x')}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Binary keys: hexadecimal text, written back in upper case when it holds a whole byte.
struct BinaryCase {
    const char* name;
    std::optional<std::string> oldValue;  // nullopt: the key is missing
    std::optional<std::string> newValue;  // nullopt: no key written
};

void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

// Separate from UcIcoIniCase because one parameter here feeds two keys in two sections.
class UcIcoIniBinary : public ::testing::TestWithParam<BinaryCase> {};

// Puts the same old value under UpoTh and InvTd and expects the same result from both, so the two
// keys cannot drift apart in how they treat hexadecimal text.
TEST_P(UcIcoIniBinary, UpoThAndInvTd) {
    testkit::TestDir dir;
    const auto& c = GetParam();
    // Both section headers are written even when the keys are left out, so the missing case
    // differs from the others by the key lines alone.
    std::vector<std::string> lines = {"[UPOMIENKY]"};
    // An empty old value still writes the line "UpoTh=", a key that is present with nothing in it,
    // while nullopt writes no line. Both inputs have to end without a key in the new file.
    if (c.oldValue) lines.push_back("UpoTh=" + *c.oldValue);
    lines.push_back("[INVENTAR]");
    if (c.oldValue) lines.push_back("InvTd=" + *c.oldValue);
    writeIni(dir, "ucico.ini", lines);
    std::filesystem::create_directories(dir.host("new"));

    std::string msg;
    ASSERT_TRUE(fUcIcoIni(dir.win("ucico.ini"), dir.win("new/ucico.ini"), msg)) << msg;
    // With nullopt as the new value checkKeys demands that the key is absent; an empty key would
    // fail the test.
    checkKeys(dir.win("new/ucico.ini"), {{"UPOMIENKY", "UpoTh", c.newValue}, {"INVENTAR", "InvTd", c.newValue}});
}

// Traced through: "0a1bff" is three whole bytes and comes back as "0A1BFF"; "a" is half a byte, so
// no key is written; "zz-top" is not hexadecimal and is carried over letter for letter, without
// being turned to upper case.
INSTANTIATE_TEST_SUITE_P(Values, UcIcoIniBinary,
                         ::testing::Values(BinaryCase{"Missing", std::nullopt, std::nullopt},
                                           BinaryCase{"Empty", "", std::nullopt},
                                           BinaryCase{"OneCharacter", "a", std::nullopt},
                                           BinaryCase{"LowerCaseHex", "0a1bff", "0A1BFF"},
                                           BinaryCase{"UpperCaseHex", "C0FFEE", "C0FFEE"},
                                           BinaryCase{"NotHexCarriedUnchanged", "zz-top", "zz-top"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every key of OPTIONS in the order the new version's file lists them, the name after ObdLim.
TEST(UcIcoIni, OptionsKeysInOrder) {
    testkit::TestDir dir;
    // The 37 keys that keep both their name and their value. Each gets the value "v" plus its own
    // name, so two values exchanged between keys would show up in the comparison.
    const std::vector<std::string> copied = {"Dic",   "Icd",   "Uli",    "Cis",    "Psc",   "Pst",   "Typ",   "Pfk",
                                             "Pfn",   "Sid",   "Nac",    "Tel",    "Fax",   "Ema",   "Orz",   "DanOk",
                                             "DanSu", "DanAu", "PrgRox", "fSpl",   "fOs1",  "fTe1",  "fOs2",  "fTe2",
                                             "fOs3",  "fTe3",  "FapSu",  "FapAu",  "FavSu", "FavAu", "DopSu", "DopAu",
                                             "DovSu", "DovAu", "DcoDat", "ObdLim", "Naz"};
    // These two old keys do not survive under their own names: Obd becomes Obc, and FinKox feeds
    // FavFin and DovFin. The value 2 differs from the 1 that a missing FinKox gives, which proves
    // that it was read from the old file.
    std::vector<std::string> old = {"[OPTIONS]", "Obd=o", "FinKox=2"};
    // Old keys in reverse order, so that the new order cannot come from the old file.
    for (auto it = copied.rbegin(); it != copied.rend(); ++it) old.push_back(*it + "=v" + *it);
    writeIni(dir, "ucico.ini", old);
    std::filesystem::create_directories(dir.host("new"));

    std::string msg;
    ASSERT_TRUE(fUcIcoIni(dir.win("ucico.ini"), dir.win("new/ucico.ini"), msg)) << msg;
    // There are 51 entries: the 37 copied keys, Obc, the two that follow FinKox and the 11 fixed
    // values. A key added to the migration has to be added here at its exact place.
    const std::vector<std::string> expected = {"Dic=vDic",
                                               "Icd=vIcd",
                                               "Obc=o",
                                               "Uli=vUli",
                                               "Cis=vCis",
                                               "Psc=vPsc",
                                               "Pst=vPst",
                                               "Typ=vTyp",
                                               "Pfk=vPfk",
                                               "Pfn=vPfn",
                                               "Sid=vSid",
                                               "Nac=vNac",
                                               "Tel=vTel",
                                               "Fax=vFax",
                                               "Ema=vEma",
                                               "Orz=vOrz",
                                               "DanOk=vDanOk",
                                               "DanSu=vDanSu",
                                               "DanAu=vDanAu",
                                               "PrgRox=vPrgRox",
                                               "fSpl=vfSpl",
                                               "fOs1=vfOs1",
                                               "fTe1=vfTe1",
                                               "fOs2=vfOs2",
                                               "fTe2=vfTe2",
                                               "fOs3=vfOs3",
                                               "fTe3=vfTe3",
                                               "PokFin=1",
                                               "FapLik=1",
                                               "FavLik=0",
                                               "DopLik=1",
                                               "DovLik=0",
                                               "FapFin=1",
                                               "FavFin=2",
                                               "DopFin=1",
                                               "DovFin=2",
                                               "FapOk=321",
                                               "FapSu=vFapSu",
                                               "FapAu=vFapAu",
                                               "FavOk=311,315555,318555",
                                               "FavSu=vFavSu",
                                               "FavAu=vFavAu",
                                               "DopOk=321,315555",
                                               "DopSu=vDopSu",
                                               "DopAu=vDopAu",
                                               "DovOk=311,315555,318555,325555",
                                               "DovSu=vDovSu",
                                               "DovAu=vDovAu",
                                               "DcoDat=vDcoDat",
                                               "ObdLim=vObdLim",
                                               "Naz=vNaz"};
    // Comparing the whole section at once catches an extra key, a lost key and a changed order,
    // none of which checkKeys would notice together.
    EXPECT_EQ(plat::IniFile(dir.win("new/ucico.ini")).readSectionValues("OPTIONS"), expected);
}

// DcoPok is kept when it lies between "31" and "49" as a text, otherwise it becomes "31".
struct DcoPokCase {
    // nullopt leaves the DcoPok line out of the old file; an empty text writes "DcoPok=" with
    // nothing after it. Both have to give 31.
    std::optional<std::string> oldValue;
    // A plain string and not an optional, because the new file holds DcoPok in every case,
    // whatever the old one had.
    std::string newValue;
};

// This suite is instantiated without a name generator, so its tests are merely numbered and this
// text is what tells them apart. The quotes make an empty value visible, and a missing one is
// spelled out.
void PrintTo(const DcoPokCase& c, std::ostream* os) {
    *os << "DcoPok " << (c.oldValue ? "'" + *c.oldValue + "'" : std::string("missing")) << " -> '" << c.newValue << "'";
}

// Kept apart from the ucico.ini suites, since it calls fUcIcoRokIni and compares the complete
// section.
class UcIcoRokIniDcoPok : public ::testing::TestWithParam<DcoPokCase> {};

TEST_P(UcIcoRokIniDcoPok, OrdinalRange) {
    testkit::TestDir dir;
    const auto& c = GetParam();
    // PrgRoz has to be carried over, while Iny stands for a key the migration does not know and
    // must not reach the new file.
    std::vector<std::string> lines = {"[OPTIONS]", "PrgRoz=2016", "Iny=1"};
    if (c.oldValue) lines.push_back("DcoPok=" + *c.oldValue);
    writeIni(dir, "ucicorok.ini", lines);
    std::filesystem::create_directories(dir.host("new"));

    std::string msg;
    ASSERT_TRUE(fUcIcoRokIni(dir.win("ucicorok.ini"), dir.win("new/ucicorok.ini"), msg)) << msg;
    // The exact comparison settles three things together: PrgRoz comes first, DcoPok follows it,
    // and Iny is gone.
    EXPECT_EQ(plat::IniFile(dir.win("new/ucicorok.ini")).readSectionValues("OPTIONS"),
              (std::vector<std::string>{"PrgRoz=2016", "DcoPok=" + c.newValue}));
}

// Text order goes character by character, so it differs from the order of numbers. "4" is kept
// because '4' is above '3' and a prefix sorts before "49"; "310" is kept because it extends "31"
// and still lies below "49". "491" extends "49" and falls outside, "3" is a prefix of "31" and
// sorts before it, and "áno" starts beyond '4'. Replacing this by a numeric comparison would
// change the results for "4" and "310".
INSTANTIATE_TEST_SUITE_P(Values, UcIcoRokIniDcoPok,
                         ::testing::Values(DcoPokCase{std::nullopt, "31"}, DcoPokCase{"", "31"}, DcoPokCase{"30", "31"},
                                           DcoPokCase{"50", "31"}, DcoPokCase{"31", "31"}, DcoPokCase{"45", "45"},
                                           DcoPokCase{"49", "49"}, DcoPokCase{"4", "4"}, DcoPokCase{"310", "310"},
                                           DcoPokCase{"491", "31"}, DcoPokCase{"3", "31"}, DcoPokCase{"áno", "31"}));

// Outcomes that are not a plain migration, for both files.
using TMigration = bool (*)(const std::string&, const std::string&, std::string&);

// Both migrations have the same signature, so each IniOutcome test runs once for each of them and
// they must agree on how they fail.
struct OutcomeCase {
    const char* name;
    TMigration migrate;
    // Serves for the old and the new file alike, as the pattern of the injected faults, and as the
    // text that a failure message must contain.
    const char* fileName;
};

// Shared by the tests of both files; what differs between them comes from the parameter alone.
class IniOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// A missing old file counts as success: there is nothing to migrate, so the call returns true and
// clears the message.
TEST_P(IniOutcome, MissingOldFileWritesNothing) {
    testkit::TestDir dir;
    std::filesystem::create_directories(dir.host("new"));
    const std::string newRel = std::string("new/") + GetParam().fileName;
    std::string msg = "stale";
    // Not even the directory "old" exists, so a missing folder on the path must be treated like a
    // missing file.
    EXPECT_TRUE(GetParam().migrate(dir.win(std::string("old/") + GetParam().fileName), dir.win(newRel), msg));
    EXPECT_EQ(msg, "");
    // The fixed values do not need an old file, so this check makes sure that they are not written
    // on their own.
    EXPECT_FALSE(std::filesystem::exists(dir.host(newRel)));
}

TEST_P(IniOutcome, PathsWithoutFileName) {
    testkit::TestDir dir;
    // The old file really exists, so the cases below that pass its path fail because of the new
    // path and nothing else.
    writeIni(dir, GetParam().fileName, {"[OPTIONS]", "Dic=1"});
    std::filesystem::create_directories(dir.host("new"));
    const std::string oldWin = dir.win(GetParam().fileName);
    const std::string newWin = dir.win(std::string("new/") + GetParam().fileName);
    // A path that ends in a backslash names a directory and counts as having no file name, just
    // like an empty one. The last row has both paths empty and expects the message about the
    // source, which fixes the order of the checks: source first, then target.
    const struct {
        std::string oldPath, newPath, msg;
    } cases[] = {
        {"", newWin, "Názov zdrojového súboru nie je zadaný !"},
        {dir.win("old\\"), newWin, "Názov zdrojového súboru nie je zadaný !"},
        {oldWin, "", "Názov cieľového súboru nie je zadaný !"},
        {oldWin, dir.win("new\\"), "Názov cieľového súboru nie je zadaný !"},
        {"", "", "Názov zdrojového súboru nie je zadaný !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.oldPath + "' -> '" + c.newPath + "'");
        // Declared inside the loop, so the message of one case cannot satisfy the check of the
        // next.
        std::string msg;
        EXPECT_FALSE(GetParam().migrate(c.oldPath, c.newPath, msg));
        EXPECT_EQ(msg, c.msg);
    }
    // Three rows pass or imply a refused call with a usable file on one side; after all of them
    // the new file must still not exist.
    EXPECT_FALSE(std::filesystem::exists(dir.host(std::string("new/") + GetParam().fileName)));
}

TEST_P(IniOutcome, NewFileThatCannotBeWritten) {
    testkit::TestDir dir;
    // Dic belongs to the keys of ucico.ini and PrgRoz to those of ucicorok.ini, so either
    // migration finds something to carry over.
    writeIni(dir, GetParam().fileName, {"[OPTIONS]", "Dic=1", "PrgRoz=2"});
    // A directory in place of the new file: no write can succeed, whoever runs the test.
    std::filesystem::create_directories(dir.host(std::string("new/") + GetParam().fileName));
    std::string msg;
    EXPECT_FALSE(
        GetParam().migrate(dir.win(GetParam().fileName), dir.win(std::string("new/") + GetParam().fileName), msg));
    // Just the file name is required; the rest of the wording is left open.
    EXPECT_NE(msg.find(GetParam().fileName), std::string::npos) << "the message names the file: " << msg;
}

// A write that fails part way: the keys written before the failure stay in the new file (the
// whole file at once failing first, then the second key of the writes one at a time).
TEST_P(IniOutcome, KeysWrittenBeforeAFailureStay) {
    // Counts the lines that hold an equals sign, so section headers and blank lines do not matter.
    // A file that cannot be opened yields 0, because the loop never gets a line.
    const auto keyLines = [](const std::string& host) {
        std::ifstream in(host);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.find('=') != std::string::npos;
        return n;
    };
    const std::vector<std::string> old = {"[OPTIONS]", "Dic=1", "PrgRoz=2", "[UPOMIENKY]", "UpoTx=a"};
    const std::string newRel = std::string("new/") + GetParam().fileName;
    // A first run without faults finds out how many keys a complete migration writes. At least two
    // are needed, otherwise one remaining key would not prove that the second run stopped part
    // way.
    testkit::TestDir whole;
    writeIni(whole, GetParam().fileName, old);
    std::filesystem::create_directories(whole.host("new"));
    std::string msg;
    ASSERT_TRUE(GetParam().migrate(whole.win(GetParam().fileName), whole.win(newRel), msg)) << msg;
    const int allKeys = keyLines(whole.host(newRel));
    ASSERT_GE(allKeys, 2);

    // The second run works in a directory of its own, so that the complete file of the first run
    // cannot be counted by mistake.
    testkit::TestDir dir;
    writeIni(dir, GetParam().fileName, old);
    std::filesystem::create_directories(dir.host("new"));
    using plat::faults::Op;
    // The faults must be armed before the call. Traced through: the first rename, for the whole
    // file, fails; the migration then writes key by key, the first key's rename passes as number 1
    // and the second key's fails as number 2. One key is left in the file.
    plat::faults::Scope wholeFileFails({Op::Rename, GetParam().fileName, true, 1});
    plat::faults::arm({Op::Rename, GetParam().fileName, true, 2});  // counts after the first fired
    EXPECT_FALSE(GetParam().migrate(dir.win(GetParam().fileName), dir.win(newRel), msg));
    EXPECT_NE(msg.find(GetParam().fileName), std::string::npos) << "the message names the file: " << msg;
    const int kept = keyLines(dir.host(newRel));
    // Exactly 1, which is below the full count taken above: 0 would mean that the first key was
    // undone, more would mean that writing went on after the failure.
    EXPECT_EQ(kept, 1);
}

// A new file that exists but cannot be read (a pipe) is neither waited on nor replaced by a text
// made from nothing.
TEST_P(IniOutcome, NewFileThatCannotBeRead) {
    testkit::TestDir dir;
    writeIni(dir, GetParam().fileName, {"[OPTIONS]", "Dic=1", "PrgRoz=2"});
    const std::string newHost = dir.host(std::string("new/") + GetParam().fileName);
    std::filesystem::create_directories(dir.host("new"));
    // Opening a pipe for reading normally blocks until someone opens it for writing, so code that
    // simply opened this path would hang the test. Mode 0600 gives the owner full access, so the
    // refusal comes from the kind of file and not from its permissions.
    ASSERT_EQ(::mkfifo(newHost.c_str(), 0600), 0);
    std::string msg;
    EXPECT_FALSE(
        GetParam().migrate(dir.win(GetParam().fileName), dir.win(std::string("new/") + GetParam().fileName), msg));
    EXPECT_NE(msg.find(GetParam().fileName), std::string::npos) << "the message names the file: " << msg;
    // Writing a new file and renaming it over this path would leave a regular file here, so the
    // pipe still being one shows that nothing replaced it.
    EXPECT_TRUE(std::filesystem::is_fifo(newHost));
}

// Names from the parameter give readable tests such as
// Files/IniOutcome.PathsWithoutFileName/UcIco.
INSTANTIATE_TEST_SUITE_P(Files, IniOutcome,
                         ::testing::Values(OutcomeCase{"UcIco", fUcIcoIni, "ucico.ini"},
                                           OutcomeCase{"UcIcoRok", fUcIcoRokIni, "ucicorok.ini"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Values keep their existing place in a new file that already holds keys.
TEST(UcIcoRokIni, ExistingNewFileKeepsItsOtherLines) {
    // The new file starts with DcoPok=1 and Vlastny=x. DcoPok is changed to 40 where it stands,
    // Vlastny is unknown to the migration and stays, and PrgRoz, which the file lacks, is added at
    // the end of the section.
    testkit::TestDir dir;
    writeIni(dir, "ucicorok.ini", {"[OPTIONS]", "PrgRoz=nove", "DcoPok=40"});
    writeIni(dir, "new/ucicorok.ini", {"; poznámka", "[OPTIONS]", "DcoPok=1", "Vlastny=x"});
    std::string msg;
    ASSERT_TRUE(fUcIcoRokIni(dir.win("ucicorok.ini"), dir.win("new/ucicorok.ini"), msg)) << msg;
    EXPECT_EQ(plat::IniFile(dir.win("new/ucicorok.ini")).readSectionValues("OPTIONS"),
              (std::vector<std::string>{"DcoPok=40", "Vlastny=x", "PrgRoz=nove"}));
    // A result of 0 from rfind with start 0 means that the text begins with the comment line. The
    // bytes are decoded first because the literal is UTF-8 while the file is Windows-1250.
    EXPECT_EQ(plat::cp1250ToUtf8(dir.readFile("new/ucicorok.ini")).rfind("; poznámka\r\n", 0), 0u);
}

}  // namespace
