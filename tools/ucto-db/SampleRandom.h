#pragma once
// A small deterministic random source for the sample generator: the same seed gives the same
// installation on every machine and library (the standard distributions are not portable).
#include <cstdint>
#include <string>
#include <vector>

namespace sample {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // A stream of its own for one part of the sample (seed, organisation, year, purpose), so
    // that changing one part's size does not change the others.
    static Random forPart(std::uint64_t seed, std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0) {
        Random r(seed ^ (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ (c * 0x165667B19E3779F9ULL));
        r.next();
        return r;
    }
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int between(int lo, int hi) {  // both included
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[next() % items.size()];
    }
    // An amount in cents, lo..hi euros.
    double amount(int lo, int hi) { return between(lo * 100, hi * 100) / 100.0; }
    std::string digits(int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>('0' + between(0, 9));
        return s;
    }

private:
    std::uint64_t state_;
};

}  // namespace sample
