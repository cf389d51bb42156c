// The real reinstaller in auto-start mode on installations holding what a Linux file system has
// and a Windows one has not: links, FIFOs, folders where files belong, oversized settings,
// paths the system cannot handle, leftovers of killed copies. Every case ends with a clear
// message and its exit status, nothing blocks, the old data stay byte for byte (names, types,
// modes, link targets, contents) and nothing outside the data tree changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kSampleArgs{"--orgs", "2", "--years", "2015-2016"};
const std::vector<std::string> kEnv{"UCTO_CLOCK_YEAR=2017"};
const char* const kOrg1 = "00305324";

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

void makeFifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; }

// A folder beside the installation that links may point at; it must never change.
struct Places {
    const e2e::SampleInstallation& sample;
    fs::path outside;
};

struct BorderCase {
    const char* name;
    void (*arrange)(const Places&);
    int exitStatus;
    const char* stderrHas;  // a text of the dialogs on standard error
    const char* logHas;     // a protocol text; "" when the run must not start
};

void PrintTo(const BorderCase& c, std::ostream* os) { *os << c.name; }

const std::string kNotEmpty = "Výstupný adresár databázy účtovníctva C:\\UCTO\\UCTO-D15 nie je prázdny !";
const std::string kNoDataDirectory = "Adresár databázy účtovníctva nie je známy !";

const BorderCase kCases[] = {
    // The new data version is empty only when it holds nothing but empty folders and files.
    {"NewDataIsALinkToAnEmptyFolderOutside",
     [](const Places& p) {
         fs::create_directories(p.outside / "empty");
         fs::create_directory_symlink(p.outside / "empty", p.sample.newData());
     },
     2, kNotEmpty.c_str(), ""},
    {"NewDataNamedInOtherCaseIsALink",
     [](const Places& p) {
         fs::create_directories(p.outside / "empty");
         fs::create_directory_symlink(p.outside / "empty", p.sample.dataDirectory() / "ucto-d15");
     },
     2, kNotEmpty.c_str(), ""},
    {"NewDataHoldsADanglingLink",
     [](const Places& p) {
         fs::create_directories(p.sample.newData() / "COMMON");
         fs::create_symlink(p.outside / "nothing", p.sample.newData() / "COMMON" / "uccom.add");
     },
     2, kNotEmpty.c_str(), ""},
    {"NewDataHoldsALinkToAnEmptyFile",
     [](const Places& p) {
         writeBytes(p.outside / "empty.txt", "");
         fs::create_directories(p.sample.newData());
         fs::create_symlink(p.outside / "empty.txt", p.sample.newData() / "akt_cis.inf");
     },
     2, kNotEmpty.c_str(), ""},
    {"NewDataHoldsAFifo",
     [](const Places& p) {
         fs::create_directories(p.sample.newData() / kOrg1);
         makeFifo(p.sample.newData() / kOrg1 / "ucico.ini");
     },
     2, kNotEmpty.c_str(), ""},
    // Settings that are no regular file read as a file that cannot be read: no data directory.
    {"SettingsFileIsAFifo",
     [](const Places& p) {
         fs::remove(p.sample.installation() / "ucto.ini");
         makeFifo(p.sample.installation() / "ucto.ini");
     },
     2, kNoDataDirectory.c_str(), ""},
    {"SettingsFileIsALinkToAFifo",
     [](const Places& p) {
         makeFifo(p.outside / "pipe");
         fs::remove(p.sample.installation() / "ucto.ini");
         fs::create_symlink(p.outside / "pipe", p.sample.installation() / "ucto.ini");
     },
     2, kNoDataDirectory.c_str(), ""},
    {"SettingsFileIsAFolder",
     [](const Places& p) {
         fs::remove(p.sample.installation() / "ucto.ini");
         fs::create_directory(p.sample.installation() / "ucto.ini");
     },
     2, kNoDataDirectory.c_str(), ""},
    {"SettingsFileOverSixteenMebibytes",
     [](const Places& p) {
         writeBytes(p.sample.installation() / "ucto.ini",
                    "[OPTIONS]\r\nPathDat=C:\\UCTO\r\n;" + std::string((16u << 20) + 1, 'x') + "\r\n");
     },
     2, kNoDataDirectory.c_str(), ""},
    // The log is a FIFO: the header cannot be saved, which is said; nothing waits for a reader.
    {"LogFileIsAFifo", [](const Places& p) { makeFifo(p.sample.installation() / "reinstaller.log"); }, 2,
     "Súbor reinstaller.log nie je možné vytvoriť.", ""},
    // A settings file of the old data that is a FIFO reads as an empty one: the run goes on.
    {"OldSettingsFileIsAFifo",
     [](const Places& p) {
         fs::remove(p.sample.oldData() / kOrg1 / "ucico.ini");
         makeFifo(p.sample.oldData() / kOrg1 / "ucico.ini");
     },
     0, "Reinštalácia dokončená - ÚSPEŠNE !", "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE"},
    // An old table that is a link is read through it, and what it points at stays as it was.
    {"OldTableIsALinkToAFileOutside",
     [](const Places& p) {
         const fs::path table = p.sample.oldData() / kOrg1 / "cis_fir.adt";
         fs::copy_file(table, p.outside / "cis_fir.adt");
         fs::remove(table);
         fs::create_symlink(p.outside / "cis_fir.adt", table);
     },
     0, "Reinštalácia dokončená - ÚSPEŠNE !", "cis_fir .adt ..."},
    // Paths the system cannot handle are named as such, not as missing.
    {"DataDirectoryWithForbiddenCharacter",
     [](const Places& p) { writeBytes(p.sample.installation() / "ucto.ini", "[OPTIONS]\r\nPathDat=C:\\UC*TO\r\n"); }, 2,
     "Adresár databázy účtovníctva C:\\UC*TO nie je platná cesta !", ""},
    {"DataDirectoryNameTooLong",
     [](const Places& p) {
         writeBytes(p.sample.installation() / "ucto.ini", "[OPTIONS]\r\nPathDat=C:\\" + std::string(300, 'a') + "\r\n");
     },
     2, "je príliš dlhá cesta !", ""},
    {"DataDirectoryPathTooLong",
     [](const Places& p) {
         std::string path = "C:";
         for (int i = 0; i < 20; ++i) path += "\\" + std::string(250, 'b');
         writeBytes(p.sample.installation() / "ucto.ini", "[OPTIONS]\r\nPathDat=" + path + "\r\n");
     },
     2, "je príliš dlhá cesta !", ""},
};

