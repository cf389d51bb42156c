// Databases made from the template directory, and single template files copied.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"
#include "platform/FileSystem.h"
#include "uFunkcie.h"

namespace {

using testkit::DialogRecorder;

// Every template file holds its own relative path, so a copy shows where it came from.
const std::vector<std::string> kTemplateFiles = {
    "DEFA/COMMON/uccom.add",    "DEFA/COMMON/uccom.ai",     "DEFA/COMMON/uccom.am", "DEFA/ICO/ucico.add",
    "DEFA/ICO/ucico.ai",        "DEFA/ICO/ucico.am",        "DEFA/ICO/ucico.ins",   "DEFA/ICO/ROK/ucicorok.add",
    "DEFA/ICO/ROK/ucicorok.ai", "DEFA/ICO/ROK/ucicorok.am",
};

// One row describes a whole run: the files to set up, a single fCreateDatabase call, and what must
// be found afterwards. A failing row may still fill copies, because files copied before the
// failure stay in place.
struct CreateCase {
    const char* name;
    std::string dictPath;                                     // Windows form, under C:
    std::vector<std::pair<std::string, std::string>> before;  // files written before (rel, bytes)
    std::vector<std::string> templatesRemoved;                // template files deleted before
    bool ok;
    std::string message;                                      // expected message; "" on success
    // The second string has two uses: it names the template and is also the expected content of
    // the target, since each template file holds its own relative path.
    std::vector<std::pair<std::string, std::string>> copies;  // target (Windows) <- template (rel)
    std::vector<std::string> absent;                          // targets (Windows) that must not exist
};

// The name of the dictionary picks the template directory: uccom goes to COMMON, ucico to ICO and
// ucicorok to ICO\ROK, whatever the target directory is called. Among the templates only ICO has
// an .ins file, so the COMMON and ROK rows list that target under absent, while the successful ICO
// rows expect it to be copied.
const CreateCase kCreateCases[] = {
    {"CommonWithoutInsFile",
     "C:\\D15\\COMMON\\uccom.add",
     {{"D15/keep.txt", "x"}},
     {},
     true,
     "",
     {{"C:\\D15\\COMMON\\uccom.add", "DEFA/COMMON/uccom.add"},
      {"C:\\D15\\COMMON\\uccom.ai", "DEFA/COMMON/uccom.ai"},
      {"C:\\D15\\COMMON\\uccom.am", "DEFA/COMMON/uccom.am"}},
     {"C:\\D15\\COMMON\\uccom.ins"}},
    {"CapitalNameSelectsOrganisationTemplate",
     "C:\\D15\\12345678\\UCICO.ADD",
     {{"D15/12345678/x", "x"}},
     {},
     true,
     "",
     {{"C:\\D15\\12345678\\ucico.add", "DEFA/ICO/ucico.add"},
      {"C:\\D15\\12345678\\ucico.ai", "DEFA/ICO/ucico.ai"},
      {"C:\\D15\\12345678\\ucico.am", "DEFA/ICO/ucico.am"},
      {"C:\\D15\\12345678\\ucico.ins", "DEFA/ICO/ucico.ins"}},
     {}},
    {"TwoMissingDirectoryLevelsCreated",
     "C:\\D15\\12345678\\ROK-2015\\ucicorok.add",
     {{"D15/x", "x"}},
     {},
     true,
     "",
     {{"C:\\D15\\12345678\\ROK-2015\\ucicorok.add", "DEFA/ICO/ROK/ucicorok.add"},
      {"C:\\D15\\12345678\\ROK-2015\\ucicorok.ai", "DEFA/ICO/ROK/ucicorok.ai"},
      {"C:\\D15\\12345678\\ROK-2015\\ucicorok.am", "DEFA/ICO/ROK/ucicorok.am"}},
     {"C:\\D15\\12345678\\ROK-2015\\ucicorok.ins"}},
    {"ExistingDictionaryOverwritten",
     "C:\\D15\\12345678\\ucico.add",
     {{"D15/12345678/ucico.add", "old dictionary"},
      {"D15/12345678/ucico.ai", "old ai"},
      {"D15/12345678/ucico.ins", "old ins"}},
     {},
     true,
     "",
     {{"C:\\D15\\12345678\\ucico.add", "DEFA/ICO/ucico.add"},
      {"C:\\D15\\12345678\\ucico.ai", "DEFA/ICO/ucico.ai"},
      {"C:\\D15\\12345678\\ucico.am", "DEFA/ICO/ucico.am"},
      {"C:\\D15\\12345678\\ucico.ins", "DEFA/ICO/ucico.ins"}},
     {}},
    {"UnknownNameHasNoTemplate",
     "C:\\D15\\12345678\\ucico2.add",
     {},
     {},
     false,
     "Pri vytváraní databázy C:\\D15\\12345678\\ucico2.add nie je možné identifikovať databázu v adresári DEFA !",
     {},
     {"C:\\D15\\12345678\\ucico2.add", "C:\\D15\\12345678\\ucico.add"}},
    {"TemplateMissing",
     "C:\\D15\\12345678\\ROK-2016\\ucicorok.add",
     {},
     {"DEFA/ICO/ROK/ucicorok.add"},
     false,
     "Nekompletná inštalácia programu ! Súbor C:\\DEFA\\ICO\\ROK\\ucicorok.add neexistuje !",
     {},
     {"C:\\D15\\12345678\\ROK-2016\\ucicorok.add", "C:\\D15\\12345678\\ROK-2016\\ucicorok.ai"}},
    {"DirectoryCannotBeCreated",
     "C:\\D15\\BLOCK\\ucico.add",
     {{"D15/BLOCK", "a file in the way"}},
     {},
     false,
     "Adresár C:\\D15\\BLOCK sa nepodarilo vytvoriť !",
     {},
     {}},
    // The copies stop at the first failure and keep what was copied before it.
    {"CompanionMissingInTemplate",
     "C:\\D15\\12345678\\ucico.add",
     {},
     {"DEFA/ICO/ucico.ai"},
     false,
     "Chyba pri kopírovaní súborov databázy C:\\DEFA\\ICO\\ucico.add !",
     {{"C:\\D15\\12345678\\ucico.add", "DEFA/ICO/ucico.add"}},
     {"C:\\D15\\12345678\\ucico.ai", "C:\\D15\\12345678\\ucico.am", "C:\\D15\\12345678\\ucico.ins"}},
};

// GoogleTest finds this overload through the namespace of CreateCase, so it has to stay beside the
// struct. Without it a parameter would be printed as raw bytes.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest builds a new fixture object for each row, so neither the directory object nor the
// recorder is carried over from one row to the next.
class CreateDatabaseTest : public ::testing::TestWithParam<CreateCase> {
protected:
    testkit::TestDir dir;
    DialogRecorder dialogs;

