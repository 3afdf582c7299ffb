/*
 * Test support for the distorting effects. A global test environment starts the memory pools and a
 * spool environment before any test. Deterministic synthetic pictures are built as Pixels, and
 * HostBuffer copies a rectangle of them into a pool block behind a navigator. RunWhole, RunTiled
 * and RunPreview drive a process as a host does, repeating ProcessNavs while it stays dirty, and
 * return the result as Pixels. A scripted clock, a progress and abort recorder, a byte hash and an
 * optional picture dump let tests check timing, progress and output; anything that touches the
 * pools needs the environment's SetUp to have run.
 */
#include "distort_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "foundation/CMemPool.h"
#include "foundation/CTimer.h"

namespace nxt {

namespace {

CSpoolEnv* gEnv = nullptr;

// Registered during static initialisation, so SetUp runs before the first test and TearDown after
// the last.
class PoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(1, CMemPool::Initialize(16UL << 20, 64UL << 20));
        gEnv = new CSpoolEnv(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
        ASSERT_TRUE(gEnv->IsValid());
    }
    void TearDown() override {
        // The spool environment is deleted before the pools end, because it was made on the data
        // pool.
        delete gEnv;
        gEnv = nullptr;
        CMemPool::Terminate();
    }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

unsigned long gClockMs = 0, gClockStep = 0;
// Each reading advances by the step: with a step of 10, the readings go 1010, 1020, 1030.
unsigned long Scripted() { return gClockMs += gClockStep; }

}  // namespace

long F(const char (&s)[5]) { return static_cast<long>(vx::FourCC(s)); }

// Takes any char pointer, reads exactly four bytes and packs the first into the top byte. So
// "SE--" from a variable works here, where F needs a literal of exactly four characters.
long Code(const char* s) {
    return static_cast<long>(static_cast<unsigned long>(static_cast<u8>(s[0])) << 24 |
                             static_cast<unsigned long>(static_cast<u8>(s[1])) << 16 |
                             static_cast<unsigned long>(static_cast<u8>(s[2])) << 8 | static_cast<u8>(s[3]));
}

CSpoolEnv* Env() { return gEnv; }

// The same w, h and bpp always give the same bytes, because the shift-xor noise advances once per
// pixel whichever branch is taken. Positions are scaled onto a 61 x 47 grid: ground lies below a
// hill line, a sun with squared radius under 36 sits at (44, 12), and sky fills the rest.
Pixels Photo(long w, long h, long bpp, bool image) {
    Pixels p(w, h, bpp);
    std::uint32_t noise = 2463534242u;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // These guards cover only a width or height of zero.
            const long sx = x * 61 / (w > 0 ? w : 1), sy = y * 47 / (h > 0 ? h : 1);
            const long dx = sx - 44, dy = sy - 12, d2 = dx * dx + dy * dy;
            const long hill = 30 + (sx * 7) % 23 / 3 - sx / 9;
            long r, g, b, a = 255;
            if (sy > hill) {
                const long grain = static_cast<long>(noise & 31);
                r = 40 + sy + grain;
                g = 90 + (sx * 2) % 60 + grain;
                b = 30 + grain / 2;
                a = 200 + (x % 5) * 10;
            } else if (d2 < 36) {
                r = 255;
                g = 230 - d2;
                b = 120;
            } else {
                r = 70 + sy * 2;
                g = 120 + sy * 2;
                b = 230 - sy;
            }
            u8* q = p.At(x, y);
            if (bpp == 1) {
                // The weights sum to 256, so >> 8 gives a weighted mean in 0..255.
                q[0] = static_cast<u8>((77 * r + 151 * g + 28 * b) >> 8);
            } else if (bpp == 3) {
                q[0] = static_cast<u8>(r);
                q[1] = static_cast<u8>(g);
                q[2] = static_cast<u8>(b);
            } else if (image) {
                q[0] = static_cast<u8>(b);
                q[1] = static_cast<u8>(g);
                q[2] = static_cast<u8>(r);
                q[3] = static_cast<u8>(a);
            } else {
                // Inverted ink: 255 is none; black ink from the darkest channel.
                const long m = r > g ? (r > b ? r : b) : (g > b ? g : b);
                // For example, r 70, g 120 and b 230 give m = 230 and bytes 95, 145, 255, 230.
                q[0] = static_cast<u8>(255 - (m - r));
                q[1] = static_cast<u8>(255 - (m - g));
                q[2] = static_cast<u8>(255 - (m - b));
                q[3] = static_cast<u8>(m);
            }
        }
    return p;
}

