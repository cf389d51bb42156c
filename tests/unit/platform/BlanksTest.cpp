// The three meanings of "blank" in trimming, and the text of an exception.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Blanks.h"
#include "platform/ExceptionMessage.h"

namespace {

TEST(Blanks, EachTrimRemovesWhatItsNameSays) {
    struct Case {
        // Expected results per trim. For a tab, space, a, CR, LF, trimming spaces changes nothing
        // because neither end is a space, spaces and tabs leaves a with CR and LF, and controls
        // leaves a alone. Inputs with a zero byte are built with explicit lengths, since a plain
        // literal would end there.
        std::string in, spaces, spacesRight, spacesAndTabs, controls;
    } cases[] = {
        {"", "", "", "", ""},
        {"   ", "", "", "", ""},
        {" a b ", "a b", " a b", "a b", "a b"},
        {"\t a\t ", "\t a\t", "\t a\t", "a", "a"},
        {"\t a\r\n", "\t a\r\n", "\t a\r\n", "a\r\n", "a"},
        {" \x01x\x1F ", "\x01x\x1F", " \x01x\x1F", "\x01x\x1F", "x"},
        {std::string(" \0a\0 ", 5), std::string("\0a\0", 3), std::string(" \0a\0", 4), std::string("\0a\0", 3), "a"},
        {" Škoda ", "Škoda", " Škoda", "Škoda", "Škoda"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::trimSpaces(c.in), c.spaces) << "[" << c.in << "]";
        EXPECT_EQ(plat::trimSpacesRight(c.in), c.spacesRight) << "[" << c.in << "]";
        EXPECT_EQ(plat::trimSpacesAndTabs(c.in), c.spacesAndTabs) << "[" << c.in << "]";
        EXPECT_EQ(plat::trimControls(c.in), c.controls) << "[" << c.in << "]";
    }
}

// An int is no std::exception, so the fallback is returned, empty by default; a null pointer gives
// the fallback too.
TEST(ExceptionMessage, StandardExceptionsGiveWhatOthersTheFallback) {
    EXPECT_EQ(plat::exceptionMessage(std::make_exception_ptr(std::runtime_error("Súbor chýba")), "?"), "Súbor chýba");
    EXPECT_EQ(plat::exceptionMessage(std::make_exception_ptr(42), "Neznáma chyba"), "Neznáma chyba");
    EXPECT_EQ(plat::exceptionMessage(std::make_exception_ptr(42)), "");
    EXPECT_EQ(plat::exceptionMessage(nullptr, "none"), "none");
    try {
        throw std::logic_error("inside a handler");
    } catch (...) {
        // Must be asked inside the handler, as std::current_exception is null outside one.
        EXPECT_EQ(plat::exceptionMessage(std::current_exception()), "inside a handler");
    }
}

}  // namespace
