// One reindexer per user: a second start while a first one runs, or while only the named
// mutex is held, ends at once without a run and without a message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

class ReindexerInstance : public ::testing::Test {
protected:
    e2e::SampleInstallation sample{{"--data-version", "15", "--orgs", "1", "--years", "2016-2016"}};
    fs::path runtime = sample.root() / "run";

    void SetUp() override {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }
    std::string perUser(const std::string& name, const char* suffix) const {
        return (runtime / (name + "-" + std::to_string(::getuid()) + suffix)).string();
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
    const std::string socket = perUser("TfUctoIndexMain", ".sock");
    for (int i = 0; i < 300 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(socket));
    EXPECT_TRUE(fs::exists(perUser("Quarn-Ucto-Index", ".lock")));

    const e2e::RunResult second =
        e2e::runProcess({(sample.installation() / "reindexer").string(), "auto"}, sample.installation(), env());
    EXPECT_EQ(second.exitStatus, 2);
    EXPECT_EQ(second.stderrText.find("dialog "), std::string::npos) << second.stderrText;
    EXPECT_FALSE(fs::exists(sample.installation() / "reindexer.log"));

    // The first copy is still there, waiting.
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);
    kill(first, SIGTERM);
    waitpid(first, &status, 0);
}

TEST_F(ReindexerInstance, HeldMutexAloneEndsTheStartSilently) {
    const int fd = open(perUser("Quarn-Ucto-Index", ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const e2e::RunResult r =
        e2e::runProcess({(sample.installation() / "reindexer").string(), "auto"}, sample.installation(), env());
    close(fd);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.stderrText.find("dialog "), std::string::npos) << r.stderrText;
    EXPECT_FALSE(fs::exists(sample.installation() / "reindexer.log"));
}
