// CNoiseProcess: Hue Protected, Grime Layer and Special Color noise. The random values come from
// generators of the process's own (the framework's generator algorithm on local seeds), never from
// the shared one, so nothing else that draws numbers moves the pattern.
#include "NoiseProcess.h"

#include "ProcessRows.h"
#include "RecordFields.h"
#include "foundation/CMath.h"
#include "foundation/CmFormat.h"
#include "foundation/VxIntOps.h"

#include <cstdint>

using namespace nxfx;

CNoiseProcess::CNoiseProcess()
    : CEffectProcess(kNoiseProcess, static_cast<long>(sizeof(SParams))), params(), seed(0), lastType(-1), bpp(0),
      changed(0), rows(-1), firstRow(-1), ramp(), previewOrigin(0, 0) {
    SetNavUser(&params);
    SetDefaultParams();
    SetRenderPeriod(4);
    BuildRamps();
}

CNoiseProcess::~CNoiseProcess() {}

void CNoiseProcess::GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) {
    RowBands(tile, overlap, flag, 0);
}

// Every command marks the process dirty. The intensity is kept to 0..100 (the dial's 1..1000 give
// 0..100); 'clr0' takes three 16-bit channels, blue, green and red.
void CNoiseProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    switch (static_cast<unsigned long>(command)) {
    case kKeyColor:
        params.key[0] = static_cast<unsigned char>(Clamp(value1, 0, 65535) >> 8);
        params.key[1] = static_cast<unsigned char>(Clamp(value2, 0, 65535) >> 8);
        params.key[2] = static_cast<unsigned char>(Clamp(value3, 0, 65535) >> 8);
        params.key[3] = 0;
        BuildRamps();
        break;
    case kIntensity:
        params.intensity = Clamp(vx::TruncL(static_cast<double>(value1) * 0.1), 0, 100);
        break;
    case kType:
        params.type = value1;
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

// The key colour stays.
void CNoiseProcess::SetDefaultParams() {
    params.intensity = 3;
    params.type = kHueProtected;
    params.head.comp = 0;
    params.head.aply = kNormal;
    seed = 0;
    lastType = -1;
    paramsDirty = 1;
}

unsigned char CNoiseProcess::ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write) {
    std::int32_t v[nxrec::kMaxFields] = {0, 0, params.intensity, params.type, nxrec::GetLong(params.key)};
    if (!ExchangeFields(nxrec::kNoiseRecord, record, bytes, write, v)) return 0;
    if (!write) {
        params.intensity = v[2];
        params.type = v[3];
        nxrec::PutLong(params.key, v[4]);
        BuildRamps();
    }
    return 1;
}

// ramp[i] = max(0, c - (255 - i)) per channel; a preview's bytes are blue, green, red, a host
// buffer's red first.
void CNoiseProcess::BuildRamps() {
    for (int k = 0; k < 3; ++k) {
        const long c = params.key[preview ? k : 2 - k];
        for (long i = 0; i < 256; ++i) {
            const long v = c - (255 - i);
            ramp[k][i] = static_cast<unsigned char>(v < 0 ? 0 : v);
        }
    }
}

// The row's number and the seed, mixed, seed a local generator: its first two values are the
// row's start and step, the low bytes of the next 256 its table (filled from the last entry down).
void CNoiseProcess::RowValues(unsigned long seedValue, long imageRow, unsigned long& start, unsigned long& step,
                              unsigned char table[256]) {
    std::uint32_t h = static_cast<std::uint32_t>(seedValue) ^ (static_cast<std::uint32_t>(imageRow) * 0x9E3779B1u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    CRndSeed g;
    g.SetSeed(static_cast<unsigned long>(h));
    start = CMath::randomu_(g);
    step = CMath::randomu_(g);
    for (int i = 255; i >= 0; --i) table[i] = static_cast<unsigned char>(CMath::randomu_(g));
}

void CNoiseProcess::ProcessNavs(const CProcessData& data) {
    if (!FilterPending(data)) return;
    if (!setUp) {
        bpp = Bpp(data.source);
        changed = preview && bpp == 4 ? 3 : bpp;  // a preview leaves alpha alone
        BuildRamps();
        setUp = 1;
    }
    if (paramsDirty) {
        rows = Height(data.destination) - 1;
        firstRow = rows;
        paramsDirty = 0;
        processDirty = 1;
        aborted = 0;
    }
    long ox = 0, oy = 0;
    SourceOffset(data, ox, oy);
    Render(data, ox, oy);
    if (!processDirty && HasApplyMode()) ApplyOverSource(data, ox, oy);
}

void CNoiseProcess::Render(const CProcessData& data, long ox, long oy) {
    const CMemBlock::CNavigator* dst = data.destination;
    if (preview && rows == firstRow) CopyShared(data.source, ox, oy, dst);
    if (!preview && BandStopped(data)) return;
    const long type = params.type;
    const long w = Width(dst);
    if (type < kHueProtected || type > kSpecialColor || (type == kSpecialColor && bpp < 3)) {
        rows = -1;  // nothing to draw: the image stays as it is
        processDirty = 0;
        lastType = type;
        return;
    }

    const long q = vx::TruncL(static_cast<double>(params.intensity) * 0.01 * 256.0);
    long weight[256];
    if (type == kHueProtected) {
        for (long k = 0; k < 128; ++k) weight[k] = weight[255 - k] = (q * k) / 128;
    } else if (type == kGrimeLayer) {
        for (long i = 0; i < 255; ++i) {
            const long t = (i * q) >> 6;
            weight[i] = 255 - (t < 255 ? t : 255);
        }
        weight[255] = 0;
    } else {
        for (long i = 0; i < 256; ++i) weight[i] = (q * i) >> 8;  // the opacity ramp
    }

    C2iVector origin = ImageOrigin(data);
    if (preview) origin = C2iVector(origin.x + previewOrigin.x, origin.y + previewOrigin.y);

    // Each row draws from its own generator, seeded by its image row, into itself alone.
    const bool done = DrawRowsUpward(rows, [&](long y) {
        unsigned long start = 0, step = 0;
        unsigned char drawn[256];
        RowValues(seed, origin.y + y, start, step, drawn);
        const std::uint32_t stride = type == kGrimeLayer ? 1u : static_cast<std::uint32_t>(2 * (step % 128) + 1);
        std::uint32_t index = static_cast<std::uint32_t>(start) + stride * static_cast<std::uint32_t>(origin.x);
        u8* p = Row(dst, y);
        for (long x = 0; x < w; ++x, p += bpp, index += stride) {
            const unsigned char entry = drawn[index & 255];
            if (type == kHueProtected) {
                const long n = static_cast<signed char>(entry);
                for (long k = 0; k < changed; ++k) p[k] = static_cast<u8>(p[k] + ((n * weight[p[k]]) >> 8));
            } else if (type == kGrimeLayer) {
                const long f = weight[entry];
                for (long k = 0; k < changed; ++k) p[k] = static_cast<u8>((f * p[k]) >> 8);
            } else {
                const long e = weight[entry];
                for (long k = 0; k < 3; ++k) p[k] = static_cast<u8>((ramp[k][entry] * e + p[k] * (255 - e)) >> 8);
            }
        }
    }, true);
    if (done) lastType = type;
}
