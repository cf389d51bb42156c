// The log loader on arbitrary file contents: what it loads, saved and loaded again, saves to
// the same bytes (the protocol survives a restart unchanged), and every saved line ends in CR LF.
#include "FuzzTargets.h"

#include "platform/FileSystem.h"
#include "uFunkcie.h"

namespace fuzz {

void logLoader(const std::uint8_t* data, std::size_t size) {
    const std::string name = "fuzz.log";
    require(plat::writeFileBytes(name, std::string(reinterpret_cast<const char*>(data), size)),
            "scratch file not written");
    std::vector<std::string> lines;
    require(fLoadLog(name, lines), "an existing log does not load");

    pSaveLog(lines, name);
    std::string first;
    require(plat::readFileBytes(name, first), "saved log unreadable");
    require(lines.empty() || (first.size() >= 2 && first.compare(first.size() - 2, 2, "\r\n") == 0),
            "a saved log does not end in CR LF");

    std::vector<std::string> again;
    require(fLoadLog(name, again), "a saved log does not load");
    require(again.size() == lines.size(), "a saved log loads with another number of lines");
    pSaveLog(again, name);
    std::string second;
    require(plat::readFileBytes(name, second) && second == first, "a log changes on its way through load and save");
}

std::vector<std::string> logLoaderSeeds() {
    return {
        "REIN\x8a"
        "TAL\xc1"
        "CIA \xda"
        "DAJOV v1.4 => v1.5\r\n-----\r\n  Databáza Rok-2015\r\n",
        "a\rb\nc\r\n\r\nlast without end",
        std::string("\x81\x83\x88\x90\x98\0x\r\n", 9),
    };
}

}  // namespace fuzz
