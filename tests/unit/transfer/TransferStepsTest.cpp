// The worker's transfer steps: labels, the pending and the completed protocol line, the error
// count and the progress of each, on real files.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>

#include "TransferFixture.h"
#include "reinstaller/uData.h"
#include "reinstaller/uVlakno.h"

using namespace reinstaller;

namespace transfer_test {
namespace {

// Remembers every line as it was first written, so the pending line stays visible.
class RecordingProtocol : public TMemoryProtocol {
public:
    std::vector<std::string> written;

protected:
    // The line is stored before the base class takes it. A step later replaces its row in the
    // protocol, so afterwards Line(0) holds the completed text and written[0] still the pending
    // one.
    void AppendRow(const std::string& line) override {
        written.push_back(line);
        TMemoryProtocol::AppendRow(line);
    }
};

// Stands in for the window: labels are kept in the order shown, while of the progress only the
// last value stays.
class RecordingView : public TVlaknoView {
public:
    void ShowLabel(const std::string& caption, int) override { labels.push_back(caption); }
    void SetGaugeMax(int) override {}
    void ShowGauge(int progress) override { gauge = progress; }
    void CloseWindow() override {}
    std::vector<std::string> labels;
    int gauge = 0;
};

const std::vector<TAdsFieldDef> kFir = {chr("Ico", 8), chr("Naz", 30), chr("bIba", 34)};

class TransferSteps : public TransferFixture {
protected:
    // The worker gets pointers to view and protocol, both declared before it, so they are
    // destroyed after it.
    TransferSteps() : worker(&view) {
        fData = &data;  // the steps use the data module's two tables
        worker.vListBox = &protocol;
    }
    ~TransferSteps() override {
        // This body runs before the base destructor disconnects the databases, so the data
        // module's tables are closed while their connections still exist. fData is global and must
        // not keep pointing at a data member that is about to go.
        data.TabOld.Close();
        data.TabNew.Close();
        fData = nullptr;
    }

    // One step has written exactly one line and shown its two labels.
    void expectStep(const std::string& pending, const std::string& completed, const std::string& label) {
        // The ASSERTs guard the indexing below them. A failed one leaves only this helper, and the
        // calling test carries on with its own checks.
        ASSERT_EQ(protocol.written.size(), 1u);
        EXPECT_EQ(protocol.written[0], pending);
        ASSERT_EQ(protocol.Count(), 1);
        EXPECT_EQ(protocol.Line(0), completed);
        EXPECT_EQ(view.labels, (std::vector<std::string>{label + " ...", label + " ... dokončené"}));
        EXPECT_EQ(view.gauge, 1);
    }

    TfData data;
    RecordingView view;
    RecordingProtocol protocol;
    TVlakno worker;
    // Starting at 5 shows that a step adds to the count and does not overwrite it: success leaves
    // 5, one failure gives 6.
    int errors = 5;
    // Hides the fixture's member of the same name. The -1 tells a step that never set the count
    // from one that set it to 0.
    int desRec = -1;
};

// Three old records go in, the second without bIba, and both counts are expected to be 2. The
// pending line names just the new table; the old name appears once the line is completed.
TEST_F(TransferSteps, ReinDataExtraFromCisFirIntoCisFiuNamesBothTables) {
    makeTable("OLD", "cis_fir", kFir);
    fill(conIcoOld, "cis_fir",
         {{txt("1"), txt("A"), txt("SK1")}, {txt("2"), txt("B"), kNull}, {txt("3"), txt("C"), txt("SK3")}});
    makeTable("DEFA", "cis_fiu", {chr("Ico", 8), num("Por"), chr("bIba", 34), chr("bDef", 1)});

    worker.pReinDataExtra(conIcoOld, conNew, dir.win("DEFA"), "cis_fir", "cis_fiu", "i", "Databáza 12345678", errors,
                          desRec);

    expectStep("  cis_fiu .adt ...", "  cis_fir .adt ...     2 zaz =>  cis_fiu .adt ...     2 zaz     Ok",
               "Databáza 12345678 / Súbor cis_fiu.adt");
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(desRec, 2);
    EXPECT_FALSE(data.TabNew.Active());
}

// The new table is still created from the template, with 0 records on both sides, and desRec
// becomes 0 instead of staying -1.
TEST_F(TransferSteps, ReinDataExtraOfATableTheOldDatabaseLacksIsNoError) {
    makeTable("DEFA", "cis_str", {chr("Str", 6), chr("Naz", 30)});

    worker.pReinDataExtra(conIcoOld, conNew, dir.win("DEFA"), "cis_str", "cis_str", "i", "Databáza X", errors, desRec);

    expectStep("  cis_str .adt ...", "  cis_str .adt ...     0 zaz =>  cis_str .adt ...     0 zaz     Ok",
               "Databáza X / Súbor cis_str.adt");
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(desRec, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.host(newRel + "/cis_str.adt")));
}

TEST_F(TransferSteps, ReinDataExtraThatFailsCountsOneErrorWithTheMessage) {
    makeTable("OLD", "cis_str", {chr("Str", 6)});  // no template

    worker.pReinDataExtra(conIcoOld, conNew, dir.win("DEFA"), "cis_str", "cis_str", "i", "Databáza X", errors, desRec);

    // "Chyba" stands twice because the first is the status of the line and the second begins the
    // message itself.
    expectStep(
        "  cis_str .adt ...",
        "  cis_str .adt ...     0 zaz =>  cis_str .adt ...     0 zaz  Chyba Chyba pri kopírovaní default súboru " +
            dir.win("DEFA") + "\\cis_str.adt !",
        "Databáza X / Súbor cis_str.adt");
    EXPECT_EQ(errors, 6);
}

// Every name in a directory with its bytes: what a step must leave as it was.
std::map<std::string, std::string> directoryContents(const testkit::TestDir& dir, const std::string& rel) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(dir.host(rel))) {
        const std::string name = entry.path().filename().string();
        // A subdirectory such as OLD/ROK counts by name only; changes inside it would not show
        // here.
        contents[name] = entry.is_regular_file() ? dir.readFile(rel + "/" + name) : "(not a file)";
    }
    return contents;
}

