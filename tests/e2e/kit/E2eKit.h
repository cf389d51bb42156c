#pragma once
// Running the real programs on a sample installation.
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitStatus = -1;     // -1 when the program did not end normally
    std::string stderrText;  // what the program printed (dialogs of unattended runs)
};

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
    std::filesystem::path dataDirectory() const; // from PathDat of ucto.ini
    std::filesystem::path oldData() const { return dataDirectory() / "UCTO-D14"; }
    std::filesystem::path newData() const { return dataDirectory() / "UCTO-D15"; }

    // Runs a program of the installation in auto-start mode (offscreen, dialogs answered with
    // `dialogAnswers`, then their default), its working directory the installation folder.
    RunResult run(const std::string& program, const std::string& dialogAnswers = "",
                  const std::vector<std::string>& extraEnv = {}) const;

    // The log file of a program, as UTF-8 lines (CR LF checked by the caller via rawLog).
    std::vector<std::string> logLines(const std::string& program) const;
    std::string rawLog(const std::string& program) const;

private:
    std::filesystem::path root_;
};

// Runs a command line (argv) and waits; returns its exit status and standard error.
// extraEnv holds "NAME=value" to set and "-NAME" to remove a variable in the child.
RunResult runProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                     const std::vector<std::string>& extraEnv);

// A digest of every file below a directory (paths and bytes), to show a tree is unchanged.
std::string treeDigest(const std::filesystem::path& dir);

}  // namespace e2e
