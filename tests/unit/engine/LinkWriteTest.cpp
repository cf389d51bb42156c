// Below the data root the engine writes nothing through a link: a table whose folder or file is
// a link is read, but appending, emptying, rebuilding its indexes and statements that insert,
// update or delete are refused, naming the link, and its files stay as they were.
#include <filesystem>
#include <functional>

#include "EngineFixture.h"
#include "platform/FaultInjection.h"
#include "platform/NoFollow.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

enum class Layout { NoLink, FolderIsALink, TableFileIsALink };

struct LinkWriteCase {
    const char* name;
    Layout layout;
    std::function<void(TAdsTable&)> write;
};

void PrintTo(const LinkWriteCase& c, std::ostream* os) { *os << c.name; }

void post(TAdsTable& t) {
    t.Append();
    t.FieldByName("Kod").SetAsString("9");
    t.Post();
}
void empty(TAdsTable& t) { t.EmptyTable(); }
void reindex(TAdsTable& t) { t.AdsReindex(); }
// Statements of the connection's query, on the same table.
std::function<void(TAdsTable&)> statement(const char* sql) {
    return [sql](TAdsTable& t) {
        TAdsQuery q(*t.AdsConnection);
        q.SQL = {sql};
        q.ExecSQL();
    };
}
const auto sqlInsert = statement("INSERT INTO cis_x (Kod) VALUES ('8')");
const auto sqlUpdate = statement("UPDATE cis_x SET Kod = '7'");
const auto sqlDelete = statement("DELETE FROM cis_x");

class LinkWrite : public EngineTest, public ::testing::WithParamInterface<LinkWriteCase> {
protected:
    void TearDown() override { plat::setDataRoot(""); }

    // The table's files live in OUT, outside the data root DATA; DATA/DB reaches them as the
    // layout says.
    std::string prepare(Layout layout) {
        const std::string real = layout == Layout::FolderIsALink ? "OUT" : "DATA/DB";
        const std::string realAdd = makeDictionary(real, "ucico");
        fs::create_directories(dir.host("OUT"));
        const std::string tableDir = layout == Layout::TableFileIsALink ? "OUT" : real;
        ads::createTable(dir.win(tableDir), "cis_x", {chr("Kod", 4)}, {{"KOD", {"Kod"}, false}});
        if (layout == Layout::TableFileIsALink) {
            fs::create_symlink(dir.host("OUT/cis_x.adt"), dir.host("DATA/DB/cis_x.adt"));
            fs::create_symlink(dir.host("OUT/cis_x.adi"), dir.host("DATA/DB/cis_x.adi"));
        }
        {
            // One record, so that emptying has something to delete (no data root yet).
            auto con = connect(realAdd);
            TAdsTable t;
            t.AdsConnection = con.get();
            t.TableName = "cis_x";
            t.Open();
            post(t);
            t.Close();
        }
        if (layout == Layout::FolderIsALink) {
            fs::create_directories(dir.host("DATA"));
            fs::create_directory_symlink(dir.host("OUT"), dir.host("DATA/DB"));
        }
        plat::setDataRoot(dir.win("DATA"));
        return dir.win("DATA/DB") + "\\ucico.add";
    }
};

