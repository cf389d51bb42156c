/*
 * Creates small databases for reindexer tests in two stages. makeTemplates writes empty tables and
 * a dictionary for each kind; makeDatabase copies one kind's files to a new place and fills every
 * table with three rows through the engine. makeOrganisation combines such copies into an
 * organisation with its years, so the templates must exist before either of the other two is
 * called.
 */
#include "ReindexFixture.h"

#include <filesystem>

#include "engine/AdsEngine.h"
#include "platform/IniFile.h"
#include "reindexer/uTables.h"

using namespace reindexer;

namespace fs = std::filesystem;

namespace reixtest {
namespace {

struct Kind {
    const char* sub;
    const char* dict;
    std::vector<std::string_view> tables;
};

// Any name other than COMMON and ICO, a misspelt one included, yields the year kind.
Kind kindOf(const std::string& sub) {
    if (sub == "COMMON") return {"COMMON", "uccom.add", {cTabCom.begin(), cTabCom.end()}};
    if (sub == "ICO") return {"ICO", "ucico.add", {cTabIco.begin(), cTabIco.end()}};
    return {"ICO\\ROK", "ucicorok.add", {cTabRok.begin(), cTabRok.end()}};
}

std::vector<TAdsFieldDef> fieldsOf(std::string_view table) {
    std::vector<TAdsFieldDef> f{{"Id", TFieldType::ftInteger, 0, 0}, {"Naz", TFieldType::ftString, 20, 0}};
    if (table == "cis_ima") f.push_back({"Obr", TFieldType::ftMemo, 0, 0});
    return f;
}

// Host paths need "/": on Linux a backslash is an ordinary character, so "DEFA\ICO" would name a
// single folder.
std::string hostRel(const std::string& winRel) {
    std::string s = winRel;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace

void makeTemplates(const testkit::TestDir& dir, const std::string& rel) {
    for (const char* sub : {"COMMON", "ICO", "ICO\\ROK"}) {
        const Kind k = kindOf(sub);
        const std::string d = dir.win(rel + "\\" + k.sub);
        fs::create_directories(dir.host(hostRel(rel + "\\" + k.sub)));
        ads::createDictionary(d + "\\" + k.dict, {}, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
        for (std::string_view t : k.tables) {
            ads::createTable(d, std::string(t), fieldsOf(t), {{"NAZ", {"Naz"}, false}, {"ID", {"Id"}, true}});
        }
    }
}

void makeDatabase(const testkit::TestDir& dir, const std::string& defaRel, const std::string& kind,
                  const std::string& rel) {
    const Kind k = kindOf(kind);
    const fs::path from = dir.host(hostRel(defaRel + "\\" + k.sub));
    const fs::path to = dir.host(hostRel(rel));
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
        // The ICO template folder also contains the ROK folder; only plain files are taken, so an
        // organisation does not receive the year templates.
        if (e.is_regular_file())
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    TAdsConnection con;
    con.ConnectPath = dir.win(rel + "\\" + k.dict);
    con.Connect();
    TAdsTable tab;
    tab.AdsConnection = &con;
    for (std::string_view t : k.tables) {
        tab.TableName = std::string(t);
        tab.Open();
        // The names are not in alphabetical order, so sorting by Naz gives another sequence than
        // Id: Adamov has Id 2, while Žilina has Id 1.
        const char* names[] = {"Žilina", "Adamov", "Čadca"};
        for (int i = 0; i < 3; ++i) {
            tab.Append();
            tab.FieldByName("Id").SetAsInteger(i + 1);
            tab.FieldByName("Naz").SetAsString(names[i]);
            // Gives the memo field of this one table 300 bytes of content in every row.
            if (t == "cis_ima") tab.FieldByName("Obr").SetAsString(std::string(300, 'x'));
            tab.Post();
        }
        tab.Close();
    }
    con.Disconnect();
}

void makeOrganisation(const testkit::TestDir& dir, const std::string& defaRel, const std::string& datVerRel,
                      const std::string& ico, const std::string& name, const std::vector<std::string>& years) {
    const std::string org = datVerRel + "\\" + ico;
    // Creates the organisation's folder, so it exists before the ini file is written. With ico
    // "123" and the years "2014" and "2015", three databases result: 123, 123\2014 and 123\2015.
    makeDatabase(dir, defaRel, "ICO", org);
    plat::IniFile(dir.win(org + "\\ucico.ini")).writeString("OPTIONS", "Naz", name);
    for (const std::string& y : years) makeDatabase(dir, defaRel, "ICO\\ROK", org + "\\" + y);
}

}  // namespace reixtest
