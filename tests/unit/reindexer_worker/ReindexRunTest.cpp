// Reindex runs of the worker on small real databases: protocol lines, counters, progress,
// dialogs and the closing of the process window.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "ReindexFixture.h"
#include "engine/AdsEngine.h"
#include "kit/DialogRecorder.h"
#include "kit/TestDir.h"
#include "platform/Dialogs.h"
#include "platform/FaultInjection.h"
#include "reindexer/uData.h"
#include "reindexer/uRunParams.h"
#include "reindexer/uTables.h"
#include "reindexer/uVlakno.h"
#include "uFunkcie.h"

using namespace reindexer;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Runs the reindexing worker on small databases built from templates and compares the whole
// protocol, the counters, the gauge, the dialogs and the window events with what is expected. The
// fixture sets the global run parameters, addOrganisation creates the databases and registers them
// in the global lists, and run then executes the worker on the calling thread. expectedAll builds
// the protocol of a faultless run from those same lists, so databases have to be added before it
// is called. Tests for failures damage or remove single files first and check how far the effect
// reaches.
std::string pad(const std::string& s, std::size_t width) {
    std::size_t chars = 0;
    // Counts characters and not bytes, by skipping UTF-8 continuation bytes, which have the form
    // 10xxxxxx. "NEPREVEDENÁ" takes 12 bytes but counts as 11, so a width of 35 adds 24 spaces.
    for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
    return chars >= width ? s : s + std::string(width - chars, ' ');
}
// The status starts after 26 + 35 = 61 characters, as long as neither part is wider than its
// column.
std::string tableLine(const std::string& table, const std::string& middle, const std::string& status) {
    return pad("  " + table + ".adt ", 26) + pad(middle, 35) + status;
}
// Uses other widths, but 48 + 13 is also 61, so the status of a database lines up with that of the
// tables.
std::string dbLine(const std::string& name, const std::string& status) { return pad(name, 48) + pad("", 13) + status; }

// What the process window would show, in order.
class RecordingView : public TVlaknoView {
public:
    void ShowLabel(const std::string& caption, int errors) override {
        labels.push_back(caption);
        lastErrors = errors;
        events.push_back("label");
    }
    // Gauge calls are kept as last values and are not added to events, so events shows just the
    // order of labels and closing.
    void SetGaugeMax(int maximum) override { gaugeMax = maximum; }
    void ShowGauge(int progress) override { gauge = progress; }
    void CloseWindow() override {
        ++closed;
        events.push_back("close");
    }
    Lines labels, events;
    // The value -1 means that the worker has not reported anything yet, which keeps a missing call
    // apart from a real 0.
    int gaugeMax = -1, gauge = -1, closed = 0, lastErrors = -1;
};