    // EXPECT is used because the fatal ASSERT macros need a function returning void. An unreadable
    // target therefore adds a failure naming its path, and the test goes on to the remaining
    // targets.
    std::string readWin(const std::string& winPath) {
        std::string bytes;
        EXPECT_TRUE(plat::readFileBytes(winPath, bytes)) << winPath;
        return bytes;
    }
};

TEST_P(CreateDatabaseTest, CopiesTemplateOrReportsWhy) {
    const CreateCase& c = GetParam();
    for (const auto& file : kTemplateFiles) dir.writeFile(file, file);
    for (const auto& [rel, bytes] : c.before) dir.writeFile(rel, bytes);
    // Removal has to follow the first loop, which would otherwise write the file back. In
    // TemplateMissing ten templates are written and DEFA/ICO/ROK/ucicorok.add is then deleted, so
    // its .ai and .am companions are still there when the call is made.
    for (const auto& rel : c.templatesRemoved) std::filesystem::remove(dir.host(rel));

    // The text is not empty on purpose: successful rows expect "", so they pass only if
    // fCreateDatabase clears an old message.
    std::string msg = "left from before";
    const bool ok = fCreateDatabase(dir.win("DEFA"), c.dictPath, msg);

    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(msg, c.message);
    // Comparing content also exposes files that were not replaced. In
    // ExistingDictionaryOverwritten ucico.ai starts as "old ai" and must read "DEFA/ICO/ucico.ai"
    // afterwards.
    for (const auto& [target, source] : c.copies) EXPECT_EQ(readWin(target), source) << target;
    // In CompanionMissingInTemplate this is what proves that copying stopped: the .am and .ins
    // templates exist, yet their targets must not, because the .ai copy before them failed.
    for (const auto& target : c.absent) EXPECT_FALSE(plat::fileExists(target)) << target;

    if (c.ok) {
        EXPECT_TRUE(dialogs.shown().empty());
    } else {
        // This has to be an ASSERT, since the next lines read element 0 and must not run on an
        // empty list.
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].kind, plat::DialogKind::Error);
        EXPECT_EQ(dialogs.shown()[0].buttons, unsigned(plat::btnOk));
        // The dialog carries the same message as msg, wrapped in a warning and a closing line. For
        // DirectoryCannotBeCreated the middle part is "Adresár C:\D15\BLOCK sa nepodarilo vytvoriť
        // !".
        EXPECT_EQ(dialogs.shown()[0].text, "POZOR !\r\r" + c.message + "\r\rKONIEC PROGRAMU");
    }
}

