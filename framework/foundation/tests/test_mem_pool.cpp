// CBaseObject's class-level allocation and object count; CMemPool's budget, zero-byte marker,
// recovery, allocation methods and memory helpers.
#include "foundation/CMemPool.h"
#include "foundation/CWindowsEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Restores the allocation method a test changes.
class Pools : public ::testing::Test {
protected:
    // Saves the method in force before the test body runs, so a test that switches with
    // SetAllocMethod cannot leave its choice to the tests after it; TearDown puts it back.
    void SetUp() override { method_ = CWindowsEnv::AllocMethod(); }
    void TearDown() override { CWindowsEnv::SetAllocMethod(method_); }
    CWindowsEnv::EAllocMethod method_ = CWindowsEnv::kGlobalFixed;
};

// The three methods the per-method tests loop over; AnUnknownMethodFailsEveryAllocation uses a
// value outside this list.
const CWindowsEnv::EAllocMethod kMethods[] = {CWindowsEnv::kGlobalFixed, CWindowsEnv::kGlobalMovable,
                                              CWindowsEnv::kProcessHeap};

// Returns true when n is 0, since the loop never runs.
bool AllZero(const char* p, unsigned long n) {
    for (unsigned long k = 0; k < n; ++k)
        if (p[k] != 0) return false;
    return true;
}

// Deriving from CBaseObject sends new and delete through the class-level allocation, which is what
// the pool tests measure.
struct Probe : CBaseObject {
    // The fields are left uninitialised on purpose, so any zeros the tests see come from the
    // allocation and not from the constructor.
    Probe() {}  // leaves every field as the allocation made it
    // Passes o on to CBaseObject's copy constructor, so a copy is counted like any other object:
    // the count test expects count + 2 with one Probe and its copy alive.
    Probe(const Probe& o) : CBaseObject(o) {}
    // Copies no fields and leaves the object count as it is.
    Probe& operator=(const Probe&) { return *this; }
    long a;
    double b;
    char c[64];
};

}  // namespace

// A request of 0 bytes returns a marker that is not null, so a caller must compare with ZeroMarker
// rather than with nullptr.
TEST_F(Pools, ZeroBytesGiveTheMarkerAndCountNothing) {
    CMemPool pool(1000);
    ASSERT_TRUE(pool.IsValid());
    char* m = pool.Allocate(0);
    EXPECT_EQ(m, CMemPool::ZeroMarker());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m), ~std::uintptr_t(0));
    EXPECT_EQ(pool.Used(), 0u);
    pool.Dispose(m);
    // Disposing the marker or nullptr changes nothing: Used stays 0 and FreeTotal stays the full
    // budget of 1000.
    pool.Dispose(nullptr);
    EXPECT_EQ(pool.Used(), 0u);
    EXPECT_EQ(pool.FreeTotal(), 1000u);
}

TEST_F(Pools, BudgetIsReachedExactlyAndNeverPassedByARequest) {
    for (CWindowsEnv::EAllocMethod method : kMethods) {
        SCOPED_TRACE(method);
        CWindowsEnv::SetAllocMethod(method);
        CMemPool pool(4096);
        // 4097 exceeds the 4096 budget by one byte, so the request is refused before any block is
        // counted.
        EXPECT_EQ(pool.Allocate(4097), nullptr) << "one byte over the budget";
        EXPECT_EQ(pool.Used(), 0u);

        char* first = pool.Allocate(1024);
        ASSERT_NE(first, nullptr);
        EXPECT_GE(pool.Used(), 1024u) << "used counts the system's size of the block";
        // rest fills the budget exactly: if the first block counted as 1032, rest is 4096 - 1032 =
        // 3064, and used + n equals 4096, which is allowed.
        const unsigned long rest = pool.Size() - pool.Used();
        char* second = pool.Allocate(rest);
        ASSERT_NE(second, nullptr) << "used + n equal to the budget succeeds";
        EXPECT_EQ(pool.Allocate(1), nullptr);
        // FreeTotal is 0 once Used reaches the budget, even if the second block's system size went
        // past it.
        EXPECT_EQ(pool.FreeTotal(), 0u);

        pool.Dispose(second);
        pool.Dispose(first);
        // Dispose subtracts the size that Allocate added, so Used returns to 0 whichever method
        // made the blocks.
        EXPECT_EQ(pool.Used(), 0u);
    }
}

