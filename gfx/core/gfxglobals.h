/*
 * gfxglobals.h - the graphics engine's process-wide block.
 *
 * The engine keeps one set of tables that every pixel routine reads: the
 * processor class (which chooses between the generic and the Pentium Pro
 * row-routine tables), the feature word, the 256 x 256 multiply table, the
 * two anti-aliasing coverage tables and the highest-set-bit table.
 * EngineInit / EngineTerm (engine.h) start and stop them under a reference
 * count.  Kernels read them through the accessors below.
 *
 * Plain C interface: usable from C and C++ alike.
 */
#ifndef GFX_CORE_GFXGLOBALS_H
#define GFX_CORE_GFXGLOBALS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* CpuClass values */
enum {
    GFX_CPU_486 = 0x1E6,
    GFX_CPU_586 = 0x24A,
    GFX_CPU_686 = 0x2AE
};

/* cpuFeatures bits the engine reads */
#define GFX_CPUF_CMOV 0x00008000u /* bit 15: conditional moves        */
#define GFX_CPUF_MMX  0x00800000u /* bit 23: MMX                      */
#define GFX_CPUF_NONE 0x80000000u /* bit 31 alone: no feature information */
#define GFX_CPUF_MASK 0x008081F9u /* FPU PSE TSC MSR PAE MCE CX8 CMOV MMX */

/* The engine's global block.  Zero at load. */
typedef struct GfxGlobals {
    int32_t  engineRefCount;  /* EngineInit calls not yet matched by EngineTerm   */
    int32_t  cpuClass;        /* GFX_CPU_486 / _586 / _686                        */
    uint32_t cpuFeatures;     /* never 0 after EngineInit                         */
    uint8_t* multiplyTable;   /* 65,536 bytes; null while stopped                 */
    uint8_t* bitTables;       /* 3,584-byte block holding highBitTable            */
    int32_t* highBitTable;    /* 256 int32 inside bitTables                       */
    uint8_t* coverageTable1;  /* 640 bytes: lines 1 pixel wide                    */
    uint8_t* coverageTable2;  /* 768 bytes: lines 2 pixels wide                   */
    int32_t  started;         /* 1 once a start succeeded and the tables exist    */
} GfxGlobals;

/* The block itself (read only for everyone but engine.cpp). */
const GfxGlobals* GfxGlobalsGet(void);

/* Accessors. */
const uint8_t* GfxMultiplyTable(void);   /* null while the engine is stopped */
int            GfxCpuClass(void);        /* 0 before the first EngineInit    */
uint32_t       GfxCpuFeatures(void);
int            GfxUsePentiumProTables(void); /* class 686 and CMOV set        */
const int32_t* GfxHighBitTable(void);    /* builds the bit tables on first need; null on failure */
const uint8_t* GfxCoverageTable1(void);
const uint8_t* GfxCoverageTable2(void);
/* 1 when the engine is started and its tables exist; every drawing, merge
   and conversion operation refuses (returns 0) otherwise. */
int            GfxEngineReady(void);

/* ---- processor probe (injectable) ----------------------------------- */

/* What the raw processor query reports. */
typedef struct GfxCpuIdInfo {
    int32_t  hasCpuid;    /* 0: the identification flag cannot be toggled (486) */
    char     vendor[13];  /* leaf 0 vendor string, NUL terminated               */
    uint32_t maxLeaf;     /* leaf 0 EAX                                        */
    uint32_t leaf1Eax;    /* leaf 1 EAX (valid when maxLeaf >= 1)               */
    uint32_t leaf1Edx;    /* leaf 1 EDX                                        */
} GfxCpuIdInfo;

typedef void (*GfxCpuProbeFn)(GfxCpuIdInfo* out);

/* Replaces the raw query (null restores the real CPUID query).  The class
   and features are derived from the answer by the engine's own rules. */
void GfxSetCpuProbe(GfxCpuProbeFn probe);

/* Test seam: force the class and feature word outright (cpuClass 0 drops
   the override).  Applies at once and to every later EngineInit. */
void GfxForceCpuClass(int cpuClass, uint32_t features);

/* Diagnostic override of the processor's choice, for comparing both kernel tables on one
   machine.  When the environment variable below holds "generic", detection with the real probe
   answers as a processor of another vendor does (class 586, no feature information: the generic
   tables); "p6" answers as an Intel family-6 processor does (class 686 with every feature bit the
   engine reads: the Pentium Pro tables, MMX costing in the tile codecs).  Unset or any other
   value: the processor decides.  Read at every detection (EngineInit); GfxForceCpuClass and an
   injected probe take precedence. */
#define GFX_KERNEL_TABLES_VARIABLE "QORVA62_KERNEL_TABLES"
enum { GFX_TABLES_PROCESSOR = 0, GFX_TABLES_GENERIC = 1, GFX_TABLES_P6 = 2 };
int GfxKernelTablesFromText(const char* text);   /* one of the three; null: the processor */

/* Runs detection now (as EngineInit does) and stores the result. */
void GfxDetectProcessor(void);

/* Grey of a three-byte colour everywhere in the engine. */
static inline int GfxGreyOf(int blue, int green, int red)
{
    return (blue + 6 * green + 3 * red) / 10;
}

#ifdef __cplusplus
}
#endif

#endif /* GFX_CORE_GFXGLOBALS_H */
