// CPixelProcess: tables, commands, the settings record, and the two render phases (scatter rows
// from the top, then for the Grizzen modes smear rows from the bottom), both resumable in slices.
#include "PixelProcess.h"

#include "ProcessRows.h"
#include "foundation/CMath.h"
#include "foundation/VxIntOps.h"

#include <cstring>

namespace {

typedef unsigned char u8;

// Tags for the phase member: Render scatters rows while it holds this tag and smears rows while it
// holds the next one, so an interrupted slice resumes in the right phase.
const unsigned long kPhaseScatter = vx::FourCC("phs1");
const unsigned long kPhaseSmear = vx::FourCC("phs2");

// When lo exceeds hi, values below lo give lo and all others give hi.
inline long ClampL(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One scattered row of n filtered bytes a pixel: each destination pixel from the source pixel at
// its own place plus the offsets (DX, DY through R), clamped to the source. Modulate moves the
// destination's byte by the displaced one instead.
template <int N>
void ScatterRowN(const u8* srcBase, long srcRowBytes, long srcLastX, long srcLastY, u8* dst, long cols,
                 long bpp, long sx0, long sy, long filtered, bool modulate, unsigned z, unsigned other,
                 const unsigned short* R, const long* DX, const long* DY, const unsigned short* T) {
    // N is 1, 3 or 4 for the fixed-count instantiations ScatterRow picks; N = 0 falls back to the
    // run-time filtered count.
    const long n = N > 0 ? N : filtered;
    for (long x = 0; x < cols; ++x, dst += bpp) {
        // Omnidirectional runs pass other = 1, so x and y read neighbouring R entries and vary
        // apart; otherwise both read the same entry, and since dispX and dispY hold one offset
        // scaled by two factors, the displacement stays on one line.
        const long dx = DX[R[(z + other) & 255]], dy = DY[R[z & 255]];
        // The walk through R wraps at 256 entries, so a row longer than 256 pixels repeats its
        // offsets.
        z = (z + 1) & 255;
        // Clamping to the source repeats its edge pixels for offsets that land outside it.
        const long px = ClampL(sx0 + x + dx, 0, srcLastX), py = ClampL(sy + dy, 0, srcLastY);
        const u8* s = srcBase + static_cast<std::ptrdiff_t>(py) * srcRowBytes + static_cast<std::ptrdiff_t>(px) * bpp;
        if (modulate) {
            for (long b = 0; b < n; ++b) {
                const int d = dst[b];
                // T[d] is min(d, 255 - d), so the step never passes either end and the cast does
                // not wrap. For example, d = 128 and s = 255 give (127 × 127) >> 7 = 126, so the
                // byte becomes 254; d = 0 stays 0.
                dst[b] = static_cast<u8>(d + ((static_cast<int>(T[d]) * (static_cast<int>(s[b]) - 128)) >> 7));
            }
        } else {
            for (long b = 0; b < n; ++b) dst[b] = s[b];
        }
    }
}

}  // namespace

CPixelProcess::CPixelProcess()
    : CEffectProcess(kPixelProcess, sizeof(SPixelParams)), usable(0), bytesPerPixel(0),
      filtered(0), wholeArea(0), dstCols(0), dstRows(0), srcCols(0), srcRows(0), overlapLeft(0), overlapTop(0),
      remaining(0), smearRemaining(0), rowIndex(0), phase(kPhaseScatter), radiusScale(1.0f) {
    // Zeroing first leaves every field defined before SetDefaultParams sets the ones it knows.
    std::memset(&params, 0, sizeof params);
    std::memset(dispX, 0, sizeof dispX);
    std::memset(dispY, 0, sizeof dispY);
    SetNavUser(&params);
    SetDefaultParams();
    // T is a triangle; R is drawn from the middle outwards while T is filled; then B from its end.
    for (int k = 0; k < 128; ++k) {
        // Both halves give T[i] = min(i, 255 - i): 0 at the ends and 127 at indices 127 and 128.
        triangle[127 - k] = static_cast<unsigned short>(127 - k);
        // R is filled from the middle outwards, alternating sides, so the table depends on this
        // draw order and on the shared generator's state when the process is built.
        randoms[127 - k] = static_cast<unsigned short>(CMath::randomu_(CMath::gs_) & 0xFF);
        triangle[128 + k] = static_cast<unsigned short>(255 - (128 + k));
        randoms[128 + k] = static_cast<unsigned short>(CMath::randomu_(CMath::gs_) & 0xFF);
    }
    // The row table takes 1024 further draws, from its last entry down.
    for (int i = 1023; i >= 0; --i) rowStarts[i] = static_cast<u8>(CMath::randomu_(CMath::gs_) & 0xFF);
    SetRenderPeriod(2);
}

CPixelProcess::~CPixelProcess() {}

void CPixelProcess::GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) {
    // The largest displacement is (127 × intensity) >> 8. At intensity 100 that is 50, so an
    // overlap of 51 rows and columns covers it.
    RowBands(tile, overlap, flag, params.intensity / 2 + 1);
}

void CPixelProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    switch (static_cast<unsigned long>(command)) {
    case kDirection:
        params.direction = value1;
        break;
    case kEffect:
        // Out-of-range modes are ignored, but the process is still marked dirty below.
        if (value1 >= kDiffuseMore && value1 <= kModulate) params.mode = value1;
        break;
    case kIntensity:
        // Kept within the record's range: the displacement tables multiply by it.
        params.intensity = ClampL(vx::TruncL(static_cast<double>(value1) * 0.1), 0, 100);
        break;
    case kPure:
        // The value is ignored: each kPure command flips the flag.
        params.pure = params.pure ? 0 : 1;
        break;
    case kStreak:
        params.streak = params.streak ? 0 : 1;
        break;
    case kDirectionality:
        if (value1 >= kUnidirectional && value1 <= kOmnidirectional) params.directionality = value1;
        break;
    case kReset:
        SetDefaultParams();
        break;
    default:
        CNavProcess::SetParameter(command, sub, value1, value2, value3);
        break;
    }
    // Every command reaches this line, including rejected values and unknown ones passed to the
    // base class.
    MarkDirty(1);
}

void CPixelProcess::SetDefaultParams() {
    params.intensity = 5;
    params.mode = kDiffuseMore;
    params.pure = 0;
    params.streak = 0;
    params.direction = 0;
    params.head.comp = 0;
    params.directionality = kOmnidirectional;
    params.head.aply = kNormal;
    phase = kPhaseScatter;
    // The phase counters are reset so that a run in progress does not resume with the old
    // settings.
    remaining = 1;
    smearRemaining = 0;
    wholeArea = CiRect(0);
    MarkDirty(1);
}

unsigned char CPixelProcess::ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write) {
    std::int32_t v[nxrec::kMaxFields] = {0,           0,
                                         params.intensity, params.direction,
                                         params.mode,      params.directionality,
                                         params.pure,      params.streak};
    // When the buffer does not fit, the process returns before any parameter is touched.
    if (!ExchangeFields(nxrec::kPixelRecord, record, bytes, write, v)) return 0;
    if (!write) {
        params.intensity = v[2];
        params.direction = v[3];
        params.mode = v[4];
        params.directionality = v[5];
        // The stored values are narrowed to single bytes.
        params.pure = static_cast<unsigned char>(v[6]);
        params.streak = static_cast<unsigned char>(v[7]);
    }
    return 1;
}

// --- rendering ---------------------------------------------------------------------------------

