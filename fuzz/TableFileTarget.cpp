// The table file opener on arbitrary file contents: one of a table's files (rows, index
// definitions, memo values) or the dictionary is replaced by the input; connecting, opening,
// reading every value and rebuilding the indexes either work or raise the engine's error.
#include "FuzzTargets.h"

#include "engine/AdsEngine.h"
#include "platform/FileSystem.h"

#include <array>

namespace fuzz {

namespace {

const char* const kTemplateDir = "C:\\fuzz-tpl";
const char* const kWorkDir = "C:\\fuzz-run";
// The input's first byte chooses the file it replaces.
const std::array<const char*, 5> kFiles = {"kni.adt", "kni.adi", "kni.adm", "d.add", "d.ai"};

// A dictionary and one table with an index, a memo field and a few records, made once per drive C:.
void makeTemplate() {
    if (plat::fileExists(std::string(kTemplateDir) + "\\kni.adt")) return;
    plat::createDirectories(kTemplateDir);
    ads::createDictionary(std::string(kTemplateDir) + "\\d.add", {}, TAdsSettings::DefaultUsername(),
                          TAdsSettings::DefaultPassword());
    ads::createTable(kTemplateDir, "kni",
                     {{"Kod", TFieldType::ftString, 6, 0},
                      {"Pozn", TFieldType::ftMemo, 0, 0},
                      {"Suma", TFieldType::ftBCD, 12, 2},
                      {"Den", TFieldType::ftDate, 0, 0},
                      {"Cis", TFieldType::ftInteger, 0, 0}},
                     {{"KOD", {"Kod"}, false}});
    TAdsConnection con;
    con.ConnectPath = std::string(kTemplateDir) + "\\d.add";
    con.Connect();
    TAdsTable t;
    t.AdsConnection = &con;
    t.TableName = "kni";
    t.Open();
    const char* rows[][4] = {{"A1", "poznámka", "12.50", "2015-01-31"}, {"ŽČ", "", "-3", ""}};
    int n = 0;
    for (const auto& r : rows) {
        t.Append();
        t.FieldByName("Kod").SetAsString(r[0]);
        if (*r[1]) t.FieldByName("Pozn").SetAsString(r[1]);
        t.FieldByName("Suma").SetAsString(r[2]);
        if (*r[3]) t.FieldByName("Den").SetAsString(r[3]);
        t.FieldByName("Cis").SetAsInteger(++n);
        t.Post();
    }
    t.Close();
    con.Disconnect();
}

std::string templateFile(const char* name) {
    std::string bytes;
    plat::readFileBytes(std::string(kTemplateDir) + "\\" + name, bytes);
    return bytes;
}

}  // namespace

std::string tableTemplateFile(const char* name) {
    makeTemplate();
    return templateFile(name);
}

void tableFile(const std::uint8_t* data, std::size_t size) {
    makeTemplate();
    if (size == 0) return;
    plat::createDirectories(kWorkDir);
    for (const char* f : kFiles) plat::writeFileBytes(std::string(kWorkDir) + "\\" + f, templateFile(f));
    const char* replaced = kFiles[data[0] % kFiles.size()];
    plat::writeFileBytes(std::string(kWorkDir) + "\\" + replaced,
                         std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    // The dictionary's second companion goes with it.
    plat::writeFileBytes(std::string(kWorkDir) + "\\d.am", templateFile("d.am"));

    TAdsConnection con;
    con.ConnectPath = std::string(kWorkDir) + "\\d.add";
    try {
        con.Connect();
        TAdsTable t;
        t.AdsConnection = &con;
        t.TableName = "kni";
        t.IndexCollationMismatch = icmReindex;
        t.Open();
        int seen = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            ++seen;
            for (int i = 0; i < t.FieldCount(); ++i) {
                TField& f = t.Fields(i);
                (void)f.IsNull();
                (void)f.AsString();
                (void)f.AsVariant();
            }
        }
        require(seen == t.RecordCount(), "records read differ from the record count");
        t.AdsReindex();
        t.Close();
    } catch (const EADSDatabaseError&) {
        // A damaged file is refused with the engine's error: that is the expected outcome.
    }
    con.Disconnect();
}

std::vector<std::string> tableFileSeeds() {
    makeTemplate();
    std::vector<std::string> seeds;
    for (std::size_t i = 0; i < kFiles.size(); ++i) seeds.push_back(std::string(1, char(i)) + templateFile(kFiles[i]));
    return seeds;
}

}  // namespace fuzz
