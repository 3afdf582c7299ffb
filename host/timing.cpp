#include "timing.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>

namespace fhost {
namespace {

// The system clock in 100 ns units, which GetProcessTimes counts in too.
long long ClockNow() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    return (long long)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
}

long long ProcessCreated() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return ClockNow();
    return (long long)created.dwHighDateTime << 32 | created.dwLowDateTime;
}

struct Phase {
    const char* name;
    long long ticks;
};

Phase g_phases[32];
int g_count = 0;
long long g_last = 0;

}  // namespace

bool TimingOn() {
    static const bool on = std::getenv("FHOST_TIMING") != nullptr;
    return on;
}

void TimingMark(const char* name) {
    if (!TimingOn()) return;
    const long long now = ClockNow();
    if (!g_last) g_last = ProcessCreated();
    if (g_count < 32) g_phases[g_count++] = Phase{name, now - g_last};
    g_last = now;
}

void TimingReport() {
    if (!TimingOn()) return;
    TimingMark("(rest)");
    long long total = 0;
    for (int i = 0; i < g_count; ++i) {
        std::fprintf(stderr, "fhost: timing: %-24s %8.1f ms\n", g_phases[i].name, g_phases[i].ticks / 1e4);
        total += g_phases[i].ticks;
    }
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    std::fprintf(stderr, "fhost: timing: %-24s %8.1f ms (peak working set %zu MB)\n", "since the process began",
                 total / 1e4, size_t(pmc.PeakWorkingSetSize >> 20));
}

}  // namespace fhost
