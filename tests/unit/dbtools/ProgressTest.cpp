// The progress line: counts always, an estimate only once there is something to estimate from,
// and nothing at all when it is not drawn on a terminal.
#include <gtest/gtest.h>

#include <sstream>

#include "Progress.h"

namespace {

TEST(ProgressTest, Lines) {
    struct Case {
        std::uint64_t done, total;
        double elapsed;
        std::string line;
    } cases[] = {
        {0, 40, 0, "verify: 0/40 tables (0 %)"},
        {10, 40, 0.5, "verify: 10/40 tables (25 %)"},  // too early to estimate
        {10, 40, 30, "verify: 10/40 tables (25 %), about 1 min 30 s left"},
        {1, 4, 3600, "verify: 1/4 tables (25 %), about 3 h 0 min left"},
        {40, 40, 99, "verify: 40/40 tables (100 %)"},  // done: nothing left
        {0, 0, 0, "verify: 0/0 tables"},               // nothing to do: no percentage
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbtools::Progress::line("verify", c.done, c.total, "tables", c.elapsed), c.line);
}

TEST(ProgressTest, BytesAsSizes) {
    struct Case {
        std::uint64_t done, total;
        std::string line;
    } cases[] = {
        {0, 1000, "restore: 0 B/1000 B (0 %)"},
        {1536, 12 * 1024 * 1024, "restore: 1.5 KiB/12.0 MiB (0 %)"},
        {3ULL << 30, 6ULL << 30, "restore: 3.0 GiB/6.0 GiB (50 %)"},
        {1023, 1024, "restore: 1023 B/1.0 KiB (99 %)"},
    };
    for (const auto& c : cases) EXPECT_EQ(dbtools::Progress::line("restore", c.done, c.total, "bytes", 0), c.line);
}

TEST(ProgressTest, DrawsOnlyWhenEnabledAndClearsItsLine) {
    std::ostringstream off, on;
    {
        dbtools::Progress p(false, off);
        p.start("backup", 3, "bytes");
        p.advance(3);
    }
    EXPECT_EQ(off.str(), "");
    {
        dbtools::Progress p(true, on);
        p.start("backup", 3, "bytes");
        p.advance(3);
    }
    EXPECT_NE(on.str().find("backup: 3 B/3 B (100 %)"), std::string::npos);
    EXPECT_EQ(on.str().substr(on.str().size() - 4), "\r\033[K");  // the line is gone at the end
}

}  // namespace
