// CAppl over a platform layer of the test's own: start-up and the single-instance guard, the
// heartbeat on a clock the tests set, receivers in priority order, memory broadcasts, the run
// loop, receiver data and pointer guards.
#include "foundation/CAppl.h"
#include "foundation/CMemPool.h"
#include "foundation/CTimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The fixture hands FakeClock to CTimer::SetClockProc, so tests move time by writing gMs, either
// directly or through SetTicks. SetTicks stores the ceiling of ticks·50/3: for 1000 ticks that is
// (50000+2)/3 = 16667.
unsigned long gMs = 0;
unsigned long FakeClock() { return gMs; }
// Puts the clock at exactly `ticks` ticks.
void SetTicks(unsigned long ticks) { gMs = (ticks * 50UL + 2UL) / 3UL; }

// Counts calls to the framework's beep hook, so tests can check how many starts were refused.
// SetUp resets it to 0.
int gBeeps = 0;
void CountBeep() { ++gBeeps; }

// A CAppl whose platform overrides only count calls or return fixed values. Tests drive the
// heartbeat, the run loop and the pointer guards, then read the counters.
class TestAppl : public CAppl {
public:
    // The arguments keep their CAppl meaning by position. By default the memory-recovery and
    // heartbeat lists get 16 initial entries and an expansion of 0. Receivers start at 32 with 32
    // more per growth. FixedSizeListsRefuseTheSeventeenthReceiver depends on these defaults.
    TestAppl(unsigned long mrcfExp = 0, unsigned long mrcfInit = 16, unsigned long hcfExp = 0,
             unsigned long hcfInit = 16)
        : CAppl(1UL << 20, 1UL << 20, mrcfExp, mrcfInit, hcfExp, hcfInit, 32, 32) {}

    // The overrides below bump these counters. The run-loop test reads dispatches, processes,
    // runBegins and runEnds after Run returns.
    int dispatches = 0, processes = 0, runBegins = 0, runEnds = 0;
    // ProcessingPending returns this value. The heartbeat cases set it per step to show that
    // pending input holds back the pulse but not the dispatch.
    unsigned char pending = 0;
    // Pointer state that the hide/show and busy/ready overrides toggle. The four counters record
    // how often a guard actually changed the state.
    unsigned char hidden = 0, busy = 0;
    int hides = 0, shows = 0, busies = 0, readies = 0;

    using CAppl::IdentitySortP;
    using CAppl::PrioritySortP;

protected:
    unsigned char Initialize() override { return 1; }
    unsigned char Terminate() override { return 1; }
    void Process() override { ++processes; }
    // Each dispatch only counts and reports 0.
    long Dispatch() override { ++dispatches; return 0; }

public:
    void RunBegin() override { ++runBegins; }
    void RunEnd() override { ++runEnds; }
    void WaitClick(unsigned char, unsigned char, unsigned char) override {}
    unsigned char ButtonDown() const override { return 0; }
    unsigned char ButtonStillDown() const override { return 0; }
    // CReceiverData is expected to capture this fixed location, x 70 and y 90.
    void PointerLoc(C2iVector& l) const override { l.Set(70, 90); }
    unsigned char PointerHidden() const override { return hidden; }
    void HidePointer() override { hidden = 1; ++hides; }
    void ShowPointer() override { hidden = 0; ++shows; }
    unsigned char PointerBusy() const override { return busy; }
    void SetPointerBusy() override { busy = 1; ++busies; }
    void SetPointerReady() override { busy = 0; ++readies; }
    unsigned char ShiftDown() const override { return 0; }
    unsigned char ControlDown() const override { return 0; }
    unsigned char OptionDown() const override { return 0; }
    unsigned char CommandDown() const override { return 0; }
    unsigned char ProcessingPending() override { return pending; }
    unsigned char MouseDownsInQueue() override { return 0; }
    unsigned char KeyDownsInQueue() override { return 0; }
    unsigned char InterruptionInQueue() override { return 0; }
    unsigned char UpdatesInQueue() override { return 0; }
    void FlushQueue() override {}
    CiRect VexilDesktop() override { return CiRect(0, 0, 480, 640); }
};

