/*
 * Arithmetic of the value items: stepping with clamping or wrapping, blend and opacity
 * conversions, scaling by a ratio, angles from points and their conversion to and from rotations
 * in degrees, a grey beam image, and selection stepping for pickers, glue and effects. Each
 * function works only on its arguments; BeamGreys builds its lookup with BeamTable, and
 * EffectSelection falls back to WrapIndex for a direct value.
 */
#include "VxValueItems.h"

#include "foundation/CMath.h"
#include "foundation/VxIntOps.h"

namespace vx {
namespace {

const float kPi = CMath::pir_;

double Atanoid(double x) {
    return CMath::atanoid_(x, -0.04955592154, 0.25906624068, -0.44026104354, 0.01614888779, kPi / 2, 1.0f);
}

long Clamp(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The ring of opacity backgrounds in the order a click steps through them.
const long kRing[] = {static_cast<long>(0x6373656CUL) /* csel */, static_cast<long>(0x626C636BUL) /* blck */,
                      static_cast<long>(0x77686974UL) /* whit */, static_cast<long>(0x736D636BUL) /* smck */,
                      static_cast<long>(0x6C67636BUL) /* lgck */, 7000, 7001, 7002, 7003, 7004, 7005};
const long kRingSize = static_cast<long>(sizeof kRing / sizeof kRing[0]);

}  // namespace

long SliderStep(long value, long step, long minimum, long maximum) {
    // The sum is formed in long long so that, where long is 32 bits, value 2147483647 plus step 1
    // is compared with maximum instead of wrapping.
    const long long next = static_cast<long long>(value) + step;
    if (next < minimum) return minimum;
    if (next > maximum) return maximum;
    return static_cast<long>(next);
}

// Without wrap, changed tells whether the clamp let the value move; with wrap it is always true,
// and passing either end jumps to the other: value 9, step 2 in 0 to 10 gives 0.
long WidgetStep(long value, long step, long minimum, long maximum, bool wrap, bool& changed) {
    if (!wrap) {
        const long next = SliderStep(value, step, minimum, maximum);
        changed = next != value;
        return next;
    }
    changed = true;
    const long long next = static_cast<long long>(value) + step;
    if (next < minimum) return maximum;
    if (next > maximum) return minimum;
    return static_cast<long>(next);
}

unsigned long WidgetBlend(long value, long maximum) {
    const double magnitude = value < 0 ? -static_cast<double>(value) : static_cast<double>(value);
    // The magnitude becomes a share of 255: value -50 with maximum 100 gives 127 (127.5
    // truncated); a maximum of 0 uses the magnitude itself, then clamps.
    long m = maximum != 0 ? TruncL(magnitude / static_cast<double>(maximum) * 255.0) : TruncL(magnitude);
    return static_cast<unsigned long>(Clamp(m, 0, 255));
}

float ScaledValue(long value, long numerator, long denominator) {
    // A zero numerator or denominator means no scaling, so the ratio never divides by zero; 10
    // with 3/2 gives 15.0.
    if (numerator == 0 || denominator == 0) return static_cast<float>(value);
    return static_cast<float>(value) * (static_cast<float>(numerator) / static_cast<float>(denominator));
}

long UnscaledValue(float r, long numerator, long denominator) {
    if (numerator == 0 || denominator == 0) return TruncL(r);
    // The inverse of ScaledValue, truncated: 15.0 with 3/2 gives 10.
    return TruncL(r / (static_cast<float>(numerator) / static_cast<float>(denominator)));
}

float PointAngle(long dx, long dyUp) {
    // Vertical directions are decided before the division by dx: straight up gives pi/2, straight
    // down 3pi/2, and a zero vector 0.
    if (dx == 0) return dyUp > 0 ? 0.5f * kPi : (dyUp < 0 ? 1.5f * kPi : 0.0f);
    double a = Atanoid(static_cast<double>(dyUp) / static_cast<double>(dx));
    if (dx < 0) a += kPi;
    if (a < 0.0) a += 2.0 * kPi;
    return static_cast<float>(a);
}

float SnapAngle(float angle) {
    // Counts eighths of a turn and rounds to the nearest; the 256.5 offset keeps the sum positive,
    // so truncation rounds negative angles too. Angle 0.9 gives 1.146 eighths, 257.646 truncated
    // to 257, so 1 eighth, about 0.7855.
    return static_cast<float>((TruncL(angle / kPi * 4.0 + 256.5) - 256) * kPi * 0.25 + 0.0001);
}

long AngleToRotation(float angle) {
    long deg = TruncL(angle / kPi * 180.0);
    // Nonzero degrees are mirrored: pi/2 gives 90, then 270; 0 stays 0. RotationToAngle reverses
    // this, 270 giving pi/2.
    if (deg > 0) deg = 360 - deg;
    return deg;
}

float RotationToAngle(long rotation) { return static_cast<float>((360 - rotation) * kPi / 180.0); }

// Entry i stands for angle i * pi / 512, covering the whole turn; brightness falls from 255 at the
// given angle to 0 at 0.2 radians away, the distance measured the short way round the circle.
void BeamTable(float angle, unsigned char table[1024]) {
    float t = 0.0f;
    const float step = kPi * 0.001953125f;
    for (int i = 0; i < 1024; ++i, t += step) {
        float d = t - angle;
        if (d < 0) d = -d;
        if (d > kPi) {
            d = d - 2.0f * kPi;
            if (d < 0) d = -d;
        }
        table[i] = d < 0.2f ? static_cast<unsigned char>(Clamp(TruncL((0.2f - d) * 1279.0f), 0, 255)) : 0;
    }
}

void BeamGreys(float angle, long width, long height, unsigned char* greys) {
    if (width <= 0 || height <= 0 || !greys) return;
    unsigned char table[1024];
    BeamTable(angle, table);
    const long W = width - 1, H = height - 1;
    // Only a quadrant is computed, half of each side rounded up, and each pixel is mirrored into
    // the four corners through table offsets 255 + j, 255 - j, 767 - j and 768 + j. For width 5, W
    // is 4 and columns is 3, so the middle column is written from both sides; greys must hold
    // width * height bytes.
    const long columns = (W + 2) >> 1, rows = (H + 2) >> 1;
    const float sx = W > 0 ? 1.999f / static_cast<float>(W) : 0.0f;
    const float sy = H > 0 ? 1.999f / static_cast<float>(H) : 0.0f;
    const float k = 511.9f / kPi;
    for (long r = 0; r < rows; ++r) {
        const float yn = 1.0f - static_cast<float>(r) * sy;
        for (long c = 0; c < columns; ++c) {
            const float xn = 1.0f - static_cast<float>(c) * sx;
            const long j = TruncL(Atanoid(xn / yn) * k) & 255;
            greys[r * width + c] = table[255 + j];
            greys[r * width + (W - c)] = table[255 - j];
            greys[(H - r) * width + c] = table[767 - j];
            greys[(H - r) * width + (W - c)] = table[768 + j];
        }
    }
}

long ClampBlend(long blend) { return Clamp(blend, 0, 255); }

long OpacityPercent(long blend) {
    // Blend 0 gives 100 percent and 255 gives 0; blend 128 gives 127 / 255 * 100 = 49.8, truncated
    // to 49.
    const float v = static_cast<float>(255 - blend) * (1.0f / 255.0f) * 100.0f;
    return TruncL(v);
}

long OpacityRingStep(long selection, long direction) {
    // Direction 0 steps forward, any other steps back by adding 10 of the 11 entries; a selection
    // not in the ring is returned unchanged.
    for (long i = 0; i < kRingSize; ++i)
        if (kRing[i] == selection) return kRing[(i + (direction == 0 ? 1 : kRingSize - 1)) % kRingSize];
    return selection;
}

long PickerCount(long firstPicture, long lastPicture) {
    const long n = WAdd(WSub(lastPicture, firstPicture), 1);
    // Pictures 3 to 5 give 3; a last picture before the first still gives 1.
    return n < 1 ? 1 : n;
}

long GlueSelection(long selection, long value, long count) {
    if (count < 1) count = 1;
    long s;
    // -1 steps back and 0 forward, wrapping between 1 and count; any other value is a direct
    // choice, values above 2 lowered by one (3 gives 2), and the result is clamped to 1 to count.
    if (value == -1)
        s = selection <= 1 ? count : selection - 1;
    else if (value == 0)
        s = selection >= count ? 1 : selection + 1;
    else
        s = value > 2 ? value - 1 : value;
    return Clamp(s, 1, count);
}

long EffectSelection(long index, long value, long count) {
    if (count < 1) count = 1;
    // An index outside 0 to count - 1 is pulled to an end before stepping; any other value wraps
    // into range: count 4, value 6 gives 2.
    if (value == -1) return index <= 0 ? count - 1 : (index > count - 1 ? count - 1 : index - 1);
    if (value == 0) return index >= count - 1 ? 0 : (index < 0 ? 0 : index + 1);
    return WrapIndex(value, count);
}

long WrapIndex(long value, long count) {
    if (count < 1) return 0;
    long r = value % count;
    // The remainder keeps the sign of value, so -1 % 4 gives -1 and is lifted to 3.
    if (r < 0) r += count;
    return r;
}

}  // namespace vx
