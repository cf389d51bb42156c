// The real reindexer in auto-start mode on a sample of data version 1.5: the log file line by
// line, the exit status, the marker in the version file and the tables afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"
#include "kit/E2eKit.h"
#include "kit/TextShape.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/VersionInfo.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

using testkit::hasShape;

// Tables of the common database in the order their lines stand in the log. expectLog compares line
// by line at fixed positions, so a table added to the program or moved there must be added or
// moved here too.
const char* const kCom[] = {"cis_ban", "cis_zau", "ram_uct", "roz_dru", "roz_eko",
                            "roz_fun", "roz_odd", "roz_ria", "roz_zdr"};
// Tables of an organisation's own database, expected once per organisation. dco_log comes last
// although it sorts before the names ahead of it, so the list must not be sorted.
const char* const kIco[] = {"cis_fir", "cis_fiu", "cis_ima", "cis_obd", "cis_str",
                            "cis_uct", "com_use", "rox_osn", "roz_kap", "dco_log"};
// Tables of one ROK- directory, expected once for each year of each organisation. Here too the two
// dco_ tables close the list out of alphabetical order.
const char* const kRok[] = {"cis_dan", "cis_koe", "cis_kop", "den_rom", "den_roz", "den_ucm", "den_uct",
                            "fak_evi", "fak_poh", "fak_roz", "kni_zoz", "pok_evi", "pok_poh", "roz_osn",
                            "roz_osu", "roz_pro", "uct_osn", "dco_pre", "dco_uhr"};

// Fills up to a width in characters, not bytes: "Databáza" is 8 characters but 9 bytes in UTF-8,
// and pad to 48 adds 40 spaces. Counting bytes would shift the columns of every line with an
// accented letter. Text that already fills the width comes back uncut, which also keeps the
// unsigned subtraction from wrapping round.
std::string pad(const std::string& s, std::size_t width) {
    const std::size_t n = plat::utf8Length(s);
    return n >= width ? s : s + std::string(width - n, ' ');
}
// Columns of 26 and 35 characters put the status at character 61. "  cis_ban.adt " has 14
// characters and so gets 12 more spaces.
std::string tableLine(const std::string& t, const std::string& middle, const std::string& status) {
    return pad("  " + t + ".adt ", 26) + pad(middle, 35) + status;
}
// 48 and 13 add up to the same 61 characters as the two columns of tableLine, so the status of a
// database stands under the status of its tables.
std::string dbLine(const std::string& name, const std::string& status) { return pad(name, 48) + pad("", 13) + status; }

// Turns a name written as the log writes it, such as COMMON\roz_eko, into a path usable on the
// host, where the backslash is no separator.
fs::path hostRel(std::string winRel) {
    std::replace(winRel.begin(), winRel.end(), '\\', '/');
    return winRel;
}

// Binary mode keeps CR LF and the code page bytes as they are, so two reads can be compared byte
// for byte. A file that cannot be opened reads as an empty string, not as an error.
std::string readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A value of an INI file of the sample ("<none>" when missing), read in this process.
std::string iniValue(const fs::path& file, const std::string& section, const std::string& key) {
    // The file is in code page 1250 while the log lines are compared as UTF-8, so the text is
    // converted before it is parsed; otherwise accented organisation names would not match.
    return plat::IniDocument::fromText(plat::cp1250ToUtf8(readBytes(file))).readString(section, key, "<none>");
}

// One table's line as a run writes it, given what happened to the table.
using TableResult = std::function<std::string(const std::string& dbRel, const std::string& table)>;

// GoogleTest makes a new fixture object for each test, so each one works on its own sample and may
// damage it without touching the others.
class ReindexerRun : public ::testing::Test {
protected:
    e2e::SampleInstallation sample{{"--data-version", "15", "--orgs", "2", "--years", "2015-2016"}};

    // The sample's root plays the part of drive C: the path is taken relative to the root and its
    // slashes turned, so <root>/a/b becomes C:\a\b, the form in which the program reports it.
    std::string winOf(const fs::path& p) const {
        return "C:\\" + [&] {
            std::string s = fs::relative(p, sample.root()).string();
            std::replace(s.begin(), s.end(), '/', '\\');
            return s;
        }();
    }
    std::string datVerWin() const { return winOf(sample.newData()); }

