// CGaussianProcess: the two-pass blur, Weave and Block, and the Diamond glow.
//
// Both passes run one routine over "elements" of cw bytes: a row is w elements of one pixel, a
// block of columns is h elements of one row's worth of those columns, so the column pass reads
// whole rows of a block instead of single bytes down the image. Every byte is filtered on its
// own (alpha too), so the result does not depend on how the columns are grouped.
#include "GaussianProcess.h"

#include "ProcessRows.h"
#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "foundation/CWorkPool.h"
#include "foundation/CmFormat.h"
#include "foundation/VxIntOps.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

using namespace nxfx;

namespace {

// Columns the column pass works on at once.
const long kColumnBlock = 32;
// Bands the column pass splits a block's rows into, at most.
const long kMostBands = 64;

// One three-tap pass at distance st over n elements of cw bytes: the cascade's [1 2 1] / 4, or
// the final (P, J, P) / 256. A neighbour before the first element is the first element, one past
// the last the last.
template <bool kCascade>
void Tap(const u8* in, u8* out, long n, long cw, long st, int p, int j) {
    const long m0 = st < n ? st : n;
    long m1 = n - st;
    if (m1 < m0) m1 = m0;
    auto one = [&](long i) {
        const long l = i - st < 0 ? 0 : i - st, r = i + st > n - 1 ? n - 1 : i + st;
        const u8 *a = in + l * cw, *b = in + i * cw, *c = in + r * cw;
        u8* o = out + i * cw;
        for (long k = 0; k < cw; ++k)
            o[k] = kCascade ? static_cast<u8>((a[k] + 2 * b[k] + c[k]) >> 2)
                            : static_cast<u8>((p * (a[k] + c[k]) + j * b[k]) >> 8);
    };
    for (long i = 0; i < m0; ++i) one(i);
    const long span = st * cw, end = m1 * cw;
    if (kCascade) {
        for (long k = m0 * cw; k < end; ++k) out[k] = static_cast<u8>((in[k - span] + 2 * in[k] + in[k + span]) >> 2);
    } else {
        for (long k = m0 * cw; k < end; ++k)
            out[k] = static_cast<u8>((p * (in[k - span] + in[k + span]) + j * in[k]) >> 8);
    }
    for (long i = m1; i < n; ++i) one(i);
}

// Blurs n elements of cw bytes held in a to the radius rk (b is scratch of the same size); the
// result is left in the buffer returned. The cascade doubles its step while the step is below the
// radius (a line shorter than twice the step uses half its length); the final step weighs its
// neighbours so that the whole reaches rk: P = ((2 rk - H) << 6) / H, J = 256 - 2P.
u8* Blur1D(u8* a, u8* b, long n, long cw, long rk) {
    long s = 1;
    for (; s < rk; s *= 2) {
        const long st = n < 2 * s ? n >> 1 : s;
        Tap<true>(a, b, n, cw, st, 64, 128);
        u8* t = a;
        a = b;
        b = t;
    }
    long h = s;
    if (n < 2 * h) h = n >> 1;
    if (h < 1) h = 1;
    const int p = static_cast<int>(((2 * rk - h) * 64) / h), j = 256 - 2 * p;
    Tap<false>(a, b, n, cw, h, p, j);
    return b;
}

// The passes of Blur1D for n elements and the radius rk: the step of each (the last is the
// weighted one), its weights, and how far the whole reaches on either side.
struct SSteps {
    enum { kMost = 40 };
    long step[kMost];
    long count;
    int p, j;
    long reach;
};

SSteps StepsOf(long n, long rk) {
    SSteps t = {};
    long s = 1;
    for (; s < rk && t.count < SSteps::kMost - 1; s *= 2) t.step[t.count++] = n < 2 * s ? n >> 1 : s;
    long h = s;
    if (n < 2 * h) h = n >> 1;
    if (h < 1) h = 1;
    t.p = static_cast<int>(((2 * rk - h) * 64) / h);
    t.j = 256 - 2 * t.p;
    t.step[t.count++] = h;
    for (long k = 0; k < t.count; ++k) t.reach += t.step[k];
    return t;
}

// Tap over elements lo .. hi - 1 of a line of n: in holds the elements from inLo on, out gets
// element lo first. The same sums as Tap, so every element comes out as Tap gives it.
template <bool kCascade>
void TapRange(const u8* in, long inLo, u8* out, long lo, long hi, long n, long cw, long st, int p, int j) {
    auto one = [&](long i) {
        const long l = i - st < 0 ? 0 : i - st, r = i + st > n - 1 ? n - 1 : i + st;
        const u8 *a = in + (l - inLo) * cw, *b = in + (i - inLo) * cw, *c = in + (r - inLo) * cw;
        u8* o = out + (i - lo) * cw;
        for (long k = 0; k < cw; ++k)
            o[k] = kCascade ? static_cast<u8>((a[k] + 2 * b[k] + c[k]) >> 2)
                            : static_cast<u8>((p * (a[k] + c[k]) + j * b[k]) >> 8);
    };
    // Elements whose two neighbours lie inside the line: st .. n - st - 1.
    long m0 = st > lo ? st : lo, m1 = n - st < hi ? n - st : hi;
    if (m0 > hi) m0 = hi;
    if (m1 < m0) m1 = m0;
    for (long i = lo; i < m0; ++i) one(i);
    const u8* base = in + (lo - inLo) * cw;
    const long span = st * cw, end = (m1 - lo) * cw;
    if (kCascade) {
        for (long k = (m0 - lo) * cw; k < end; ++k)
            out[k] = static_cast<u8>((base[k - span] + 2 * base[k] + base[k + span]) >> 2);
    } else {
        for (long k = (m0 - lo) * cw; k < end; ++k)
            out[k] = static_cast<u8>((p * (base[k - span] + base[k + span]) + j * base[k]) >> 8);
    }
    for (long i = m1; i < hi; ++i) one(i);
}

// The glow along one row of w pixels of N bytes, forward and then back; levels in 256ths.
template <int N>
void GlowRow(u8* row, long w, long d) {
    long e[N];
    for (int c = 0; c < N; ++c) e[c] = static_cast<long>(row[c]) << 8;
    for (long x = 1; x < w; ++x) {
        u8* v = row + x * N;
        for (int c = 0; c < N; ++c) {
            const long here = static_cast<long>(v[c]) << 8, level = e[c] - d;
            if (here < level) {
                v[c] = static_cast<u8>(level >> 8);
                e[c] = level;
            } else {
                e[c] = here;
            }
        }
    }
    for (int c = 0; c < N; ++c) e[c] = static_cast<long>(row[(w - 1) * N + c]) << 8;
    for (long x = w - 2; x >= 0; --x) {
        u8* v = row + x * N;
        for (int c = 0; c < N; ++c) {
            const long here = static_cast<long>(v[c]) << 8, level = e[c] - d;
            if (here < level) {
                v[c] = static_cast<u8>(level >> 8);
                e[c] = level;
            } else {
                e[c] = here;
            }
        }
    }
}

}  // namespace

