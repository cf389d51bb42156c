/*
 * Builds a small version 1.4 installation and empty version 1.5 templates, and migrates the one
 * with the help of the other through the conversion routines. Both must exist before migrate runs;
 * it goes from the common database through the organisation to each year, and the record count of
 * one table decides whether others are transferred or copied from the templates. The records are
 * chosen to reach both outcomes, and tests rely on their exact sums and counts. The functions pass
 * results on through the files they leave. Paths are in Windows form, except that treeContent
 * takes a host path.
 */
#include "VersionFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/AdsEngine.h"
#include "platform/FileSystem.h"
#include "uFunkcie.h"

namespace dbfix {

using catalogue::DatabaseKind;

namespace {

// The 1.5 name serves 1.4 databases too, as addRecords fills those through it, so this works only
// while both versions name their dictionaries alike.
std::string dictionaryName(DatabaseKind kind) {
    return catalogue::Catalogue::builtIn().version("1.5").dictionary(kind).fileName;
}

// Turns a routine's false result into an exception, so the set-up stops at the first failed step.
// `msg` must stay a reference: callers pass it in the same expression that fills it, and a copy
// could be taken before the routine has run.
void must(bool ok, const std::string& what, const std::string& msg) {
    if (!ok) throw std::runtime_error(what + ": " + msg);
}

// The connections of one database level, old and new.
struct Level {
    // Both dictionaries must exist before a Level is constructed, since it connects at once.
    TAdsConnection oldCon, newCon;
    Level(const std::string& oldDict, const std::string& newDict) {
        oldCon.ConnectPath = oldDict;
        oldCon.Connect();
        newCon.ConnectPath = newDict;
        newCon.Connect();
    }
};

// One transferred table; returns DesRec, as the plan's choices read it.
int transfer(const std::string& dirDef, const std::string& dirNew, TAdsConnection& oldCon, TAdsConnection& newCon,
             const std::string& subO, const std::string& subN, const TLookupConnections& lookup) {
    TAdsTable tabOld, tabNew;
    tabOld.IndexCollationMismatch = icmReindex;
    tabNew.IndexCollationMismatch = icmReindex;
    int src = 0, des = 0;
    std::string msg;
    // Decided by the target name, so cis_fiu, filled from cis_fir, gets "i".
    const std::string ext = subN == "cis_ima" ? "m" : "i";
    must(fReinTable(dirDef, dirNew, oldCon, tabOld, subO, newCon, tabNew, subN, ext, src, des, msg, lookup), subN, msg);
    return des;
}

// Leaves the table as the template has it, which here means without records, whatever the old one
// held. The table and its index file are copied as a pair.
void fromTemplate(const std::string& dirDef, const std::string& dirNew, const std::string& table) {
    std::string msg;
    must(fCopyDefaFile(dirDef, dirNew, table, "", "adt", msg), table, msg);
    must(fCopyDefaFile(dirDef, dirNew, table, "", "adi", msg), table, msg);
}

void createFromTemplate(const std::string& defa, const std::string& dictPath) {
    std::string msg;
    must(fCreateDatabase(defa, dictPath, msg), dictPath, msg);
}

}  // namespace

// The folder must be there before the dictionary and the tables are written into it. Tables come
// out empty, with the fields and indexes the catalogue gives for that version.
void createDatabase(const std::string& version, DatabaseKind kind, const std::string& dirWin) {
    const auto& v = catalogue::Catalogue::builtIn().version(version);
    plat::createDirectories(dirWin);
    ads::createDictionary(dirWin + "\\" + v.dictionary(kind).fileName, v.dictionary(kind).definition,
                          TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    for (const auto* t : v.tablesOf(kind)) ads::createTable(dirWin, t->name, t->fields, t->indexes);
}

// Values go in as text whatever the field's type, so dates are written like 01.01.2016 and amounts
// like 120.00. Fields that a record does not name are left unset.
void addRecords(const std::string& dirWin, DatabaseKind kind, const std::string& table,
                const std::vector<Record>& records) {
    TAdsConnection con;
    con.ConnectPath = dirWin + "\\" + dictionaryName(kind);
    con.Connect();
    TAdsTable tab;
    tab.AdsConnection = &con;
    tab.TableName = table;
    tab.Open();
    for (const auto& record : records) {
        tab.Append();
        for (const auto& [field, value] : record) tab.FieldByName(field).SetAsString(value);
        tab.Post();
    }
    tab.Close();
    con.Disconnect();
}

// Opens and closes its own connection, so the change is finished before a test goes on to compare
// the versions.
void execute(const std::string& dirWin, DatabaseKind kind, const std::string& sql) {
    TAdsConnection con;
    con.ConnectPath = dirWin + "\\" + dictionaryName(kind);
    con.Connect();
    TAdsQuery q(con);
    q.SQL = {sql};
    q.ExecSQL();
    q.Close();
    con.Disconnect();
}

void buildOldVersion(const std::string& d) {
    const std::string org = d + "\\" + kIco, y15 = org + "\\ROK-2015", y16 = org + "\\ROK-2016";
    createDatabase("1.4", DatabaseKind::Common, d + "\\COMMON");
    createDatabase("1.4", DatabaseKind::Organisation, org);
    createDatabase("1.4", DatabaseKind::Year, y15);
    createDatabase("1.4", DatabaseKind::Year, y16);

    addRecords(
        d + "\\COMMON", DatabaseKind::Common, "cis_ban",
        {{{"Ban", "0200"}, {"Naz", "Všeobecná úverová banka"}}, {{"Ban", "0900"}, {"Naz", "Slovenská sporiteľňa"}}});

    const auto O = DatabaseKind::Organisation;
    // These three are read twice by migrate, for cis_fir and for cis_fiu, and only two reach the
    // latter.
    addRecords(org, O, "cis_fir",
               {{{"Ico", "11111111"},
                 {"Icd", "SK2020111111"},
                 {"Dic", "2020111111"},
                 {"Naz", "Domáca s IBAN"},
                 {"bIba", "SK3112000000198742637541"}},
                {{"Ico", "22222222"},
                 {"Icd", "CZ22222222"},
                 {"Naz", "Zahraničná s IBAN"},
                 {"bIba", "CZ6508000000192000145399"}},
                {{"Ico", "33333333"}, {"Naz", "Bez IBAN"}}});
    addRecords(org, O, "cis_ima", {{{"Kod", "1"}, {"Naz", "Obec"}, {"Dcom", "[DCOM]\r\nHost=old\r\n"}}});
    addRecords(org, O, "cis_obd",
               {{{"Rok", "2016"}, {"Obd", "01"}, {"Naz", "Január"}, {"dOd", "01.01.2016"}, {"dDo", "31.01.2016"}}});
    addRecords(org, O, "cis_str", {{{"Str", "1"}, {"Naz", "Stredisko"}}});
    addRecords(org, O, "cis_uct", {{{"Uct", "221"}, {"Naz", "Banka"}}, {{"Uct", "321"}, {"Naz", "Dodávatelia"}}});
    addRecords(org, O, "com_use", {{{"Use", "ADMIN"}, {"Naz", "Správca"}, {"Acc", "old"}}});
    // 1500.50 + 99.99 = 1600.49, the old sum VerifyTest expects.
    addRecords(org, O, "rox_osn",
               {{{"Id", "1"}, {"Rok", "2016"}, {"Sum", "1500.50"}}, {{"Id", "2"}, {"Rok", "2016"}, {"Sum", "99.99"}}});
    addRecords(org, O, "roz_kap", {{{"Kap", "01"}, {"Naz", "Kapitola"}}});
    // In 1.4 this table and cis_kop belong to the organisation, in 1.5 to each year, so migrate
    // reads them here and writes them into 2016.
    addRecords(org, O, "cis_koe",
               {{{"Kod", "K1"}, {"Koe", "1.25"}, {"RezI1", "7"}, {"RezN1", "3.5"}}, {{"Kod", "K2"}, {"Koe", "0.75"}}});
    addRecords(org, O, "cis_kop", {{{"Kod", "P1"}, {"Koe", "2.5"}, {"Uct", "221"}}});

    const auto Y = DatabaseKind::Year;
    // 2015: no books (journals from the templates), no outline (roz_osu from the template).
    addRecords(y15, Y, "uct_osn", {{{"Uct", "221"}, {"PocMd", "100.00"}}});
    // This record and the journal line below must not reach the new version, as 2015 has neither
    // roz_osn nor kni_zoz records.
    addRecords(y15, Y, "roz_osu", {{{"Id", "1"}, {"Por", "1"}, {"Sum", "10.00"}}});
    addRecords(y15, Y, "den_uct",
               {{{"Rok", "2015"}, {"Den", "BA"}, {"Dok", "9"}, {"Dok2", "1"}, {"Md", "221"}, {"Sum", "5"}}});
    addRecords(y15, Y, "cis_dan", {{{"Sad", "20"}, {"Naz", "Základná"}}});

    addRecords(y16, Y, "uct_osn", {{{"Uct", "221"}, {"PocMd", "100.00"}}, {{"Uct", "321"}, {"PocDal", "40.00"}}});
    addRecords(y16, Y, "roz_osn",
               {{{"Id", "1"}, {"Sch", "1000.00"}}, {{"Id", "2"}, {"Sch", "200.00"}, {"Upr", "10.00"}}});
    // Id 9 has no counterpart in roz_osn. The migration leaves out one of these three records, so
    // two remain.
    addRecords(y16, Y, "roz_osu",
               {{{"Id", "1"}, {"Por", "1"}, {"Sum", "10.00"}},
                {{"Id", "2"}, {"Por", "2"}, {"Sum", "20.00"}},
                {{"Id", "9"}, {"Por", "3"}, {"Sum", "90.00"}}});
    addRecords(y16, Y, "kni_zoz", {{{"Kni", "BA"}, {"Naz", "Banka"}, {"Uct", "221"}}});
    // The second and third lines carry 2015 and an empty Rok inside the 2016 database, ahead of
    // the year check that ends migrate. The amounts add up to 158.75; Md 221 in Obd 02 gets 7.25 +
    // 1.00 = 8.25.
    addRecords(y16, Y, "den_uct",
               {{{"Rok", "2016"},
                 {"Den", "BA"},
                 {"Dok", "1"},
                 {"Dok2", "1"},
                 {"Por", "1"},
                 {"Obd", "01"},
                 {"Md", "221"},
                 {"Dal", "321"},
                 {"Sum", "120.00"}},
                {{"Rok", "2015"},
                 {"Den", "BA"},
                 {"Dok", "1"},
                 {"Dok2", "1"},
                 {"Por", "2"},
                 {"Obd", "01"},
                 {"Md", "321"},
                 {"Dal", "221"},
                 {"Sum", "30.50"}},
                {{"Rok", ""},
                 {"Den", "BA"},
                 {"Dok", "2"},
                 {"Dok2", "1"},
                 {"Por", "3"},
                 {"Obd", "02"},
                 {"Md", "221"},
                 {"Dal", "321"},
                 {"Sum", "7.25"}},
                {{"Rok", "2016"},
                 {"Den", "BA"},
                 {"Dok", "3"},
                 {"Dok2", "1"},
                 {"Por", "4"},
                 {"Obd", "02"},
                 {"Md", "221"},
                 {"Dal", "321"},
                 {"Sum", "1.00"}}});
    addRecords(y16, Y, "den_roz",
               {{{"Rok", "2016"},
                 {"Den", "BA"},
                 {"Dok", "1"},
                 {"Dok2", "1"},
                 {"Por", "1"},
                 {"Obd", "01"},
                 {"Id", "1"},
                 {"Sum", "120.00"}},
                {{"Rok", "2015"},
                 {"Den", "BA"},
                 {"Dok", "1"},
                 {"Dok2", "1"},
                 {"Por", "2"},
                 {"Obd", "01"},
                 {"Id", "2"},
                 {"Sum", "30.50"}}});
    // Agrees with the journal: in Obd 01 account 221 has 120.00 in Md from Por 1 and 30.50 in Dal
    // from Por 2.
    addRecords(y16, Y, "den_ucm", {{{"Obd", "01"}, {"Uct", "221"}, {"Md", "120.00"}, {"Dal", "30.50"}}});
    addRecords(y16, Y, "den_rom", {{{"Obd", "01"}, {"Id", "1"}, {"Sum", "120.00"}}});
    // Each Sum equals Zak + Dph of its fak_poh line: 100.00 + 20.00 and 50.00 + 10.00. One
    // transferred record here is enough for fak_poh and fak_roz to be transferred too.
    addRecords(y16, Y, "fak_evi",
               {{{"Fak", "FaP"}, {"Dok", "1"}, {"Ico", "22222222"}, {"Sum", "120.00"}, {"Dph", "20.00"}},
                {{"Fak", "FaV"}, {"Dok", "2"}, {"Ico", "33333333"}, {"Sum", "60.00"}, {"Dph", "10.00"}}});
    addRecords(y16, Y, "fak_poh",
               {{{"Fak", "FaP"},
                 {"Dok", "1"},
                 {"Por", "1"},
                 {"Zak", "100.00"},
                 {"dSad", "20"},
                 {"Dph", "20.00"},
                 {"Vyk1", "A1"}},
                {{"Fak", "FaV"},
                 {"Dok", "2"},
                 {"Por", "1"},
                 {"Zak", "50.00"},
                 {"dSad", "20"},
                 {"Dph", "10.00"},
                 {"Vyk1", "A1"}}});
    addRecords(y16, Y, "fak_roz", {{{"Fak", "FaP"}, {"Dok", "1"}, {"Por", "1"}, {"Id", "1"}, {"Sum", "120.00"}}});
    // No cash book entries: pok_poh comes from the template though the old one has a line.
    addRecords(y16, Y, "pok_poh", {{{"Pok", "P1"}, {"Dok", "1"}, {"Por", "1"}, {"Sum", "5.00"}}});
    addRecords(y16, Y, "roz_pro", {{{"Prg", "1"}, {"Naz", "Program"}, {"Sum", "300.00"}}});
    addRecords(y16, Y, "cis_dan", {{{"Sad", "20"}, {"Naz", "Základná"}}, {{"Sad", "10"}, {"Naz", "Znížená"}}});
}

// One year template serves every year. No records are added, so a table copied from here has none.
void buildTemplates(const std::string& defa) {
    createDatabase("1.5", DatabaseKind::Common, defa + "\\COMMON");
    createDatabase("1.5", DatabaseKind::Organisation, defa + "\\ICO");
    createDatabase("1.5", DatabaseKind::Year, defa + "\\ICO\\ROK");
}

void migrate(const std::string& oldDir, const std::string& newDir, const std::string& defa) {
    // Holds pointers to connections inside the Level objects below, so each is set before the
    // transfers of its level and must not be used after that object is gone.
    TLookupConnections lookup;
    {
        // The dictionary is made first because Level connects to it. The enclosing block ends the
        // life of the common connections before the next level starts.
        createFromTemplate(defa, newDir + "\\COMMON\\uccom.add");
        Level c(oldDir + "\\COMMON\\uccom.add", newDir + "\\COMMON\\uccom.add");
        transfer(defa + "\\COMMON", newDir + "\\COMMON", c.oldCon, c.newCon, "cis_ban", "cis_ban", lookup);
    }
    const std::string orgOld = oldDir + "\\" + kIco, orgNew = newDir + "\\" + kIco, defIco = defa + "\\ICO";
    createFromTemplate(defa, orgNew + "\\ucico.add");
    Level o(orgOld + "\\ucico.add", orgNew + "\\ucico.add");
    lookup.ConIcoOld = &o.oldCon;
    transfer(defIco, orgNew, o.oldCon, o.newCon, "cis_fir", "cis_fir", lookup);
    transfer(defIco, orgNew, o.oldCon, o.newCon, "cis_fir", "cis_fiu", lookup);
    for (const char* t : {"cis_ima", "cis_obd", "cis_str", "cis_uct", "com_use", "rox_osn", "roz_kap"})
        transfer(defIco, orgNew, o.oldCon, o.newCon, t, t, lookup);

    for (int year : {2015, 2016}) {
        const std::string rok = "\\ROK-" + std::to_string(year), yNew = orgNew + rok, defRok = defa + "\\ICO\\ROK";
        createFromTemplate(defa, yNew + "\\ucicorok.add");
        Level y(orgOld + rok + "\\ucicorok.add", yNew + "\\ucicorok.add");
        lookup.ConRokOld = &y.oldCon;
        // Does the transfer and returns the new table's count, so a call inside a condition below
        // is work as well as a test.
        const auto extra = [&](const char* t) { return transfer(defRok, yNew, y.oldCon, y.newCon, t, t, lookup); };
        const auto defaOr = [&](bool transferIt, const char* t) {
            return transferIt ? extra(t) : (fromTemplate(defRok, yNew, t), 0);
        };
        extra("uct_osn");
        // roz_osn has to be transferred before the choice: 2016 has two records there, so roz_osu
        // is transferred; 2015 has none, so it comes from the template.
        defaOr(extra("roz_osn") >= 1, "roz_osu");
        if (extra("kni_zoz") >= 1) {
            for (const char* t : {"den_uct", "den_roz", "den_ucm", "den_rom"}) extra(t);
            const bool invoices = extra("fak_evi") >= 1;
            defaOr(invoices, "fak_poh");
            defaOr(invoices, "fak_roz");
            defaOr(extra("pok_evi") >= 1, "pok_poh");
        } else {
            // The same nine tables as in the other branch, so each year ends up with the full set
            // either way.
            for (const char* t :
                 {"den_uct", "den_roz", "den_ucm", "den_rom", "fak_evi", "fak_poh", "fak_roz", "pok_evi", "pok_poh"})
                fromTemplate(defRok, yNew, t);
        }
        extra("roz_pro");
        extra("cis_dan");
        if (year >= 2016) {
            // The source is the organisation's old database, the target the year's new one.
            // cis_kop follows the count of cis_koe, not its own.
            const int koe = transfer(defRok, yNew, o.oldCon, y.newCon, "cis_koe", "cis_koe", lookup);
            if (koe >= 1) transfer(defRok, yNew, o.oldCon, y.newCon, "cis_kop", "cis_kop", lookup);
            else fromTemplate(defRok, yNew, "cis_kop");
        } else {
            fromTemplate(defRok, yNew, "cis_koe");
            fromTemplate(defRok, yNew, "cis_kop");
        }
        int found = 0, repaired = 0;
        std::string msg;
        // Runs after the journals are in place. Its counts are not looked at; only a failure stops
        // the migration.
        must(fCheckDenRok(y.newCon, std::to_string(year), found, msg, repaired), "year maintenance", msg);
        // `y` is destroyed at the end of this pass, so the pointer to its connection is cleared
        // first.
        lookup.ConRokOld = nullptr;
    }
}

std::vector<std::pair<std::string, std::string>> treeContent(const std::string& hostDir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(hostDir)) {
        const std::string rel = std::filesystem::relative(e.path(), hostDir).string();
        if (e.is_directory()) {
            // The slash sets a folder apart from an empty file and lets empty folders count in the
            // comparison.
            out.emplace_back(rel + "/", "");
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out.emplace_back(rel, bytes.str());
    }
    // Directory iteration has no defined order; without sorting, two snapshots of the same tree
    // could differ.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace dbfix