// An old table kept with a write-ahead log is refused before it is opened, so that opening it
// cannot turn its journal mode back or leave log files beside it.
TEST_F(TransferSteps, ReinDataExtraRefusesAnOldTableInWriteAheadLogModeAndLeavesItAsItWas) {
    makeTable("OLD", "cis_fir", kFir);
    makeTable("DEFA", "cis_fir", kFir);
    sqlite3* db = nullptr;
    // The table file is itself an SQLite database, so it can be switched to the log mode directly,
    // without the engine.
    ASSERT_EQ(sqlite3_open_v2(dir.host("OLD/cis_fir.adt").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closing the last connection folds the log back into the file and removes it, so the snapshot
    // below starts without log files and one left by the step would show as an extra name.
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
    const auto before = directoryContents(dir, "OLD");
    ASSERT_EQ(before.at("cis_fir.adt")[18], 2);  // the header says: write-ahead log

    worker.pReinDataExtra(conIcoOld, conNew, dir.win("DEFA"), "cis_fir", "cis_fir", "i", "Databáza X", errors, desRec);

    ASSERT_EQ(protocol.Count(), 1);
    const std::string line = protocol.Line(0);
    EXPECT_NE(line.find("Chyba"), std::string::npos) << line;
    EXPECT_NE(line.find("5005"), std::string::npos) << line;
    EXPECT_NE(line.find(dir.win("OLD") + "\\cis_fir.adt"), std::string::npos) << line;
    EXPECT_EQ(errors, 6);
    EXPECT_EQ(directoryContents(dir, "OLD"), before);
}

// The template is made without an index, as it has a memo field. With "m" the step must bring the
// .adt and its .adm, and no .adi may turn up.
TEST_F(TransferSteps, CopyDefaAdtWithMemoCopiesTableAndMemoOnly) {
    makeTable("DEFA", "cis_ima", {chr("Naz", 30), memo("Dcom")}, false);

    worker.pCopyDefaAdt(conNew, dir.win("DEFA"), dir.win(newRel), "cis_ima", "", "m", "Databáza X", errors);

    expectStep("  cis_ima .adt ...     x zaz =>", "  cis_ima .adt ...   DEFAULT =>  cis_ima .adt ...               Ok",
               "Databáza X / Súbor cis_ima.adt");
    EXPECT_EQ(errors, 5);
    EXPECT_TRUE(std::filesystem::exists(dir.host(newRel + "/cis_ima.adt")));
    EXPECT_TRUE(std::filesystem::exists(dir.host(newRel + "/cis_ima.adm")));
    EXPECT_FALSE(std::filesystem::exists(dir.host(newRel + "/cis_ima.adi")));
    EXPECT_FALSE(data.TabNew.Active());
}

TEST_F(TransferSteps, CopyDefaAdtWithoutTemplateReportsTheCopy) {
    worker.pCopyDefaAdt(conNew, dir.win("DEFA"), dir.win(newRel), "dco_log", "", "i", "Databáza X", errors);

    expectStep(
        "  dco_log .adt ...     x zaz =>",
        "  dco_log .adt ...   DEFAULT =>  dco_log .adt ...            Chyba Chyba pri kopírovaní default súboru " +
            dir.win("DEFA") + "\\dco_log.adt !",
        "Databáza X / Súbor dco_log.adt");
    EXPECT_EQ(errors, 6);
}

// The copy goes to the directory passed in, but the result is looked for in the directory of
// conNew, so the two must be the same. ELSE has to exist, or the copy itself would fail first with
// another message.
TEST_F(TransferSteps, CopyDefaAdtIntoAnotherDirectoryThanTheDatabaseMisses) {
    makeTable("DEFA", "dco_log", {chr("Kod", 6)});
    std::filesystem::create_directories(dir.host("ELSE"));

    worker.pCopyDefaAdt(conNew, dir.win("DEFA"), dir.win("ELSE"), "dco_log", "", "i", "Databáza X", errors);

    expectStep("  dco_log .adt ...     x zaz =>",
               "  dco_log .adt ...   DEFAULT =>  dco_log .adt ...            Chyba Výstupný súbor " + dir.win(newRel) +
                   "\\dco_log.adt neexistuje!",
               "Databáza X / Súbor dco_log.adt");
    EXPECT_EQ(errors, 6);
}

struct FileCopyCase {
    const char* what;
    const char* ext;  // as the plan passes it
    bool sourceExists;
    bool targetDirExists;
    // One digit on each side of the slash, because the test cuts out characters 0 and 2.
    const char* counts;  // "<src>/<des>"
    bool fails;
};

class DataCopy : public TransferSteps, public testing::WithParamInterface<FileCopyCase> {};

TEST_P(DataCopy, CopiesTheOldFileUnderTheLowerCaseExtension) {
    const FileCopyCase& c = GetParam();
    // The file on disk has the lower-case extension in each case, also when the step is given
    // "TXT".
    if (c.sourceExists) dir.writeFile("OLD/fin_kon.txt", "obsah");
    // MISSING is never created, which makes the copy fail.
    const std::string target = c.targetDirExists ? newRel : "MISSING";

    worker.pReinDataCopy(dir.win("OLD"), dir.win(target), "fin_kon", "fin_kon", c.ext, "Organizácia X", errors, desRec);

    const std::string src = std::string(c.counts).substr(0, 1), des = std::string(c.counts).substr(2, 1);
    // Both statuses take five columns, "Chyba" and "Ok" after three blanks, so the results line up
    // in the protocol.
    const std::string status = c.fails ? "Chyba Kopírovanie " + dir.win("OLD") + "\\fin_kon.txt => " + dir.win(target) +
                                             "\\fin_kon.txt neúspešné !"
                                       : "   Ok";
    expectStep("  fin_kon .txt ...",
               "  fin_kon .txt ...     " + src + " zaz =>  fin_kon .txt ...     " + des + " zaz  " + status,
               "Organizácia X / Súbor fin_kon.txt");
    EXPECT_EQ(errors, c.fails ? 6 : 5) << c.what;
    // A copied file counts as one record. With "1/0" the source was found but not copied: desRec
    // is 0, errors 6 and no target file exists.
    EXPECT_EQ(desRec, des == "1" ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(dir.host(target + "/fin_kon.txt")), des == "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, DataCopy,
                         testing::Values(FileCopyCase{"old file copied", "txt", true, true, "1/1", false},
                                         FileCopyCase{"upper-case extension", "TXT", true, true, "1/1", false},
                                         FileCopyCase{"old file missing is no error", "txt", false, true, "0/0", false},
                                         FileCopyCase{"copy refused", "txt", true, false, "1/0", true}),
                         [](const testing::TestParamInfo<FileCopyCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // index is used and the wording in what goes into a failure message
                             // instead.
                             return "case" + std::to_string(info.index);
                         });

TEST_F(TransferSteps, CopyDefaTxtCopiesTheTemplateFile) {
    dir.writeFile("DEFA/akt_cis.inf", "[A]\r\n");

    worker.pCopyDefaTxt(dir.win("DEFA"), dir.win(newRel), "akt_cis", "", "inf", "Databáza SPOLOČNÁ", errors);

    // The pending line says 1 before anything is copied; the test without a template expects the
    // same 1.
    expectStep("  akt_cis .inf ...     1 zaz =>", "  akt_cis .inf ...   DEFAULT =>  akt_cis .inf ...               Ok",
               "Databáza SPOLOČNÁ / Súbor akt_cis.inf");
    EXPECT_EQ(errors, 5);
    // Compared with its line end, so a copy that turned CR LF into LF would fail.
    EXPECT_EQ(dir.readFile(newRel + "/akt_cis.inf"), "[A]\r\n");
}

TEST_F(TransferSteps, CopyDefaTxtWithoutTemplateCountsAnError) {
    worker.pCopyDefaTxt(dir.win("DEFA"), dir.win(newRel), "akt_cis", "", "inf", "Databáza SPOLOČNÁ", errors);

    expectStep(
        "  akt_cis .inf ...     1 zaz =>",
        "  akt_cis .inf ...   DEFAULT =>  akt_cis .inf ...            Chyba Chyba pri kopírovaní default súboru " +
            dir.win("DEFA") + "\\akt_cis.inf !",
        "Databáza SPOLOČNÁ / Súbor akt_cis.inf");
    EXPECT_EQ(errors, 6);
}

}  // namespace
}  // namespace transfer_test
