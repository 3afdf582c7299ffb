// NUX3QX_MX at the host: family 'NX21', seven entry points, one per effect; the effect code of the
// entry goes into the host event, where the plug-in object reads it.
#pragma once

#define NX_ENTRY_COUNT 7

namespace nxmodule {
constexpr unsigned long kFamily = 0x4E583231UL;  // 'NX21'
constexpr unsigned long kEffects[NX_ENTRY_COUNT] = {
    0x70786678UL,  // 'pxfx'
    0x65646765UL,  // 'edge'
    0x6E6F6973UL,  // 'nois'
    0x67617573UL,  // 'gaus'
    0x73637472UL,  // 'sctr'
    0x64726970UL,  // 'drip'
    0x6B736370UL   // 'kscp'
};
constexpr bool kEffectIntoEvent = true;
}  // namespace nxmodule
