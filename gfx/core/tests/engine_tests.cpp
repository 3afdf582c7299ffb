// Engine start-up, processor class and the shared tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "engine.h"
#include "gfxglobals.h"
#include "qheap.h"

namespace {

// The answer the fake probe hands the engine; SetFake rewrites it before each start.
GfxCpuIdInfo g_fake;

void FakeProbe(GfxCpuIdInfo* out) { *out = g_fake; }

void SetFake(int hasCpuid, const char* vendor, unsigned maxLeaf, unsigned family, unsigned edx)
{
    // Zeroed first, so vendor strings shorter than 12 bytes are padded with zeros and the unused
    // fields are clear.
    std::memset(&g_fake, 0, sizeof g_fake);
    g_fake.hasCpuid = hasCpuid;
    std::memcpy(g_fake.vendor, vendor, std::min<size_t>(std::strlen(vendor), 12));
    g_fake.maxLeaf = maxLeaf;
    // Family goes into bits 8 to 11 of leaf 1's EAX, where the processor reports it, so family 15
    // becomes 0xF00. Only the family's low four bits are kept.
    g_fake.leaf1Eax = (family & 0xF) << 8;
    g_fake.leaf1Edx = edx;
}

// Sets (or with null removes) the table override in this process's environment.
void SetTablesVariable(const char* value)
{
#ifdef _WIN32
    SetEnvironmentVariableA(GFX_KERNEL_TABLES_VARIABLE, value);
#else
    if (value) setenv(GFX_KERNEL_TABLES_VARIABLE, value, 1);
    else unsetenv(GFX_KERNEL_TABLES_VARIABLE);
#endif
}

// The override as the test program found it (the suite may run under either choice).
std::string TablesVariable()
{
    // An empty string stands for unset; the restore at the end of the variable test maps it back
    // to removal.
    const char* v = std::getenv(GFX_KERNEL_TABLES_VARIABLE);
    return v ? v : "";
}

// Stops the engine completely, whatever earlier tests left behind.
void StopEngine()
{
    while (GfxGlobalsGet()->engineRefCount > 0) EngineTerm();
}

class EngineTest : public ::testing::Test {
protected:
    // The engine is stopped before the probe and forced class change, so the next EngineInit reads
    // the fake. Every test starts from an Intel family 6 answer unless it calls SetFake.
    void SetUp() override
    {
        StopEngine();
        GfxForceCpuClass(0, 0);
        GfxSetCpuProbe(FakeProbe);
        SetFake(1, "GenuineIntel", 2, 6, 0x0183F9FF);
    }
    void TearDown() override
    {
        // -1 cancels any injected allocation failure before the stop, so teardown is not hit by a
        // leftover one. The real probe and probe-driven class then come back for later tests.
        QHeapFailAfter(-1, 0);
        StopEngine();
        GfxSetCpuProbe(nullptr);
        GfxForceCpuClass(0, 0);
    }
};

TEST_F(EngineTest, ProcessorClassFromProbe)
{
    struct Case {
        int hasCpuid;
        const char* vendor;
        unsigned maxLeaf, family, edx;
        int cls;
        uint32_t features;
        int pentiumPro;
    } cases[] = {
        {0, "", 0, 0, 0, GFX_CPU_486, GFX_CPUF_NONE, 0},                              // no CPUID
        {1, "GenuineIntel", 1, 4, 0x1, GFX_CPU_486, 0x1, 0},
        {1, "GenuineIntel", 1, 5, 0x8001BF, GFX_CPU_586, 0x8001B9 & GFX_CPUF_MASK, 0},
        {1, "GenuineIntel", 2, 6, 0xFFFFFFFF, GFX_CPU_686, GFX_CPUF_MASK, 1},          // CMOV set
        {1, "GenuineIntel", 2, 6, 0x1, GFX_CPU_686, 0x1, 0},                          // no CMOV
        {1, "GenuineIntel", 2, 6, 0, GFX_CPU_686, GFX_CPUF_NONE, 0},                  // no features
        {1, "GenuineIntel", 2, 15, 0xFFFFFFFF, GFX_CPU_486, GFX_CPUF_MASK, 0},        // family 15
        {1, "GenuineIntel", 0, 6, 0xFFFFFFFF, GFX_CPU_586, GFX_CPUF_NONE, 0},         // no leaf 1
        {1, "AuthenticAMD", 2, 6, 0xFFFFFFFF, GFX_CPU_586, GFX_CPUF_NONE, 0},         // other vendor
    };
    // Each row gets its own start and stop, so the probe is read again. The class depends on
    // vendor, family and leaf 1: maxLeaf 0 gives GFX_CPU_586 with no features even for Intel
    // family 6. The Pentium Pro tables are expected only for the family 6 row whose features
    // include CMOV.
    for (const Case& c : cases) {
        SetFake(c.hasCpuid, c.vendor, c.maxLeaf, c.family, c.edx);
        ASSERT_EQ(EngineInit(), 1);
        EXPECT_EQ(GfxCpuClass(), c.cls) << c.vendor << " family " << c.family;
        EXPECT_EQ(GfxCpuFeatures(), c.features) << c.vendor << " family " << c.family;
        EXPECT_EQ(GfxUsePentiumProTables(), c.pentiumPro) << c.vendor << " family " << c.family;
        EngineTerm();
    }
}

TEST_F(EngineTest, ForcedClassOverridesProbeAndSurvivesRestart)
{
    SetFake(1, "AuthenticAMD", 2, 6, 0);
    // A forced class ignores the probe: an AMD answer with no features still yields 686 and the
    // Pentium Pro tables.
    GfxForceCpuClass(GFX_CPU_686, GFX_CPUF_CMOV | GFX_CPUF_MMX);
    ASSERT_EQ(EngineInit(), 1);
    EXPECT_EQ(GfxCpuClass(), GFX_CPU_686);
    EXPECT_TRUE(GfxUsePentiumProTables());
    EngineTerm();
    GfxForceCpuClass(GFX_CPU_486, 0);
    EXPECT_EQ(GfxCpuClass(), GFX_CPU_486);   // applies at once
    ASSERT_EQ(EngineInit(), 1);
    // Forcing features 0 reports GFX_CPUF_NONE, not 0, which matches what a probe without features
    // gives.
    EXPECT_EQ(GfxCpuFeatures(), GFX_CPUF_NONE);
    EXPECT_FALSE(GfxUsePentiumProTables());
    GfxForceCpuClass(0, 0);
    EngineTerm();
    ASSERT_EQ(EngineInit(), 1);
    EXPECT_EQ(GfxCpuClass(), GFX_CPU_586);   // back to the probe (AMD)
}

TEST_F(EngineTest, RealProbeGivesAKnownClass)
{
    GfxSetCpuProbe(nullptr);
    ASSERT_EQ(EngineInit(), 1);
    int cls = GfxCpuClass();
    EXPECT_TRUE(cls == GFX_CPU_486 || cls == GFX_CPU_586 || cls == GFX_CPU_686) << cls;
    uint32_t f = GfxCpuFeatures();
    // The test requires a non-zero answer: either GFX_CPUF_NONE or bits inside GFX_CPUF_MASK only.
    EXPECT_NE(f, 0u);
    EXPECT_TRUE(f == GFX_CPUF_NONE || (f & ~GFX_CPUF_MASK) == 0) << std::hex << f;
}

TEST_F(EngineTest, TablesVariableStandsInForTheRealProcessor)
{
    struct Parse {
        const char* text;
        int choice;
    } parses[] = {{"generic", GFX_TABLES_GENERIC}, {"p6", GFX_TABLES_P6}, {"", GFX_TABLES_PROCESSOR},
                  {"P6", GFX_TABLES_PROCESSOR}, {"p6 ", GFX_TABLES_PROCESSOR}, {"686", GFX_TABLES_PROCESSOR},
                  {nullptr, GFX_TABLES_PROCESSOR}};
    // Only the exact lowercase words are recognised. Upper case, a trailing space, digits, empty
    // and null all fall back to the processor's own answer.
    for (const Parse& p : parses) EXPECT_EQ(GfxKernelTablesFromText(p.text), p.choice) << (p.text ? p.text : "null");

    const std::string before = TablesVariable();
    struct Case {
        const char* value;
        int cls;
        uint32_t features;
        int pentiumPro;
    } cases[] = {
        {"generic", GFX_CPU_586, GFX_CPUF_NONE, 0},   // as an AMD processor answers
        {"p6", GFX_CPU_686, GFX_CPUF_MASK, 1},         // as an Intel family 6 answers
    };
    // The real probe is used so that the variable alone stands in for the processor, and each
    // value must give a fixed class whatever machine runs the test.
    GfxSetCpuProbe(nullptr);
    for (const Case& c : cases) {
        SetTablesVariable(c.value);
        ASSERT_EQ(EngineInit(), 1);
        EXPECT_EQ(GfxCpuClass(), c.cls) << c.value;
        EXPECT_EQ(GfxCpuFeatures(), c.features) << c.value;
        EXPECT_EQ(GfxUsePentiumProTables(), c.pentiumPro) << c.value;
        EngineTerm();
    }
    // An injected probe and a forced class are the tests' own and win over the variable.
    SetTablesVariable("p6");
    GfxSetCpuProbe(FakeProbe);
    SetFake(1, "AuthenticAMD", 2, 6, 0xFFFFFFFF);
    ASSERT_EQ(EngineInit(), 1);
    EXPECT_EQ(GfxCpuClass(), GFX_CPU_586);
    EngineTerm();
    GfxSetCpuProbe(nullptr);
    GfxForceCpuClass(GFX_CPU_486, 0x1);
    ASSERT_EQ(EngineInit(), 1);
    EXPECT_EQ(GfxCpuClass(), GFX_CPU_486);
    EngineTerm();
    GfxForceCpuClass(0, 0);
    // An unknown value leaves the processor's own answer.
    SetTablesVariable(nullptr);
    ASSERT_EQ(EngineInit(), 1);
    const int own = GfxCpuClass();
    const uint32_t ownFeatures = GfxCpuFeatures();
    EngineTerm();
    // An unrecognised word must match an unset variable, so the two starts are compared with each
    // other rather than with constants.
    SetTablesVariable("pentium");
    ASSERT_EQ(EngineInit(), 1);
    EXPECT_EQ(GfxCpuClass(), own);
    EXPECT_EQ(GfxCpuFeatures(), ownFeatures);
    EngineTerm();
    // Puts the variable back as the program found it, removing it if it was empty or unset.
    SetTablesVariable(before.empty() ? nullptr : before.c_str());
}

TEST_F(EngineTest, ReferenceCountKeepsAndRebuildsTables)
{
    // Before any start, no table exists and the engine is not ready.
    EXPECT_EQ(GfxMultiplyTable(), nullptr);
    EXPECT_FALSE(GfxEngineReady());
    ASSERT_EQ(EngineInit(), 1);
    const uint8_t* t = GfxMultiplyTable();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(GfxHighBitTable(), nullptr);   // built on first need
    ASSERT_EQ(EngineInit(), 1);
    EXPECT_EQ(GfxMultiplyTable(), t);        // built once, reused
    // With the count at 2, the first EngineTerm keeps every table, including the high-bit table
    // built on demand. Only the stop that reaches zero frees them.
    EXPECT_EQ(GfxGlobalsGet()->engineRefCount, 2);
    EXPECT_EQ(EngineTerm(), 1);
    EXPECT_NE(GfxMultiplyTable(), nullptr);
    EXPECT_NE(GfxCoverageTable1(), nullptr);
    EXPECT_NE(GfxGlobalsGet()->highBitTable, nullptr);
    EXPECT_TRUE(GfxEngineReady());
    EXPECT_EQ(EngineTerm(), 1);
    const GfxGlobals* g = GfxGlobalsGet();
    EXPECT_EQ(g->multiplyTable, nullptr);
    EXPECT_EQ(g->bitTables, nullptr);
    EXPECT_EQ(g->highBitTable, nullptr);
    EXPECT_EQ(g->coverageTable1, nullptr);
    EXPECT_EQ(g->coverageTable2, nullptr);
    EXPECT_FALSE(GfxEngineReady());
    EXPECT_EQ(EngineTerm(), 1);              // unbalanced stop: harmless
    EXPECT_EQ(g->engineRefCount, 0);
    // A start after a full stop builds the tables again.
    ASSERT_EQ(EngineInit(), 1);
    EXPECT_NE(GfxMultiplyTable(), nullptr);
    EXPECT_NE(GfxCoverageTable2(), nullptr);
}

TEST_F(EngineTest, StoppedEngineLeavesNothingAllocated)
{
    // QHeapLiveBlocks counts blocks still allocated. Equal counts mean the start, the on-demand
    // high-bit table and the stop left no block behind.
    size_t before = QHeapLiveBlocks();
    ASSERT_EQ(EngineInit(), 1);
    ASSERT_NE(GfxHighBitTable(), nullptr);
    EngineTerm();
    EXPECT_EQ(QHeapLiveBlocks(), before);
}

TEST_F(EngineTest, FailedStartIsNotReadyAndRetries)
{
    // Every allocation point of a start: the multiply table, then each coverage table.
    for (long failAt = 0; failAt < 3; ++failAt) {
        size_t before = QHeapLiveBlocks();
        // failAt 0 fails the first allocation of the start, 1 the second and 2 the third. The -1
        // right after the failed start lets the retry allocate.
        QHeapFailAfter(failAt, 0);
        EXPECT_EQ(EngineInit(), 0) << failAt;
        QHeapFailAfter(-1, 0);
        EXPECT_FALSE(GfxEngineReady()) << failAt;
        EXPECT_EQ(GfxGlobalsGet()->engineRefCount, 1);   // the failed start still counts
        // After any failure the coverage tables are either both present or both missing.
        EXPECT_EQ(GfxCoverageTable2() == nullptr, GfxCoverageTable1() == nullptr) << failAt;
        ASSERT_EQ(EngineInit(), 1) << failAt;            // a later start builds what is missing
        EXPECT_TRUE(GfxEngineReady());
        // Two stops balance the failed start and the successful one, after which every block must
        // be freed.
        EngineTerm();
        EngineTerm();
        EXPECT_EQ(QHeapLiveBlocks(), before) << failAt;
    }
}

TEST_F(EngineTest, BitTablesFailureLeavesPointerNull)
{
    ASSERT_EQ(EngineInit(), 1);
    // The injected failure hits only the next allocation, so BitTablesBuild fails and leaves
    // bitTables null, while GfxHighBitTable's own rebuild succeeds.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(BitTablesBuild(), 0);
    EXPECT_EQ(GfxGlobalsGet()->bitTables, nullptr);
    EXPECT_NE(GfxHighBitTable(), nullptr);   // the next call tries again
}

TEST_F(EngineTest, MultiplyTableValues)
{
    ASSERT_EQ(EngineInit(), 1);
    const uint8_t* t = GfxMultiplyTable();
    struct { int a, b, v; } spots[] = {
        {255, 255, 255}, {1, 1, 0}, {128, 255, 128}, {127, 128, 64}, {128, 128, 64},
        {0, 200, 0}, {255, 77, 77}, {2, 128, 1},
    };
    // Entries are a times b over 255, rounded to nearest: 127 x 128 = 16256, plus 127 is 16383,
    // and 16383 / 255 gives 64. Likewise 2 x 128 gives (256 + 127) / 255 = 1.
    for (auto& s : spots) EXPECT_EQ(t[s.a * 256 + s.b], s.v) << s.a << "," << s.b;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(t[a * 256 + b], (a * b + 127) / 255);
            ASSERT_EQ(t[a * 256 + b], t[b * 256 + a]);
        }
}

