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

// Processor time of every thread of the process so far, in 100 ns units.
long long ProcessorTime() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    return ((long long)kernel.dwHighDateTime << 32 | kernel.dwLowDateTime) +
           ((long long)user.dwHighDateTime << 32 | user.dwLowDateTime);
}

// A phase: its wall time and the processor time of all threads in it (more than the wall time
// where several threads worked).
struct Phase {
    const char* name;
    long long ticks, processor;
};

Phase g_phases[32];
int g_count = 0;
long long g_last = 0, g_lastProcessor = 0;

}  // namespace

bool TimingOn() {
    static const bool on = std::getenv("FHOST_TIMING") != nullptr;
    return on;
}

void TimingMark(const char* name) {
    if (!TimingOn()) return;
    const long long now = ClockNow(), processor = ProcessorTime();
    if (!g_last) g_last = ProcessCreated();
    if (g_count < 32) g_phases[g_count++] = Phase{name, now - g_last, processor - g_lastProcessor};
    g_last = now;
    g_lastProcessor = processor;
}

void TimingReport() {
    if (!TimingOn()) return;
    TimingMark("(rest)");
    long long total = 0;
    for (int i = 0; i < g_count; ++i) {
        std::fprintf(stderr, "fhost: timing: %-24s %8.1f ms  (processor %7.1f ms)\n", g_phases[i].name,
                     g_phases[i].ticks / 1e4, g_phases[i].processor / 1e4);
        total += g_phases[i].ticks;
    }
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    std::fprintf(stderr, "fhost: timing: %-24s %8.1f ms (peak working set %zu MB)\n", "since the process began",
                 total / 1e4, size_t(pmc.PeakWorkingSetSize >> 20));
}

}  // namespace fhost