    // Organisation directories and their years, in byte order of the names.
    std::vector<std::string> organisations() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(sample.newData())) {
            const std::string n = e.path().filename().string();
            // The length and the string bounds together pick the organisation directories; COMMON,
            // which lies beside them, already fails on its six characters.
            if (e.is_directory() && n.size() == 8 && n >= "00000000" && n <= "99999999") out.push_back(n);
        }
        // directory_iterator gives no fixed order, while the expected log has one; without the
        // sort the tests would depend on the file system.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> years(const std::string& ico) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(sample.newData() / ico)) {
            // The whole name with its ROK- prefix is kept, because it is both printed in the log
            // and used again as part of a path.
            if (e.is_directory() && e.path().filename().string().rfind("ROK-", 0) == 0)
                out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // A missing name counts as empty, so the organisation's line then ends in the space after its
    // number.
    std::string orgName(const std::string& ico) const {
        const std::string v = iniValue(sample.newData() / ico / "ucico.ini", "OPTIONS", "Naz");
        return v == "<none>" ? "" : v;
    }

    // The body of the protocol: every database line and table line, each table's line given by
    // result; an organisation whose line is in failedOrg gets that line and nothing more.
    Lines body(const TableResult& result, const std::string& failedIco = "", const std::string& failedLine = "") const {
        // The order is common tables first, then for each organisation its heading, its own tables
        // and its years. An organisation with two years gives 1 + 10 + 2 * (1 + 19) = 51 lines;
        // with two such organisations the body has 10 + 2 * 51 = 112.
        Lines out{"Databáza SPOLOČNÁ"};
        for (const char* t : kCom) out.push_back(result("COMMON", t));
        for (const std::string& ico : organisations()) {
            // The default empty failedIco matches no organisation, since their names have eight
            // characters.
            if (ico == failedIco) {
                out.push_back(failedLine);
                continue;
            }
            out.push_back("Databáza " + ico + " " + orgName(ico));
            for (const char* t : kIco) out.push_back(result(ico, t));
            for (const std::string& y : years(ico)) {
                out.push_back("  Databáza " + y);
                // The year's tables are passed with a database such as <ico>\ROK-..., so a result
                // function can tell the same table name apart between years and organisations.
                for (const char* t : kRok) out.push_back(result(ico + "\\" + y, t));
            }
        }
        return out;
    }

    // Checks the whole log: three lines of heading, the body, and three lines of closing, hence
    // the 6. The closing line is passed in because it differs between partial, complete and failed
    // runs.
    void expectLog(const Lines& bodyLines, const std::string& closing) const {
        const Lines log = sample.logLines("reindexer");
        // The indexes below rely on this count. A failed ASSERT leaves only this helper; the
        // calling test goes on with its own checks.
        ASSERT_EQ(log.size(), bodyLines.size() + 6) << "log has " << log.size() << " lines";
        // The date and time differ with each run, so this line is compared by its shape and not by
        // its text.
        EXPECT_TRUE(hasShape(log[0], "REINDEXÁCIA SÚBOROV v1.5" + std::string(23, ' ') + "99.99.9999 99:99:99"))
            << log[0];
        EXPECT_EQ(log[1], "Adresár na reindexáciu : " + datVerWin());
        EXPECT_EQ(log[2], std::string(66, '-'));
        for (std::size_t i = 0; i < bodyLines.size(); ++i) EXPECT_EQ(log[3 + i], bodyLines[i]) << "line " << 3 + i;
        EXPECT_EQ(log[log.size() - 3], std::string(66, '-'));
        EXPECT_EQ(log[log.size() - 2], closing);
        EXPECT_EQ(log[log.size() - 1], std::string(66, '='));
        // CR LF after every line, the last one too.
        const std::string raw = sample.rawLog("reindexer");
        EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    }

    // A successful run is expected to leave "0" here. The tests of failed runs compare the whole
    // version file instead, which shows that the marker was not written either.
    std::string indXP() const { return iniValue(sample.dataDirectory() / "ucto-ver.inf", "OPTIONS", "IndXP"); }
    // The same heading as in body(), but filled up to the status column, since only a failed
    // organisation carries a status on its heading line.
    std::string failedLineOf(const std::string& ico, const std::string& status) const {
        return dbLine("Databáza " + ico + " " + orgName(ico), status);
    }
    // As SampleInstallation::run, with the argument that asks for a complete reindex.
    e2e::RunResult runComplete() const {
        const fs::path runtime = sample.root() / "run";
        fs::create_directories(runtime);
        // replace sets the mode to exactly 0700 whatever the umask left, and create_directories
        // accepts a folder that is already there.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        return e2e::runProcess(
            {(sample.installation() / "reindexer").string(), "complete"}, sample.installation(),
            {"QT_QPA_PLATFORM=offscreen", "UCTO_DIALOGS=OK", "-UCTO_DRIVES", "XDG_RUNTIME_DIR=" + runtime.string()});
    }
};

// The same outcome for each table, whatever its database. The text is captured by value because
// the returned function outlives the argument.
TableResult every(const std::string& middle) {
    return [middle](const std::string&, const std::string& t) { return tableLine(t, middle, "   Ok"); };
}

}  // namespace

