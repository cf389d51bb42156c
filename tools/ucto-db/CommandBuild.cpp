// ucto-db templates, ucto-db sample.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Progress.h"
#include "Sample.h"
#include "Templates.h"

namespace ucto_db {

namespace {

// A new directory or an empty one: nothing already there is overwritten.
void requireEmptyDirectory(const std::string& hostPath) {
    std::error_code ec;
    if (std::filesystem::exists(hostPath, ec)) {
        if (!std::filesystem::is_directory(hostPath, ec))
            throw std::runtime_error(hostPath + " exists and is not a directory");
        if (!std::filesystem::is_empty(hostPath, ec))
            throw std::runtime_error(hostPath + " is not empty; give a new or an empty directory");
    }
    // Also makes missing parent directories. For an empty directory that is already there it does
    // nothing and leaves ec clear, so ec alone tells success from failure.
    std::filesystem::create_directories(hostPath, ec);
    if (ec) throw std::runtime_error("cannot create " + hostPath + ": " + ec.message());
}

// The years option: one year ("2016") or a range ("2014-2017").
void parseYears(const std::string& text, sample::SampleOptions& o) {
    // Checks one year. The digit and length tests come before stoi, which therefore can neither
    // throw nor overflow.
    const auto year = [&](const std::string& part) {
        if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789") != std::string::npos)
            throw UsageError("--years needs a year or A-B, not \"" + text + "\"");
        const int y = std::stoi(part);
        if (y < 2009 || y > 2050) throw UsageError("--years must be between 2009 and 2050");
        return y;
    };
    // "2014-2017" splits at the first dash into 2014 and 2017. Without a dash the first substr
    // yields the whole text, and both ends become that year. "2014-" fails on the empty second
    // part, and "2014-2015-2016" fails because its second part is longer than four characters.
    const auto dash = text.find('-');
    o.firstYear = year(text.substr(0, dash));
    o.lastYear = dash == std::string::npos ? o.firstYear : year(text.substr(dash + 1));
    if (o.firstYear > o.lastYear) throw UsageError("--years A-B needs A <= B");
}

// A whole number within bounds; CLI11's Range alone would call "x" out of range.
CLI::Validator wholeNumber(long long lo, long long hi) {
    // A CLI11 validator returns an empty string to accept the value and a message to refuse it.
    // The limit of 12 digits keeps stoll within range and still admits the largest bound used
    // below, 999999999999. A sign is no digit, so "-5" gets the whole-number message and not the
    // bounds one.
    return CLI::Validator(
        [lo, hi](std::string& text) -> std::string {
            const bool digits =
                !text.empty() && text.size() <= 12 && text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) return "needs a whole number, not \"" + text + "\"";
            const long long v = std::stoll(text);
            if (v < lo || v > hi) return "must be between " + std::to_string(lo) + " and " + std::to_string(hi);
            return "";
        },
        "N in [" + std::to_string(lo) + " - " + std::to_string(hi) + "]");
}

void runTemplates(const std::string& dir) {
    // Converted before requireEmptyDirectory creates anything, so a path for which the conversion
    // throws leaves no new directory behind.
    const std::string winDir = hostToWindows(dir);
    requireEmptyDirectory(dir);
    sample::buildTemplates(winDir);
    std::cout << "templates: " << dir << " (COMMON, ICO, ICO/ROK)\n";
}

// Takes the options by value because it changes them: parseYears sets the years, and the progress
// callback is installed further down. The caller's copy stays as parsed.
void runSample(const std::string& root, sample::SampleOptions o, const std::string& years) {
    // Without --years the first and last year already in the options stand.
    if (!years.empty()) parseYears(years, o);
    // An invalid combination of options is a mistake in the command line, so it is raised again as
    // UsageError. This happens before the root directory is created.
    try {
        sample::checkOptions(o);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }
    const std::string rootWin = hostToWindows(root);
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) throw std::runtime_error("cannot create " + root + ": " + ec.message());

    const auto start = std::chrono::steady_clock::now();
    auto progress = dbtools::Progress::forTerminal();
    // Both end years count: 3 organisations over 2014-2017 give 3 * (2017 - 2014 + 1) = 12 year
    // databases. The factors are widened before the multiplication so that it is not done in int.
    progress.start("sample", std::uint64_t(o.organisations) * std::uint64_t(o.lastYear - o.firstYear + 1),
                   "year databases");
    // The callback refers to the local progress object, so it must not be called after this
    // function returns. It ignores its two arguments, as one call stands for one finished year
    // database.
    o.yearBuilt = [&progress](int, int) { progress.advance(); };
    const auto summary = sample::buildSample(rootWin, o);
    progress.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    std::cout << "sample: " << root << ": " << summary.organisations.size() << " organisations, years " << o.firstYear
              << "-" << o.lastYear << ", " << summary.journalRows << " journal rows, "
              << (o.dataVersion == 15 ? "UCTO-D15" : "UCTO-D14") << ", " << took << " s\n";
}

}  // namespace

void addBuildCommands(CLI::App& app, int& status) {
    CLI::App* templates = app.add_subcommand("templates", "build the template directory DEFA (version 1.5)");
    templates->footer(
        "Builds the template directory (DEFA) of data version 1.5 in DIR: COMMON, ICO and\n"
        "ICO/ROK with the dictionaries uccom.add, ucico.add, ucicorok.add and every table\n"
        "template, and COMMON/akt_cis.inf. DIR must not exist or be empty.");
    // CLI11 runs the callbacks while parsing the command line, when this function has already
    // returned. The shared pointer keeps the target of the option alive until then; status is held
    // by reference and must outlive the app.
    auto dir = std::make_shared<std::string>();
    templates->add_option("DIR", *dir, "the new template directory")->required();
    templates->callback([dir, &status] {
        // An exception from runTemplates skips the next line, so status becomes kExitOk only after
        // a complete build.
        runTemplates(*dir);
        status = kExitOk;
    });

    CLI::App* sample = app.add_subcommand("sample", "build a sample installation with ROOT as drive C:");
    sample->footer(
        "Builds a sample installation with ROOT as drive C:: QUARN/MIRTEK with ucto.ini,\n"
        "DEFA and ucto.exe (version 1.5.0.0), and the data directory UCTO with ucto-ver.inf\n"
        "and one whole data version (UCTO-D14, or UCTO-D15 with --data-version 15). The budget\n"
        "journal, invoices and cash book grow with --rows.");
    struct SampleArgs {
        std::string root, years;
        sample::SampleOptions options;
    };
    // Options that are not given keep the initial values of SampleOptions, and years stays empty.
    auto a = std::make_shared<SampleArgs>();
    sample->add_option("ROOT", a->root, "the directory that stands for drive C:")->required();
    // The validator sees the text before it is converted to the type of the field, so it decides
    // the wording for input such as "x".
    sample->add_option("--orgs", a->options.organisations, "organisations (default 3)")->check(wholeNumber(1, 999));
    sample->add_option("--years", a->years, "accounting years A-B (default 2014-2017)");
    sample->add_option("--rows", a->options.rows, "general-journal rows per year (default 48)")
        ->check(wholeNumber(0, 20'000'000));
    sample->add_option("--seed", a->options.seed, "seed of the generated values (default 1)")
        ->check(wholeNumber(0, 999'999'999'999LL));
    sample->add_option("--data-version", a->options.dataVersion, "14 (default) or 15")->check(CLI::IsMember({14, 15}));
    sample->callback([a, &status] {
        runSample(a->root, a->options, a->years);
        status = kExitOk;
    });
}

}  // namespace ucto_db
