/*
 * Checks the Windows version reported to the program, which an environment variable can set, and
 * the form and ranges of the current date and time texts.
 */
#include "platform/System.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "kit/TextShape.h"

namespace {

using testkit::hasShape;

TEST(System, WindowsMajorVersionFromTheEnvironment) {
    const char* old = std::getenv("UCTO_WINVER");
    // Copied at once, because setenv and unsetenv may invalidate the pointer from getenv.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    struct Case {
        std::optional<std::string> value;
        int version;
    };
    const Case cases[] = {{std::nullopt, 10}, {"", 10},   {"5", 5},   {"6", 6},     {"0", 0},
                          {"x", 10},          {"5x", 10}, {"-1", 10}, {"99999", 10}};
    for (const auto& c : cases) {
        if (c.value) setenv("UCTO_WINVER", c.value->c_str(), 1);
        else unsetenv("UCTO_WINVER");
        // EXPECT lets the loop run on after a failure, so the variable is put back below.
        EXPECT_EQ(plat::windowsMajorVersion(), c.version) << c.value.value_or("<unset>");
    }
    if (saved) setenv("UCTO_WINVER", saved->c_str(), 1);
    else unsetenv("UCTO_WINVER");
}

TEST(System, DateAndTimeTexts) {
    const std::string date = plat::currentDateText();
    const std::string time = plat::currentTimeText();
    // ASSERT stops here on a wrong form, before substr and stoi could throw on it.
    ASSERT_TRUE(hasShape(date, "99.99.9999")) << date;
    ASSERT_TRUE(hasShape(time, "99:99:99")) << time;
    const int day = std::stoi(date.substr(0, 2)), month = std::stoi(date.substr(3, 2));
    EXPECT_TRUE(day >= 1 && day <= 31 && month >= 1 && month <= 12) << date;
    EXPECT_LE(std::stoi(time.substr(0, 2)), 23) << time;
    EXPECT_LE(std::stoi(time.substr(3, 2)), 59) << time;
    // Allows 60 for a leap second.
    EXPECT_LE(std::stoi(time.substr(6, 2)), 60) << time;
    if (!std::getenv("UCTO_CLOCK_YEAR")) {
        EXPECT_EQ(plat::currentDateText().substr(6), plat::currentYearText());
    }
}

}  // namespace
