/*
 * Copies the protocol's lines in order through the virtual Count and Line.
 */
#include "ProtocolList.h"

std::vector<std::string> TProtocolList::Lines() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) out.push_back(Line(i));
    return out;
}
