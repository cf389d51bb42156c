// The engine's failures reach the protocol and the dialogs as they are: in Slovak, with the
// paths and names in them; only SQLite's own text after a colon may stay as SQLite gives it.
#include "EngineFixture.h"

using namespace enginetest;

namespace {

// Provokes failures of the engine one after another and checks the text of each message. The test
// walks a table of cases: one function causes the failure, another builds the fragment that must
// appear, and a list of English words must not appear. All cases share the dictionary, table and
// connection made in SetUp, so each keeps its tables and queries local and leaves nothing open for
// the next.
class SlovakMessageTest : public EngineTest {
public:  // for the cases' functions
    using EngineTest::dir;
    std::unique_ptr<TAdsConnection> con;

    void SetUp() override {
        const std::string add = makeDictionary("DB", "ucico");
        ads::createTable(dir.win("DB"), "fak_evi", {chr("Dok", 8), fld("Dat", TFieldType::ftDate)}, {});
        con = connect(add);
    }

    void bind(TAdsTable& t, const std::string& name) {
        t.AdsConnection = con.get();
        t.TableName = name;
    }
};

// Both members are plain function pointers, so the lambdas may not capture and get the fixture as
// an argument instead. The expected text is a function because the paths in it depend on the
// test's folder.
struct FailureCase {
    const char* name;
    void (*fail)(SlovakMessageTest&);
    std::string (*expected)(SlovakMessageTest&);  // a fragment of the message
};

// Words of the engine's former English messages; none of them may reach a person any more.
const char* const kEnglish[] = {"refused",     "does not exist", "cannot", "locked",      "exclusively", "damaged",
                                "not a valid", "Table ",         "File ",  "Dictionary ", "Value ",      "Statement"};

TEST_F(SlovakMessageTest, EngineFailuresAreReportedInSlovakWithTheirPathsAndNames) {
    const FailureCase cases[] = {
        {"InvalidDateIntoADateField",
         [](SlovakMessageTest& f) {
             TAdsTable t;
             f.bind(t, "fak_evi");
             t.Open();
             t.Append();
             // February has no 30th day. The message names this table without .adt, unlike the
             // cases of the missing and the held table.
             t.FieldByName("Dat").SetAsString("30.02.2016");
         },
         [](SlovakMessageTest& f) {
             return "Hodnotu '30.02.2016' pole Dat tabuľky " + f.dir.win("DB\\fak_evi") +
                    " neprijalo: nie je platný dátum";
         }},
        {"MissingTable",
         [](SlovakMessageTest& f) {
             TAdsTable t;
             f.bind(t, "fak_poh");
             t.Open();
         },
         [](SlovakMessageTest& f) { return "Tabuľka " + f.dir.win("DB\\fak_poh.adt") + " neexistuje"; }},
        {"DamagedDictionary",
         [](SlovakMessageTest& f) {
             // Goes into a folder of its own, so the dictionary the shared connection uses is not
             // touched.
             f.dir.writeFile("BAD/uccom.add", "this is no dictionary, only some text long enough to be read");
             TAdsConnection other;
             other.ConnectPath = f.dir.win("BAD\\uccom.add");
             other.Connect();
         },
         [](SlovakMessageTest& f) {
             return "Dátový slovník " + f.dir.win("BAD\\uccom.add") + " je poškodený alebo nie je dátovým slovníkom";
         }},
        {"TableAlreadyOpenedExclusively",
         [](SlovakMessageTest& f) {
             TAdsTable first, second;
             f.bind(first, "fak_evi");
             f.bind(second, "fak_evi");
             // The first table must still be open when the second tries. Both are destroyed as the
             // exception leaves the function, which frees fak_evi again.
             first.Open();
             second.Open();
         },
         [](SlovakMessageTest& f) {
             return "Tabuľku " + f.dir.win("DB\\fak_evi.adt") + " má výhradne otvorenú iný používateľ alebo program";
         }},
        {"SqlSyntaxError",
         [](SlovakMessageTest& f) {
             TAdsQuery q(*f.con);
             // The condition after WHERE is missing. The expected fragment ends at the colon,
             // since what follows is SQLite's own wording.
             q.SQL = {"SELECT Dok FROM fak_evi WHERE"};
             q.Open();
         },
         [](SlovakMessageTest&) { return std::string("Príkaz SQL bol odmietnutý: "); }},
        {"DialectWordOutOfPlace",
         [](SlovakMessageTest& f) {
             TAdsQuery q(*f.con);
             // The quoted 'TOP 1' is data and must be left alone; the bare TOP at the end is the
             // one reported, as it stands outside a SELECT.
             q.SQL = {"UPDATE fak_evi SET Dok = 'TOP 1' WHERE Dok = TOP"};
             q.ExecSQL();
         },
         [](SlovakMessageTest&) {
             return std::string("Nepodporovaný alebo chybný príkaz SQL: TOP mimo príkazu SELECT");
         }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EADSDatabaseError e = expectDbError([&] { c.fail(*this); });
        const std::string message = e.what();
        // An empty message would pass every search for English words, so it is ruled out first.
        ASSERT_FALSE(message.empty());
        EXPECT_NE(message.find(c.expected(*this)), std::string::npos) << message;
        for (const char* english : kEnglish)
            EXPECT_EQ(message.find(english), std::string::npos) << english << " in " << message;
    }
}

}  // namespace
