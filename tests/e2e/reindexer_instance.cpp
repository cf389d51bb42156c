// One reindexer per user and installation: a second start while a first one runs, or while only
// the named mutex is held, ends at once without a run, saying so on standard error only. Its
// lock and socket live in the user's private folder, where nobody else can plant them, and carry
// a key of the installation: two installations run side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

bool hasLine(const e2e::SampleInstallation& s, const std::string& line) {
    for (const auto& l : s.logLines("reindexer"))
        if (l == line) return true;
    return false;
}

class ReindexerInstance : public ::testing::Test {
protected:
    e2e::SampleInstallation sample{{"--data-version", "15", "--orgs", "1", "--years", "2016-2016"}};
    fs::path runtime = sample.root() / "run";

    void SetUp() override {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }
    // The entry of the runtime folder "<name>-<installation key><suffix>"; "" when there is none.
    std::string guardEntry(const std::string& name, const char* suffix) const {
        for (const auto& e : fs::directory_iterator(runtime)) {
            const std::string n = e.path().filename().string();
            if (n.rfind(name + "-", 0) == 0 && n.size() == name.size() + 1 + 16 + std::strlen(suffix) &&
                n.ends_with(suffix))
                return e.path().string();
        }
        return "";
    }
    std::vector<std::string> env() const {
        return {"QT_QPA_PLATFORM=offscreen", "UCTO_DIALOGS=OK", "-UCTO_DRIVES", "XDG_RUNTIME_DIR=" + runtime.string()};
    }
};

}  // namespace

TEST_F(ReindexerInstance, SecondStartWhileTheFirstRunsEndsWithoutARun) {
    // The first copy, started without an argument, waits for its user.
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        if (chdir(sample.installation().c_str()) != 0) _exit(126);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        unsetenv("UCTO_DRIVES");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("UCTO_DIALOGS", "OK", 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string exe = (sample.installation() / "reindexer").string();
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 300 && guardEntry("TfUctoIndexMain", ".sock").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(guardEntry("TfUctoIndexMain", ".sock"), "");
    EXPECT_NE(guardEntry("Quarn-Ucto-Index", ".lock"), "");

    const e2e::RunResult second =
        e2e::runProcess({(sample.installation() / "reindexer").string(), "auto"}, sample.installation(), env());
    EXPECT_EQ(second.exitStatus, 2);
    EXPECT_EQ(second.stderrText.find("dialog "), std::string::npos) << second.stderrText;
    EXPECT_NE(second.stderrText.find("program už beží (inštalácia " + fs::canonical(sample.installation()).string() +
                                     "), jeho okno je v popredí; táto kópia končí."),
              std::string::npos)
        << second.stderrText;
    EXPECT_FALSE(fs::exists(sample.installation() / "reindexer.log"));

    // The first copy is still there, waiting.
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);
    kill(first, SIGTERM);
    waitpid(first, &status, 0);
}

TEST_F(ReindexerInstance, HeldMutexAloneEndsTheStartWithAWordOnStandardError) {
    // A first run leaves its lock file behind (unlocked), under the installation's name.
    const e2e::RunResult first =
        e2e::runProcess({(sample.installation() / "reindexer").string(), "auto"}, sample.installation(), env());
    ASSERT_EQ(first.exitStatus, 0) << first.stderrText;
    fs::remove(sample.installation() / "reindexer.log");
    const std::string lock = guardEntry("Quarn-Ucto-Index", ".lock");
    ASSERT_NE(lock, "");
    const int fd = open(lock.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const e2e::RunResult r =
        e2e::runProcess({(sample.installation() / "reindexer").string(), "auto"}, sample.installation(), env());
    close(fd);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.stderrText.find("dialog "), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("program už beží"), std::string::npos) << r.stderrText;
    EXPECT_FALSE(fs::exists(sample.installation() / "reindexer.log"));
}

