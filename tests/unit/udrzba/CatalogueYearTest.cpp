// The year maintenance on a year database with the structure the templates give it: the view
// wDen_UR and the journals as the table catalogue of data version 1.5 defines them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "YearDb.h"
#include "kit/TestDir.h"
#include "uFunkcie.h"

namespace {

using udrzba::Row;

// Four rows lie outside 2017: 3 and 4 in den_uct, 7 and 8 in den_roz. Rows 3 and 8 share the key
// FA/2017001/3; in 2017 Dok2 3 is taken in den_uct and 4 in den_roz, so both get 5. Rows 4 (null
// year) and 7 (empty year) both keep Dok2 1, as 2017 holds only 2 for that document; as two
// separate groups, the second would have collided with the first.
TEST(CatalogueYear, RepairsEmptyYearsAndCollisions) {
    testkit::TestDir dir;
    udrzba::createCatalogueYearDb(
        {{"2017", "FA", "2017001", 3, 1},
         {"2017", "FA", "2017001", 3, 2},
         {"2016", "FA", "2017001", 3, 3},
         {std::nullopt, "BA", "12", 1, 4},
         {"2017", "BA", "12", 2, 5}},
        {{"2017", "FA", "2017001", 4, 6}, {"", "BA", "12", 1, 7}, {"2016", "FA", "2017001", 3, 8}});
    TAdsConnection con;
    con.ConnectPath = udrzba::yearDbPath();
    con.Connect();

    // The counts start at -1, a value no count can have, so an output left unwritten shows up.
    int found = -1, repaired = -1;
    std::string msg;
    ASSERT_TRUE(fCheckDenRok(con, "2017", found, msg, repaired)) << msg;
    EXPECT_EQ(found, 4);
    EXPECT_EQ(repaired, 4);
    EXPECT_EQ(udrzba::readJournal(con, "den_uct", "Por"), (std::vector<Row>{{"2017", "FA", "2017001", 3, 1},
                                                                            {"2017", "FA", "2017001", 3, 2},
                                                                            {"2017", "FA", "2017001", 5, 3},
                                                                            {"2017", "BA", "12", 1, 4},
                                                                            {"2017", "BA", "12", 2, 5}}));
    EXPECT_EQ(udrzba::readJournal(con, "den_roz", "Por"),
              (std::vector<Row>{
                  {"2017", "FA", "2017001", 4, 6}, {"2017", "BA", "12", 1, 7}, {"2017", "FA", "2017001", 5, 8}}));

    ASSERT_TRUE(fCheckDenRok(con, "2017", found, msg, repaired)) << msg;
    EXPECT_EQ(found, 0);
    EXPECT_EQ(repaired, 0);
}

}  // namespace
