// The data directory on a real FAT file system through FUSE (fusefat): it stores no owners and
// no modes (fchmod and fchown fail). A whole reinstallation and a complete reindex on it still
// succeed. Needs root, /dev/fuse, fusefat and mkfs.fat; skipped without them.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

constexpr long kFuseMagic = 0x65735546;

// Also looks in /usr/sbin, which may be absent from PATH. The name goes into the shell command
// unquoted, so it must be a plain word.
bool haveTool(const std::string& name) {
    return e2e::runProcess({"/bin/sh", "-c", "command -v " + name + " || test -x /usr/sbin/" + name}, "/", {})
               .exitStatus == 0;
}

// statfs describes the file system a path lies on, so a mount folder gives the host's type until
// the mount is in place.
bool isFuseMount(const fs::path& dir) {
    struct statfs s {};
    return ::statfs(dir.c_str(), &s) == 0 && s.f_type == kFuseMagic;
}

// A FAT image mounted read-write at a folder for one scope.
class FatMount {
public:
    // Does not throw when a tool fails: mounted() then stays false and why() holds the tools'
    // error output for the test to print.
    FatMount(const fs::path& image, const fs::path& at) : at_(at) {
        const e2e::RunResult made =
            e2e::runProcess({"/bin/sh", "-c",
                             "truncate -s 64M '" + image.string() + "' && PATH=$PATH:/usr/sbin mkfs.fat -F 32 '" +
                                 image.string() + "'"},
                            "/", {});
        why_ = made.stderrText;
        if (made.exitStatus != 0) return;
        fs::create_directories(at);
        const e2e::RunResult mounted = e2e::runProcess(
            {"/bin/sh", "-c", "fusefat -o rw+ '" + image.string() + "' '" + at.string() + "'"}, "/", {});
        why_ = made.stderrText + mounted.stderrText;
        // The mount may appear only after the command has returned, so this polls up to 100 times
        // at 50 ms, about 5 seconds. A failed command skips the wait.
        for (int i = 0; i < 100 && mounted.exitStatus == 0 && !isFuseMount(at); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mounted_ = isFuseMount(at);
    }
    ~FatMount() {
        // An unmount fails while something still uses the folder, so it is retried for about 5
        // seconds. Nothing is tried if the mount never came up.
        for (int i = 0; mounted_ && i < 100; ++i) {
            if (::umount2(at_.c_str(), 0) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string why_;
    fs::path at_;
    bool mounted_ = false;
};

TEST(FatFileSystem, ReinstallationAndReindexRunWithoutOwnersAndModes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
    if (!haveTool("fusefat") || !haveTool("mkfs.fat")) GTEST_SKIP() << "fusefat or dosfstools missing";

    e2e::SampleInstallation sample{{"--orgs", "1", "--years", "2016-2016"}};
    const fs::path data = sample.dataDirectory();
    const fs::path aside = sample.root() / "data-aside";
    // Moves the sample data away so that FatMount can create an empty folder under the same path;
    // the programs then find their data directory where the settings name it.
    fs::rename(data, aside);
    // Declared after sample and therefore destroyed before it, so the image is unmounted before
    // the sample goes.
    const FatMount fat(sample.root() / "fat.img", data);
    ASSERT_TRUE(fat.mounted()) << fat.why();
    // The trailing "/." copies the contents, hidden files included, and not the folder itself.
    // Plain -r without -p asks for no owners to be kept, which FAT could not store.
    const e2e::RunResult copied =
        e2e::runProcess({"/bin/sh", "-c", "cp -r '" + aside.string() + "'/. '" + data.string() + "'"}, "/", {});
    ASSERT_EQ(copied.exitStatus, 0) << copied.stderrText;

    const e2e::RunResult reinstalled = sample.run("reinstaller");
    EXPECT_EQ(reinstalled.exitStatus, 0) << reinstalled.stderrText;
    // Proves that the run wrote the new version, which an exit status of 0 alone would not show.
    EXPECT_TRUE(fs::exists(sample.newData() / "COMMON" / "uccom.add"));
    const std::vector<std::string> reinLog = sample.logLines("reinstaller");
    for (const std::string& line : reinLog) EXPECT_EQ(line.find("Chyba"), std::string::npos) << line;

    const fs::path runtime = sample.root() / "run";
    fs::create_directories(runtime);
    // A runtime directory has to belong to its user alone, mode 0700. It lies beside the data
    // directory because FAT could not hold that mode.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const e2e::RunResult reindexed = e2e::runProcess(
        {(sample.installation() / "reindexer").string(), "complete"}, sample.installation(),
        {"QT_QPA_PLATFORM=offscreen", "UCTO_DIALOGS=OK", "-UCTO_DRIVES", "XDG_RUNTIME_DIR=" + runtime.string()});
    EXPECT_EQ(reindexed.exitStatus, 0) << reindexed.stderrText;
    const std::vector<std::string> indexLog = sample.logLines("reindexer");
    // Without this an empty log would pass, as the loop below would have no line to check.
    ASSERT_FALSE(indexLog.empty());
    for (const std::string& line : indexLog) EXPECT_EQ(line.find("Chyba"), std::string::npos) << line;
}

}  // namespace
