#include "core/uFirList.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

bool fIsIcoDirName(const std::string& Name) {
    // Byte order of UTF-8 is code-point order, so a plain comparison is the character order.
    return plat::utf8Length(Name) == 8 && Name >= "00000000" && Name <= "99999999";
}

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
