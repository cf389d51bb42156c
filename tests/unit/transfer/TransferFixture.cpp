/*
 * Builds small real databases in a test directory and gives tests helpers to put records in and
 * read them back. The constructor creates the dictionaries first and then opens connections to
 * them; the template directory gets a dictionary but no lasting connection. A test makes its
 * tables, fills them, runs the transfer and reads the result through a connection. The helpers
 * work on a local table and close it before they return, which leaves tabOld and tabNew to the
 * transfer.
 */
#include "TransferFixture.h"

#include <filesystem>

namespace transfer_test {

namespace {

void makeDictionary(const testkit::TestDir& dir, const std::string& rel, const std::string& file,
                    const ads::DictionaryDef& def = {}) {
    std::filesystem::create_directories(dir.host(rel));
    ads::createDictionary(dir.win(rel + "/" + file), def, TAdsSettings::DefaultUsername(),
                          TAdsSettings::DefaultPassword());
}

void connect(TAdsConnection& con, const std::string& path) {
    con.ConnectPath = path;
    con.Connect();
}

}  // namespace

TransferFixture::TransferFixture(const std::string& newIco) : newRel("NEW/" + newIco) {
    ads::DictionaryDef year;
    year.links.push_back({"LinkIco", "..\\ucico.add"});
    makeDictionary(dir, "OLD", "ucico.add");
    makeDictionary(dir, "OLD/ROK", "ucicorok.add", year);
    makeDictionary(dir, newRel, "ucico.add");
    makeDictionary(dir, "DEFA", "ucico.add");
    connect(conIcoOld, dir.win("OLD/ucico.add"));
    connect(conRokOld, dir.win("OLD/ROK/ucicorok.add"));
    connect(conNew, dir.win(newRel + "/ucico.add"));
    tabOld.IndexCollationMismatch = icmReindex;
    tabNew.IndexCollationMismatch = icmReindex;
}

TransferFixture::~TransferFixture() {
    // Tables are closed before the connections they run on.
    tabOld.Close();
    tabNew.Close();
    conIcoOld.Disconnect();
    conRokOld.Disconnect();
    conNew.Disconnect();
}

void TransferFixture::makeTable(const std::string& dirRel, const std::string& name,
                                const std::vector<TAdsFieldDef>& fields, bool withIndex) {
    std::filesystem::create_directories(dir.host(dirRel));
    std::vector<TAdsIndexDef> indexes;
    // The index depends on withIndex alone, so a caller with a memo field passes false itself.
    // With an index, fields must not be empty, since front() supplies the key.
    if (withIndex) indexes.push_back({"KEY", {fields.front().name}, false});
    ads::createTable(dir.win(dirRel), name, fields, indexes);
}

void TransferFixture::fill(TAdsConnection& con, const std::string& name, const std::vector<Row>& rows) {
    TAdsTable table;
    table.AdsConnection = &con;
    table.TableName = name;
    table.Open();
    for (const Row& row : rows) {
        table.Append();
        // Values go in by position; a row shorter than the table leaves its last fields unset.
        for (std::size_t i = 0; i < row.size(); ++i) table.Fields(static_cast<int>(i)).SetAsVariant(row[i]);
        table.Post();
    }
    table.Close();
}

void TransferFixture::fillTemplate(const std::string& name, const std::vector<Row>& rows) {
    TAdsConnection conDefa;
    connect(conDefa, dir.win("DEFA/ucico.add"));
    fill(conDefa, name, rows);
    conDefa.Disconnect();
}

std::vector<Row> TransferFixture::read(TAdsConnection& con, const std::string& name) {
    TAdsTable table;
    table.AdsConnection = &con;
    table.TableName = name;
    table.Open();
    std::vector<Row> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        Row row;
        for (int i = 0; i < table.FieldCount(); ++i) row.push_back(table.Fields(i).AsVariant());
        rows.push_back(row);
    }
    table.Close();
    return rows;
}

std::vector<std::string> TransferFixture::readText(TAdsConnection& con, const std::string& name,
                                                   const std::string& field) {
    TAdsTable table;
    table.AdsConnection = &con;
    table.TableName = name;
    table.Open();
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next()) {
        std::string text = table.FieldByName(field).AsString();
        // "S1" filled to six has its last non-blank at 1, so erase(2) leaves "S1". For an
        // all-blank text npos + 1 wraps to 0 and everything is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        values.push_back(text);
    }
    table.Close();
    return values;
}

bool TransferFixture::transfer(TAdsConnection& from, const std::string& subO, const std::string& subN,
                               const std::string& ext) {
    const bool ok = fReinTable(dir.win("DEFA"), conNew.DatabaseDirectory(), from, tabOld, subO, conNew, tabNew, subN,
                               ext, srcRec, desRec, msg, lookup);
    // Success and an empty message must go together, and both tables must be closed on failure
    // too. EXPECT lets the test go on and check srcRec, desRec and msg.
    EXPECT_EQ(ok, msg.empty()) << msg;
    EXPECT_FALSE(tabOld.Active()) << "old table left open";
    EXPECT_FALSE(tabNew.Active()) << "new table left open";
    return ok;
}

}  // namespace transfer_test