void CPixelProcess::SetUp(const CProcessData& data) {
    CMemBlock::CNavigator* src = data.source;
    CMemBlock::CNavigator* dst = data.destination;
    dstCols = static_cast<long>(dst->TotalX());
    dstRows = static_cast<long>(dst->TotalY());
    srcCols = static_cast<long>(src->TotalX());
    srcRows = static_cast<long>(src->TotalY());
    // When the sizes or pixel widths disagree, usable stays 0 and Render reports the area finished
    // without drawing.
    usable = dstCols > 0 && dstRows > 0 && srcCols >= dstCols && srcRows >= dstRows &&
                     static_cast<long>(src->BytesPerUnit()) == bytesPerPixel &&
                     static_cast<long>(dst->BytesPerUnit()) == bytesPerPixel
                 ? 1
                 : 0;
    // The source's margins beyond the destination, from the record's tile and read area.
    overlapLeft = overlapTop = 0;
    if (!data.tile.Empty() && !data.readArea.Empty()) {
        // For example, a tile left of 100 and a read-area left of 49 give an overlap of 51. The
        // overlap is limited to the spare columns the source has beyond the destination.
        overlapLeft = ClampL(vx::WSub(data.tile.left, data.readArea.left), 0, srcCols - dstCols);
        overlapTop = ClampL(vx::WSub(data.tile.top, data.readArea.top), 0, srcRows - dstRows);
    }
    // Both phases restart from the first row for the new settings.
    remaining = dstRows;
    smearRemaining = 0;
    phase = kPhaseScatter;
    aborted = 0;
    // Rows draw their start from the row table by their row in the image, so bands agree.
    rowIndex = static_cast<unsigned short>(!data.tile.Empty() ? data.tile.top : data.area.top);

    const long intensity = params.intensity;
    for (long k = 0; k < 128; ++k) {
        // The right shift floors, so the table is not exactly symmetric around its middle. At
        // intensity 100, k = 127 gives -50 at index 0 and +50 at index 255, and indices 127 and
        // 128 both give 0.
        const long s = vx::WMul(-k, intensity) >> 8;
        dispX[127 - k] = dispY[127 - k] = s;
        dispX[128 + k] = dispY[128 + k] = vx::WNeg(s);
    }
    if (params.directionality != kOmnidirectional) {
        const double theta = -static_cast<double>(params.direction) * CMath::pi_ / 180.0;
        // m scales the x offsets and c the y offsets, both taken from the negated angle.
        const float m = CMath::sinoid_(theta, 0.5f, 4.0f, 6.0f, 0.31830987f);
        const float c = CMath::cosoid_(theta, 1.0f, 4.0f, 6.0f, 0.31830987f);
        const bool both = params.directionality == kBidirectional;
        for (long k = 0; k < 128; ++k) {
            dispX[128 + k] = vx::TruncL(m * static_cast<float>(dispX[128 + k]));
            dispY[128 + k] = vx::TruncL(c * static_cast<float>(dispY[128 + k]));
            // A unidirectional run zeroes the lower half, so every offset points the same way
            // along the direction.
            dispX[127 - k] = both ? vx::TruncL(m * static_cast<float>(dispX[127 - k])) : 0;
            dispY[127 - k] = both ? vx::TruncL(c * static_cast<float>(dispY[127 - k])) : 0;
        }
    }
    // Modulate changes the destination in place, so it must start as the source. At intensity 0,
    // Render returns before scattering, and this copy is the whole result.
    if (usable && (params.mode == kModulate || intensity == 0)) {
        const std::size_t n = static_cast<std::size_t>(dstCols) * static_cast<std::size_t>(bytesPerPixel);
        for (long y = 0; y < dstRows; ++y)
            std::memmove(dst->AtAbs(0, static_cast<unsigned long>(y)),
                         src->AtAbs(static_cast<unsigned long>(overlapLeft), static_cast<unsigned long>(y + overlapTop)), n);
    }
}

void CPixelProcess::ScatterRow(CMemBlock::CNavigator* src, CMemBlock::CNavigator* dst, long y) {
    unsigned z;
    // A pure run starts every row at 1, so every row walks the same offsets. A streak run draws
    // from the shared generator, so its bands do not repeat between runs. Otherwise rowIndex,
    // counted per row and wrapped at 1024, picks the start.
    if (params.pure)
        z = 1;
    else if (params.streak)
        z = CMath::randomu_(CMath::gs_) & 0xFF;
    else
        z = rowStarts[rowIndex++ & 1023];
    const unsigned other = params.directionality == kOmnidirectional ? 1 : 0;
    const u8* sb = reinterpret_cast<const u8*>(src->B_());
    const long srb = static_cast<long>(src->R_());
    u8* d = reinterpret_cast<u8*>(dst->AtAbs(0, static_cast<unsigned long>(y)));
    const bool modulate = params.mode == kModulate;
    // Source rows are shifted down by the top overlap.
    const long sy = y + overlapTop;
    switch (filtered) {
    case 1:
        ScatterRowN<1>(sb, srb, srcCols - 1, srcRows - 1, d, dstCols, bytesPerPixel, overlapLeft, sy, filtered,
                       modulate, z, other, randoms, dispX, dispY, triangle);
        break;
    case 3:
        ScatterRowN<3>(sb, srb, srcCols - 1, srcRows - 1, d, dstCols, bytesPerPixel, overlapLeft, sy, filtered,
                       modulate, z, other, randoms, dispX, dispY, triangle);
        break;
    case 4:
        ScatterRowN<4>(sb, srb, srcCols - 1, srcRows - 1, d, dstCols, bytesPerPixel, overlapLeft, sy, filtered,
                       modulate, z, other, randoms, dispX, dispY, triangle);
        break;
    default:
        ScatterRowN<0>(sb, srb, srcCols - 1, srcRows - 1, d, dstCols, bytesPerPixel, overlapLeft, sy, filtered,
                       modulate, z, other, randoms, dispX, dispY, triangle);
        break;
    }
}

