#include "TypedPaths.h"

#include <algorithm>

namespace dbtools {
namespace {

// Where a path named in a message ends: at a blank, a quote or a separator of the sentence.
bool endsPath(const std::string& text, std::size_t i) {
    const char c = text[i];
    if (c == ':') return i + 1 == text.size() || text[i + 1] == ' ';
    return c == ' ' || c == '"' || c == '\'' || c == ',' || c == ';' || c == ')' || c == '\n';
}

}  // namespace

std::string withTypedPaths(const std::string& message, std::vector<TypedPath> typed) {
    std::sort(typed.begin(), typed.end(),
              [](const TypedPath& a, const TypedPath& b) { return a.first.size() > b.first.size(); });
    std::string out;
    std::size_t at = 0;
    while (at < message.size()) {
        bool replaced = false;
        for (const auto& [win, asTyped] : typed) {
            if (win.empty() || message.compare(at, win.size(), win) != 0) continue;
            const std::size_t after = at + win.size();
            // Only a whole name: "C:\r" is not the beginning of "C:\root".
            if (after < message.size() && message[after] != '\\' && !endsPath(message, after)) continue;
            std::string shown = asTyped;
            while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
            out += shown;
            at = after;
            for (; at < message.size() && !endsPath(message, at); ++at) out += message[at] == '\\' ? '/' : message[at];
            replaced = true;
            break;
        }
        if (!replaced) out += message[at++];
    }
    return out;
}

}  // namespace dbtools