// What receivers saw: (identity, message, payload).
struct Call {
    std::intptr_t id;
    long message;
    std::intptr_t payload;
};
// Every Recorder and MemReceiver call, in order. Tests clear it before the step they examine and
// read the identities back with Ids().
std::vector<Call> gCalls;
long gAnswerOf[8] = {0};  // answer by identity 1..7

// Logs the call, then answers gAnswerOf[id]. Identities outside 0..7 answer 0. A non-zero answer
// ends a Send broadcast, so setting one entry stops the broadcast at that receiver.
long Recorder(std::intptr_t id, const CCFEntryParms* p, CCFEntryData*) {
    gCalls.push_back({id, p->message, p->payload});
    return (id >= 0 && id < 8) ? gAnswerOf[id] : 0;
}

// Identities in call order, so a broadcast's order can be compared with one expected vector.
std::vector<std::intptr_t> Ids() {
    std::vector<std::intptr_t> ids;
    for (const Call& c : gCalls) ids.push_back(c.id);
    return ids;
}

class Appl : public ::testing::Test {
protected:
    // Every test starts from the same state. The init marker is set so construction is allowed. No
    // calls or answers are recorded, beeps count from zero through CountBeep, and no fatality is
    // stored. The fake clock reads 1000 ticks and is installed as CTimer's clock.
    void SetUp() override {
        gFrameworkInitMarker = kFrameworkInitMarker;
        gCalls.clear();
        for (long& a : gAnswerOf) a = 0;
        gBeeps = 0;
        VexilSetBeepProc_(CountBeep);
        VexilClearFatality_();
        SetTicks(1000);
        CTimer::SetClockProc(FakeClock);
    }
    // Unhooks the clock and beep procedures so that nothing run after the test calls into this
    // file's fakes.
    void TearDown() override {
        CTimer::SetClockProc(nullptr);
        VexilSetBeepProc_(nullptr);
    }
};

}  // namespace

// Pools exist only while an application lives. Objects and Data are non-null inside the block and
// null once its destructor has run, and after that a second object can be built.
TEST_F(Appl, StartsWithPoolsAndListsAndStopsWithout) {
    {
        TestAppl app;
        ASSERT_EQ(app.IsValid(), 1);
        EXPECT_NE(CMemPool::Objects(), nullptr);
        EXPECT_NE(CMemPool::Data(), nullptr);
        EXPECT_EQ(app.MemRecoverCF().Used(), 0u);
        EXPECT_EQ(app.HeartbeatCF().Used(), 0u);
        EXPECT_EQ(app.ReceiversCF().Allocated(), 32u);
        EXPECT_EQ(app.HBCurrentPulse(), 0u);
        EXPECT_EQ(app.HBMinDelay(), 0u);
        EXPECT_EQ(app.HBMinDispatchDelay(), 0u);
        EXPECT_EQ(app.IsRunning(), 0);
        EXPECT_EQ(app.Unsorted(), 0);
        EXPECT_EQ(app.MRCFUnsorted(), 0);
        EXPECT_EQ(gBeeps, 0);
    }
    EXPECT_EQ(CMemPool::Objects(), nullptr);
    EXPECT_EQ(CMemPool::Data(), nullptr);
    TestAppl again;  // the single-instance guard is released with the first
    EXPECT_EQ(again.IsValid(), 1);
}

