// libFuzzer front of one target (UCTO_FUZZ_TARGET names it). Runs in a scratch directory that
// is drive C:; with UCTO_FUZZ_SEEDS set, first writes the target's seeds into that folder.
#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const fuzz::Target* target = nullptr;
std::filesystem::path scratch;

void removeScratch() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(scratch, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    target = fuzz::findTarget(UCTO_FUZZ_TARGET);
    if (!target) std::abort();
    std::string tmpl = (std::filesystem::temp_directory_path() / "ucto-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    scratch = tmpl;
    std::atexit(removeScratch);
    setenv("UCTO_DRIVES", ("C=" + scratch.string()).c_str(), 1);
    std::filesystem::current_path(scratch);
    if (const char* seedsDir = std::getenv("UCTO_FUZZ_SEEDS")) {
        int n = 0;
        for (const auto& seed : target->seeds()) {
            std::ofstream(std::filesystem::path(seedsDir) / ("seed-" + std::to_string(++n)), std::ios::binary) << seed;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        target->run(data, size);
    } catch (const fuzz::PropertyBroken& e) {
        std::fprintf(stderr, "property broken: %s\n", e.what());
        std::abort();
    }
    return 0;
}
