// What the imaging and effect benchmarks share (they are not tests): the repeats from the command
// line, the best time of the repeats, a result line in milliseconds and megapixels per second, the
// memory pools, and the spread of the image blur's cascade.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "foundation/CMemPool.h"

namespace bench {

// The repeats the first argument asks for (at least 1), else fallback.
inline int Repeats(int argc, char** argv, int fallback) {
    const int r = argc > 1 ? std::atoi(argv[1]) : fallback;
    return r < 1 ? 1 : r;
}

// The best time of work over the repeats, in seconds; prepare runs untimed before each.
inline double Best(int repeats, const std::function<void()>& prepare, const std::function<void()>& work) {
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best) best = s;
    }
    return best;
}
inline double Best(int repeats, const std::function<void()>& work) { return Best(repeats, [] {}, work); }

// One result line: the name in a column of width characters, the time and the rate (megapixels per
// second, with decimals places).
inline void Report(const char* name, double seconds, double megapixels, int width, int decimals = 1) {
    std::printf("  %-*s %9.1f ms  %8.*f MP/s\n", width, name, seconds * 1e3, decimals, megapixels / seconds);
}

// The memory pools the benchmarks allocate from; false, said on stderr, when they cannot be made.
inline bool StartPools() {
    if (CMemPool::Initialize(16UL << 20, 0xE0000000UL)) return true;
    std::fprintf(stderr, "pools could not be made\n");
    return false;
}

// The standard deviation of the blur's cascade: a [1 2 1] / 4 pass at stride s adds s^2 / 2 to the
// variance; strides run from the radius halving (rounded up) down to 1.
inline double CascadeSigma(unsigned long radius) {
    double v = 0;
    for (unsigned long s = radius;; s = (s + 1) / 2) {
        v += s * static_cast<double>(s) / 2;
        if (s == 1) break;
    }
    return std::sqrt(v);
}

}  // namespace bench
