/*
 * Test helpers that build repeatable test pictures, crop and compare them, and drive a CNavProcess
 * over a picture either in one call or tile by tile. Each tile gets fresh host buffers copied from
 * the picture, and the output is copied back afterwards. ScriptedClock swaps the timer's clock
 * source for one that moves a fixed step on every reading, and keeps its state in file-level
 * globals. A global gtest environment starts the memory pools before any test runs and ends them
 * after the last one.
 */
#include "tile_runs.h"

#include "foundation/CMemPool.h"
#include "foundation/CTimer.h"
#include "imaging/CConversionNavigator.h"

#include <cstring>
#include <sstream>

namespace nxfxtest {

unsigned long F(const char (&s)[5]) { return vx::FourCC(s); }

// The seed is mixed once, then a linear congruential step runs for every byte, so the same size
// and seed always give the same bytes.
Picture MakePicture(long w, long h, long bpp, unsigned seed) {
    Picture p(w, h, bpp);
    unsigned long x = seed * 2654435761UL + 7;
    for (long y = 0; y < h; ++y)
        for (long i = 0; i < w; ++i)
            for (long b = 0; b < bpp; ++b) {
                x = x * 1664525UL + 1013904223UL;
                // (x >> 24) % 23 lies in 0..22, so the grain lies in -11..11.
                const long grain = static_cast<long>((x >> 24) % 23) - 11;
                // Integer steps run left to right. With w = 10, i = 9, b = 0 and bpp = 3: 9*255/9
                // = 255, times 1 is 255, divided by 4 is 63; at y = 0 and b = 0 that is 63 before
                // the patches and the grain.
                long v = (i * 255) / (w > 1 ? w - 1 : 1) * (b + 1) / (bpp + 1) + (y * 160) / (h > 1 ? h : 1) + b * 37;
                if ((i / 9 + y / 7 + b) % 5 == 0) v = 250 - b * 20;             // hard patches
                if (i > w / 3 && i < w / 2 && y > h / 4 && y < h / 2) v = 8 + b;  // a dark block
                // Wraps into 0..255 before the grain is added, then clamps, so the grain can push
                // a value past either end only as far as the clamp.
                v = (v % 256) + grain;
                p.At(i, y, b) = static_cast<u8>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
    return p;
}

// Reads p without bounds checks, so r must lie inside p.
Picture Crop(const Picture& p, const CiRect& r) {
    Picture out(r.Width(), r.Height(), p.bpp);
    for (long y = 0; y < r.Height(); ++y)
        for (long x = 0; x < r.Width(); ++x)
            for (long c = 0; c < p.bpp; ++c) out.At(x, y, c) = p.At(r.left + x, r.top + y, c);
    return out;
}

// Scans rows, then columns, then channels, so the first difference reported is the topmost, then
// leftmost, then lowest channel.
std::string FirstDifference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.bpp != b.bpp) return "the pictures differ in size";
    for (long y = 0; y < a.height; ++y)
        for (long x = 0; x < a.width; ++x)
            for (long c = 0; c < a.bpp; ++c)
                if (a.At(x, y, c) != b.At(x, y, c)) {
                    std::ostringstream s;
                    s << "(" << x << ", " << y << ") byte " << c << ": " << int(a.At(x, y, c)) << " vs "
                      << int(b.At(x, y, c));
                    return s.str();
                }
    return "";
}

namespace {

// Any byte count other than 1 or 3 is taken as CMYK.
CConversionNavigator::EImagetype TypeOf(long bpp) {
    return bpp == 1 ? CConversionNavigator::kGRY1 : (bpp == 3 ? CConversionNavigator::kRGB3 : CConversionNavigator::kCMYK);
}

// One host buffer: a copy of a rectangle of the picture in a block of its own, rows padded.
struct HostBuffer {
    // The members start in declaration order, so rowBytes is set before block is sized from it.
    // For example, width 5, bpp 3 and padding 2 give 17 bytes a row; the block gets one spare
    // byte. Padding bytes are not copied from the picture.
    HostBuffer(const Picture& p, const CiRect& r, long padding)
        : rect(r), rowBytes(static_cast<unsigned long>(r.Width() * p.bpp + padding)),
          block(rowBytes * static_cast<unsigned long>(r.Height()) + 1, CMemPool::Data()),
          nav(TypeOf(p.bpp), &block, static_cast<unsigned long>(r.Width()), nullptr, rowBytes) {
        for (long y = 0; y < r.Height(); ++y)
            std::memcpy(block.Get() + y * rowBytes, p.Row(r.top + y) + r.left * p.bpp, size_t(r.Width() * p.bpp));
    }
    // Copies only width * bpp bytes of each row, so padding never reaches the picture.
    void WriteBack(Picture& p) const {
        for (long y = 0; y < rect.Height(); ++y)
            std::memcpy(p.Row(rect.top + y) + rect.left * p.bpp, block.Get() + y * rowBytes, size_t(rect.Width() * p.bpp));
    }
    CiRect rect;
    unsigned long rowBytes;
    CMemBlock block;
    CConversionNavigator nav;
};

// Caps both the total ProcessNavs calls and the tile count, so a process that never turns clean or
// never stops advancing still ends.
const int kMaxCalls = 100000;

}  // namespace

