// The preview as text for a terminal and as JSON for programs.
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Preview.h"
#include "PreviewSummary.h"

namespace preview {

namespace {

std::string severityName(Severity s) {
    switch (s) {
    case Severity::Note: return "note";
    case Severity::Warning: return "warning";
    case Severity::Failure: return "failure";
    }
    return "";
}

std::string where(const std::string& database, const std::string& subject) {
    if (database.empty()) return subject;
    return subject.empty() ? database : database + " " + subject;
}

void findingsText(std::ostringstream& out, const Result& r, Severity severity, const char* heading) {
    std::size_t n = 0;
    for (const auto& f : r.findings) n += f.severity == severity;
    if (n == 0) return;
    out << heading << " (" << n << ")\n";
    for (const auto& f : r.findings) {
        if (f.severity != severity) continue;
        out << "  [" << f.category << "] " << where(f.database, f.subject);
        if (f.count > 0) out << ": " << f.count;
        out << " - " << f.detail << "\n";
        if (!f.keys.empty()) {
            out << "      first:";
            for (const auto& k : f.keys) out << " " << k << ";";
            out << "\n";
        }
    }
    out << "\n";
}

}  // namespace

std::string previewText(const Result& r) {
    std::ostringstream out;
    out << "Preview of the reinstallation of " << r.oldVersionDir << "\n"
        << "templates " << r.templatesDir << ", years " << r.firstYear << " to " << r.lastYear << "\n\n";
    findingsText(out, r, Severity::Failure, "Failures expected");
    findingsText(out, r, Severity::Warning, "Warnings");

    out << "Organisations\n";
    char line[256];
    std::snprintf(line, sizeof line, "  %-10s %-28s %5s %12s %12s %9s %12s\n", "id", "name", "dbs", "old records",
                  "transferred", "filtered", "left behind");
    out << line;
    const auto rows = organisationSummaries(r);
    for (const auto& s : rows) {
        std::snprintf(line, sizeof line, "  %-10s %-28.28s %5d %12lld %12lld %9lld %12lld\n", s.ico.c_str(),
                      s.name.c_str(), s.databases, s.oldRecords, s.transferred, s.filtered, s.leftBehind);
        out << line;
    }
    std::snprintf(line, sizeof line, "  %-10s %-28s %5zu %12lld %12lld %9lld %12lld\n\n", "total", "",
                  r.databases.size(), r.total(&DatabaseSummary::oldRecords), r.total(&DatabaseSummary::transferred),
                  r.total(&DatabaseSummary::filtered), r.total(&DatabaseSummary::leftBehind));
    out << line;

    if (!r.conversions.empty()) {
        out << "Conversions\n";
        for (const auto& c : r.conversions) {
            out << "  " << where(c.database, c.subject) << ": " << c.count << " " << c.what << "\n";
            for (const auto& e : c.examples) out << "      " << e << "\n";
        }
        out << "\n";
    }
    if (!r.moves.empty()) {
        out << "Year maintenance: journal groups moved into the database's year\n";
        for (const auto& m : r.moves)
            out << "  " << m.database << ": " << (m.oldYear.empty() ? "(empty year)" : m.oldYear) << " " << m.den << " "
                << m.dok << " Dok2 " << m.oldDok2 << (m.newDok2 != m.oldDok2 ? " -> " + std::to_string(m.newDok2) : "")
                << ", " << m.rows << " rows\n";
        out << "\n";
    }
    findingsText(out, r, Severity::Note, "Notes");

    out << "Tables\n";
    std::string database;
    for (const auto& s : r.steps) {
        if (s.database != database) {
            database = s.database;
            out << "  " << database << "\n";
        }
        std::snprintf(line, sizeof line, "    %-14s %-10s %-10s %9lld -> %9lld", s.kind.c_str(), s.oldName.c_str(),
                      s.newName.c_str(), s.srcRec, s.desRec);
        out << line;
        if (s.filtered > 0) out << "  (" << s.filtered << " filtered)";
        if (s.rebuild) out << "  (indexes rebuilt)";
        out << (s.error.empty() ? "  Ok" : "  Chyba " + s.error) << "\n";
    }
    out << "\nOutcome: ";
    switch (r.exitStatus()) {
    case 0: out << "nothing will be lost or fail\n"; break;
    case 1: out << "data will be left behind or filtered (see the warnings)\n"; break;
    default: out << "failures expected (see above)\n"; break;
    }
    return out.str();
}

std::string previewJson(const Result& r) {
    using nlohmann::json;
    json j;
    j["oldVersion"] = r.oldVersionDir;
    j["templates"] = r.templatesDir;
    j["years"] = {r.firstYear, r.lastYear};
    j["exitStatus"] = r.exitStatus();
    j["findings"] = json::array();
    for (const auto& f : r.findings)
        j["findings"].push_back({{"severity", severityName(f.severity)},
                                 {"category", f.category},
                                 {"database", f.database},
                                 {"subject", f.subject},
                                 {"detail", f.detail},
                                 {"count", f.count},
                                 {"keys", f.keys}});
    j["organisations"] = json::array();
    for (const auto& s : organisationSummaries(r))
        j["organisations"].push_back({{"ico", s.ico},
                                      {"name", s.name},
                                      {"databases", s.databases},
                                      {"oldRecords", s.oldRecords},
                                      {"transferred", s.transferred},
                                      {"filtered", s.filtered},
                                      {"leftBehind", s.leftBehind}});
    j["total"] = {{"databases", r.databases.size()},
                  {"oldRecords", r.total(&DatabaseSummary::oldRecords)},
                  {"transferred", r.total(&DatabaseSummary::transferred)},
                  {"filtered", r.total(&DatabaseSummary::filtered)},
                  {"leftBehind", r.total(&DatabaseSummary::leftBehind)}};
    j["databases"] = json::array();
    for (const auto& d : r.databases)
        j["databases"].push_back({{"database", d.label},
                                  {"ico", d.ico},
                                  {"year", d.year},
                                  {"error", d.error},
                                  {"oldRecords", d.oldRecords},
                                  {"transferred", d.transferred},
                                  {"filtered", d.filtered},
                                  {"leftBehind", d.leftBehind},
                                  {"maintenanceFound", d.maintenanceFound},
                                  {"maintenanceRepaired", d.maintenanceRepaired}});
    j["tables"] = json::array();
    for (const auto& s : r.steps)
        j["tables"].push_back({{"database", s.database},
                               {"step", s.kind},
                               {"old", s.oldName},
                               {"new", s.newName},
                               {"oldRecords", s.oldRecords},
                               {"srcRec", s.srcRec},
                               {"desRec", s.desRec},
                               {"filtered", s.filtered},
                               {"rebuild", s.rebuild},
                               {"error", s.error}});
    j["conversions"] = json::array();
    for (const auto& c : r.conversions)
        j["conversions"].push_back({{"database", c.database},
                                    {"subject", c.subject},
                                    {"what", c.what},
                                    {"count", c.count},
                                    {"examples", c.examples}});
    j["moves"] = json::array();
    for (const auto& m : r.moves)
        j["moves"].push_back({{"database", m.database},
                              {"oldYear", m.oldYear},
                              {"den", m.den},
                              {"dok", m.dok},
                              {"oldDok2", m.oldDok2},
                              {"newDok2", m.newDok2},
                              {"rows", m.rows}});
    // Texts from the data may not be valid UTF-8: replace, never fail.
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace preview
