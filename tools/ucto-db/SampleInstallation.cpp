// The frame of a sample installation: options, the installation folder, the data directory and
// the walk over the organisations and years.
#include <stdexcept>

#include "SampleParts.h"
#include "StagingDrive.h"
#include "Templates.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/VersionInfo.h"
#include "platform/WinPath.h"

namespace sample {

namespace {

constexpr int kMaxOrganisations = 999;
constexpr int kMaxRows = 20'000'000;

// A file that stands for the accounting program: a few bytes of an executable header and the
// version block the reindexer compares its own version with.
void writeProgramFile(const std::string& pathWin) {
    std::string bytes = "MZ";
    // Pads the two letters with zero bytes to 64, the length of a DOS header, so the version block
    // begins behind it.
    bytes.resize(64, '\0');
    bytes += plat::buildVersionBlock("041B04E2", {{"CompanyName", "QUARN"},
                                                  {"FileDescription", "01.03.2017"},
                                                  {"FileVersion", "1.5.0.0"},
                                                  {"ProductName", "Účtovníctvo"},
                                                  {"ProductVersion", "1.5.0.0"}});
    if (!plat::writeFileBytes(pathWin, bytes)) throw std::runtime_error("cannot write " + pathWin);
}

void createDirectory(const std::string& dirWin) {
    if (!plat::directoryExists(dirWin) && !plat::createDirectories(dirWin))
        throw std::runtime_error("cannot create the directory " + dirWin);
}

}  // namespace

// Keeps sections and keys in the order they were first set. Setting a key again replaces its value
// in place, so no key occurs twice in a section. Names are compared with their letter case.
void IniText::set(const std::string& section, const std::string& key, const std::string& value) {
    for (auto& [name, keys] : sections_) {
        if (name != section) continue;
        for (auto& kv : keys)
            if (kv.first == key) {
                kv.second = value;
                return;
            }
        keys.emplace_back(key, value);
        return;
    }
    sections_.push_back({section, {{key, value}}});
}

std::string IniText::text() const {
    std::string out;
    for (const auto& [name, keys] : sections_) {
        // The blank line goes between sections, so the file doesn't begin with one.
        if (!out.empty()) out += "\n";
        out += "[" + name + "]\n";
        for (const auto& [k, v] : keys) out += k + "=" + v + "\n";
    }
    return out;
}

void IniText::write(const std::string& pathWin) const { writeTextFile(pathWin, text()); }

// Expects digits only: 4 for the bank, 6 for the prefix and 10 for the account, which makes an
// IBAN of 24 characters. The lengths aren't checked. Bank 0200, prefix 000000 and account
// 0000000001 leave the remainder 4, so the check number is 98 - 4 = 94 and the result
// SK9402000000000000000001.
std::string slovakIban(const std::string& bank, const std::string& prefix, const std::string& account) {
    const std::string bban = bank + prefix + account;
    // ISO 13616: BBAN + country + "00", letters as numbers, mod 97.
    const std::string rearranged = bban + "2820" + "00";  // S=28, K=20
    int mod = 0;
    // The 26 digits don't fit a 64-bit integer, so the remainder is carried from digit to digit
    // and stays below 97.
    for (char c : rearranged) mod = (mod * 10 + (c - '0')) % 97;
    const int check = 98 - mod;
    // The check number lies between 2 and 98; writing both digits separately keeps the leading
    // zero of a small one.
    return std::string("SK") + static_cast<char>('0' + check / 10) + static_cast<char>('0' + check % 10) + bban;
}

// Decides which tables stay empty in a year. With 3 organisations and the years 2014 to 2017, the
// first has no fak_evi in 2014 and no pok_evi in 2016, the last no kni_zoz in 2015 and no roz_osn
// in 2017. A single organisation is both first and last and gets all four.
YearPlan planYear(const SampleContext& ctx, const Organisation& org, int yearIndex) {
    YearPlan p;
    p.yearIndex = yearIndex;
    p.year = ctx.options.firstYear + yearIndex;
    const int last = ctx.options.organisations - 1;
    p.emptyFakEvi = org.index == 0 && yearIndex == 0;
    p.emptyPokEvi = org.index == 0 && yearIndex == 2;
    p.emptyKniZoz = org.index == last && yearIndex == 1;
    // The lower bound keeps this apart from the year with the empty kni_zoz; a sample of two years
    // has no empty roz_osn.
    p.emptyRozOsn = org.index == last && yearIndex >= 2 && yearIndex == ctx.years() - 1;
    return p;
}

void checkOptions(const SampleOptions& o) {
    if (o.organisations < 1 || o.organisations > kMaxOrganisations)
        throw std::invalid_argument("--orgs must be between 1 and " + std::to_string(kMaxOrganisations));
    if (o.firstYear < 2009 || o.lastYear > 2050 || o.firstYear > o.lastYear)
        throw std::invalid_argument("--years must be A-B with 2009 <= A <= B <= 2050");
    if (o.rows < 0 || o.rows > kMaxRows)
        throw std::invalid_argument("--rows must be between 0 and " + std::to_string(kMaxRows));
    if (o.dataVersion != 14 && o.dataVersion != 15) throw std::invalid_argument("--data-version must be 14 or 15");
}

namespace {

// Builds the whole sample under rootWin; the summary names paths under rootWin.
SampleSummary buildInto(const std::string& rootWin, const SampleOptions& options) {
    const std::string version = options.dataVersion == 15 ? "1.5" : "1.4";
    SampleContext ctx{options, catalogue::Catalogue::builtIn().version(version), options.dataVersion == 15, ""};

    SampleSummary summary;
    summary.installationWin = rootWin + "\\QUARN\\MIRTEK";
    summary.dataDirectoryWin = rootWin + "\\UCTO";
    summary.versionDirectoryWin = summary.dataDirectoryWin + "\\" + ctx.version.directory;
    // Set only now because the directory name comes from ctx.version; the build functions below
    // read it from ctx.
    ctx.versionDirWin = summary.versionDirectoryWin;

    createDirectory(summary.installationWin);
    IniText ucto;
    // Fixed paths instead of rootWin, which can be a scratch drive whose letter means nothing once
    // the files are copied.
    ucto.set("OPTIONS", "PathDat", "C:\\UCTO");
    ucto.set("OPTIONS", "PathTmp", "C:\\QUARN\\MIRTEK\\TEMP");
    ucto.set("OPTIONS", "Jazyk", "SK");
    ucto.set("OPTIONS", "Tlac", "1");
    ucto.write(summary.installationWin + "\\ucto.ini");
    writeProgramFile(summary.installationWin + "\\ucto.exe");
    buildTemplates(summary.installationWin + "\\DEFA");

    // Also makes the data directory above it, which ucto-ver.inf needs.
    createDirectory(summary.versionDirectoryWin);
    IniText ver;
    ver.set("OPTIONS", "Verzia", ctx.v15 ? "1.5" : "1.4");
    ver.set("OPTIONS", "IndXP", "0");
    ver.write(summary.dataDirectoryWin + "\\ucto-ver.inf");

    buildCommonDatabase(ctx);
    for (int o = 0; o < options.organisations; ++o) {
        const Organisation org = makeOrganisation(ctx, o);
        summary.organisations.push_back(org.municipality.ico);
        buildOrganisationDatabase(ctx, org);
        for (int y = 0; y < ctx.years(); ++y) {
            summary.journalRows += buildYearDatabase(ctx, org, planYear(ctx, org, y));
            // Years count on across organisations: with 4 years each, the third year of the second
            // of 3 organisations reports 1 * 4 + 2 + 1 = 7 of 12.
            if (options.yearBuilt) options.yearBuilt(o * ctx.years() + y + 1, options.organisations * ctx.years());
        }
    }
    return summary;
}

// Room the sample takes, with a margin: about 0.8 MB per year database and 220 bytes per
// general-journal row with its share of the budget journal and the registers (measured).
std::uint64_t estimatedBytes(const SampleOptions& o) {
    // The cast comes first so that the products are computed in 64 bits. The default options give
    // 12 year databases of 48 rows, and the result is 2 * (4,000,000 + 12 * 812,000) = 27,488,000
    // bytes.
    const std::uint64_t years = static_cast<std::uint64_t>(o.organisations) * (o.lastYear - o.firstYear + 1);
    const std::uint64_t rows = o.rows > 0 ? o.rows : kDefaultJournalRows;
    return 2 * (4'000'000 + years * (800'000 + rows * 250));
}

}  // namespace

// Checks the options and the target before writing, then builds on a scratch drive and copies the
// result, or builds straight under rootWin when no scratch drive can be had. A build that throws
// on the scratch drive never reaches copyTo.
SampleSummary buildSample(const std::string& rootWin, const SampleOptions& options) {
    checkOptions(options);
    const std::string versionDir = std::string("\\UCTO\\") + (options.dataVersion == 15 ? "UCTO-D15" : "UCTO-D14");
    // Either directory is enough to refuse, so a sample of data version 15 can't be put beside one
    // of version 14 under the same root.
    if (plat::directoryExists(rootWin + versionDir) || plat::directoryExists(rootWin + "\\QUARN\\MIRTEK"))
        throw std::runtime_error("a sample installation already exists under " + rootWin);
    // Resolved before the build because copyTo needs the host path; a bad root then fails early.
    const auto host = plat::toHost(rootWin);
    if (!host) throw std::runtime_error(rootWin + " names no place here");

    auto staging = StagingDrive::create(estimatedBytes(options));
    if (!staging) return buildInto(rootWin, options);
    SampleSummary built = buildInto(staging->root(), options);
    staging->copyTo(*host);
    // The scratch drive is given up before returning; built holds its own strings and stays
    // usable.
    staging.reset();
    // The same layout, named under the real root.
    SampleSummary summary = built;
    // Cuts the drive letter and colon: "Y:\UCTO" leaves "\UCTO", which is put behind rootWin. The
    // organisation ids and the row count hold no path and are kept as copied.
    const size_t cut = 2;  // the scratch drive "Y:"
    summary.installationWin = rootWin + built.installationWin.substr(cut);
    summary.dataDirectoryWin = rootWin + built.dataDirectoryWin.substr(cut);
    summary.versionDirectoryWin = rootWin + built.versionDirectoryWin.substr(cut);
    return summary;
}

}  // namespace sample