namespace {
// State shared by the recovery procedures and the tests; the procedures take no context, so the
// pool and the held block are reached through these globals, and each test resets them before use.
int gRecoveryCalls = 0;
unsigned long gRecoveryAmount = 0;
unsigned char gRecoveringSeen = 0;
CMemPool* gPool = nullptr;
char* gHeld = nullptr;

// Records each call, the amount asked for and the pool's Recovering flag during the call; it
// releases nothing and leaves amount as given.
void CountingProc(unsigned long& amount, char* block) {
    ++gRecoveryCalls;
    gRecoveryAmount = amount;
    if (gPool) gRecoveringSeen = gPool->Recovering();
    // The pool passes a null block to the procedure for a failed request.
    EXPECT_EQ(block, nullptr);
}
// Reports that everything was released but releases nothing.
void LyingProc(unsigned long& amount, char*) {
    ++gRecoveryCalls;
    amount = 0;
}
// Releases the held block of the pool and reports success.
void ReleasingProc(unsigned long& amount, char*) {
    ++gRecoveryCalls;
    if (gPool && gHeld) {
        // Disposes into the same pool from inside its recovery call, while Allocate is still in
        // progress.
        gPool->Dispose(gHeld);
        gHeld = nullptr;
        amount = 0;
    }
}
}  // namespace

TEST_F(Pools, AHugeRequestCannotWrapTheBudgetTest) {
    gRecoveryCalls = 0;
    CMemPool pool(1 << 20, CountingProc);
    gPool = &pool;
    char* p = pool.Allocate(1000);
    ASSERT_NE(p, nullptr);
    const unsigned long used = pool.Used();
    // used + n wraps below the budget for these; the request must still be refused.
    for (unsigned long n : {0xFFFFFFFFUL, 0xFFFFFFFFUL - used + 1, 0xFFFFFC00UL}) {
        // Where unsigned long is 32 bits, as on Windows, with used at 1024 the second value is
        // 0xFFFFFFFF - 1023, and used + n is 2^32, which wraps to 0; all three are refused and
        // Used is unchanged.
        EXPECT_EQ(pool.Allocate(n), nullptr) << n;
    }
    EXPECT_EQ(pool.Used(), used);
    // CountingProc leaves amount unchanged, so each failed request makes a single recovery call
    // and no further rounds.
    EXPECT_EQ(gRecoveryCalls, 3) << "one recovery call per failed request";
    // The amount passed to the procedure is the size of the last request.
    EXPECT_EQ(gRecoveryAmount, 0xFFFFFC00UL);
    // Recovering reads 1 inside the callback and 0 once Allocate has returned.
    EXPECT_EQ(gRecoveringSeen, 1);
    EXPECT_EQ(pool.Recovering(), 0);
    pool.Dispose(p);
    // Cleared so a later callback cannot reach this pool once it has been destroyed.
    gPool = nullptr;
}

TEST_F(Pools, RecoveryIsCalledOnceAndARetryFollows) {
    CMemPool pool(1000, ReleasingProc);
    gPool = &pool;
    gRecoveryCalls = 0;
    gHeld = pool.Allocate(800);
    ASSERT_NE(gHeld, nullptr);
    // 800 + 500 exceeds the budget of 1000, so recovery runs; ReleasingProc frees the 800 and the
    // retry fits.
    char* p = pool.Allocate(500);
    EXPECT_NE(p, nullptr) << "the retry after the release succeeds";
    EXPECT_EQ(gRecoveryCalls, 1);
    EXPECT_EQ(gHeld, nullptr);
    pool.Dispose(p);
    EXPECT_EQ(pool.Used(), 0u);
    gPool = nullptr;

    // Without a procedure a failed request is retried once and fails.
    CMemPool bare(10);
    EXPECT_EQ(bare.Allocate(11), nullptr);
    // Without a procedure, Recover of 0 bytes returns 1 and Recover of 5 bytes returns 0.
    EXPECT_EQ(bare.Recover(0), 1);
    EXPECT_EQ(bare.Recover(5), 0);
}

