// CSphereLightProcess: the quarter table of normals and rim weights, the light terms derived from
// the colours and levels, and the drawing of the disc into an image.
#include "SphereLightProcess.h"

#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "foundation/VxIntOps.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

typedef unsigned char u8;

// Keeps each output channel within 0..255.
inline std::int64_t Clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// SetParameter never sets bump. The table stays null until Setup succeeds, and SetDefaultParams
// runs Recompute, so the terms are set before any table exists.
CSphereLightProcess::CSphereLightProcess(ENavProcessRegistry id, long blockBytes)
    : CNavProcess(id, blockBytes), diffuse(0), intensity(0), ambientLevel(0), gloss(0), bump(98), table(nullptr),
      picWidth(0), picHeight(0), halfWidth(0), halfHeight(0), tableValid(0) {
    std::memset(lightPos, 0, sizeof lightPos);
    std::memset(lightColour, 0, sizeof lightColour);
    std::memset(surfaceColour, 0, sizeof surfaceColour);
    std::memset(ambientColour, 0, sizeof ambientColour);
    std::memset(&terms, 0, sizeof terms);
    SetDefaultParams();
}

// table is null until Setup succeeds; deleting null does nothing.
CSphereLightProcess::~CSphereLightProcess() { delete table; }

void CSphereLightProcess::SetDefaultParams() {
    GetNavUser()->comp = 0;
    GetNavUser()->aply = kNormal;
    lightPos[0] = -562;
    lightPos[1] = -773;
    lightPos[2] = 366;
    for (int k = 0; k < 3; ++k) lightColour[k] = surfaceColour[k] = ambientColour[k] = 0xFFFF;
    diffuse = 41;
    intensity = 65;
    ambientLevel = 0;
    gloss = 33;
    Recompute();
}

void CSphereLightProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    switch (static_cast<unsigned long>(command)) {
    // Apply mode and composite return before Recompute and MarkDirty; no light term reads them.
    case kSetApplyMode:
        GetNavUser()->aply = static_cast<unsigned long>(value1);
        return;
    case kSetComposite:
        GetNavUser()->comp = value1;
        return;
    case kLightPosition:
        // An unchanged position, diffuse or intensity returns early with no recompute or dirty
        // mark; the colour, level and gloss setters have no such test.
        if (lightPos[0] == value1 && lightPos[1] == value2 && lightPos[2] == value3) return;
        lightPos[0] = value1;
        lightPos[1] = value2;
        lightPos[2] = value3;
        break;
    case kDiffuse:
        // The comparison is made after the cast to short, as the value is stored.
        if (diffuse == static_cast<short>(value1)) return;
        diffuse = static_cast<short>(value1);
        break;
    case kLightIntensity:
        if (intensity == static_cast<short>(value1)) return;
        intensity = static_cast<short>(value1);
        break;
    case kLightColour:
        lightColour[0] = static_cast<unsigned short>(value1);
        lightColour[1] = static_cast<unsigned short>(value2);
        lightColour[2] = static_cast<unsigned short>(value3);
        break;
    case kAmbientColour:
        ambientColour[0] = static_cast<unsigned short>(value3);
        ambientColour[1] = static_cast<unsigned short>(value2);
        ambientColour[2] = static_cast<unsigned short>(value1);
        break;
    // The surface colour is stored last channel first and Recompute reads it at 2 - k, so value1
    // reaches output byte 0, as it does for the light colour.
    case kSurfaceColour:
        surfaceColour[0] = static_cast<unsigned short>(value3);
        surfaceColour[1] = static_cast<unsigned short>(value2);
        surfaceColour[2] = static_cast<unsigned short>(value1);
        break;
    case kAmbientLevel:
        ambientLevel = static_cast<short>(value1);
        break;
    case kGloss:
        gloss = static_cast<short>(value1);
        break;
    default:
        // kRecompute falls through to the recompute and dirty mark below with no value changed;
        // any other unknown command goes to the base class alone.
        if (command != kRecompute) {
            CNavProcess::SetParameter(command, sub, value1, value2, value3);
            return;
        }
        break;
    }
    Recompute();
    MarkDirty(1);
}

