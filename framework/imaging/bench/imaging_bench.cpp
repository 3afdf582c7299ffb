// imaging_bench: speed of the apply step and of resampling on 24-megapixel images (not a test).
//
//   nx_imaging_bench [repeats]
//
// DoApplyMode on a 6000 x 4000 RGBA buffer in 'mult', 'scrn' and 'diff' at mix 0 and 128;
// Resample of a 6000 x 4000 image to 1500 x 1000 and up by 2 to 12000 x 8000, nearest and
// bilinear. Each figure is the best of the repeats, in milliseconds and megapixels per second
// (of the result). compare.sh times the same work in vips and ImageMagick.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CNavProcess.h"
#include "imaging/bench/bench_support.h"

namespace {

const unsigned long kW = 6000, kH = 4000;
int gRepeats = 5;

void Report(const char* name, double seconds, double megapixels) { bench::Report(name, seconds, megapixels, 44); }

void Fill(char* p, unsigned long n, unsigned long seed) {
    unsigned long x = seed;
    for (unsigned long i = 0; i < n; ++i) {
        x = x * 1664525UL + 1013904223UL;
        p[i] = static_cast<char>(x >> 24);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gRepeats = bench::Repeats(argc, argv, 5);
    // The pools must exist before any CMemBlock or CSpoolEnv below allocates from
    // CMemPool::Data().
    if (!bench::StartPools()) return 1;
    const double mp = kW * static_cast<double>(kH) / 1e6;
    {
        // 6000 x 4000 x 4 = 96,000,000 bytes, which fits even a 32-bit unsigned long.
        const unsigned long bytes = kW * kH * 4;
        // src is read and res is written. keep holds the bytes res is reset to before each repeat.
        CMemBlock src(bytes, CMemPool::Data()), res(bytes, CMemPool::Data()), keep(bytes, CMemPool::Data());
        if (!src.IsValid() || !res.IsValid() || !keep.IsValid()) {
            std::fprintf(stderr, "buffers could not be made\n");
            return 1;
        }
        Fill(src.Get(), bytes, 1);
        // A different seed from src, so source and destination differ.
        Fill(keep.Get(), bytes, 2);
        CMemBlock::CNavigator ns(&src, 4, kW), nr(&res, 4, kW);
        std::printf("DoApplyMode, %lu x %lu RGBA (%d repeats):\n", kW, kH, gRepeats);
        const char* modes[] = {"mult", "scrn", "diff"};
        for (const char* m : modes) {
            for (long mix : {0L, 128L}) {
                CNavProcess p;
                // Packs the four characters of the mode name high byte first. For example, "mult"
                // gives 0x6D756C74.
                const unsigned long mode = static_cast<unsigned long>(static_cast<unsigned char>(m[0])) << 24 |
                                           static_cast<unsigned long>(static_cast<unsigned char>(m[1])) << 16 |
                                           static_cast<unsigned long>(static_cast<unsigned char>(m[2])) << 8 |
                                           static_cast<unsigned char>(m[3]);
                // A fresh CNavProcess for each case, so no setting carries over from the previous
                // case.
                p.SetParameter(static_cast<long>(CNavProcess::kSetApplyMode), 0, static_cast<long>(mode), 0, 0);
                p.SetParameter(static_cast<long>(CNavProcess::kSetComposite), 0, mix, 0, 0);
                char name[64];
                std::snprintf(name, sizeof(name), "'%s' mix %ld", m, mix);
                // res is reset from keep, untimed, before each timed DoApplyMode. Every repeat
                // then starts from the same destination bytes, whatever earlier repeats wrote.
                Report(name, bench::Best(gRepeats, [&] { std::memcpy(res.Get(), keep.Get(), bytes); }, [&] { p.DoApplyMode(&ns, &nr); }), mp);
            }
        }
        // Times the same 96 MB copy that each reset does, as a floor for the modes.
        Report("memcpy of the same bytes (yardstick)", bench::Best(gRepeats, [&] { std::memcpy(res.Get(), keep.Get(), bytes); }), mp);
    }
    {
        // The buffers above were freed when their scope ended, before this image is made.
        CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
        CImage source(&env, kW, kH, 0);
        if (!env.IsValid() || !source.IsValid()) {
            std::fprintf(stderr, "images could not be made\n");
            return 1;
        }
        {
            // The navigator's scope ends right after the fill, before any resampling.
            CImage::CImNavigator n(&source, 1);
            Fill(reinterpret_cast<char*>(n.B_()), kW * kH * 4, 3);
        }
        std::printf("Resample from %lu x %lu, the source kept (%d repeats):\n", kW, kH, gRepeats);
        struct Case {
            const char* name;
            unsigned long w, h;
            CImage::EFilter filter;
        };
        const Case cases[] = {
            {"nearest to 1500 x 1000", 1500, 1000, CImage::kNearest},
            {"bilinear to 1500 x 1000", 1500, 1000, CImage::kBilinear},
            {"nearest up by 2 (12000 x 8000)", 2 * kW, 2 * kH, CImage::kNearest},
            {"bilinear up by 2 (12000 x 8000)", 2 * kW, 2 * kH, CImage::kBilinear},
        };
        for (const Case& c : cases) {
            // Each destination is made per case. One that cannot be made skips only its own case.
            CImage out(&env, c.w, c.h, 0);
            if (!out.IsValid()) {
                std::fprintf(stderr, "%s: no destination\n", c.name);
                continue;
            }
            unsigned char ok = 1;
            // ok is combined with &= across repeats, so a single failing repeat shows.
            const double s = bench::Best(gRepeats, [&] { ok &= out.Resample(&source, c.filter, 1); });
            // The rate counts result pixels: 1.5 MP for the downscale, 96 MP for doubling.
            Report(c.name, s, c.w * static_cast<double>(c.h) / 1e6);
            if (!ok) std::fprintf(stderr, "%s: Resample answered 0\n", c.name);
        }
    }
    // Runs after both scopes have closed, so every block and image is gone before the pools are.
    CMemPool::Terminate();
    return 0;
}
