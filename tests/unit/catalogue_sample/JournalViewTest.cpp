// The view wDen_UR of the year dictionary answers the statements of the year maintenance on a
// sample: groups of another or an empty year come back with their counts, and the duplicate
// count sees both journals.
#include "SampleFixture.h"
#include "uFunkcie_UdrzbaSql.h"

namespace sampletest {
namespace {

class JournalView : public SampleTest {
protected:
    void SetUp() override {
        sample::SampleOptions o;
        o.organisations = 1;
        o.firstYear = 2015;
        o.lastYear = 2016;
        build(o);
        con = connect(yearDir(0, 2016) + "\\ucicorok.add");
    }
    void TearDown() override { con->Disconnect(); }
    std::unique_ptr<TAdsConnection> con;
};

TEST_F(JournalView, MisplacedGroupsComeBackWithTheirCounts) {
    const auto rows = queryRows(*con, cCheckDenRokSql, {{"ARok", "2016"}});
    // Rok, Den, Dok, Dok2, UctPoc, RozPoc, UctPocNex, RozPocNex
    const std::vector<TextRow> expected = {
        {"", "INT", "I-9002", "1", "2", "1", "0", "0"},   // empty year, both journals
        {"", "POK1", "P-9005", "1", "1", "0", "1", "0"},  // empty year, key held by the year
        {"2015", "BAN1", "B1-9003", "3", "2", "1", "1", "0"}, {"2015", "INT", "I-9001", "1", "2", "0", "0", "0"},
        {"2017", "FAP", "FP-9004", "1", "1", "0", "0", "1"},  // key held in the budget journal
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(JournalView, DuplicateCountSeesEveryRowOfAKey) {
    struct Case {
        const char* den;
        const char* dok;
        long long dok2;
        const char* count;
    };
    const Case cases[] = {
        {"BAN1", "B1-9003", 3, "1"}, {"BAN1", "B1-9003", 4, "1"}, {"BAN1", "B1-9003", 5, "0"},
        {"FAP", "FP-9004", 1, "1"},  {"FAP", "FP-9004", 2, "0"},
    };
    for (const auto& c : cases) {
        const auto rows = queryRows(
            *con,
            {" SELECT Count(*) AS \"RecCount\" FROM wDen_UR WHERE Rok=:Rok AND Den=:Den AND Dok=:Dok AND Dok2=:Dok2"},
            {{"Rok", "2016"}, {"Den", c.den}, {"Dok", c.dok}}, {{"Dok2", c.dok2}});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], c.count) << c.den << " " << c.dok << " " << c.dok2;
    }
}

TEST_F(JournalView, ListsEveryRowOfBothJournals) {
    EXPECT_EQ(count(*con, "SELECT Count(*) FROM wDen_UR"),
              count(*con, "SELECT Count(*) FROM den_uct") + count(*con, "SELECT Count(*) FROM den_roz"));
}

}  // namespace
}  // namespace sampletest

namespace sampletest {
namespace {

// Moving the colliding groups of the sample to the free Dok2 leaves no misplaced group of
// them and puts their rows of both journals under the new key.
TEST_F(JournalView, RepairScriptMovesTheSampleGroupsInBothJournals) {
    struct Move {
        const char* oRok;
        const char* den;
        const char* dok;
        long long oDok2, nDok2;
        const char* rowsAfter;  // rows under the new key in wDen_UR
    };
    const Move moves[] = {
        {"2015", "BAN1", "B1-9003", 3, 5, "3"},
        {"", "INT", "I-9002", 1, 1, "3"},  // the empty year, matched as the empty text
    };
    for (const auto& m : moves) {
        TAdsQuery q(*con);
        q.SQL = cFixDenRokSql;
        q.ParamByName("nRok").SetAsString("2016");
        q.ParamByName("oRok").SetAsString(m.oRok);
        q.ParamByName("Den").SetAsString(m.den);
        q.ParamByName("Dok").SetAsString(m.dok);
        q.ParamByName("oDok2").SetAsInteger(m.oDok2);
        q.ParamByName("nDok2").SetAsInteger(m.nDok2);
        q.ExecSQL();
        const auto rows = queryRows(
            *con,
            {" SELECT Count(*) AS \"RecCount\" FROM wDen_UR WHERE Rok=:Rok AND Den=:Den AND Dok=:Dok AND Dok2=:Dok2"},
            {{"Rok", "2016"}, {"Den", m.den}, {"Dok", m.dok}}, {{"Dok2", m.nDok2}});
        EXPECT_EQ(rows.at(0).at(0), m.rowsAfter) << m.dok;
    }
    const auto left = queryRows(*con, cCheckDenRokSql, {{"ARok", "2016"}});
    for (const auto& row : left) {
        EXPECT_NE(row.at(2), "B1-9003");
        EXPECT_NE(row.at(2), "I-9002");
    }
    EXPECT_EQ(left.size(), 3u);
}

}  // namespace
}  // namespace sampletest