TEST_F(Appl, RefusedStartsBeepLeaveTheObjectInvalidAndTheProcessRunning) {
    // A zero marker makes construction refuse. The object stays invalid, records a fatality, beeps
    // once and creates no pools.
    gFrameworkInitMarker = 0;
    {
        TestAppl app;
        EXPECT_EQ(app.IsValid(), 0);
        EXPECT_STREQ(VexilLastFatality_(), "CAppl: Vexil was not properly initialized!");
        EXPECT_EQ(gBeeps, 1);
        EXPECT_EQ(CMemPool::Objects(), nullptr);
    }
    gFrameworkInitMarker = kFrameworkInitMarker;

    TestAppl first;
    ASSERT_EQ(first.IsValid(), 1);
    // This subscription lets the final Send prove that the first object's receiver list survived
    // the refused second object.
    ASSERT_EQ(first.SubscribeToRCF(1, Recorder, 16), 1);
    {
        TestAppl second;
        EXPECT_EQ(second.IsValid(), 0);
        EXPECT_STREQ(VexilLastFatality_(), "CAppl: cannot create multiple CAppl objects!");
        EXPECT_EQ(gBeeps, 2);
    }
    // The refused second object took nothing of the first with it.
    EXPECT_EQ(first.IsValid(), 1);
    EXPECT_NE(CMemPool::Objects(), nullptr);
    CAppl::CReceiverData rd(&first, nullptr);
    gAnswerOf[1] = 5;
    // Send returns the first non-zero answer, here 5 from identity 1.
    EXPECT_EQ(first.Send(7, rd), 5);
}

// Copy construction and assignment both give an invalid object and copy no heartbeat delay: 9
// stays 0. Destroying the copy leaves the original valid and the pools in place.
TEST_F(Appl, CopiesAreEmptyAndInvalid) {
    TestAppl app;
    ASSERT_EQ(app.IsValid(), 1);
    app.SetHBMinDelay(9);
    {
        TestAppl copy(app);
        EXPECT_EQ(copy.IsValid(), 0);
        EXPECT_EQ(copy.HBMinDelay(), 0u);
        copy = app;
        EXPECT_EQ(copy.HBMinDelay(), 0u);
    }
    EXPECT_EQ(app.IsValid(), 1);
    EXPECT_NE(CMemPool::Objects(), nullptr);
}

TEST_F(Appl, HeartbeatDispatchesAndPulsesByTheTwoDelays) {
    // Each step sets the clock and the pending flag, then beats with or without dispatch. It gives
    // the expected running dispatch count and pulse number after the beat.
    struct Step { unsigned long ticks; unsigned char dispatch, pending; int dispatches; unsigned long pulse; };
    struct Case { const char* name; unsigned long hbDelay, dispatchDelay; std::vector<Step> steps; } cases[] = {
        {"no delays: one dispatch and one pulse per beat", 0, 0,
         {{1000, 1, 0, 1, 1}, {1000, 1, 0, 2, 2}, {1000, 1, 0, 3, 3}}},
        {"input pending holds the pulse back, not the dispatch", 0, 0,
         {{1000, 1, 1, 1, 0}, {1000, 1, 1, 2, 0}, {1000, 1, 0, 3, 1}}},
        {"Heartbeat(0) never dispatches and pulses even with input pending", 0, 0,
         {{1000, 0, 1, 0, 1}, {1000, 0, 1, 0, 2}}},
        {"10-tick heartbeat delay: beats 5 ticks apart pulse once", 10, 0,
         {{1010, 0, 0, 0, 1}, {1015, 0, 0, 0, 1}, {1020, 0, 0, 0, 2}}},
        {"6-tick dispatch delay", 0, 6,
         {{1006, 1, 0, 1, 1}, {1008, 1, 0, 1, 2}, {1012, 1, 0, 2, 3}}},
    };
    // Traced for the delays: with a 10-tick heartbeat delay the pulse advances at 1010 and 1020,
    // but not at 1015, only 5 ticks after. With a 6-tick dispatch delay, dispatches happen at 1006
    // and 1012 but not at 1008, while the pulse still advances on every beat.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh application per case, so the pulse and dispatch counts start at zero.
        TestAppl app;
        ASSERT_EQ(app.IsValid(), 1);
        app.SetHBMinDelay(c.hbDelay);
        app.SetHBMinDispatchDelay(c.dispatchDelay);
        // Drops the previous case's calls so the size check below counts only this case.
        gCalls.clear();
        // Subscribing 2 before 1 shows that heartbeat receivers run in subscription order, not by
        // identity.
        ASSERT_EQ(app.SubscribeToHCF(2, Recorder), 1);
        ASSERT_EQ(app.SubscribeToHCF(1, Recorder), 1);
        for (const Step& s : c.steps) {
            SetTicks(s.ticks);
            app.pending = s.pending;
            EXPECT_EQ(app.Heartbeat(s.dispatch), 1);
            EXPECT_EQ(app.dispatches, s.dispatches) << "at tick " << s.ticks;
            EXPECT_EQ(app.HBCurrentPulse(), s.pulse) << "at tick " << s.ticks;
        }
        // Heartbeat receivers run in subscription order with the pulse number as payload.
        ASSERT_EQ(gCalls.size(), 2 * c.steps.back().pulse);
        // Calls alternate 2, 1 on each pulse, so call k belongs to pulse k/2+1. For example, k = 3
        // is identity 1 at pulse 2.
        for (std::size_t k = 0; k < gCalls.size(); ++k) {
            EXPECT_EQ(gCalls[k].id, k % 2 == 0 ? 2 : 1);
            EXPECT_EQ(gCalls[k].message, 0);
            EXPECT_EQ(gCalls[k].payload, static_cast<std::intptr_t>(k / 2 + 1));
        }
    }
}

