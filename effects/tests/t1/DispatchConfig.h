// NUX3QX_T1, the family's test module: family 'NXT1', one entry point with effect 'tinv', passed
// into the host event like NUX3QX_MX's effect codes.
#pragma once

#define NX_ENTRY_COUNT 1

namespace nxmodule {
constexpr unsigned long kFamily = 0x4E585431UL;  // 'NXT1'
constexpr unsigned long kEffects[NX_ENTRY_COUNT] = {0x74696E76UL};  // 'tinv'
constexpr bool kEffectIntoEvent = true;
}  // namespace nxmodule
