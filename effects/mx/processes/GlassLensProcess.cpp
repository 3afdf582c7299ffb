// CGlassLensProcess: commands, the settings record, the lighting of a run and the row passes that
// refract, light and blend the four mirrored quadrants of the lens.
#include "GlassLensProcess.h"

#include "RecordFields.h"
#include "foundation/CMath.h"
#include "foundation/VxIntOps.h"

#include <cmath>
#include <cstring>

namespace {

typedef unsigned char u8;

inline long ClampL(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

const long kHighlightFloor = 13509;  // about cos 34.4 degrees in 2.14 fixed point

// Pixels of one navigator's rectangle.
struct Plane {
    u8* base;
    std::ptrdiff_t rowBytes;
    long bpp;
    long lastX, lastY;
    u8* At(long x, long y) const { return base + static_cast<std::ptrdiff_t>(y) * rowBytes + static_cast<std::ptrdiff_t>(x) * bpp; }
    // Reads stay inside the rectangle.
    const u8* Clamped(long x, long y) const { return At(ClampL(x, 0, lastX), ClampL(y, 0, lastY)); }
    void Clear(long x, long y) const { std::memset(At(x, y), 0, static_cast<std::size_t>(bpp)); }
};

Plane PlaneOf(CMemBlock::CNavigator* n) {
    const Plane p = {reinterpret_cast<u8*>(n->B_()), static_cast<std::ptrdiff_t>(n->R_()),
                     static_cast<long>(n->BytesPerUnit()), static_cast<long>(n->TotalX()) - 1,
                     static_cast<long>(n->TotalY()) - 1};
    return p;
}

}  // namespace

CGlassLensProcess::CGlassLensProcess()
    : CEffectProcess(kGlassLensProcess, sizeof(SGlassParams)), bytesPerPixel(0), rows(0), rowCounter(0),
      rowStart(0) {
    std::memset(&params, 0, sizeof params);
    SetNavUser(&params);
    SetDefaultParams();
    SetRenderPeriod(8);
}

CGlassLensProcess::~CGlassLensProcess() {}

// Head commands are offered to SetHeadCommand first; only those it does not take reach the switch.
void CGlassLensProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    if (SetHeadCommand(command, value1, value2)) return;
    switch (static_cast<unsigned long>(command)) {
    case kCentre:
        // value1 750 gives 0.75 - 0.5 = 0.25; values outside 0..1000 are clamped first, so the
        // light stays within -0.5..0.5.
        params.lightX = static_cast<float>(ClampL(value1, 0, 1000) * 0.001 - 0.5);
        params.lightY = static_cast<float>(ClampL(value2, 0, 1000) * 0.001 - 0.5);
        MarkDirty(1);
        break;
    case kDirection: {
        // No re-render of its own: the dialog asks for one.
        const double a = (static_cast<double>(value1) - 90.0) * CMath::pi_ / 180.0;
        // The angle is turned by -90 degrees, so 90 gives a = 0 (lightX 0.5, lightY 0) and 0 gives
        // lightX about 0, lightY -0.5: the light lies on a circle of radius 0.5.
        params.lightX = static_cast<float>(0.5 * std::cos(a));
        params.lightY = static_cast<float>(0.5 * std::sin(a));
        break;
    }
    case kEffect: {
        // Only the three modes have an ambient level and a highlight gain.
        const long mode = ClampL(value1, kSoftMode, kBrightMode);
        // Only a real change of mode marks the process dirty.
        if (mode != params.mode) {
            params.mode = mode;
            MarkDirty(1);
        }
        break;
    }
    case kLightOption:
        params.backlight = value1;
        MarkDirty(1);
        break;
    case kOptions:
        // An unknown option value breaks out here and marks nothing dirty.
        if (static_cast<unsigned long>(value1) == kBlack)
            params.black = params.black ? 0 : 1;
        else if (static_cast<unsigned long>(value1) == kBacklight)
            params.backlight = params.backlight ? 0 : 1;
        else if (static_cast<unsigned long>(value1) == kReset)
            SetDefaultParams();
        else
            break;
        MarkDirty(1);
        break;
    case kReset:
        // Unlike the other cases this calls no MarkDirty; it relies on the paramsDirty flag that
        // SetDefaultParams sets.
        SetDefaultParams();
        break;
    default:
        // Other commands go straight to CNavProcess's handler, and the process is marked dirty
        // whatever they were.
        CNavProcess::SetParameter(command, sub, value1, value2, value3);
        MarkDirty(1);
        break;
    }
}

