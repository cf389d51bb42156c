// The real reinstaller in auto-start mode on damaged and hostile installations: each failure is
// a clear protocol line or dialog, counted in the exit status, the run goes on, nothing hangs,
// and the old data stay as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "FileUtils.h"
#include "kit/E2eKit.h"
#include "platform/CodePage.h"
#include "platform/NoFollow.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kSampleArgs{"--orgs", "2", "--years", "2015-2016"};
const char* const kOrg1 = "00305324";
const char* const kOrg2 = "00326798";

std::string randomBytes(std::size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

void copyOrganisation(const e2e::SampleInstallation& s, const std::string& name) {
    fs::copy(s.oldData() / kOrg1, s.oldData() / name, fs::copy_options::recursive);
}

struct HostileCase {
    const char* name;
    void (*arrange)(const e2e::SampleInstallation&);
    int exitStatus;
    const char* logHas;            // a text the log must hold ("" when no log is written)
    const char* stderrHas;         // a text of the dialogs on standard error
    bool reachesLastOrganisation;  // the run went on to the second organisation
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const HostileCase kCases[] = {
    {"OldTableOfRandomBytes",
     [](const auto& s) { writeBytes(s.oldData() / kOrg1 / "ROK-2015" / "den_uct.adt", randomBytes(20000)); }, 1,
     "den_uct .adt ...     0 zaz =>  den_uct .adt ...     0 zaz  Chyba Chyba č.5005 pri otváraní tabuľky "
     "C:\\UCTO\\UCTO-D14\\00305324\\ROK-2015\\den_uct !!",
     "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !", true},
    {"TruncatedOldTable",
     [](const auto& s) {
         const fs::path p = s.oldData() / kOrg1 / "cis_fir.adt";
         fs::resize_file(p, fs::file_size(p) / 2);
     },
     1, "Chyba Chyba č.5005 pri otváraní tabuľky C:\\UCTO\\UCTO-D14\\00305324\\cis_fir !!",
     "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !", true},
    {"MissingMemoFile", [](const auto& s) { fs::remove(s.oldData() / kOrg1 / "cis_ima.adm"); }, 1,
     "Chyba Chyba č.5004 pri otváraní tabuľky C:\\UCTO\\UCTO-D14\\00305324\\cis_ima !!",
     "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !", true},
    {"CompanionOfAnotherDictionary",
     [](const auto& s) {
         fs::copy_file(s.oldData() / kOrg2 / "ucico.ai", s.oldData() / kOrg1 / "ucico.ai",
                       fs::copy_options::overwrite_existing);
     },
     1, "Chyba Chyba pri pripájaní sa na starú databázu C:\\UCTO\\UCTO-D14\\00305324\\ucico.add !",
     "POZOR ! Reinštalácia dokončená - NEÚSPEŠNE !", true},
    // Settings files are read as the profile functions read them: any byte and any line length.
    {"SettingsFileWithInvalidBytesAndAMegabyteLine",
     [](const auto& s) {
         std::string junk = "\r\n[OPTIONS]\r\nX=";
         for (int i = 0; i < 1024; ++i) junk += static_cast<char>(i & 0xFF);
         junk += "\r\nY=" + std::string(1 << 20, '\x9a') + "\r\n\x81\x98\xff\r\n";
         std::ofstream(s.oldData() / kOrg1 / "ucico.ini", std::ios::binary | std::ios::app) << junk;
     },
     0, "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE", "Reinštalácia dokončená - ÚSPEŠNE !", true},
    {"DataDirectoryIsAFile",
     [](const auto& s) {
         writeBytes(s.installation() / "ucto.ini", "[OPTIONS]\r\nPathDat=C:\\UCTO\\ucto-ver.inf\r\n");
     },
     2, "", "Adresár databázy účtovníctva C:\\UCTO\\ucto-ver.inf neexistuje !", false},
    {"DataDirectoryNotNamed",
     [](const auto& s) { writeBytes(s.installation() / "ucto.ini", "[OPTIONS]\r\nPathDat=\r\n"); }, 2, "",
     "Adresár databázy účtovníctva nie je známy !", false},
    // No Windows name holds a backslash: the listing leaves such a directory out.
    {"OrganisationDirectoryWithBackslash", [](const auto& s) { copyOrganisation(s, "000\\0001"); }, 0,
     "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE", "Reinštalácia dokončená - ÚSPEŠNE !", true},
    // A name the Windows-1250 log cannot spell: the organisation is migrated all the same.
    {"OrganisationDirectoryOutsideWindows1250", [](const auto& s) { copyOrganisation(s, "0000000Ω"); }, 0,
     "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE", "Reinštalácia dokončená - ÚSPEŠNE !", true},
    // The log cannot be written: the header fails on the main window, which shows the error
    // and, auto-started, ends without a run.
    {"LogCannotBeWritten", [](const auto& s) { fs::create_directory(s.installation() / "reinstaller.log"); }, 2, "",
     "Súbor reinstaller.log nie je možné vytvoriť.", false},
};

class HostileReinstallation : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileReinstallation, FailsVisiblyAndKeepsTheOldData) {
    const HostileCase& c = GetParam();
    e2e::SampleInstallation sample{kSampleArgs};
    // Fixed places: a case may take the data directory out of ucto.ini.
    const fs::path dataDirectory = sample.dataDirectory();
    const fs::path oldData = dataDirectory / "UCTO-D14", newData = dataDirectory / "UCTO-D15";
    c.arrange(sample);
    const std::string oldBefore = e2e::treeDigest(oldData);

    const auto r = sample.run("reinstaller");
    ASSERT_FALSE(r.timedOut) << "the program hung";
    EXPECT_EQ(r.signal, 0) << r.stderrText;
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.stderrText;
    EXPECT_NE(r.stderrText.find(c.stderrHas), std::string::npos) << r.stderrText;
    EXPECT_EQ(e2e::treeDigest(oldData), oldBefore);

    std::string log;
    for (const auto& l : sample.logLines("reinstaller")) log += l + "\n";
    if (*c.logHas) {
        EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
    } else {
        EXPECT_FALSE(fs::exists(newData)) << "no run, yet new data were made";
    }
    if (c.reachesLastOrganisation) {
        EXPECT_NE(log.find(std::string("Databáza ") + kOrg2), std::string::npos) << log;
        EXPECT_NE(log.find("REINŠTALÁCIA DOKONČENÁ"), std::string::npos) << log;
    }
    // Nothing of the hostile input leads outside the new data directory.
    for (const auto& e : fs::directory_iterator(dataDirectory)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "UCTO-D14" || n == "UCTO-D15" || n == "ucto-ver.inf") << n;
    }
    if (fs::exists(newData)) {
        for (const auto& e : fs::directory_iterator(newData))
            EXPECT_EQ(e.path().filename().string().find('\\'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileReinstallation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A new data directory that exists, empty and read-only: the run either works in it (the
// owner may still write, as root may) or counts every failure; it never hangs, never ends
// without its summary and never touches the old data.
TEST(HostileReinstallationReadOnly, ReadOnlyNewDataDirectory) {
    e2e::SampleInstallation sample{kSampleArgs};
    fs::create_directory(sample.newData());
    fs::permissions(sample.newData(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const std::string oldBefore = e2e::treeDigest(sample.oldData());
    const auto r = sample.run("reinstaller");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0) << r.stderrText;
    std::string log;
    for (const auto& l : sample.logLines("reinstaller")) log += l + "\n";
    EXPECT_NE(log.find("REINŠTALÁCIA DOKONČENÁ"), std::string::npos) << log;
    if (r.exitStatus == 1) {
        EXPECT_NE(log.find(" Chyba "), std::string::npos) << log;
    } else {
        EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
        EXPECT_EQ(log.find(" Chyba "), std::string::npos) << log;
    }
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
}

// The old common dictionary held by another process (a whole-file lock, or a record lock as
// SQLite takes them), or not writable at all: the in-use wait asks again on Retry and ends
// without a run on Abort, writing nothing; a file that cannot be written is said to be so, by
// its name, never "someone uses it".
struct InUseCase {
    const char* name;
    enum { WholeFileLock, RecordLock, ReadOnlyFile } hold;
    const char* question;  // the dialog's first words
};

class HostileReinstallationInUse : public ::testing::TestWithParam<InUseCase> {};

TEST_P(HostileReinstallationInUse, WaitsWhileTheOldDataCannotBeOpenedAndEndsOnAbort) {
    const InUseCase& c = GetParam();
    e2e::SampleInstallation sample{kSampleArgs};
    const fs::path dictionary = sample.oldData() / "COMMON" / "uccom.add";
    if (c.hold == InUseCase::ReadOnlyFile)
        fs::permissions(dictionary, fs::perms::owner_write, fs::perm_options::remove);
    // Before the locks: a record lock goes when its process closes any descriptor of the file.
    const std::string oldBefore = e2e::treeDigest(sample.oldData());
    const int fd = ::open(dictionary.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    if (c.hold == InUseCase::WholeFileLock) {
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    if (c.hold == InUseCase::RecordLock) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000 + 2;  // where SQLite places its shared locks
        lock.l_len = 510;
        ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    }

    const auto r = sample.run("reinstaller", "Retry,Abort");
    ::close(fd);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 2) << r.stderrText;
    const std::size_t first = r.stderrText.find(c.question);
    ASSERT_NE(first, std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find(c.question, first + 1), std::string::npos) << "no second question after Retry";
    const bool inUse = c.hold != InUseCase::ReadOnlyFile;
    EXPECT_EQ(r.stderrText.find("niekto používa") != std::string::npos, inUse) << r.stderrText;
    if (!inUse) {
        EXPECT_NE(r.stderrText.find("UCTO-D14\\COMMON\\uccom.add je určený len na čítanie"), std::string::npos)
            << r.stderrText;
    }
    EXPECT_FALSE(fs::exists(sample.installation() / "reinstaller.log"));
    EXPECT_FALSE(fs::exists(sample.newData()));
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
}

const InUseCase kInUseCases[] = {
    {"WholeFileLock", InUseCase::WholeFileLock, "Databázu účtovníctva práve niekto používa!"},
    {"RecordLock", InUseCase::RecordLock, "Databázu účtovníctva práve niekto používa!"},
    {"ReadOnlyFile", InUseCase::ReadOnlyFile, "Do databázy účtovníctva nie je možné zapisovať!"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileReinstallationInUse, ::testing::ValuesIn(kInUseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A link inside the new data directory that points outside it: deleting the new data
// ("Vymazať údaje") removes the link, never what it points at.
TEST(HostileReinstallationLinks, DeletingTheNewDataLeavesTheTargetsOfLinksAlone) {
    e2e::SampleInstallation sample{kSampleArgs};
    ASSERT_EQ(sample.run("reinstaller").exitStatus, 0);
    const fs::path outside = sample.root() / "outside";
    fs::create_directories(outside / "sub");
    writeBytes(outside / "keep.adt", "keep");
    writeBytes(outside / "sub" / "keep.txt", "keep");
    fs::create_directory_symlink(outside, sample.newData() / "COMMON" / "linkdir");
    fs::create_symlink(outside / "keep.adt", sample.newData() / kOrg1 / "linkfile.adt");
    const std::string outsideBefore = e2e::treeDigest(outside);
    const std::string oldBefore = e2e::treeDigest(sample.oldData());

    setenv("UCTO_DRIVES", ("C=" + sample.root().string()).c_str(), 1);
    fDeleteDir("C:\\UCTO\\UCTO-D15", true, true);
    unsetenv("UCTO_DRIVES");
    EXPECT_EQ(e2e::treeDigest(outside), outsideBefore);
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
    EXPECT_FALSE(fs::exists(sample.newData() / kOrg1 / "cis_fir.adt"));
}

// A folder of the new data that is a bind mount of the old data (a mount point is treated as a
// link): the run refuses the new data as not empty, and deleting the new data ("Vymazať údaje")
// deletes nothing of the old data and says that something was left.
TEST(HostileReinstallationMounts, ABindMountOfTheOldDataInsideTheNewIsNeverEntered) {
    e2e::SampleInstallation sample{kSampleArgs};
    // New data that would count as empty but for the mount point.
    const fs::path mountPoint = sample.newData() / kOrg1 / "ROK-2014";
    fs::create_directories(mountPoint);
    fs::create_directories(sample.newData() / "COMMON");
    writeBytes(sample.newData() / "COMMON" / "uccom.add", "");
    if (::mount(sample.oldData().c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here (needs root)";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint.string()};
    const std::string oldBefore = e2e::treeDigest(sample.oldData());

    const auto r = sample.run("reinstaller");
    EXPECT_EQ(r.exitStatus, 2) << r.stderrText;
    EXPECT_NE(r.stderrText.find("UCTO-D15 nie je prázdny !"), std::string::npos) << r.stderrText;

    setenv("UCTO_DRIVES", ("C=" + sample.root().string()).c_str(), 1);
    plat::setDataRoot("C:\\UCTO");
    EXPECT_FALSE(fDeleteDir("C:\\UCTO\\UCTO-D15", true, true));
    plat::setDataRoot("");
    unsetenv("UCTO_DRIVES");
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
    EXPECT_FALSE(fs::exists(sample.newData() / "COMMON"));
    EXPECT_TRUE(fs::exists(mountPoint / "COMMON" / "uccom.add"));
}

// The reinstaller and the reindexer started at once on the same installation: neither
// crashes or hangs, and the old data stay as they were.
TEST(HostileReinstallationConcurrent, ReinstallerAndReindexerAtOnce) {
    e2e::SampleInstallation sample{kSampleArgs};
    const std::string oldBefore = e2e::treeDigest(sample.oldData());
    auto rein = sample.start("reinstaller");
    auto index = sample.start("reindexer");
    const auto a = rein->wait();
    const auto b = index->wait();
    ASSERT_FALSE(a.timedOut);
    ASSERT_FALSE(b.timedOut);
    EXPECT_EQ(a.signal, 0) << a.stderrText;
    EXPECT_EQ(b.signal, 0) << b.stderrText;
    EXPECT_TRUE(a.exitStatus >= 0 && a.exitStatus <= 2) << a.stderrText;
    EXPECT_TRUE(b.exitStatus >= 0 && b.exitStatus <= 2) << b.stderrText;
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
}

}  // namespace
