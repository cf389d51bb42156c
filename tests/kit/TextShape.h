#pragma once
// Checks of texts whose digits vary from run to run (dates, times, counts).
#include <string>

namespace testkit {

// True when text has the shape of pattern, where "9" stands for any digit.
inline bool hasShape(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

}  // namespace testkit
