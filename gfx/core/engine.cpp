// Engine start-up: processor class, multiply table, coverage and high-bit tables.
#include "engine.h"

#include "nib.h"
#include "qheap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Every table pointer and counter starts null or zero. EngineInit fills them, and the last
// EngineTerm clears them again.
GfxGlobals g_engine;               // zero at load

GfxCpuProbeFn g_probe = nullptr;   // null: the real CPUID query
int32_t  g_forcedClass = 0;        // 0: no override
uint32_t g_forcedFeatures = 0;

constexpr size_t kMultiplyTableBytes = 65536;
constexpr size_t kBitTablesBytes = 3584;
// The bit-table block is 3584 bytes, and the high-bit table takes its last 1024 of them: 256 int32
// values starting at offset 2560.
constexpr size_t kHighBitTableOffset = 2560;

void RealCpuProbe(GfxCpuIdInfo* out)
{
    std::memset(out, 0, sizeof *out);
#if defined(__i386__) || defined(__x86_64__)
    unsigned sig = 0;
    // __get_cpuid_max toggles the identification flag on 32-bit processors
    // and answers 0 when it cannot be toggled.
    unsigned maxLeaf = __get_cpuid_max(0, &sig);
    if (maxLeaf == 0 && sig == 0) {
        out->hasCpuid = 0;
        return;
    }
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    out->hasCpuid = 1;
    out->maxLeaf = a;
    // The vendor text is stored from EBX, EDX and ECX in that order, as CPUID leaf 0 returns it.
    std::memcpy(out->vendor + 0, &b, 4);
    std::memcpy(out->vendor + 4, &d, 4);
    std::memcpy(out->vendor + 8, &c, 4);
    out->vendor[12] = '\0';
    // Leaf 1 supplies the family bits and the feature flags, and it is read only when leaf 0
    // reports that it exists.
    if (a >= 1) {
        __cpuid(1, a, b, c, d);
        out->leaf1Eax = a;
        out->leaf1Edx = d;
    }
#else
    out->hasCpuid = 0;
#endif
}

void ClassifyProcessor(const GfxCpuIdInfo& info, int32_t* cpuClass, uint32_t* features)
{
    int family;
    uint32_t f = 0;
    if (!info.hasCpuid) {
        family = 4;
    } else if (std::strncmp(info.vendor, "GenuineIntel", 12) == 0 && info.maxLeaf >= 1) {
        // The family is bits 8-11 of leaf 1's EAX. For example, EAX 0x6F2 gives family 6.
        family = static_cast<int>((info.leaf1Eax >> 8) & 0xF);
        f = info.leaf1Edx & GFX_CPUF_MASK;
    } else {
        // Any other vendor is classed as family 5, whatever its real family is.
        family = 5;
    }
    switch (family) {
    case 5: *cpuClass = GFX_CPU_586; break;
    case 6: *cpuClass = GFX_CPU_686; break;
    default: *cpuClass = GFX_CPU_486; break;   // 4 and anything unknown
    }
    *features = f ? f : GFX_CPUF_NONE;
}

// The diagnostic override of the table choice (QORVA62_KERNEL_TABLES): "generic" answers as a
// processor of another vendor, "p6" as an Intel family-6 processor with every feature the engine
// reads.  Read from the process environment (on Windows its block, which a parent process and
// Wine pass on), so that a test or a user can compare both choices on one machine.
bool TablesFromEnvironment(int32_t* cpuClass, uint32_t* features)
{
    char value[16] = "";
#ifdef _WIN32
    const DWORD n = GetEnvironmentVariableA(GFX_KERNEL_TABLES_VARIABLE, value, sizeof value);
    // A value of 16 characters or more is ignored, because the call then answers the size it
    // needs, which is at least sizeof value. A result of 0 means the variable is unset or empty.
    if (n == 0 || n >= sizeof value) return false;
#else
    const char* v = std::getenv(GFX_KERNEL_TABLES_VARIABLE);
    if (!v || std::strlen(v) >= sizeof value) return false;
    std::strcpy(value, v);
#endif
    // Any text other than the two recognised words leaves the choice to the processor.
    switch (GfxKernelTablesFromText(value)) {
    case GFX_TABLES_GENERIC:
        *cpuClass = GFX_CPU_586;
        *features = GFX_CPUF_NONE;
        return true;
    case GFX_TABLES_P6:
        *cpuClass = GFX_CPU_686;
        *features = GFX_CPUF_MASK;
        return true;
    default:
        return false;
    }
}

