// CIntensityProcess: the tone curve, built once per render call, applied in place after the source
// has been copied into the destination.
#include "IntensityProcess.h"

#include "ProcessRows.h"
#include "foundation/CmFormat.h"
#include "foundation/VxIntOps.h"

#include <cmath>

using namespace nxfx;

CIntensityProcess::CIntensityProcess()
    : CEffectProcess(kIntensityProcess, static_cast<long>(sizeof(SParams))), params(), bpp(0), rows(0), firstRows(0),
      table() {
    SetNavUser(&params);
    SetDefaultParams();
    SetRenderPeriod(1);
}

CIntensityProcess::~CIntensityProcess() {}

void CIntensityProcess::ClearStatus() {
    MarkDirty(1);
    setUp = 0;  // the preview flag is not consulted: previews change alpha and report progress too
}

void CIntensityProcess::GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) {
    RowBands(tile, overlap, flag, 0);
}

// Every command marks the process dirty. The dial's 1..1000 give -99..100; the intensity is kept
// to -100..100.
void CIntensityProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    switch (static_cast<unsigned long>(command)) {
    case kIntensity:
        params.intensity = Clamp(vx::TruncL(static_cast<double>(value1) * 0.2 - 100.0), -100, 100);
        break;
    case kReset:
        SetDefaultParams();
        break;
    default:
        CNavProcess::SetParameter(command, sub, value1, value2, value3);
        break;
    }
    MarkDirty(1);
}

void CIntensityProcess::SetDefaultParams() {
    params.intensity = 3;
    params.head.aply = kNormal;
    params.head.comp = 0;
    paramsDirty = 1;
}

unsigned char CIntensityProcess::ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write) {
    std::int32_t v[nxrec::kMaxFields] = {0, 0, params.intensity};
    if (!ExchangeFields(nxrec::kIntensityRecord, record, bytes, write, v)) return 0;
    if (!write) params.intensity = v[2];
    return 1;
}

// k = intensity x 0.1 in single precision. Below 0: s = trunc((1 - 1.18 k) x 2560) in double,
// m = 2 (32768 - s) / 256, v -> (v m + s) >> 8. From 0: a = k, b = 5 - k up to 5; above it
// a = k - 5, b = 10 - k on the smoothstep of x; x and x^2 single precision;
// table[i] = floor(255.7 ((0.6 - 0.4 x) x^2 a + 0.2 b x)).
void CIntensityProcess::BuildCurve(long intensity, unsigned char out[256]) {
    const float k = static_cast<float>(intensity) * 0.1f;
    if (k < 0.0f) {
        const long s = vx::TruncL((1.0 - 1.18 * static_cast<double>(k)) * 2560.0);
        const long m = (2 * (32768 - s)) / 256;
        for (long v = 0; v < 256; ++v) out[v] = static_cast<unsigned char>(((v * m + s) >> 8) & 0xFF);
        return;
    }
    const bool twice = k > 5.0f;
    const float a = twice ? k - 5.0f : k;
    const float b = twice ? 10.0f - k : 5.0f - k;
    for (long i = 255; i >= 0; --i) {
        float x = static_cast<float>(static_cast<double>(i) * 0.00392156862745098);
        float x2 = x * x;
        if (twice) {
            x = (3.0f - 2.0f * x) * x2;
            x2 = x * x;
        }
        const double y = 255.7 * ((0.6 - 0.4 * static_cast<double>(x)) * static_cast<double>(x2) * static_cast<double>(a) +
                                  0.2 * static_cast<double>(b) * static_cast<double>(x));
        out[i] = static_cast<unsigned char>(vx::TruncL(std::floor(y)));
    }
}

void CIntensityProcess::ProcessNavs(const CProcessData& data) {
    if (!FilterPending(data)) return;
    const CMemBlock::CNavigator* dst = data.destination;
    if (!setUp) {
        bpp = Bpp(data.source);
        firstRows = Height(dst);
        setUp = 1;
    }
    if (paramsDirty) {
        rows = firstRows = Height(dst);
        paramsDirty = 0;
        processDirty = 1;
        aborted = 0;
    }
    long ox = 0, oy = 0;
    SourceOffset(data, ox, oy);
    if (rows == firstRows) CopyShared(data.source, ox, oy, dst);
    if (BandStopped(data)) return;
    BuildCurve(params.intensity, table);
    const long bytes = Width(dst) * bpp;
    // Each row through the table on its own: rows go to the work pool.
    long row = rows - 1;
    const bool done = DrawRowsUpward(row, [&](long y) {
        u8* p = Row(dst, y);
        for (long i = 0; i < bytes; ++i) p[i] = table[p[i]];
    }, true);
    rows = row + 1;
    if (!done) return;
    if (HasApplyMode()) ApplyOverSource(data, ox, oy);
}
