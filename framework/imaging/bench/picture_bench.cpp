// picture_bench: speed of the drop shadow and of drawing into a memory device context (not a test).
//
//   nx_picture_bench [repeats]
//
// MakeShadow of a 2000 x 2000 picture (an opaque rounded badge on transparent black, with a soft
// rim) at radius 20, offset (5, 5), opacity 1; compare_shadow.sh runs ImageMagick's
// -shadow 100x20+5+5 (the shadow alone, and laid under the picture) on the same picture. The
// cascade at radius 20 spreads like a Gaussian of the sigma printed beside it.
// Blit of a 6000 x 4000 image into a memory device context holding a bitmap compatible with the
// screen, unscaled; beside it the floor of the same draw: one StretchDIBits of a buffer made
// beforehand, and a plain copy of the image's bytes. Each figure is the best of the repeats.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CImage.h"
#include "imaging/bench/bench_support.h"

namespace {

int gRepeats = 3;

double Best(const std::function<void()>& work) { return bench::Best(gRepeats, work); }

void Report(const char* name, double seconds, double megapixels) { bench::Report(name, seconds, megapixels, 52); }

// A rounded badge filling most of the picture: opaque inside, a 24-pixel rim fading out, and
// transparent black around it (the same picture compare_shadow.sh draws).
void PaintBadge(CImage* im, unsigned long n) {
    CImage::CImNavigator nav(im, 1);
    const double c = n / 2.0, half = n * 0.4, corner = n * 0.1;
    for (unsigned long y = 0; y < n; ++y) {
        CImVector* p = nav.AtAbs(0, y);
        for (unsigned long x = 0; x < n; ++x) {
            const double dx = std::fabs(x + 0.5 - c) - (half - corner), dy = std::fabs(y + 0.5 - c) - (half - corner);
            const double d = std::sqrt((dx > 0 ? dx * dx : 0) + (dy > 0 ? dy * dy : 0)) - corner;
            const double a = d <= -24 ? 255 : d >= 0 ? 0 : 255 * (-d / 24);
            if (a <= 0) {
                p[x].Set(0UL);
                continue;
            }
            p[x].Set(static_cast<unsigned char>(a), static_cast<unsigned char>(40 + x * 180 / n),
                     static_cast<unsigned char>(200 - y * 150 / n), 90);
        }
    }
}

void PaintPhoto(CImage* im, unsigned long w, unsigned long h) {
    CImage::CImNavigator nav(im, 1);
    unsigned long seed = 1;
    for (unsigned long y = 0; y < h; ++y) {
        CImVector* p = nav.AtAbs(0, y);
        for (unsigned long x = 0; x < w; ++x) {
            seed = seed * 1664525UL + 1013904223UL;
            p[x].Set(static_cast<unsigned char>(seed >> 24), static_cast<unsigned char>(x * 200 / w + (seed >> 28)),
                     static_cast<unsigned char>(y * 220 / h), static_cast<unsigned char>(180 - y * 120 / h));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    gRepeats = bench::Repeats(argc, argv, 3);
    if (!bench::StartPools()) return 1;
    unsigned char ok = 1;
    {
        CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
        const unsigned long n = 2000;
        CImage badge(&env, n, n, 0);
        if (!env.IsValid() || !badge.IsValid()) {
            std::fprintf(stderr, "images could not be made\n");
            return 1;
        }
        PaintBadge(&badge, n);
        const CImage::CShadowData shadow(C2iVector(5, 5), 20, 1.0f, nullptr, 0);
        std::printf("MakeShadow of a %lu x %lu badge, radius 20 (sigma %.2f), offset (5, 5), best of %d:\n", n, n, bench::CascadeSigma(20),
                    gRepeats);
        unsigned long rw = 0, rh = 0;
        const double shadowTime = Best([&] {
            CImage* s = badge.MakeShadow(shadow);
            if (!s) {
                ok = 0;
                return;
            }
            rw = s->UnitsPerRow();
            rh = s->TotalRows();
            delete s;
        });
        char name[96];
        std::snprintf(name, sizeof name, "MakeShadow (result %lu x %lu)", rw, rh);
        Report(name, shadowTime, n * static_cast<double>(n) / 1e6);
    }
    {
        CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
        const unsigned long w = 6000, h = 4000;
        const double mp = w * static_cast<double>(h) / 1e6;
        CImage photo(&env, w, h, 0);
        if (!photo.IsValid()) {
            std::fprintf(stderr, "images could not be made\n");
            return 1;
        }
        PaintPhoto(&photo, w, h);
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, static_cast<int>(w), static_cast<int>(h));
        ReleaseDC(nullptr, screen);
        if (!mem || !bmp) {
            std::fprintf(stderr, "the memory device context could not be made\n");
            return 1;
        }
        HGDIOBJ old = SelectObject(mem, bmp);
        std::printf("Blit of %lu x %lu into a memory device context, best of %d:\n", w, h, gRepeats);
        Report("Blit (dc, at (0, 0))", Best([&] { ok &= photo.Blit(mem, C2iVector(0, 0)); }), mp);

        std::vector<std::uint32_t> ready(static_cast<std::size_t>(w) * h), copy(ready.size());
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = static_cast<LONG>(w);
        bi.bmiHeader.biHeight = static_cast<LONG>(h);
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        Report("floor: StretchDIBits of a buffer made beforehand", Best([&] {
                   StretchDIBits(mem, 0, 0, static_cast<int>(w), static_cast<int>(h), 0, 0, static_cast<int>(w),
                                 static_cast<int>(h), ready.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
                   GdiFlush();
               }),
               mp);
        {
            CImage::CImNavigator nav(&photo, 0);
            const char* bytes = reinterpret_cast<const char*>(nav.AtAbs(0, 0));
            Report("floor: memcpy of the image's bytes", Best([&] { std::memcpy(copy.data(), bytes, copy.size() * 4); }), mp);
        }
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    if (!ok) std::fprintf(stderr, "an operation failed\n");
    CMemPool::Terminate();
    return ok ? 0 : 1;
}
