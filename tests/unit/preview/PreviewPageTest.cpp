// The preview's page: one self-contained file that no value from the data can bring markup or
// script into, with the warnings first, the summary, the chart and the tables; and its JSON.
#include <gtest/gtest.h>

#include "PreviewKit.h"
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
    const std::string page = preview::previewHtml(r);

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
    EXPECT_NE(page.find("firms without an IBAN"), std::string::npos);
    EXPECT_NE(page.find("class=\"sortable\""), std::string::npos);

    const std::string json = preview::previewJson(r);
    EXPECT_NE(json.find("\"exitStatus\": " + std::to_string(r.exitStatus())), std::string::npos);
    EXPECT_EQ(occurrences(json, "\"srcRec\""), r.steps.size());
    EXPECT_NE(json.find(R"("name": "<script>alert(\"x\")</script> & Co")"), std::string::npos) << json.substr(0, 2000);
}

}  // namespace
