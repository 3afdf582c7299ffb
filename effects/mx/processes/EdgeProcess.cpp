// CEdgeProcess: Normal, Soft and Directional edges over a source read with a one-pixel margin.
// Rows above and below the source are its first and last rows; a pixel on the source's left or
// right edge is its own neighbour on that side. The apply step lines the source up with the tile,
// not with the margin it was read with.
#include "EdgeProcess.h"

#include "ProcessRows.h"
#include "foundation/CmFormat.h"
#include "foundation/VxIntOps.h"

#include <cstdlib>

using namespace nxfx;

namespace {

// The outer weights of the kernel in clockwise order, as indices into the 3 x 3 kernel.
const int kRing[8] = {0, 1, 2, 5, 8, 7, 6, 3};

inline long Abs(long v) { return v < 0 ? -v : v; }

}  // namespace

CEdgeProcess::CEdgeProcess()
    : CEffectProcess(kEdgeProcess, static_cast<long>(sizeof(SParams))), params(), bpp(0), row(0) {
    SetNavUser(&params);
    SetDefaultParams();
    SetRenderPeriod(4);
}

CEdgeProcess::~CEdgeProcess() {}

void CEdgeProcess::GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) {
    RowBands(tile, overlap, flag, 1);
}

// Every command marks the process dirty. The intensity is kept to -100..100 (the dial's 1..1000
// give 0..100), the direction to 0..360 degrees.
void CEdgeProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    switch (static_cast<unsigned long>(command)) {
    case kDirection:
    case kRotation:
        params.direction = Clamp(value1, 0, 360);
        break;
    case kEffect:
        params.mode = value1;
        break;
    case kIntensity:
        params.intensity = Clamp(vx::TruncL(static_cast<double>(value1) * 0.1), -100, 100);
        break;
    case kReset:
        SetDefaultParams();
        break;
    default:
        CNavProcess::SetParameter(command, sub, value1, value2, value3);  // 'aply', 'comp', 'rand', 'undo', 'redo'
        break;
    }
    MarkDirty(1);
}

void CEdgeProcess::SetDefaultParams() {
    params.head.comp = 0;
    params.head.aply = CNavProcess::kNormal;  // the apply mode, not Edge's Normal mode
    params.intensity = 3;
    params.mode = kNormal;
    params.direction = 0;
    paramsDirty = 1;
}

unsigned char CEdgeProcess::ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write) {
    std::int32_t v[nxrec::kMaxFields] = {0, 0, params.intensity, params.mode, params.direction};
    if (!ExchangeFields(nxrec::kEdgeRecord, record, bytes, write, v)) return 0;
    if (!write) {
        params.intensity = v[2];
        params.mode = v[3];
        params.direction = v[4];
    }
    return 1;
}

// The whole steps turn the ring (each weight takes its anticlockwise neighbour's value); then
// t = direction x 0.022222223 - k in double, stored as a float, and 1 - t from the unstored t,
// stored as a float; every ring weight becomes trunc((1 - t) w + t w') in double.
long CEdgeProcess::RotateCompassKernel(long u, long direction, long kernel[9]) {
    const long ring[8] = {u, u, u, u, -u, -u, -u, u};
    const long k = direction / 45;
    long turned[8];
    for (int i = 0; i < 8; ++i) turned[i] = ring[((i - k) % 8 + 8) % 8];
    const float step = 0.022222223f;
    const double td = static_cast<double>(direction) * static_cast<double>(step) - static_cast<double>(k);
    const float t = static_cast<float>(td);
    const float rest = static_cast<float>(1.0 - td);
    for (int i = 0; i < 8; ++i) {
        const long w = turned[i], wp = turned[(i + 7) % 8];
        kernel[kRing[i]] = vx::TruncL(static_cast<double>(rest) * static_cast<double>(w) +
                                      static_cast<double>(t) * static_cast<double>(wp));
    }
    kernel[4] = -2 * u;
    long sum = 0;
    for (int i = 0; i < 9; ++i) sum += kernel[i];
    return sum < 256 ? 256 : sum;
}

void CEdgeProcess::ProcessNavs(const CProcessData& data) {
    if (!FilterPending(data)) return;
    if (!setUp) {
        bpp = Bpp(data.source);
        row = Height(data.destination) - 1;
        setUp = 1;
    }
    if (paramsDirty) {
        row = Height(data.destination) - 1;
        paramsDirty = 0;
        processDirty = 1;
        aborted = 0;
    }
    if (!preview && BandStopped(data)) return;
    long ox = 0, oy = 0;
    SourceOffset(data, ox, oy);
    if (params.mode == kDirectional)
        Directional(data, ox, oy);
    else
        Gradient(data, ox, oy);
    if (!processDirty && HasApplyMode()) ApplyOverSource(data, ox, oy);
}

