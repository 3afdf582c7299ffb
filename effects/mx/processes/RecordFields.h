// Fields of the effects' settings records: little-endian 32-bit values and bytes at fixed offsets
// of a byte buffer, and the clamp the records apply when they are read. Portable: no Windows
// header, fixed-width types (a native build, where long has 64 bits, reads the same values).
#pragma once

#include <cstdint>

namespace nxrec {

inline std::int32_t GetLong(const unsigned char* p) {
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(u);
}

inline void PutLong(unsigned char* p, std::int32_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

// v set to the nearer bound when it lies outside lo..hi.
inline std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace nxrec
