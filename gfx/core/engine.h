/*
 * engine.h - engine start-up and the shared tables.
 *
 * EngineInit / EngineTerm start and stop the engine under a reference count.
 * The tables themselves are reached through gfxglobals.h.
 */
#ifndef GFX_CORE_ENGINE_H
#define GFX_CORE_ENGINE_H

#include "gfxglobals.h"

#ifdef __cplusplus
extern "C" {
#endif

int    EngineInit(void);
int    EngineTerm(void);
int    MultiplyTableBuild(void);
int    BitTablesBuild(void);
int    CoverageTablesBuild(void);
int    CoverageTableBuild(uint8_t** out, int width);
double CoverageProfile(int b);

#ifdef __cplusplus
}
#endif

#endif
