#include "core/uFirList.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"

namespace {

std::size_t utf8Length(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

bool fIsIcoDirName(const std::string& Name) {
    // Byte order of UTF-8 is code-point order, so a plain comparison is the character order.
    return utf8Length(Name) == 8 && Name >= "00000000" && Name <= "99999999";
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
