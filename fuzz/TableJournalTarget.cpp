// A table or dictionary with a rollback journal beside it, both of arbitrary contents: opening,
// reading and writing either work or raise the engine's error; whatever the journal says, no
// file outside the table's folder is changed or deleted (a canary beside the folder stays), and
// nothing follows a link or blocks.
#include "FuzzTargets.h"

#include "engine/AdsEngine.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

#include <array>
#include <cstring>

namespace fuzz {

namespace {

const char* const kWorkDir = "C:\\fuzz-journal";
const char* const kCanary = "C:\\fuzz-canary.txt";
const std::array<const char*, 6> kFiles = {"kni.adt", "kni.adi", "kni.adm", "d.add", "d.ai", "d.am"};

// Input: one byte choosing the file the journal lies beside (the table or the dictionary), two
// bytes (little-endian) of how many of the following bytes replace that file (0: the template
// stays), then those bytes, then the journal.
struct Parts {
    bool besideDictionary = false;
    std::string mainFile, journal;
};

Parts split(const std::uint8_t* data, std::size_t size) {
    Parts p;
    if (size < 3) return p;
    p.besideDictionary = (data[0] & 1) != 0;
    const std::size_t n = std::min<std::size_t>(size - 3, std::size_t(data[1]) | (std::size_t(data[2]) << 8));
    p.mainFile.assign(reinterpret_cast<const char*>(data + 3), n);
    p.journal.assign(reinterpret_cast<const char*>(data + 3 + n), size - 3 - n);
    return p;
}

void putBigEndian(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xff));
}

// A hot journal as SQLite writes one, naming superJournal at its end when given.
std::string hotJournal(const std::string& superJournal) {
    const std::string magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    std::string j = magic;
    for (std::uint32_t v : {0u, 0x12345678u, 1u, 512u, 4096u}) putBigEndian(j, v);
    j.resize(512, '\0');
    if (superJournal.empty()) return j;
    std::uint32_t sum = 0;
    for (char c : superJournal) sum += std::uint32_t(static_cast<signed char>(c));
    putBigEndian(j, 0x7fffffffu / 4096 + 1);
    j += superJournal;
    putBigEndian(j, std::uint32_t(superJournal.size()));
    putBigEndian(j, sum);
    return j + magic;
}

std::string input(bool besideDictionary, const std::string& journal) {
    return std::string(1, char(besideDictionary)) + std::string(2, '\0') + journal;
}

}  // namespace

void tableJournal(const std::uint8_t* data, std::size_t size) {
    const Parts parts = split(data, size);
    plat::createDirectories(kWorkDir);
    for (const char* f : kFiles) plat::writeFileBytes(std::string(kWorkDir) + "\\" + f, tableTemplateFile(f));
    const std::string mainName = parts.besideDictionary ? "d.add" : "kni.adt";
    if (!parts.mainFile.empty()) plat::writeFileBytes(std::string(kWorkDir) + "\\" + mainName, parts.mainFile);
    plat::writeFileBytes(std::string(kWorkDir) + "\\" + mainName + "-journal", parts.journal);
    plat::writeFileBytes(kCanary, "canary");

    TAdsConnection con;
    con.ConnectPath = std::string(kWorkDir) + "\\d.add";
    try {
        con.Connect();
        TAdsTable t;
        t.AdsConnection = &con;
        t.TableName = "kni";
        t.IndexCollationMismatch = icmReindex;
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            for (int i = 0; i < t.FieldCount(); ++i) (void)t.Fields(i).AsVariant();
        t.Append();
        t.FieldByName("Kod").SetAsString("NEW");
        t.Post();
        t.Close();
    } catch (const EADSDatabaseError&) {
        // A damaged file or journal is refused with the engine's error: an expected outcome.
    }
    con.Disconnect();
    std::string canary;
    require(plat::readFileBytes(kCanary, canary) && canary == "canary", "a file outside the folder was changed");
    plat::deleteFile(std::string(kWorkDir) + "\\" + mainName + "-journal");
}

std::vector<std::string> tableJournalSeeds() {
    const auto canaryHost = plat::toHost(kCanary);
    const std::string canary = canaryHost ? canaryHost->string() : "/nonexistent";
    return {input(false, ""), input(false, hotJournal("")), input(false, hotJournal(canary)),
            input(true, hotJournal(canary))};
}

}  // namespace fuzz
