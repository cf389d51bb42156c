// The real reinstaller in auto-start mode on sample installations: the result on disk, the log
// line by line, the error count in the exit status, and the old data left untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"
#include "kit/E2eKit.h"
#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

const std::string kDashes(66, '-');
const std::string kEquals(66, '=');

// Engine access to the sample: drive C: is the sample's root.
class DriveC {
public:
    explicit DriveC(const fs::path& root) {
        if (const char* d = std::getenv("UCTO_DRIVES")) old_ = d;
        setenv("UCTO_DRIVES", ("C=" + root.string()).c_str(), 1);
        root_ = root;
    }
    ~DriveC() {
        if (old_.empty()) unsetenv("UCTO_DRIVES");
        else setenv("UCTO_DRIVES", old_.c_str(), 1);
    }
    std::string win(const fs::path& host) const {
        std::string rel = fs::relative(host, root_).string();
        for (char& c : rel)
            if (c == '/') c = '\\';
        return "C:\\" + rel;
    }

private:
    fs::path root_;
    std::string old_;
};

int recordCount(const DriveC& c, const fs::path& dictionary, const std::string& table) {
    TAdsConnection con;
    con.ConnectPath = c.win(dictionary);
    con.Connect();
    TAdsTable t;
    t.AdsConnection = &con;
    t.TableName = table;
    t.Open();
    int n = t.RecordCount();
    t.Close();
    con.Disconnect();
    return n;
}

// A completed table line: "  cis_fir .adt ...    12 zaz =>  cis_fiu .adt ...     8 zaz     Ok".
struct TableLine {
    std::string newName;
    int oldCount = -1, newCount = -1;
    std::string status;  // from the status column on
};

int countBefore(const std::string& line, std::size_t pos) {
    if (pos < 6) return -1;
    const std::string digits = plat::trimSpaces(line.substr(pos - 6, 6));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(digits);
}

bool parseTableLine(const std::string& line, TableLine& out) {
    const std::size_t arrow = line.find(" zaz =>");
    if (line.rfind("  ", 0) != 0 || arrow == std::string::npos) return false;
    const std::size_t nameStart = line.find_first_not_of(' ', arrow + 7);
    const std::size_t nameEnd = line.find(' ', nameStart);
    const std::size_t newZaz = line.find(" zaz", arrow + 7);
    if (nameStart == std::string::npos || nameEnd == std::string::npos || newZaz == std::string::npos) return false;
    out.newName = line.substr(nameStart, nameEnd - nameStart);
    out.oldCount = countBefore(line, arrow);
    out.newCount = countBefore(line, newZaz);
    out.status = plat::utf8Mid(line, 61);
    return out.oldCount >= 0 && out.newCount >= 0;
}

// "#" stands for a digit, every other character for itself.
bool matchesShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (shape[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
    }
    return true;
}

}  // namespace

TEST(ReinstallerRun, CleanRunMigratesEverythingAndLeavesTheOldDataUntouched) {
    e2e::SampleInstallation sample({"--orgs", "2", "--seed", "11"});
    const std::string oldDigest = e2e::treeDigest(sample.oldData());

    e2e::RunResult r = sample.run("reinstaller", "", {"UCTO_CLOCK_YEAR=2017"});
    ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_NE(r.stderrText.find("Reinštalácia dokončená - ÚSPEŠNE !"), std::string::npos) << r.stderrText;
    EXPECT_EQ(e2e::treeDigest(sample.oldData()), oldDigest) << "the old data version changed";

    // Every line of the log ends in CR LF, the last one too.
    const std::string raw = sample.rawLog("reinstaller");
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");

    const std::vector<std::string> lines = sample.logLines("reinstaller");
    ASSERT_GE(lines.size(), 8u);
    const std::string title = "REINŠTALÁCIA ÚDAJOV v1.4 => v1.5" + std::string(15, ' ');
    ASSERT_EQ(lines[0].rfind(title, 0), 0u) << lines[0];
    EXPECT_TRUE(matchesShape(lines[0].substr(title.size()), "##.##.#### ##:##:##")) << lines[0];
    EXPECT_EQ(lines[1].rfind("Adresár databáz : C:\\", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], kDashes);
    EXPECT_EQ(lines[lines.size() - 3], kDashes);
    EXPECT_EQ(lines[lines.size() - 2], "REINŠTALÁCIA DOKONČENÁ - ÚSPEŠNE");
    EXPECT_EQ(lines[lines.size() - 1], kEquals);

    // Database lines are "Ok"; table lines are "Ok" and their counts are what the new tables hold.
    DriveC drive(sample.root());
    fs::path currentDict = sample.newData() / "COMMON" / "uccom.add";
    std::string currentIco;
    int databases = 0, tables = 0;
    for (std::size_t i = 3; i + 3 < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.find(" Chyba "), std::string::npos) << line;
        if (line.rfind("Databáza SPOLOČNÁ", 0) == 0) {
            currentDict = sample.newData() / "COMMON" / "uccom.add";
            ++databases;
        } else if (line.rfind("Databáza ", 0) == 0) {
            currentIco = plat::utf8Left(plat::utf8Mid(line, 9), 8);
            currentDict = sample.newData() / currentIco / "ucico.add";
            ++databases;
        } else if (line.rfind("  Databáza Rok-", 0) == 0) {
            currentDict =
                sample.newData() / currentIco / ("ROK-" + plat::utf8Left(plat::utf8Mid(line, 15), 4)) / "ucicorok.add";
            ++databases;
        }
        if (line.rfind("Databáza", 0) == 0 || line.rfind("  Databáza", 0) == 0) {
            EXPECT_EQ(plat::utf8Mid(line, 61), "   Ok") << line;
            continue;
        }
        TableLine t;
        if (parseTableLine(line, t)) {
            EXPECT_EQ(t.status, "   Ok") << line;
            if (line.find(".adt") != std::string::npos) {
                EXPECT_EQ(recordCount(drive, currentDict, t.newName), t.newCount) << line;
                ++tables;
            }
        }
    }
    EXPECT_EQ(databases, 1 + 2 + 2 * 4) << "common, two organisations with the sample's years 2014 to 2017";
    EXPECT_GT(tables, 0);
}

