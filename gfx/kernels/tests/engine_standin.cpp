/*
 * engine_standin.cpp - the least of the engine's global block the kernel
 * tests need while the engine library is not configured beside them: the
 * multiply table and the processor class, with the same names.
 */
#include <stdlib.h>

#include "gfx/core/engine.h"

namespace {
uint8_t* g_table = nullptr;
int g_refs = 0;
int g_class = 0;
uint32_t g_features = 0;
} // namespace

extern "C" {

int EngineInit(void)
{
    if (g_refs++ == 0) {
        g_table = (uint8_t*)malloc(65536);
        if (!g_table) return 0;
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) g_table[a * 256 + b] = (uint8_t)((a * b + 127) / 255);
    }
    return 1;
}

int EngineTerm(void)
{
    if (g_refs > 0 && --g_refs == 0) {
        free(g_table);
        g_table = nullptr;
    }
    return 1;
}

const uint8_t* GfxMultiplyTable(void) { return g_table; }
int GfxCpuClass(void) { return g_class; }
uint32_t GfxCpuFeatures(void) { return g_features; }
int GfxUsePentiumProTables(void) { return g_class == GFX_CPU_686 && (g_features & GFX_CPUF_CMOV) != 0; }
void GfxForceCpuClass(int cpuClass, uint32_t features)
{
    g_class = cpuClass;
    g_features = features;
}

} /* extern "C" */