RunStats RunTiled(CNavProcess& p, Picture& picture, const CiRect& area, bool sliced) {
    RunStats stats;
    // A tile in one call, as in the filter's own runs: a slice of the process's own length (a few
    // milliseconds of the real clock) would end it early on a busy machine.
    if (!sliced) p.SetRenderPeriod(0xFFFFFFFFUL);
    // Every input is taken from the picture as it was at the start, so tiles already written back
    // never feed a later tile's read area.
    const Picture original = picture;
    CNavProcess::CProcessData run(nullptr, nullptr, nullptr, C2iVector(picture.width, picture.height), area);
    long padding = 0;
    while (p.AdvanceProcessAreas(run, 0)) {
        if (run.tile.Empty()) break;
        HostBuffer in(original, run.readArea, padding), out(picture, run.tile, padding + 1);
        // The input padding cycles 0, 3, 6, 2, 5, 1, 4; the output always has one byte more, so
        // the two strides differ on every tile.
        padding = (padding + 3) % 7;
        run.source = &in.nav;
        run.destination = &out.nav;
        p.ClearStatus();
        ++stats.tiles;
        do {
            p.ProcessNavs(run);
            ++stats.calls;
        } while (sliced && p.IsProcessDirty() && stats.calls < kMaxCalls);
        out.WriteBack(picture);
        // The buffers die at the end of the iteration, so the pointers are cleared before run goes
        // back to AdvanceProcessAreas.
        run.source = run.destination = nullptr;
        if (stats.tiles > kMaxCalls) break;
    }
    return stats;
}

void RunWhole(CNavProcess& p, Picture& picture, const CiRect& area, bool preview) {
    const Picture original = picture;
    const CiRect all(0, 0, picture.height, picture.width);
    // The input and output get different paddings (2 and 5), so their row strides differ.
    HostBuffer in(original, all, 2), out(picture, area, 5);
    CNavProcess::CProcessData run(&in.nav, &out.nav, nullptr, C2iVector(picture.width, picture.height), area, all, area);
    p.ClearStatus();
    p.SetPreview(preview ? 1 : 0);
    // One call does it all, as in the filter's own runs: a slice of the process's own length (a few
    // milliseconds of the real clock) would end it early on a busy machine.
    p.SetRenderPeriod(0xFFFFFFFFUL);
    // Marked dirty after ClearStatus, so the single ProcessNavs call has work to do.
    p.MarkDirty(1);
    p.ProcessNavs(run);
    out.WriteBack(picture);
}

unsigned long ScriptedClock::readings = 0;

namespace {
// Shared by Clock and ScriptedClock, so only one ScriptedClock should be alive at a time.
unsigned long gNow = 0, gStep = 0;
// Each reading adds the step before it returns. With step 5, the first reading after construction
// is 100005 and the next is 100010.
unsigned long Clock() {
    ++ScriptedClock::readings;
    return gNow += gStep;
}
}  // namespace

ScriptedClock::ScriptedClock(unsigned long stepMs) {
    gNow = 100000;
    gStep = stepMs;
    readings = 0;
    CTimer::SetClockProc(Clock);
}

// Passing null hands the timer back its own clock.
ScriptedClock::~ScriptedClock() { CTimer::SetClockProc(nullptr); }

}  // namespace nxfxtest

#include <gtest/gtest.h>

namespace {

// Registered at static initialisation, so the pools exist before the first test; SetUp expects
// Initialize to return 1.
class PoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 0x40000000UL)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const gPools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

}  // namespace
