// What the preview warns about and what it expects to fail: directories the plan never reaches
// (with the reason), and damaged data or an incomplete installation, each predicted as the run
// then reports it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// An organisation or year folder that is a link is not migrated, neither as itself nor as what
// it leads to: the run gives it one line and one error, the preview tells the same as a failure.
TEST(PreviewFindings, OrganisationAndYearFoldersThatAreLinksAreNotMigrated) {
    Installation inst(small(1, 2016, 2016));
    const fs::path old = inst.host(inst.oldDir());
    fs::create_directory_symlink("ROK-2016", old / "00305324" / "ROK-2017");
    fs::create_directory_symlink("00305324", old / "99999998");
    const auto before = previewkit::treeContent(old);

    const preview::Result r = inst.preview();
    EXPECT_EQ(r.exitStatus(), 2) << preview::previewText(r);
    const struct {
        const char* subject;
        const char* detail;
    } links[] = {
        {"ROK-2017", "Adresár roka „ROK-2017“ v adresári "},
        {"99999998", "Adresár organizácie „99999998“ v adresári "},
    };
    for (const auto& l : links) {
        const preview::Finding* f = findingAbout(r, "not migrated", l.subject);
        ASSERT_NE(f, nullptr) << l.subject << "\n" << preview::previewText(r);
        EXPECT_EQ(f->severity, preview::Severity::Failure);
        EXPECT_EQ(f->detail.rfind(l.detail, 0), 0u) << f->detail;
        EXPECT_NE(f->detail.find(" je symbolický odkaz, do ktorého sa nevstupuje: "), std::string::npos) << f->detail;
        EXPECT_EQ(findingAbout(r, "not seen", l.subject), nullptr) << l.subject;
    }
    for (const auto& d : r.databases) EXPECT_NE(d.year, 2017) << d.label;

    std::vector<std::string> protocol;
    EXPECT_EQ(inst.reinstall(protocol), 2);
    EXPECT_TRUE(previewkit::treeContent(old) == before);
    EXPECT_EQ(previewkit::stepsOfPreview(r), previewkit::stepsOfProtocol(protocol));
    for (const auto& l : links) {
        const preview::Finding* f = findingAbout(r, "not migrated", l.subject);
        const std::string told = "Chyba " + f->detail;
        const auto line = std::find_if(protocol.begin(), protocol.end(), [&](const std::string& p) {
            return p.size() > told.size() && p.compare(p.size() - told.size(), told.size(), told) == 0;
        });
        EXPECT_NE(line, protocol.end()) << told;
    }
    const fs::path fresh = inst.host(inst.newDir());
    EXPECT_TRUE(fs::exists(fresh / "00305324" / "ROK-2016"));
    EXPECT_FALSE(fs::exists(fresh / "00305324" / "ROK-2017"));
    EXPECT_FALSE(fs::exists(fresh / "99999998"));
}

// A year folder that is a mount point (here a bind mount of another year) is treated as a link.
TEST(PreviewFindings, YearFolderThatIsAMountPointIsNotMigrated) {
    Installation inst(small(1, 2016, 2016));
    const fs::path org = inst.host(inst.oldDir()) / "00305324";
    fs::create_directories(org / "ROK-2018");
    if (::mount((org / "ROK-2016").c_str(), (org / "ROK-2018").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here (needs root)";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{(org / "ROK-2018").string()};
    // Elsewhere a mount point is a directory the plan does not see, not looked into.
    const fs::path archive = inst.host(inst.oldDir()) / "archiv";
    fs::create_directories(archive);
    ASSERT_EQ(::mount((org / "ROK-2016").c_str(), archive.c_str(), nullptr, MS_BIND, nullptr), 0);
    const Unmount unmountArchive{archive.string()};

    const preview::Result r = inst.preview();
    const preview::Finding* unseen = findingAbout(r, "not seen", "archiv");
    ASSERT_NE(unseen, nullptr) << preview::previewText(r);
    EXPECT_EQ(unseen->detail, "a mount point: the programs never enter one");
    const preview::Finding* f = findingAbout(r, "not migrated", "ROK-2018");
    ASSERT_NE(f, nullptr) << preview::previewText(r);
    EXPECT_NE(
        f->detail.find(" je bod pripojenia iného súborového systému, do ktorého sa nevstupuje: rok sa nemigruje !"),
        std::string::npos)
        << f->detail;
    std::vector<std::string> protocol;
    EXPECT_EQ(inst.reinstall(protocol), 1);
    EXPECT_EQ(previewkit::stepsOfPreview(r), previewkit::stepsOfProtocol(protocol));
    EXPECT_FALSE(fs::exists(inst.host(inst.newDir()) / "00305324" / "ROK-2018"));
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