TEST_F(ReindexerRun, PartialRunOnHealthyDataChangesNothingAndWritesTheMarker) {
    const e2e::RunResult r = sample.run("reindexer");
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText.find("dialog "), std::string::npos) << r.stderrText;
    expectLog(body(every("Bez zmeny")), "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE");
    EXPECT_EQ(indXP(), "0");
}

TEST_F(ReindexerRun, CompleteRunRebuildsEveryTable) {
    const e2e::RunResult r = runComplete();
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    // A complete run says "Reindexovaný" even for healthy tables, and its closing line starts with
    // KOMPLETNÁ; the partial run above leaves the same data at "Bez zmeny".
    expectLog(body(every("Reindexovaný")), "KOMPLETNÁ REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE");
    EXPECT_EQ(indXP(), "0");
}

TEST_F(ReindexerRun, PartialRunRepairsJustTheStampedTables) {
    const std::string ico = organisations().back();
    // One table from each of the three levels: common, organisation and year. The names are built
    // just as body() passes them, so they can be looked up again below.
    const std::vector<std::string> stamped = {"COMMON\\roz_eko", ico + "\\cis_fir",
                                              ico + "\\" + years(ico).front() + "\\den_uct"};
    for (const std::string& s : stamped) {
        // Stamping gives the table a collation identity other than the engine's current one, which
        // is what the partial run has to notice and repair.
        const e2e::RunResult st =
            e2e::runProcess({UCTO_DB_EXE, "stamp", (sample.newData() / hostRel(s)).string() + ".adt", "--collation",
                             "another-collation-1"},
                            sample.root(), {});
        ASSERT_EQ(st.exitStatus, 0) << st.stderrText;
    }
    const e2e::RunResult r = sample.run("reindexer");
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    // Database and table joined by a backslash give the key to look up: "COMMON" and "roz_eko"
    // make "COMMON\roz_eko". Just the three stamped tables may show a repair; a fourth one, or one
    // left out, fails the comparison.
    expectLog(body([&](const std::string& db, const std::string& t) {
                  const bool repaired = std::find(stamped.begin(), stamped.end(), db + "\\" + t) != stamped.end();
                  return tableLine(t, repaired ? "Reindexovaný - oprava indexov" : "Bez zmeny", "   Ok");
              }),
              "REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE");
    // The log only claims the repair. Reading the identity back from each file shows that the
    // table itself was changed.
    for (const std::string& s : stamped)
        EXPECT_EQ(ads::readCollationIdentity(plat::toWindows(sample.newData() / hostRel(s + ".adt"))),
                  ads::currentCollationIdentity())
            << s;
}

TEST_F(ReindexerRun, OrganisationWithoutDictionaryIsOneErrorAndTheOthersGoOn) {
    const std::string ico = organisations().front();
    fs::remove(sample.newData() / ico / "ucico.add");
    // Taken before the run, to show at the end that a run with an error leaves the version file
    // byte for byte as it was.
    const std::string versionFile = readBytes(sample.dataDirectory() / "ucto-ver.inf");
    const e2e::RunResult r = sample.run("reindexer");
    EXPECT_EQ(r.exitStatus, 1) << r.stderrText;
    const std::string chyba = "Databáza " + datVerWin() + "\\" + ico + "\\ucico.add neexistuje !";
    // The failed organisation shrinks to one line and the other keeps all of its own, so the line
    // count already shows that the run went on.
    expectLog(body(every("Bez zmeny"), ico, failedLineOf(ico, "Chyba " + chyba)),
              pad("REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE", 48) + "Počet chýb: 1");
    EXPECT_NE(r.stderrText.find("POZOR !\n" + chyba), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("POZOR ! Reindexácia dokončená - NEÚSPEŠNE !\n\nPočet chýb: 1"), std::string::npos);
    EXPECT_EQ(readBytes(sample.dataDirectory() / "ucto-ver.inf"), versionFile);
}

