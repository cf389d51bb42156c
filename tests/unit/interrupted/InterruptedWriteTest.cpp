// A process killed while it writes or copies a file leaves nothing that "Vymazať údaje"
// (fDeleteDir) cannot remove: the half-written temporary file must not be one of the entries the
// deletion skips on purpose (names beginning with ".").
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FileUtils.h"
#include "kit/TestDir.h"
#include "platform/FileSystem.h"

namespace {

enum class Writer { Write, Copy };

class InterruptedWrite : public ::testing::TestWithParam<Writer> {};

TEST_P(InterruptedWrite, LeavesADirectoryThatDeletesCompletely) {
    testkit::TestDir dir;
    const std::string big(4 << 20, 'x');
    dir.writeFile("source.adt", big);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(plat::createDirectories("C:\\UCTO-D15\\COMMON"));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes for ever; nearly all of its time goes into the temporary file.
            for (int i = 0;; ++i) {
                const std::string target = "C:\\UCTO-D15\\COMMON\\t" + std::to_string(i % 4) + ".adt";
                if (GetParam() == Writer::Write) plat::writeFileBytes(target, big);
                else plat::copyFile("C:\\source.adt", target, true);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + 25 * round));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        EXPECT_TRUE(fDeleteDir("C:\\UCTO-D15", true)) << "round " << round;
        EXPECT_FALSE(std::filesystem::exists(dir.host("UCTO-D15"))) << "round " << round;
        std::error_code ec;
        std::filesystem::remove_all(dir.host("UCTO-D15"), ec);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, InterruptedWrite, ::testing::Values(Writer::Write, Writer::Copy),
                         [](const auto& info) { return info.param == Writer::Write ? "Write" : "Copy"; });

}  // namespace
