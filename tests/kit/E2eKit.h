#pragma once
// Running the real programs on a sample installation.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "kit/Process.h"

namespace e2e {

// A sample installation in its own temporary directory: <root> is drive C:, the programs are
// copied into <root>/QUARN/MIRTEK so that they find their installation by their own place.
class SampleInstallation {
public:
    // Builds the sample with `ucto-db sample <root> <args...>`.
    explicit SampleInstallation(const std::vector<std::string>& sampleArgs);
    ~SampleInstallation();
    SampleInstallation(const SampleInstallation&) = delete;
    SampleInstallation& operator=(const SampleInstallation&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path installation() const { return root_ / "QUARN" / "MIRTEK"; }
    std::filesystem::path dataDirectory() const;  // from PathDat of ucto.ini
    std::filesystem::path oldData() const { return dataDirectory() / "UCTO-D14"; }
    std::filesystem::path newData() const { return dataDirectory() / "UCTO-D15"; }

    // Runs a program of the installation in auto-start mode (offscreen, dialogs answered with
    // `dialogAnswers`, then their default), its working directory the installation folder.
    RunResult run(const std::string& program, const std::string& dialogAnswers = "",
                  const std::vector<std::string>& extraEnv = {}) const;
    // The same without waiting; cwd empty means the installation folder.
    std::unique_ptr<StartedProcess> start(const std::string& program, const std::string& dialogAnswers = "",
                                          const std::vector<std::string>& extraEnv = {},
                                          const std::filesystem::path& cwd = {},
                                          const std::string& argument = "auto") const;
    // Starts several programs of the installation in auto-start mode and releases them at the
    // same instant: every child waits at a common gate until all are forked.
    struct Launch {
        std::string program;
        std::string dialogAnswers;
        std::vector<std::string> extraEnv;  // e.g. a HOME and XDG_RUNTIME_DIR of its own
    };
    std::vector<std::unique_ptr<StartedProcess>> startAtOnce(const std::vector<Launch>& launches) const;
    // Kills the program with SIGKILL as soon as its log holds `count` lines containing
    // `marker`; returns the raw log seen at that moment ("" and the program's own end when it
    // finished first: check the result's signal).
    RunResult killWhenLogHas(StartedProcess& process, const std::string& program, const std::string& marker,
                             int count = 1, std::string* logAtKill = nullptr) const;

    // The log file of a program, as UTF-8 lines (CR LF checked by the caller via rawLog).
    std::vector<std::string> logLines(const std::string& program) const;
    std::string rawLog(const std::string& program) const;

private:
    std::filesystem::path root_;
    std::vector<std::string> programEnvironment(const std::string& dialogAnswers,
                                                const std::vector<std::string>& extraEnv) const;
};

// A digest of a whole tree: every entry's name, type, permission bits, link target and bytes,
// links never followed and special files never opened, to show a tree is unchanged.
std::string treeDigest(const std::filesystem::path& dir);

}  // namespace e2e
