#include "platform/System.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>

namespace {

TEST(System, WindowsMajorVersionFromTheEnvironment) {
    const char* old = std::getenv("UCTO_WINVER");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    struct Case {
        std::optional<std::string> value;
        int version;
    };
    const Case cases[] = {{std::nullopt, 10}, {"", 10},    {"5", 5},     {"6", 6},   {"0", 0},
                          {"x", 10},          {"5x", 10},  {"-1", 10},   {"99999", 10}};
    for (const auto& c : cases) {
        if (c.value) setenv("UCTO_WINVER", c.value->c_str(), 1);
        else unsetenv("UCTO_WINVER");
        EXPECT_EQ(plat::windowsMajorVersion(), c.version) << c.value.value_or("<unset>");
    }
    if (saved) setenv("UCTO_WINVER", saved->c_str(), 1);
    else unsetenv("UCTO_WINVER");
}

TEST(System, DateAndTimeTexts) {
    EXPECT_TRUE(std::regex_match(plat::currentDateText(), std::regex(R"((0[1-9]|[12]\d|3[01])\.(0[1-9]|1[0-2])\.\d{4})")))
        << plat::currentDateText();
    EXPECT_TRUE(std::regex_match(plat::currentTimeText(), std::regex(R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)")))
        << plat::currentTimeText();
    if (!std::getenv("UCTO_CLOCK_YEAR")) {
        EXPECT_EQ(plat::currentDateText().substr(6), plat::currentYearText());
    }
}

}  // namespace