// Output byte k takes the light colour's channel k, the surface colour's channel stored at 2 - k
// and the ambient colour's channel stored at k.
void CSphereLightProcess::Recompute() {
    const long I = intensity, D = diffuse, g = gloss;
    for (int k = 0; k < 3; ++k) {
        // Light channel 0xFFFF at intensity 65: 65535 / 656 = 99, base = 99 x 65 x 1024 / 10000 =
        // 658, and colour = (658 + 500) x 65 / 100 = 752; every division truncates.
        const long base = ((static_cast<long>(lightColour[k]) / 656) * I * 1024) / 10000;
        long colour;
        if (I >= 25)
            colour = ((base + 500) * I) / 100;
        else if (I >= 0)
            colour = (base * I) / 25;
        else if (I >= -25)
            colour = (base * I) / -25;
        else
            colour = ((500 - base) * I) / 100;
        terms.base[k] = base;
        terms.diffuseColour[k] = colour;
        // The surface term is the high byte of its channel, 255 for 0xFFFF; ambient level 0 makes
        // the ambient term 0.
        terms.surface[k] = surfaceColour[2 - k] >> 8;
        terms.ambient[k] = vx::TruncL(static_cast<double>((static_cast<long>(ambientColour[k]) * ambientLevel) >> 16) * 167.1);
    }
    if (D >= 1) {
        terms.bias = 100 * D;
        // The integer division comes before the conversion: gloss 33 and diffuse 41 give (167 x
        // 41) / 200 = 34, t = trunc(34 x 34 x 1.63) = 1884, threshold 16384 - 1884 = 14500 and
        // bias 4100. A t of 0 or 1 skips the division by t.
        const double spread = static_cast<double>(((200 - g) * D) / 200);
        const long t = vx::TruncL(spread * spread * 1.63);
        terms.gain = (t > 1 ? vx::WMul(2650000 / t, g) : vx::WMul(2650000, g)) >> 3;
        terms.threshold = 16384 - t;
    } else {
        // Diffuse below 1 gives no bias and a zero gain, so the highlight adds nothing.
        terms.bias = 0;
        terms.gain = 0;
        terms.threshold = 16384;
    }
}

bool CSphereLightProcess::Setup(long width, long height) {
    tableValid = 0;
    // Width and height 1 have no quarter to draw and would divide by zero below.
    if (width < 2 || height < 2) return false;
    // Only one quarter is tabulated: width 101 gives 50 columns.
    const long hw = width / 2, hh = height / 2;
    const unsigned long bytes = static_cast<unsigned long>(hw) * static_cast<unsigned long>(hh) * sizeof(SEntry);
    // Dividing the size back detects a product that wrapped in unsigned long; a wrapped size
    // returns before the old table is released.
    if (bytes / sizeof(SEntry) / static_cast<unsigned long>(hh) != static_cast<unsigned long>(hw)) return false;
    delete table;
    table = new CMemBlock(bytes, CMemPool::Data());
    // On failure the old table is already gone, table is left null and tableValid stays 0.
    if (!table || !table->IsValid()) {
        delete table;
        table = nullptr;
        return false;
    }
    picWidth = width;
    picHeight = height;
    halfWidth = hw;
    halfHeight = hh;
    // d2 below is the squared distance from the centre, scaled so the ellipse inscribed in the
    // image has d2 1: width 101 gives Kx = 4 / 10000, and i = 50 on row 0 gives d2 = 1.
    const double Kx = 4.0 / ((width - 1.0) * (width - 1.0)), Ky = 4.0 / ((height - 1.0) * (height - 1.0));
    const double m = bump * 0.01;
    // m is 0.98 for bump 98; b is the square root of m(2 - m) through CMath::sqrt_.
    const double b = CMath::sqrt_(m * (2.0 - m), 3.0f, 0x1FF73400UL);
    SEntry* e = reinterpret_cast<SEntry*>(table->Get());
    for (long j = 0; j < hh; ++j) {
        // t0 is the radius on this row where rim shading begins; beyond it the rim weight rises
        // linearly to 255 as r reaches b.
        const double t0 = (1.0 - 1.5 * ((1.0 - static_cast<double>(j) / hh) / hw + static_cast<double>(j) / (static_cast<double>(hh) * hh))) * b;
        for (long i = 0; i < hw; ++i, ++e) {
            const double d2 = static_cast<double>(i) * i * Kx + static_cast<double>(j) * j * Ky;
            e->d2 = static_cast<float>(d2);
            // Cells outside the disc keep zero normals and rim, and ProcessNavs skips them by the
            // same d2 test.
            if (e->d2 > 1.0f) {
                e->rim = e->nx = e->ny = e->nz = 0;
                continue;
            }
            const double r = std::sqrt(d2) * b;
            e->rim = r > t0 ? vx::TruncL(255.0 * (r - t0) / (b - t0)) : 0;
            // Normals are fixed point with 16384 as unit length: nz is 16384 at the centre, and nx
            // nears 16384 x b as i approaches (width - 1) / 2.
            e->nx = vx::TruncL(32768.0 * i * b / (width - 1.0));
            e->ny = vx::TruncL(32768.0 * j * b / (height - 1.0));
            e->nz = vx::TruncL(16384.0 * std::sqrt(1.0 - r * r));
        }
    }
    Recompute();
    // tableValid is set only after every entry is written and the terms recomputed, so a failed
    // Setup leaves drawing disabled.
    tableValid = 1;
    return true;
}