CGaussianProcess::CGaussianProcess()
    : CEffectProcess(kGaussianProcess, static_cast<long>(sizeof(SParams))), params(), pass(1), secondPass(0), lines(0),
      bpp(0), radiusScale(1.0f), falloff(0), buffer(nullptr), bufferBytes(0) {
    SetNavUser(&params);
    SetDefaultParams();
    SetRenderPeriod(8);
}

CGaussianProcess::~CGaussianProcess() {
    if (buffer) CMemPool::DisposeSys(reinterpret_cast<char*>(buffer));
}

void CGaussianProcess::GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) {
    tile = pass == 2 ? C2iVector(32, 32000) : C2iVector(32000, 32);
    overlap = C2iVector(0, 0);
    flag = 0;
}

// Every command marks the process dirty. The intensity is a radius of 0..100 pixels (the dial's
// 1..1000 give 0..20); a mode outside 0..3 is not taken.
void CGaussianProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    switch (static_cast<unsigned long>(command)) {
    case kIntensity:
        params.intensity = Clamp(vx::TruncL(static_cast<double>(value1) * 0.02), kMinIntensity, kMaxIntensity);
        break;
    case kEffect:
        if (value1 >= kBlur && value1 <= kDiamond) params.mode = value1;
        break;
    case kRandomComposite: {
        const unsigned long r1 = CMath::randomu_(CMath::gs_);
        const unsigned long r2 = CMath::randomu_(CMath::gs_);
        params.head.comp = static_cast<long>(r1 % 100);
        params.mode = static_cast<long>(r2 % 3);  // never Diamond
        break;
    }
    case kReset:
        SetDefaultParams();
        break;
    default:
        CNavProcess::SetParameter(command, sub, value1, value2, value3);
        break;
    }
    MarkDirty(1);
}

