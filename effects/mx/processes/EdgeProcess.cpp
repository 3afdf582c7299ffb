// CEdgeProcess: Normal, Soft and Directional edges over a source read with a one-pixel margin.
// Rows above and below the source are its first and last rows; a pixel on the source's left or
// right edge is its own neighbour on that side. The apply step lines the source up with the tile,
// not with the margin it was read with.
#include "EdgeProcess.h"

#include "ProcessRows.h"
#include "foundation/CmFormat.h"
#include "foundation/VxIntOps.h"

using namespace nxfx;

namespace {

// The outer weights of the kernel in clockwise order, as indices into the 3 x 3 kernel.
const int kRing[8] = {0, 1, 2, 5, 8, 7, 6, 3};

inline long Abs(long v) { return v < 0 ? -v : v; }
inline u8 Finish(long v, long invert) { return static_cast<u8>((v < 0 ? 0 : (v > 255 ? 255 : v)) ^ invert); }

}  // namespace

CEdgeProcess::CEdgeProcess()
    : CNavProcess(kEdgeProcess, static_cast<long>(sizeof(SParams))), params(), setUp(0), bpp(0), channel(0), row(0),
      aborted(0) {
    SetNavUser(&params);
    SetDefaultParams();
    SetRenderPeriod(4);
}

CEdgeProcess::~CEdgeProcess() {}

void CEdgeProcess::ClearStatus() {
    MarkDirty(1);
    setUp = 0;
    preview = 0;
}

void CEdgeProcess::GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) {
    tile = C2iVector(32000, 32);
    overlap = C2iVector(1, 1);
    flag = 0;
}

// Every command marks the process dirty. The intensity is kept to -100..100 (the dial's 1..1000
// give 0..100), the direction to 0..360 degrees.
void CEdgeProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    switch (static_cast<unsigned long>(command)) {
    case kSetApplyMode:
        params.head.aply = static_cast<unsigned long>(value1);
        break;
    case kSetComposite:
        params.head.comp = value1;
        break;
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
        CNavProcess::SetParameter(command, sub, value1, value2, value3);  // 'rand', 'undo', 'redo'
        break;
    }
    MarkDirty(1);
}

void CEdgeProcess::SetDefaultParams() {
    params.head.comp = 0;
    params.head.aply = kNormal;
    params.intensity = 3;
    params.mode = kNormal;
    params.direction = 0;
    paramsDirty = 1;
}

