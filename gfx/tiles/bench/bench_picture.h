// The picture the tile benchmarks work on: a binary PPM, or a made 24-megapixel picture of
// gradients, hard-edged shapes and grain (what tiles of a photo hold: smooth runs, edges, noise).
#ifndef GFX_TILES_BENCH_PICTURE_H
#define GFX_TILES_BENCH_PICTURE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace benchpic {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;   // red, green, blue, top row first
};

inline bool ReadPpm(const char* path, Picture* p)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    int maxv = 0;
    const bool ok = std::fscanf(f, "P6 %d %d %d", &p->w, &p->h, &maxv) == 3 && maxv == 255 && p->w > 0 && p->h > 0;
    if (ok) {
        std::fgetc(f);
        p->rgb.resize(size_t(p->w) * size_t(p->h) * 3);
        const bool read = std::fread(p->rgb.data(), 1, p->rgb.size(), f) == p->rgb.size();
        std::fclose(f);
        return read;
    }
    std::fclose(f);
    return false;
}

inline Picture MakePicture(int w, int h)
{
    Picture p;
    p.w = w;
    p.h = h;
    p.rgb.resize(size_t(w) * size_t(h) * 3);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const int grain = int(s >> 29) - 4;
            const double fx = double(x) / w, fy = double(y) / h;
            int r = int(120 + 90 * std::sin(6 * fx + 2 * fy)), g = int(100 + 80 * fy), b = int(80 + 100 * fx * fy);
            if ((x / 700 + y / 500) % 5 == 0) r = 220, g = 200, b = 40;   // hard-edged shapes
            const double dx = fx - 0.6, dy = fy - 0.4;
            if (dx * dx + dy * dy < 0.02) r = 30, g = 60, b = 160;
            uint8_t* px = &p.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            px[0] = uint8_t(std::clamp(r + grain, 0, 255));
            px[1] = uint8_t(std::clamp(g + grain, 0, 255));
            px[2] = uint8_t(std::clamp(b + grain, 0, 255));
        }
    }
    return p;
}

}  // namespace benchpic

#endif
