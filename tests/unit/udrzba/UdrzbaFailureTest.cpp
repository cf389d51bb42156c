// The journal maintenance when the engine refuses: messages by function and cause, the walk
// that stops at the first failure, and the group that stays untouched in both journals.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "YearDb.h"
#include "kit/TestDir.h"
#include "uFunkcie.h"

namespace {

using udrzba::Row;

// True when the text is "Chyba č." + a positive decimal code + rest + something more.
bool isNumberedError(const std::string& msg, const std::string& rest) {
    const std::string head = "Chyba č.";
    if (msg.rfind(head, 0) != 0) return false;
    std::size_t i = head.size();
    while (i < msg.size() && std::isdigit(static_cast<unsigned char>(msg[i]))) ++i;
    if (i == head.size() || msg[head.size()] == '0') return false;
    return msg.compare(i, rest.size(), rest) == 0 && msg.size() > i + rest.size();
}

class Udrzba : public ::testing::Test {
protected:
    void connect() {
        con.ConnectPath = udrzba::yearDbPath();
        con.Connect();
    }
    testkit::TestDir dir;
    TAdsConnection con;
};

// den_roz refuses the second group's move through a unique index on (Rok, Dok): den_uct must
// be rolled back for that group, the group after it is not tried, the group before it stays moved.
TEST_F(Udrzba, RefusedRepairStopsTheWalk) {
    const std::vector<Row> uct = {{"2014", "AA", "1", 1, 1}, {"2015", "BA", "7", 1, 2}, {"2015", "BC", "3", 1, 3}};
    const std::vector<Row> roz = {{"2016", "BB", "7", 1, 4}, {"2015", "BA", "7", 1, 5}};
    udrzba::createYearDb(uct, roz, {true, {"Rok", "Dok"}});
    connect();

    int found = 0, repaired = 0;
    std::string msg;
    EXPECT_FALSE(fCheckDenRok(con, "2016", found, msg, repaired));
    EXPECT_TRUE(isNumberedError(msg, " pri oprave položiek v denníkoch! ") ||
                msg.rfind("Chyba indexov pri oprave položiek v denníkoch! ", 0) == 0)
        << msg;
    EXPECT_EQ(found, 3);     // the moved group and the refused one
    EXPECT_EQ(repaired, 1);  // only the moved group
    EXPECT_EQ(udrzba::readJournal(con, "den_uct"),
              (std::vector<Row>{{"2016", "AA", "1", 1, 1}, {"2015", "BA", "7", 1, 2}, {"2015", "BC", "3", 1, 3}}));
    EXPECT_EQ(udrzba::readJournal(con, "den_roz"), roz);
}

// A journal whose indexes were built under another collation: the statement fails with 5175.
TEST_F(Udrzba, IndexOfAnotherCollation) {
    udrzba::createYearDb({{"2015", "BA", "1", 1, 1}}, {});
    ads::stampCollationIdentity(udrzba::tablePath("den_uct"), "cs_CZ 1.0");
    connect();

    int found = -1, repaired = -1;
    std::string msg;
    EXPECT_FALSE(fCheckDenRok(con, "2016", found, msg, repaired));
    const std::string head = "Chyba indexov pri kontrole položky Rok!!! ";
    EXPECT_EQ(msg.rfind(head, 0), 0u) << msg;
    EXPECT_GT(msg.size(), head.size()) << "the engine's message follows";
    EXPECT_EQ(found, 0);
    EXPECT_EQ(repaired, 0);
}

// A dictionary without the view: every statement over it fails with a numbered error.
TEST_F(Udrzba, MissingViewGivesNumberedErrors) {
    udrzba::createYearDb({{"2015", "BA", "1", 1, 1}}, {}, {false, {}});
    connect();

    int found = -1, repaired = -1;
    std::string msg;
    EXPECT_FALSE(fCheckDenRok(con, "2016", found, msg, repaired));
    EXPECT_TRUE(isNumberedError(msg, " pri kontrole položky Rok!!! ")) << msg;
    EXPECT_EQ(found, 0);

    EXPECT_EQ(fDenDokCount(con, "2016", "BA", "1", 1, msg), -1);
    EXPECT_TRUE(isNumberedError(msg, " pri kontrole duplikácie! ")) << msg;
}

TEST_F(Udrzba, DenDokCountCountsBothJournals) {
    udrzba::createYearDb({{"2016", "BA", "1", 3, 1}, {"2016", "BA", "1", 3, 2}, {"2015", "BA", "1", 3, 3}},
                         {{"2016", "BA", "1", 3, 4}, {"2016", "BA", "1", 4, 5}, {"", "BA", "1", 3, 6}});
    connect();
    const struct {
        const char *rok, *den, *dok;
        int dok2, count;
    } cases[] = {
        {"2016", "BA", "1", 3, 3},          {"2016", "BA", "1", 4, 1}, {"2016", "BA", "1", 5, 0},
        {"2015", "BA", "1", 3, 1},          {"", "BA", "1", 3, 1},     {"2016", "BA", "2", 3, 0},
        {"2016", "BA ", "1", 3, 3},  // trailing blanks do not matter in fixed-width text
        {"2016", "' OR 1=1 --", "1", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rok) + "/" + c.den + "/" + c.dok + "/" + std::to_string(c.dok2));
        std::string msg = "stale";
        EXPECT_EQ(fDenDokCount(con, c.rok, c.den, c.dok, c.dok2, msg), c.count);
        EXPECT_EQ(msg, "");
    }
}

TEST_F(Udrzba, FixDenRokMovesOneGroupInBothJournals) {
    udrzba::createYearDb({{"2015", "BA", "1", 3, 1}, {"2015", "BA", "1", 4, 2}},
                         {{"2015", "BA", "1", 3, 3}, {"2015", "BB", "1", 3, 4}});
    connect();
    std::string msg = "stale";
    EXPECT_TRUE(fFixDenRok(con, "2016", "2015", "BA", "1", 3, 8, msg));
    EXPECT_EQ(msg, "");
    EXPECT_EQ(udrzba::readJournal(con, "den_uct"),
              (std::vector<Row>{{"2016", "BA", "1", 8, 1}, {"2015", "BA", "1", 4, 2}}));
    EXPECT_EQ(udrzba::readJournal(con, "den_roz"),
              (std::vector<Row>{{"2016", "BA", "1", 8, 3}, {"2015", "BB", "1", 3, 4}}));
}

TEST_F(Udrzba, FixDenRokRefusedLeavesBothJournals) {
    const std::vector<Row> uct = {{"2015", "BA", "7", 1, 1}};
    const std::vector<Row> roz = {{"2016", "BB", "7", 1, 2}, {"2015", "BA", "7", 1, 3}};
    udrzba::createYearDb(uct, roz, {true, {"Rok", "Dok"}});
    connect();
    std::string msg;
    EXPECT_FALSE(fFixDenRok(con, "2016", "2015", "BA", "7", 1, 1, msg));
    EXPECT_TRUE(isNumberedError(msg, " pri oprave položiek v denníkoch! ")) << msg;
    EXPECT_EQ(udrzba::readJournal(con, "den_uct"), uct);
    EXPECT_EQ(udrzba::readJournal(con, "den_roz"), roz);
}

}  // namespace
