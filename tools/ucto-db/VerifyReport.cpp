// How a reconciliation reads: a table for people, JSON for scripts.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ReportLanguage.h"
#include "Verify.h"

namespace dbtools {

namespace {

// Display width in characters (UTF-8), so that columns line up under Slovak names too.
size_t width(const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "Údaj" is five bytes
    // but four characters wide.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The comparison keeps the unsigned subtraction from wrapping when the text is already wider than
// the column; such text is returned unchanged.
std::string pad(const std::string& s, size_t w) { return s + std::string(w > width(s) ? w - width(s) : 0, ' '); }

// A figure ("records", "sum Sum", "balance 311 / 3 debit (Md)") in the report's language.
std::string figureName(const std::string& figure, Language language) {
    if (language == Language::English) return figure;
    // The spaces and opening brackets belong to the patterns, so the account, period and field
    // name between them stay as they are: "balance 311 / 01 debit (Md)" becomes "zostatok 311 / 01
    // MD (Md)".
    const std::pair<const char*, const char*> words[] = {
        {"records", "počet záznamov"}, {"sum ", "súčet "},   {"balance ", "zostatok "}, {" debit (", " MD ("},
        {" credit (", " DAL ("},       {"table", "tabuľka"}, {"database", "databáza"}};
    std::string out = figure;
    for (const auto& [en, sk] : words)
        if (const std::size_t at = out.find(en); at != std::string::npos) out.replace(at, std::string(en).size(), sk);
    return out;
}

}  // namespace

std::string verifyText(const VerifyResult& r, Language language) {
    // The lambda fixes the language for the calls below. It has the same name as the function it
    // wraps, so the inner call must be qualified with the namespace.
    const auto say = [language](const char* slovak, const char* english) {
        return dbtools::say(language, slovak, english);
    };
    std::ostringstream o;
    o << say("Porovnaných ", "Compared ") << r.tables << say(" tabuliek v ", " tables in ") << r.databases
      << say(" databázach.\n", " databases.\n");
    if (!r.differences.empty()) {
        const char* head[] = {say("Databáza", "Database"), say("Tabuľka", "Table"), say("Údaj", "Figure"),
                              say("Pôvodne", "Old"), say("Nové", "New")};
        // Widths start from the headings and grow with the cells of the first four columns. The
        // last column ends the line and is not padded, so its cells are not measured.
        size_t w[5];
        for (int i = 0; i < 5; ++i) w[i] = width(head[i]);
        for (const auto& d : r.differences) {
            w[0] = std::max(w[0], width(d.database));
            w[1] = std::max(w[1], width(d.table));
            // Measured on the translated name, since that is what gets printed and its width
            // differs from the English one.
            w[2] = std::max(w[2], width(figureName(d.figure, language)));
            w[3] = std::max(w[3], width(d.oldValue));
        }
        o << "\n" << r.differences.size() << say(" neočakávaných rozdielov:\n", " unexpected differences:\n");
        o << "  " << pad(head[0], w[0]) << "  " << pad(head[1], w[1]) << "  " << pad(head[2], w[2]) << "  "
          << pad(head[3], w[3]) << "  " << head[4] << "\n";
        for (const auto& d : r.differences)
            o << "  " << pad(d.database, w[0]) << "  " << pad(d.table, w[1]) << "  "
              << pad(figureName(d.figure, language), w[2]) << "  " << pad(d.oldValue, w[3]) << "  " << d.newValue
              << "\n";
    }
    if (!r.problems.empty()) {
        o << say("\nNedalo sa porovnať:\n", "\nCould not be compared:\n");
        for (const auto& p : r.problems) o << "  " << p << "\n";
    }
    if (!r.notes.empty()) {
        // What the migration changes by design: notes, apart from what needs a look.
        o << say("\nPoznámky (zámerné zmeny reinštalácie):\n", "\nNotes (changed on purpose by the migration):\n");
        for (const auto& n : r.notes) o << "  " << reportPhrase(n, language) << "\n";
    }
    o << "\n";
    // The verdict comes last and follows exitStatus, not the sections above, so differences
    // already listed stay visible even when the result is incomplete.
    switch (r.exitStatus()) {
    case 0: o << say("Zosúhlasené: žiadne neočakávané rozdiely.\n", "Reconciled: no unexpected differences.\n"); break;
    case 1:
        o << say("NEZOSÚHLASENÉ: ", "NOT reconciled: ") << r.differences.size()
          << say(" neočakávaných rozdielov.\n", " unexpected differences.\n");
        break;
    default:
        o << say("NEÚPLNÉ: ", "INCOMPLETE: ") << r.problems.size()
          << say(" tabuliek sa nedalo prečítať.\n", " tables could not be read.\n");
        break;
    }
    return o.str();
}

// Figure names are not translated here, so scripts see the same words whatever language the text
// report uses.
std::string verifyJson(const VerifyResult& r) {
    nlohmann::json j;
    // With reconciled false, complete tells the cases apart: true means everything was read and
    // the differences are the reason, false means something could not be read.
    j["reconciled"] = r.exitStatus() == 0;
    j["complete"] = r.problems.empty();
    j["databases"] = r.databases;
    j["tables"] = r.tables;
    // Set to an array up front, so that a run without differences gives [] and not null.
    j["differences"] = nlohmann::json::array();
    for (const auto& d : r.differences)
        j["differences"].push_back({{"database", d.database},
                                    {"table", d.table},
                                    {"figure", d.figure},
                                    {"old", d.oldValue},
                                    {"new", d.newValue}});
    j["problems"] = r.problems;
    j["notes"] = r.notes;
    // The replace handler puts a substitution character in place of invalid UTF-8, where the
    // default would throw and lose the whole report. Other non-ASCII letters are written
    // unescaped.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace dbtools