Pixels Coordinates(long w, long h, long bpp) {
    // Byte 0 holds x and byte 1 holds y, both modulo 256 (x = 300 stores 44), so a test can read
    // where an output pixel came from.
    Pixels p(w, h, bpp, 77);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            p.At(x, y)[0] = static_cast<u8>(x);
            if (bpp > 1) p.At(x, y)[1] = static_cast<u8>(y);
        }
    return p;
}

// Turns the picture 180 degrees about its centre, the symmetry that Twirl and Prismora keep.
Pixels Rotated(const Pixels& p) {
    Pixels r(p.w, p.h, p.bpp);
    for (long y = 0; y < p.h; ++y)
        for (long x = 0; x < p.w; ++x) std::memcpy(r.At(p.w - 1 - x, p.h - 1 - y), p.At(x, y), static_cast<size_t>(p.bpp));
    return r;
}

// An empty string means the pictures are equal; otherwise it describes the first differing byte in
// row order.
std::string FirstDifference(const Pixels& a, const Pixels& b) {
    if (a.w != b.w || a.h != b.h || a.bpp != b.bpp) return "sizes differ";
    for (long y = 0; y < a.h; ++y)
        for (long x = 0; x < a.w; ++x)
            for (long c = 0; c < a.bpp; ++c)
                if (a.At(x, y)[c] != b.At(x, y)[c]) {
                    std::ostringstream s;
                    s << "(" << x << ", " << y << ") byte " << c << ": " << int(a.At(x, y)[c]) << " vs "
                      << int(b.At(x, y)[c]);
                    return s.str();
                }
    return "";
}

// --- host buffers --------------------------------------------------------------------------------

HostBuffer::HostBuffer(const Pixels& from, const CiRect& rect)
    : w(rect.right - rect.left), h(rect.bottom - rect.top), bpp(from.bpp) {
    // A zero-area rectangle still gets a 1-byte block. Rows are copied packed, w * bpp bytes
    // apart, which matches the navigator's row stride.
    const unsigned long bytes = static_cast<unsigned long>(w * h * bpp);
    block.reset(new CMemBlock(bytes > 0 ? bytes : 1, CMemPool::Data()));
    for (long y = 0; y < h; ++y)
        std::memcpy(block->Get() + y * w * bpp, from.At(rect.left, rect.top + y), static_cast<size_t>(w * bpp));
    nav.reset(new CMemBlock::CNavigator(block.get(), static_cast<unsigned long>(bpp), static_cast<unsigned long>(w),
                                        nullptr, static_cast<unsigned long>(w * bpp)));
}

HostBuffer::HostBuffer(const Pixels& from) : HostBuffer(from, CiRect(0, 0, from.h, from.w)) {}

// Copies the whole block back, relying on Pixels holding exactly w * h * bpp bytes.
Pixels HostBuffer::Get() const {
    Pixels p(w, h, bpp);
    std::memcpy(p.bytes.data(), block->Get(), p.bytes.size());
    return p;
}

void HostBuffer::PutInto(Pixels& to, const CiRect& rect) const {
    for (long y = 0; y < h; ++y)
        std::memcpy(to.At(rect.left, rect.top + y), block->Get() + y * w * bpp, static_cast<size_t>(w * bpp));
}

// --- runs ----------------------------------------------------------------------------------------

Pixels RunWhole(CNavProcess& p, const Pixels& src, int* calls) {
    // The output starts as a copy of the input, the way a host hands it over.
    HostBuffer in(src), out(src);
    const CiRect all(0, 0, src.h, src.w);
    const CNavProcess::CProcessData d(in.Nav(), out.Nav(), nullptr, C2iVector(src.w, src.h), all, all, all);
    p.ClearStatus();
    int n = 0;
    do {
        p.ProcessNavs(d);
        ++n;
    } while ((p.IsProcessDirty() || p.IsParamsDirty()) && n < 100000);
    if (calls) *calls = n;
    return out.Get();
}

Pixels RunTiled(CNavProcess& p, const Pixels& src, int* tiles) {
    // Each tile reads from src over readArea and writes its tile into result, so tiles already
    // done never feed later ones.
    Pixels result = src;
    CNavProcess::CProcessData d(nullptr, nullptr, nullptr, C2iVector(src.w, src.h), CiRect(0, 0, src.h, src.w));
    int n = 0;
    while (p.AdvanceProcessAreas(d, 0)) {
        ++n;
        HostBuffer in(src, d.readArea), out(result, d.tile);
        d.source = in.Nav();
        d.destination = out.Nav();
        p.ClearStatus();
        int calls = 0;
        do {
            p.ProcessNavs(d);
        } while ((p.IsProcessDirty() || p.IsParamsDirty()) && ++calls < 100000);
        out.PutInto(result, d.tile);
        d.source = d.destination = nullptr;
    }
    if (tiles) *tiles = n;
    return result;
}

