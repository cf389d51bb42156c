// The preview as one self-contained page: styles, the sorting script and the chart are inline,
// nothing is fetched. Every text taken from the data is escaped, so that no name or key can
// bring markup or script into the page.
#include <algorithm>
#include <sstream>

#include "Preview.h"
#include "PreviewSummary.h"
#include "ReportLanguage.h"

namespace preview {

namespace {

// Both kinds of quote are covered, so the result fits between tags as well as inside a quoted
// attribute value. Each input character is looked at once, so the ampersands of the entities put
// in are not escaped again; other bytes, UTF-8 included, pass unchanged. A second pass over the
// same text would make the entities themselves visible.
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

// Groups the digits in threes from the right. For 1234567 the gaps fall before i = 1 and i = 4,
// where 6 and 3 digits remain, which reads 1 234 567. The sign is left out of the grouping and put
// in front at the end, so -123 gets no gap. The result holds entities and must not go through esc.
std::string num(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += "&#8239;";  // a narrow gap between thousands
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// Several class names here are produced by the code below: s0, s1 and s2 are the exit status in
// the outcome line, while failure, warning and note come from severityClass. On narrow screens the
// heading row disappears and the cells show their data-label instead, so a cell without that
// attribute would lose its heading.
const char* kStyle = R"(
body{font:15px/1.45 "DejaVu Sans",Arial,sans-serif;color:#1d2733;background:#f4f6f8;margin:0}
main{max-width:1100px;margin:0 auto;padding:24px 28px 48px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:18px;margin:30px 0 10px;border-bottom:2px solid #d8dee5;padding-bottom:4px}
.sub{color:#5a6878;margin:0 0 18px;overflow-wrap:anywhere}
.outcome{padding:12px 16px;border-radius:6px;font-weight:bold;margin:12px 0 6px}
.s0{background:#e3f4e6;color:#17612a}.s1{background:#fff3d6;color:#7a5200}.s2{background:#fde2e1;color:#9b1c17}
table{border-collapse:collapse;width:100%;background:#fff;box-shadow:0 1px 2px rgba(0,0,0,.08);font-size:14px}
th,td{padding:6px 9px;border-bottom:1px solid #e6eaee;text-align:left;vertical-align:top}
th{background:#e9eef3;cursor:pointer;white-space:nowrap;user-select:none}th:after{content:" \2195";color:#9aa7b4}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
tr.total td{font-weight:bold;background:#f7f9fb}
.tag{display:inline-block;padding:1px 7px;border-radius:10px;font-size:12px;font-weight:bold;white-space:nowrap}
.failure{background:#fde2e1;color:#9b1c17}.warning{background:#fff3d6;color:#7a5200}.note{background:#e7eef7;color:#2b4d74}
.keys{color:#5a6878;font-size:12.5px;overflow-wrap:anywhere}.ok{color:#17612a}.err{color:#9b1c17}
.chart{background:#fff;box-shadow:0 1px 2px rgba(0,0,0,.08);padding:10px;max-width:720px}
.chart svg{display:block;width:100%;height:auto}
.tiles{display:flex;flex-wrap:wrap;gap:10px;margin:14px 0 4px}
.tile{background:#fff;box-shadow:0 1px 2px rgba(0,0,0,.08);border-radius:6px;padding:8px 14px;min-width:110px}
.tile b{display:block;font-size:20px}.tile span{color:#5a6878;font-size:12.5px}
td.db{white-space:nowrap}
.legend span{display:inline-block;width:12px;height:12px;margin:0 5px 0 14px;vertical-align:-1px}
details>summary{cursor:pointer;font-weight:bold;margin:6px 0}
@media (max-width:640px){
 main{padding:14px 12px 32px}h1{font-size:20px}
 .tile{min-width:0;flex:1 1 40%}
 table.cards,table.cards tbody,table.cards tr,table.cards td{display:block;width:auto}
 table.cards thead{display:none}
 table.cards{background:none;box-shadow:none}
 table.cards tr{background:#fff;box-shadow:0 1px 2px rgba(0,0,0,.08);border-radius:6px;margin:0 0 10px;padding:6px 10px}
 table.cards td{border:0;padding:2px 0;display:flex;gap:12px;justify-content:space-between;white-space:normal;text-align:right}
 table.cards td:before{content:attr(data-label);color:#5a6878;text-align:left;font-weight:normal}
 table.cards td.wide{display:block;text-align:left}table.cards td.wide:before{display:block}
}
@media print{
 body{background:#fff;font-size:11pt}main{max-width:none;padding:0}
 th{cursor:auto}th:after{content:none}
 table,.chart,.tile{box-shadow:none}table{border:1px solid #ccc}
 tr,.tile,.chart{break-inside:avoid}h2{break-after:avoid}
 details>summary{list-style:none}
 .outcome,.tag,.tile{-webkit-print-color-adjust:exact;print-color-adjust:exact}
}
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
// A printed page holds the notes too.
window.addEventListener('beforeprint',function(){document.querySelectorAll('details').forEach(function(d){d.open=true})});
)";

const char* severityClass(Severity s) {
    switch (s) {
    case Severity::Failure: return "failure";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    return "note";
}

// The page's words in its language.
struct Words {
    dbtools::Language language;
    const char* operator()(const char* slovak, const char* english) const {
        return dbtools::say(language, slovak, english);
    }
};

// A table cell that carries its column's heading, shown beside the value where the table is
// laid out as cards (narrow screens).
std::string cell(const std::string& label, const std::string& content, const std::string& cls = "") {
    // Escapes the label but takes the content as finished HTML, since some callers pass tags or
    // lists. Text from the data must therefore go through esc before it comes here. cls is written
    // as it is and may name several classes, such as "keys wide".
    return "<td data-label=\"" + esc(label) + "\"" + (cls.empty() ? "" : " class=\"" + cls + "\"") + ">" + content +
           "</td>";
}
// A number cell that sorts by its value.
std::string numCell(const std::string& label, long long n) {
    // The visible text has gaps between thousands and would not parse as the whole number, so the
    // bare value goes into data-v, which the sorting script prefers to the cell's text. Without it
    // the column would be compared as strings.
    return "<td class=\"n\" data-label=\"" + esc(label) + "\" data-v=\"" + std::to_string(n) + "\">" + num(n) + "</td>";
}

// Leaves the table and its body open: the caller writes the rows and closes both. The cells of a
// row must follow the order of the headings, because the script sorts by the position of the
// clicked heading.
void tableHead(std::ostringstream& out, std::initializer_list<const char*> headings) {
    out << "<table class=\"sortable cards\"><thead><tr>";
    for (const char* h : headings) out << "<th>" << esc(h) << "</th>";
    out << "</tr></thead><tbody>\n";
}

// Returns an empty string when a finding has no keys, so that no empty block follows its details.
std::string keysOf(const Finding& f, const Words& w) {
    if (f.keys.empty()) return "";
    std::string out = std::string("<div class=\"keys\">") + w("prvé: ", "first: ");
    for (std::size_t i = 0; i < f.keys.size(); ++i) out += (i ? "; " : "") + esc(f.keys[i]);
    return out + "</div>";
}

// Failures and warnings: what a person must look at. Notes (what the new version does by
// design) follow apart, folded, so that they do not drown what matters.
void findings(std::ostringstream& out, const Result& r, const Words& w) {
    out << "<h2>" << w("Chyby a upozornenia", "Warnings and failures") << "</h2>\n";
    // Failures first; then what is lost outright before what the rules filter on purpose.
    const auto rank = [](const Finding& f) {
        // Ranks from 0 to 4, smallest first: failures 0 whatever their category, "not seen" 1,
        // "left behind" 2, other categories 3, "filtered" 4.
        if (f.severity == Severity::Failure) return 0;
        if (f.category == "not seen") return 1;
        if (f.category == "left behind") return 2;
        return f.category == "filtered" ? 4 : 3;
    };
    std::vector<const Finding*> shown, notes;
    for (const auto& f : r.findings) (f.severity == Severity::Note ? notes : shown).push_back(&f);
    // Stable, so findings of one rank keep the order they have in the result.
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const Finding* a, const Finding* b) { return rank(*a) < rank(*b); });
    // The headings are held in variables because they are needed twice, in the table head and as
    // the labels of the cells below; the narrow layout relies on the two agreeing.
    const char* kind = w("Druh", "Kind");
    const char* what = w("Čo", "What");
    const char* database = w("Databáza", "Database");
    const char* subject = w("Tabuľka, súbor alebo adresár", "Table, file or directory");
    const char* records = w("Záznamy", "Records");
    const char* details = w("Podrobnosti", "Details");
    // Writes a row of either table, warnings or notes. Category and detail are translated first
    // and escaped afterwards, so the translation sees the text as the finding holds it.
    const auto row = [&](const Finding& f, const char* tag) {
        out << "<tr>"
            << cell(kind, "<span class=\"tag " + std::string(severityClass(f.severity)) + "\">" + tag + "</span>")
            << cell(what, esc(dbtools::categoryName(f.category, w.language)), "db")
            << cell(database, esc(f.database), "db") << cell(subject, esc(f.subject)) << numCell(records, f.count)
            << cell(details, esc(dbtools::reportPhrase(f.detail, w.language)) + keysOf(f, w), "wide") << "</tr>\n";
    };
    if (shown.empty()) {
        out << "<p class=\"ok\">"
            << w("Nič nezostane v starej verzii, nič sa neodfiltruje a nič nezlyhá.",
                 "Nothing will be left behind, filtered out or fail.")
            << "</p>\n";
    } else {
        tableHead(out, {kind, what, database, subject, records, details});
        for (const Finding* f : shown)
            row(*f, f->severity == Severity::Failure ? w("chyba", "failure") : w("upozornenie", "warning"));
        out << "</tbody></table>\n";
    }
    if (notes.empty()) return;
    out << "<h2>" << w("Poznámky", "Notes") << "</h2>\n<p class=\"sub\">"
        << w("Zámerné zmeny novej verzie: kľúče nastavení, pre ktoré nová verzia nemá miesto, číselníky, ktoré "
             "nová verzia obnovuje zo vzoru. Netreba s nimi nič robiť.",
             "What the new version does by design: settings keys it has no place for, code lists it renews from "
             "its templates. Nothing needs doing about them.")
        << "</p>\n<details><summary>" << notes.size() << " " << w("poznámok", "notes") << "</summary>\n";
    // The table lies inside the folded block; the script opens such blocks before printing, since
    // a closed one would print without its rows.
    tableHead(out, {kind, what, database, subject, records, details});
    for (const Finding* f : notes) row(*f, w("poznámka", "note"));
    out << "</tbody></table></details>\n";
}

// The figures an accountant looks for first.
void tiles(std::ostringstream& out, const Result& r, const Words& w) {
    long long warnings = 0, failures = 0, notes = 0;
    for (const auto& f : r.findings) {
        // A comparison counts as 0 or 1, so each finding raises one of the three counters.
        warnings += f.severity == Severity::Warning;
        failures += f.severity == Severity::Failure;
        notes += f.severity == Severity::Note;
    }
    const std::pair<const char*, long long> figures[] = {
        {w("databáz", "databases"), long(r.databases.size())},
        {w("pôvodných záznamov", "old records"), r.total(&DatabaseSummary::oldRecords)},
        {w("prenesie sa", "to transfer"), r.total(&DatabaseSummary::transferred)},
        {w("odfiltruje sa", "filtered out"), r.total(&DatabaseSummary::filtered)},
        {w("zostane v starej verzii", "left behind"), r.total(&DatabaseSummary::leftBehind)},
        {w("chýb", "failures"), failures},
        {w("upozornení", "warnings"), warnings},
        {w("poznámok", "notes"), notes},
    };
    out << "<div class=\"tiles\">";
    for (const auto& [label, value] : figures)
        out << "<div class=\"tile\"><b>" << num(value) << "</b><span>" << label << "</span></div>";
    out << "</div>\n";
}

void summary(std::ostringstream& out, const Result& r, const Words& w) {
    const char* org = w("Organizácia", "Organisation");
    const char* name = w("Názov", "Name");
    const char* dbs = w("Databázy", "Databases");
    const char* old = w("Pôvodne", "Old records");
    const char* moved = w("Prenesie sa", "To transfer");
    const char* filtered = w("Odfiltruje sa", "Filtered out");
    const char* behind = w("Zostane", "Left behind");
    const char* warnings = w("Upozornenia", "Warnings");
    const char* failures = w("Chyby", "Failures");
    out << "<h2>" << w("Podľa organizácií", "Per organisation") << "</h2>\n";
    tableHead(out, {org, name, dbs, old, moved, filtered, behind, warnings, failures});
    for (const auto& s : organisationSummaries(r))
        out << "<tr>" << cell(org, esc(s.ico)) << cell(name, esc(s.name)) << numCell(dbs, s.databases)
            << numCell(old, s.oldRecords) << numCell(moved, s.transferred) << numCell(filtered, s.filtered)
            << numCell(behind, s.leftBehind) << numCell(warnings, s.warnings) << numCell(failures, s.failures)
            << "</tr>\n";
    // The total row is counted from the whole result and not by adding up the rows above, so a
    // finding that carries no database, such as one from the dialog handler of previewMigration,
    // is in its figures too.
    long long warningCount = 0, failureCount = 0;
    for (const auto& f : r.findings) {
        warningCount += f.severity == Severity::Warning;
        failureCount += f.severity == Severity::Failure;
    }
    // The class total keeps this row out of the sorting: the script moves the other rows and puts
    // them in front of it.
    out << "<tr class=\"total\">" << cell(org, w("Spolu", "Total")) << cell(name, "")
        << numCell(dbs, long(r.databases.size())) << numCell(old, r.total(&DatabaseSummary::oldRecords))
        << numCell(moved, r.total(&DatabaseSummary::transferred))
        << numCell(filtered, r.total(&DatabaseSummary::filtered))
        << numCell(behind, r.total(&DatabaseSummary::leftBehind)) << numCell(warnings, warningCount)
        << numCell(failures, failureCount) << "</tr>\n</tbody></table>\n";
}

}  // namespace

// Finds the smallest of 1, 2, 5 or 10 times a power of ten that reaches top within the given
// number of steps. For top 1234 and 4 ticks, rough is 1237 / 4 = 309 and magnitude 100; 100 and
// 200 are too small, so the step is 500.
long long roundTickStep(long long top, int ticks) {
    // No ticks would mean a division by zero below; the 1 keeps a caller that counts up by the
    // step moving.
    if (top <= 0 || ticks <= 0) return 1;
    const long long rough = (top + ticks - 1) / ticks;
    long long magnitude = 1;
    while (magnitude * 10 <= rough) magnitude *= 10;
    // After the loop above rough is less than ten times magnitude, so 10 fits at the latest: a
    // rough of 600 gives 1000.
    for (long long m : {1, 2, 5, 10})
        if (m * magnitude >= rough) return m * magnitude;
    return 10 * magnitude;
}

namespace {

// Old records and records to be transferred per accounting year, as paired bars with their
// values written on them, on round ticks; it scales with the column, a phone's included.
void chart(std::ostringstream& out, const Result& r, const Words& w) {
    const auto years = yearFigures(r);
    // Without year figures the chart is left out together with its heading.
    if (years.empty()) return;
    // Starts at 1, so the axis has a height even when all years hold 0 records; top is a divisor
    // further down.
    long long most = 1;
    for (const auto& [year, f] : years) most = std::max({most, f.oldRecords, f.transferred});
    const long long step = roundTickStep(most, 4);
    // Rounds the largest value up to a whole number of steps, so the highest tick is not below any
    // bar: 1234 with a step of 500 gives (1234 + 499) / 500 = 3 steps, thus 1500.
    const long long top = (most + step - 1) / step * step;
    // Each bar as wide as its longest value written on it (digits about 0.64 em of 10 units).
    std::size_t digits = 1;
    for (const auto& [year, f] : years)
        digits = std::max({digits, std::to_string(f.oldRecords).size(), std::to_string(f.transferred).size()});
    // Seven units per digit and 6 to spare, at least 30: three digits come to 27 and take 30,
    // seven digits take 55. base is the y of the zero line; the 30 units above the plotting height
    // leave room for the value over a bar that reaches the top.
    const int barW = std::max(30, int(digits) * 7 + 6), gap = 24, left = 64, height = 200, base = 30 + height;
    // Two years with bars of 30 give 64 + 2 * 84 + 10 = 242. The SVG has no fixed size, just a
    // viewBox of this width, so the style can scale it to the column.
    const int width = left + int(years.size()) * (2 * barW + gap) + 10;
    out << "<h2>" << w("Záznamy podľa rokov: pôvodne a na prenos", "Records per year: old and to be transferred")
        << "</h2>\n<div class=\"chart\"><p class=\"legend\"><span style=\"background:#9aa7b4\"></span>"
        << w("pôvodné záznamy", "old records") << "<span style=\"background:#2f7ac0\"></span>"
        << w("prenesie sa", "to be transferred") << "</p>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << width << " " << base + 26
        << "\" role=\"img\" aria-label=\"" << w("záznamy podľa rokov", "records per year") << "\">\n";
    for (long long tick = 0; tick <= top; tick += step) {
        // SVG counts y downwards, so larger values lie at smaller y. With top 1500 the tick 500
        // lies at 230 - 66 = 164 and the tick 1500 at 30.
        const int y = base - int(double(tick) / double(top) * height);
        out << "<line x1=\"" << left - 4 << "\" x2=\"" << width - 6 << "\" y1=\"" << y << "\" y2=\"" << y
            << "\" stroke=\"#e1e6eb\"/><text x=\"" << left - 8 << "\" y=\"" << y + 4
            << "\" font-size=\"12\" text-anchor=\"end\" fill=\"#5a6878\">" << num(tick) << "</text>\n";
    }
    int x = left;
    for (const auto& [year, f] : years) {
        // Draws a bar from the zero line upwards, with its value 4 units above it. A value of 0
        // gives a bar without height but still its figure. The scale is that of the tick lines, so
        // the two must change together.
        const auto bar = [&](long long value, int at, const char* colour, const char* what) {
            const int h = int(double(value) / double(top) * height);
            out << "<rect x=\"" << at << "\" y=\"" << base - h << "\" width=\"" << barW << "\" height=\"" << h
                << "\" fill=\"" << colour << "\"><title>" << year << ": " << value << " " << what
                << "</title></rect><text class=\"value\" x=\"" << at + barW / 2 << "\" y=\"" << base - h - 4
                << "\" font-size=\"10\" text-anchor=\"middle\" fill=\"#1d2733\">" << num(value) << "</text>\n";
        };
        // The second bar starts where the first ends; that point, x + barW, is also the middle of
        // the pair, where the year is centred.
        bar(f.oldRecords, x, "#9aa7b4", w("pôvodné záznamy", "old records"));
        bar(f.transferred, x + barW, "#2f7ac0", w("prenesie sa", "to be transferred"));
        out << "<text x=\"" << x + barW << "\" y=\"" << base + 18 << "\" font-size=\"13\" text-anchor=\"middle\">"
            << year << "</text>\n";
        x += 2 * barW + gap;
    }
    out << "</svg></div>\n";
}

void conversions(std::ostringstream& out, const Result& r, const Words& w) {
    if (r.conversions.empty() && r.moves.empty()) return;
    out << "<h2>" << w("Čo sa skonvertuje", "What will be converted") << "</h2>\n";
    if (!r.conversions.empty()) {
        const char* database = w("Databáza", "Database");
        const char* subject = w("Pole alebo súbor", "Field or file");
        const char* what = w("Konverzia", "Conversion");
        const char* count = w("Počet", "Count");
        const char* examples = w("Príklady", "Examples");
        tableHead(out, {database, subject, what, count, examples});
        for (const auto& c : r.conversions) {
            std::string list;
            // Examples are escaped one by one and then joined by line breaks; escaping the joined
            // list would turn the breaks into visible text.
            for (std::size_t i = 0; i < c.examples.size(); ++i) list += (i ? "<br>" : "") + esc(c.examples[i]);
            out << "<tr>" << cell(database, esc(c.database), "db") << cell(subject, esc(c.subject))
                << cell(what, esc(dbtools::reportPhrase(c.what, w.language))) << numCell(count, c.count)
                << cell(examples, list, "keys wide") << "</tr>\n";
        }
        out << "</tbody></table>\n";
    }
    if (!r.moves.empty()) {
        const char* database = w("Databáza", "Database");
        const char* from = w("Z roka", "From year");
        const char* rows = w("Riadky", "Rows");
        out << "<h2>" << w("Čo presunie údržba roka", "What the year maintenance will move") << "</h2>\n";
        tableHead(out, {database, from, "Den", "Dok", "Dok2", w("Nové Dok2", "New Dok2"), rows});
        // A changed Dok2 is marked with the class err. Its cell is built by hand because numCell
        // takes no class, so data-label and data-v have to be repeated for the narrow layout and
        // the sorting. An empty old year is shown as a word instead of a blank cell.
        for (const auto& m : r.moves)
            out << "<tr>" << cell(database, esc(m.database), "db")
                << cell(from, m.oldYear.empty() ? w("(prázdny)", "(empty)") : esc(m.oldYear)) << cell("Den", esc(m.den))
                << cell("Dok", esc(m.dok)) << numCell("Dok2", m.oldDok2)
                << (m.newDok2 != m.oldDok2
                        ? "<td class=\"n err\" data-label=\"" + esc(w("Nové Dok2", "New Dok2")) + "\" data-v=\"" +
                              std::to_string(m.newDok2) + "\">" + std::to_string(m.newDok2) + "</td>"
                        : numCell(w("Nové Dok2", "New Dok2"), m.newDok2))
                << numCell(rows, m.rows) << "</tr>\n";
        out << "</tbody></table>\n";
    }
}

void tables(std::ostringstream& out, const Result& r, const Words& w) {
    const char* database = w("Databáza", "Database");
    const char* step = w("Krok", "Step");
    const char* oldName = w("Pôvodná", "Old");
    const char* newName = w("Nová", "New");
    const char* old = w("Pôvodné záznamy", "Old records");
    const char* arrive = w("Má prísť", "To arrive");
    const char* inNew = w("V novej tabuľke", "In the new table");
    const char* filtered = w("Odfiltrované", "Filtered");
    const char* outcome = w("Výsledok", "Outcome");
    out << "<h2>" << w("Všetky tabuľky a súbory", "Every table and file") << "</h2>\n";
    tableHead(out, {database, step, oldName, newName, old, arrive, inNew, filtered, outcome});
    for (const auto& s : r.steps) {
        // An error outranks the remark about rebuilt indexes, which is shown for steps that
        // succeed. The error text is escaped before it is wrapped, because cell takes its content
        // as HTML.
        const std::string result = s.error.empty() ? std::string("<span class=\"ok\">Ok</span>") +
                                                         (s.rebuild ? w(" (nové indexy)", " (indexes rebuilt)") : "")
                                                   : "<span class=\"err\">Chyba " + esc(s.error) + "</span>";
        out << "<tr>" << cell(database, esc(s.database), "db") << cell(step, esc(s.kind))
            << cell(oldName, esc(s.oldName)) << cell(newName, esc(s.newName)) << numCell(old, s.oldRecords)
            << numCell(arrive, s.srcRec) << numCell(inNew, s.desRec) << numCell(filtered, s.filtered)
            << cell(outcome, result) << "</tr>\n";
    }
    out << "</tbody></table>\n";
}

}  // namespace

std::string previewHtml(const Result& r, dbtools::Language language) {
    const Words w{language};
    std::ostringstream out;
    const int status = r.exitStatus();
    // The content policy forbids the page to load anything over the network. Inline style and
    // script are allowed expressly, as the browser would otherwise ignore both the layout and the
    // sorting.
    out << "<!DOCTYPE html>\n<html lang=\"" << dbtools::languageCode(language) << "\"><head><meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
           "script-src 'unsafe-inline'; img-src data:\">\n"
        << "<title>" << w("Pred reinštaláciou: ", "Before the reinstallation: ") << esc(r.oldVersionDir)
        << "</title>\n<style>" << kStyle << "</style></head>\n<body><main>\n<h1>"
        << w("Pred reinštaláciou", "Before the reinstallation") << "</h1>\n<p class=\"sub\">"
        << w("Údaje ", "Data version ") << esc(r.oldVersionDir) << " &middot; " << w("vzory ", "templates ")
        << esc(r.templatesDir) << " &middot; " << w("roky ", "years ") << r.firstYear << w(" až ", " to ") << r.lastYear
        << "</p>\n<div class=\"outcome s" << status << "\">"
        << (status == 0 ? w("Nič sa nestratí a nič nezlyhá.", "Nothing will be lost and nothing will fail.")
            : status == 1
                ? w("Niektoré údaje zostanú v starej verzii alebo sa odfiltrujú: pozrite upozornenia nižšie.",
                    "Some data will be left behind or filtered out: see the warnings below.")
                : w("Niektoré kroky zlyhajú: pozrite chyby nižšie.", "Some steps will fail: see the failures below."))
        << "</div>\n";
    // The sections append to the same stream, so the order of the calls is the order of the page:
    // figures and problems first, the complete list of steps last.
    tiles(out, r, w);
    findings(out, r, w);
    summary(out, r, w);
    chart(out, r, w);
    conversions(out, r, w);
    tables(out, r, w);
    // The script stands after the tables because it attaches its click handlers as soon as it is
    // read, to the tables that are already in the page.
    out << "</main>\n<script>" << kScript << "</script>\n</body></html>\n";
    return out.str();
}

}  // namespace preview