class ReindexRun : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the directory object outlives data and the connections
    // it holds.
    testkit::TestDir dir;
    TMemoryProtocol protocol;
    RecordingView view;
    testkit::DialogRecorder dialogs;
    TfData data;

    const std::string dat = dir.win("DATA\\UCTO-D15");

    void SetUp() override {
        fData = &data;
        // Templates have to come first, because the databases are made from them.
        reixtest::makeTemplates(dir, "DEFA");
        reixtest::makeDatabase(dir, "DEFA", "COMMON", "DATA\\UCTO-D15\\COMMON");
        xDatDef = dir.win("DEFA");
        xDat = dat;
        xComplet = false;
        xListBox = &protocol;
        xIcoList.clear();
        xRokList.clear();
        // These counters are global and keep their values between tests, so they start from zero
        // here.
        xRei = xOpr = xNeuspesne = 0;
        xSpustene = true;
        AcceptCopyDef = false;
    }
    void TearDown() override {
        AcceptCopyDef = false;
        fData = nullptr;
    }

    // Creates the databases and adds matching lines to the run lists: "12345678 Firma" for the
    // organisation and "12345678 ROK-2015" for a year. The years come from the ICO\ROK templates,
    // the organisation itself from ICO. An empty name still leaves the separating space.
    void addOrganisation(const std::string& ico, const std::string& name, std::vector<std::string> years) {
        reixtest::makeDatabase(dir, "DEFA", "ICO", "DATA\\UCTO-D15\\" + ico);
        xIcoList.push_back(ico + " " + name);
        for (const std::string& y : years) {
            reixtest::makeDatabase(dir, "DEFA", "ICO\\ROK", "DATA\\UCTO-D15\\" + ico + "\\" + y);
            xRokList.push_back(ico + " " + y);
        }
    }

    void run() {
        TVlakno worker(&view);
        worker.vListBox = xListBox;
        // Execute is called directly and not through Start, so the results can be checked as soon
        // as it returns.
        worker.Execute();
    }

    // The protocol of a run in which every database connects, every table with one middle text.
    Lines expectedAll(const std::string& middle) const {
        Lines out{"Databáza SPOLOČNÁ"};
        for (auto t : cTabCom) out.push_back(tableLine(std::string(t), middle, "   Ok"));
        // An organisation's own tables come before its years, and its years before the next
        // organisation, whatever order the lines of xRokList have between organisations.
        for (const std::string& ico : xIcoList) {
            out.push_back("Databáza " + ico);
            for (auto t : cTabIco) out.push_back(tableLine(std::string(t), middle, "   Ok"));
            for (const std::string& rok : xRokList) {
                // The first eight characters are the identifier that ties a year to its
                // organisation.
                if (rok.substr(0, 8) != ico.substr(0, 8)) continue;
                // Skips the identifier and the space: "12345678 ROK-2015" becomes "ROK-2015".
                out.push_back("  Databáza " + rok.substr(9));
                for (auto t : cTabRok) out.push_back(tableLine(std::string(t), middle, "   Ok"));
            }
        }
        return out;
    }

    std::string adt(const std::string& rel) const { return dir.win("DATA\\UCTO-D15\\" + rel); }
    fs::path host(const std::string& rel) const { return dir.host("DATA/UCTO-D15/" + rel); }
};

}  // namespace

TEST_F(ReindexRun, PartialRunOnHealthyDataChangesNothing) {
    addOrganisation("12345678", "Firma s.r.o.", {"ROK-2015", "ROK-2016"});
    run();
    EXPECT_EQ(protocol.Lines(), expectedAll("Bez zmeny"));
    EXPECT_EQ(xRei, 0);
    EXPECT_EQ(xOpr, 0);
    EXPECT_EQ(xNeuspesne, 0);
    // The maximum is 12 for each organisation, 21 for each year and 11 on top: 12 + 2 * 21 + 11 =
    // 65.
    EXPECT_EQ(view.gaugeMax, 65);
    EXPECT_EQ(view.gauge, 65);
    EXPECT_TRUE(dialogs.texts().empty());
    // The close flag is the worker's last act, right after its "Koniec".
    ASSERT_GE(view.labels.size(), 2u);
    EXPECT_EQ(view.labels.front(), "Inicializácia ...");
    EXPECT_EQ(view.labels.back(), "Koniec");
    EXPECT_EQ(view.events.back(), "close");
    EXPECT_EQ(view.closed, 1);
    EXPECT_FALSE(xSpustene);
    EXPECT_FALSE(data.ConNew.IsConnected());
    EXPECT_FALSE(data.TabNew.Active());
}

TEST_F(ReindexRun, CompleteRunRebuildsEveryTable) {
    addOrganisation("12345678", "Firma", {"ROK-2015"});
    addOrganisation("87654321", "", {});
    xComplet = true;
    run();
    EXPECT_EQ(protocol.Lines(), expectedAll("Reindexovaný"));
    // Tables in the order they are worked: 9 common, 10 of the first organisation, 19 of its year
    // and 10 of the second organisation, 48 together.
    EXPECT_EQ(xRei, 9 + 10 + 19 + 10);
    // A rebuild asked for by the complete run is not counted as a repair.
    EXPECT_EQ(xOpr, 0);
    EXPECT_EQ(xNeuspesne, 0);
    EXPECT_EQ(view.gauge, view.gaugeMax);
    EXPECT_EQ(view.gaugeMax, 12 * 2 + 21 + 11);
}