TEST_F(Appl, HeartbeatKeepsPulsingWhenTheTickCountFallsBack) {
    TestAppl app;
    app.SetHBMinDelay(10);
    gMs = 1431655765UL;  // the last tick before the tick count falls back to 0
    app.Heartbeat(0);
    EXPECT_EQ(app.HBCurrentPulse(), 1u);
    // At SetTicks' ratio of 3 ticks per 50 ms, 1431655765 ms floors to tick 85899345. The beat
    // records that tick as its last time.
    EXPECT_EQ(app.HBLastTime(), 85899345u);
    SetTicks(5);  // after the fall-back the unsigned difference is large: no stall
    app.Heartbeat(0);
    EXPECT_EQ(app.HBCurrentPulse(), 2u);
    // Tick 10 is only 5 ticks after the beat at 5, short of the 10-tick delay, so there is no
    // pulse. At 15 the gap reaches 10 and the pulse advances to 3.
    SetTicks(10);
    app.Heartbeat(0);
    EXPECT_EQ(app.HBCurrentPulse(), 2u);
    SetTicks(15);
    app.Heartbeat(0);
    EXPECT_EQ(app.HBCurrentPulse(), 3u);
}

// Receivers run by ascending priority: 16, 0x3FFFFFEF and 0x7FFFFFEE give identities 2, 1, 3.
// Subscribing marks the list for sorting, and Send sorts it and clears the mark.
TEST_F(Appl, SendCallsReceiversByPriorityUntilOneAnswers) {
    TestAppl app;
    CAppl::CReceiverData rd(&app, nullptr);
    ASSERT_EQ(app.SubscribeToRCF(1, Recorder, 0x3FFFFFEF), 1);
    ASSERT_EQ(app.SubscribeToRCF(2, Recorder, 16), 1);
    ASSERT_EQ(app.SubscribeToRCF(3, Recorder, 0x7FFFFFEE), 1);
    EXPECT_EQ(app.Unsorted(), 1);
    EXPECT_EQ(app.Send(0x02000005, rd), 0);
    EXPECT_EQ(app.Unsorted(), 0);
    EXPECT_EQ(Ids(), (std::vector<std::intptr_t>{2, 1, 3}));
    for (const Call& c : gCalls) {
        EXPECT_EQ(c.message, 0x02000005);
        // The payload is the address of the CReceiverData handed to Send.
        EXPECT_EQ(c.payload, reinterpret_cast<std::intptr_t>(&rd));
    }

    // Raising the first above the others reorders the next Send.
    gCalls.clear();
    // Identity 2 moves to 0x7FFFFFFF, the largest priority, so the order becomes 1 (0x3FFFFFEF), 3
    // (0x7FFFFFEE), 2.
    EXPECT_EQ(app.SetRCFSubscriberPriority(2, 0x7FFFFFFF), 1);
    EXPECT_EQ(app.Unsorted(), 1);
    app.Send(1, rd);
    EXPECT_EQ(Ids(), (std::vector<std::intptr_t>{1, 3, 2}));

    // A negative priority goes first even against one near the top of the range (a difference
    // of the two would overflow).
    gCalls.clear();
    EXPECT_EQ(app.SetRCFSubscriberPriority(3, -0x7FFFFFF0), 1);
    app.Send(1, rd);
    EXPECT_EQ(Ids(), (std::vector<std::intptr_t>{3, 1, 2}));

    // The first non-zero answer ends the broadcast and is the result.
    gCalls.clear();
    gAnswerOf[1] = -4;
    EXPECT_EQ(app.Send(1, rd), -4);
    // Identity 2 is never called because identity 1 answered -4 first.
    EXPECT_EQ(Ids(), (std::vector<std::intptr_t>{3, 1}));

    // Setting the priority it already has leaves the list's order mark alone.
    EXPECT_EQ(app.SetRCFSubscriberPriority(1, 0x3FFFFFEF), 1);
    EXPECT_EQ(app.Unsorted(), 0);
    // An identity that is not subscribed returns 0 and does not mark the list.
    EXPECT_EQ(app.SetRCFSubscriberPriority(9, 1), 0);
    EXPECT_EQ(app.Unsorted(), 0);
}

