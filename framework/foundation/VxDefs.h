// Common definitions of the NUX3QXHUB framework library: export macro and layout checks.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(NUX3QXHUB_BUILD)
#define VX_API __declspec(dllexport)
#else
#define VX_API __declspec(dllimport)
#endif

// The framework's "long" and "unsigned long" are 32-bit on both Windows targets.
static_assert(sizeof(long) == 4, "long must be 32 bits");
static_assert(sizeof(unsigned long) == 4, "unsigned long must be 32 bits");

// Byte layouts of the framework's records are 32-bit layouts: they hold exactly on i686.
#if !defined(_WIN64)
#define VX_LAYOUT32(T, bytes) static_assert(sizeof(T) == (bytes), #T " keeps its 32-bit layout")
#else
#define VX_LAYOUT32(T, bytes) static_assert(sizeof(T) > 0, #T)
#endif

namespace vx {
// The 32-bit value of a four-character code ('norm', 'Txtr'): first character in the high byte.
constexpr unsigned long FourCC(const char (&s)[5]) {
    return static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}
}  // namespace vx