TEST_F(EngineTest, HighBitTableValues)
{
    ASSERT_EQ(EngineInit(), 1);
    const int32_t* h = GfxHighBitTable();
    ASSERT_NE(h, nullptr);
    // Entry i is the index of i's highest set bit, 31 minus the leading-zero count of i as 32
    // bits, so 255 gives 7. Entry 0 has no set bit and holds -1.
    EXPECT_EQ(h[0], -1);
    EXPECT_EQ(h[1], 0);
    EXPECT_EQ(h[2], 1);
    EXPECT_EQ(h[3], 1);
    EXPECT_EQ(h[255], 7);
    for (int i = 1; i < 256; ++i) {
        int expect = 31 - __builtin_clz(static_cast<unsigned>(i));
        ASSERT_EQ(h[i], expect) << i;
    }
    // The high-bit table sits 2560 bytes into the bit-tables block rather than in a separate
    // allocation.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h) - GfxGlobalsGet()->bitTables, 2560);
}

TEST_F(EngineTest, CoverageProfileAndTables)
{
    // The profile is 0.5 at 0, falls strictly over 0 to 255, and is 0 at 256 and for negative
    // input.
    EXPECT_DOUBLE_EQ(CoverageProfile(0), 0.5);
    EXPECT_EQ(CoverageProfile(256), 0.0);
    EXPECT_EQ(CoverageProfile(-1), 0.0);
    EXPECT_NEAR(CoverageProfile(128), 0.19550 * 0.135335, 1e-4);
    for (int b = 1; b < 256; ++b) ASSERT_LT(CoverageProfile(b), CoverageProfile(b - 1)) << b;

    ASSERT_EQ(EngineInit(), 1);
    // Width-2 table: 768 entries, never rising, 127 at 256 and 0 from 512 on.
    const uint8_t* c2 = GfxCoverageTable2();
    EXPECT_EQ(c2[0], 255);
    EXPECT_EQ(c2[256], 127);
    for (int i = 512; i < 768; ++i) ASSERT_EQ(c2[i], 0) << i;
    for (int i = 1; i < 768; ++i) ASSERT_LE(c2[i], c2[i - 1]) << i;

    // Width-1 table: 640 entries, never rising, with a floor of 14 from 384 on and a value
    // strictly between 14 and 255 at 128.
    const uint8_t* c1 = GfxCoverageTable1();
    EXPECT_EQ(c1[0], 255);
    for (int i = 384; i < 640; ++i) ASSERT_EQ(c1[i], 14) << i;
    for (int i = 1; i < 640; ++i) ASSERT_LE(c1[i], c1[i - 1]) << i;
    EXPECT_GT(c1[128], 14);
    EXPECT_LT(c1[128], 255);
}

TEST_F(EngineTest, CoverageTableBuildRejectsOtherWidths)
{
    uint8_t* t = nullptr;
    // A rejected width leaves t null, and a null destination is refused as well.
    EXPECT_EQ(CoverageTableBuild(&t, 3), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(CoverageTableBuild(nullptr, 1), 0);
}

// The grey of a colour wherever the engine needs one.
TEST(EngineShared, GreyFormula)
{
    // Arguments go blue, green, red; for example blue 10, green 20, red 30 gives 22.
    struct { int b, g, r, grey; } cases[] = {
        {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 110, 0, 91}, {0, 213, 0, 127}, {10, 20, 30, 22},
    };
    for (auto& c : cases) EXPECT_EQ(GfxGreyOf(c.b, c.g, c.r), c.grey);
}

}  // namespace
