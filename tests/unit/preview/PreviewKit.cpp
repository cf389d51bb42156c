#include "PreviewKit.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/uConst.h"
#include "core/uData.h"
#include "core/uFirList.h"
#include "core/uRunParams.h"
#include "core/uVlakno.h"
#include "engine/AdsEngine.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

namespace previewkit {

// The run and the preview see the same clock: years 2013 to 2018.
constexpr const char* kClockYear = "2017";

Installation::Installation(const sample::SampleOptions& options) {
    setenv("UCTO_CLOCK_YEAR", kClockYear, 1);
    summary_ = sample::buildSample(dir.win(), options);
}

Installation::~Installation() { unsetenv("UCTO_CLOCK_YEAR"); }

std::string Installation::newDir() const { return summary_.dataDirectoryWin + "\\" + cDirNew; }

std::filesystem::path Installation::host(const std::string& win) const { return *plat::toHost(win); }

preview::Result Installation::preview() const {
    std::ostringstream quiet;
    dbtools::Progress progress(false, quiet);
    return preview::previewMigration(oldDir(), {}, progress);
}

int Installation::reinstall(std::vector<std::string>& protocol) const {
    TMemoryProtocol list;
    xDatDef = summary_.installationWin + "\\DEFA";
    xDat = summary_.dataDirectoryWin;
    xDatOld = xDat + "\\" + cDirOld;
    xDatNew = xDat + "\\" + cDirNew;
    xListBox = &list;
    xFirList = fFirList(xDatOld, xFirCount);
    xNeuspesne = 0;
    xSpustene = true;
    {
        TfData data;
        fData = &data;
        TVlakno(nullptr).Execute();
        fData = nullptr;
    }
    xListBox = nullptr;
    protocol = list.Lines();
    return xNeuspesne;
}

std::map<std::string, std::string> treeContent(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[std::filesystem::relative(e.path(), root).string()] = bytes.str();
    }
    return files;
}

long long records(const std::string& adtWin) {
    return plat::fileExists(adtWin) ? ads::countRecords(adtWin) : 0;
}

}  // namespace previewkit
