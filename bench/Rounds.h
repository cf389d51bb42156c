#pragma once
// Ours and the floor measured in turn over several rounds, and the verdict on the median of the
// per-round ratios. A busy machine slows a single-threaded, fsync-bound floor more than it slows
// us, so one run of each side flatters us; alternating the order (ABBA) and judging the median of
// at least three rounds does not, and the load average before and after says how much to trust
// the figures.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kDefaultRounds = 3;
inline constexpr int kLeastRounds = 3;

// One side of a comparison. prepare runs untimed (scratch copies, the previous round's output
// removed); then the disk is settled (sync), so that neither side pays for the other's dirty
// pages; then run does the measured work and answers its figure (seconds, or a cost per item).
struct Side {
    std::function<void()> prepare;
    std::function<double()> run;
};

// The 1-minute load average (/proc/loadavg), or -1 when it cannot be read.
double loadAverage();

struct Rounds {
    std::vector<double> ours, floor, ratios;  // per round
    double loadBefore = -1, loadAfter = -1;
    bool failed = false;  // a side threw: the figures are incomplete

    double median() const;
    double min() const;
    double max() const;
    double medianOurs() const;
    double medianFloor() const;
};

// How a round's ratio follows from its two figures: ours / floor for times (the default), or
// floor / ours when the target is a speed (ours at least a share of the floor's).
using RatioOf = std::function<double(double ours, double floor)>;
double timeRatio(double ours, double floor);
double speedRatio(double ours, double floor);

// Runs rounds rounds: ours then the floor in even rounds, the floor then ours in odd ones.
// Prints one line per round ("round i: ours X, floor Y, ratio Z" with unit after the figures).
// An exception of a side ends the rounds (failed) after printing it.
Rounds alternate(int rounds, const Side& ours, const Side& floor, const RatioOf& ratioOf = timeRatio,
                 const std::string& unit = "s");

// The "--rounds N" option (default 3); false after printing why when N is below 3.
bool roundsOption(int argc, char** argv, int& rounds);

// The closing lines a script reads:
//   [busy machine: figures unreliable]
//   NAME: ratio median M (min A, max B, N rounds, load L1 -> L2) (target OP T)
//   [NAME: peak memory X MB (target < 64 MB)]
//   ok | short
// ok when the median meets the target, the memory (if given) is below its bound and nothing
// failed. op is "<=" or ">=".
void verdict(const std::string& name, const Rounds& rounds, const std::string& op, double target,
             std::optional<double> peakMb = std::nullopt, bool failed = false);

// The peak memory every program run must stay below, whatever its table sizes.
inline constexpr double kPeakMemoryTargetMb = 64.0;

}  // namespace bench
