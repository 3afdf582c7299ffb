// CTwirlProcess: commands, the settings record and the polar remapping of the left half of the
// image, each result written to the point-symmetric pixel as well. Displacements are in 1/128 of a
// pixel: a preview takes the nearest pixel, the final render interpolates bilinearly.
#include "TwirlProcess.h"

#include "RecordFields.h"
#include "foundation/CMath.h"
#include "foundation/CPDUtils.h"
#include "foundation/VxIntOps.h"

#include <cmath>
#include <cstring>

namespace {

typedef unsigned char u8;

inline long ClampL(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A pixel's bytes in a navigator's rectangle.
struct Plane {
    u8* base;
    std::ptrdiff_t rowBytes;
    long bpp;
    u8* At(long x, long y) const { return base + static_cast<std::ptrdiff_t>(y) * rowBytes + static_cast<std::ptrdiff_t>(x) * bpp; }
};

// Byte b interpolated from the 2 x 2 pixels at (x, y) with weights fx, fy in 256ths.
inline u8 Bilinear(const Plane& s, long x, long y, int fx, int fy, long b) {
    // Reads (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1), so x may be at most the last column
    // minus one and y the last row minus one; Render clamps to those bounds. Both rows are scaled
    // by 256 and the blend by 256 again, so >> 16 returns to bytes, truncating: left 100, right
    // 200 and fx 128 give top 38400, and with an equal bottom row the byte is 150.
    const u8* p = s.At(x, y);
    const u8* q = p + s.rowBytes;
    const int top = 256 * p[b] + fx * (p[b + s.bpp] - p[b]);
    const int bottom = 256 * q[b] + fx * (q[b + s.bpp] - q[b]);
    return static_cast<u8>((256 * top + fy * (bottom - top)) >> 16);
}

}  // namespace

// params is zeroed before SetNavUser, so any head field that SetDefaultParams leaves alone starts
// at 0.
CTwirlProcess::CTwirlProcess()
    : CEffectProcess(kTwirlProcess, sizeof(STwirlParams)), bytesPerPixel(0), rows(0), progressRows(0) {
    std::memset(&params, 0, sizeof params);
    SetNavUser(&params);
    SetDefaultParams();
    SetRenderPeriod(4);
}

CTwirlProcess::~CTwirlProcess() {}

long CTwirlProcess::ClampSlices(long n) { return nxrec::ReadField(nxrec::SField{0, nxrec::kSlicesField, 0, 0}, n); }

void CTwirlProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    // Commands that SetHeadCommand takes end here.
    if (SetHeadCommand(command, value1, value2)) return;
    switch (static_cast<unsigned long>(command)) {
    case kDirection:
        if (value2 != 0) {
            // Values above 180 wrap into the negative half, so 200 becomes -160. A value2 of 0 is
            // skipped and leaves the angle as it was.
            params.angle = value2 <= 180 ? value2 : vx::WSub(value2, 360);
            MarkDirty(1);
        }
        break;
    case kEffect:
        if (value1 != params.mode) {
            params.mode = value1;
            MarkDirty(1);
        }
        break;
    case kIntensity:
        // For a dial position of 1..1000, Prismora sets slices to trunc(value2 * 0.019) + 1 (1
        // gives 1, 500 gives 10, 1000 gives 20). Twirl sets degrees to trunc((value2 - 500) *
        // 0.36) (1 gives -179, 500 gives 0, 1000 gives 180).
        if (value2 != 0) {
            // The dial turns without a re-render of its own; the dialog asks for one.
            if (params.mode != kTwirl)
                params.slices = ClampSlices(vx::WAdd(vx::TruncL(static_cast<double>(value2) * 0.019), 1));
            else
                params.angle = vx::TruncL((static_cast<double>(value2) - 500.0) * 0.36);
        } else {
            // With value2 0, the angle is taken from value1 as it stands, in either mode, and this
            // path re-renders.
            params.angle = value1;
            MarkDirty(1);
        }
        break;
    case kOptions:
        // Only the reset code acts; other option values are ignored.
        if (static_cast<unsigned long>(value1) == kReset) {
            SetDefaultParams();
            MarkDirty(1);
        }
        break;
    case kReset:
        SetDefaultParams();
        break;
    case kSlices:
        if (CPDUtils::ControlDown()) break;
        // The record's range: a negative count would fold the angle the wrong way.
        params.slices = ClampSlices(value1);
        // Twirl does not read slices, so only Prismora needs a re-render.
        if (params.mode != kTwirl) MarkDirty(1);
        break;
    default:
        CNavProcess::SetParameter(command, sub, value1, value2, value3);
        MarkDirty(1);
        break;
    }
}