TEST(ReinstallerRun, SecondStartIsRefusedUntilTheNewDataAreGone) {
    e2e::SampleInstallation sample({"--orgs", "1", "--seed", "3"});
    ASSERT_EQ(sample.run("reinstaller", "", {"UCTO_CLOCK_YEAR=2017"}).exitStatus, 0);
    const std::vector<std::string> firstLog = sample.logLines("reinstaller");

    e2e::RunResult again = sample.run("reinstaller", "", {"UCTO_CLOCK_YEAR=2017"});
    EXPECT_EQ(again.exitStatus, 2);
    EXPECT_NE(again.stderrText.find("nie je prázdny !"), std::string::npos) << again.stderrText;
    EXPECT_EQ(sample.logLines("reinstaller"), firstLog) << "a refused run must not touch the protocol";

    // Without the new data a new run gives the same protocol (apart from the time in its header).
    fs::remove_all(sample.newData());
    ASSERT_EQ(sample.run("reinstaller", "", {"UCTO_CLOCK_YEAR=2017"}).exitStatus, 0);
    std::vector<std::string> secondLog = sample.logLines("reinstaller");
    ASSERT_EQ(secondLog.size(), firstLog.size());
    for (std::size_t i = 1; i < firstLog.size(); ++i) EXPECT_EQ(secondLog[i], firstLog[i]);
}