void CGlassLensProcess::SetDefaultParams() {
    params.lightX = -0.5f;
    params.lightY = -0.5f;
    params.mode = kNormalMode;
    params.black = 0;
    params.backlight = 0;
    params.head.comp = 0;
    params.head.aply = kNormal;
    // This makes the next ProcessNavs restart the row counter.
    paramsDirty = 1;
}

unsigned char CGlassLensProcess::ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write) {
    // Slots 0 and 1 (mix and apply mode) start at 0 here and are left to ExchangeFields; the light
    // is kept in truncated thousandths, so lightX -0.5 becomes -500.
    std::int32_t v[nxrec::kMaxFields] = {0,
                                         0,
                                         params.mode,
                                         vx::TruncL(static_cast<double>(params.lightX) * 1000.0),
                                         vx::TruncL(static_cast<double>(params.lightY) * 1000.0),
                                         params.black,
                                         params.backlight};
    if (!ExchangeFields(nxrec::kGlassLensRecord, record, bytes, write, v)) return 0;
    // Values are copied back only on a read that ExchangeFields accepted; v[3] of -500 gives
    // lightX -0.5.
    if (!write) {
        params.mode = v[2];
        params.lightX = static_cast<float>(v[3] * 0.001);
        params.lightY = static_cast<float>(v[4] * 0.001);
        params.black = v[5];
        params.backlight = v[6];
    }
    return 1;
}

// --- rendering ---------------------------------------------------------------------------------

CGlassLensProcess::SLight CGlassLensProcess::Lighting(long w, long h) const {
    static const long kAmbient[3] = {10240, 2400, 6400};
    static const long kGain[3] = {1043, 1043, 1460};
    static const long kScale[3] = {3, 1, 3};
    static const long kShift[3] = {13, 10, 12};
    // Clamping keeps a mode from a record inside the three-entry tables.
    const long mode = ClampL(params.mode, kSoftMode, kBrightMode);
    SLight l;
    l.ambient = kAmbient[mode];
    // The light across the lens, as a unit vector at most.
    const long hw = w / 2 > 0 ? w / 2 : 1, hh = h / 2 > 0 ? h / 2 : 1;
    // w 200 and lightX -0.5 give -100 / 100 = -1, so the parameter range ±0.5 maps to about ±1.
    float Lx = static_cast<float>(vx::TruncL(static_cast<float>(w) * params.lightX)) / static_cast<float>(hw);
    float Ly = static_cast<float>(vx::TruncL(static_cast<float>(h) * params.lightY)) / static_cast<float>(hh);
    const float length = std::sqrt(Lx * Lx + Ly * Ly);
    // A corner light (-0.5, -0.5) has length √2 and is scaled to about (-0.707, -0.707).
    if (length > 1.0f) {
        Lx /= length;
        Ly /= length;
    }
    l.lx = vx::TruncL(-1024.0f * Lx);
    l.ly = vx::TruncL(-1024.0f * Ly);
    // (lx, ly, lz) gets a length of about 1024: lx = ly = 724 leaves z2 = 224 and lz = 14; a
    // negative z2 from truncation counts as 0.
    const long z2 = 1048576 - l.lx * l.lx - l.ly * l.ly;
    l.lz = vx::TruncL(std::sqrt(static_cast<double>(z2 > 0 ? z2 : 0)));
    if (params.backlight) l.lz = -l.lz;
    // Normal mode gives 10430 >> 2 = 2607; bright gives 3650.
    l.gain = (10 * kGain[mode]) >> 2;
    l.k = kScale[mode];
    l.shift = kShift[mode];
    return l;
}