TEST_F(ReindexRun, IndexesOfAnotherCollationAreRepairedInAPartialRun) {
    addOrganisation("12345678", "Firma", {"ROK-2015", "ROK-2016"});
    const std::string other = "another-collation-1";
    // One table is marked at each level: common, organisation and year. The year table is marked
    // in the second year only, to show that the same table in the first year is left alone.
    for (const char* t : {"COMMON\\roz_zdr.adt", "12345678\\cis_fir.adt", "12345678\\ROK-2016\\den_uct.adt"})
        ads::stampCollationIdentity(adt(t), other);
    run();
    Lines expected = expectedAll("Bez zmeny");
    for (std::string& line : expected) {
        // These two tables occur once each in the expected protocol, so replacing by line text is
        // enough.
        for (const char* t : {"roz_zdr", "cis_fir"})
            if (line == tableLine(t, "Bez zmeny", "   Ok"))
                line = tableLine(t, "Reindexovaný - oprava indexov", "   Ok");
    }
    // den_uct of the second year only: the line after "  Databáza ROK-2016".
    const auto year2 = std::find(expected.begin(), expected.end(), "  Databáza ROK-2016");
    // den_uct has the same line in both years, so the search starts at the heading of the second
    // one. Searching from the beginning would change the line of ROK-2015.
    const auto denUct = std::find(year2, expected.end(), tableLine("den_uct", "Bez zmeny", "   Ok"));
    ASSERT_NE(denUct, expected.end());
    *denUct = tableLine("den_uct", "Reindexovaný - oprava indexov", "   Ok");
    EXPECT_EQ(protocol.Lines(), expected);
    EXPECT_EQ(xRei, 3);
    // A repaired table adds to both counters, as rebuilt and as repaired.
    EXPECT_EQ(xOpr, 3);
    EXPECT_EQ(xNeuspesne, 0);
    // The rebuild leaves the current collation mark in the file, so a later partial run would find
    // nothing to repair here.
    EXPECT_EQ(ads::readCollationIdentity(adt("12345678\\cis_fir.adt")), ads::currentCollationIdentity());
    EXPECT_EQ(ads::readCollationIdentity(adt("12345678\\ROK-2015\\den_uct.adt")), ads::currentCollationIdentity());
}

TEST_F(ReindexRun, OrganisationWithoutDictionarySkipsItsTablesAndYearsOnly) {
    addOrganisation("11111111", "Prvá", {"ROK-2015"});
    addOrganisation("22222222", "Druhá", {"ROK-2015"});
    fs::remove(host("11111111/ucico.add"));
    run();
    const std::string chyba = "Databáza " + adt("11111111\\ucico.add") + " neexistuje !";
    Lines lines = protocol.Lines();
    const auto first = std::find(lines.begin(), lines.end(), dbLine("Databáza 11111111 Prvá", "Chyba " + chyba));
    ASSERT_NE(first, lines.end());
    // Nothing of the first organisation follows its line: the second organisation comes next.
    ASSERT_NE(first + 1, lines.end());
    EXPECT_EQ(*(first + 1), "Databáza 22222222 Druhá");
    // Common heading and 9 tables, one error line for the first organisation, then heading and 10
    // tables of the second and heading and 19 tables of its year: 42 lines.
    EXPECT_EQ(lines.size(), 1 + 9 + 1 + 1 + 10 + 1 + 19u);
    EXPECT_EQ(lines.back(), tableLine("dco_uhr", "Bez zmeny", "   Ok"));
    EXPECT_EQ(dialogs.texts(), Lines{"POZOR !\r" + chyba});
    EXPECT_EQ(xNeuspesne, 1);
    EXPECT_EQ(view.lastErrors, 1);
    // Skipped steps are not progress: the bar ends 12 + 21 short.
    EXPECT_EQ(view.gauge, view.gaugeMax - 33);
}