// The row name becomes the last part of the test name, as in
// Cases/CreateDatabaseTest.CopiesTemplateOrReportsWhy/TemplateMissing. GoogleTest requires these
// names to be unique within the suite and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, CreateDatabaseTest, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A database made from a real template dictionary can be connected.
TEST(CreateDatabaseFromRealTemplate, CreatedDictionaryConnects) {
    testkit::TestDir dir;
    DialogRecorder dialogs;
    std::filesystem::create_directories(dir.host("DEFA/ICO"));
    // The engine makes this template, because the copy has to be opened by a connection and a file
    // holding just its path would not do. The default user name and password are used since the
    // connection below sets nothing but ConnectPath.
    ads::createDictionary(dir.win("DEFA/ICO/ucico.add"), {}, TAdsSettings::DefaultUsername(),
                          TAdsSettings::DefaultPassword());

    std::string msg;
    // D15/00000001 is not created here, so the call has to make the directory as well. A failure
    // ends the test at once and prints the reason, as there would be nothing to connect to.
    ASSERT_TRUE(fCreateDatabase(dir.win("DEFA"), dir.win("D15/00000001/ucico.add"), msg)) << msg;

    TAdsConnection con;
    con.ConnectPath = dir.win("D15/00000001/ucico.add");
    EXPECT_NO_THROW(con.Connect());
    EXPECT_TRUE(con.IsConnected());
    con.Disconnect();
    EXPECT_TRUE(dialogs.shown().empty());
}