void CGlassLensProcess::RowPass(CMemBlock::CNavigator* src, CMemBlock::CNavigator* dst, const SLight& L, long r) {
    const Plane s = PlaneOf(src), d = PlaneOf(dst);
    const long w = d.lastX + 1, h = d.lastY + 1, bpp = d.bpp;
    // Quadrants are written at X0 ± x and Y0 ± r; for an even w 4, X0 is 1 and column 3 is never
    // reached, so black mode clears that last column here and Render clears the last row.
    const long X0 = (w - 1) / 2, Y0 = (h - 1) / 2;
    const long scx = (w + 1) / 2, scy = h / 2;  // the source centre
    const double Kx = (w % 2 == 0) ? 4.0 / (static_cast<double>(w) * w) : 4.0 / ((w + 1.0) * (w + 1.0));
    const double Ky = (h % 2 == 0) ? 4.0 / ((h + 1.0) * (h + 1.0)) : 4.0 / ((h + 2.0) * (h + 2.0));
    const double cx = static_cast<double>((w + 3) / 2), cy = static_cast<double>((h + 4) / 2);
    const double t0 = 1.0 - 1.5 * ((1.0 - r / cy) / cx + r / (cy * cy));
    const double ry2 = static_cast<double>(r) * r * Ky;
    const long ny = (32768 * r) / (h + 2);
    // xs is the last column inside the ellipse on this row, where x²Kx + ry2 reaches 1; the clamp
    // at -1 makes a jump to it end the loop at most.
    long xs = vx::TruncL(std::sqrt((1.0 - ry2) / Kx));
    if (xs < -1) xs = -1;
    const bool black = params.black != 0;
    const long A = L.ambient;

    // Index 0 is the upper left quadrant, 1 the upper right, 2 the lower left and 3 the lower
    // right.
    static const int SX[4] = {-1, 1, -1, 1}, SY[4] = {-1, -1, 1, 1};
    const long py[4] = {Y0 - r, Y0 - r, Y0 + r, Y0 + r};
    if (black && w % 2 == 0) {
        d.Clear(w - 1, Y0 - r);
        d.Clear(w - 1, Y0 + r);
    }
    const long DY = (L.k * L.ly * ny) >> L.shift;

    // Columns run from the outermost, X0, in to the centre column 0.
    long x = (w - 1) / 2;
    while (x >= 0) {
        const double dist = std::sqrt(static_cast<double>(x) * x * Kx + ry2);
        if (dist > 1.0) {
            // Outside: every column out to the ellipse's edge in this row at once.
            const long next = xs < x - 1 ? xs : x - 1;
            // Without black, columns outside keep what the destination already holds.
            if (black)
                for (long c = x; c > next; --c)
                    for (int i = 0; i < 4; ++i) d.Clear(X0 + SX[i] * c, py[i]);
            x = next;
            continue;
        }
        // E ramps from 0 at t0 to 255 at the rim: t0 0.9 and dist 0.95 give 127.
        const long E = dist > t0 ? vx::TruncL(255.0 * (dist - t0) / (1.0 - t0)) : 0;
        const double z = std::sqrt(1.0 - dist * dist);
        const long nz = vx::TruncL(16384.0 * z);
        const long nx = (32768 * x) / (w + 1);
        // Refraction: the sample moves towards the centre by 1 / (1 + z).
        const double q = 1.0 / (1.0 + z);
        // Offsets are in 256ths: x 10 and z 0.6 give q 0.625, dxf 1600, so ix 6 and fx 64.
        const long dxf = vx::TruncL(256.0 * x * q), dyf = vx::TruncL(256.0 * r * q);
        const long ix = dxf >> 8, iy = dyf >> 8;
        const int fx = static_cast<int>(dxf & 255), fy = static_cast<int>(dyf & 255);
        // Light: diffuse by the normal (sx nx, sy ny, nz), highlight by the mirrored view.
        const long DX = (L.k * L.lx * nx) >> L.shift, DZ = (L.k * L.lz * nz) >> L.shift;
        const long RX = (((nz * nx) >> 13) * L.lx) >> 10, RY = (((nz * ny) >> 13) * L.ly) >> 10;
        // (nz² >> 13) - 16384 is 2z² - 1 in 2.14, so hv is on the same 16384 scale as the floor it
        // is tested against.
        const long RZ = ((((nz * nz) >> 13) - 16384) * L.lz) >> 10;

        u8* out[4];
        const u8 *s00[4], *s01[4], *s11[4], *s10[4];
        long light[4], spec[4];
        bool lit[4];
        for (int i = 0; i < 4; ++i) {
            out[i] = d.At(X0 + SX[i] * x, py[i]);
            // Samples step outward in the quadrant's own direction; s01 is the x neighbour, s11
            // the y neighbour and s10 the diagonal one.
            const long bx = scx + SX[i] * ix, by = scy + SY[i] * iy;
            s00[i] = s.Clamped(bx, by);
            s01[i] = s.Clamped(bx + SX[i], by);
            s11[i] = s.Clamped(bx, by + SY[i]);
            s10[i] = s.Clamped(bx + SX[i], by + SY[i]);
            long diffuse = DZ - SX[i] * DX - SY[i] * DY;
            if (diffuse < 0) diffuse = 0;
            light[i] = diffuse + A;
            long hv = RZ - SX[i] * RX - SY[i] * RY;
            lit[i] = hv > kHighlightFloor;
            spec[i] = 0;
            if (lit[i]) {
                if (hv > 16384) hv = 16384;
                // hv 16384 with gain 2607 gives t = 457 and spec = 203, of which half is added.
                const long t = ((hv - kHighlightFloor) * L.gain) >> 14;
                spec[i] = (t * t) >> 10;
            }
        }
        for (long b = 0; b < bpp; ++b) {
            for (int i = 0; i < 4; ++i) {
                // Weights of 255 with a shift of 16 darken slightly: four samples of 200 give 198.
                long v = ((s00[i][b] * (255 - fx) + s01[i][b] * fx) * (255 - fy) +
                          (s11[i][b] * (255 - fx) + s10[i][b] * fx) * fy) >> 16;
                // light is in 16384ths, so 16384 leaves the value unchanged.
                v = (v * light[i]) >> 14;
                if (lit[i]) v += spec[i] >> 1;
                v = ClampL(v, 0, 255);
                // Over the rim the pixel fades to black or mixes with the destination's present
                // value, which on a fresh run is the copied source.
                if (E > 0) v = black ? ((255 - E) * v) >> 8 : (out[i][b] * E + (255 - E) * v) >> 8;
                out[i][b] = static_cast<u8>(v);
            }
        }
        --x;
    }
}

