// CSmudgeProcess: commands, the settings record, the line geometry of the eight directions and
// the two line rules, walked in place on the destination and resumable line by line.
#include "SmudgeProcess.h"

#include "RecordFields.h"
#include "foundation/CMemPool.h"
#include "foundation/VxIntOps.h"

#include <cstring>

namespace {

typedef unsigned char u8;

// Holds the intensity command's result within 0..100.
inline long ClampL(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One step along a line of each direction (1..8), in pixels; y grows downwards.
const int kStepX[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
// Index 0 is a placeholder so a direction indexes both tables directly; ProcessNavs replaces any
// direction outside 1..8 with north before the tables are read.
const int kStepY[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};

inline bool Vertical(long d) { return d == CSmudgeProcess::kNorth || d == CSmudgeProcess::kSouth; }
inline bool Horizontal(long d) { return d == CSmudgeProcess::kEast || d == CSmudgeProcess::kWest; }

}  // namespace

// SetDefaultParams never sets the key colour, so it keeps the zeroed bytes left by the memset of
// the record.
CSmudgeProcess::CSmudgeProcess()
    : CEffectProcess(kSmudgeProcess, sizeof(SSmudgeParams)), walking(0), bytesPerPixel(0),
      bytesPerRow(0), width(0), height(0), line(0), step(0), backStep(0) {
    std::memset(&params, 0, sizeof params);
    std::memset(lo, 0, sizeof lo);
    std::memset(hi, 0, sizeof hi);
    std::memset(thr, 0, sizeof thr);
    std::memset(dripColour, 0, sizeof dripColour);
    SetNavUser(&params);
    SetDefaultParams();
    SetRenderPeriod(4);
}

CSmudgeProcess::~CSmudgeProcess() {}

long CSmudgeProcess::DirectionOfDegrees(long degrees) {
    // Wrapped into 0..359 first, so that any value names a direction.
    long d = degrees % 360;
    if (d < 0) d += 360;
    // Adding 22.5 before dividing by 45 rounds to the nearest of the eight sectors: 0 gives (22 %
    // 360) / 45 + 1 = 1 (north), 30 gives 52 / 45 + 1 = 2 (north-east), 350 gives 372 % 360 = 12
    // and so north again, and -90 wraps to 270 and gives 292 / 45 + 1 = 7 (west).
    return (vx::TruncL(static_cast<double>(d) + 22.5) % 360) / 45 + 1;
}

void CSmudgeProcess::SetParameter(long command, long sub, long value1, long value2, long value3) {
    switch (static_cast<unsigned long>(command)) {
    case kSetNorth: params.direction = kNorth; break;
    case kSetNorthEast: params.direction = kNorthEast; break;
    case kSetEast: params.direction = kEast; break;
    case kSetSouthEast: params.direction = kSouthEast; break;
    case kSetSouth: params.direction = kSouth; break;
    case kSetSouthWest: params.direction = kSouthWest; break;
    case kSetWest: params.direction = kWest; break;
    case kSetNorthWest: params.direction = kNorthWest; break;
    case kDirectionDegrees:
        params.direction = DirectionOfDegrees(value1);
        break;
    case kKeyColour:
        // Each channel keeps only the high byte of its 16-bit value, so 0xFFFF becomes 255; the
        // fourth byte is cleared.
        params.key[0] = static_cast<u8>(value1 >> 8);
        params.key[1] = static_cast<u8>(value2 >> 8);
        params.key[2] = static_cast<u8>(value3 >> 8);
        params.key[3] = 0;
        break;
    case kEffect:
        params.mode = value1;
        break;
    case kForce:
        // Unlike kThreshold, the force value is taken as a byte without a shift, so values above
        // 255 wrap.
        params.threshold[0] = params.threshold[1] = params.threshold[2] = static_cast<u8>(value1);
        params.threshold[3] = 0;
        break;
    case kThreshold:
        params.threshold[0] = static_cast<u8>(value1 >> 8);
        params.threshold[1] = static_cast<u8>(value2 >> 8);
        params.threshold[2] = static_cast<u8>(value3 >> 8);
        params.threshold[3] = 0;
        break;
    case kIntensity:
        // Kept within the record's range.
        params.intensity = ClampL(vx::TruncL(static_cast<double>(value1) * 0.1), 0, 100);
        break;
    case kReset:
        SetDefaultParams();
        break;
    default:
        // Commands this process does not know go to the base class; the dirty mark below is still
        // set for them.
        CNavProcess::SetParameter(command, sub, value1, value2, value3);
        break;
    }
    // Every command marks the process dirty, even when the stored value did not change.
    MarkDirty(1);
}

// The key colour is not a default: it stays.
void CSmudgeProcess::SetDefaultParams() {
    params.head.comp = 0;
    params.head.aply = kNormal;
    params.intensity = 10;
    params.direction = kNorth;
    params.threshold[0] = params.threshold[1] = params.threshold[2] = 30;
    params.threshold[3] = 0;
    params.mode = kSmudge;
    MarkDirty(1);
}

unsigned char CSmudgeProcess::ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write) {
    // The slots follow the record's order; the first two start at 0 and are never copied back
    // here, and key and threshold travel as their four bytes packed little-endian with byte 0
    // lowest.
    std::int32_t v[nxrec::kMaxFields] = {0, 0, params.intensity, params.direction, nxrec::GetLong(params.key),
                                         nxrec::GetLong(params.threshold), params.mode};
    // A failed exchange returns before any field of params is changed.
    if (!ExchangeFields(nxrec::kSmudgeRecord, record, bytes, write, v)) return 0;
    if (!write) {
        // Only a read copies the slots back; a write leaves params as it was.
        params.intensity = v[2];
        params.direction = v[3];
        nxrec::PutLong(params.key, v[4]);
        nxrec::PutLong(params.threshold, v[5]);
        params.mode = v[6];
    }
    return 1;
}

// --- lines -------------------------------------------------------------------------------------

// Columns (north, south), rows (east, west) or every diagonal.
long CSmudgeProcess::LineCount(long d) const {
    // A diagonal walk needs one line per pixel of the starting row plus one per remaining row:
    // width 4 and height 3 give 4 + 3 - 1 = 6 lines.
    if (Vertical(d)) return width;
    if (Horizontal(d)) return height;
    return width + height - 1;
}

// Columns from the rightmost leftwards, each from the bottom (north) or the top (south); rows
// from the bottom upwards, each from the left (east) or the right (west); diagonals first from
// the edge row they start on (outward from the corner), then from the edge column.
void CSmudgeProcess::LineStart(long d, long i, long& x, long& y, long& length) const {
    const int sx = kStepX[d], sy = kStepY[d];
    if (Vertical(d)) {
        x = width - 1 - i;
        y = sy < 0 ? height - 1 : 0;
        length = height;
        return;
    }
    if (Horizontal(d)) {
        y = height - 1 - i;
        x = sx > 0 ? 0 : width - 1;
        length = width;
        return;
    }
    const long edgeRow = sy < 0 ? height - 1 : 0;
    const long edgeColumn = sx > 0 ? 0 : width - 1;
    if (i < width) {
        y = edgeRow;
        x = sx > 0 ? i : width - 1 - i;
    } else {
        const long j = i - width + 1;
        x = edgeColumn;
        y = sy < 0 ? height - 1 - j : j;
    }
    // A diagonal ends at whichever edge it meets first, so its length is the smaller count of
    // pixels left along x and along y, the start included.
    const long alongX = sx > 0 ? width - x : x + 1;
    const long alongY = sy > 0 ? height - y : y + 1;
    length = alongX < alongY ? alongX : alongY;
}

void CSmudgeProcess::SetSmudgeSteps(long d) {
    // Byte offsets from one pixel to the next along a line, built on the destination's row stride;
    // backStep reaches the previous pixel, which DripLine reads for the trail colour.
    step = static_cast<std::ptrdiff_t>(kStepY[d]) * bytesPerRow + static_cast<std::ptrdiff_t>(kStepX[d]) * bytesPerPixel;
    backStep = -step;
}

void CSmudgeProcess::SmearSamples(unsigned short* s, long length, long intensity) {
    // Intensity 5 runs passes with k = 5, 3, 2, 1: each k after the first is the last halved and
    // rounded up, and k 1 ends the loop.
    long k = intensity;
    while (k > 0) {
        // j rises, so s[j + k] is still unwritten in this pass and each sample averages with the
        // pass's old value further along; the last k samples stay, and a pass whose k reaches the
        // length does nothing. The sum is formed in int, so it does not wrap.
        for (long j = 0; j < length - k; ++j) s[j] = static_cast<unsigned short>((s[j + k] + s[j]) >> 1);
        k = k == 1 ? 0 : (k + 1) >> 1;
    }
}

// Every channel of the line at once: the buffer holds one run of samples per channel.
void CSmudgeProcess::SmearLine(long intensity, long length, u8* first, long bpp, std::ptrdiff_t stride,
                               unsigned short* buffer) {
    // A one-pixel line has nothing to smear with, and intensity 0 would run no pass.
    if (intensity <= 0 || length < 2) return;
    u8* p = first;
    for (long j = 0; j < length; ++j, p += stride)
        for (long c = 0; c < bpp; ++c) buffer[c * length + j] = static_cast<unsigned short>(p[c] * 257);
    for (long c = 0; c < bpp; ++c) SmearSamples(buffer + c * length, length, intensity);
    p = first;
    for (long j = 0; j < length; ++j, p += stride)
        for (long c = 0; c < bpp; ++c) p[c] = static_cast<u8>(buffer[c * length + j] >> 8);
}

// The colour channels (at most three; a fourth byte is left alone) are tested against the key.
void CSmudgeProcess::DripLine(long intensity, long length, u8* first) {
    const long channels = bytesPerPixel < 3 ? bytesPerPixel : 3;
    bool previousMatched = false;
    long counter = 0;
    u8* p = first;
    for (long j = 0; j < length; ++j, p += step) {
        bool match = true;
        for (long c = 0; c < channels; ++c)
            if (p[c] < lo[c] || p[c] > hi[c]) match = false;
        // A matching pixel pulls the next one towards itself by 1 - w, where w is the channel's
        // distance from thr over 255, kept within 0.01..1: v 100, thr 30 and next 200 give w about
        // 0.2745 and next 127. The next pixel is changed before it is tested, so a pull can make
        // it match too.
        if (match) {
            if (j < length - 1) {
                u8* next = p + step;
                for (long c = 0; c < channels; ++c) {
                    const double v = p[c];
                    double w = (v > thr[c] ? v - thr[c] : thr[c] - v) / 255.0;
                    if (w < 0.01) w = 0.01;
                    if (w > 1.0) w = 1.0;
                    next[c] = static_cast<u8>(vx::TruncL((1.0 - w) * v + w * next[c]));
                }
            }
            // A match ends any trail in progress.
            counter = 0;
        } else if (previousMatched && counter == 0) {
            counter = intensity;
            std::memcpy(dripColour, p + backStep, static_cast<std::size_t>(channels));
        }
        // counter only becomes positive through the branch above, so intensity is positive here.
        // The drip colour fades linearly: intensity 4 weights it 1, 0.75, 0.5 and 0.25 on four
        // successive pixels.
        if (counter > 0) {
            const double f = static_cast<double>(counter) / static_cast<double>(intensity);
            for (long c = 0; c < channels; ++c)
                p[c] = static_cast<u8>(vx::TruncL(dripColour[c] * f + p[c] * (1.0 - f)));
            --counter;
        }
        previousMatched = match;
    }
}

// --- rendering ---------------------------------------------------------------------------------

void CSmudgeProcess::ProcessNavs(const CProcessData& data) {
    // Nothing happens unless DistortPending reports work for this call.
    if (!DistortPending(data)) return;
    CMemBlock::CNavigator* src = data.source;
    CMemBlock::CNavigator* dst = data.destination;
    // Geometry comes from the destination only on the first call; later calls and resumed walks
    // reuse it.
    if (!setUp) {
        bytesPerPixel = static_cast<long>(dst->BytesPerUnit());
        bytesPerRow = static_cast<long>(dst->R_());
        width = static_cast<long>(dst->TotalX());
        height = static_cast<long>(dst->TotalY());
        setUp = 1;
    }
    if (paramsDirty) {
        // When paramsDirty is set the walk restarts from the first line, with the source copied
        // again and the key test rebuilt.
        line = 0;
        walking = 0;
        aborted = 0;
        paramsDirty = 0;
    }
    // A source smaller than the captured size, or of another unit size, ends the work without
    // touching any pixel.
    if (width <= 0 || height <= 0 || src->TotalX() < static_cast<unsigned long>(width) ||
        src->TotalY() < static_cast<unsigned long>(height) || static_cast<long>(src->BytesPerUnit()) != bytesPerPixel) {
        processDirty = 0;
        return;
    }
    if (!walking) {
        // The walk changes the destination in place, so the source is copied only once per walk;
        // copying again on a resumed call would undo the lines already walked.
        if (src->B_() != dst->B_()) CopyNavs(src, dst);
        // Host pixels are red, green, blue; the key and threshold are kept blue, green, red.
        const bool swap = !preview;
        for (int c = 0; c < 4; ++c) {
            // Outside preview, channel 0 takes byte 2 of key and threshold and channel 2 takes
            // byte 0. Key 200 with threshold 30 gives lo 170 and hi 230; key 10 gives lo 0 after
            // the clamp.
            const int k = swap && (c == 0 || c == 2) ? 2 - c : c;
            const int key = params.key[k], t = params.threshold[k];
            thr[c] = static_cast<u8>(t);
            lo[c] = static_cast<u8>(key - t < 0 ? 0 : key - t);
            hi[c] = static_cast<u8>(key + t > 255 ? 255 : key + t);
        }
        walking = 1;
    }
    const long direction = params.direction >= kNorth && params.direction <= kNorthWest ? params.direction : kNorth;
    const bool smudge = params.mode == kSmudge;
    // Smudge walks against the direction, Drip with it.
    const long walk = smudge ? Opposite(direction) : direction;
    SetSmudgeSteps(walk);
    const long total = LineCount(walk);
    const long every = Vertical(walk) || Horizontal(walk) ? 32 : 64;

    unsigned short* buffer = nullptr;
    if (smudge) {
        // No line is longer than the larger side, so the buffer holds one 16-bit sample per
        // channel for any line; if allocation fails the call returns with line unchanged and a
        // later call tries again.
        const long longest = width > height ? width : height;
        buffer = reinterpret_cast<unsigned short*>(
            CMemPool::AllocateSys(static_cast<unsigned long>(longest) * static_cast<unsigned long>(bytesPerPixel) * 2));
        if (!buffer) return;
    }
    renderPeriod.BeginPeriod();
    bool finished = true;
    while (line < total) {
        long x = 0, y = 0, length = 0;
        LineStart(walk, line, x, y, length);
        u8* first = reinterpret_cast<u8*>(dst->AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y)));
        if (smudge)
            SmearLine(params.intensity, length, first, bytesPerPixel, step, buffer);
        else
            DripLine(params.intensity, length, first);
        // line advances before the checks, so a break leaves it at the next unwalked line and the
        // next call resumes there without redoing this one.
        const long index = line++;
        // The time budget is checked only while lines remain, so the last line always falls
        // through to completion.
        if (line < total && renderPeriod.PeriodElapsed()) {
            finished = false;
            break;
        }
        if (!preview && index % every != 0 && Stopped(index, total)) {
            finished = false;
            break;
        }
    }
    // The buffer is freed on every path after allocation, breaks included.
    if (buffer) CMemPool::DisposeSys(reinterpret_cast<char*>(buffer));
    // An unfinished walk leaves processDirty set.
    if (!finished) return;
    processDirty = 0;
    // The apply mode combines source and destination only after the whole walk is done.
    if (HasApplyMode()) DoApplyMode(src, dst);
}
