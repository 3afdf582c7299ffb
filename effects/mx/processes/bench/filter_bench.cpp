// filter_bench: speed of the Gaussian, Edge, Intensity and Noise effects on a 24-megapixel RGB
// host buffer (not a test).
//
//   nx_mx_filter_bench [repeats]
//
// Each effect at its default and at its strongest settings, run as a host run drives it: the
// process walks its tiles and renders each through conversion navigators over windows of the
// buffer (the source a pristine copy, read with the tile's overlap), without time slicing. Each
// figure is the best of the repeats, in milliseconds and megapixels per second. compare.sh times
// comparable work in vips and ImageMagick.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "EdgeProcess.h"
#include "GaussianProcess.h"
#include "IntensityProcess.h"
#include "NoiseProcess.h"
#include "foundation/CMemPool.h"
#include "imaging/CConversionNavigator.h"
#include "imaging/bench/bench_support.h"

namespace {

// Each buffer is 6000 * 4000 * 3 = 72,000,000 bytes.
const unsigned long kW = 6000, kH = 4000, kBpp = 3;
int gRepeats = 3;

// A deterministic generator seeded with 1 adds 0..31 of grain to a horizontal ramp of 0..254 and a
// vertical ramp of 0..99. Sums above 255 are clamped: the last column with the last row and full
// grain gives 254 + 99 + 31 = 384, stored as 255.
void Fill(char* p, unsigned long w, unsigned long h) {
    unsigned long x = 1;
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long i = 0; i < w * kBpp; ++i) {
            x = x * 1664525UL + 1013904223UL;
            const unsigned long v = (i / kBpp) * 255 / w + y * 100 / h + ((x >> 24) & 31);
            p[y * w * kBpp + i] = static_cast<char>(v > 255 ? 255 : v);
        }
}

// One host run over the whole buffer.
void Run(CNavProcess& p, CMemBlock& source, CMemBlock& work) {
    // This is set on every run because each repeat gets a freshly made process.
    p.SetRenderPeriod(0xFFFFFFFFUL);
    // CiRect takes top, left, bottom, right, so this is the whole 6000 x 4000 area.
    CNavProcess::CProcessData run(nullptr, nullptr, nullptr, C2iVector(kW, kH), CiRect(0, 0, kH, kW));
    while (p.AdvanceProcessAreas(run, 0)) {
        // The input window is readArea (the tile plus its overlap) of the untouched source, and
        // the output window is the tile of work. In both, rows are kW * kBpp bytes apart.
        CConversionNavigator in(CConversionNavigator::kRGB3, &source, kW, &run.readArea, kW * kBpp);
        CConversionNavigator out(CConversionNavigator::kRGB3, &work, kW, &run.tile, kW * kBpp);
        run.source = &in;
        run.destination = &out;
        p.ClearStatus();
        p.ProcessNavs(run);
        // The navigators end with this iteration, so the pointers to them are cleared first.
        run.source = run.destination = nullptr;
    }
}

struct Case {
    const char* name;
    std::function<std::unique_ptr<CNavProcess>()> make;
};

template <class P>
std::function<std::unique_ptr<CNavProcess>()> Make(std::function<void(P&)> setup) {
    // The setup is captured by value, so each call builds a new P, configures it and returns it as
    // a CNavProcess.
    return [setup] {
        std::unique_ptr<P> p(new P);
        setup(*p);
        return std::unique_ptr<CNavProcess>(std::move(p));
    };
}

// Only value1 is set; value2 and value3 are 0.
void Set(CNavProcess& p, const char (&command)[5], long value) { p.SetParameter(static_cast<long>(vx::FourCC(command)), 0, value, 0, 0); }

}  // namespace

int main(int argc, char** argv) {
    gRepeats = bench::Repeats(argc, argv, 3);
    if (!bench::StartPools()) return 1;
    const unsigned long bytes = kW * kH * kBpp;
    CMemBlock source(bytes, CMemPool::Data()), work(bytes, CMemPool::Data());
    if (!source.IsValid() || !work.IsValid()) {
        std::fprintf(stderr, "buffers could not be made\n");
        return 1;
    }
    Fill(source.Get(), kW, kH);
    const Case cases[] = {
        {"gaussian blur 3 (default)", Make<CGaussianProcess>([](CGaussianProcess&) {})},
        {"gaussian blur 20 (dial's strongest)", Make<CGaussianProcess>([](CGaussianProcess& p) { Set(p, "inty", 1000); })},
        {"gaussian blur 100 (record's strongest)", Make<CGaussianProcess>([](CGaussianProcess& p) { Set(p, "inty", 5000); })},
        {"gaussian weave 20", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "efct", 1);
         })},
        {"gaussian diamond 20", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "efct", 3);
         })},
        {"edge normal 3 (default)", Make<CEdgeProcess>([](CEdgeProcess&) {})},
        {"edge soft 100", Make<CEdgeProcess>([](CEdgeProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "efct", 1);
         })},
        {"edge directional 100 at 30", Make<CEdgeProcess>([](CEdgeProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "efct", 2);
             Set(p, "drct", 30);
         })},
        {"intensity 3 (default)", Make<CIntensityProcess>([](CIntensityProcess&) {})},
        {"intensity 100", Make<CIntensityProcess>([](CIntensityProcess& p) { Set(p, "inty", 1000); })},
        {"intensity -100", Make<CIntensityProcess>([](CIntensityProcess& p) { Set(p, "inty", 1); })},
        {"noise hue protected 3 (default)", Make<CNoiseProcess>([](CNoiseProcess&) {})},
        {"noise hue protected 100", Make<CNoiseProcess>([](CNoiseProcess& p) { Set(p, "inty", 1000); })},
        {"noise grime layer 100", Make<CNoiseProcess>([](CNoiseProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "type", 1);
         })},
        {"noise special color 100", Make<CNoiseProcess>([](CNoiseProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "type", 2);
             // clr0 takes its three 16-bit channels in value1..value3, which Set cannot pass.
             p.SetParameter(static_cast<long>(vx::FourCC("clr0")), 0, 0x2000, 0x9000, 0xF000);
         })},
    };
    // 6000 * 4000 / 1e6 = 24 MP, the divisor for the rate.
    const double mp = kW * static_cast<double>(kH) / 1e6;
    std::printf("%lu x %lu RGB host buffer (%.1f MP), best of %d:\n", kW, kH, mp, gRepeats);
    for (const Case& c : cases) {
        std::unique_ptr<CNavProcess> p;
        const double best = bench::Best(
            gRepeats,
            [&] {
                // Before each repeat, work is restored from source and a fresh process is made, so
                // no repeat sees an earlier repeat's output or state.
                std::memcpy(work.Get(), source.Get(), bytes);
                p = c.make();
            },
            [&] { Run(*p, source, work); });
        bench::Report(c.name, best, mp, 40);
        // Flushing per case shows each line as soon as its case ends.
        std::fflush(stdout);
    }
    CMemPool::Terminate();
    return 0;
}
