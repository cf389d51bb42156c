// The preview as one self-contained page: styles, the sorting script and the chart are inline,
// nothing is fetched. Every text taken from the data is escaped, so that no name or key can
// bring markup or script into the page.
#include <algorithm>
#include <sstream>

#include "Preview.h"
#include "PreviewSummary.h"

namespace preview {

namespace {

std::string esc(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string num(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += "&#8239;";  // a narrow gap between thousands
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// A number cell that sorts by its value.
std::string numCell(long long n) { return "<td class=\"n\" data-v=\"" + std::to_string(n) + "\">" + num(n) + "</td>"; }

const char* kStyle = R"(
body{font:15px/1.45 "DejaVu Sans",Arial,sans-serif;color:#1d2733;background:#f4f6f8;margin:0}
main{max-width:1100px;margin:0 auto;padding:24px 28px 48px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:18px;margin:30px 0 10px;border-bottom:2px solid #d8dee5;padding-bottom:4px}
.sub{color:#5a6878;margin:0 0 18px}
.outcome{padding:12px 16px;border-radius:6px;font-weight:bold;margin:12px 0 6px}
.s0{background:#e3f4e6;color:#17612a}.s1{background:#fff3d6;color:#7a5200}.s2{background:#fde2e1;color:#9b1c17}
table{border-collapse:collapse;width:100%;background:#fff;box-shadow:0 1px 2px rgba(0,0,0,.08);font-size:14px}
th,td{padding:6px 9px;border-bottom:1px solid #e6eaee;text-align:left;vertical-align:top}
th{background:#e9eef3;cursor:pointer;white-space:nowrap;user-select:none}th:after{content:" \2195";color:#9aa7b4}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
tr.total td{font-weight:bold;background:#f7f9fb}
.tag{display:inline-block;padding:1px 7px;border-radius:10px;font-size:12px;font-weight:bold;white-space:nowrap}
.failure{background:#fde2e1;color:#9b1c17}.warning{background:#fff3d6;color:#7a5200}.note{background:#e7eef7;color:#2b4d74}
.keys{color:#5a6878;font-size:12.5px}.ok{color:#17612a}.err{color:#9b1c17}
.chart{background:#fff;box-shadow:0 1px 2px rgba(0,0,0,.08);padding:10px}
.tiles{display:flex;flex-wrap:wrap;gap:10px;margin:14px 0 4px}
.tile{background:#fff;box-shadow:0 1px 2px rgba(0,0,0,.08);border-radius:6px;padding:8px 14px;min-width:110px}
.tile b{display:block;font-size:20px}.tile span{color:#5a6878;font-size:12.5px}
td.db{white-space:nowrap}
.legend span{display:inline-block;width:12px;height:12px;margin:0 5px 0 14px;vertical-align:-1px}
)";

// Sorting by a click on a column's heading; numbers by their value.
const char* kScript = R"(
document.querySelectorAll('table.sortable').forEach(function(t){
  t.querySelectorAll('th').forEach(function(th,i){
    th.addEventListener('click',function(){
      var body=t.tBodies[0],rows=Array.prototype.slice.call(body.rows).filter(function(r){return !r.classList.contains('total')});
      var up=th.dataset.dir!=='asc';th.dataset.dir=up?'asc':'desc';
      rows.sort(function(a,b){
        var x=a.cells[i],y=b.cells[i];
        var u=x.dataset.v!==undefined?parseFloat(x.dataset.v):x.textContent,v=y.dataset.v!==undefined?parseFloat(y.dataset.v):y.textContent;
        var c=typeof u==='number'?u-v:String(u).localeCompare(String(v),'sk');
        return up?c:-c;});
      var total=body.querySelector('tr.total');
      rows.forEach(function(r){body.insertBefore(r,total)});
    });
  });
});
)";

const char* severityClass(Severity s) {
    switch (s) {
    case Severity::Failure: return "failure";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    return "note";
}

void findings(std::ostringstream& out, const Result& r) {
    out << "<h2>Warnings and failures</h2>\n";
    // Failures first; then what is lost outright before what the rules filter on purpose.
    const auto rank = [](const Finding& f) {
        if (f.severity == Severity::Failure) return 0;
        if (f.category == "not seen") return 1;
        if (f.category == "left behind") return 2;
        return f.category == "filtered" ? 4 : 3;
    };
    std::vector<const Finding*> shown;
    for (const auto& f : r.findings)
        if (f.severity != Severity::Note) shown.push_back(&f);
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const Finding* a, const Finding* b) { return rank(*a) < rank(*b); });
    if (shown.empty()) {
        out << "<p class=\"ok\">Nothing will be left behind, filtered out or fail.</p>\n";
        return;
    }
    out << "<table class=\"sortable\"><thead><tr><th>Kind</th><th>What</th><th>Database</th><th>Table, file or "
           "directory</th><th>Records</th><th>Details</th></tr></thead><tbody>\n";
    for (const Finding* f : shown) {
        out << "<tr><td><span class=\"tag " << severityClass(f->severity) << "\">"
            << (f->severity == Severity::Failure ? "failure" : "warning") << "</span></td><td class=\"db\">"
            << esc(f->category) << "</td><td class=\"db\">" << esc(f->database) << "</td><td>" << esc(f->subject)
            << "</td>" << numCell(f->count) << "<td>" << esc(f->detail);
        if (!f->keys.empty()) {
            out << "<div class=\"keys\">first: ";
            for (std::size_t i = 0; i < f->keys.size(); ++i) out << (i ? "; " : "") << esc(f->keys[i]);
            out << "</div>";
        }
        out << "</td></tr>\n";
    }
    out << "</tbody></table>\n";
}

// The figures an accountant looks for first.
void tiles(std::ostringstream& out, const Result& r) {
    long long warnings = 0, failures = 0;
    for (const auto& f : r.findings) {
        warnings += f.severity == Severity::Warning;
        failures += f.severity == Severity::Failure;
    }
    const std::pair<const char*, long long> figures[] = {
        {"databases", long(r.databases.size())},
        {"old records", r.total(&DatabaseSummary::oldRecords)},
        {"to transfer", r.total(&DatabaseSummary::transferred)},
        {"filtered out", r.total(&DatabaseSummary::filtered)},
        {"left behind", r.total(&DatabaseSummary::leftBehind)},
        {"warnings", warnings},
        {"failures", failures},
    };
    out << "<div class=\"tiles\">";
    for (const auto& [label, value] : figures)
        out << "<div class=\"tile\"><b>" << num(value) << "</b><span>" << label << "</span></div>";
    out << "</div>\n";
}

void summary(std::ostringstream& out, const Result& r) {
    out << "<h2>Per organisation</h2>\n<table class=\"sortable\"><thead><tr><th>Organisation</th><th>Name</th>"
           "<th>Databases</th><th>Old records</th><th>To transfer</th><th>Filtered out</th><th>Left behind</th>"
           "<th>Warnings</th><th>Failures</th></tr></thead><tbody>\n";
    for (const auto& s : organisationSummaries(r))
        out << "<tr><td>" << esc(s.ico) << "</td><td>" << esc(s.name) << "</td>" << numCell(s.databases)
            << numCell(s.oldRecords) << numCell(s.transferred) << numCell(s.filtered) << numCell(s.leftBehind)
            << numCell(s.warnings) << numCell(s.failures) << "</tr>\n";
    long long warnings = 0, failures = 0;
    for (const auto& f : r.findings) {
        warnings += f.severity == Severity::Warning;
        failures += f.severity == Severity::Failure;
    }
    out << "<tr class=\"total\"><td>Total</td><td></td>" << numCell(long(r.databases.size()))
        << numCell(r.total(&DatabaseSummary::oldRecords)) << numCell(r.total(&DatabaseSummary::transferred))
        << numCell(r.total(&DatabaseSummary::filtered)) << numCell(r.total(&DatabaseSummary::leftBehind))
        << numCell(warnings) << numCell(failures) << "</tr>\n</tbody></table>\n";
}

// Old records and records to be transferred per accounting year, as paired bars.
void chart(std::ostringstream& out, const Result& r) {
    const auto years = yearFigures(r);
    if (years.empty()) return;
    long long top = 1;
    for (const auto& [year, f] : years) top = std::max({top, f.oldRecords, f.transferred});
    const int barW = 26, gap = 30, left = 70, height = 200, base = 20 + height;
    const int width = left + int(years.size()) * (2 * barW + gap) + 20;
    out << "<h2>Records per year: old and to be transferred</h2>\n<div class=\"chart\"><p class=\"legend\">"
           "<span style=\"background:#9aa7b4\"></span>old records<span style=\"background:#2f7ac0\"></span>to be "
           "transferred</p>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << base + 30
        << "\" role=\"img\" aria-label=\"records per year\">\n";
    for (int i = 0; i <= 4; ++i) {
        const int y = base - height * i / 4;
        out << "<line x1=\"" << left - 4 << "\" x2=\"" << width - 10 << "\" y1=\"" << y << "\" y2=\"" << y
            << "\" stroke=\"#e1e6eb\"/><text x=\"" << left - 8 << "\" y=\"" << y + 4
            << "\" font-size=\"11\" text-anchor=\"end\" fill=\"#5a6878\">" << top * i / 4 << "</text>\n";
    }
    int x = left;
    for (const auto& [year, f] : years) {
        const auto bar = [&](long long value, int at, const char* colour, const char* what) {
            const int h = int(double(value) / double(top) * height);
            out << "<rect x=\"" << at << "\" y=\"" << base - h << "\" width=\"" << barW << "\" height=\"" << h
                << "\" fill=\"" << colour << "\"><title>" << year << ": " << value << " " << what
                << "</title></rect>\n";
        };
        bar(f.oldRecords, x, "#9aa7b4", "old records");
        bar(f.transferred, x + barW, "#2f7ac0", "to be transferred");
        out << "<text x=\"" << x + barW << "\" y=\"" << base + 16 << "\" font-size=\"12\" text-anchor=\"middle\">"
            << year << "</text>\n";
        x += 2 * barW + gap;
    }
    out << "</svg></div>\n";
}

void conversions(std::ostringstream& out, const Result& r) {
    if (r.conversions.empty() && r.moves.empty()) return;
    out << "<h2>What will be converted</h2>\n";
    if (!r.conversions.empty()) {
        out << "<table class=\"sortable\"><thead><tr><th>Database</th><th>Field or file</th><th>Conversion</th>"
               "<th>Count</th><th>Examples</th></tr></thead><tbody>\n";
        for (const auto& c : r.conversions) {
            out << "<tr><td class=\"db\">" << esc(c.database) << "</td><td>" << esc(c.subject) << "</td><td>"
                << esc(c.what) << "</td>" << numCell(c.count) << "<td class=\"keys\">";
            for (std::size_t i = 0; i < c.examples.size(); ++i) out << (i ? "<br>" : "") << esc(c.examples[i]);
            out << "</td></tr>\n";
        }
        out << "</tbody></table>\n";
    }
    if (!r.moves.empty()) {
        out << "<h2>What the year maintenance will move</h2>\n<table class=\"sortable\"><thead><tr><th>Database</th>"
               "<th>From year</th><th>Den</th><th>Dok</th><th>Dok2</th><th>New "
               "Dok2</th><th>Rows</th></tr></thead><tbody>\n";
        for (const auto& m : r.moves)
            out << "<tr><td class=\"db\">" << esc(m.database) << "</td><td>"
                << (m.oldYear.empty() ? "(empty)" : esc(m.oldYear)) << "</td><td>" << esc(m.den) << "</td><td>"
                << esc(m.dok) << "</td>" << numCell(m.oldDok2)
                << (m.newDok2 != m.oldDok2 ? "<td class=\"n err\" data-v=\"" + std::to_string(m.newDok2) + "\">" +
                                                 std::to_string(m.newDok2) + "</td>"
                                           : numCell(m.newDok2))
                << numCell(m.rows) << "</tr>\n";
        out << "</tbody></table>\n";
    }
}

void tables(std::ostringstream& out, const Result& r) {
    out << "<h2>Every table and file</h2>\n<table class=\"sortable\"><thead><tr><th>Database</th><th>Step</th>"
           "<th>Old</th><th>New</th><th>Old records</th><th>To arrive</th><th>In the new table</th><th>Filtered</th>"
           "<th>Outcome</th></tr></thead><tbody>\n";
    for (const auto& s : r.steps) {
        out << "<tr><td class=\"db\">" << esc(s.database) << "</td><td>" << esc(s.kind) << "</td><td>" << esc(s.oldName)
            << "</td><td>" << esc(s.newName) << "</td>" << numCell(s.oldRecords) << numCell(s.srcRec)
            << numCell(s.desRec) << numCell(s.filtered) << "<td>";
        if (s.error.empty()) out << "<span class=\"ok\">Ok</span>" << (s.rebuild ? " (indexes rebuilt)" : "");
        else out << "<span class=\"err\">Chyba " << esc(s.error) << "</span>";
        out << "</td></tr>\n";
    }
    out << "</tbody></table>\n";
}

}  // namespace

std::string previewHtml(const Result& r) {
    std::ostringstream out;
    const int status = r.exitStatus();
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
           "script-src 'unsafe-inline'; img-src data:\">\n"
        << "<title>Before the reinstallation: " << esc(r.oldVersionDir) << "</title>\n<style>" << kStyle
        << "</style></head>\n<body><main>\n<h1>Before the reinstallation</h1>\n<p class=\"sub\">Data version "
        << esc(r.oldVersionDir) << " &middot; templates " << esc(r.templatesDir) << " &middot; years " << r.firstYear
        << " to " << r.lastYear << "</p>\n<div class=\"outcome s" << status << "\">"
        << (status == 0   ? "Nothing will be lost and nothing will fail."
            : status == 1 ? "Some data will be left behind or filtered out: see the warnings below."
                          : "Some steps will fail: see the failures below.")
        << "</div>\n";
    tiles(out, r);
    findings(out, r);
    summary(out, r);
    chart(out, r);
    conversions(out, r);
    tables(out, r);
    out << "</main>\n<script>" << kScript << "</script>\n</body></html>\n";
    return out.str();
}

}  // namespace preview
