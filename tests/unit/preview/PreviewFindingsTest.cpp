// What the preview warns about and what it expects to fail: directories the plan never reaches
// (with the reason), and damaged data or an incomplete installation, each predicted as the run
// then reports it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PreviewKit.h"
#include "engine/AdsEngine.h"

namespace {

namespace fs = std::filesystem;
using previewkit::Installation;

sample::SampleOptions small(int organisations, int firstYear, int lastYear) {
    sample::SampleOptions o;
    o.organisations = organisations;
    o.firstYear = firstYear;
    o.lastYear = lastYear;
    o.rows = 12;
    return o;
}

const preview::Finding* findingAbout(const preview::Result& r, const std::string& category,
                                     const std::string& subject) {
    for (const auto& f : r.findings)
        if (f.category == category && f.subject == subject) return &f;
    return nullptr;
}

struct Unseen {
    const char* subject;
    const char* reason;  // a piece of the detail
};

TEST(PreviewFindings, DirectoriesThePlanDoesNotReachAreWarnedWithTheirReason) {
    Installation inst(small(1, 2016, 2016));
    const fs::path old = inst.host(inst.oldDir());
    const fs::path org = old / "00305324";
    fs::create_directories(old / "1234567");
    std::ofstream(old / "1234567" / "cis_fir.adt") << "x";
    fs::create_directories(old / "00000001");
    fs::create_directories(old / "bad:name");
    fs::create_directory_symlink(org, old / "99999998");
    fs::create_directories(org / "rok-2016");
    fs::create_directories(org / "ROK-2030");
    fs::create_directories(org / "ROK-2012");
    fs::create_directories(org / "ROK-2017");  // no year database in it
    fs::create_directories(org / ".hidden");
    // A special file where a table could be: read by nobody, so nothing waits for a writer.
    ASSERT_EQ(mkfifo((org / "pipe.adt").c_str(), 0600), 0);
    const auto before = previewkit::treeContent(old);

    const preview::Result r = inst.preview();
    EXPECT_EQ(r.exitStatus(), 1) << preview::previewText(r);
    EXPECT_TRUE(previewkit::treeContent(old) == before);
    const Unseen cases[] = {
        {"1234567", "outside the rules for organisation directories"},
        {"bad:name", "no Windows program can use"},
        {"99999998", "a link"},
        {"rok-2016", "only in letter case: the run takes ROK-2016 alone"},
        {"ROK-2030", "a year outside the years the run takes (2013 to 2018)"},
        {"ROK-2012", "a year outside"},
        {"ROK-2017", "without its database ucicorok.add"},
        {".hidden", "hidden"},
    };
    for (const Unseen& c : cases) {
        const preview::Finding* f = findingAbout(r, "not seen", c.subject);
        ASSERT_NE(f, nullptr) << c.subject << "\n" << preview::previewText(r);
        EXPECT_EQ(f->severity, preview::Severity::Warning);
        EXPECT_NE(f->detail.find(c.reason), std::string::npos) << c.subject << ": " << f->detail;
    }
    EXPECT_EQ(findingAbout(r, "not seen", "1234567")->count, 1);  // its one table
    const preview::Finding* empty = findingAbout(r, "not seen", "00000001");
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty->detail.find("without its database ucico.add"), std::string::npos);
    // The directories the plan reaches are not among them.
    EXPECT_EQ(findingAbout(r, "not seen", "ROK-2016"), nullptr);
    EXPECT_EQ(findingAbout(r, "not seen", "COMMON"), nullptr);
    EXPECT_NE(findingAbout(r, "left behind", "pipe"), nullptr);
}

TEST(PreviewFindings, FailuresAndRebuildsArePredictedAsTheRunThenReportsThem) {
    Installation inst(small(2, 2016, 2016));
    const std::string defa = inst.oldDir() + "\\..\\..\\QUARN\\MIRTEK\\DEFA";
    fs::remove(inst.host(defa + "\\ICO\\ROK\\fak_evi.adi"));  // an incomplete installation
    std::ofstream(inst.host(inst.oldDir() + "\\00305324\\cis_str.adt"), std::ios::trunc) << "not a table";  // damaged
    ads::stampCollationIdentity(inst.oldDir() + "\\00326798\\cis_uct.adt", "another collation");

    const preview::Result r = inst.preview();
    EXPECT_EQ(r.exitStatus(), 2);
    int failing = 0;
    for (const auto& s : r.steps) failing += !s.error.empty();
    EXPECT_EQ(failing, 3);  // fak_evi in the year of each organisation, cis_str
    const preview::Finding* rebuilt = findingAbout(r, "indexes rebuilt", "cis_uct");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->database, "00326798");

    std::vector<std::string> protocol;
    EXPECT_EQ(inst.reinstall(protocol), failing);
    EXPECT_EQ(previewkit::stepsOfPreview(r), previewkit::stepsOfProtocol(protocol));
    // The missing template is told in the run's own words.
    for (const auto& s : r.steps) {
        if (s.newName != "fak_evi") continue;
        ASSERT_EQ(s.error.rfind("Chyba pri kopírovaní default súboru ", 0), 0u) << s.error;
        bool told = false;
        for (const auto& line : protocol) told = told || line.find("Chyba " + s.error) != std::string::npos;
        EXPECT_TRUE(told) << s.error;
    }
}

}  // namespace
