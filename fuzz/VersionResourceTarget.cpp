// The version-resource reader on arbitrary file contents: it must find a block or not, never
// read past the data; a block we build from the input's text must read back to that text.
#include "FuzzTargets.h"

#include "platform/CodePage.h"
#include "platform/VersionInfo.h"

#include <map>

namespace fuzz {

void versionResource(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> values;
    const auto result = plat::readVersionStringsFromBytes(bytes, "041B04E2", values);
    require(result != plat::VersionReadResult::Unreadable, "bytes in memory read as unreadable");
    require(result == plat::VersionReadResult::Found || values.empty(), "values without a block");

    // The input as a version text: a block holding it gives it back unchanged. Texts with a
    // zero character end there (the block stores zero-terminated strings).
    if (size > 2000 || !plat::isValidUtf8(bytes) || bytes.find('\0') != std::string::npos) return;
    const std::string block = plat::buildVersionBlock("041B04E2", {{"FileVersion", bytes}, {"FileDescription", "x"}});
    const auto again = plat::readVersionStringsFromBytes(std::string(16, '\x7f') + block + "tail", "041B04E2", values);
    require(again == plat::VersionReadResult::Found, "a built block is not found");
    require(values["FileVersion"] == bytes, "a built block gives another FileVersion");
    require(values["FileDescription"] == "x", "a built block gives another FileDescription");
}

std::vector<std::string> versionResourceSeeds() {
    const std::string block = plat::buildVersionBlock(
        "041B04E2", {{"FileVersion", "1.5.0.0"}, {"FileDescription", "10.02.2017"}, {"ProductName", "Účtovníctvo"}});
    const std::string other = plat::buildVersionBlock("040904B0", {{"FileVersion", "2.0"}});
    return {block, std::string(64, 'M') + block + std::string(7, '\0'), other + block,
            block.substr(0, block.size() / 2)};
}

}  // namespace fuzz
