// A small photo-like test picture, a hash of pixel values for golden results, and a dump of a
// picture for a look; shared by the imaging tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/CImVector.h"

namespace testpic {

typedef std::vector<unsigned long> Pixels;  // row after row

// A 61 x 47 picture: a sky graded toward the horizon, a sun with a soft rim, hills with a fine
// texture and a semi-transparent edge, every value from integer arithmetic.
inline Pixels Photo(unsigned long& w, unsigned long& h) {
    w = 61;
    h = 47;
    Pixels p(w * h);
    std::uint32_t noise = 2463534242u;
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long x = 0; x < w; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const long dx = static_cast<long>(x) - 44, dy = static_cast<long>(y) - 12;
            const long d2 = dx * dx + dy * dy;
            const long hill = 30 + static_cast<long>((x * 7) % 23) / 3 - static_cast<long>(x / 9);
            unsigned long a = 255, r, g, b;
            if (static_cast<long>(y) > hill) {
                const unsigned long grain = noise & 31;
                r = 40 + y + grain;
                g = 90 + (x * 2) % 60 + grain;
                b = 30 + grain / 2;
            } else if (d2 < 36) {
                r = 255;
                g = 230 - static_cast<unsigned long>(d2);
                b = 120;
            } else {
                r = 70 + y * 2;
                g = 120 + y * 2;
                b = 230 - y;
                if (d2 < 64) r = 200, g = 190, b = 170, a = 128;
            }
            if (x == 0 || y == 0) a = 64;
            p[y * w + x] = CImVector::MakeARGB(a, r & 0xFF, g & 0xFF, b & 0xFF);
        }
    return p;
}

inline std::uint64_t Fnv(const Pixels& p) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned long v : p)
        for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
    return h;
}

// Writes a picture as a PPM file (colour only) when NX_GOLDEN_DIR names a folder, for a look.
inline void Dump(const char* name, const Pixels& p, unsigned long w, unsigned long h) {
    const char* dir = std::getenv("NX_GOLDEN_DIR");
    if (!dir) return;
    const std::string path = std::string(dir) + "\\" + name + ".ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%lu %lu\n255\n", w, h);
        for (unsigned long v : p) {
            const unsigned char rgb[3] = {CImVector::R_(v), CImVector::G_(v), CImVector::B_(v)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
}

}  // namespace testpic
