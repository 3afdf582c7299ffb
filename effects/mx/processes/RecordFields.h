// Fields of the effects' settings records: little-endian longs and bytes at fixed offsets of a
// byte buffer, and the clamp the records apply when they are read. Portable: no Windows header.
#pragma once

#include <cstdint>

namespace nxrec {

inline long GetLong(const unsigned char* p) {
    return static_cast<long>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

inline void PutLong(unsigned char* p, long v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

// v set to the nearer bound when it lies outside lo..hi.
inline long Clamp(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace nxrec
