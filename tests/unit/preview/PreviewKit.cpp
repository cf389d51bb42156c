/*
 * Builds a sample installation, runs the preview and the real reinstallation over it, and reduces
 * both outcomes to lists of strings a test can compare with ==. The constructor pins the clock
 * year and then builds the sample, so both runs work from the same year and data. The preview's
 * steps come from its structured result, while the run's steps are parsed out of its protocol
 * text, so the two step builders must keep one string format between them.
 */
#include "PreviewKit.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/AdsEngine.h"
#include "kit/ReinstallRun.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"
#include "reinstaller/uConst.h"

using namespace reinstaller;

namespace previewkit {

// The run and the preview see the same clock: years 2013 to 2018.
constexpr const char* kClockYear = "2017";

Installation::Installation(const sample::SampleOptions& options) {
    setenv("UCTO_CLOCK_YEAR", kClockYear, 1);
    summary_ = sample::buildSample(dir.win(), options);
}

// The variable belongs to the whole process, so it is removed here and does not reach later tests;
// keep only one Installation alive at a time.
Installation::~Installation() { unsetenv("UCTO_CLOCK_YEAR"); }

std::string Installation::newDir() const { return summary_.dataDirectoryWin + "\\" + cDirNew; }

std::filesystem::path Installation::host(const std::string& win) const { return *plat::toHost(win); }

preview::Result Installation::preview() const {
    std::ostringstream quiet;
    dbtools::Progress progress(false, quiet);
    return preview::previewMigration(oldDir(), {}, progress);
}

int Installation::reinstall(std::vector<std::string>& protocol) const {
    TMemoryProtocol list;
    const int errors = testkit::ReinstallRun(summary_.installationWin, summary_.dataDirectoryWin, list).execute();
    protocol = list.Lines();
    return errors;
}

namespace {

// The whole number that ends just before `end` (blanks skipped), as text.
std::string numberBefore(const std::string& line, std::size_t end) {
    while (end > 0 && line[end - 1] == ' ') --end;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
    // Without a digit before `end` this is the empty string, not "0".
    return line.substr(begin, end - begin);
}

// The name that starts at `at` (blanks skipped), up to its extension.
std::string nameAt(const std::string& line, std::size_t at) {
    while (at < line.size() && line[at] == ' ') ++at;
    // With neither blank nor dot after the name, `end` is npos and substr takes the rest of the
    // line.
    const std::size_t end = line.find_first_of(" .", at);
    return line.substr(at, end - at);
}

}  // namespace

std::vector<std::string> stepsOfProtocol(const std::vector<std::string>& protocol) {
    const std::string organisationLine = "Databáza ", yearLine = "  Databáza Rok-", maintenance = "  Údržba ";
    std::vector<std::string> steps;
    std::string ico, database;
    for (const std::string& line : protocol) {
        const std::size_t arrow = line.find(" zaz =>");
        // A line with a single count has `last` equal to `arrow`; the branches below skip it, as a
        // step needs both counts.
        const std::size_t last = line.rfind(" zaz");
        // Tested before the organisation line, whose shorter prefix also matches this text.
        if (line.rfind("Databáza SPOLOČNÁ", 0) == 0) {
            database = "COMMON";
        } else if (line.rfind(organisationLine, 0) == 0) {
            ico = line.substr(organisationLine.size(), 8);
            database = ico;
        } else if (line.rfind(yearLine, 0) == 0) {
            // Relies on `ico` from the latest organisation line: 00305324 followed by "  Databáza
            // Rok-2016" gives 00305324\ROK-2016.
            database = ico + "\\ROK-" + line.substr(yearLine.size(), 4);
        } else if (line.rfind(maintenance, 0) == 0 && arrow != std::string::npos && last != arrow) {
            // Must come before the general branch, which would also accept these lines and take
            // "Údržba" for a table name.
            steps.push_back(database + "|maintenance|" + numberBefore(line, arrow) + "|" + numberBefore(line, last));
        } else if (line.rfind("  ", 0) == 0 && line.find("   DEFAULT =>") != std::string::npos) {
            steps.push_back(database + "|DEFAULT|" + nameAt(line, 2));
        } else if (line.rfind("  ", 0) == 0 && arrow != std::string::npos && last != arrow) {
            // Under COMMON, "  cis_fir.adt 12 zaz => cis_fir.adt 10 zaz" becomes
            // "COMMON|cis_fir|cis_fir|12|10"; the 7 is the length of " zaz =>".
            steps.push_back(database + "|" + nameAt(line, 2) + "|" + nameAt(line, arrow + 7) + "|" +
                            numberBefore(line, arrow) + "|" + numberBefore(line, last));
        }
    }
    return steps;
}

std::vector<std::string> stepsOfPreview(const preview::Result& r) {
    std::vector<std::string> steps;
    for (const auto& s : r.steps) {
        if (s.kind == "template" || s.kind == "template file") steps.push_back(s.database + "|DEFAULT|" + s.newName);
        else if (s.kind == "maintenance")
            steps.push_back(s.database + "|maintenance|" + std::to_string(s.srcRec) + "|" + std::to_string(s.desRec));
        else
            steps.push_back(s.database + "|" + s.oldName + "|" + s.newName + "|" + std::to_string(s.srcRec) + "|" +
                            std::to_string(s.desRec));
    }
    return steps;
}

std::map<std::string, std::string> treeContent(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        // Skips directories and special files; opening a pipe without a writer would block. An
        // added empty directory therefore goes unnoticed.
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[std::filesystem::relative(e.path(), root).string()] = bytes.str();
    }
    return files;
}

long long records(const std::string& adtWin) { return plat::fileExists(adtWin) ? ads::countRecords(adtWin) : 0; }

}  // namespace previewkit