TEST_F(ReindexerRun, OrganisationThatCannotBeConnectedSkipsItsTablesAndYears) {
    // The accounting program of another version: the dictionaries are not renewed from the
    // templates (the warning is answered Yes), so a damaged one stays damaged.
    const std::string block =
        plat::buildVersionBlock("041B04E2", {{"FileVersion", "1.4.0.0"}, {"FileDescription", "01.01.2016"}});
    // The file needs no runnable code: 64 zero bytes followed by a version block that says 1.4 are
    // enough to bring up the version warning checked below.
    std::ofstream(sample.installation() / "ucto.exe", std::ios::binary | std::ios::trunc)
        << std::string(64, '\0') << block;
    // The last organisation in sorted order is damaged, so the closing rule must follow its line
    // directly; with an earlier one the next organisation's heading would stand there.
    const std::string ico = organisations().back();
    // The dictionary exists but holds no dictionary, so the run gets past the "neexistuje" error
    // of the test above and fails only when connecting.
    std::ofstream(sample.newData() / ico / "ucico.add", std::ios::binary | std::ios::trunc) << std::string(3000, 'Q');
    const std::string versionFile = readBytes(sample.dataDirectory() / "ucto-ver.inf");
    const e2e::RunResult r = sample.run("reindexer", "Yes");
    EXPECT_EQ(r.exitStatus, 1) << r.stderrText;
    const std::string chyba = "Chyba pri pripájaní sa na databázu " + datVerWin() + "\\" + ico + "\\ucico.add !";
    const Lines log = sample.logLines("reindexer");
    // Only the start of the line is fixed; the engine's own reason follows it, so a full
    // comparison through expectLog is not possible here.
    const auto line = std::find_if(log.begin(), log.end(), [&](const std::string& l) {
        return l.rfind(failedLineOf(ico, "Chyba " + chyba + " "), 0) == 0;
    });
    ASSERT_NE(line, log.end()) << r.stderrText;
    EXPECT_GT(line->size(), failedLineOf(ico, "Chyba " + chyba + " ").size());  // the engine's reason follows
    EXPECT_EQ(*(line + 1), std::string(66, '-'));                               // no tables, no years
    EXPECT_EQ(log[log.size() - 2], pad("REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE", 48) + "Počet chýb: 1");
    EXPECT_NE(r.stderrText.find("sa nezhoduje s aktuálnou verziou Reindexácie v1.5 !"), std::string::npos);
    EXPECT_EQ(readBytes(sample.dataDirectory() / "ucto-ver.inf"), versionFile);
}

TEST_F(ReindexerRun, DamagedTableIsNotConvertedAndTheRunGoesOn) {
    const std::string ico = organisations().front();
    const std::string year = years(ico).back();
    // Overwriting the content and keeping the file makes opening the table fail while its database
    // still connects, so the error belongs to this one table.
    std::ofstream(sample.newData() / ico / year / "fak_poh.adt", std::ios::binary | std::ios::trunc)
        << std::string(5000, '\x7f');
    const std::string versionFile = readBytes(sample.dataDirectory() / "ucto-ver.inf");
    const e2e::RunResult r = sample.run("reindexer");
    EXPECT_EQ(r.exitStatus, 1) << r.stderrText;
    const std::string db = ico + "\\" + year;
    // The log of a healthy run serves as the pattern; the loop below then looks for the lines that
    // depart from it.
    const Lines expected = body(every("Bez zmeny"));
    const Lines log = sample.logLines("reindexer");
    ASSERT_EQ(log.size(), expected.size() + 6);
    // The prefix stops before the error number, which the test leaves open.
    const std::string failedPrefix = pad("  fak_poh.adt ", 26) + pad("NEPREVEDENÁ", 35) + "Chyba Chyba č.";
    int failed = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (log[3 + i] == expected[i]) continue;
        ++failed;
        EXPECT_EQ(log[3 + i].rfind(failedPrefix, 0), 0u) << log[3 + i];
        EXPECT_NE(log[3 + i].find(" pri otváraní tabuľky " + datVerWin() + "\\" + db + "\\fak_poh !!"),
                  std::string::npos)
            << log[3 + i];
    }
    // Exactly one departure proves two things: the damaged table was reported, and each other
    // table, also those after it, was still handled as usual.
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(log[log.size() - 2], pad("REINDEXÁCIA DOKONČENÁ - NEÚSPEŠNE", 48) + "Počet chýb: 1");
    EXPECT_EQ(readBytes(sample.dataDirectory() / "ucto-ver.inf"), versionFile);
}

// After a reinstallation both data versions lie side by side: the reindexer works on its own
// version only and leaves every byte of the old one as it was.
TEST(ReindexerAfterReinstallation, OldDataVersionStaysUntouched) {
    // No data version is given here, unlike in the fixture: the reinstaller has to make the new
    // data out of the old first.
    e2e::SampleInstallation sample({"--orgs", "1", "--years", "2016-2017"});
    const e2e::RunResult rein = sample.run("reinstaller");
    ASSERT_EQ(rein.exitStatus, 0) << rein.stderrText;
    // The digest is taken after the reinstaller has run, so that only the reindexer can be the
    // cause of a difference.
    const std::string oldBefore = e2e::treeDigest(sample.oldData());
    const fs::path runtime = sample.root() / "run";
    const e2e::RunResult r = e2e::runProcess(
        {(sample.installation() / "reindexer").string(), "complete"}, sample.installation(),
        {"QT_QPA_PLATFORM=offscreen", "UCTO_DIALOGS=OK", "-UCTO_DRIVES", "XDG_RUNTIME_DIR=" + runtime.string()});
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldBefore);
    const Lines log = sample.logLines("reindexer");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "KOMPLETNÁ REINDEXÁCIA DOKONČENÁ - ÚSPEŠNE");
}