TEST_F(ReindexRun, OrganisationThatCannotBeConnectedGetsTheConnectionError) {
    addOrganisation("11111111", "Prvá", {"ROK-2015", "ROK-2016"});
    addOrganisation("22222222", "Druhá", {});
    // The dictionary exists but its content is no dictionary, so the check for a missing file
    // passes and the failure comes when connecting.
    dir.writeFile("DATA/UCTO-D15/11111111/ucico.add", std::string(4096, 'Z'));
    run();
    const std::string chyba = "Chyba pri pripájaní sa na databázu " + adt("11111111\\ucico.add") + " !";
    Lines lines = protocol.Lines();
    // The error line ends with text from the engine, so it is found by its beginning; the size
    // check below makes sure that some text does follow.
    const auto org = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("Databáza 11111111 Prvá ", 0) == 0; });
    ASSERT_NE(org, lines.end());
    EXPECT_EQ(org->rfind(dbLine("Databáza 11111111 Prvá", "Chyba " + chyba + " "), 0), 0u) << *org;
    EXPECT_GT(org->size(), dbLine("Databáza 11111111 Prvá", "Chyba " + chyba + " ").size());
    ASSERT_NE(org + 1, lines.end());
    EXPECT_EQ(*(org + 1), "Databáza 22222222 Druhá");
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(dialogs.texts()[0].rfind("POZOR !\r" + chyba + "\r\r", 0), 0u);
    EXPECT_EQ(xNeuspesne, 1);
    // Both years are skipped along with the organisation: 12 + 42 = 54 steps short.
    EXPECT_EQ(view.gauge, view.gaugeMax - 12 - 2 * 21);
}

TEST_F(ReindexRun, DamagedTableFailsAloneAndTheRunGoesOn) {
    addOrganisation("12345678", "Firma", {"ROK-2015"});
    dir.writeFile("DATA/UCTO-D15/12345678/ROK-2015/fak_evi.adt", std::string(2048, '\x5a'));
    run();
    Lines lines = protocol.Lines();
    Lines expected = expectedAll("Bez zmeny");
    ASSERT_EQ(lines.size(), expected.size());
    int differing = 0;
    // The protocol is compared line by line with a faultless one, so a change to any other table
    // would raise the number of differences above one.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == expected[i]) continue;
        ++differing;
        EXPECT_EQ(expected[i], tableLine("fak_evi", "Bez zmeny", "   Ok"));
        EXPECT_EQ(lines[i].rfind(pad("  fak_evi.adt ", 26) + pad("NEPREVEDENÁ", 35) + "Chyba ", 0), 0u) << lines[i];
    }
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(xNeuspesne, 1);
    EXPECT_EQ(dialogs.texts().size(), 1u);
    // A table that fails has still been dealt with and counts as a step, unlike the tables of a
    // skipped organisation, so the bar reaches its end.
    EXPECT_EQ(view.gauge, view.gaugeMax);
}

TEST_F(ReindexRun, MissingIndexFileIsRestoredFromTheTemplateOfTheDatabasesKind) {
    addOrganisation("12345678", "Firma", {"ROK-2015"});
    // One index file is removed at each level, since each kind of database has its own template
    // directory.
    fs::remove(host("12345678/cis_fir.adi"));
    fs::remove(host("12345678/ROK-2015/uct_osn.adi"));
    fs::remove(host("COMMON/cis_ban.adi"));
    AcceptCopyDef = true;
    run();
    // Restoring the file happens before the table is examined and leaves no trace in the protocol.
    EXPECT_EQ(protocol.Lines(), expectedAll("Bez zmeny"));
    EXPECT_EQ(xNeuspesne, 0);
    EXPECT_TRUE(dialogs.texts().empty());
    EXPECT_TRUE(fs::exists(host("12345678/cis_fir.adi")));
    EXPECT_TRUE(fs::exists(host("12345678/ROK-2015/uct_osn.adi")));
    EXPECT_TRUE(fs::exists(host("COMMON/cis_ban.adi")));
}

