// How a reconciliation reads: a table for people, JSON for scripts.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Verify.h"

namespace dbtools {

namespace {

// Display width in characters (UTF-8), so that columns line up under Slovak names too.
size_t width(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string pad(const std::string& s, size_t w) { return s + std::string(w > width(s) ? w - width(s) : 0, ' '); }

}  // namespace

std::string verifyText(const VerifyResult& r) {
    std::ostringstream o;
    o << "Compared " << r.tables << " tables in " << r.databases << " databases.\n";
    if (!r.differences.empty()) {
        const char* head[] = {"Database", "Table", "Figure", "Old", "New"};
        size_t w[5];
        for (int i = 0; i < 5; ++i) w[i] = width(head[i]);
        for (const auto& d : r.differences) {
            w[0] = std::max(w[0], width(d.database));
            w[1] = std::max(w[1], width(d.table));
            w[2] = std::max(w[2], width(d.figure));
            w[3] = std::max(w[3], width(d.oldValue));
        }
        o << "\n" << r.differences.size() << " unexpected differences:\n";
        o << "  " << pad(head[0], w[0]) << "  " << pad(head[1], w[1]) << "  " << pad(head[2], w[2]) << "  "
          << pad(head[3], w[3]) << "  " << head[4] << "\n";
        for (const auto& d : r.differences)
            o << "  " << pad(d.database, w[0]) << "  " << pad(d.table, w[1]) << "  " << pad(d.figure, w[2]) << "  "
              << pad(d.oldValue, w[3]) << "  " << d.newValue << "\n";
    }
    if (!r.problems.empty()) {
        o << "\nCould not be compared:\n";
        for (const auto& p : r.problems) o << "  " << p << "\n";
    }
    if (!r.notes.empty()) {
        o << "\nExpected on purpose:\n";
        for (const auto& n : r.notes) o << "  " << n << "\n";
    }
    o << "\n";
    switch (r.exitStatus()) {
    case 0: o << "Reconciled: no unexpected differences.\n"; break;
    case 1: o << "NOT reconciled: " << r.differences.size() << " unexpected differences.\n"; break;
    default: o << "INCOMPLETE: " << r.problems.size() << " tables could not be read.\n"; break;
    }
    return o.str();
}

std::string verifyJson(const VerifyResult& r) {
    nlohmann::json j;
    j["reconciled"] = r.exitStatus() == 0;
    j["complete"] = r.problems.empty();
    j["databases"] = r.databases;
    j["tables"] = r.tables;
    j["differences"] = nlohmann::json::array();
    for (const auto& d : r.differences)
        j["differences"].push_back({{"database", d.database},
                                    {"table", d.table},
                                    {"figure", d.figure},
                                    {"old", d.oldValue},
                                    {"new", d.newValue}});
    j["problems"] = r.problems;
    j["notes"] = r.notes;
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace dbtools
