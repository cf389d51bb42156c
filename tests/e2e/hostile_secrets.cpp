// The engine's password never lands in the clear in anything the programs write: after a whole
// reinstallation and a reindex, no file of the installation's data, settings or logs, and
// neither program's standard error, holds it as text or as UTF-16.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "2619";

std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Places where the password stands as a value of its own: not inside a longer run of letters
// and digits (a hexadecimal hash or a stamp may hold the four digits by chance).
std::vector<std::size_t> standalone(const std::string& bytes, const std::string& needle, std::size_t step) {
    std::vector<std::size_t> hits;
    for (std::size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1)) {
        const bool before = at >= step && isAlnum(bytes[at - step]);
        const bool after = at + needle.size() < bytes.size() && isAlnum(bytes[at + needle.size()]);
        if (!before && !after) hits.push_back(at);
    }
    return hits;
}

TEST(Secrets, PasswordIsNeverWrittenInTheClear) {
    e2e::SampleInstallation sample{{"--orgs", "1", "--years", "2016-2016"}};
    // What the sample tool itself made is not the programs' doing; only new or changed files count.
    std::map<fs::path, std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(sample.root()))
        if (e.is_regular_file()) before[e.path()] = e2e::readAll(e.path());

    const auto rein = sample.run("reinstaller");
    ASSERT_EQ(rein.exitStatus, 0) << rein.stderrText;
    const auto index = sample.run("reindexer");
    ASSERT_EQ(index.exitStatus, 0) << index.stderrText;

    std::vector<std::pair<std::string, std::string>> written{{"reinstaller stderr", rein.stderrText},
                                                             {"reindexer stderr", index.stderrText}};
    for (const auto& e : fs::recursive_directory_iterator(sample.root())) {
        if (!e.is_regular_file()) continue;
        std::string bytes = e2e::readAll(e.path());
        const auto old = before.find(e.path());
        if (old != before.end() && old->second == bytes) continue;
        written.emplace_back(fs::relative(e.path(), sample.root()).string(), std::move(bytes));
    }
    ASSERT_GT(written.size(), 20u) << "the runs wrote next to nothing";
    for (const auto& [name, bytes] : written) {
        EXPECT_TRUE(standalone(bytes, kPassword, 1).empty()) << name << " holds the password as text";
        EXPECT_TRUE(standalone(bytes, utf16le(kPassword), 2).empty()) << name << " holds the password as UTF-16";
    }
}

}  // namespace