void CGaussianProcess::SetDefaultParams() {
    params.intensity = 3;
    params.head.aply = kNormal;
    params.mode = kBlur;
    params.head.comp = 0;
    paramsDirty = 1;
    secondPass = 0;
}

unsigned char CGaussianProcess::ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write) {
    std::int32_t v[nxrec::kMaxFields] = {0, 0, params.intensity, params.mode};
    if (!ExchangeFields(nxrec::kGaussianRecord, record, bytes, write, v)) return 0;
    if (!write) {
        params.intensity = v[2];
        if (v[3] >= kBlur && v[3] <= kDiamond) params.mode = v[3];  // a damaged mode keeps the current one
    }
    return 1;
}

// d = trunc(65535 (1 - x^(1/4))), x = intensity / 20; at 20 and above d is 0 and the glow carries
// a row's maximum all the way (a negative fall-off would brighten without end).
long CGaussianProcess::DiamondFalloff(long intensity) {
    const double x = static_cast<double>(intensity) * 0.05;
    const double s = CMath::sqrtoid_(CMath::sqrtoid_(x));
    const long d = vx::TruncL(65535.0 * (1.0 - s));
    return d < 0 ? 0 : d;
}

bool CGaussianProcess::EnsureBuffer(unsigned long bytes) {
    if (buffer && bufferBytes >= bytes) return true;
    if (buffer) CMemPool::DisposeSys(reinterpret_cast<char*>(buffer));
    buffer = reinterpret_cast<unsigned char*>(CMemPool::AllocateSys(bytes));
    bufferBytes = buffer ? bytes : 0;
    return buffer != nullptr;
}

void CGaussianProcess::ProcessNavs(const CProcessData& data) {
    if (!FilterPending(data)) return;
    if (!setUp) {
        bpp = Bpp(data.source);
        setUp = 1;
    }
    long ox = 0, oy = 0;
    SourceOffset(data, ox, oy);
    bool copy = false;  // the source is still to be copied into the destination
    if (paramsDirty) {
        if (preview) pass = 1;
        if (pass == 1) {
            copy = true;
            lines = params.mode == kDiamond ? 0 : Height(data.destination);
        } else {
            lines = params.mode == kDiamond ? 0 : Width(data.destination);
        }
        const long w = Width(data.destination), h = Height(data.destination);
        // Two lines for each row of a group of rows (the largest group), or two blocks of columns.
        // (The column pass keeps, besides, the edge rows of its bands: half as much again.)
        const long rows = w * bpp * 4 * CWorkPool::Threads(), columns = h * bpp * kColumnBlock * 5 / 2;
        const long longest = rows > columns ? rows : columns;
        // Without line buffers the blur does nothing: the destination keeps the copied source.
        EnsureBuffer(static_cast<unsigned long>(2 * longest));
        falloff = DiamondFalloff(params.intensity);
        paramsDirty = 0;
        processDirty = 1;
        aborted = 0;
    }
    // The copy is left out when the row pass writes every row of it within this call: a blur that
    // has its lines and no render period to stop at. (Glow works on the copy.)
    if (copy && !RowsWriteAll(data, ox, oy)) {
        CopyShared(data.source, ox, oy, data.destination);
        copy = false;
    }
    if (!preview) {
        const CiRect& a = data.area;
        const long aw = a.Empty() ? Width(data.destination) : a.Width();
        const long ah = a.Empty() ? Height(data.destination) : a.Height();
        const long done = pass == 2 ? ah + ProgressDone(data.tile.right, a.left, aw) : ProgressDone(data.tile.bottom, a.top, ah);
        if (Stopped(done, aw + ah)) {
            if (copy) CopyShared(data.source, ox, oy, data.destination);  // stopped: the source stands
            return;
        }
    }
    if (params.mode == kDiamond)
        Glow(data);
    else
        Blur(data);
    if (!processDirty && pass == 2 && HasApplyMode()) ApplyOverSource(data, ox, oy);
}