TEST_F(Appl, MembershipByIdentityInTheThreeLists) {
    TestAppl app;
    long prio = 0;
    // Receivers: an identity subscribed twice is removed one entry at a time, first one first.
    ASSERT_EQ(app.SubscribeToRCF(5, Recorder, 40), 1);
    ASSERT_EQ(app.SubscribeToRCF(6, Recorder, 10), 1);
    ASSERT_EQ(app.SubscribeToRCF(5, Recorder, 20), 1);
    EXPECT_EQ(app.IsRCFSubscriber(5), 1);
    EXPECT_EQ(app.GetRCFSubscriberPriority(5, prio), 1);
    EXPECT_EQ(prio, 40);
    // Removal takes the earlier subscription of 5, the one with priority 40. The next lookup then
    // finds the priority-20 entry.
    EXPECT_EQ(app.RemoveFromRCF(5), 1);
    EXPECT_EQ(app.ReceiversCF().Used(), 2u);
    EXPECT_EQ(app.GetRCFSubscriberPriority(5, prio), 1);
    EXPECT_EQ(prio, 20);
    EXPECT_EQ(app.RemoveFromRCF(5), 1);
    EXPECT_EQ(app.IsRCFSubscriber(5), 0);
    EXPECT_EQ(app.RemoveFromRCF(5), 0);
    prio = 123;
    // A failed lookup leaves the output untouched, so it still holds 123.
    EXPECT_EQ(app.GetRCFSubscriberPriority(5, prio), 0);
    EXPECT_EQ(prio, 123);

    // Memory Recovery and Heartbeat.
    ASSERT_EQ(app.SubscribeToMRCF(7, Recorder, 3), 1);
    // Subscribing to the memory-recovery list marks it for sorting, just as the receiver list is
    // marked.
    EXPECT_EQ(app.MRCFUnsorted(), 1);
    EXPECT_EQ(app.IsMRCFSubscriber(7), 1);
    EXPECT_EQ(app.SetMRCFSubscriberPriority(7, 8), 1);
    EXPECT_EQ(app.GetMRCFSubscriberPriority(7, prio), 1);
    EXPECT_EQ(prio, 8);
    EXPECT_EQ(app.RemoveFromMRCF(7), 1);
    EXPECT_EQ(app.IsMRCFSubscriber(7), 0);
    ASSERT_EQ(app.SubscribeToHCF(7, Recorder), 1);
    EXPECT_EQ(app.IsHCFSubscriber(7), 1);
    EXPECT_EQ(app.RemoveFromHCF(7), 1);
    EXPECT_EQ(app.RemoveFromHCF(7), 0);

    // The order marks: "Sorted" asks for a sort, "Unsorted" clears the request.
    app.SetRCFSorted();
    EXPECT_EQ(app.Unsorted(), 1);
    app.SetRCFUnsorted();
    EXPECT_EQ(app.Unsorted(), 0);
    app.SetMRCFSorted();
    EXPECT_EQ(app.MRCFUnsorted(), 1);
    app.SetMRCFUnsorted();
    EXPECT_EQ(app.MRCFUnsorted(), 0);
}