const CSphereLightProcess::SEntry* CSphereLightProcess::Entry(long i, long j) const {
    // Indices outside the quarter, or a table that is not valid, give null.
    if (!tableValid || i < 0 || j < 0 || i >= halfWidth || j >= halfHeight) return nullptr;
    return reinterpret_cast<const SEntry*>(table->Get()) + j * halfWidth + i;
}

void CSphereLightProcess::ProcessNavs(const CImageProcessData& data) {
    CImage::CImNavigator* dst = data.destination;
    // Pixels are taken as four bytes wide; only channels 0..2 of disc pixels are written, and
    // every other byte keeps its value.
    if (!tableValid || !dst || !dst->B_()) return;
    const long W = static_cast<long>(dst->TotalX()), H = static_cast<long>(dst->TotalY());
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(dst->R_());
    u8* base = reinterpret_cast<u8*>(dst->B_());
    const long lx = lightPos[0], ly = lightPos[1], lz = lightPos[2];
    const long cx = picWidth / 2, cy = picHeight / 2;
    static const int SX[4] = {-1, 1, -1, 1}, SY[4] = {-1, -1, 1, 1};
    const SEntry* e = reinterpret_cast<const SEntry*>(table->Get());
    for (long j = 0; j < halfHeight; ++j) {
        // e advances row-major with i and j, in the order Setup filled the table.
        for (long i = 0; i < halfWidth; ++i, ++e) {
            if (e->d2 > 1.0f) continue;
            const std::int64_t nx = e->nx, ny = e->ny, nz = e->nz;
            // The terms that change sign by quadrant are computed once per entry, and SX and SY
            // flip them for the four mirrored pixels around (cx, cy). At i = 0 or j = 0, nx or ny
            // is 0, so pixels that coincide receive the same value twice.
            const std::int64_t T = (ny * -ly) >> 10, U = (nx * -lx) >> 10;
            const std::int64_t Rz = ((((nz * nz) >> 13) - 16384) * lz) >> 10;
            const std::int64_t Ry = (((nz * ny) >> 13) * -ly) >> 10;
            const std::int64_t Rx = (((nx * nz) >> 13) * -lx) >> 10;
            for (int q = 0; q < 4; ++q) {
                const long px = cx + SX[q] * i, py = cy + SY[q] * j;
                // Mirrored pixels outside the destination are skipped, so a destination smaller
                // than the Setup size gets a clipped disc.
                if (px < 0 || py < 0 || px >= W || py >= H) continue;
                u8* p = base + static_cast<std::ptrdiff_t>(py) * rowBytes + static_cast<std::ptrdiff_t>(px) * 4;
                const std::int64_t sum = ((nz * lz) >> 10) + terms.bias - SY[q] * T - SX[q] * U;
                const std::int64_t h = Rz - SY[q] * Ry - SX[q] * Rx - terms.threshold;
                for (int k = 0; k < 3; ++k) {
                    // Diffuse light counts only where the sum is positive, then ambient is added;
                    // the highlight counts only where h is above zero.
                    std::int64_t lit = sum > 0 ? (terms.base[k] * sum) >> 10 : 0;
                    lit += terms.ambient[k];
                    const std::int64_t highlight = h > 0 ? ((((h * terms.gain) >> 14) * terms.diffuseColour[k]) >> 10) >> 2 : 0;
                    // The surface byte scales lit down by 14 bits before the highlight is added,
                    // and the total is clamped to a byte.
                    std::int64_t v = Clamp64(((terms.surface[k] * lit) >> 14) + highlight, 0, 255);
                    // The rim weight darkens towards the edge: rim 255 gives 0, and rim 0 leaves v
                    // unchanged.
                    if (e->rim != 0) v = (v * (255 - e->rim)) >> 8;
                    p[k] = static_cast<u8>(v);
                }
            }
        }
    }
}
