#pragma once
// The benchmarks of ucto-bench: each file registers one named subcommand. A benchmark makes its
// own data in a scratch directory, runs our code and its floor in turn over --rounds rounds in the
// same run, prints the figures and ends with the lines of bench::verdict (Rounds.h).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The arguments a benchmark gets: its declared options, checked by the command line (CLI11) and
// written out again as "--name value" (numbers and texts) and "--name" (flags).
using BenchMain = std::function<int(int argc, char** argv)>;

// An option of a benchmark: "--name N" (a whole number), "--name TEXT", or the flag "--name".
struct OptionSpec {
    enum class Kind { Number, Text, Flag };
    Kind kind;
    std::string name, help;
};
inline OptionSpec number(std::string name, std::string help) {
    return {OptionSpec::Kind::Number, std::move(name), std::move(help)};
}
inline OptionSpec text(std::string name, std::string help) {
    return {OptionSpec::Kind::Text, std::move(name), std::move(help)};
}
inline OptionSpec flag(std::string name, std::string help) {
    return {OptionSpec::Kind::Flag, std::move(name), std::move(help)};
}

struct Entry {
    std::string help;
    std::vector<OptionSpec> options;
    BenchMain run;
};

std::map<std::string, Entry>& registry();

// Registers a subcommand at start-up:
//   static bench::Register r("name", "what it measures", {bench::number("rows", "rows (default 10)")}, fn);
struct Register {
    // Every benchmark alternates its two sides, so every one takes "--rounds N".
    Register(const std::string& name, const std::string& help, std::vector<OptionSpec> options, BenchMain run) {
        options.push_back(number("rounds", "rounds, each side once a round, alternating (default 3, at least 3)"));
        registry()[name] = Entry{help, std::move(options), std::move(run)};
    }
};

// A scratch directory mapped as drive C: (UCTO_DRIVES), removed at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& host() const { return root_; }
    std::string win(const std::string& rel = "") const;  // "C:\" + rel with backslashes
    void keep() { keep_ = true; }                        // leave the directory behind (for a look)

private:
    std::filesystem::path root_;
    bool keep_ = false;
};

// Seconds taken by f.
double timeIt(const std::function<void()>& f);

// Value of "--name <value>" among the (checked) arguments, or the default.
long optionValue(int argc, char** argv, const std::string& name, long defaultValue);

}  // namespace bench
