// fx_bench: speed of the image blur and the gradient tint on a 24-megapixel image (not a test).
//
//   nx_fx_bench [repeats]
//
// BlurIVs and BlurIVsRGB of a 6000 x 4000 image at radius 10 and 50 (both ways, clamped ends),
// and TintIVs through a duotone gradient. Each figure is the best of the repeats, in
// milliseconds and megapixels per second. The blur's cascade of [1 2 1] / 4 passes at strides
// r, r/2 ... 1 has the spread of a Gaussian whose sigma is printed beside it;
// compare_fx.sh runs vips gaussblur and ImageMagick -blur at those sigmas and ImageMagick -clut
// (and vips maplut) with a 256 x 1 gradient.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CGradient.h"
#include "imaging/CImage.h"

namespace {

const unsigned long kW = 6000, kH = 4000;
int gRepeats = 3;

double Best(const std::function<void()>& prepare, const std::function<void()>& work) {
    double best = 1e30;
    for (int r = 0; r < gRepeats; ++r) {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best) best = s;
    }
    return best;
}

void Report(const char* name, double seconds, double megapixels) {
    std::printf("  %-46s %9.1f ms  %8.1f MP/s\n", name, seconds * 1e3, megapixels / seconds);
}

// The standard deviation of the cascade: a [1 2 1] / 4 pass at stride s adds s^2 / 2 to the
// variance; strides run from the radius halving (rounded up) down to 1.
double Sigma(unsigned long radius) {
    double v = 0;
    for (unsigned long s = radius;; s = (s + 1) / 2) {
        v += s * static_cast<double>(s) / 2;
        if (s == 1) break;
    }
    return std::sqrt(v);
}

// A photo-like picture: smooth gradients, a few discs and grain, opaque.
void Paint(CImage* im) {
    CImage::CImNavigator n(im, 1);
    unsigned long seed = 1;
    for (unsigned long y = 0; y < kH; ++y) {
        CImVector* p = n.AtAbs(0, y);
        for (unsigned long x = 0; x < kW; ++x) {
            seed = seed * 1664525UL + 1013904223UL;
            const unsigned long grain = (seed >> 24) & 15;
            const long dx = static_cast<long>(x % 1500) - 750, dy = static_cast<long>(y % 1000) - 500;
            const bool disc = dx * dx + dy * dy < 300 * 300;
            const unsigned long r = (disc ? 230 : x * 200 / kW) + grain, g = (y * 220 / kH) + grain,
                                b = (disc ? 40 : 180 - y * 120 / kH) + grain;
            p[x].Set(255, static_cast<unsigned char>(r > 255 ? 255 : r), static_cast<unsigned char>(g > 255 ? 255 : g),
                     static_cast<unsigned char>(b > 255 ? 255 : b));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    gRepeats = argc > 1 ? std::atoi(argv[1]) : 3;
    if (gRepeats < 1) gRepeats = 1;
    if (!CMemPool::Initialize(16UL << 20, 0xE0000000UL)) {
        std::fprintf(stderr, "pools could not be made\n");
        return 1;
    }
    const double mp = kW * static_cast<double>(kH) / 1e6;
    {
        CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
        CImage source(&env, kW, kH, 0), work(&env, kW, kH, 0);
        if (!env.IsValid() || !source.IsValid() || !work.IsValid()) {
            std::fprintf(stderr, "images could not be made\n");
            return 1;
        }
        Paint(&source);
        auto restore = [&] { work.CopyIVs(&source); };
        std::printf("%lu x %lu RGBA, best of %d:\n", kW, kH, gRepeats);
        Report("CopyIVs of the same image (yardstick)", Best([] {}, restore), mp);
        unsigned char ok = 1;
        for (unsigned long r : {10UL, 50UL}) {
            char name[80];
            std::snprintf(name, sizeof(name), "BlurIVs radius %lu (sigma %.2f)", r, Sigma(r));
            Report(name, Best(restore, [&] { ok &= work.BlurIVs(r, r, 0); }), mp);
            std::snprintf(name, sizeof(name), "BlurIVsRGB radius %lu (sigma %.2f)", r, Sigma(r));
            Report(name, Best(restore, [&] { ok &= work.BlurIVsRGB(r, r, 0); }), mp);
        }
        CGradient duotone;
        duotone.Colorize(CImVector(0xFF804020UL));
        Report("TintIVs through a duotone gradient", Best(restore, [&] { ok &= work.TintIVs(&duotone); }), mp);
        if (!ok) std::fprintf(stderr, "an operation answered 0\n");
    }
    CMemPool::Terminate();
    return 0;
}
