// The preview's page: one self-contained file that no value from the data can bring markup or
// script into, with the warnings first, the summary, the chart and the tables; and its JSON.
#include <gtest/gtest.h>

#include <vector>

#include "PreviewKit.h"
#include "ShownPath.h"
#include "engine/AdsEngine.h"
#include "platform/IniFile.h"

namespace {

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST(PreviewPage, SelfContainedAndEscapesEveryValueFromTheData) {
    sample::SampleOptions options;
    options.organisations = 1;
    options.firstYear = 2015;
    options.lastYear = 2016;
    options.rows = 12;
    previewkit::Installation inst(options);
    const std::string org = inst.oldDir() + "\\00305324";
    plat::IniFile(org + "\\ucico.ini").writeString("OPTIONS", "Naz", "<script>alert(\"x\")</script> & Co");
    {
        TAdsConnection con;
        con.ConnectPath = org + "\\ucico.add";
        con.Connect();
        TAdsQuery q(con);
        q.SQL = {"UPDATE cis_fir SET Naz=:Naz WHERE bIba=''"};
        q.ParamByName("Naz").SetAsString("<img src=x onerror=alert(1)>");
        q.ExecSQL();
        q.Close();
    }

    const preview::Result r = inst.preview();
    const std::string page = preview::previewHtml(r, dbtools::Language::English);

    EXPECT_EQ(occurrences(page, "<script"), 1u);  // the page's own sorting script
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Co"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    // Nothing is fetched: no attribute names another resource, no style imports one.
    for (std::size_t open = page.find('<'); open != std::string::npos; open = page.find('<', open + 1)) {
        std::string tag = page.substr(open, page.find('>', open) - open);
        for (char& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (const char* attribute : {" src=", " href=", " srcset=", " action="})
            EXPECT_EQ(tag.find(attribute), std::string::npos) << tag;
    }
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);

    // Warnings first, then the summary per organisation, the chart of both years and the tables.
    const std::size_t warnings = page.find("<h2>Warnings and failures</h2>"),
                      summary = page.find("<h2>Per organisation</h2>"), chart = page.find("<svg"),
                      tables = page.find("<h2>Every table and file</h2>");
    ASSERT_NE(warnings, std::string::npos);
    EXPECT_LT(warnings, summary);
    EXPECT_LT(summary, chart);
    EXPECT_LT(chart, tables);
    EXPECT_EQ(occurrences(page, "<rect "), 4u);  // two bars for each of the two years
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(page.find("firms without an IBAN"), std::string::npos);
    EXPECT_NE(page.find("class=\"sortable"), std::string::npos);

    const std::string json = preview::previewJson(r);
    EXPECT_NE(json.find("\"exitStatus\": " + std::to_string(r.exitStatus())), std::string::npos);
    EXPECT_EQ(occurrences(json, "\"srcRec\""), r.steps.size());
    EXPECT_NE(json.find(R"("name": "<script>alert(\"x\")</script> & Co")"), std::string::npos) << json.substr(0, 2000);
}

// The page a person reads: Slovak unless English is asked for, what needs a look apart from
// what the new version does by design, cards on a phone's width, a chart on round ticks with
// its values written on it, and a stylesheet for print.
TEST(PreviewPage, ReadsInSlovakOnAPhoneAndOnPaper) {
    sample::SampleOptions options;
    options.organisations = 2;
    options.firstYear = 2015;
    options.lastYear = 2016;
    options.rows = 12;
    previewkit::Installation inst(options);
    const preview::Result r = inst.preview();
    const std::string page = preview::previewHtml(r);

    EXPECT_NE(page.find("<html lang=\"sk\">"), std::string::npos);
    EXPECT_NE(page.find("<h1>Pred reinštaláciou</h1>"), std::string::npos);
    for (const char* english : {"Before the reinstallation", "left behind", "Warnings", "Per organisation",
                                "Every table and file", "old records", "firms without an IBAN"})
        EXPECT_EQ(page.find(english), std::string::npos) << english;
    EXPECT_NE(page.find("firmy bez IBAN (bIba) nedostanú záznam v cis_fiu"), std::string::npos);

    // Settings keys the new version has no place for are notes, after the warnings and apart.
    std::size_t notes = 0, warnings = 0;
    for (const auto& f : r.findings) {
        notes += f.severity == preview::Severity::Note;
        warnings += f.severity == preview::Severity::Warning;
        if (f.detail == "settings keys without a place in the new file") {
            EXPECT_EQ(f.severity, preview::Severity::Note) << f.subject;
        }
    }
    ASSERT_GT(notes, 0u);
    ASSERT_GT(warnings, 0u);
    const std::size_t warningsAt = page.find("<h2>Chyby a upozornenia</h2>"), notesAt = page.find("<h2>Poznámky</h2>");
    ASSERT_NE(warningsAt, std::string::npos);
    ASSERT_NE(notesAt, std::string::npos);
    EXPECT_LT(warningsAt, notesAt);
    const std::string warningPart = page.substr(warningsAt, notesAt - warningsAt);
    EXPECT_EQ(occurrences(warningPart, "class=\"tag warning\""), warnings);
    EXPECT_EQ(occurrences(warningPart, "class=\"tag note\""), 0u);
    EXPECT_EQ(occurrences(page, "class=\"tag note\""), notes);
    EXPECT_EQ(warningPart.find("kľúče nastavení"), std::string::npos) << "settings keys among the warnings";

    // Every cell of a table that turns into cards names its column.
    EXPECT_NE(page.find("@media (max-width:640px)"), std::string::npos);
    EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);
    for (std::size_t at = page.find("<td"); at != std::string::npos; at = page.find("<td", at + 1))
        EXPECT_NE(page.substr(at, page.find('>', at) - at).find(" data-label=\""), std::string::npos)
            << page.substr(at, 80);

    // The chart scales with its column; its ticks are round and its bars carry their values.
    const std::size_t svg = page.find("<svg");
    ASSERT_NE(svg, std::string::npos);
    const std::string chart = page.substr(svg, page.find("</svg>", svg) - svg);
    EXPECT_NE(chart.find("viewBox=\""), std::string::npos);
    EXPECT_EQ(chart.substr(0, chart.find('>')).find(" width=\""), std::string::npos);
    EXPECT_EQ(occurrences(chart, "<text class=\"value\""), occurrences(chart, "<rect "));
    // The axis' labels: from 0 on, one step apart, the step 1, 2 or 5 times a power of ten.
    std::vector<long long> ticks;
    for (std::size_t at = chart.find("text-anchor=\"end\""); at != std::string::npos;
         at = chart.find("text-anchor=\"end\"", at + 1)) {
        const std::size_t open = chart.find('>', at) + 1;
        std::string label = chart.substr(open, chart.find('<', open) - open);
        for (std::size_t gap = label.find("&#8239;"); gap != std::string::npos; gap = label.find("&#8239;"))
            label.erase(gap, 7);
        ticks.push_back(std::stoll(label));
    }
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(ticks[0], 0);
    long long step = ticks[1] - ticks[0], m = step;
    while (m >= 10 && m % 10 == 0) m /= 10;
    EXPECT_TRUE(m == 1 || m == 2 || m == 5) << step;
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], step);