TEST_F(Pools, AProcedureThatReleasesNothingCannotHangAllocate) {
    CMemPool pool(100, LyingProc);
    gRecoveryCalls = 0;
    EXPECT_EQ(pool.Allocate(200), nullptr);
    EXPECT_GE(gRecoveryCalls, 1);
    // The procedure is called at most kMaxRecoveryRounds + 1 times, however often it reports
    // success.
    EXPECT_LE(gRecoveryCalls, CMemPool::kMaxRecoveryRounds + 1);
    EXPECT_EQ(pool.Recover(7), 1) << "the procedure reported the whole amount released";
    // RecoverContiguous succeeds only when a probe block of that size fits after recovery: 16 fits
    // the budget of 100, but 200 does not.
    EXPECT_EQ(pool.RecoverContiguous(16), 1);
    EXPECT_EQ(pool.RecoverContiguous(200), 0) << "over the budget even after recovery";
    EXPECT_EQ(pool.Used(), 0u) << "the probe block is released at once";
}

TEST_F(Pools, BlocksAreZeroFilledByEveryMethod) {
    for (CWindowsEnv::EAllocMethod method : kMethods) {
        SCOPED_TRACE(method);
        CWindowsEnv::SetAllocMethod(method);
        CMemPool pool(1 << 20);
        for (int round = 0; round < 3; ++round) {
            char* p = pool.Allocate(4000);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(AllZero(p, 4000));
            // Filling with 0xCD means a block handed out again with its old bytes would fail
            // AllZero in the next round.
            std::memset(p, 0xCD, 4000);  // a reused block must come back zeroed
            pool.Dispose(p);
        }
        // AllocateSys is static and is not charged to this pool; its blocks are zero-filled as
        // well.
        char* s = CMemPool::AllocateSys(300);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(AllZero(s, 300));
        CMemPool::DisposeSys(s);
        // Unlike Allocate, a request of 0 bytes here gives a real block and not the marker.
        char* z = CMemPool::AllocateSys(0);
        EXPECT_NE(z, nullptr) << "AllocateSys passes a request of 0 bytes to the system";
        EXPECT_NE(z, CMemPool::ZeroMarker());
        CMemPool::DisposeSys(z);
    }
}

TEST_F(Pools, BlocksOutliveAChangeOfTheAllocationMethod) {
    for (CWindowsEnv::EAllocMethod from : kMethods) {
        for (CWindowsEnv::EAllocMethod to : kMethods) {
            // from * 10 + to encodes the pair in the trace, so a failure names both methods.
            SCOPED_TRACE(from * 10 + to);
            CWindowsEnv::SetAllocMethod(from);
            CMemPool pool(1 << 20);
            std::vector<char*> blocks;
            for (unsigned long n : {1UL, 64UL, 5000UL}) {
                char* p = pool.Allocate(n);
                ASSERT_NE(p, nullptr);
                std::memset(p, 0x11, n);
                blocks.push_back(p);
            }
            char* sys = CMemPool::AllocateSys(128);
            ASSERT_NE(sys, nullptr);
            // Blocks made under one method are disposed after a switch to another; each must still
            // be freed by its own method and with its own size for Used to end at 0.
            CWindowsEnv::SetAllocMethod(to);
            char* fresh = pool.Allocate(256);
            ASSERT_NE(fresh, nullptr);
            for (char* p : blocks) pool.Dispose(p);
            pool.Dispose(fresh);
            CMemPool::DisposeSys(sys);
            EXPECT_EQ(pool.Used(), 0u) << "every block came back with its own size";
        }
    }
}