void CEdgeProcess::ExchangeRecord(unsigned char* record, unsigned char read) {
    if (!record) return;
    if (!read) {
        vx::cmf::Put32(record, static_cast<std::uint32_t>(params.head.comp));
        vx::cmf::Put32(record + 4, static_cast<std::uint32_t>(params.head.aply));
        vx::cmf::Put32(record + 8, static_cast<std::uint32_t>(params.intensity));
        vx::cmf::Put32(record + 12, static_cast<std::uint32_t>(params.mode));
        vx::cmf::Put32(record + 16, static_cast<std::uint32_t>(params.direction));
        return;
    }
    params.head.comp = static_cast<long>(vx::cmf::Get32(record));
    params.head.aply = static_cast<unsigned long>(vx::cmf::Get32(record + 4));
    params.intensity = Clamp(static_cast<long>(vx::cmf::Get32(record + 8)), -100, 100);
    params.mode = Clamp(static_cast<long>(vx::cmf::Get32(record + 12)), 0, 4);
    params.direction = Clamp(static_cast<long>(vx::cmf::Get32(record + 16)), 0, 360);
    MarkDirty(1);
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

void CEdgeProcess::ProcessNavs(const CImageProcessData& data) { CNavProcess::ProcessNavs(data); }

void CEdgeProcess::ProcessNavs(const CProcessData& data) {
    if (!Paired(data.source, data.destination)) {
        MarkDirty(0);
        return;
    }
    if (!paramsDirty && !processDirty) return;
    if (!setUp) {
        bpp = Bpp(data.source);
        channel = bpp - 1;
        row = Height(data.destination) - 1;
        setUp = 1;
    }
    if (paramsDirty) {
        channel = bpp - 1;
        row = Height(data.destination) - 1;
        paramsDirty = 0;
        processDirty = 1;
        aborted = 0;
    }
    if (!preview) {
        const CiRect& a = data.area;
        const long ah = a.Empty() ? Height(data.destination) : a.Height();
        CallProgressProc(ProgressDone(data.tile.bottom, a.top, ah), ah);
        if (CallAbortProc()) {
            aborted = 1;
            return;
        }
    }
    long ox = 0, oy = 0;
    SourceOffset(data, ox, oy);
    if (params.mode == kDirectional)
        Directional(data, ox, oy);
    else
        Gradient(data, ox, oy);
    if (!processDirty && HasApplyMode())
        ApplyOver(data.source, ox, oy, data.destination, static_cast<unsigned long>(params.head.comp), params.head.aply);
}

// Normal and Soft, one byte of the pixel at a time (a slice ends after a whole channel).
void CEdgeProcess::Gradient(const CProcessData& data, long ox, long oy) {
    const CMemBlock::CNavigator* src = data.source;
    const CMemBlock::CNavigator* dst = data.destination;
    const long sw = Width(src), sh = Height(src);
    const long w = Width(dst) < sw - ox ? Width(dst) : sw - ox;
    const long h = Height(dst) < sh - oy ? Height(dst) : sh - oy;
    const long strength = Abs(5 * params.intensity);
    const long invert = 5 * params.intensity < 0 ? 0xFF : 0;
    const bool soft = params.mode == kSoft;
    long f = strength;
    if (params.mode == kNormal) f = vx::TruncL(static_cast<double>(strength) * 2.048);
    if (soft) f = vx::TruncL(static_cast<double>(strength) * 1.024);

    renderPeriod.BeginPeriod();
    while (channel >= 0) {
        for (long y = h - 1; y >= 0; --y) {
            const long sy = y + oy;
            const u8* above = Row(src, sy > 0 ? sy - 1 : sy) + channel;
            const u8* centre = Row(src, sy) + channel;
            const u8* below = Row(src, sy < sh - 1 ? sy + 1 : sy) + channel;
            u8* out = Row(dst, y) + channel;
            for (long x = 0; x < w; ++x) {
                const long sx = x + ox;
                const long c = sx * bpp, l = sx > 0 ? c - bpp : c, r = sx < sw - 1 ? c + bpp : c;
                const long A = above[c], B = below[c], L = centre[l], R = centre[r], C = centre[c];
                const long AL = above[l], AR = above[r], BL = below[l], BR = below[r];
                const long straight = Abs(R - L) + Abs(B - A), diagonal = Abs(AL - BR) + Abs(BL - AR);
                long v;
                if (soft) {
                    const long s = Abs(A - C) + Abs(B - C) + Abs(L - C) + Abs(R - C) + Abs(AL - C) + Abs(AR - C) +
                                   Abs(BL - C) + Abs(BR - C);
                    v = (f * (5 * straight + 4 * diagonal + 2 * s)) >> 13;
                } else {
                    v = (f * (512 * straight + 362 * diagonal)) >> 16;
                }
                out[x * bpp] = Finish(v, invert);
            }
        }
        --channel;
        row = h - 1;
        if (channel >= 0 && renderPeriod.PeriodElapsed()) return;
    }
    processDirty = 0;
}

// The compass kernel over every byte, rows from the counter up to the top, pixels right to left.
void CEdgeProcess::Directional(const CProcessData& data, long ox, long oy) {
    const CMemBlock::CNavigator* src = data.source;
    const CMemBlock::CNavigator* dst = data.destination;
    const long sw = Width(src), sh = Height(src);
    const long w = Width(dst) < sw - ox ? Width(dst) : sw - ox;
    const long h = Height(dst) < sh - oy ? Height(dst) : sh - oy;
    const long invert = 5 * params.intensity < 0 ? 0xFF : 0;
    long k[9];
    const long divisor = RotateCompassKernel(Abs(5 * params.intensity), params.direction, k);
    if (row > h - 1) row = h - 1;

    renderPeriod.BeginPeriod();
    while (row >= 0) {
        const long sy = row + oy;
        const u8* above = Row(src, sy > 0 ? sy - 1 : sy);
        const u8* centre = Row(src, sy);
        const u8* below = Row(src, sy < sh - 1 ? sy + 1 : sy);
        u8* out = Row(dst, row);
        for (long x = w - 1; x >= 0; --x) {
            const long sx = x + ox;
            const long c = sx * bpp, l = sx > 0 ? c - bpp : c, r = sx < sw - 1 ? c + bpp : c;
            for (long b = 0; b < bpp; ++b) {
                const long sum = k[0] * above[l + b] + k[1] * above[c + b] + k[2] * above[r + b] + k[3] * centre[l + b] +
                                 k[4] * centre[c + b] + k[5] * centre[r + b] + k[6] * below[l + b] +
                                 k[7] * below[c + b] + k[8] * below[r + b];
                out[x * bpp + b] = Finish(sum / divisor, invert);
            }
        }
        --row;
        if (row >= 0 && renderPeriod.PeriodElapsed()) return;
    }
    processDirty = 0;
}
