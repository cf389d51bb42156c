/*
 * Climbs from the typed path, made absolute and normal, through its parent folders until one holds
 * the settings file, then joins the drive letter found there to the rest of the path. Each failure
 * on the way gives back the typed text unchanged.
 */
#include "ShownPath.h"

#include <filesystem>

#include "platform/IniFile.h"
#include "platform/WinPath.h"

namespace ucto_db {

namespace fs = std::filesystem;

std::string shownPath(const std::string& typedHostPath) {
    std::error_code ec;
    const fs::path path = fs::absolute(typedHostPath, ec).lexically_normal();
    if (ec) return typedHostPath;
    for (fs::path root = path.parent_path(); !root.empty() && root != root.root_path(); root = root.parent_path()) {
        const fs::path ini = root / "QUARN" / "MIRTEK" / "ucto.ini";
        if (!fs::is_regular_file(ini, ec)) continue;
        try {
            // The data directory the installation's settings name gives its drive ("C:\UCTO").
            const std::string iniWin = plat::toWindows(ini);
            if (iniWin.empty()) return typedHostPath;
            const std::string data = plat::IniFile(iniWin).readString("OPTIONS", "PathDat", "");
            if (data.size() < 2 || data[1] != ':') return typedHostPath;
            std::string shown = data.substr(0, 2);
            // With root /srv/r, path /srv/r/UCTO/D14 and data C:\UCTO, shown starts as C: and
            // grows to C:\UCTO\D14.
            for (const auto& part : path.lexically_relative(root)) shown += "\\" + part.string();
            return shown;
        } catch (const std::exception&) {
            return typedHostPath;
        }
    }
    return typedHostPath;
}

}  // namespace ucto_db
