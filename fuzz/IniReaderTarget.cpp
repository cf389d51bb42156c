// The INI reader on arbitrary file contents (Windows-1250 bytes, any line ends, any length):
// every key it lists reads back, a write reads back, and text() reads back as the same lines.
#include "FuzzTargets.h"

#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

namespace fuzz {

void iniReader(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    plat::IniDocument doc = plat::IniDocument::fromText(plat::cp1250ToUtf8(bytes));

    // Every section named in the text: its keys and values read without failing.
    for (const auto& line : doc.lines()) {
        const std::string t = plat::trimSpaces(line);
        if (t.size() < 2 || t.front() != '[' || t.find(']') == std::string::npos) continue;
        const std::string section = t.substr(1, t.find(']') - 1);
        for (const auto& key : doc.readSectionKeys(section)) {
            require(doc.hasKey(section, key), "a listed key is not found");
            (void)doc.readString(section, key, "");
            (void)doc.readBinary(section, key);
        }
        (void)doc.readSectionValues(section);
    }

    const plat::IniDocument reread = plat::IniDocument::fromText(doc.text());
    require(reread.text() == doc.text(), "text() does not read back as the same lines");

    doc.writeString("FuzzSection", "FuzzKey", "hodnota č. 1");
    require(doc.readString("FuzzSection", "FuzzKey", "") == "hodnota č. 1", "a written value does not read back");
    doc.writeBinary("FuzzSection", "Bin", std::string("\x00\xff\x10", 3));
    require(doc.readBinary("FuzzSection", "Bin") == std::string("\x00\xff\x10", 3),
            "a binary value does not read back");
    doc.deleteKey("FuzzSection", "FuzzKey");
    require(!doc.hasKey("FuzzSection", "FuzzKey"), "a deleted key is still there");
}

std::vector<std::string> iniReaderSeeds() {
    return {
        "[OPTIONS]\r\nNaz=Obec Dolná Lehota\r\nIco=00312345\r\n\r\n[DCO]\r\nHost=dco.example\r\n",
        "; comment\n[A]\nx = 1 \n[a]\nX=2\n[B\nk=v\n=empty key\n",
        "[Bin]\r\nKey=00FF10A\r\nBad=zz\r\n",
        std::string("[S]\r\nK=") + std::string(300, '\x9a') + "\r\n\x81\x83\x88\x90\x98\r\n",
    };
}

}  // namespace fuzz