bool CGaussianProcess::RowsWriteAll(const CProcessData& data, long ox, long oy) const {
    if (params.mode == kDiamond || params.intensity == 0 || !buffer) return false;
    if (GetRenderPeriod() < 0x7FFFFFFFUL) return false;
    const CMemBlock::CNavigator* src = data.source;
    const CMemBlock::CNavigator* dst = data.destination;
    // The rows and the width the row pass blurs, as Blur takes them: the rectangle CopyShared copies.
    const long w = Width(dst) < Width(src) - ox ? Width(dst) : Width(src) - ox;
    const long h = Height(dst) < Height(src) - oy ? Height(dst) : Height(src) - oy;
    if (w <= 0 || h <= 0 || lines < h) return false;
    return bufferBytes / 2 >= static_cast<unsigned long>(w * bpp);  // room for one row's two lines
}

void CGaussianProcess::Blur(const CProcessData& data) {
    if (params.intensity == 0 || !buffer) {
        processDirty = 0;  // nothing to blur: the destination holds the source
        if (preview) pass = 2;
        return;
    }
    long ox = 0, oy = 0;
    SourceOffset(data, ox, oy);
    const CMemBlock::CNavigator* src = data.source;
    const CMemBlock::CNavigator* dst = data.destination;
    const long w = Width(dst) < Width(src) - ox ? Width(dst) : Width(src) - ox;
    const long h = Height(dst) < Height(src) - oy ? Height(dst) : Height(src) - oy;
    float r = static_cast<float>(params.intensity) * radiusScale;
    if (r < 1.0f) r = 1.0f;
    const long radius = vx::TruncL(r);
    const long rh = w < 2 * radius ? w >> 1 : radius;
    const long rv = h < 2 * radius ? h >> 1 : radius;

    // Rows go to the work pool a group at a time, each with its two lines; the bytes of a block of
    // columns are split among the pool, each part with its share of the two blocks. Every byte is
    // blurred on its own, so the result is the same whoever blurs it.
    renderPeriod.BeginPeriod();
    if (pass == 1) {
        if (lines > h) lines = h;
        const long line = w * bpp;
        long group = RowGroup();
        const long fit = line > 0 ? static_cast<long>(bufferBytes / static_cast<unsigned long>(2 * line)) : 0;
        if (group > fit) group = fit;
        if (group < 1) {
            processDirty = 0;  // no room for the lines: the destination keeps the source
            return;
        }
        while (lines > 0) {
            const long y1 = lines, y0 = lines > group ? lines - group : 0;
            CWorkPool::Run(y1 - y0, [&](long part) {
                const long y = y1 - 1 - part;
                u8* a = CWorkPool::Scratch(static_cast<unsigned long>(2 * line));
                if (!a) a = buffer + 2 * line * part;
                u8* b = a + line;
                std::memcpy(a, Row(src, y + oy) + ox * bpp, static_cast<std::size_t>(line));
                const u8* v = Blur1D(a, b, w, bpp, rh);
                std::memcpy(Row(dst, y), v, static_cast<std::size_t>(line));
            });
            lines = y0;
            if (lines > 0 && renderPeriod.PeriodElapsed()) return;
        }
        if (!preview) {
            processDirty = 0;
            return;
        }
        pass = 2;
        lines = Width(dst);
    }
    if (lines > w) lines = w;
    const bool fromSource = params.mode != kBlur;
    const long mode = params.mode;
    const SSteps steps = StepsOf(h, rv);
    const long reach = steps.reach;
    // The rows of a block of columns go to the work pool in bands, each blurred down the columns
    // with the rows the cascade reaches around it (so that each row is fetched by one thread and
    // each thread works in its own scratch memory). Bands at least twice the reach long: the
    // rows a band reads of its neighbours lie inside the neighbours. When the columns come from
    // the destination (Blur), a band's edge rows (those a neighbour reads) may be written only
    // once the neighbour has read them: the band keeps them aside, and whichever of the two comes
    // second, the band with its kept rows or the neighbour done reading, writes them.
    long bands = 2 * reach > 0 ? h / (2 * reach) : h;
    if (bands > CWorkPool::Threads()) bands = CWorkPool::Threads();
    if (bands > kMostBands) bands = kMostBands;
    if (bands < 1) bands = 1;
    const bool later = !fromSource && bands > 1;  // the edge rows of the bands wait
    // Per band, its front and its back edge: 1 when one of the two sides has come, 2 when both.
    std::atomic<int> edgeSides[2 * kMostBands];
    while (lines > 0) {
        const long x0 = lines > kColumnBlock ? lines - kColumnBlock : 0;
        const long bytes = (lines - x0) * bpp;
        // Rows y0 .. y1 - 1 of the block from the part's results (rows from y0 on) into the destination.
        auto put = [&](const u8* v, long y0, long y1) {
            for (long y = y0; y < y1; ++y, v += bytes) {
                u8* to = Row(dst, y) + x0 * bpp;
                if (mode == kWeave) {
                    for (long k = 0; k < bytes; ++k) to[k] = to[k] > v[k] ? to[k] : v[k];
                } else if (mode == kBlock) {
                    for (long k = 0; k < bytes; ++k) to[k] = to[k] < v[k] ? to[k] : v[k];
                } else {
                    std::memcpy(to, v, static_cast<std::size_t>(bytes));
                }
            }
        };
        // The edge rows kept for later: band b's first and last `reach` rows, after 4 h bytes a
        // pixel of the block (the bands' own places for their lines when there is no scratch).
        u8* kept = buffer + 4 * h * bytes;
        for (long k = 0; k < 2 * bands; ++k) edgeSides[k].store(0, std::memory_order_relaxed);
        // The kept front (0) or back (1) edge of a band, written when its second side comes.
        auto edgeSideCame = [&](long band, int back) {
            if (edgeSides[2 * band + back].fetch_add(1, std::memory_order_acq_rel) != 1) return;
            long y0, y1;
            CWorkPool::Share(0, h, bands, band, y0, y1);
            const u8* edge = kept + 2 * reach * bytes * band;
            if (back)
                put(edge + reach * bytes, y1 - reach, y1);
            else
                put(edge, y0, y0 + reach);
        };
        CWorkPool::Run(bands, [&](long band) {
            long y0, y1;
            CWorkPool::Share(0, h, bands, band, y0, y1);
            // The rows each pass needs, from the last back to the first.
            long lo[SSteps::kMost + 1], hi[SSteps::kMost + 1];
            lo[steps.count] = y0;
            hi[steps.count] = y1;
            for (long t = steps.count; t > 0; --t) {
                const long st = steps.step[t - 1];
                lo[t - 1] = lo[t] - st < 0 ? 0 : lo[t] - st;
                hi[t - 1] = hi[t] + st > h ? h : hi[t] + st;
            }
            const long most = (hi[0] - lo[0]) * bytes;
            u8* a = CWorkPool::Scratch(static_cast<unsigned long>(2 * most));
            if (!a) a = buffer + 2 * bytes * (lo[0] + 2 * reach * band);
            u8* b = a + most;
            for (long y = lo[0]; y < hi[0]; ++y) {
                const u8* from = fromSource ? Row(src, y + oy) + (x0 + ox) * bpp : Row(dst, y) + x0 * bpp;
                std::memcpy(a + (y - lo[0]) * bytes, from, static_cast<std::size_t>(bytes));
            }
            if (later) {  // the neighbours' edge rows are read
                if (band > 0) edgeSideCame(band - 1, 1);
                if (band < bands - 1) edgeSideCame(band + 1, 0);
            }
            for (long t = 1; t <= steps.count; ++t) {
                if (t < steps.count)
                    TapRange<true>(a, lo[t - 1], b, lo[t], hi[t], h, bytes, steps.step[t - 1], 64, 128);
                else
                    TapRange<false>(a, lo[t - 1], b, lo[t], hi[t], h, bytes, steps.step[t - 1], steps.p, steps.j);
                u8* swap = a;
                a = b;
                b = swap;
            }
            // a holds rows y0 .. y1 - 1.
            const long front = later && band > 0 ? reach : 0, back = later && band < bands - 1 ? reach : 0;
            put(a + front * bytes, y0 + front, y1 - back);
            u8* edge = kept + 2 * reach * bytes * band;
            std::memcpy(edge, a, static_cast<std::size_t>(front * bytes));
            std::memcpy(edge + reach * bytes, a + (y1 - y0 - back) * bytes, static_cast<std::size_t>(back * bytes));
            if (front) edgeSideCame(band, 0);
            if (back) edgeSideCame(band, 1);
        });
        lines = x0;
        if (lines > 0 && renderPeriod.PeriodElapsed()) return;
    }
    processDirty = 0;
}

