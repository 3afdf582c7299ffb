// distort_bench: speed of the distorting effects on a 24-megapixel RGB buffer (not a test).
//
//   nx_mx_distort_bench [repeats]
//
// Each effect runs as a host drives it: Pixel over bands of 32 rows (each band's input is the band
// grown by the overlap, its output the band), the others over the whole area in one tile; the
// output starts as a copy of the input, as hosts hand it, and that copy is not timed. Each figure
// is the best of the repeats, in milliseconds and megapixels per second. compare_distort.sh times
// the comparable ImageMagick and G'MIC commands on the same size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "GlassLensProcess.h"
#include "PixelProcess.h"
#include "SmudgeProcess.h"
#include "TwirlProcess.h"
#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "imaging/bench/bench_support.h"

namespace {

const unsigned long kW = 6000, kH = 4000, kBpp = 3;
int gRepeats = 3;

void Report(const char* name, double seconds) { bench::Report(name, seconds, kW * static_cast<double>(kH) / 1e6, 46, 2); }

// A smooth picture with fine grain: gradients, a disc and noise.
void Fill(unsigned char* p) {
    unsigned long x = 12345;
    for (unsigned long y = 0; y < kH; ++y)
        for (unsigned long i = 0; i < kW; ++i) {
            x = x * 1664525UL + 1013904223UL;
            const long dx = static_cast<long>(i) - 4000, dy = static_cast<long>(y) - 1200;
            const bool sun = dx * dx + dy * dy < 600 * 600;
            unsigned char* q = p + (y * kW + i) * kBpp;
            const unsigned grain = (x >> 27) & 15;
            q[0] = static_cast<unsigned char>(sun ? 255 : (y * 200 / kH + grain));
            q[1] = static_cast<unsigned char>(sun ? 220 : (i * 200 / kW + grain));
            q[2] = static_cast<unsigned char>(sun ? 110 : (180 - y * 100 / kH + grain));
        }
}

// Runs the process over the area as the host's tile walk gives it, on windows of the two blocks.
void Run(CNavProcess& p, CMemBlock& in, CMemBlock& out) {
    CNavProcess::CProcessData d(nullptr, nullptr, nullptr, C2iVector(kW, kH), CiRect(0, 0, kH, kW));
    while (p.AdvanceProcessAreas(d, 0)) {
        CMemBlock::CNavigator ns(&in, kBpp, kW, &d.readArea, kW * kBpp), nd(&out, kBpp, kW, &d.tile, kW * kBpp);
        d.source = &ns;
        d.destination = &nd;
        p.ClearStatus();
        p.ProcessNavs(d);
        d.source = d.destination = nullptr;
    }
}

void Set(CNavProcess& p, const char* code, long v1, long v2 = 0, long v3 = 0) {
    const unsigned long c = static_cast<unsigned long>(static_cast<unsigned char>(code[0])) << 24 |
                            static_cast<unsigned long>(static_cast<unsigned char>(code[1])) << 16 |
                            static_cast<unsigned long>(static_cast<unsigned char>(code[2])) << 8 |
                            static_cast<unsigned char>(code[3]);
    p.SetParameter(static_cast<long>(c), 0, v1, v2, v3);
}

}  // namespace

int main(int argc, char** argv) {
    gRepeats = bench::Repeats(argc, argv, 3);
    if (!bench::StartPools()) return 1;
    const unsigned long bytes = kW * kH * kBpp;
    {
        CMemBlock in(bytes, CMemPool::Data()), out(bytes, CMemPool::Data());
        if (!in.IsValid() || !out.IsValid()) {
            std::fprintf(stderr, "buffers could not be made\n");
            return 1;
        }
        Fill(reinterpret_cast<unsigned char*>(in.Get()));
        const auto fresh = [&] { std::memcpy(out.Get(), in.Get(), bytes); };
        std::printf("Distorting effects, %lu x %lu RGB (%d repeats):\n", kW, kH, gRepeats);

        struct Case {
            const char* name;
            std::function<CNavProcess*()> make;
        };
        const Case cases[] = {
            {"Pixel, intensity 5 (default)", [] { return new CPixelProcess; }},
            {"Pixel, intensity 10 (offsets to 5 px)", [] {
                 CNavProcess* p = new CPixelProcess;
                 Set(*p, "inty", 100);
                 return p;
             }},
            {"Pixel, Grizzen 1, intensity 10", [] {
                 CNavProcess* p = new CPixelProcess;
                 Set(*p, "inty", 100);
                 Set(*p, "efct", 1);
                 return p;
             }},
            {"Smudge, intensity 10 (default), south", [] {
                 CNavProcess* p = new CSmudgeProcess;
                 Set(*p, "S---", 0);
                 return p;
             }},
            {"Smudge, intensity 10, east", [] {
                 CNavProcess* p = new CSmudgeProcess;
                 Set(*p, "E---", 0);
                 return p;
             }},
            {"Smudge, intensity 100, south-east", [] {
                 CNavProcess* p = new CSmudgeProcess;
                 Set(*p, "inty", 1000);
                 Set(*p, "SE--", 0);
                 return p;
             }},
            {"Drip, intensity 10, south", [] {
                 CNavProcess* p = new CSmudgeProcess;
                 Set(*p, "efct", 1);
                 Set(*p, "S---", 0);
                 Set(*p, "clr0", 150 << 8, 100 << 8, 100 << 8);
                 Set(*p, "forc", 40);
                 return p;
             }},
            {"Twirl, 180 degrees", [] {
                 CNavProcess* p = new CTwirlProcess;
                 Set(*p, "inty", 180);
                 return p;
             }},
            {"Prismora, 4 slices, 30 degrees", [] {
                 CNavProcess* p = new CTwirlProcess;
                 Set(*p, "efct", 1);
                 Set(*p, "inty", 30);
                 return p;
             }},
            {"Glass Lens, Normal (default)", [] { return new CGlassLensProcess; }},
            {"Glass Lens, Bright, black outside", [] {
                 CNavProcess* p = new CGlassLensProcess;
                 Set(*p, "efct", 2);
                 Set(*p, "optn", static_cast<long>(vx::FourCC("blck")));
                 return p;
             }},
        };
        for (const Case& c : cases) {
            CNavProcess* p = c.make();
            p->SetRenderPeriod(0xFFFFFFFFUL);
            Report(c.name, bench::Best(gRepeats, fresh, [&] { Run(*p, in, out); }));
            delete p;
        }
        Report("memcpy of the buffer (yardstick)", bench::Best(gRepeats, fresh));
    }
    CMemPool::Terminate();
    return 0;
}
