// The journal maintenance on real year databases: groups of a wrong or empty year are moved to
// the database's year, with the next free Dok2 where the key is taken.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "YearDb.h"
#include "kit/TestDir.h"
#include "uFunkcie.h"

namespace {

using udrzba::Row;

struct RepairCase {
    const char* name;
    std::vector<Row> uct, roz;  // before
    // Both count journal rows, not groups: one group with two rows in den_uct gives 2.
    int found, repaired;
    // Compared in record order, so each moved row is listed at the place it had before, with its
    // Poz unchanged.
    std::vector<Row> uctAfter, rozAfter;  // after the maintenance of 2016
};

// gtest finds this overload by the argument's type, so it must stay in the namespace of
// RepairCase. It makes a failure show the case name instead of a dump of the object's bytes.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class CheckDenRok : public ::testing::TestWithParam<RepairCase> {};

// Builds the journals of the case, runs the maintenance for 2016 and compares the message, the
// counts and both journals, then repeats the run on the result. The second run is what shows that
// a moved group is not picked up again, even where it received a new Dok2.
TEST_P(CheckDenRok, MovesWrongYearsAndCounts) {
    testkit::TestDir dir;
    const auto& c = GetParam();
    udrzba::createYearDb(c.uct, c.roz);
    // Declared after dir and therefore destroyed before it, so the connection does not outlive the
    // test directory object.
    TAdsConnection con;
    con.ConnectPath = udrzba::yearDbPath();
    con.Connect();

    int found = -1, repaired = -1;
    // A successful run must clear the message, so it starts with a text that would otherwise
    // remain.
    std::string msg = "stale";
    EXPECT_TRUE(fCheckDenRok(con, "2016", found, msg, repaired)) << msg;
    EXPECT_EQ(msg, "");
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(repaired, c.repaired);
    EXPECT_EQ(udrzba::readJournal(con, "den_uct"), c.uctAfter);
    EXPECT_EQ(udrzba::readJournal(con, "den_roz"), c.rozAfter);

    // A second run finds nothing left to repair and changes nothing.
    EXPECT_TRUE(fCheckDenRok(con, "2016", found, msg, repaired)) << msg;
    // The variables still hold the counts of the first run, so the zeros must have been written by
    // the second one.
    EXPECT_EQ(found, 0);
    EXPECT_EQ(repaired, 0);
    EXPECT_EQ(udrzba::readJournal(con, "den_uct"), c.uctAfter);
    EXPECT_EQ(udrzba::readJournal(con, "den_roz"), c.rozAfter);
}

// 2016 is the year being maintained and the other three are wrong years; 2017 is among them to
// show that a later year is moved just like an earlier one.
const std::string Y14 = "2014", Y15 = "2015", Y16 = "2016", Y17 = "2017";

// A moved group keeps its Dok2 if that key is free in 2016 in both journals.
// CollisionOnlyInDenRoz: the group has rows only in den_uct, yet 2 is taken in den_roz, so it gets
// 3. EmptyAndNullYear: the null and the empty year form one group, so both rows get 2 rather than
// 2 and 3. Dok2AtTheTopOfTheRange: a taken 99999 becomes 100000, while a taken 100001 stays and
// then shares its key with the row already there; both rows still count as repaired. The case
// names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Journals, CheckDenRok,
    ::testing::Values(RepairCase{"OnlyOwnYear",
                                 {{Y16, "BA", "1", 1, 1}, {Y16, "BA", "2", 1, 2}},
                                 {{Y16, "BA", "1", 1, 3}},
                                 0,
                                 0,
                                 {{Y16, "BA", "1", 1, 1}, {Y16, "BA", "2", 1, 2}},
                                 {{Y16, "BA", "1", 1, 3}}},
                      RepairCase{"EmptyJournals", {}, {}, 0, 0, {}, {}},
                      RepairCase{"WrongYearWithoutCollision",
                                 {{Y15, "BA", "7", 2, 1}, {Y15, "BA", "7", 2, 2}, {Y16, "BA", "1", 2, 3}},
                                 {},
                                 2,
                                 2,
                                 {{Y16, "BA", "7", 2, 1}, {Y16, "BA", "7", 2, 2}, {Y16, "BA", "1", 2, 3}},
                                 {}},
                      // 3 is taken in den_uct and 4 in den_roz: the group gets 5 in both journals.
                      RepairCase{"CollisionTakesNextFreeDok2",
                                 {{Y15, "PO", "15", 3, 1}, {Y15, "PO", "15", 3, 2}, {Y16, "PO", "15", 3, 3}},
                                 {{Y15, "PO", "15", 3, 4}, {Y16, "PO", "15", 4, 5}},
                                 3,
                                 3,
                                 {{Y16, "PO", "15", 5, 1}, {Y16, "PO", "15", 5, 2}, {Y16, "PO", "15", 3, 3}},
                                 {{Y16, "PO", "15", 5, 4}, {Y16, "PO", "15", 4, 5}}},
                      RepairCase{"CollisionOnlyInDenRoz",
                                 {{Y15, "BA", "5", 2, 1}},
                                 {{Y16, "BA", "5", 2, 2}},
                                 1,
                                 1,
                                 {{Y16, "BA", "5", 3, 1}},
                                 {{Y16, "BA", "5", 2, 2}}},
                      // The group moved first takes the key; the next one must not join it.
                      RepairCase{"TwoWrongYearsWithTheSameKey",
                                 {{Y14, "BA", "9", 1, 1}, {Y15, "BA", "9", 1, 2}},
                                 {},
                                 2,
                                 2,
                                 {{Y16, "BA", "9", 1, 1}, {Y16, "BA", "9", 2, 2}},
                                 {}},
                      // Another Den or Dok in 2016 is no collision.
                      RepairCase{"OtherDenOrDokIsNoCollision",
                                 {{Y15, "PO", "15", 3, 1}, {Y16, "PR", "15", 3, 2}, {Y16, "PO", "16", 3, 3}},
                                 {},
                                 1,
                                 1,
                                 {{Y16, "PO", "15", 3, 1}, {Y16, "PR", "15", 3, 2}, {Y16, "PO", "16", 3, 3}},
                                 {}},
                      RepairCase{"SameKeyInBothJournals",
                                 {{Y15, "BA", "9", 1, 1}},
                                 {{Y15, "BA", "9", 1, 2}, {Y15, "BA", "9", 1, 3}},
                                 3,
                                 3,
                                 {{Y16, "BA", "9", 1, 1}},
                                 {{Y16, "BA", "9", 1, 2}, {Y16, "BA", "9", 1, 3}}},
                      RepairCase{"EmptyAndNullYear",
                                 {{"", "BA", "3", 1, 1}, {std::nullopt, "BA", "3", 1, 2}, {Y16, "BA", "3", 1, 3}},
                                 {{std::nullopt, "BB", "4", 2, 4}},
                                 3,
                                 3,
                                 {{Y16, "BA", "3", 2, 1}, {Y16, "BA", "3", 2, 2}, {Y16, "BA", "3", 1, 3}},
                                 {{Y16, "BB", "4", 2, 4}}},
                      RepairCase{"SeveralYearsAndGroups",
                                 {{Y14, "BA", "1", 1, 1},
                                  {Y15, "BA", "1", 1, 2},
                                  {Y17, "BA", "1", 1, 3},
                                  {Y16, "BA", "1", 1, 4},
                                  {Y15, "BB", "2", 1, 5}},
                                 {{Y14, "BA", "1", 1, 6}},
                                 5,
                                 5,
                                 // ORDER BY Rok: 2014 first gets 2, then 2015 gets 3, then 2017 gets 4.
                                 {{Y16, "BA", "1", 2, 1},
                                  {Y16, "BA", "1", 3, 2},
                                  {Y16, "BA", "1", 4, 3},
                                  {Y16, "BA", "1", 1, 4},
                                  {Y16, "BB", "2", 1, 5}},
                                 {{Y16, "BA", "1", 2, 6}}},
                      // Candidates stop at 99999; a Dok2 above it is kept.
                      RepairCase{"Dok2AtTheTopOfTheRange",
                                 {{Y15, "BA", "1", 99999, 1},
                                  {Y16, "BA", "1", 99999, 2},
                                  {Y15, "BA", "2", 100001, 3},
                                  {Y16, "BA", "2", 100001, 4}},
                                 {},
                                 2,
                                 2,
                                 {{Y16, "BA", "1", 100000, 1},
                                  {Y16, "BA", "1", 99999, 2},
                                  {Y16, "BA", "2", 100001, 3},
                                  {Y16, "BA", "2", 100001, 4}},
                                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
