/*
 * Places the running test executable in an installation folder below a test directory and runs it
 * there. An environment variable marks the child, so that inInstalledCopy answers true there and
 * the test does its work instead of launching again.
 */
#include "kit/InstalledCopy.h"

#include <cstdlib>
#include <filesystem>

namespace testkit {

namespace {
constexpr const char* kChildVariable = "UCTO_GUI_TEST_CHILD";
constexpr int kTimeLimitSeconds = 120;
}  // namespace

bool inInstalledCopy() {
    const char* v = std::getenv(kChildVariable);
    return v && std::string(v) == "1";
}

e2e::RunResult runInInstalledCopy(const TestDir& dir, const std::vector<std::string>& args) {
    const std::filesystem::path inst = dir.host("QUARN/MIRTEK");
    std::filesystem::create_directories(inst);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path copy = inst / self.filename();
    std::error_code ec;
    // A hard link avoids copying the data but cannot cross file systems, hence the fallback to a
    // real copy.
    std::filesystem::create_hard_link(self, copy, ec);
    if (ec) std::filesystem::copy_file(self, copy, ec);
    if (ec) {
        // exitStatus keeps its default of -1, so callers see a failed run.
        e2e::RunResult failed;
        failed.stderrText = "cannot copy the test program: " + ec.message();
        return failed;
    }
    std::vector<std::string> argv{copy.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{std::string(kChildVariable) + "=1", "UCTO_DRIVES=C=" + dir.host().string(),
                                 "XDG_RUNTIME_DIR=" + dir.host().string(), "-UCTO_DIALOGS"};
    // The platform of the parent (offscreen in CTest; xcb under Xvfb when run by hand).
    if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
    return e2e::runProcess(argv, dir.host(), env, kTimeLimitSeconds, true);
}

}  // namespace testkit