// The glow, in place on the destination: along each line forward and back, a running level e
// (in 256ths) that falls by d per pixel lifts every pixel below it and restarts at every pixel
// above it. Rows in pass 1, columns in pass 2; the line counter counts up.
void CGaussianProcess::Glow(const CProcessData& data) {
    const CMemBlock::CNavigator* dst = data.destination;
    const long w = Width(dst), h = Height(dst);
    const long d = falloff;
    // One step of the glow at the bytes v[0..n): each level e[k] falls by d, lifts a byte below it
    // and restarts at a byte above it.
    auto step = [d](long* e, u8* v, long n) {
        for (long k = 0; k < n; ++k) {
            e[k] -= d;
            if ((static_cast<long>(v[k]) << 8) < e[k])
                v[k] = static_cast<u8>(e[k] >> 8);
            else
                e[k] = static_cast<long>(v[k]) << 8;
        }
    };
    // Rows, and the bytes of a block of columns, each glow on their own: they go to the work pool.
    renderPeriod.BeginPeriod();
    if (pass == 1) {
        const long group = RowGroup();
        while (lines < h) {
            const long y0 = lines, y1 = lines + group < h ? lines + group : h;
            CWorkPool::Run(y1 - y0, [&](long part) {
                u8* row = Row(dst, y0 + part);
                switch (bpp) {
                case 1: GlowRow<1>(row, w, d); break;
                case 3: GlowRow<3>(row, w, d); break;
                case 4: GlowRow<4>(row, w, d); break;
                default: {
                    std::vector<long> levels(static_cast<std::size_t>(bpp));
                    long* e = levels.data();
                    for (long c = 0; c < bpp; ++c) e[c] = static_cast<long>(row[c]) << 8;
                    for (long x = 1; x < w; ++x) step(e, row + x * bpp, bpp);
                    for (long c = 0; c < bpp; ++c) e[c] = static_cast<long>(row[(w - 1) * bpp + c]) << 8;
                    for (long x = w - 2; x >= 0; --x) step(e, row + x * bpp, bpp);
                    break;
                }
                }
            });
            lines = y1;
            if (lines < h && renderPeriod.PeriodElapsed()) return;
        }
        if (!preview) {
            processDirty = 0;
            return;
        }
        pass = 2;
        lines = 0;
    }
    while (lines < w) {
        const long x1 = lines + kColumnBlock < w ? lines + kColumnBlock : w;
        const long bytes = (x1 - lines) * bpp;
        const long parts = CWorkPool::PartsFor(bytes, 4);
        CWorkPool::Run(parts, [&](long part) {
            long k0, k1;
            CWorkPool::Share(lines * bpp, x1 * bpp, parts, part, k0, k1);
            const long cw = k1 - k0;
            if (cw <= 0) return;
            long e[kColumnBlock * 4];
            std::vector<long> wide;
            long* levels = e;
            if (cw > kColumnBlock * 4) {
                wide.resize(static_cast<std::size_t>(cw));
                levels = wide.data();
            }
            for (long k = 0; k < cw; ++k) levels[k] = static_cast<long>(Row(dst, 0)[k0 + k]) << 8;
            for (long y = 1; y < h; ++y) step(levels, Row(dst, y) + k0, cw);
            for (long k = 0; k < cw; ++k) levels[k] = static_cast<long>(Row(dst, h - 1)[k0 + k]) << 8;
            for (long y = h - 2; y >= 0; --y) step(levels, Row(dst, y) + k0, cw);
        });
        lines = x1;
        if (lines < w && renderPeriod.PeriodElapsed()) return;
    }
    processDirty = 0;
}

// Row bands over the area, then column bands from the first again. An empty tile starts a walk
// (with the rows); when both walks are done the areas are cleared and the answer is 0.
unsigned char CGaussianProcess::AdvanceProcessAreas(CProcessData& data, unsigned char mark) {
    if (data.tile.Empty()) secondPass = 0;
    pass = secondPass ? 2 : 1;
    if (CNavProcess::AdvanceProcessAreas(data, mark)) return 1;
    if (!secondPass) {
        secondPass = 1;
        pass = 2;
        data.tile = CiRect(0);
        if (CNavProcess::AdvanceProcessAreas(data, mark)) return 1;
    }
    secondPass = 0;
    pass = 1;
    return 0;
}
