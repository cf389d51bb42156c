/*
 * Cuts blanks off the ends of a copy of the string, leaving inner ones alone; the functions differ
 * in which characters count as blank.
 */
#include "platform/Blanks.h"

namespace plat {

namespace {

std::string trimmed(const std::string& s, const char* blanks) {
    const auto first = s.find_first_not_of(blanks);
    // An empty or all-blank string ends here; substr would throw on npos as its start.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string trimSpaces(const std::string& s) { return trimmed(s, " "); }

std::string trimSpacesRight(const std::string& s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string::npos ? "" : s.substr(0, last + 1);
}

std::string trimSpacesAndTabs(const std::string& s) { return trimmed(s, " \t"); }

std::string trimControls(const std::string& s) {
    // The unsigned casts below keep bytes from 0x80 up, which a signed char would make negative
    // and so cut.
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

}  // namespace plat