// AcceptCopyDef stays false from SetUp, so the missing index makes the table count as missing: it
// gets an error line and a dialog, and no file is created.
TEST_F(ReindexRun, MissingIndexFileWithoutCopiesIsATableError) {
    addOrganisation("12345678", "Firma", {});
    fs::remove(host("12345678/cis_obd.adi"));
    run();
    const std::string chyba = "Tabuľka " + adt("12345678") + "\\cis_obd neexistuje ! ";
    Lines lines = protocol.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), tableLine("cis_obd", "NEPREVEDENÁ", "Chyba " + chyba)),
              lines.end());
    EXPECT_EQ(dialogs.texts(), Lines{"POZOR !\r" + chyba});
    EXPECT_EQ(xNeuspesne, 1);
    EXPECT_FALSE(fs::exists(host("12345678/cis_obd.adi")));
}

TEST_F(ReindexRun, CisImaIsKnownByItsMemoFileAndRestoredFromTheOrganisationTemplates) {
    addOrganisation("12345678", "Firma", {});
    // The index file stays in place, so the missing memo file alone has to trigger the restoring.
    fs::remove(host("12345678/cis_ima.adm"));
    fs::remove(host("12345678/cis_fir.adm"));  // cis_fir has none: nothing to restore
    AcceptCopyDef = true;
    run();
    EXPECT_EQ(protocol.Lines(), expectedAll("Bez zmeny"));
    EXPECT_TRUE(fs::exists(host("12345678/cis_ima.adm")));
    EXPECT_EQ(dir.readFile("DATA/UCTO-D15/12345678/cis_ima.adm"), dir.readFile("DEFA/ICO/cis_ima.adm"));
}

TEST_F(ReindexRun, WithoutCopiesAMissingMemoFileOfCisImaIsATableError) {
    addOrganisation("12345678", "Firma", {});
    fs::remove(host("12345678/cis_ima.adm"));
    run();
    // The wording is the same as for a missing index file, although here it is the memo file that
    // is gone.
    const std::string chyba = "Tabuľka " + adt("12345678") + "\\cis_ima neexistuje ! ";
    Lines lines = protocol.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), tableLine("cis_ima", "NEPREVEDENÁ", "Chyba " + chyba)),
              lines.end());
    EXPECT_EQ(dialogs.texts(), Lines{"POZOR !\r" + chyba});
}

TEST_F(ReindexRun, YearLinesOfOtherOrganisationsAreNotTaken) {
    addOrganisation("12345678", "Firma", {"ROK-2015"});
    // No database is created for this line. If it were taken for 12345678, its heading would show
    // up in the protocol.
    xRokList.push_back("1234567A ROK-2016");  // shares seven characters, not the identifier
    run();
    Lines lines = protocol.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Databáza ROK-2016"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Databáza ROK-2015"), 1);
}

TEST_F(ReindexRun, UnwritableLogEndsTheWalkAtTheOuterGuardAndStillClosesTheWindow) {
    addOrganisation("12345678", "Firma", {"ROK-2015"});
    // The log is to be written into a directory that does not exist, so writing the protocol
    // itself fails. Such an error cannot be noted as a table error, so it goes up to the guard
    // around the whole run: one error, one dialog, and the window still closes.
    protocol.LogFile = "no-such-directory/reindexer.log";
    run();
    EXPECT_EQ(xNeuspesne, 1);
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(dialogs.texts()[0].rfind("POZOR ! Neznáma chyba na začiatku reindexácie !\r\r", 0), 0u)
        << dialogs.texts()[0];
    EXPECT_EQ(view.closed, 1);
    EXPECT_EQ(view.events.back(), "close");
    EXPECT_FALSE(xSpustene);
}