    EXPECT_NE(page.find("@media print"), std::string::npos);

    // English on request.
    const std::string english = preview::previewHtml(r, dbtools::Language::English);
    EXPECT_NE(english.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(english.find("<h2>Notes</h2>"), std::string::npos);
    const std::string text = preview::previewText(r), textEnglish = preview::previewText(r, dbtools::Language::English);
    EXPECT_NE(text.find("Pred reinštaláciou: "), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("Poznámky (zámerné"), std::string::npos);
    EXPECT_NE(textEnglish.find("Notes (by design)"), std::string::npos);
    EXPECT_EQ(text.find("Warnings ("), std::string::npos);
}

// Paths read as the installation writes them where the tool finds the installation, else as
// they were typed, never as a drive of the host's root (Z:\...).
TEST(PreviewPage, PathsShownAsTheInstallationWritesThem) {
    sample::SampleOptions options;
    options.organisations = 1;
    options.firstYear = 2016;
    options.lastYear = 2016;
    options.rows = 12;
    previewkit::Installation inst(options);
    const std::string old = inst.host(inst.oldDir()).string();
    EXPECT_EQ(ucto_db::shownPath(old), "C:\\UCTO\\UCTO-D14");
    EXPECT_EQ(ucto_db::shownPath(old + "/00305324"), "C:\\UCTO\\UCTO-D14\\00305324");
    const std::string outside = (std::filesystem::temp_directory_path() / "no-installation" / "UCTO-D14").string();
    EXPECT_EQ(ucto_db::shownPath(outside), outside);
}

// Ticks fall on 1, 2 or 5 times a power of ten, at most about as many as asked for.
TEST(PreviewPage, ChartTicksAreRound) {
    struct Case {
        long long top;
        int ticks;
        long long step;
    };
    const Case cases[] = {{1, 4, 1},      {7, 4, 2},       {10, 4, 5},          {424, 4, 200},
                          {1698, 4, 500}, {2001, 4, 1000}, {999999, 4, 500000}, {0, 4, 1}};
    for (const Case& c : cases) EXPECT_EQ(preview::roundTickStep(c.top, c.ticks), c.step) << c.top;
}

}  // namespace