class FileSystemBorder : public ::testing::TestWithParam<BorderCase> {};

TEST_P(FileSystemBorder, ClearOutcomeAndNothingChangedOutsideTheRun) {
    const BorderCase& c = GetParam();
    e2e::SampleInstallation sample{kSampleArgs};
    const Places places{sample, sample.root() / "outside"};
    fs::create_directories(places.outside);
    writeBytes(places.outside / "keep.txt", "keep");
    const fs::path oldData = sample.oldData();  // before a case spoils ucto.ini
    c.arrange(places);
    const std::string oldBefore = e2e::treeDigest(oldData);
    const std::string outsideBefore = e2e::treeDigest(places.outside);

    const auto r = sample.run("reinstaller", "", kEnv);
    ASSERT_FALSE(r.timedOut) << "the program hung";
    EXPECT_EQ(r.signal, 0) << r.stderrText;
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.stderrText;
    EXPECT_NE(r.stderrText.find(c.stderrHas), std::string::npos) << r.stderrText;
    EXPECT_EQ(e2e::treeDigest(oldData), oldBefore);
    EXPECT_EQ(e2e::treeDigest(places.outside), outsideBefore);
    if (*c.logHas) {
        std::string log;
        for (const auto& l : sample.logLines("reinstaller")) log += l + "\n";
        EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
    } else {
        EXPECT_EQ(r.stderrText.find("Reinštalácia dokončená"), std::string::npos) << "a run started";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSystemBorder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Temporary files that copies killed halfway leave (<name>.~tmpXXXXXX) go at the next start, in
// the folders the run writes; files merely named alike, and everything in the old data, stay.
TEST(FileSystemLeftovers, TemporariesOfKilledCopiesGoAtTheNextStart) {
    e2e::SampleInstallation sample{kSampleArgs};
    const fs::path dat = sample.dataDirectory();
    fs::create_directories(sample.newData() / "COMMON");
    const fs::path leftovers[] = {sample.newData() / "COMMON" / "uccom.add.~tmpAb12Cd", dat / "ucto-ver.inf.~tmpZZ99zz",
                                  sample.installation() / "reinstaller.log.~tmpQwErTy"};
    for (const auto& p : leftovers) writeBytes(p, "half a copy");
    const fs::path kept[] = {dat / "notes.~tmp", dat / "notes.~tmpAb12Cd.bak",
                             sample.installation() / "other.~tmpAb12Cd",
                             sample.oldData() / "COMMON" / "uccom.add.~tmpAb12Cd"};
    for (const auto& p : kept) writeBytes(p, "not ours");
    fs::create_directory(sample.newData() / "dir.~tmpAb12Cd");  // a folder is no leftover of a copy
    const std::string oldBefore = e2e::treeDigest(sample.oldData());

    const auto r = sample.run("reinstaller", "", kEnv);
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
    for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_directory(sample.newData() / "dir.~tmpAb12Cd"));
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
}

}  // namespace
