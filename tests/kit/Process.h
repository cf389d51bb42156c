#pragma once
// The one runner of child processes of the tests: start a program (optionally held at a gate),
// wait for it with a time limit (then it is killed as hung), or kill it; what it printed on
// standard error is kept in a file of its own.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitStatus = -1;     // -1 when the program did not end normally
    std::string stderrText;  // what the program printed (dialogs of unattended runs)
    bool timedOut = false;   // killed after the time limit: the program hung
    int signal = 0;          // the signal that ended it, 0 when it exited
};

// How long a program may run before the kit takes it for hung and kills it.
inline constexpr int kRunTimeLimitSeconds = 240;

// A program started without waiting for it.
class StartedProcess {
public:
    StartedProcess(int pid, std::string stderrFile) : pid_(pid), stderrFile_(std::move(stderrFile)) {}
    ~StartedProcess();  // kills and reaps a program still running
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    int pid() const { return pid_; }
    // Waits for the end (at most the time limit, then kills it as hung).
    RunResult wait(int timeLimitSeconds = kRunTimeLimitSeconds);
    // SIGKILL now, then reaps it.
    RunResult kill();
    bool running() const;

private:
    int pid_;
    std::string stderrFile_;
    bool reaped_ = false;
    RunResult finish(int status, bool timedOut);
};

// Runs a command line (argv) and waits; returns its exit status and standard error.
// extraEnv holds "NAME=value" to set and "-NAME" to remove a variable in the child.
RunResult runProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                     const std::vector<std::string>& extraEnv, int timeLimitSeconds = kRunTimeLimitSeconds,
                     bool mergeOutput = false);
// gate: the read and write ends of a pipe; the child waits until every write end is closed.
// mergeOutput: standard output goes with standard error into stderrText (else to /dev/null).
std::unique_ptr<StartedProcess> startProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                                             const std::vector<std::string>& extraEnv, const int* gate = nullptr,
                                             bool mergeOutput = false);

// The whole content of a file ("" when it cannot be read): logs and captured output.
std::string readAll(const std::filesystem::path& p);

}  // namespace e2e
