// ucto-db templates, ucto-db sample.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "Commands.h"
#include "Sample.h"
#include "Templates.h"

namespace ucto_db {

namespace {

long long parseNumber(const std::string& option, const std::string& text, long long lo, long long hi) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(option + " needs a whole number, not \"" + text + "\"");
    if (text.size() > 12) throw UsageError(option + " is out of range");
    const long long v = std::stoll(text);
    if (v < lo || v > hi)
        throw UsageError(option + " must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return v;
}

// A new directory or an empty one: nothing already there is overwritten.
void requireEmptyDirectory(const std::string& hostPath) {
    std::error_code ec;
    if (std::filesystem::exists(hostPath, ec)) {
        if (!std::filesystem::is_directory(hostPath, ec))
            throw std::runtime_error(hostPath + " exists and is not a directory");
        if (!std::filesystem::is_empty(hostPath, ec))
            throw std::runtime_error(hostPath + " is not empty; give a new or an empty directory");
    }
    std::filesystem::create_directories(hostPath, ec);
    if (ec) throw std::runtime_error("cannot create " + hostPath + ": " + ec.message());
}

}  // namespace

int cmdTemplates(const Args& args) {
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) throw UsageError("give exactly one directory");
    const std::string winDir = hostToWindows(args[0]);
    requireEmptyDirectory(args[0]);
    sample::buildTemplates(winDir);
    std::cout << "templates: " << args[0] << " (COMMON, ICO, ICO/ROK)\n";
    return kExitOk;
}

int cmdSample(const Args& args) {
    sample::SampleOptions o;
    std::string root;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--orgs") o.organisations = static_cast<int>(parseNumber(a, value(), 1, 999));
        else if (a == "--rows") o.rows = static_cast<int>(parseNumber(a, value(), 0, 20'000'000));
        else if (a == "--seed") o.seed = static_cast<std::uint64_t>(parseNumber(a, value(), 0, 999'999'999'999LL));
        else if (a == "--data-version") {
            const std::string& v = value();
            if (v != "14" && v != "15") throw UsageError("--data-version must be 14 or 15");
            o.dataVersion = v == "15" ? 15 : 14;
        } else if (a == "--years") {
            const std::string& v = value();
            const auto dash = v.find('-');
            if (dash == std::string::npos) {
                o.firstYear = o.lastYear = static_cast<int>(parseNumber(a, v, 2009, 2050));
            } else {
                o.firstYear = static_cast<int>(parseNumber(a, v.substr(0, dash), 2009, 2050));
                o.lastYear = static_cast<int>(parseNumber(a, v.substr(dash + 1), 2009, 2050));
            }
            if (o.firstYear > o.lastYear) throw UsageError("--years A-B needs A <= B");
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + a);
        } else if (root.empty()) {
            root = a;
        } else {
            throw UsageError("more than one ROOT given");
        }
    }
    if (root.empty()) throw UsageError("give the ROOT directory");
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
    const auto summary = sample::buildSample(rootWin, o);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    std::cout << "sample: " << root << ": " << summary.organisations.size() << " organisations, years "
              << o.firstYear << "-" << o.lastYear << ", " << summary.journalRows << " journal rows, "
              << (o.dataVersion == 15 ? "UCTO-D15" : "UCTO-D14") << ", " << took << " s\n";
    return kExitOk;
}

}  // namespace ucto_db