void CTwirlProcess::SetDefaultParams() {
    params.slices = 4;
    params.head.aply = kNormal;
    params.angle = 0;
    params.mode = kTwirl;
    params.head.comp = 0;
    // This makes the next ProcessNavs restart its progress count and clear aborted.
    paramsDirty = 1;
}

unsigned char CTwirlProcess::ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write) {
    // Slots 2..4 hold angle, mode and slices in record order. On a read they are copied back only
    // after ExchangeFields succeeds, so a failed read leaves params unchanged.
    std::int32_t v[nxrec::kMaxFields] = {0, 0, params.angle, params.mode, params.slices};
    if (!ExchangeFields(nxrec::kTwirlRecord, record, bytes, write, v)) return 0;
    if (!write) {
        params.angle = v[2];
        params.mode = v[3];
        params.slices = v[4];
    }
    return 1;
}

// --- rendering ---------------------------------------------------------------------------------

void CTwirlProcess::Render(CMemBlock::CNavigator* src, CMemBlock::CNavigator* dst) {
    const long W = static_cast<long>(dst->TotalX()), H = static_cast<long>(dst->TotalY());
    // The loop skips pixels that lie outside the ellipse or have no displacement, so those pixels
    // must already hold the source; separate buffers are therefore copied first.
    if (src->B_() != dst->B_()) CopyNavs(src, dst);
    // An image one pixel wide or high has no pixel inside its ellipse.
    if (W < 2 || H < 2) return;
    const long X = W - 1, Y = H - 1;
    const double theta = static_cast<double>(params.angle) * CMath::pi_ / 180.0;
    // A slice count of zero is treated as 1, because n is a divisor in t and phi.
    const double n = static_cast<double>(params.slices == 0 ? 1 : params.slices);
    const bool prismora = params.mode != kTwirl;
    const bool bilinear = !preview;
    // u runs from -1 at x = 0 towards 1, and v runs from 1 at the top row down to -1. With X = 4,
    // du is 0.5 and u takes -1, -0.5 and 0 for x = 0..2.
    const float du = 2.0f / static_cast<float>(X), dv = 2.0f / static_cast<float>(Y);
    // One pixel spans 2 / X units, and 2 / X * 64 * X = 128, so a displacement times Sx is in
    // 1/128 pixel.
    const float Sx = 64.0f * static_cast<float>(X), Sy = 64.0f * static_cast<float>(Y);
    const long bpp = bytesPerPixel;
    const Plane s = {reinterpret_cast<u8*>(src->B_()), static_cast<std::ptrdiff_t>(src->R_()), bpp};
    const Plane d = {reinterpret_cast<u8*>(dst->B_()), static_cast<std::ptrdiff_t>(dst->R_()), bpp};

    float v = 1.0f;
    for (long y = 0; y <= Y; ++y, v -= dv) {
        // progressRows carries over across calls. Stopped receives the rows done before this band
        // of 32 and the total, and the render ends when it returns true.
        if (bilinear && y % 32 == 0) {
            progressRows += 32;
            if (Stopped(progressRows - 32, rows)) return;
        }
        // This keeps uu / vv finite on a row where v is exactly 0.
        const float vv = bilinear && v == 0.0f ? 0.00001f : v;
        float u = -1.0f;
        // Only columns 0..X/2 are walked, and each also writes (X - x, Y - y). With X = 4, column
        // 2 is its own mirror; with X = 3, columns 0..1 cover columns 3..2.
        for (long x = 0; x <= X / 2; ++x, u += du) {
            // This keeps uu strictly negative, so the centre column, and any float drift past 0,
            // give a non-zero ratio of the same sign.
            const float uu = u >= 0.0f ? -0.00001f : u;
            const double d2 = static_cast<double>(uu) * uu + static_cast<double>(vv) * vv;
            if (d2 >= 1.0) continue;  // outside the ellipse
            const double r = CMath::sqrtoid_(d2);
            double up, vp;
            if (!prismora) {
                double w = -CMath::logoid2_(r);
                // Both pieces give 0.25 at w = 0.5, so the twist curve has no jump there.
                w = w < 0.5 ? w * w : w - 0.25;
                double a = std::atan(static_cast<double>(uu) / static_cast<double>(vv));
                if (a >= 0.0) a -= CMath::pir_;
                const double alpha = a - theta * w;
                // The point turns at its own distance from the centre: the approximate root gives
                // the twist, never a change of radius (which would move pixels at angle 0).
                const double radius = std::sqrt(d2);
                up = radius * std::sin(alpha);
                vp = radius * std::cos(alpha);
            } else {
                double a = CMath::atanoid_(static_cast<double>(uu) / static_cast<double>(vv));
                if (a >= 0.0) a -= CMath::pi_;
                // t counts slices around the circle, and folding its fractional part to 0..0.5
                // mirrors alternate slices. With n = 4 and a = -0.9 pi: t = -3.6, f = 0.4 and phi
                // = 0.1 pi + theta.
                const double t = a * n / CMath::pi_;
                double f = t - std::floor(t);
                if (f > 0.5) f = 1.0 - f;
                const double phi = f * CMath::pi_ / n + theta;
                up = r * CMath::sinoid_(phi, 0.5f, 4.0f, 6.0f, 0.31830987f);
                vp = r * CMath::cosoid_(phi, 1.0f, 4.0f, 6.0f, 0.31830987f);
            }
            // dy uses vv - vp because v grows upwards while y grows downwards.
            const long dx = vx::TruncL((up - uu) * Sx), dy = vx::TruncL((vv - vp) * Sy);
            if (dx == 0 && dy == 0) continue;
            // The shift floors, and & 127 keeps the non-negative remainder: dx = -1 gives ix = -1
            // with remainder 127, which together make -1/128 pixel.
            const long ix = dx >> 7, iy = dy >> 7;
            u8* here = d.At(x, y);
            u8* mirror = d.At(X - x, Y - y);
            if (!bilinear) {
                const u8* a = s.At(ClampL(x + ix, 0, X), ClampL(y + iy, 0, Y));
                // Twirl samples the point-symmetric source pixel for the mirror; Prismora writes
                // the same pixel to both places.
                const u8* b = prismora ? a : s.At(ClampL(X - x - ix, 0, X), ClampL(Y - y - iy, 0, Y));
                std::memcpy(here, a, static_cast<std::size_t>(bpp));
                std::memcpy(mirror, b, static_cast<std::size_t>(bpp));
                continue;
            }
            // The 1/128 remainder is doubled into the 256ths that Bilinear takes, giving 0..254.
            const int fx = 2 * static_cast<int>(dx & 127), fy = 2 * static_cast<int>(dy & 127);
            const long x0 = ClampL(x + ix, 0, X - 1), y0 = ClampL(y + iy, 0, Y - 1);
            // The mirror of x + ix + fx/256 is X - x - ix - fx/256, which equals (X - x - ix - 1)
            // + (256 - fx)/256. That is why the base has -1 and the weights are complemented.
            const long xm = ClampL(X - x - ix - 1, 0, X - 1), ym = ClampL(Y - y - iy - 1, 0, Y - 1);
            for (long b = 0; b < bpp; ++b) {
                const u8 value = Bilinear(s, x0, y0, fx, fy, b);
                here[b] = value;
                mirror[b] = prismora ? value : Bilinear(s, xm, ym, 256 - fx, 256 - fy, b);
            }
        }
    }
}

void CTwirlProcess::ProcessNavs(const CProcessData& data) {
    if (!DistortPending(data)) return;
    CMemBlock::CNavigator* src = data.source;
    CMemBlock::CNavigator* dst = data.destination;
    if (!setUp) {
        // Bytes per pixel and the row count come from the first destination and stay fixed
        // afterwards.
        bytesPerPixel = static_cast<long>(dst->BytesPerUnit());
        rows = static_cast<long>(dst->TotalY());
        setUp = 1;
    }
    if (paramsDirty) {
        progressRows = 0;
        aborted = 0;
        paramsDirty = 0;
    }
    // Rendering happens only when the source covers the destination and both have the recorded
    // bytes per pixel; otherwise the destination is left untouched.
    if (src->TotalX() >= dst->TotalX() && src->TotalY() >= dst->TotalY() &&
        static_cast<long>(src->BytesPerUnit()) == bytesPerPixel && static_cast<long>(dst->BytesPerUnit()) == bytesPerPixel)
        Render(src, dst);
    // Done after the call, an aborted one too.
    processDirty = 0;
    if (HasApplyMode()) DoApplyMode(src, dst);
}
