// ucto-bench: without arguments lists the benchmarks; with a name runs that one.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "BenchRegistry.h"

namespace bench {

// The map is created on first use, so registering objects in other source files can reach it
// whatever order their static initialisation takes.
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ucto-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, hence the writable buffer; afterwards tmpl holds
    // the real directory name.
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    root_ = tmpl;
    // Points drive C at the scratch directory for the whole process, replacing an earlier value,
    // so this object must exist before C: paths are resolved.
    setenv("UCTO_DRIVES", ("C=" + root_.string()).c_str(), 1);
}

ScratchDir::~ScratchDir() {
    if (keep_) return;
    // With an error code remove_all reports failures there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

// Turns a relative path into one on drive C: "DB/a" becomes C:\DB\a, and an empty one the drive's
// root.
std::string ScratchDir::win(const std::string& rel) const {
    std::string out = "C:\\";
    for (char c : rel) out += (c == '/') ? '\\' : c;
    return out;
}

double timeIt(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The first match wins and its value is the next argument, so a name in last place is ignored.
// stol throws on text that is no number; main's validator rules that out beforehand.
long optionValue(int argc, char** argv, const std::string& name, long defaultValue) {
    for (int i = 0; i + 1 < argc; ++i)
        if (argv[i] == "--" + name) return std::stol(argv[i + 1]);
    return defaultValue;
}

}  // namespace bench

namespace {

const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
        // Fifteen digits always fit a 64-bit long, and a sign is refused along with other
        // characters.
        const bool ok = !text.empty() && text.size() <= 15 && text.find_first_not_of("0123456789") == std::string::npos;
        // For CLI11 an empty result means accepted; other text becomes the error message.
        return ok ? "" : "needs a whole number, not \"" + text + "\"";
    },
    "");

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Benchmarks: each runs our code and its baseline and prints both figures.", "ucto-bench");
    struct Chosen {
        const bench::Entry* entry = nullptr;
        std::vector<std::string> args;  // the checked options, written out again
    } chosen;
    // CLI11 keeps a reference to each string, so each has its own allocation and stays put while
    // the vector grows.
    std::vector<std::unique_ptr<std::string>> values;
    for (const auto& [name, entry] : bench::registry()) {
        CLI::App* sub = app.add_subcommand(name, entry.help);
        std::vector<std::pair<const bench::OptionSpec*, CLI::Option*>> options;
        for (const auto& spec : entry.options) {
            // Flags get an unused slot too, which keeps values and options in step.
            values.push_back(std::make_unique<std::string>());
            CLI::Option* o = spec.kind == bench::OptionSpec::Kind::Flag
                                 ? sub->add_flag("--" + spec.name, spec.help)
                                 : sub->add_option("--" + spec.name, *values.back(), spec.help);
            if (spec.kind == bench::OptionSpec::Kind::Number) o->check(kWholeNumber)->type_name("N");
            options.emplace_back(&spec, o);
        }
        // value is the index of this benchmark's first slot: if an earlier one took 2 and this one
        // has 3, it is 5 - 3 = 2.
        sub->callback([&chosen, &entry = entry, options, value = values.size() - options.size(), &values] {
            chosen.entry = &entry;
            for (std::size_t i = 0; i < options.size(); ++i) {
                // Options not given are left out, so the benchmark's own defaults apply.
                if (options[i].second->count() == 0) continue;
                chosen.args.push_back("--" + options[i].first->name);
                if (options[i].first->kind != bench::OptionSpec::Kind::Flag) chosen.args.push_back(*values[value + i]);
            }
        });
    }
    app.require_subcommand(0, 1);
    if (argc < 2) {
        std::cout << app.help();
        return 0;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a help request as an exception too, with the success code.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help
        std::cerr << "ucto-bench: " << e.what() << "\nsee ucto-bench --help\n";
        return 2;
    }
    if (!chosen.entry) {
        std::cerr << "ucto-bench: name a benchmark; see ucto-bench --help\n";
        return 2;
    }
    std::vector<char*> args;
    // The pointers refer into chosen.args, which must not change from here on.
    for (auto& a : chosen.args) args.push_back(a.data());
    const int count = int(args.size());
    // Added after counting, so the list ends in a null pointer as argv does.
    args.push_back(nullptr);
    try {
        return chosen.entry->run(count, args.data());
    } catch (const std::exception& e) {
        // Brings out the figures printed so far before the error message.
        std::fflush(stdout);
        std::cerr << "ucto-bench: " << e.what() << "\n";
        return 1;
    }
}
