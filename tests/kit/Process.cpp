/*
 * Starts a child with fork and execv, collects its output in a temporary file and turns its end
 * into a RunResult. startProcess hands pid and file name to a StartedProcess, whose wait or kill
 * reaps the child once; both go through finish, which sets reaped_, and a second call throws. The
 * destructor kills a child not yet reaped and deletes the file.
 */
#include "kit/Process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::unique_ptr<StartedProcess> startProcess(const std::vector<std::string>& argv, const fs::path& cwd,
                                             const std::vector<std::string>& extraEnv, const int* gate,
                                             bool mergeOutput) {
    char errTemplate[] = "/tmp/ucto-e2e-stderr-XXXXXX";
    int errFd = mkstemp(errTemplate);
    if (errFd < 0) throw std::runtime_error("mkstemp failed");
    pid_t pid = fork();
    if (pid == 0) {
        if (gate) {
            // The child must drop its own copy of the write end, or its read would never meet end
            // of file. The read blocks until the parent and the other children have closed theirs,
            // and is repeated when a signal interrupts it.
            close(gate[1]);
            char c;
            while (read(gate[0], &c, 1) < 0 && errno == EINTR) {}
            close(gate[0]);
        }
        // _exit leaves without running the parent's exit handlers or flushing its copied buffers.
        // 126 stands for a failed change of folder, 127 below for a failed execv.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        dup2(errFd, 2);
        if (mergeOutput) dup2(errFd, 1);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            if (!mergeOutput) dup2(devnull, 1);
        }
        for (const std::string& kv : extraEnv) {
            // putenv keeps the pointer instead of copying; that works because extraEnv outlives
            // the execv, which copies the environment.
            if (!kv.empty() && kv[0] == '-') unsetenv(kv.c_str() + 1);  // "-NAME" removes a variable
            else putenv(const_cast<char*>(kv.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(errFd);
    if (pid < 0) {
        unlink(errTemplate);
        throw std::runtime_error("fork failed");
    }
    return std::make_unique<StartedProcess>(pid, errTemplate);
}

RunResult runProcess(const std::vector<std::string>& argv, const fs::path& cwd,
                     const std::vector<std::string>& extraEnv, int timeLimitSeconds, bool mergeOutput) {
    return startProcess(argv, cwd, extraEnv, nullptr, mergeOutput)->wait(timeLimitSeconds);
}

StartedProcess::~StartedProcess() {
    if (!reaped_) kill();
    unlink(stderrFile_.c_str());
}

bool StartedProcess::running() const {
    if (reaped_) return false;
    siginfo_t info{};
    // WNOWAIT leaves an ended child to be reaped by wait or kill later. With WNOHANG a child still
    // running leaves si_pid at 0.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

RunResult StartedProcess::finish(int status, bool timedOut) {
    reaped_ = true;
    RunResult result;
    // Read after the child has been reaped, so everything it wrote itself is in the file.
    result.stderrText = readAll(stderrFile_);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.timedOut = timedOut;
    return result;
}

RunResult StartedProcess::wait(int timeLimitSeconds) {
    if (reaped_) throw std::logic_error("process already reaped");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
    int status = 0;
    // waitpid answers 0 while the child runs, so this polls every 5 ms until it ends or the
    // deadline passes.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            return finish(status, true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return finish(status, false);
}

RunResult StartedProcess::kill() {
    if (reaped_) throw std::logic_error("process already reaped");
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    return finish(status, false);
}

}  // namespace e2e