TEST_F(ReindexRun, StartedWorkerRunsOnItsOwnThreadAndClosesTheWindow) {
    addOrganisation("12345678", "Firma", {});
    std::promise<void> closed;
    class SignallingView : public RecordingView {
    public:
        explicit SignallingView(std::promise<void>& p) : p_(p) {}
        void CloseWindow() override {
            RecordingView::CloseWindow();
            // Signals after the base class has recorded the closing, so the waiting test sees
            // closed already at 1.
            p_.set_value();
        }
        std::promise<void>& p_;
    } signalling(closed);
    auto* worker = new TVlakno(&signalling);  // deletes itself when its run has ended
    // The list box has to be set before Start, because the new thread may read it at once. After
    // Start the pointer must not be used any more, as the worker may already be gone.
    worker->vListBox = xListBox;
    worker->Start();
    // The time limit turns a worker that never closes the window into a failed test. Closing is
    // the worker's last act, so the protocol is complete once the signal arrives.
    ASSERT_EQ(closed.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(protocol.Lines(), expectedAll("Bez zmeny"));
    EXPECT_EQ(signalling.closed, 1);
}

namespace {

struct ReindexFaultCase {
    const char* what;
    plat::faults::Op op;
};

class ReindexFault : public ReindexRun, public ::testing::WithParamInterface<ReindexFaultCase> {
protected:
    // Reads the count through its own connection and closes it before returning, so that the run
    // finds the table free and the count does not depend on the worker's state.
    int recordsOfDenUct() {
        TAdsConnection con;
        con.ConnectPath = adt("12345678\\ROK-2015\\ucicorok.add");
        con.Connect();
        TAdsTable tab;
        tab.AdsConnection = &con;
        tab.TableName = "den_uct";
        tab.Open();
        const int n = tab.RecordCount();
        tab.Close();
        con.Disconnect();
        return n;
    }
};

}  // namespace

// A rebuild whose write or sync fails (fault injection, so also as root) fails that table
// alone: one "Chyba" line, one error, every record still there; the run goes on.
TEST_P(ReindexFault, FailsTheTableAloneAndLosesNoRecord) {
    addOrganisation("12345678", "Firma", {"ROK-2015"});
    // A partial run would leave this healthy table unchanged, so a complete run is needed to reach
    // the write and the sync.
    xComplet = true;
    const int before = recordsOfDenUct();
    // With an empty table the comparison at the end would prove nothing.
    ASSERT_GT(before, 0);
    const std::string file = host("12345678/ROK-2015/den_uct.adt").string();
    {
        // The inner block ends the fault before the records are counted again.
        const plat::faults::Scope fault({GetParam().op, file, true, 1, EIO, true});
        run();
        // A fault that never fired would mean that an ordinary run was tested.
        EXPECT_GE(plat::faults::fired(), 1) << GetParam().what << ": the fault never fired";
    }
    const Lines lines = protocol.Lines();
    int errorLines = 0;
    for (const std::string& line : lines) {
        if (line.find("Chyba ") == std::string::npos) continue;
        ++errorLines;
        // Any line with an error has to belong to den_uct, so a failure that spreads to another
        // table is noticed here.
        EXPECT_EQ(line.rfind(pad("  den_uct.adt ", 26), 0), 0u) << line;
    }
    EXPECT_EQ(errorLines, 1) << GetParam().what;
    EXPECT_EQ(xNeuspesne, 1) << GetParam().what;
    // dco_uhr is the last table of the year, so its Ok shows that the tables after the failed one
    // were rebuilt too.
    EXPECT_EQ(lines.back(), tableLine("dco_uhr", "Reindexovaný", "   Ok")) << "the run went on";
    EXPECT_EQ(recordsOfDenUct(), before) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReindexFault,
                         ::testing::Values(ReindexFaultCase{"write", plat::faults::Op::Write},
                                           ReindexFaultCase{"sync", plat::faults::Op::Sync}),
                         [](const ::testing::TestParamInfo<ReindexFaultCase>& info) {
                             // The text becomes part of the test name, so new cases may use only
                             // letters, digits and underscores in it, and no text twice.
                             return std::string(info.param.what);
                         });