bool CoverageTablesPresent()
{
    return g_engine.coverageTable1 != nullptr && g_engine.coverageTable2 != nullptr;
}

void FreeTable(uint8_t*& p)
{
    QHeapFree(p);
    p = nullptr;
}

}  // namespace

extern "C" {

const GfxGlobals* GfxGlobalsGet(void) { return &g_engine; }
const uint8_t* GfxMultiplyTable(void) { return g_engine.multiplyTable; }
int GfxCpuClass(void) { return g_engine.cpuClass; }
uint32_t GfxCpuFeatures(void) { return g_engine.cpuFeatures; }

int GfxUsePentiumProTables(void)
{
    return g_engine.cpuClass == GFX_CPU_686 && (g_engine.cpuFeatures & GFX_CPUF_CMOV) != 0;
}

const int32_t* GfxHighBitTable(void)
{
    // The high-bit table is built on first request, not by EngineInit, and this answers NULL when
    // that allocation fails.
    if (!g_engine.highBitTable && !BitTablesBuild()) return nullptr;
    return g_engine.highBitTable;
}

const uint8_t* GfxCoverageTable1(void) { return g_engine.coverageTable1; }
const uint8_t* GfxCoverageTable2(void) { return g_engine.coverageTable2; }

int GfxEngineReady(void)
{
    // A start whose table builds failed leaves started at 0, so this answers 0 even when the
    // reference count is nonzero.
    return g_engine.started && g_engine.multiplyTable != nullptr && CoverageTablesPresent();
}

void GfxSetCpuProbe(GfxCpuProbeFn probe) { g_probe = probe; }

void GfxForceCpuClass(int cpuClass, uint32_t features)
{
    g_forcedClass = cpuClass;
    // A nonzero cpuClass makes the override take effect at once. A cpuClass of 0 removes the
    // override for the next GfxDetectProcessor but keeps the class already set.
    g_forcedFeatures = features ? features : GFX_CPUF_NONE;
    if (cpuClass) {
        g_engine.cpuClass = cpuClass;
        g_engine.cpuFeatures = g_forcedFeatures;
    }
}

int GfxKernelTablesFromText(const char* text)
{
    if (!text) return GFX_TABLES_PROCESSOR;
    if (std::strcmp(text, "generic") == 0) return GFX_TABLES_GENERIC;
    if (std::strcmp(text, "p6") == 0) return GFX_TABLES_P6;
    return GFX_TABLES_PROCESSOR;
}

void GfxDetectProcessor(void)
{
    // The class is reset first, so every path below sets it afresh.
    g_engine.cpuClass = 0;
    g_engine.cpuFeatures = GFX_CPUF_NONE;
    if (g_forcedClass) {
        g_engine.cpuClass = g_forcedClass;
        g_engine.cpuFeatures = g_forcedFeatures;
        return;
    }
    // The environment stands in for the real processor only: an injected probe is the test's.
    int32_t envClass = 0;
    uint32_t envFeatures = 0;
    if (!g_probe && TablesFromEnvironment(&envClass, &envFeatures)) {
        g_engine.cpuClass = envClass;
        g_engine.cpuFeatures = envFeatures;
        return;
    }
    GfxCpuIdInfo info;
    std::memset(&info, 0, sizeof info);
    (g_probe ? g_probe : RealCpuProbe)(&info);
    int32_t cls = 0;
    uint32_t features = 0;
    ClassifyProcessor(info, &cls, &features);
    g_engine.cpuClass = cls;
    g_engine.cpuFeatures = features;
}

int EngineInit(void)
{
    GfxDetectProcessor();
    g_engine.engineRefCount++;
    // Contexts free the nibs installed in them through the nib module.
    NibRegisterReleasers();
    // A start counts its reference even when a table cannot be built (the
    // caller balances it with EngineTerm); `started` only records success,
    // and a later EngineInit tries the missing tables again.
    if (!MultiplyTableBuild()) return 0;
    if (!CoverageTablesBuild()) return 0;
    g_engine.started = 1;
    return 1;
}

int EngineTerm(void)
{
    // An unmatched EngineTerm is ignored. Only the call that brings the count to 0 frees the
    // tables.
    if (g_engine.engineRefCount <= 0) return 1;
    if (--g_engine.engineRefCount > 0) return 1;
    g_engine.started = 0;
    FreeTable(g_engine.multiplyTable);
    FreeTable(g_engine.bitTables);
    // highBitTable points into bitTables, so it is cleared along with that block rather than freed
    // separately.
    g_engine.highBitTable = nullptr;
    FreeTable(g_engine.coverageTable1);
    FreeTable(g_engine.coverageTable2);
    return 1;
}

int MultiplyTableBuild(void)
{
    if (g_engine.multiplyTable) return 1;
    auto* t = static_cast<uint8_t*>(QHeapAlloc(kMultiplyTableBytes, 0));
    if (!t) return 0;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            t[a * 256 + b] = static_cast<uint8_t>((a * b + 127) / 255);
    g_engine.multiplyTable = t;
    return 1;
}

int BitTablesBuild(void)
{
    if (g_engine.bitTables) return 1;
    auto* block = static_cast<uint8_t*>(QHeapAlloc(kBitTablesBytes, QHEAP_ZERO));
    if (!block) return 0;
    int32_t* high = reinterpret_cast<int32_t*>(block + kHighBitTableOffset);
    int32_t c = -1;
    unsigned b = 1;
    // high[i] is the index of i's highest set bit, or -1 for i = 0, because c rises each time i
    // reaches the next power of two b. For example, high[4] through high[7] are all 2.
    for (unsigned i = 0; i < 256; ++i) {
        bool has = (i & b) != 0;
        if (has) ++c;
        high[i] = c;
        if (has) b <<= 1;
    }
    g_engine.bitTables = block;
    g_engine.highBitTable = high;
    return 1;
}

double CoverageProfile(int b)
{
    // Outside 0-255 the profile is 0. Otherwise it takes the share of a circle of radius 256 lying
    // beyond a chord at distance b from the centre and damps it by exp(-b^2 / 8192); b = 0 gives
    // 0.5.
    if (b < 0 || b >= 256) return 0.0;
    const double pi = 3.14159265358979323846;
    double bd = static_cast<double>(b);
    double a = 0.5 - bd * std::sqrt(65536.0 - bd * bd) / (65536.0 * pi) - std::asin(bd / 256.0) / pi;
    double v = a * std::exp(-(bd * bd) / 8192.0);
    return v < 0.0 ? 0.0 : v;
}

int CoverageTableBuild(uint8_t** out, int width)
{
    if (!out || (width != 1 && width != 2)) return 0;
    // c is the curve's centre and n the table length. Width 1 gives c = 128 and n = 640, and width
    // 2 gives c = 256 and n = 768.
    const int c = 128 * width;
    const int n = (width + 4) * 128;
    auto* t = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(n), 0));
    *out = t;
    if (!t) return 0;
    // For width 2, entries before c are 1 minus the mirrored profile, so entry 0 is 255 and entry
    // 256 is 127. From entry 512 on, the entries are 0.
    if (c >= 256) {
        for (int i = 0; i < n; ++i) {
            double v = CoverageProfile(i < c ? c - i : i - c);
            if (i < c) v = 1.0 - v;
            if (v < 0.0 || v > 1.0) return 0;
            t[i] = static_cast<uint8_t>(static_cast<int>(v * 255.0));
        }
        return 1;
    }
    int entry0 = 0;
    for (int i = 0; i < n; ++i) {
        double v = CoverageProfile(i < c ? c - i : i - c);
        // Below c, both the mirrored profile and the profile at c + i are subtracted from 1.
        if (i < c)
            v = 1.0 - CoverageProfile(c + i) - v;
        else if (i > c && i < 256 - c)
            v = v - CoverageProfile(c + i);
        if (v < 0.0 || v > 1.0) return 0;
        if (i == 0) {
            entry0 = static_cast<int>(v * 255.0);
            t[0] = static_cast<uint8_t>(entry0);
        } else {
            // Later entries are raised by 255 - entry0, so the curve is shifted as if entry 0 were
            // 255, which is the value entry 0 finally gets.
            int e = static_cast<int>(255.0 - entry0 + v * 255.0);
            if (e > 255) e = 255;   // the raised curve peaks at 255
            t[i] = static_cast<uint8_t>(e);
        }
    }
    t[0] = 255;
    return 1;
}

int CoverageTablesBuild(void)
{
    // Only the first table is tested, because a failure frees both tables, so table 1 being
    // present implies table 2 is present.
    if (g_engine.coverageTable1) return 1;
    if (!CoverageTableBuild(&g_engine.coverageTable1, 1)) {
        FreeTable(g_engine.coverageTable1);
        return 0;
    }
    if (!CoverageTableBuild(&g_engine.coverageTable2, 2)) {
        FreeTable(g_engine.coverageTable2);
        FreeTable(g_engine.coverageTable1);
        return 0;
    }
    return 1;
}

}  // extern "C"