TEST_P(LinkWrite, IsRefusedThroughALinkAndDoneWithout) {
    const LinkWriteCase& c = GetParam();
    const std::string add = prepare(c.layout);
    const std::string before = dir.readFile("DATA/DB/cis_x.adt") + dir.readFile("DATA/DB/cis_x.adi");
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_x";
    t.Open();
    if (c.layout == Layout::NoLink) {
        EXPECT_NO_THROW(c.write(t));
        t.Close();
        con->Disconnect();
        return;
    }
    auto e = expectDbError([&] { c.write(t); });
    EXPECT_EQ(e.ACEErrorCode, adscode::WriteFailed) << e.what();
    const std::string link = c.layout == Layout::FolderIsALink ? dir.win("DATA/DB") : dir.win("DATA/DB/cis_x.adt");
    EXPECT_NE(std::string(e.what()).find("symbolický odkaz " + link), std::string::npos) << e.what();
    t.Close();
    con->Disconnect();
    EXPECT_EQ(dir.readFile("DATA/DB/cis_x.adt") + dir.readFile("DATA/DB/cis_x.adi"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, LinkWrite,
    ::testing::Values(LinkWriteCase{"PostWithoutLink", Layout::NoLink, post},
                      LinkWriteCase{"EmptyTableWithoutLink", Layout::NoLink, empty},
                      LinkWriteCase{"ReindexWithoutLink", Layout::NoLink, reindex},
                      LinkWriteCase{"PostThroughFolderLink", Layout::FolderIsALink, post},
                      LinkWriteCase{"EmptyTableThroughFolderLink", Layout::FolderIsALink, empty},
                      LinkWriteCase{"ReindexThroughFolderLink", Layout::FolderIsALink, reindex},
                      LinkWriteCase{"PostThroughFileLink", Layout::TableFileIsALink, post},
                      LinkWriteCase{"EmptyTableThroughFileLink", Layout::TableFileIsALink, empty},
                      LinkWriteCase{"ReindexThroughFileLink", Layout::TableFileIsALink, reindex},
                      LinkWriteCase{"SqlInsertWithoutLink", Layout::NoLink, sqlInsert},
                      LinkWriteCase{"SqlUpdateWithoutLink", Layout::NoLink, sqlUpdate},
                      LinkWriteCase{"SqlDeleteWithoutLink", Layout::NoLink, sqlDelete},
                      LinkWriteCase{"SqlInsertThroughFolderLink", Layout::FolderIsALink, sqlInsert},
                      LinkWriteCase{"SqlUpdateThroughFolderLink", Layout::FolderIsALink, sqlUpdate},
                      LinkWriteCase{"SqlDeleteThroughFolderLink", Layout::FolderIsALink, sqlDelete},
                      LinkWriteCase{"SqlInsertThroughFileLink", Layout::TableFileIsALink, sqlInsert},
                      LinkWriteCase{"SqlUpdateThroughFileLink", Layout::TableFileIsALink, sqlUpdate},
                      LinkWriteCase{"SqlDeleteThroughFileLink", Layout::TableFileIsALink, sqlDelete}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A table written once keeps its attachment and the answer that no link is on the way; a folder
// swapped for a link afterwards is refused at the next write all the same.
class LinkWriteLater : public EngineTest, public ::testing::WithParamInterface<LinkWriteCase> {
protected:
    void TearDown() override {
        plat::faults::disarm();
        plat::setDataRoot("");
    }
    std::error_code ec_;
};

TEST_P(LinkWriteLater, AFolderSwappedForALinkAfterAWriteIsRefused) {
    const std::string add = makeDictionary("DATA/DB", "ucico");
    ads::createTable(dir.win("DATA/DB"), "cis_x", {chr("Kod", 4)}, {{"KOD", {"Kod"}, false}});
    plat::setDataRoot(dir.win("DATA"));
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_x";
    t.Open();
    EXPECT_NO_THROW(GetParam().write(t));
    t.Close();

    fs::create_directories(dir.host("OUT"));
    fs::rename(dir.host("DATA/DB"), dir.host("OUT/DB"));
    fs::create_directory_symlink(dir.host("OUT/DB"), dir.host("DATA/DB"));
    const std::string before = dir.readFile("OUT/DB/cis_x.adt");
    t.Open();
    auto e = expectDbError([&] { GetParam().write(t); });
    EXPECT_EQ(e.ACEErrorCode, adscode::WriteFailed) << e.what();
    EXPECT_NE(std::string(e.what()).find("symbolický odkaz " + dir.win("DATA/DB")), std::string::npos) << e.what();
    t.Close();
    con->Disconnect();
    EXPECT_EQ(dir.readFile("OUT/DB/cis_x.adt"), before);
}

// The folder swapped for a link to another organisation's folder exactly between the engine's
// own checks and SQLite's open of the journal (the moment a local user races for): the journal
// is never created through the link, and the other folder stays as it was.
TEST_P(LinkWriteLater, AFolderSwappedForALinkJustBeforeTheJournalOpensIsRefused) {
    const std::string add = makeDictionary("DATA/DB", "ucico");
    ads::createTable(dir.win("DATA/DB"), "cis_x", {chr("Kod", 4)}, {{"KOD", {"Kod"}, false}});
    fs::copy(dir.host("DATA/DB"), dir.host("DATA/OLD"), fs::copy_options::recursive);
    const std::string oldBefore = dir.readFile("DATA/OLD/cis_x.adt");
    plat::setDataRoot(dir.win("DATA"));
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_x";
    t.Open();
    plat::faults::armAction({plat::faults::Op::Open, "cis_x.adt-journal", true, 1, 0, false}, [&] {
        fs::rename(dir.host("DATA/DB"), dir.host("DATA/DB.moved"));
        fs::create_directory_symlink(dir.host("DATA/OLD"), dir.host("DATA/DB"));
    });
    bool failed = false;
    try {
        GetParam().write(t);
        t.Close();
    } catch (const EADSDatabaseError&) {
        failed = true;
    }
    const int fired = plat::faults::fired();
    plat::faults::disarm();
    try {
        t.Close();  // the refused write's changes are not saved, and Close may say so again
    } catch (const EADSDatabaseError&) {}
    con->Disconnect();
    EXPECT_EQ(fired, 1) << "the journal was not opened where the race was put";
    EXPECT_TRUE(failed) << "the write went on through the link";
    EXPECT_FALSE(fs::exists(dir.host("DATA/OLD/cis_x.adt-journal"), ec_));
    EXPECT_EQ(dir.readFile("DATA/OLD/cis_x.adt"), oldBefore);
}

INSTANTIATE_TEST_SUITE_P(Writes, LinkWriteLater,
                         ::testing::Values(LinkWriteCase{"Post", Layout::NoLink, post},
                                           LinkWriteCase{"SqlInsert", Layout::NoLink, sqlInsert}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The files a table writes are the ones looked at: a memo file that is a link refuses the
// writes of a table with memo fields; a link by the name of a memo file beside a table without
// memo fields is none of its files, and stays as it is.
class LinkWriteMemo : public EngineTest {
protected:
    void TearDown() override { plat::setDataRoot(""); }
};

TEST_F(LinkWriteMemo, OnlyATableWithMemoFieldsIsRefusedForAMemoFileThatIsALink) {
    const std::string add = makeDictionary("DATA/DB", "ucico");
    ads::createTable(dir.win("DATA/DB"), "cis_plain", {chr("Kod", 4)}, {{"KOD", {"Kod"}, false}});
    ads::createTable(dir.win("DATA/DB"), "cis_memo", {chr("Kod", 4), fld("Pozn", TFieldType::ftMemo)},
                     {{"KOD", {"Kod"}, false}});
    fs::create_directories(dir.host("OUT"));
    fs::rename(dir.host("DATA/DB/cis_memo.adm"), dir.host("OUT/cis_memo.adm"));
    fs::create_symlink(dir.host("OUT/cis_memo.adm"), dir.host("DATA/DB/cis_memo.adm"));
    dir.writeFile("OUT/stray.adm", "not a memo file");
    fs::create_symlink(dir.host("OUT/stray.adm"), dir.host("DATA/DB/cis_plain.adm"));
    plat::setDataRoot(dir.win("DATA"));
    auto con = connect(add);
    const struct {
        const char* table;
        bool refused;
    } cases[] = {{"cis_plain", false}, {"cis_memo", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        TAdsTable t;
        t.AdsConnection = con.get();
        t.TableName = c.table;
        t.Open();
        if (c.refused) {
            auto e = expectDbError([&] { post(t); });
            EXPECT_EQ(e.ACEErrorCode, adscode::WriteFailed) << e.what();
            EXPECT_NE(std::string(e.what()).find("symbolický odkaz " + dir.win("DATA/DB") + "\\" + c.table + ".adm"),
                      std::string::npos)
                << e.what();
        } else {
            EXPECT_NO_THROW(post(t));
            EXPECT_NO_THROW(t.AdsReindex());
        }
        t.Close();
    }
    con->Disconnect();
    EXPECT_EQ(dir.readFile("OUT/stray.adm"), "not a memo file");
}

}  // namespace
