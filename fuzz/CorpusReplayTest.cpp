// Replays every fuzz target's seeds and the inputs kept in fuzz/corpus/<target>/ (inputs that
// once found a fault) through the same entry functions the fuzzer runs, in a normal build.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/TestDir.h"

namespace {

// Binary mode keeps line ends and every other byte as stored. A file that cannot be opened gives
// an empty input.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// ADD_FAILURE does not end the test, so the remaining inputs still run, and the trace names the
// one that failed. PropertyBroken is itself a std::exception and must be caught first.
void runInput(const fuzz::Target& target, const std::string& input, const std::string& label) {
    SCOPED_TRACE(label);
    try {
        target.run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    } catch (const fuzz::PropertyBroken& e) {
        ADD_FAILURE() << "property broken: " << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "exception escaped the parser: " << e.what();
    }
}

class CorpusReplay : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(CorpusReplay, SeedsAndKeptInputsPass) {
    const fuzz::Target& target = GetParam();
    // Has to outlive every run below, since targets that need files expect a scratch directory.
    testkit::TestDir dir;
    int n = 0;
    for (const auto& seed : target.seeds()) runInput(target, seed, "seed " + std::to_string(++n));
    const std::filesystem::path corpus = std::filesystem::path(UCTO_SOURCE_DIR) / "fuzz" / "corpus" / target.name;
    // A target without a corpus folder is tested on its seeds alone; iterating a missing folder
    // would throw.
    if (!std::filesystem::is_directory(corpus)) return;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.is_regular_file()) runInput(target, readAll(entry.path()), entry.path().filename().string());
    }
}

// GoogleTest accepts only letters, digits and underscores here, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(fuzz::allTargets()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
