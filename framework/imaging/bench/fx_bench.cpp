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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CGradient.h"
#include "imaging/CImage.h"
#include "imaging/bench/bench_support.h"

namespace {

const unsigned long kW = 6000, kH = 4000;
int gRepeats = 3;

void Report(const char* name, double seconds, double megapixels) { bench::Report(name, seconds, megapixels, 46); }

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
    gRepeats = bench::Repeats(argc, argv, 3);
    if (!bench::StartPools()) return 1;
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
        Report("CopyIVs of the same image (yardstick)", bench::Best(gRepeats, restore), mp);
        unsigned char ok = 1;
        for (unsigned long r : {10UL, 50UL}) {
            char name[80];
            std::snprintf(name, sizeof(name), "BlurIVs radius %lu (sigma %.2f)", r, bench::CascadeSigma(r));
            Report(name, bench::Best(gRepeats, restore, [&] { ok &= work.BlurIVs(r, r, 0); }), mp);
            std::snprintf(name, sizeof(name), "BlurIVsRGB radius %lu (sigma %.2f)", r, bench::CascadeSigma(r));
            Report(name, bench::Best(gRepeats, restore, [&] { ok &= work.BlurIVsRGB(r, r, 0); }), mp);
        }
        CGradient duotone;
        duotone.Colorize(CImVector(0xFF804020UL));
        Report("TintIVs through a duotone gradient", bench::Best(gRepeats, restore, [&] { ok &= work.TintIVs(&duotone); }), mp);
        if (!ok) std::fprintf(stderr, "an operation answered 0\n");
    }
    CMemPool::Terminate();
    return 0;
}
