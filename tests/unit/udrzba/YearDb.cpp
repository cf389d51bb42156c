/*
 * Builds year databases on disk for the maintenance tests and reads their journals back as plain
 * rows. Both creators make the directory, then the dictionary, then the two tables with their
 * indexes, and finally insert the rows over a connection of their own, which they close before
 * returning. One uses a small structure defined here, the other takes its structure from the
 * catalogue; they differ in the field that holds Poz, so the same field name must be given to
 * readJournal. Rows go in and come out in record order, which lets a test compare whole journals.
 */
#include "YearDb.h"

#include <stdexcept>

#include "Catalogue.h"
#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace udrzba {

namespace {

// The key index and the unique indexes chosen by the tests refer to these names.
const std::vector<TAdsFieldDef> kJournalFields = {
    {"Rok", TFieldType::ftString, 4, 0},   {"Den", TFieldType::ftString, 4, 0},  {"Dok", TFieldType::ftString, 10, 0},
    {"Dok2", TFieldType::ftInteger, 0, 0}, {"Poz", TFieldType::ftInteger, 0, 0},
};

// Inserts the rows in the given order through the table component, with Poz stored in idField.
void fill(TAdsConnection& con, const std::string& table, const std::vector<Row>& rows,
          const std::string& idField = "Poz") {
    TAdsTable tab;
    tab.AdsConnection = &con;
    tab.TableName = table;
    tab.Open();
    for (const Row& r : rows) {
        tab.Append();
        // An unset Rok is not assigned at all and stays null, whereas an empty string is written
        // as a value; the tests need both forms.
        if (r.Rok) tab.FieldByName("Rok").SetAsString(*r.Rok);
        tab.FieldByName("Den").SetAsString(r.Den);
        tab.FieldByName("Dok").SetAsString(r.Dok);
        tab.FieldByName("Dok2").SetAsInteger(r.Dok2);
        tab.FieldByName(idField).SetAsInteger(r.Poz);
        tab.Post();
    }
    tab.Close();
}

}  // namespace

std::string yearDbPath() { return "C:\\ROK\\ucicorok.add"; }
std::string tablePath(const std::string& table) { return "C:\\ROK\\" + table + ".adt"; }

void createYearDb(const std::vector<Row>& uct, const std::vector<Row>& roz, const YearDbOptions& options) {
    plat::createDirectories("C:\\ROK");
    ads::DictionaryDef def;
    if (options.withView)
        def.views.push_back({"wDen_UR",
                             "SELECT Rok,Den,Dok,Dok2 FROM den_uct UNION ALL "
                             "SELECT Rok,Den,Dok,Dok2 FROM den_roz"});
    ads::createDictionary(yearDbPath(), def, TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    // The journals' own key index, as the templates have it, so that the statements run over it.
    const TAdsIndexDef dokIndex = {"DOK", {"Rok", "Den", "Dok", "Dok2", "Poz"}, false};
    ads::createTable("C:\\ROK", "den_uct", kJournalFields, {dokIndex});
    std::vector<TAdsIndexDef> rozIndexes = {dokIndex};
    // The index exists before the rows are inserted, so the given den_roz rows must satisfy it
    // themselves: 2016/7 and 2015/7 fit under Rok and Dok until the second is moved to 2016.
    if (!options.rozUniqueKey.empty()) rozIndexes.push_back({"Jedinecny", options.rozUniqueKey, true});
    ads::createTable("C:\\ROK", "den_roz", kJournalFields, rozIndexes);

    TAdsConnection con;
    con.ConnectPath = yearDbPath();
    con.Connect();
    fill(con, "den_uct", uct);
    fill(con, "den_roz", roz);
    con.Disconnect();
}

void createCatalogueYearDb(const std::vector<Row>& uct, const std::vector<Row>& roz) {
    const auto& version = catalogue::Catalogue::builtIn().version("1.5");
    plat::createDirectories("C:\\ROK");
    ads::createDictionary(yearDbPath(), version.dictionary(catalogue::DatabaseKind::Year).definition,
                          TAdsSettings::DefaultUsername(), TAdsSettings::DefaultPassword());
    for (const char* name : {"den_uct", "den_roz"}) {
        const catalogue::TableDef* def = version.findTable(name);
        // Stops with the table's name, as def is dereferenced in the next step.
        if (!def) throw std::runtime_error(std::string("the catalogue lacks ") + name);
        ads::createTable("C:\\ROK", def->name, def->fields, def->indexes);
    }
    TAdsConnection con;
    con.ConnectPath = yearDbPath();
    con.Connect();
    fill(con, "den_uct", uct, "Por");
    fill(con, "den_roz", roz, "Por");
    con.Disconnect();
}

// Opens the table anew over the caller's connection, so it shows what is stored after the
// maintenance.
std::vector<Row> readJournal(TAdsConnection& con, const std::string& table, const std::string& idField) {
    TAdsTable tab;
    tab.AdsConnection = &con;
    tab.TableName = table;
    tab.Open();
    std::vector<Row> rows;
    for (tab.First(); !tab.Eof(); tab.Next()) {
        Row r;
        // The null check keeps a null year apart from an empty one; trimming removes the padding
        // of fixed-width text, so "BA" compares equal to what was inserted.
        if (!tab.FieldByName("Rok").IsNull()) r.Rok = plat::trimSpacesRight(tab.FieldByName("Rok").AsString());
        r.Den = plat::trimSpacesRight(tab.FieldByName("Den").AsString());
        r.Dok = plat::trimSpacesRight(tab.FieldByName("Dok").AsString());
        r.Dok2 = static_cast<int>(tab.FieldByName("Dok2").AsInteger());
        r.Poz = static_cast<int>(tab.FieldByName(idField).AsInteger());
        rows.push_back(r);
    }
    tab.Close();
    return rows;
}

// Two unset years are equal, but an unset year differs from an empty one. Poz is compared too, so
// rows that swapped their keys are noticed.
bool operator==(const Row& a, const Row& b) {
    return a.Rok == b.Rok && a.Den == b.Den && a.Dok == b.Dok && a.Dok2 == b.Dok2 && a.Poz == b.Poz;
}

// Quotes only a year that is set, so null and '' look different in a failure, for example
// {'2016',BA,1,2,#3} and {null,BA,1,2,#3}.
std::string toString(const Row& r) {
    return "{" + (r.Rok ? "'" + *r.Rok + "'" : std::string("null")) + "," + r.Den + "," + r.Dok + "," +
           std::to_string(r.Dok2) + ",#" + std::to_string(r.Poz) + "}";
}

}  // namespace udrzba