// Renewing the dictionary of a database in use before (as the reindexer does) replaces its
// dictionary files and leaves its tables readable through the renewed dictionary.
TEST(CreateDatabaseFromRealTemplate, RenewedDictionaryKeepsTables) {
    testkit::TestDir dir;
    DialogRecorder dialogs;
    std::filesystem::create_directories(dir.host("DEFA/ICO"));
    std::filesystem::create_directories(dir.host("D15/00000001"));
    const std::string dictPath = dir.win("D15/00000001/ucico.add");
    ads::createDictionary(dir.win("DEFA/ICO/ucico.add"), {}, TAdsSettings::DefaultUsername(),
                          TAdsSettings::DefaultPassword());
    ads::createDictionary(dictPath, {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    // Obd is six characters wide, which decides the padded value expected at the end of the test.
    ads::createTable(dir.win("D15/00000001"), "cis_obd", {{"Obd", TFieldType::ftString, 6, 0}}, {});
    {
        // The inner scope ends this connection before the dictionary files are replaced, so the
        // later check cannot pass on anything the old connection still held.
        TAdsConnection con;
        con.ConnectPath = dictPath;
        con.Connect();
        TAdsTable tab;
        tab.AdsConnection = &con;
        tab.TableName = "cis_obd";
        tab.Open();
        tab.Append();
        tab.FieldByName("Obd").SetAsString("2015");
        tab.Post();
        tab.Close();
        con.Disconnect();
    }
    // The old companion must be read before the call, which overwrites it.
    const std::string oldCompanion = dir.readFile("D15/00000001/ucico.ai");

    std::string msg;
    ASSERT_TRUE(fCreateDatabase(dir.win("DEFA"), dictPath, msg)) << msg;
    EXPECT_EQ(dir.readFile("D15/00000001/ucico.ai"), dir.readFile("DEFA/ICO/ucico.ai"));
    // Guards the comparison above: if the old companion had equalled the template from the start,
    // equality would not show that a copy took place.
    EXPECT_NE(dir.readFile("D15/00000001/ucico.ai"), oldCompanion);

    TAdsConnection con;
    con.ConnectPath = dictPath;
    con.Connect();
    TAdsTable tab;
    tab.AdsConnection = &con;
    tab.TableName = "cis_obd";
    tab.Open();
    EXPECT_EQ(tab.RecordCount(), 1);
    // A string field comes back padded to its width: "2015" has four characters, so two spaces
    // fill the six.
    EXPECT_EQ(tab.FieldByName("Obd").AsString(), "2015  ");
    tab.Close();
    con.Disconnect();
    EXPECT_TRUE(dialogs.shown().empty());
}

// Names are given without an extension and may carry blanks on either side; fCopyDefaFile is
// expected to trim them and add ext itself.
struct CopyCase {
    const char* name;
    std::string dirDo;  // relative target directory
    std::string subOd;
    std::string subDo;
    std::string ext;
    std::vector<std::pair<std::string, std::string>> before;  // files written before (rel, bytes)
    bool ok;
    // Successful rows expect the text set before the call, because fCopyDefaFile writes the
    // message only on failure. fCreateDatabase differs: it clears the message on success.
    std::string message;  // expected message afterwards
    std::string target;   // rel path that must hold the bytes of source ("" for none)
    std::string source;
};

// A target name that is empty or blank falls back to the trimmed source name: "  cis_fir" with "
// " and adi gives NEW/cis_fir.adi. The error text names the trimmed source path, even when the
// target directory is what is missing.
const CopyCase kCopyCases[] = {
    {"PaddedSourceNameEmptyTarget",
     "NEW",
     "cis_fir   ",
     "",
     "adt",
     {},
     true,
     "left from before",
     "NEW/cis_fir.adt",
     "DEFA/ICO/cis_fir.adt"},
    {"BlankTargetTakesSourceName",
     "NEW",
     "  cis_fir",
     "   ",
     "adi",
     {},
     true,
     "left from before",
     "NEW/cis_fir.adi",
     "DEFA/ICO/cis_fir.adi"},
    {"OtherTargetName",
     "NEW",
     "cis_fir",
     " cis_fiu ",
     "adt",
     {},
     true,
     "left from before",
     "NEW/cis_fiu.adt",
     "DEFA/ICO/cis_fir.adt"},
    {"ExistingTargetOverwritten",
     "NEW",
     "cis_fir",
     "",
     "adt",
     {{"NEW/cis_fir.adt", "old"}},
     true,
     "left from before",
     "NEW/cis_fir.adt",
     "DEFA/ICO/cis_fir.adt"},
    {"TextFile", "NEW", "akt_cis", "", "inf", {}, true, "left from before", "NEW/akt_cis.inf", "DEFA/ICO/akt_cis.inf"},
    {"MissingSource",
     "NEW",
     "cis_xyz  ",
     "",
     "adt",
     {},
     false,
     "Chyba pri kopírovaní default súboru C:\\DEFA\\ICO\\cis_xyz.adt !",
     "",
     ""},
    {"TargetDirectoryMissing",
     "NOWHERE",
     "cis_fir",
     "",
     "adt",
     {},
     false,
     "Chyba pri kopírovaní default súboru C:\\DEFA\\ICO\\cis_fir.adt !",
     "",
     ""},
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// There is no dialog recorder here, so the rows judge the copy by its result, its message and the
// files alone.
class CopyDefaFileTest : public ::testing::TestWithParam<CopyCase> {
protected:
    testkit::TestDir dir;
};

TEST_P(CopyDefaFileTest, CopiesOneTemplateFile) {
    const CopyCase& c = GetParam();
    // Just these three templates exist, which is why cis_xyz in MissingSource has nothing to copy.
    for (const char* file : {"DEFA/ICO/cis_fir.adt", "DEFA/ICO/cis_fir.adi", "DEFA/ICO/akt_cis.inf"})
        dir.writeFile(file, file);
    // NEW is made beforehand and NOWHERE is not, so TargetDirectoryMissing meets a directory that
    // does not exist.
    std::filesystem::create_directories(dir.host("NEW"));
    for (const auto& [rel, bytes] : c.before) dir.writeFile(rel, bytes);

    std::string msg = "left from before";
    const bool ok = fCopyDefaFile(dir.win("DEFA/ICO"), dir.win(c.dirDo), c.subOd, c.subDo, c.ext, msg);

    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(msg, c.message);
    if (!c.target.empty()) {
        EXPECT_EQ(dir.readFile(c.target), c.source);
    }
    // Checked after each row: a missing target directory is an error for fCopyDefaFile, and it
    // must not be created on the way, unlike in fCreateDatabase.
    EXPECT_FALSE(std::filesystem::exists(dir.host("NOWHERE")));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyDefaFileTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