TEST_F(Pools, AnUnknownMethodFailsEveryAllocation) {
    CWindowsEnv::SetAllocMethod(static_cast<CWindowsEnv::EAllocMethod>(7));
    CMemPool pool(1000);
    EXPECT_EQ(pool.Allocate(10), nullptr);
    EXPECT_EQ(pool.Used(), 0u);
    EXPECT_EQ(CMemPool::AllocateSys(10), nullptr);
    // The zero-byte path returns the marker without asking the system, so it still works when the
    // method fails every allocation.
    EXPECT_EQ(pool.Allocate(0), CMemPool::ZeroMarker());
}

TEST(MemPool, SetFillsEveryByteOfTheRangeAndNothingElse) {
    for (unsigned long offset = 0; offset < 4; ++offset) {
        for (unsigned long n : {0UL, 1UL, 3UL, 4UL, 5UL, 63UL, 64UL, 65UL, 100UL, 257UL}) {
            // Encodes the case in the trace: offset 2 and n 65 print 2065.
            SCOPED_TRACE(offset * 1000 + n);
            // p starts 4 + offset bytes into the buffer, leaving guard bytes of 0xEE on both sides
            // to catch writes outside the range.
            std::vector<unsigned char> buf(n + 16, 0xEE);
            unsigned char* p = buf.data() + 4 + offset;
            CMemPool::MemSet(p, 0x5A, n);
            for (unsigned long k = 0; k < buf.size(); ++k) {
                const bool inside = buf.data() + k >= p && buf.data() + k < p + n;
                ASSERT_EQ(buf[k], inside ? 0x5A : 0xEE) << k;
            }
            CMemPool::MemZero(p, n);
            for (unsigned long k = 0; k < n; ++k) ASSERT_EQ(p[k], 0);
        }
    }
}

TEST(MemPool, CompareReadsBytesUnsignedAndCopyAllowsOverlap) {
    struct Case { std::vector<unsigned char> a, b; long expected; };
    // Bytes compare as unsigned: 0x80 is greater than 0x7F. The first differing byte decides, so
    // 0x00 before 0x01 gives -1 even though 0xFF > 0x00 follows. Results are exactly -1, 0 or 1.
    const Case cases[] = {
        {{0x61, 0x62}, {0x61, 0x63}, -1},
        {{0x61, 0x63}, {0x61, 0x62}, 1},
        {{0x61, 0x62}, {0x61, 0x62}, 0},
        {{0x80}, {0x7F}, 1},
        {{0x00, 0xFF}, {0x01, 0x00}, -1},
    };
    // A pool with a budget of 0 still provides Compare and Copy.
    CMemPool pool(0);
    for (const Case& c : cases) {
        EXPECT_EQ(CMemPool::MemCompare(c.a.data(), c.b.data(), static_cast<unsigned long>(c.a.size())), c.expected);
        EXPECT_EQ(pool.Compare(c.a.data(), c.b.data(), static_cast<unsigned long>(c.a.size())), c.expected);
    }
    char text[] = "abcdefgh";
    // Copying forward into an overlapping range must act as a move: a byte-by-byte forward copy
    // would give "abababah".
    pool.Copy(text + 2, text, 5);
    EXPECT_STREQ(text, "ababcdeh");
    // Overlap in the other direction: "babc" from text + 1 lands at text, giving "babccdeh".
    CMemPool::MemCopy(text, text + 1, 4);
    EXPECT_STREQ(text, "babccdeh");
}

TEST(MemPool, CopiesOfAPoolAreInvalidAndAssignmentChangesNothing) {
    CMemPool pool(500);
    char* p = pool.Allocate(100);
    ASSERT_NE(p, nullptr);
    // A copied pool owns nothing: it is invalid, with Size and Used both 0.
    CMemPool copy(pool);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.Size(), 0u);
    EXPECT_EQ(copy.Used(), 0u);
    CMemPool other(9);
    // Assignment leaves the target as it was, with Size 9 and Used 0, and self-assignment keeps
    // Size 500.
    other = pool;
    EXPECT_EQ(other.Size(), 9u);
    EXPECT_EQ(other.Used(), 0u);
    pool = pool;
    EXPECT_EQ(pool.Size(), 500u);
    pool.Dispose(p);

    // A selector keeps the pool it was given, starts with no selection, and a copy keeps the same
    // pool.
    CMemPool::CSelector sel(&pool);
    EXPECT_EQ(sel.Pool(), &pool);
    EXPECT_EQ(sel.Selection(), nullptr);
    CMemPool::CSelector sel2(sel);
    EXPECT_EQ(sel2.Pool(), &pool);
}