// Without a runtime directory the guard lives in the user's own 0700 folder of the temporary
// directory. Whatever another user put under that name there first (a folder of theirs, one
// open to all, a link) is refused and left alone, as is a lock file held under the old shared
// name: the program runs all the same, saying on standard error that it runs unguarded.
struct PlantedCase {
    const char* name;
    enum { Nothing, OpenFolder, Link, ForeignFolder } planted;
};

class ReindexerInstancePlanted : public ReindexerInstance, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(ReindexerInstancePlanted, PlantedGuardInTheSharedTemporaryDirectoryStopsNothing) {
    const PlantedCase& c = GetParam();
    const fs::path shared = sample.root() / "shared-tmp";
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path own = shared / ("ucto-" + std::to_string(geteuid()));
    switch (c.planted) {
    case PlantedCase::Nothing: break;
    case PlantedCase::OpenFolder:
        fs::create_directory(own);
        ASSERT_EQ(chmod(own.c_str(), 0777), 0);
        break;
    case PlantedCase::Link: fs::create_directory_symlink(runtime, own); break;
    case PlantedCase::ForeignFolder:
        if (geteuid() != 0) GTEST_SKIP() << "a folder of another user is made by root";
        fs::create_directory(own);
        ASSERT_EQ(chown(own.c_str(), 4321, 4321), 0);
        ASSERT_EQ(chmod(own.c_str(), 0700), 0);
        break;
    }
    // The lock file of the old shared name, held by someone else.
    const fs::path oldName = shared / ("Quarn-Ucto-Index-" + std::to_string(getuid()) + ".lock");
    const int fd = open(oldName.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    struct stat before {};
    ASSERT_EQ(lstat(own.c_str(), &before) == 0, c.planted != PlantedCase::Nothing);

    std::vector<std::string> environment = env();
    environment.push_back("-XDG_RUNTIME_DIR");
    environment.push_back("TMPDIR=" + shared.string());
    const e2e::RunResult r =
        e2e::runProcess({(sample.installation() / "reindexer").string(), "auto"}, sample.installation(), environment);
    close(fd);
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_TRUE(hasLine(sample, "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE"));
    const bool unguarded = r.stderrText.find("beží bez neho") != std::string::npos;
    EXPECT_EQ(unguarded, c.planted != PlantedCase::Nothing) << r.stderrText;
    struct stat after {};
    ASSERT_EQ(lstat(own.c_str(), &after), 0);
    if (c.planted == PlantedCase::Nothing) {
        EXPECT_TRUE(S_ISDIR(after.st_mode));
        EXPECT_EQ(after.st_uid, geteuid());
        EXPECT_EQ(after.st_mode & 07777, 0700u);
    } else {
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
    EXPECT_TRUE(fs::is_empty(runtime)) << "nothing written through the planted link";
}

const PlantedCase kPlantedCases[] = {
    {"Nothing", PlantedCase::Nothing},
    {"FolderOpenToAll", PlantedCase::OpenFolder},
    {"Link", PlantedCase::Link},
    {"FolderOfAnotherUser", PlantedCase::ForeignFolder},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReindexerInstancePlanted, ::testing::ValuesIn(kPlantedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two installations of the same user, one guard folder: a copy waiting for its user in the one
// does not keep the other from running.
TEST_F(ReindexerInstance, TwoInstallationsRunAtOnce) {
    const auto first = sample.start("reindexer", "", {}, {}, "");
    for (int i = 0; i < 300 && guardEntry("TfUctoIndexMain", ".sock").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(guardEntry("TfUctoIndexMain", ".sock"), "");

    e2e::SampleInstallation other{{"--data-version", "15", "--orgs", "1", "--years", "2016-2016"}};
    const e2e::RunResult r =
        e2e::runProcess({(other.installation() / "reindexer").string(), "auto"}, other.installation(), env());
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_TRUE(hasLine(other, "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE"));
    EXPECT_TRUE(first->running());
}