Pixels ImagePixels(CImage& im) {
    CImage::CImNavigator n(&im, 0);
    Pixels p(static_cast<long>(n.TotalX()), static_cast<long>(n.TotalY()), 4);
    for (long y = 0; y < p.h; ++y)
        std::memcpy(p.At(0, y), n.AtAbs(0, static_cast<unsigned long>(y)), static_cast<size_t>(p.w * 4));
    return p;
}

void PutImage(CImage& im, const Pixels& p) {
    CImage::CImNavigator n(&im, 1);
    for (long y = 0; y < p.h; ++y)
        std::memcpy(static_cast<void*>(n.AtAbs(0, static_cast<unsigned long>(y))), p.At(0, y), static_cast<size_t>(p.w * 4));
}

Pixels RunPreview(CNavProcess& p, const Pixels& src, const Pixels& start) {
    CImage s(Env(), static_cast<unsigned long>(src.w), static_cast<unsigned long>(src.h)),
        d(Env(), static_cast<unsigned long>(src.w), static_cast<unsigned long>(src.h));
    PutImage(s, src);
    // An empty start makes the destination begin as a copy of the source.
    PutImage(d, start.bytes.empty() ? src : start);
    {
        CImage::CImNavigator ns(&s, 0), nd(&d, 1);
        const CiRect all(0, 0, src.h, src.w);
        const CNavProcess::CImageProcessData run(&ns, &nd, nullptr, C2iVector(src.w, src.h), all, all, all);
        p.ClearStatus();
        // Preview mode is set, so Twirl, for one, takes the nearest pixel instead of
        // interpolating.
        p.SetPreview(1);
        int n = 0;
        do {
            p.ProcessNavs(run);
        } while ((p.IsProcessDirty() || p.IsParamsDirty()) && ++n < 100000);
    }
    // The navigators are destroyed with their block before d is read.
    return ImagePixels(d);
}

// --- clock, progress, hashes ----------------------------------------------------------------------

ScriptedClock::ScriptedClock(unsigned long msPerReading) {
    // Readings start from 1000 plus the step.
    gClockMs = 1000;
    gClockStep = msPerReading;
    CTimer::SetClockProc(Scripted);
}

// Clears the clock procedure again by passing nullptr.
ScriptedClock::~ScriptedClock() { CTimer::SetClockProc(nullptr); }

std::vector<std::pair<long, long>> Recorder::progress;
int Recorder::polls = 0;
int Recorder::abortAfter = -1;

void Recorder::Reset(int abortAfterPolls) {
    progress.clear();
    polls = 0;
    // A negative count never aborts. With 2, the first and second polls continue and the third
    // aborts.
    abortAfter = abortAfterPolls;
}

void Recorder::Progress(long done, long total) { progress.push_back(std::make_pair(done, total)); }

unsigned char Recorder::Abort() {
    ++polls;
    // polls counts every call, whether it aborts or not.
    return abortAfter >= 0 && polls > abortAfter ? 1 : 0;
}

void Recorder::Attach(CNavProcess& p) {
    p.SetProgressProc(&Recorder::Progress);
    p.SetAbortProc(&Recorder::Abort);
}

std::uint64_t Fnv(const Pixels& p) {
    // A 64-bit xor-then-multiply over every byte in order, wrapping modulo 2^64, so the result
    // depends on both the values and the order of the bytes.
    std::uint64_t h = 1469598103934665603ull;
    for (u8 b : p.bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

void Dump(const std::string& name, const Pixels& p, bool bgr) {
    const char* dir = std::getenv("NX_GOLDEN_DIR");
    if (!dir) return;
    // Writes only when NX_GOLDEN_DIR is set. The path is joined with a backslash, and a failed
    // open is skipped silently.
    const std::string path = std::string(dir) + "\\" + name + (p.bpp == 1 ? ".pgm" : ".ppm");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "%s\n%ld %ld\n255\n", p.bpp == 1 ? "P5" : "P6", p.w, p.h);
    for (long i = 0; i < p.w * p.h; ++i) {
        const u8* q = p.bytes.data() + i * p.bpp;
        if (p.bpp == 1) {
            std::fwrite(q, 1, 1, f);
        } else {
            // Three channels are written: bgr swaps the first and third, and any fourth byte is
            // dropped.
            const u8 rgb[3] = {q[bgr ? 2 : 0], q[1], q[bgr ? 0 : 2]};
            std::fwrite(rgb, 1, 3, f);
        }
    }
    std::fclose(f);
}

}  // namespace nxt