TEST(MemPool, ApplicationPoolsBackEveryObject) {
    ASSERT_EQ(CMemPool::Objects(), nullptr);
    ASSERT_EQ(CMemPool::Data(), nullptr);

    // Made while Objects is null, so this Probe is not charged to any pool.
    Probe* early = new Probe;  // made before the pools: process heap, uncounted
    ASSERT_NE(early, nullptr);

    ASSERT_EQ(CMemPool::Initialize(3276800, 3276800), 1);
    CMemPool* objects = CMemPool::Objects();
    ASSERT_NE(objects, nullptr);
    ASSERT_NE(CMemPool::Data(), nullptr);
    EXPECT_EQ(CMemPool::Data()->Size(), 3276800u);
    // The data pool object is itself allocated from the objects pool, so this is the baseline
    // before any Probe.
    const unsigned long withDataPool = objects->Used();
    EXPECT_GE(withDataPool, sizeof(CMemPool)) << "the data pool object is counted in the objects pool";

    const unsigned long count = CBaseObject::ObjectCount();
    Probe* probe = new Probe;
    ASSERT_NE(probe, nullptr);
    // The zeros come from the pool's zero-filled allocation, since Probe's constructor sets
    // nothing.
    EXPECT_EQ(probe->a, 0);
    EXPECT_EQ(probe->b, 0.0);
    EXPECT_TRUE(AllZero(probe->c, sizeof probe->c));
    // At least sizeof(Probe), because Used counts the system's size of the block.
    EXPECT_GE(objects->Used(), withDataPool + sizeof(Probe));
    {
        Probe copy(*probe);
        EXPECT_EQ(CBaseObject::ObjectCount(), count + 2);
    }
    delete probe;
    // Used returns exactly to the baseline, so the amount freed equals the amount added.
    EXPECT_EQ(objects->Used(), withDataPool);
    EXPECT_EQ(CBaseObject::ObjectCount(), count);

    // An object from before the pools existed is freed without upsetting the count.
    delete early;
    // Deleting an object made before the pools is only required not to raise Used.
    EXPECT_LE(objects->Used(), withDataPool);

    // Terminate clears both pools, which lets the next test call Initialize again.
    EXPECT_EQ(CMemPool::Terminate(), 1);
    EXPECT_EQ(CMemPool::Objects(), nullptr);
    EXPECT_EQ(CMemPool::Data(), nullptr);
}

TEST(MemPool, APoolPastItsBudgetRefusesEveryRequest) {
    // Objects are counted without a budget test, so the objects pool can pass its budget.
    ASSERT_EQ(CMemPool::Initialize(64, 1000), 1);
    CMemPool* objects = CMemPool::Objects();
    std::vector<Probe*> probes;
    // Each Probe adds at least sizeof(Probe) and objects skip the budget test, so the loop ends at
    // the first Used above Size.
    while (objects->Used() <= objects->Size()) {
        probes.push_back(new Probe);
        ASSERT_NE(probes.back(), nullptr);
    }
    EXPECT_GT(objects->Used(), objects->Size());
    // FreeTotal stops at 0 rather than wrapping once Used is past Size.
    EXPECT_EQ(objects->FreeTotal(), 0u);
    // Every nonzero size is refused, including sizes whose sum with Used would wrap.
    for (unsigned long n : {1UL, 8UL, 0x7FFFFFFFUL, 0xFFFFFFFFUL}) EXPECT_EQ(objects->Allocate(n), nullptr) << n;
    EXPECT_EQ(objects->Allocate(0), CMemPool::ZeroMarker());
    for (Probe* p : probes) delete p;
    EXPECT_EQ(CMemPool::Terminate(), 1);
}
