// CTimer: the framework's clock, read from the system millisecond clock and given in seconds,
// ticks (1/60 s), milliseconds and microseconds, all unsigned 32-bit and wrapping. Each unit has a
// remembered value for measuring and waiting. CRenderPeriod: a slice length in ticks over a timer.
#pragma once

#include "CBaseObject.h"

class VX_API CTimer : public CBaseObject {
public:
    typedef unsigned long (*ClockProcPtr)();

    CTimer() : savedSeconds(0), savedTicks(0), savedMilliSeconds(0), savedMicroSeconds(0) {}
    CTimer(const CTimer& o);
    CTimer& operator=(const CTimer& o);
    ~CTimer() override;

    unsigned long Seconds() const;
    unsigned long Ticks() const;
    unsigned long MilliSeconds() const;
    unsigned long MicroSeconds() const;

    void RememberSeconds() { savedSeconds = Seconds(); }
    void RememberTicks() { savedTicks = Ticks(); }
    void RememberMilliSeconds() { savedMilliSeconds = MilliSeconds(); }
    void RememberMicroSeconds() { savedMicroSeconds = MicroSeconds(); }

    unsigned long SavedSeconds() const { return savedSeconds; }
    unsigned long SavedTicks() const { return savedTicks; }
    unsigned long SavedMilliSeconds() const { return savedMilliSeconds; }
    unsigned long SavedMicroSeconds() const { return savedMicroSeconds; }

    void SetSavedSeconds(unsigned long v) { savedSeconds = v; }
    void SetSavedTicks(unsigned long v) { savedTicks = v; }
    void SetSavedMilliSeconds(unsigned long v) { savedMilliSeconds = v; }
    void SetSavedMicroSeconds(unsigned long v) { savedMicroSeconds = v; }

    unsigned long DeltaSeconds() const { return Seconds() - savedSeconds; }
    unsigned long DeltaTicks() const { return Ticks() - savedTicks; }
    unsigned long DeltaMilliSeconds() const { return MilliSeconds() - savedMilliSeconds; }
    unsigned long DeltaMicroSeconds() const { return MicroSeconds() - savedMicroSeconds; }

    // Busy waits: remember now, then read the clock until the delta reaches n.
    void DelaySeconds(unsigned long n);
    void DelayTicks(unsigned long n);
    void DelayMilliSeconds(unsigned long n);
    void DelayMicroSeconds(unsigned long n);

    // The millisecond clock every unit derives from: timeGetTime unless a procedure is set
    // (null puts the system clock back).
    static unsigned long Clock();
    static void SetClockProc(ClockProcPtr proc);

protected:
    unsigned long savedSeconds;
    unsigned long savedTicks;
    unsigned long savedMilliSeconds;
    unsigned long savedMicroSeconds;
};
VX_LAYOUT32(CTimer, 20);

class VX_API CRenderPeriod : public CBaseObject {
public:
    CRenderPeriod() : period(4) {}
    CRenderPeriod(const CRenderPeriod& o);
    CRenderPeriod& operator=(const CRenderPeriod& o);
    ~CRenderPeriod() override;

    void SetPeriod(unsigned long ticks) { period = ticks; }
    unsigned long Period() const { return period; }
    void BeginPeriod() { timer.RememberTicks(); }
    unsigned char PeriodElapsed() const { return timer.DeltaTicks() > period ? 1 : 0; }
    CTimer& Timer() { return timer; }

protected:
    unsigned long period;
    CTimer timer;
};
VX_LAYOUT32(CRenderPeriod, 28);