namespace {

// The three source rows around one destination row, each already at the destination's first
// byte, and the offsets of the left and right neighbours (0 on the source's edges).
struct Window {
    const u8* above;
    const u8* centre;
    const u8* below;
    long left, right;
};

// Normal (f scaled or not) and Soft over the bytes [k0, k1) of a row.
template <bool kSoft>
void GradientRun(const Window& n, u8* out, long k0, long k1, long f, long invert) {
    const u8 *a = n.above, *c = n.centre, *b = n.below;
    const long lo = n.left, ro = n.right;
    for (long k = k0; k < k1; ++k) {
        const int A = a[k], B = b[k], L = c[k + lo], R = c[k + ro], C = c[k];
        const int AL = a[k + lo], AR = a[k + ro], BL = b[k + lo], BR = b[k + ro];
        const int straight = std::abs(R - L) + std::abs(B - A), diagonal = std::abs(AL - BR) + std::abs(BL - AR);
        int v;
        if (kSoft) {
            const int s = std::abs(A - C) + std::abs(B - C) + std::abs(L - C) + std::abs(R - C) + std::abs(AL - C) +
                          std::abs(AR - C) + std::abs(BL - C) + std::abs(BR - C);
            v = (static_cast<int>(f) * (5 * straight + 4 * diagonal + 2 * s)) >> 13;
        } else {
            v = (static_cast<int>(f) * (512 * straight + 362 * diagonal)) >> 16;
        }
        out[k] = static_cast<u8>((v > 255 ? 255 : v) ^ static_cast<int>(invert));
    }
}

// The compass kernel over the bytes [k0, k1) of a row: the weighted sum divided by the divisor
// (toward zero), kept to 0..255.
void CompassRun(const Window& n, u8* out, long k0, long k1, const long kw[9], long divisor, long invert) {
    const u8 *a = n.above, *c = n.centre, *b = n.below;
    const long lo = n.left, ro = n.right;
    const int w0 = static_cast<int>(kw[0]), w1 = static_cast<int>(kw[1]), w2 = static_cast<int>(kw[2]);
    const int w3 = static_cast<int>(kw[3]), w4 = static_cast<int>(kw[4]), w5 = static_cast<int>(kw[5]);
    const int w6 = static_cast<int>(kw[6]), w7 = static_cast<int>(kw[7]), w8 = static_cast<int>(kw[8]);
    for (long k = k0; k < k1; ++k) {
        const int sum = w0 * a[k + lo] + w1 * a[k] + w2 * a[k + ro] + w3 * c[k + lo] + w4 * c[k] + w5 * c[k + ro] +
                        w6 * b[k + lo] + w7 * b[k] + w8 * b[k + ro];
        int v;
        if (divisor == 256)
            v = (sum + ((sum >> 31) & 255)) >> 8;  // sum / 256, toward zero
        else
            v = sum / static_cast<int>(divisor);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        out[k] = static_cast<u8>(v ^ static_cast<int>(invert));
    }
}

}  // namespace

// One destination row: its first and last pixels with the neighbours the source's edges leave
// them, the pixels between in one run.
template <class Run>
static void EdgeRow(const CMemBlock::CNavigator* src, const CMemBlock::CNavigator* dst, long y, long ox, long oy, long w,
                    long bpp, const Run& run) {
    const long sw = Width(src), sh = Height(src), sy = y + oy, shift = ox * bpp;
    Window n;
    n.above = Row(src, sy > 0 ? sy - 1 : sy) + shift;
    n.centre = Row(src, sy) + shift;
    n.below = Row(src, sy < sh - 1 ? sy + 1 : sy) + shift;
    u8* out = Row(dst, y);
    // Pixels x with a neighbour on both sides in the source: ox + x - 1 >= 0 and ox + x + 1 < sw.
    long first = ox > 0 ? 0 : 1, last = sw - 2 - ox;
    if (last > w - 1) last = w - 1;
    if (first > last + 1) first = last + 1;
    for (long x = 0; x < w; ++x) {
        if (x == first && first <= last) {
            n.left = -bpp;
            n.right = bpp;
            run(n, out, first * bpp, (last + 1) * bpp);
            x = last;
            continue;
        }
        const long sx = ox + x;
        n.left = sx > 0 ? -bpp : 0;
        n.right = sx < sw - 1 ? bpp : 0;
        run(n, out, x * bpp, (x + 1) * bpp);
    }
}

template <class Run>
void CEdgeProcess::Rows(const CProcessData& data, long ox, long oy, const Run& run) {
    const CMemBlock::CNavigator* src = data.source;
    const CMemBlock::CNavigator* dst = data.destination;
    const long w = Width(dst) < Width(src) - ox ? Width(dst) : Width(src) - ox;
    const long h = Height(dst) < Height(src) - oy ? Height(dst) : Height(src) - oy;
    if (row > h - 1) row = h - 1;
    // A row reads the source around it: rows go apart unless the source is the destination.
    DrawRowsUpward(row, [&](long y) { EdgeRow(src, dst, y, ox, oy, w, bpp, run); }, Apart(src, dst));
}

// Normal and Soft.
void CEdgeProcess::Gradient(const CProcessData& data, long ox, long oy) {
    const long strength = Abs(5 * params.intensity);
    const long invert = 5 * params.intensity < 0 ? 0xFF : 0;
    long f = strength;  // modes 3 and 4 (and any other): Normal without its scale
    if (params.mode == kNormal) f = vx::TruncL(static_cast<double>(strength) * 2.048);
    if (params.mode == kSoft) f = vx::TruncL(static_cast<double>(strength) * 1.024);
    if (params.mode == kSoft)
        Rows(data, ox, oy, [&](const Window& n, u8* out, long k0, long k1) { GradientRun<true>(n, out, k0, k1, f, invert); });
    else
        Rows(data, ox, oy, [&](const Window& n, u8* out, long k0, long k1) { GradientRun<false>(n, out, k0, k1, f, invert); });
}

// The compass kernel.
void CEdgeProcess::Directional(const CProcessData& data, long ox, long oy) {
    const long invert = 5 * params.intensity < 0 ? 0xFF : 0;
    long k[9];
    const long divisor = RotateCompassKernel(Abs(5 * params.intensity), params.direction, k);
    Rows(data, ox, oy, [&](const Window& n, u8* out, long k0, long k1) { CompassRun(n, out, k0, k1, k, divisor, invert); });
}