// Each pixel takes the maximum (Grizzen 1) or minimum (Grizzen 2) of itself and its right
// neighbour, scanning left to right.
void CPixelProcess::SmearRow(CMemBlock::CNavigator* dst, long y) {
    // The scan runs left to right. Each pixel is written only after it has been read as the right
    // neighbour, so every pixel compares with the original right neighbour and nothing chains. The
    // last pixel stays as it is.
    u8* p = reinterpret_cast<u8*>(dst->AtAbs(0, static_cast<unsigned long>(y)));
    const long bpp = bytesPerPixel, n = filtered;
    const bool lighter = params.mode == kGrizzen1;
    for (long x = 1; x < dstCols; ++x) {
        u8* left = p + (x - 1) * bpp;
        const u8* here = p + x * bpp;
        for (long b = 0; b < n; ++b) {
            if (lighter ? here[b] > left[b] : here[b] < left[b]) left[b] = here[b];
        }
    }
}

unsigned char CPixelProcess::Render(CMemBlock::CNavigator* src, CMemBlock::CNavigator* dst) {
    if (!usable) return 1;
    if (phase == kPhaseScatter) {
        // A zero radius means the area is finished, because SetUp has already copied the source
        // for intensity 0.
        if (vx::TruncL(static_cast<float>(params.intensity) * radiusScale) == 0) return 1;
        while (remaining > 0) {
            // Rows are scattered from the top: row dstRows - remaining.
            ScatterRow(src, dst, dstRows - remaining);
            --remaining;
            // When the time slice has elapsed, the method returns 0 with the counter kept, and the
            // next call continues from that row.
            if (remaining > 0 && renderPeriod.PeriodElapsed()) return 0;
        }
        if (params.mode != kGrizzen1 && params.mode != kGrizzen2) return 1;
        phase = kPhaseSmear;
        smearRemaining = dstRows;
        // The method may yield between the two phases, with smearRemaining already set.
        if (renderPeriod.PeriodElapsed()) return 0;
    }
    // The smear resumes where its slice ended, so a sliced run equals a whole one.
    while (smearRemaining > 0) {
        // The smear works from the bottom row up.
        SmearRow(dst, smearRemaining - 1);
        --smearRemaining;
        if (smearRemaining > 0 && renderPeriod.PeriodElapsed()) return 0;
    }
    // The phase is reset so that the next area starts with the scatter.
    phase = kPhaseScatter;
    return 1;
}

void CPixelProcess::ProcessNavs(const CProcessData& data) {
    if (!DistortPending(data)) return;
    CMemBlock::CNavigator* src = data.source;
    CMemBlock::CNavigator* dst = data.destination;
    if (!setUp) {
        // The pixel width is recorded once per run. SetUp later requires both navigators to match
        // it.
        bytesPerPixel = static_cast<long>(dst->BytesPerUnit());
        // A preview of four-byte pixels leaves the fourth byte alone.
        filtered = preview && bytesPerPixel == 4 ? 3 : bytesPerPixel;
        wholeArea = data.area;
        setUp = 1;
    }
    if (paramsDirty) {
        SetUp(data);
        paramsDirty = 0;
    }
    if (!preview) {
        const long total = wholeArea.Empty() ? dstRows : wholeArea.Height();
        // For example, an area whose top is 0 and height is 400, with a tile ending at row 96,
        // reports 96 of 400 rows. When Stopped returns true, nothing is rendered.
        const long done = data.tile.Empty() ? total : ClampL(vx::WSub(data.tile.bottom, wholeArea.top), 0, total);
        if (Stopped(done, total)) return;
    }
    // This starts the timing that Render's PeriodElapsed checks use.
    renderPeriod.BeginPeriod();
    // An unfinished slice leaves processDirty set, so the blend waits for the last slice.
    if (!Render(src, dst)) return;
    processDirty = 0;
    // The source carries the overlap: blend with the part of it under the destination.
    if (usable && HasApplyMode()) ApplyOverSource(data, overlapLeft, overlapTop);
}
