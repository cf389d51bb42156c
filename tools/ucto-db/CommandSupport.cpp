/*
 * Supplies the closing text of the program's help and turns host paths from the command line into
 * the Windows-form paths the engine works with.
 */
#include <filesystem>

#include "Commands.h"
#include "platform/WinPath.h"

namespace ucto_db {

std::string overviewFooter() {
    return "Paths are host paths.\n"
           "ucto-db COMMAND --help shows the options of a command.\n"
           "Exit status: 0 done, 1 failed, 2 wrong command line.";
}

std::string hostToWindows(const std::string& hostPath) {
    if (hostPath.empty()) throw UsageError("empty path");
    std::error_code ec;
    auto abs = std::filesystem::absolute(hostPath, ec).lexically_normal();
    if (ec) throw UsageError("cannot resolve the path " + hostPath);
    // Normalising keeps a trailing slash, so "/srv/data/" is cut to "/srv/data"; a bare "/" stays.
    std::string s = abs.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    std::string win = plat::toWindows(s);
    if (win.empty()) throw UsageError("no drive of UCTO_DRIVES covers " + s);
    return win;
}

}  // namespace ucto_db
