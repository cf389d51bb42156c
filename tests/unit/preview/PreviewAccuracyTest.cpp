// The preview's prediction against what the reinstaller then really does, over several samples
// and seeds: the protocol line of every step (records that ought to arrive and arrived, the
// choice between transfer and template, the year maintenance's counts), the new tables' records,
// the section codes changed, the journal groups moved, and a reconciliation of the new data.
// The preview itself must leave every byte of the old data version as it was.
#include <gtest/gtest.h>

#include "PreviewKit.h"
#include "Verify.h"
#include "engine/AdsEngine.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

namespace {

using previewkit::Installation;
using previewkit::stepsOfPreview;
using previewkit::stepsOfProtocol;

struct SampleCase {
    const char* name;
    int organisations, firstYear, lastYear, rows;
    std::uint64_t seed;
};

std::vector<std::string> column(const std::string& adtWin, const std::string& field) {
    const auto fields = ads::readFieldDefs(adtWin);
    std::size_t at = 0;
    while (at < fields.size() && fields[at].name != field) ++at;
    std::vector<std::string> values;
    ads::readRecords(adtWin, [&](const std::vector<TAdsValue>& v) {
        const auto* text = std::get_if<std::string>(&v.at(at));
        values.push_back(text ? *text : "");
    });
    return values;
}

class PreviewAccuracy : public testing::TestWithParam<SampleCase> {};

TEST_P(PreviewAccuracy, PredictsWhatTheReinstallationThenDoes) {
    const SampleCase& c = GetParam();
    sample::SampleOptions options;
    options.organisations = c.organisations;
    options.firstYear = c.firstYear;
    options.lastYear = c.lastYear;
    options.rows = c.rows;
    options.seed = c.seed;
    Installation inst(options);
    const auto before = previewkit::treeContent(inst.host(inst.oldDir()));

    const preview::Result r = inst.preview();
    EXPECT_TRUE(previewkit::treeContent(inst.host(inst.oldDir())) == before) << "the preview changed the old data";
    EXPECT_EQ(r.exitStatus(), 1) << preview::previewText(r);  // the samples hold filtered and left-behind data

    std::vector<std::string> protocol;
    EXPECT_EQ(inst.reinstall(protocol), 0);
    const std::vector<std::string> predicted = stepsOfPreview(r), done = stepsOfProtocol(protocol);
    ASSERT_GT(done.size(), 30u);
    EXPECT_EQ(predicted, done);

    for (const auto& s : r.steps) {
        const std::string adt = inst.newDir() + "\\" + s.database + "\\" + s.newName + ".adt";
        if (s.kind == "transfer") {
            EXPECT_EQ(previewkit::records(adt), s.desRec) << s.database << " " << s.newName;
        } else if (s.kind == "template") {
            EXPECT_EQ(previewkit::records(adt), 0) << s.database << " " << s.newName;
        }
    }

    // Section codes: the old and the new fak_poh hold the same lines in the same order.
    int vyk1Checked = 0;
    for (const auto& conversion : r.conversions) {
        if (conversion.subject != "fak_poh.Vyk1") continue;
        const auto before = column(inst.oldDir() + "\\" + conversion.database + "\\fak_poh.adt", "Vyk1");
        const auto after = column(inst.newDir() + "\\" + conversion.database + "\\fak_poh.adt", "Vyk1");
        ASSERT_EQ(before.size(), after.size());
        long long changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
        EXPECT_EQ(changed, conversion.count) << conversion.database;
        ++vyk1Checked;
    }
    EXPECT_GT(vyk1Checked, 0);

    // Every group the maintenance moves is found under the year and the new Dok2.
    ASSERT_FALSE(r.moves.empty());
    for (const auto& move : r.moves) {
        const std::string dir = inst.newDir() + "\\" + move.database;
        const std::string year = move.database.substr(move.database.size() - 4);
        int rows = 0;
        for (const char* journal : {"den_uct", "den_roz"}) {
            const std::string adt = dir + "\\" + journal + ".adt";
            const auto fields = ads::readFieldDefs(adt);
            ads::readRecords(adt, [&](const std::vector<TAdsValue>& v) {
                std::map<std::string, TAdsValue> row;
                for (std::size_t i = 0; i < fields.size(); ++i) row[fields[i].name] = v[i];
                rows += std::get<std::string>(row["Rok"]) == year && std::get<std::string>(row["Den"]) == move.den &&
                        std::get<std::string>(row["Dok"]) == move.dok &&
                        std::get<std::int64_t>(row["Dok2"]) == move.newDok2;
            });
        }
        EXPECT_GE(rows, move.rows) << move.database << " " << move.den << " " << move.dok << " -> " << move.newDok2;
    }

    // The reconciliation finds nothing unexplained, and leaves out what the preview filtered.
    std::ostringstream quiet;
    dbtools::Progress progress(false, quiet);
    const auto verified = dbtools::verifyMigration(inst.oldDir(), inst.newDir(), progress, {2017});
    EXPECT_EQ(verified.exitStatus(), 0) << dbtools::verifyText(verified);
    long long leftOut = 0;
    for (const auto& note : verified.notes) {
        const auto at = note.find(": ");
        if (note.find("old records left out") != std::string::npos) leftOut += std::stoll(note.substr(at + 2));
    }
    EXPECT_EQ(leftOut, r.total(&preview::DatabaseSummary::filtered));

    // Settings keys the new files have no place for (a note: by design) are not in the new files;
    // renamed ones are, under their new name.
    int settingsNotes = 0;
    for (const auto& f : r.findings) {
        if (f.category != "not carried" || f.subject.find(".ini") == std::string::npos) continue;
        EXPECT_EQ(f.severity, preview::Severity::Note) << f.subject;
        ++settingsNotes;
        const plat::IniFile written(inst.newDir() + "\\" + f.database + "\\" + f.subject);
        for (const std::string& key : f.keys) {
            const auto close = key.find("] ");
            EXPECT_FALSE(written.hasKey(key.substr(1, close - 1), key.substr(close + 2))) << f.database << " " << key;
        }
    }
    EXPECT_GT(settingsNotes, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, PreviewAccuracy,
                         testing::Values(SampleCase{"EverySituation", 3, 2014, 2017, 24, 1},
                                         SampleCase{"UpToTheLastYear", 2, 2016, 2018, 16, 7},
                                         SampleCase{"From2013", 3, 2013, 2015, 16, 99}),
                         [](const testing::TestParamInfo<SampleCase>& info) { return info.param.name; });

}  // namespace
