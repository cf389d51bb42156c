#pragma once
// The benchmarks of ucto-bench: each file registers one named subcommand. A benchmark makes its
// own data in a scratch directory, runs our code and its baseline in the same run, prints both
// figures and ends with "<name>: ratio <x> (target <op> <y>)" and "ok" or "short".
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
    Register(const std::string& name, const std::string& help, std::vector<OptionSpec> options, BenchMain run) {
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

// Prints the closing line and the verdict. op is ">=" or "<=".
void verdict(const std::string& name, double ratio, const std::string& op, double target);

}  // namespace bench
