/*
 * Times two sides in alternating order and judges the median of the per-round ratios. alternate
 * collects figures, ratios and the load before and after in a Rounds; verdict reads that object
 * and prints the closing lines. Each measurement prepares its side, settles the disk and then
 * runs, and an exception from either side ends the series but keeps the rounds already finished.
 */
#include "Rounds.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <thread>

#include "BenchRegistry.h"

namespace bench {
namespace {

// Takes a copy because it sorts. Ratios 1.2, 0.9, 1.0 give 1.0; an even count gives the mean of
// the two middle values, and an empty list gives 0.
double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double measure(const Side& side) {
    if (side.prepare) side.prepare();
    sync();  // the previous side's dirty pages are written now, not in this side's time
    return side.run();
}

// With 8 cores a load above 4.0 is busy. hardware_concurrency may answer 0, hence the least value
// of 1; an unreadable load of -1 never counts as busy.
bool busy(double load) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return load > cores / 2.0;
}

}  // namespace

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = -1;
    if (!(file >> load)) return -1;
    return load;
}

double Rounds::median() const { return medianOf(ratios); }
double Rounds::min() const { return ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()); }
double Rounds::max() const { return ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end()); }
double Rounds::medianOurs() const { return medianOf(ours); }
double Rounds::medianFloor() const { return medianOf(floor); }

// Times of 3 s for ours and 2 s for the floor give 1.5 here, and 0.67 in speedRatio.
double timeRatio(double ours, double floor) { return floor > 0 ? ours / floor : 0; }
double speedRatio(double ours, double floor) { return ours > 0 ? floor / ours : 0; }

Rounds alternate(int rounds, const Side& ours, const Side& floor, const RatioOf& ratioOf, const std::string& unit) {
    Rounds r;
    r.loadBefore = loadAverage();
    try {
        for (int i = 0; i < rounds; ++i) {
            double o = 0, f = 0;
            if (i % 2 == 0) {
                o = measure(ours);
                f = measure(floor);
            } else {
                f = measure(floor);
                o = measure(ours);
            }
            // Stored only once both sides are done, so the three lists keep the same length and a
            // failed round leaves no half entry.
            r.ours.push_back(o);
            r.floor.push_back(f);
            r.ratios.push_back(ratioOf(o, f));
            std::printf("round %d (%s first): ours %.4g %s, floor %.4g %s, ratio %.3f\n", i + 1,
                        i % 2 == 0 ? "ours" : "floor", o, unit.c_str(), f, unit.c_str(), r.ratios.back());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::printf("round %zu failed: %s\n", r.ratios.size() + 1, e.what());
        r.failed = true;
    }
    r.loadAfter = loadAverage();
    return r;
}

bool roundsOption(int argc, char** argv, int& rounds) {
    const long n = optionValue(argc, argv, "rounds", kDefaultRounds);
    // Checked while still a long, so the narrowing to int below cannot overflow.
    if (n < kLeastRounds || n > 1000) {
        std::fprintf(stderr, "--rounds must be %d to 1000: a ratio needs at least %d alternated rounds\n", kLeastRounds,
                     kLeastRounds);
        return false;
    }
    rounds = int(n);
    return true;
}

void verdict(const std::string& name, const Rounds& rounds, const std::string& op, double target,
             std::optional<double> peakMb, bool failed) {
    const double m = rounds.median();
    // An op other than ">=" is treated as "<=".
    bool ok = !failed && !rounds.failed && !rounds.ratios.empty() && (op == ">=" ? m >= target : m <= target);
    if (busy(rounds.loadBefore) || busy(rounds.loadAfter)) std::printf("busy machine: figures unreliable\n");
    std::printf("%s: ratio median %.2f (min %.2f, max %.2f, %zu rounds, load %.2f -> %.2f) (target %s %.2f)\n",
                name.c_str(), m, rounds.min(), rounds.max(), rounds.ratios.size(), rounds.loadBefore, rounds.loadAfter,
                op.c_str(), target);
    if (peakMb) {
        std::printf("%s: peak memory %.1f MB (target < %.0f MB)\n", name.c_str(), *peakMb, kPeakMemoryTargetMb);
        // A peak of zero or less, meaning no usable figure, misses the target.
        ok = ok && *peakMb > 0 && *peakMb < kPeakMemoryTargetMb;
    }
    std::printf("%s\n", ok ? "ok" : "short");
}

}  // namespace bench
