// NUX3QX_PX at the host: family 'NX01', one entry point with effect code 1 (not passed on).
#pragma once

#define NX_ENTRY_COUNT 1

namespace nxmodule {
constexpr unsigned long kFamily = 0x4E583031UL;  // 'NX01'
constexpr unsigned long kEffects[NX_ENTRY_COUNT] = {1};
constexpr bool kEffectIntoEvent = false;
}  // namespace nxmodule
