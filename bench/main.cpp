// ucto-bench: without arguments lists the benchmarks; with a name runs that one.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "BenchRegistry.h"

namespace bench {

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ucto-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    root_ = tmpl;
    setenv("UCTO_DRIVES", ("C=" + root_.string()).c_str(), 1);
}

ScratchDir::~ScratchDir() {
    if (keep_) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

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

long optionValue(int argc, char** argv, const std::string& name, long defaultValue) {
    for (int i = 0; i + 1 < argc; ++i)
        if (argv[i] == "--" + name) return std::atol(argv[i + 1]);
    return defaultValue;
}

void verdict(const std::string& name, double ratio, const std::string& op, double target) {
    bool ok = op == ">=" ? ratio >= target : ratio <= target;
    std::printf("%s: ratio %.2f (target %s %.2f)\n%s\n", name.c_str(), ratio, op.c_str(), target, ok ? "ok" : "short");
}

}  // namespace bench

int main(int argc, char** argv) {
    auto& all = bench::registry();
    if (argc < 2 || all.find(argv[1]) == all.end()) {
        if (argc >= 2) std::fprintf(stderr, "unknown benchmark: %s\n", argv[1]);
        std::printf("usage: ucto-bench <benchmark> [options]\n\nbenchmarks:\n");
        for (const auto& [name, e] : all) std::printf("  %-20s %s\n", name.c_str(), e.help.c_str());
        return argc < 2 ? 0 : 2;
    }
    return all[argv[1]].run(argc - 2, argv + 2);
}