namespace {

// Runs one statement with one text parameter on a dictionary and returns the first column.
std::string scalar(const DriveC& c, const fs::path& dictionary, const std::string& sql, const std::string& param = "",
                   const std::string& value = "") {
    TAdsConnection con;
    con.ConnectPath = c.win(dictionary);
    con.Connect();
    TAdsQuery q(con);
    q.SQL = {sql};
    if (!param.empty()) q.ParamByName(param).SetAsString(value);
    q.Open();
    std::string result = q.Eof() ? "" : q.Fields(0).AsString();
    q.Close();
    con.Disconnect();
    return plat::trimSpaces(result);
}

// Subdirectories whose names begin with prefix; "" lists the organisations (every one but COMMON).
std::vector<fs::path> directoriesIn(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory() || name.rfind(prefix, 0) != 0 || (prefix.empty() && name == "COMMON")) continue;
        out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The values the conversion gives, read back from the new data version.
TEST(ReinstallerRun, ConvertedValuesArriveInTheNewDataVersion) {
    e2e::SampleInstallation sample({"--orgs", "2", "--seed", "5"});
    ASSERT_EQ(sample.run("reinstaller").exitStatus, 0);
    DriveC drive(sample.root());

    for (const fs::path& org : directoriesIn(sample.newData(), "")) {
        const fs::path dict = org / "ucico.add";
        SCOPED_TRACE(org.string());
        // Bank accounts: one per firm with an IBAN, the first and default one.
        EXPECT_EQ(scalar(drive, dict, "SELECT COUNT(*) FROM cis_fiu WHERE Por<>1 OR bDef<>'1'"), "0");
        EXPECT_EQ(scalar(drive, dict, "SELECT COUNT(*) FROM cis_fiu"),
                  scalar(drive, sample.oldData() / org.filename() / "ucico.add",
                         "SELECT COUNT(*) FROM cis_fir WHERE bIba<>''"));
        // The data-centre account of every user names the municipality.
        const std::string acc = scalar(drive, dict, "SELECT TOP 1 Acc FROM com_use");
        EXPECT_EQ(acc.rfind("[OPTIONS]\r\nPE=E\r\nDcoUse=kox.", 0), 0u) << acc;
        // Settings file: the municipality under its new key, fixed values of the new version.
        plat::IniFile ini(drive.win(org / "ucico.ini"));
        EXPECT_FALSE(ini.hasKey("OPTIONS", "Obd"));
        EXPECT_TRUE(ini.hasKey("OPTIONS", "Obc"));
        EXPECT_EQ(ini.readString("OPTIONS", "FavOk", ""), "311,315555,318555");
        // After the maintenance every journal entry of a year carries that year.
        for (const fs::path& year : directoriesIn(org, "ROK-")) {
            const std::string yyyy = year.filename().string().substr(4);
            EXPECT_EQ(scalar(drive, year / "ucicorok.add",
                             "SELECT COUNT(*) FROM wDen_UR WHERE Rok<>:ARok OR Rok IS NULL", "ARok", yyyy),
                      "0")
                << year;
        }
    }
}

// Failures are counted once each, written as "Chyba" lines, and the run goes on. An old table whose
// indexes were built under another collation is no failure: its indexes are rebuilt and it arrives.
TEST(ReinstallerRun, FailuresAreCountedOnceAndTheRunGoesOn) {
    e2e::SampleInstallation sample({"--orgs", "2", "--seed", "9"});
    const std::vector<fs::path> orgs = directoriesIn(sample.oldData(), "");
    ASSERT_FALSE(orgs.empty());
    const fs::path damaged = orgs.front() / "ROK-2016" / "pok_evi.adt";
    {
        std::ofstream garbage(damaged, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 7919) & 0xff));
    }
    fs::remove(sample.installation() / "DEFA" / "ICO" / "ROK" / "dco_pre.adt");
    e2e::RunResult stamp = e2e::runProcess(
        {UCTO_DB_EXE, "stamp", (sample.oldData() / "COMMON" / "cis_ban.adt").string(), "--collation", "other-1"},
        sample.root(), {});
    ASSERT_EQ(stamp.exitStatus, 0) << stamp.stderrText;
    const std::string damagedBytes = [&] {
        std::ifstream f(damaged, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }();

    e2e::RunResult r = sample.run("reinstaller");
    EXPECT_EQ(r.exitStatus, 1) << r.stderrText;
    const std::vector<std::string> lines = sample.logLines("reinstaller");

    int errorLines = 0, damagedLines = 0, templateLines = 0;
    for (const std::string& line : lines) {
        if (line.find(" Chyba ") == std::string::npos) continue;
        ++errorLines;
        if (line.rfind("  pok_evi .adt ...", 0) == 0) ++damagedLines;
        if (line.rfind("  dco_pre .adt ...", 0) == 0) ++templateLines;
    }
    const int years = static_cast<int>(orgs.size()) * 4;  // every organisation of the sample has 2014-2017
    EXPECT_EQ(damagedLines, 1);
    EXPECT_EQ(templateLines, years);
    EXPECT_EQ(errorLines, 1 + years);
    char summary[96];
    std::snprintf(summary, sizeof summary, "REINŠTALÁCIA DOKONČENÁ - NEÚSPEŠNE    Počet chýb:%6d", errorLines);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], summary);

    // The stamped old table was repaired and transferred; the damaged one was left as it was.
    const auto cisBan = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("  cis_ban .adt ...", 0) == 0; });
    ASSERT_NE(cisBan, lines.end());
    EXPECT_EQ(plat::utf8Mid(*cisBan, 61), "   Ok") << *cisBan;
    std::ifstream f(damaged, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), damagedBytes);
}

// The marker IndXP of the data directory's version file is removed after the common database
// only on Windows versions below 6; other keys stay.
TEST(ReinstallerRun, IndXPMarkerIsRemovedOnlyBelowWindows6) {
    struct Case {
        const char* winver;
        bool markerStays;
    };
    for (const Case c : {Case{"5", false}, Case{"6", true}}) {
        SCOPED_TRACE(c.winver);
        e2e::SampleInstallation sample({"--orgs", "1", "--years", "2016-2016", "--seed", "4"});
        DriveC drive(sample.root());
        plat::IniFile ver(drive.win(sample.dataDirectory() / "ucto-ver.inf"));
        ASSERT_TRUE(ver.hasKey("OPTIONS", "IndXP"));
        const std::string other = ver.readString("OPTIONS", "Verzia", "");
        ASSERT_EQ(sample.run("reinstaller", "", {std::string("UCTO_WINVER=") + c.winver}).exitStatus, 0);
        EXPECT_EQ(ver.hasKey("OPTIONS", "IndXP"), c.markerStays);
        EXPECT_EQ(ver.readString("OPTIONS", "Verzia", ""), other);
    }
}
