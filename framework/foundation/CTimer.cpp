/*
 * Derives each CTimer unit from one millisecond reading and builds the busy waits on
 * remember-then-delta. All timers read the clock through one file-level procedure pointer, so
 * SetClockProc retargets every one of them at once.
 */
#include "CTimer.h"

#include <windows.h>
#include <mmsystem.h>

namespace {
// Null selects timeGetTime.
CTimer::ClockProcPtr gClockProc = nullptr;
}

unsigned long CTimer::Clock() { return gClockProc ? gClockProc() : static_cast<unsigned long>(timeGetTime()); }

void CTimer::SetClockProc(ClockProcPtr proc) { gClockProc = proc; }

CTimer::CTimer(const CTimer& o)
    : CBaseObject(o), savedSeconds(o.savedSeconds), savedTicks(o.savedTicks), savedMilliSeconds(o.savedMilliSeconds),
      savedMicroSeconds(o.savedMicroSeconds) {}

CTimer& CTimer::operator=(const CTimer& o) {
    if (this != &o) {
        savedSeconds = o.savedSeconds;
        savedTicks = o.savedTicks;
        savedMilliSeconds = o.savedMilliSeconds;
        savedMicroSeconds = o.savedMicroSeconds;
    }
    return *this;
}

CTimer::~CTimer() {}

unsigned long CTimer::Seconds() const { return Clock() / 1000; }
// 1000 ms gives 3000 / 50 = 60 ticks.
unsigned long CTimer::Ticks() const { return (Clock() * 3UL) / 50UL; }  // product wraps in 32 bits
unsigned long CTimer::MilliSeconds() const { return Clock(); }
unsigned long CTimer::MicroSeconds() const { return Clock() * 1000UL; }

void CTimer::DelaySeconds(unsigned long n) {
    RememberSeconds();
    while (DeltaSeconds() < n) {}
}

void CTimer::DelayTicks(unsigned long n) {
    RememberTicks();
    while (DeltaTicks() < n) {}
}

// n = 0 returns at once; unsigned subtraction keeps the delta right across a clock wrap.
void CTimer::DelayMilliSeconds(unsigned long n) {
    RememberMilliSeconds();
    while (DeltaMilliSeconds() < n) {}
}

void CTimer::DelayMicroSeconds(unsigned long n) {
    RememberMicroSeconds();
    while (DeltaMicroSeconds() < n) {}
}

// The copy keeps the saved ticks, so its slice is timed from the same start.
CRenderPeriod::CRenderPeriod(const CRenderPeriod& o) : CBaseObject(o), period(o.period), timer(o.timer) {}

CRenderPeriod& CRenderPeriod::operator=(const CRenderPeriod& o) {
    if (this != &o) {
        period = o.period;
        timer = o.timer;
    }
    return *this;
}

CRenderPeriod::~CRenderPeriod() {}
