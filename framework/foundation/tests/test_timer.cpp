// CTimer and CRenderPeriod on a clock the tests set.
#include "foundation/CTimer.h"

#include <gtest/gtest.h>

namespace {

unsigned long gNow = 0;
unsigned long gStep = 0;
unsigned long gReads = 0;
// Answers gNow, then advances it by gStep, so each reading can see time pass; gReads counts the
// readings.
unsigned long FakeClock() {
    ++gReads;
    const unsigned long now = gNow;
    gNow += gStep;
    return now;
}

class Clocked : public ::testing::Test {
protected:
    // Every test starts at time 0 with a frozen clock; TearDown passes nullptr to clear the fake
    // clock.
    void SetUp() override {
        gNow = 0;
        gStep = 0;
        gReads = 0;
        CTimer::SetClockProc(FakeClock);
    }
    void TearDown() override { CTimer::SetClockProc(nullptr); }
};

}  // namespace

TEST_F(Clocked, UnitsDeriveFromMillisecondsIn32Bits) {
    // Ticks are ms × 60 / 1000 in 32 bits: 1016 gives 60960 / 1000 = 60 and 1017 gives 61. At
    // 1431655766 the product 85899345960 wraps to 40, so ticks read 0; at 4294968 ms the
    // microsecond product 4294968000 wraps to 704.
    struct Case { unsigned long ms, seconds, ticks, micro; } cases[] = {
        {0, 0, 0, 0},
        {1000, 1, 60, 1000000},
        {1016, 1, 60, 1016000},
        {1017, 1, 61, 1017000},
        {1431655765, 1431655, 85899345, 1431655765u * 1000u},
        {1431655766, 1431655, 0, 1431655766u * 1000u},  // the tick product wrapped
        {4294967, 4294, 257698, 4294967000u},
        {4294968, 4294, 257698, 704},  // the microsecond product wrapped
    };
    CTimer t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        gNow = c.ms;
        EXPECT_EQ(t.MilliSeconds(), c.ms);
        EXPECT_EQ(t.Seconds(), c.seconds);
        EXPECT_EQ(t.Ticks(), c.ticks);
        EXPECT_EQ(t.MicroSeconds(), c.micro);
    }
}

TEST_F(Clocked, DeltasAreUnsignedDifferences) {
    CTimer t;
    gNow = 5000;
    // The saved values start at 0, so the delta is the whole 5000 ms.
    EXPECT_EQ(t.DeltaMilliSeconds(), 5000u) << "a fresh timer measures from 0";
    t.RememberTicks();
    t.RememberSeconds();
    EXPECT_EQ(t.SavedTicks(), 300u);
    gNow = 5500;
    // 5000 ms is 300 ticks and 5500 ms is 330, a delta of 30; both times fall in second 5, so the
    // seconds delta is 0.
    EXPECT_EQ(t.DeltaTicks(), 30u);
    EXPECT_EQ(t.DeltaSeconds(), 0u);
    t.SetSavedTicks(40);
    gNow = 0;
    // 0 − 40 wraps to 2^32 − 40.
    EXPECT_EQ(t.DeltaTicks(), 4294967256u) << "across a wrap the difference is huge";
    CTimer copy(t);
    EXPECT_EQ(copy.SavedTicks(), 40u);
    EXPECT_EQ(copy.SavedSeconds(), 5u);
}

TEST_F(Clocked, DelaysBusyWaitUntilTheDelta) {
    CTimer t;
    gNow = 100;
    gStep = 0;
    // One reading remembers the start, and one more already meets a delta of 0.
    t.DelayTicks(0);
    EXPECT_EQ(gReads, 2u) << "remember, then one further reading";
    gReads = 0;
    gStep = 10;
    t.DelayMilliSeconds(55);
    // Readings come at t, t+10, …, t+60, and the seventh is the first at least 55 ms past the
    // remembered t.
    EXPECT_EQ(gReads, 7u);
    gReads = 0;
    gStep = 17;  // about one tick per reading
    t.DelayTicks(3);
    EXPECT_GE(t.DeltaTicks(), 3u);
}

TEST_F(Clocked, RenderPeriodElapsesAfterMoreThanItsTicks) {
    CRenderPeriod p;
    EXPECT_EQ(p.Period(), 4u);
    // A period of 4 ticks counted from 60: 1083 ms is 64 ticks, exactly 4 and not yet elapsed;
    // 1084 ms is 65. At 900 ms, 54 − 60 wraps to a huge value, so it counts as elapsed.
    gNow = 1000;  // 60 ticks
    p.BeginPeriod();
    struct Case { unsigned long ms; unsigned char elapsed; } cases[] = {
        {1000, 0}, {1066, 0}, {1067, 0}, {1083, 0}, {1084, 1}, {900, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        gNow = c.ms;
        EXPECT_EQ(p.PeriodElapsed(), c.elapsed);
    }
    p.SetPeriod(0xFFFFFFFFu);
    gNow = 2000000;
    // No unsigned difference exceeds 0xFFFFFFFF, so this period never elapses.
    EXPECT_EQ(p.PeriodElapsed(), 0);
    CRenderPeriod q;
    q = p;
    EXPECT_EQ(q.Period(), 0xFFFFFFFFu);
}
