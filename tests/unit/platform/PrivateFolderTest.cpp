// The private folder of the single-instance guard: what another local user could have put in
// the shared temporary directory is never used, never changed, and stops nothing.
#include "platform/PrivateFolder.h"

#include "kit/TestDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Points XDG_RUNTIME_DIR and TMPDIR at folders of the test for one scope.
class Environment {
public:
    Environment(const std::string& runtime, const std::string& temp) {
        save("XDG_RUNTIME_DIR", runtime);
        save("TMPDIR", temp);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    void save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value.empty()) ::unsetenv(name.c_str());
        else ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class PrivateFolder : public ::testing::Test {
protected:
    testkit::TestDir dir;
    fs::path shared = dir.host("tmp");
    fs::path own = shared / ("ucto-" + std::to_string(::geteuid()));
    void SetUp() override {
        fs::create_directory(shared);
        ::chmod(shared.c_str(), 01777);  // as /tmp
    }
};

TEST_F(PrivateFolder, RuntimeDirectoryOfTheUserIsTakenAsItIs) {
    fs::create_directory(dir.host("run"));
    ::chmod(dir.host("run").c_str(), 0700);
    Environment env(dir.host("run").string(), shared.string());
    EXPECT_EQ(plat::privateRuntimeFolder(), dir.host("run").string());
    EXPECT_FALSE(fs::exists(own));
}

// Without a runtime directory, or with one others may enter, the user's own folder in the
// temporary directory is made, 0700 whatever the umask.
TEST_F(PrivateFolder, OwnFolderInTheTemporaryDirectoryIsMadePrivate) {
    fs::create_directory(dir.host("open-run"));
    ::chmod(dir.host("open-run").c_str(), 0755);
    for (const std::string& runtime : {std::string(), dir.host("open-run").string()}) {
        fs::remove_all(own);
        Environment env(runtime, shared.string());
        const mode_t umaskBefore = ::umask(0);
        const std::string folder = plat::privateRuntimeFolder();
        ::umask(umaskBefore);
        EXPECT_EQ(folder, own.string()) << runtime;
        EXPECT_EQ(modeOf(own), 0700u);
    }
}

// What stands under the user's name in the shared folder and is not the user's private folder
// is refused and left as it was.
TEST_F(PrivateFolder, PlantedFolderIsRefusedAndLeftAlone) {
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> plant;  // false: cannot be planted here (not root)
        unsigned mode;                               // mode of the planted entry afterwards
    } cases[] = {
        {"folder open to all",
         [](const fs::path& p) { return fs::create_directory(p) && ::chmod(p.c_str(), 0777) == 0; }, 0777},
        {"link to a private folder",
         [&](const fs::path& p) {
             fs::create_directory(dir.host("elsewhere"));
             ::chmod(dir.host("elsewhere").c_str(), 0700);
             fs::create_directory_symlink(dir.host("elsewhere"), p);
             return true;
         },
         0777},
        {"file", [](const fs::path& p) { return ::close(::creat(p.c_str(), 0600)) == 0; }, 0600},
        {"folder of another user",
         [](const fs::path& p) {
             return ::geteuid() == 0 && fs::create_directory(p) && ::chmod(p.c_str(), 0700) == 0 &&
                    ::chown(p.c_str(), 4321, 4321) == 0;
         },
         0700},
    };
    for (const auto& c : cases) {
        fs::remove_all(own);
        fs::remove_all(dir.host("elsewhere"));
        if (!c.plant(own)) continue;
        Environment env("", shared.string());
        std::string refusal;
        EXPECT_EQ(plat::privateRuntimeFolder(&refusal), "") << c.name;
        EXPECT_NE(refusal.find(own.string()), std::string::npos) << c.name << ": " << refusal;
        EXPECT_EQ(modeOf(own), c.mode) << c.name;
    }
}

}  // namespace