TEST_F(Appl, FixedSizeListsRefuseTheSeventeenthReceiver) {
    TestAppl app;
    // Sixteen entries fill both the heartbeat list and the memory-recovery list, which were built
    // with an expansion of 0.
    for (std::intptr_t id = 1; id <= 16; ++id) {
        ASSERT_EQ(app.SubscribeToHCF(id, Recorder), 1);
        ASSERT_EQ(app.SubscribeToMRCF(id, Recorder, 0), 1);
    }
    EXPECT_EQ(app.SubscribeToHCF(17, Recorder), 0);
    EXPECT_EQ(app.SubscribeToMRCF(17, Recorder, 0), 0);
    EXPECT_EQ(app.IsHCFSubscriber(17), 0);
    // The receiver list starts at 32 and can grow, so all 40 subscriptions succeed.
    for (std::intptr_t id = 1; id <= 40; ++id) ASSERT_EQ(app.SubscribeToRCF(id, Recorder, 0), 1);  // grows by 32
    EXPECT_EQ(app.ReceiversCF().Used(), 40u);
}

namespace {
// Memory receivers: id 1 holds 300 bytes (logical 500) and releases 100 of them; id 2 holds 50.
long MemReceiver(std::intptr_t id, const CCFEntryParms* p, CCFEntryData*) {
    gCalls.push_back({id, p->message, p->payload});
    // The payload is the address of the running amount, which each receiver changes in place.
    unsigned long& amount = *reinterpret_cast<unsigned long*>(p->payload);
    switch (p->message) {
    // Recovery: identity 1 takes off at most 100 and never goes below 0, so 30 becomes 0 and 250
    // becomes 150. A receiver that sees the amount at 0 answers 1, which ends the broadcast.
    case 0:
        if (id == 1) amount -= amount < 100 ? amount : 100;
        return amount == 0 ? 1 : 0;
    // The three size queries only add: identity 1 reports 100 recoverable, 300 used and 500
    // logical; identity 2 reports 0, 50 and 50.
    case 1: amount += id == 1 ? 100 : 0; return 0;
    case 2: amount += id == 1 ? 300 : 50; return 0;
    case 3: amount += id == 1 ? 500 : 50; return 0;
    }
    return 0;
}
}  // namespace

