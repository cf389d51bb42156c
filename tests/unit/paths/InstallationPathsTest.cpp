// The installation paths as a program sees them from where it lies. A copy of this test
// program is put into a made-up installation and started there: started with
// UCTO_PATHS_PROBE set, it prints what the path functions answer and ends at once.
#include "kit/TestDir.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const bool probeRun = [] {
    if (!std::getenv("UCTO_PATHS_PROBE")) return false;
    std::string description, version;
    const unsigned code = fVersionInfo(plat::ownExecutablePath(), description, version);
    std::printf("prefix=%s\ninst=%s\ndefa=%s\ndat=%s\nversion=%u %s\n", fDrivePrefix().c_str(), fDirInst().c_str(),
                fDirDefa().c_str(), fDirDat().c_str(), code, version.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}();

// Runs the program at exe with the environment of this process, UCTO_DRIVES replaced by drives
// (removed when nullopt) and UCTO_INSTALLATION by installation; returns what it printed.
std::string runProbe(const fs::path& exe, const std::optional<std::string>& drives,
                     const std::optional<std::string>& installation = std::nullopt) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (kv.rfind("UCTO_DRIVES=", 0) != 0 && kv.rfind("UCTO_INSTALLATION=", 0) != 0) env.push_back(kv);
    }
    if (drives) env.push_back("UCTO_DRIVES=" + *drives);
    if (installation) env.push_back("UCTO_INSTALLATION=" + *installation);
    env.emplace_back("UCTO_PATHS_PROBE=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = exe.string();
    char* argv[] = {path.data(), nullptr};

    int out[2];
    if (::pipe(out) != 0) return "<pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "<exit " + std::to_string(status) + ">";
    return text;
}

class InstallationPaths : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.host("firm/Quarn/Mirtek"));
        fs::copy_file(plat::executableHostPath(), dir.host("firm/Quarn/Mirtek/probe"));
    }
    fs::path probe() const { return dir.host("firm/Quarn/Mirtek/probe"); }
    testkit::TestDir dir;
};

TEST_F(InstallationPaths, FoundFromWhereTheProgramLies) {
    struct Case {
        const char* label;
        std::optional<std::string> settings;  // ucto.ini; nullopt: none
        bool templates;                       // DEFA exists
        std::optional<std::string> drives;    // UCTO_DRIVES relative to the test directory
        std::string expected;
    };
    const std::string inst = "inst=C:\\QUARN\\MIRTEK\n";
    const std::string defa = "defa=C:\\QUARN\\MIRTEK\\DEFA\n";
    const Case cases[] = {
        {"TrailingBackslashRemoved", "[OPTIONS]\r\nPathDat=D:\\DATA\\\r\n", true, std::nullopt,
         "prefix=C:\n" + inst + defa + "dat=D:\\DATA\n"},
        {"PlainValue", "[Options]\r\npathdat=D:\\DATA\r\n", true, std::nullopt,
         "prefix=C:\n" + inst + defa + "dat=D:\\DATA\n"},
        {"DriveRoot", "[OPTIONS]\r\nPathDat=C:\\\r\n", false, std::nullopt, "prefix=C:\n" + inst + "defa=\ndat=C:\n"},
        {"OnlyOneBackslashRemoved", "[OPTIONS]\r\nPathDat=D:\\DATA\\\\", true, std::nullopt,
         "prefix=C:\n" + inst + defa + "dat=D:\\DATA\\\n"},
        {"EmptyValue", "[OPTIONS]\r\nPathDat=\r\n", true, std::nullopt, "prefix=C:\n" + inst + defa + "dat=\n"},
        {"KeyMissing", "[OTHER]\r\nPathDat=D:\\X\r\n", true, std::nullopt, "prefix=C:\n" + inst + defa + "dat=\n"},
        {"NoSettingsFile", std::nullopt, false, std::nullopt, "prefix=C:\n" + inst + "defa=\ndat=\n"},
        // With a drive table, the drive of the program decides.
        {"ListedDrive", "[OPTIONS]\r\nPathDat=E:\\\r\n", true, "D=@/firm",
         "prefix=D:\ninst=D:\\QUARN\\MIRTEK\ndefa=D:\\QUARN\\MIRTEK\\DEFA\ndat=E:\n"},
        // The program lies deeper in its drive: that drive has no QUARN folder at its root.
        {"NotAtTheDriveRoot", "[OPTIONS]\r\nPathDat=D:\\DATA\r\n", true, "Q=@", "prefix=Q:\ninst=\ndefa=\ndat=\n"},
    };
    for (const auto& c : cases) {
        fs::remove(dir.host("firm/Quarn/Mirtek/ucto.ini"));
        fs::remove(dir.host("firm/Quarn/Mirtek/DEFA"));
        if (c.settings) dir.writeFile("firm/Quarn/Mirtek/ucto.ini", *c.settings);
        if (c.templates) fs::create_directory(dir.host("firm/Quarn/Mirtek/DEFA"));
        std::optional<std::string> drives = c.drives;
        if (drives) {
            for (auto at = drives->find('@'); at != std::string::npos; at = drives->find('@')) {
                drives->replace(at, 1, dir.host().string());
            }
        }
        EXPECT_EQ(runProbe(probe(), drives), c.expected + "version=0 1.5.0.0\n") << c.label;
    }
}

// One program serves the installation UCTO_INSTALLATION names: the probe lies outside it (in
// the build), and everything the program's folder decides follows the named folder.
TEST_F(InstallationPaths, FoundFromTheNamedInstallation) {
    dir.writeFile("firm/Quarn/Mirtek/ucto.ini", "[OPTIONS]\r\nPathDat=C:\\DATA\\\r\n");
    fs::create_directory(dir.host("firm/Quarn/Mirtek/DEFA"));
    const std::string named = dir.host("firm/Quarn/Mirtek").string();
    const std::string found = "prefix=C:\ninst=C:\\QUARN\\MIRTEK\ndefa=C:\\QUARN\\MIRTEK\\DEFA\ndat=C:\\DATA\n";
    const fs::path outside = plat::executableHostPath();
    EXPECT_EQ(runProbe(outside, std::nullopt, named), found + "version=0 1.5.0.0\n");
    EXPECT_EQ(runProbe(outside, std::nullopt, named + "/"), found + "version=0 1.5.0.0\n");
    // With a drive table, the drive of the named folder decides, as the program's own would.
    EXPECT_EQ(runProbe(outside, "D=" + dir.host("firm").string(), named),
              "prefix=D:\ninst=D:\\QUARN\\MIRTEK\ndefa=D:\\QUARN\\MIRTEK\\DEFA\ndat=C:\\DATA\nversion=0 1.5.0.0\n");
    // Unset, or empty, the program's own folder counts again (the probe in the build: no installation).
    const std::string own = runProbe(outside, std::nullopt, "");
    EXPECT_NE(own.find("\ninst=\ndefa=\ndat=\n"), std::string::npos) << own;
}

TEST(DrivePrefix, IsTheDriveOfTheRunningProgram) {
    testkit::TestDir dir;
    setenv("UCTO_DRIVES",
           ("C=" + dir.host().string() + ";K=" + plat::executableHostPath().parent_path().string()).c_str(), 1);
    EXPECT_EQ(fDrivePrefix(), "K:");
    EXPECT_EQ(fDirInst(), "");
    EXPECT_EQ(fDirDefa(), "");
    EXPECT_EQ(fDirDat(), "");
}

}  // namespace
