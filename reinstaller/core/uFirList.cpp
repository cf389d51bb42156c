#include "reinstaller/uFirList.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "uFunkcie.h"

namespace reinstaller {

std::vector<std::string> fFirList(const std::string& DatOld, int& Count) {
    std::vector<std::string> icos;
    for (const plat::DirEntry& e : plat::listDirectory(DatOld)) {
        if (e.isDirectory && !e.isLink && !e.isHidden && fIsIcoDirName(e.name)) icos.push_back(e.name);
    }
    std::sort(icos.begin(), icos.end());

    plat::IniDocument list;
    int n = 0;
    for (const std::string& ico : icos) {
        const plat::IniFile settings(DatOld + "\\" + ico + "\\ucico.ini");
        const std::string section = "Fir" + std::to_string(++n);
        list.writeString(section, "Ico", ico);
        list.writeString(section, "Naz", settings.readString("OPTIONS", "Naz", ""));
    }
    Count = n;
    return list.lines();
}

}  // namespace reinstaller
