// The engine's two kernel-table choices, for tests that compare pictures with recorded ones: the
// processor decides between the generic and the Pentium Pro tables (an Intel family-6 processor
// gets the latter), and their weighted blends differ by up to one level, so a recorded result is
// only meaningful under a pinned choice.  Tests pin each choice in turn (PinnedTables) and keep a
// recorded result per choice.
#pragma once

#include <cstdint>

#include "gfxglobals.h"

namespace tablechoice {

struct TableChoice {
    const char* name;   // "generic" or "p6", as QORVA62_KERNEL_TABLES takes them
    int cpuClass;
    uint32_t features;
};

// What an AMD (or any non-Intel) processor and an Intel family-6 processor give.
inline constexpr TableChoice kGeneric = {"generic", GFX_CPU_586, GFX_CPUF_NONE};
inline constexpr TableChoice kP6 = {"p6", GFX_CPU_686, GFX_CPUF_MASK};
inline constexpr TableChoice kBoth[2] = {kGeneric, kP6};

// Forces one choice for its lifetime (at once, and for every engine start meanwhile), then gives
// the choice back to the processor.
class PinnedTables {
public:
    explicit PinnedTables(const TableChoice& choice) { GfxForceCpuClass(choice.cpuClass, choice.features); }
    ~PinnedTables()
    {
        GfxForceCpuClass(0, 0);
        GfxDetectProcessor();
    }
    PinnedTables(const PinnedTables&) = delete;
    PinnedTables& operator=(const PinnedTables&) = delete;
};

}  // namespace tablechoice
