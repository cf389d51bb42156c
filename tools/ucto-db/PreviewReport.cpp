// The preview as text for a terminal and as JSON for programs.
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Preview.h"
#include "PreviewSummary.h"
#include "ReportLanguage.h"

namespace preview {

namespace {

// Renders a finished prediction in two forms: a report for a terminal in the chosen language, and
// JSON with fixed English keys. Both functions only read the Result, and both take the
// organisation rows from organisationSummaries and the outcome from exitStatus, so the two forms
// agree on them. The text puts failures and warnings first, then the counts, conversions and year
// moves, and leaves notes, the table steps and the outcome for the end. The JSON also lists each
// database on its own, which the text does not.
std::string severityName(Severity s) {
    switch (s) {
    case Severity::Note: return "note";
    case Severity::Warning: return "warning";
    case Severity::Failure: return "failure";
    }
    return "";
}

// Either part may be empty: a finding without a database shows its subject alone, one without a
// subject shows the database alone, and no stray blank is printed.
std::string where(const std::string& database, const std::string& subject) {
    if (database.empty()) return subject;
    return subject.empty() ? database : database + " " + subject;
}

// Prints the findings of one severity, so previewText calls it once for each of the three. The
// findings are walked twice because the heading already needs their number, and a severity without
// findings prints nothing at all, not even the heading.
void findingsText(std::ostringstream& out, const Result& r, Severity severity, const char* heading,
                  dbtools::Language language) {
    std::size_t n = 0;
    for (const auto& f : r.findings) n += f.severity == severity;
    if (n == 0) return;
    out << heading << " (" << n << ")\n";
    for (const auto& f : r.findings) {
        if (f.severity != severity) continue;
        out << "  [" << dbtools::categoryName(f.category, language) << "] " << where(f.database, f.subject);
        // A count of 0 means that the finding has no number of records to tell, as with most
        // failures, so none is printed.
        if (f.count > 0) out << ": " << f.count;
        out << " - " << dbtools::reportPhrase(f.detail, language) << "\n";
        // The keys are only a sample, hence the word "first": the count printed above them may be
        // larger than their number.
        if (!f.keys.empty()) {
            out << "      " << dbtools::say(language, "prvé:", "first:");
            for (const auto& k : f.keys) out << " " << k << ";";
            out << "\n";
        }
    }
    out << "\n";
}

// A text padded with blanks to a width in characters (UTF-8), for columns under Slovak words.
std::string column(const std::string& text, std::size_t width, bool right = false) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "IČO" is 4 bytes but
    // 3 characters and gets 7 blanks in a column of 10. Padding by bytes would shift the columns
    // after accented words.
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    // A text longer than the column is returned whole. Without the comparison the unsigned
    // subtraction would wrap round to a huge number of blanks.
    const std::string fill(width > n ? width - n : 0, ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

// Fixed phrases are chosen by the language and the details of findings go through reportPhrase,
// while names, keys and examples are printed as the Result holds them.
std::string previewText(const Result& r, dbtools::Language language) {
    const auto say = [language](const char* slovak, const char* english) {
        return dbtools::say(language, slovak, english);
    };
    std::ostringstream out;
    out << say("Pred reinštaláciou: ", "Preview of the reinstallation of ") << r.oldVersionDir << "\n"
        << say("vzory ", "templates ") << r.templatesDir << say(", roky ", ", years ") << r.firstYear
        << say(" až ", " to ") << r.lastYear << "\n\n";
    findingsText(out, r, Severity::Failure, say("Očakávané chyby", "Failures expected"), language);
    findingsText(out, r, Severity::Warning, say("Upozornenia", "Warnings"), language);

    out << say("Organizácie\n", "Organisations\n");
    // The heading, the organisations and the total all pass through this one lambda, so a changed
    // width keeps them aligned. Texts stand on the left, counts on the right.
    const auto row = [&](const std::string& id, const std::string& name, const std::string& dbs, const std::string& old,
                         const std::string& moved, const std::string& filtered, const std::string& behind) {
        out << "  " << column(id, 10) << " " << column(name.substr(0, 28), 28) << " " << column(dbs, 5, true) << " "
            << column(old, 12, true) << " " << column(moved, 12, true) << " " << column(filtered, 12, true) << " "
            << column(behind, 12, true) << "\n";
    };
    row(say("IČO", "id"), say("názov", "name"), say("db", "dbs"), say("pôvodne", "old records"),
        say("prenesie sa", "transferred"), say("odfiltruje sa", "filtered"), say("zostane", "left behind"));
    const auto rows = organisationSummaries(r);
    for (const auto& s : rows)
        row(s.ico, s.name, std::to_string(s.databases), std::to_string(s.oldRecords), std::to_string(s.transferred),
            std::to_string(s.filtered), std::to_string(s.leftBehind));
    // The totals are asked of the Result itself and not added up from the rows above.
    row(say("spolu", "total"), "", std::to_string(r.databases.size()),
        std::to_string(r.total(&DatabaseSummary::oldRecords)), std::to_string(r.total(&DatabaseSummary::transferred)),
        std::to_string(r.total(&DatabaseSummary::filtered)), std::to_string(r.total(&DatabaseSummary::leftBehind)));
    out << "\n";

    // Conversions and moves are left out together with their headings when there are none, unlike
    // the organisations and the tables, whose headings are always printed.
    if (!r.conversions.empty()) {
        out << say("Konverzie\n", "Conversions\n");
        for (const auto& c : r.conversions) {
            out << "  " << where(c.database, c.subject) << ": " << c.count << " "
                << dbtools::reportPhrase(c.what, language) << "\n";
            for (const auto& e : c.examples) out << "      " << e << "\n";
        }
        out << "\n";
    }
    if (!r.moves.empty()) {
        out << say("Údržba roka: skupiny denníka presunuté do roka databázy\n",
                   "Year maintenance: journal groups moved into the database's year\n");
        // The arrow appears only when the number changes: oldDok2 3 and newDok2 5 print "Dok2 3 ->
        // 5", while 3 and 3 print "Dok2 3". An empty old year is put in words, since a blank would
        // look like a missing value.
        for (const auto& m : r.moves)
            out << "  " << m.database << ": " << (m.oldYear.empty() ? say("(prázdny rok)", "(empty year)") : m.oldYear)
                << " " << m.den << " " << m.dok << " Dok2 " << m.oldDok2
                << (m.newDok2 != m.oldDok2 ? " -> " + std::to_string(m.newDok2) : "") << ", " << m.rows
                << say(" riadkov\n", " rows\n");
        out << "\n";
    }
    findingsText(out, r, Severity::Note, say("Poznámky (zámerné: nová verzia to tak robí)", "Notes (by design)"),
                 language);

    out << say("Tabuľky\n", "Tables\n");
    // Remembers the database of the previous step, so its label is printed once above its steps.
    // This relies on the steps of one database standing together in r.steps; otherwise the label
    // would be repeated.
    std::string database;
    char line[256];
    for (const auto& s : r.steps) {
        if (s.database != database) {
            database = s.database;
            out << "  " << database << "\n";
        }
        // snprintf cuts the line at the buffer's size instead of writing past it. The widths are
        // minimums, so a longer name pushes the counts to the right, and the error text is
        // streamed separately below because its length has no bound.
        std::snprintf(line, sizeof line, "    %-14s %-10s %-10s %9lld -> %9lld", s.kind.c_str(), s.oldName.c_str(),
                      s.newName.c_str(), s.srcRec, s.desRec);
        out << line;
        if (s.filtered > 0) out << "  (" << s.filtered << say(" odfiltrovaných)", " filtered)");
        if (s.rebuild) out << say("  (nové indexy)", "  (indexes rebuilt)");
        out << (s.error.empty() ? "  Ok" : "  Chyba " + s.error) << "\n";
    }
    out << say("\nVýsledok: ", "\nOutcome: ");
    // Any status other than 0 and 1 is reported as expected failures.
    switch (r.exitStatus()) {
    case 0: out << say("nič sa nestratí a nič nezlyhá\n", "nothing will be lost or fail\n"); break;
    case 1:
        out << say("niektoré údaje zostanú v starej verzii alebo sa odfiltrujú (pozri upozornenia)\n",
                   "data will be left behind or filtered (see the warnings)\n");
        break;
    default: out << say("očakávajú sa chyby (pozri vyššie)\n", "failures expected (see above)\n"); break;
    }
    return out.str();
}

// Takes no language: details and phrases go out as the Result holds them, so a program reading
// them does not depend on the language of the text report.
std::string previewJson(const Result& r) {
    using nlohmann::json;
    json j;
    j["oldVersion"] = r.oldVersionDir;
    j["templates"] = r.templatesDir;
    // Two numbers in braces become a JSON array, such as [2020, 2024]. The braces further down
    // become objects because each of their elements is a pair that starts with a string.
    j["years"] = {r.firstYear, r.lastYear};
    j["exitStatus"] = r.exitStatus();
    // Each list is first set to an empty array, so that a reader finds [] and not a missing key
    // when there is nothing to list.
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
    // oldRecords and srcRec differ when a rule filters records: 100 old records with 3 filtered
    // give oldRecords 100, srcRec 97 and filtered 3.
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
    // Both Dok2 numbers are written even when they are equal, so a reader has to compare them to
    // see a renumbering.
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