unsigned char CGlassLensProcess::Render(CMemBlock::CNavigator* src, CMemBlock::CNavigator* dst) {
    const long w = static_cast<long>(dst->TotalX()), h = static_cast<long>(dst->TotalY());
    // An empty area counts as finished.
    if (w <= 0 || h <= 0) return 1;
    // Copying only at the start of a run, and only between different buffers, gives untouched
    // pixels the source value.
    if (rowCounter == rowStart && src->B_() != dst->B_()) CopyNavs(src, dst);
    const SLight light = Lighting(w, h);
    if (params.black && h % 2 == 0) {
        const Plane d = PlaneOf(dst);
        for (long x = 0; x < w; ++x) d.Clear(x, h - 1);
    }
    renderPeriod.BeginPeriod();
    // Row distances run from rowCounter - 1 down to 0, so the outer row pairs come first.
    while (rowCounter > 0) {
        const long r = rowCounter - 1;
        // When Stopped reports true, the counter has not yet dropped, so that row pair is done
        // again on the next call.
        if (!preview && r % 32 == 0 && Stopped(rowStart - rowCounter, rowStart)) return 0;
        rowCounter = r;
        RowPass(src, dst, light, r);
        // A time slice ends with 0 and the kept counter resumes the run later.
        if (rowCounter > 0 && renderPeriod.PeriodElapsed()) return 0;
    }
    return 1;
}

void CGlassLensProcess::ProcessNavs(const CProcessData& data) {
    if (!DistortPending(data)) return;
    CMemBlock::CNavigator* src = data.source;
    CMemBlock::CNavigator* dst = data.destination;
    if (!setUp) {
        bytesPerPixel = static_cast<long>(dst->BytesPerUnit());
        rows = static_cast<long>(dst->TotalY());
        setUp = 1;
    }
    if (paramsDirty) {
        // Each run counts its own progress from the start.
        rowCounter = rowStart = (rows + 1) / 2;
        aborted = 0;
        paramsDirty = 0;
    }
    // A mismatched source or destination is marked done without rendering.
    if (src->TotalX() < dst->TotalX() || src->TotalY() < dst->TotalY() ||
        static_cast<long>(src->BytesPerUnit()) != bytesPerPixel || static_cast<long>(dst->BytesPerUnit()) != bytesPerPixel ||
        static_cast<long>(dst->TotalY()) != rows) {
        processDirty = 0;
        return;
    }
    // An unfinished render returns with processDirty still set, so the next call resumes it.
    if (!Render(src, dst)) return;
    processDirty = 0;
    // The apply mode runs only once the whole area is rendered.
    if (HasApplyMode()) DoApplyMode(src, dst);
}
