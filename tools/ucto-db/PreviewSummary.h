#pragma once
// Figures of the preview gathered per organisation and per year, for its reports.
#include <map>
#include <string>
#include <vector>

#include "Preview.h"

namespace preview {

struct OrganisationSummary {
    std::string ico, name;
    int databases = 0, warnings = 0, failures = 0;
    long long oldRecords = 0, transferred = 0, filtered = 0, leftBehind = 0;
};

// One row per organisation (the common database as "COMMON"), in the order of the walk.
inline std::vector<OrganisationSummary> organisationSummaries(const Result& r) {
    std::vector<OrganisationSummary> rows;
    std::map<std::string, std::size_t> at;
    const auto row = [&](const std::string& ico) -> OrganisationSummary& {
        const std::string key = ico.empty() ? "COMMON" : ico;
        auto it = at.find(key);
        if (it == at.end()) {
            it = at.emplace(key, rows.size()).first;
            rows.push_back({});
            rows.back().ico = key;
        }
        return rows[it->second];
    };
    for (const auto& d : r.databases) {
        OrganisationSummary& s = row(d.ico);
        if (s.name.empty()) s.name = d.name;
        ++s.databases;
        s.oldRecords += d.oldRecords;
        s.transferred += d.transferred;
        s.filtered += d.filtered;
        s.leftBehind += d.leftBehind;
    }
    for (const auto& f : r.findings) {
        if (f.severity == Severity::Note) continue;
        const std::string ico = f.database.substr(0, f.database.find('\\'));
        if (ico.empty() || !at.count(ico)) continue;
        OrganisationSummary& s = row(ico);
        if (f.severity == Severity::Warning) ++s.warnings;
        else ++s.failures;
    }
    return rows;
}

// Records per accounting year over all organisations: old and to be transferred.
struct YearFigures {
    long long oldRecords = 0, transferred = 0;
};
inline std::map<int, YearFigures> yearFigures(const Result& r) {
    std::map<int, YearFigures> years;
    for (const auto& d : r.databases) {
        if (d.year == 0) continue;
        years[d.year].oldRecords += d.oldRecords + d.leftBehind;
        years[d.year].transferred += d.transferred;
    }
    return years;
}

}  // namespace preview