TEST_F(Appl, MemoryBroadcastsAddUpAndRecover) {
    TestAppl app;
    unsigned long out = 77;
    // With no memory receivers, RecoverAllMem still succeeds and writes 0 over the 77.
    EXPECT_EQ(app.RecoverAllMem(out), 1);
    EXPECT_EQ(out, 0u);  // nobody released anything

    // Identity 2 has priority 9 and identity 1 has priority 1, so a sorted broadcast would call 1
    // first. The 2, 1 order below shows these four calls go out in subscription order.
    ASSERT_EQ(app.SubscribeToMRCF(2, MemReceiver, 9), 1);
    ASSERT_EQ(app.SubscribeToMRCF(1, MemReceiver, 1), 1);
    // Expected totals from MemReceiver: recoverable 100 (identity 1 only), used 300+50 = 350,
    // logical 500+50 = 550. RecoverAllMem reports the 100 that identity 1 releases.
    struct Case { unsigned char (CAppl::*member)(unsigned long&); long message; unsigned long expected; } cases[] = {
        {&CAppl::RecoverableMem, 1, 100}, {&CAppl::UsedMem, 2, 350}, {&CAppl::UsedLogicalMem, 3, 550},
        {&CAppl::RecoverAllMem, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        gCalls.clear();
        // Preset to a large value so the expected totals show that each broadcast starts its sum
        // afresh instead of adding to the caller's value.
        out = 12345;
        EXPECT_EQ((app.*c.member)(out), 1);
        EXPECT_EQ(out, c.expected);
        ASSERT_EQ(gCalls.size(), 2u);
        EXPECT_EQ(gCalls[0].message, c.message);
        EXPECT_EQ(Ids(), (std::vector<std::intptr_t>{2, 1}));  // only RecoverMem sorts
    }

    // RecoverMem of 0 broadcasts nothing; otherwise it sorts first and receivers lower the amount.
    gCalls.clear();
    unsigned long amount = 0;
    // An amount of 0 returns at once without broadcasting, and the sort request stays pending.
    EXPECT_EQ(app.RecoverMem(amount), 1);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(app.MRCFUnsorted(), 1);
    amount = 100;
    // Sorting puts identity 1 (priority 1) first. It cuts 100 to 0 and answers 1, so identity 2 is
    // never called.
    EXPECT_EQ(app.RecoverMem(amount), 1);
    EXPECT_EQ(amount, 0u);
    EXPECT_EQ(Ids(), (std::vector<std::intptr_t>{1}));  // sorted: id 1 first, and it satisfied the request
    EXPECT_EQ(app.MRCFUnsorted(), 0);
}

namespace {
// Lets the heartbeat receiver reach the application under test in order to stop it.
TestAppl* gRunning = nullptr;
// Stops the run during the third pulse, whose number arrives as the payload.
long StopAtThird(std::intptr_t, const CCFEntryParms* p, CCFEntryData*) {
    if (p->payload == 3) gRunning->Stop();
    return 0;
}
}  // namespace

TEST_F(Appl, RunBeatsAndProcessesUntilStopped) {
    TestAppl app;
    gRunning = &app;
    ASSERT_EQ(app.SubscribeToHCF(1, StopAtThird), 1);
    // Run beats, dispatches and processes on each step until stopped. Here it returns after the
    // third step, and RunBegin and RunEnd are each called once.
    app.Run();
    EXPECT_EQ(app.IsRunning(), 0);
    EXPECT_EQ(app.HBCurrentPulse(), 3u);
    EXPECT_EQ(app.dispatches, 3);
    EXPECT_EQ(app.processes, 3);  // the step that stopped still processes
    EXPECT_EQ(app.runBegins, 1);
    EXPECT_EQ(app.runEnds, 1);
}

TEST_F(Appl, ReceiverDataRecordsTimePulseAndPointer) {
    TestAppl app;
    // Two beats at tick 4321 make pulse 2. The CReceiverData built afterwards captures tick 4321,
    // pulse 2 and the 70, 90 location from PointerLoc, with the key fields and further zeroed.
    SetTicks(4321);
    app.Heartbeat(0);
    app.Heartbeat(0);
    char record[4] = "abc";
    CAppl::CReceiverData rd(&app, record);
    EXPECT_EQ(rd.application, &app);
    EXPECT_EQ(rd.time, 4321u);
    EXPECT_EQ(rd.pulse, 2u);
    EXPECT_EQ(rd.location.x, 70);
    EXPECT_EQ(rd.location.y, 90);
    EXPECT_EQ(rd.data, record);
    EXPECT_EQ(rd.keyCode, 0);
    EXPECT_EQ(rd.keyChar, 0);
    for (long f : rd.further) EXPECT_EQ(f, 0);

    rd.keyCode = 81;
    rd.further[3] = -2;
    // Copying and assignment carry every field, including the data pointer and the further array.
    // The self-assignment below must leave keyCode at 81.
    CAppl::CReceiverData copy(rd);
    EXPECT_EQ(copy.keyCode, 81);
    EXPECT_EQ(copy.further[3], -2);
    EXPECT_EQ(copy.data, record);
    CAppl::CReceiverData other(nullptr, nullptr);
    other = rd;
    EXPECT_EQ(other.time, 4321u);
    EXPECT_EQ(other.location.y, 90);
    other = other;
    EXPECT_EQ(other.keyCode, 81);
}

TEST_F(Appl, PointerGuardsRestoreOnlyWhatTheyChanged) {
    TestAppl app;
    {
        // The hider hides on construction only if the pointer was visible, and shows on
        // destruction only if it hid. The inner guard finds the pointer hidden and does neither,
        // so hides and shows are 1 each.
        CAppl::CPointerHider hider(&app);
        EXPECT_EQ(app.hidden, 1);
        {
            CAppl::CPointerHider inner(&app);  // already hidden: leaves it alone
        }
        EXPECT_EQ(app.hidden, 1);
    }
    EXPECT_EQ(app.hidden, 0);
    EXPECT_EQ(app.hides, 1);
    EXPECT_EQ(app.shows, 1);
    {
        // The busy guard follows the same rule: the inner guard finds the pointer busy, so busies
        // and readies stay at 1.
        CAppl::CPointerBusy busy(&app);
        EXPECT_EQ(app.busy, 1);
        CAppl::CPointerBusy inner(&app);
    }
    EXPECT_EQ(app.busy, 0);
    EXPECT_EQ(app.busies, 1);
    EXPECT_EQ(app.readies, 1);
}

TEST_F(Appl, ContextCarriesItsPointer) {
    // CAppContext holds one pointer. It is null by default, and GetContext and GetSaveContext both
    // return it. Copies and assignment carry it, and SetSaveContext replaces it.
    CAppContext none;
    EXPECT_EQ(none.GetContext(), nullptr);
    int x = 0;
    CAppContext c(&x);
    EXPECT_EQ(c.GetSaveContext(), &x);
    CAppContext d(c);
    EXPECT_EQ(d.GetContext(), &x);
    none = d;
    EXPECT_EQ(none.GetContext(), &x);
    none.SetSaveContext(nullptr);
    EXPECT_EQ(none.GetContext(), nullptr);
}

TEST_F(Appl, SortProceduresCompareWithoutOverflow) {
    // Priorities at both ends of the long range, where a subtraction would overflow, must still
    // compare with the right sign. The entries are passed as raw bytes because the sort procedures
    // take char pointers.
    CCFEntry a(1, nullptr, -0x7FFFFFFF), b(2, nullptr, 0x7FFFFFFF);
    const char* pa = reinterpret_cast<const char*>(&a);
    const char* pb = reinterpret_cast<const char*>(&b);
    EXPECT_LT(TestAppl::PrioritySortP(pa, pb), 0);
    EXPECT_GT(TestAppl::PrioritySortP(pb, pa), 0);
    EXPECT_EQ(TestAppl::PrioritySortP(pa, pa), 0);
    EXPECT_LT(TestAppl::IdentitySortP(pa, pb), 0);
    EXPECT_EQ(TestAppl::IdentitySortP(pb, pb), 0);
}
