/*
 * Builds the shared noise tables and the exported constants, and defines the out-of-line scalar
 * helpers that CMath.h declares: bit counting, floor-style splitting, shaping curves, a spline
 * evaluator, piecewise-cubic waves and polynomial fits read off the bits of a double. Initialize
 * fills uiun_, urun_, urgn_ and srgn_ from noise32_, and the header's noise lookups read those
 * arrays, so it has to run before any lookup; until then they hold zeros. The generator in the
 * header reads noise32_ directly and needs no setup. The approximations take their coefficients as
 * parameters, with defaults given in the header.
 */
#include "CMath.h"

#include "CMatrix.h"

#include <cmath>
#include <cstring>

const unsigned long CMath::noise32_[64] = {
    0xB430735AUL, 0xCFBFBA73UL, 0x96EF5190UL, 0x8CCC8D8AUL, 0x15F931ABUL, 0x9430CB32UL, 0xFE0E552AUL, 0x1B342C6AUL,
    0xB9322931UL, 0x4DC389FDUL, 0x3EECA332UL, 0x241A0095UL, 0xC485794CUL, 0xDF81A828UL, 0x5DE815F1UL, 0x905AFBFFUL,
    0x3FC405E1UL, 0x3BD885E9UL, 0xD14ECF8CUL, 0x940C7F93UL, 0x0B12F29AUL, 0x9220F6FCUL, 0x10972EA9UL, 0xFFB1F235UL,
    0x999BDA8EUL, 0x9F97488CUL, 0xDBB26956UL, 0x30078C05UL, 0x138D5052UL, 0xC7D985DBUL, 0xD5F9382DUL, 0x622F2DC8UL,
    0x953A7214UL, 0x09EF6F19UL, 0x7936EBCFUL, 0xB6F719BAUL, 0x0FF40173UL, 0x66B17273UL, 0x583C945AUL, 0x2009C456UL,
    0x6C969F35UL, 0x2FD25CB9UL, 0x3B237AA3UL, 0x9D8A8DAFUL, 0xF94F227DUL, 0xBF85911BUL, 0xDA0A9520UL, 0x3BBE9CCCUL,
    0x69348DAEUL, 0x739F2546UL, 0xAB2571D2UL, 0xBD83FB24UL, 0x4CAAFC64UL, 0x6A4B7BEAUL, 0x5BF258F0UL, 0xD38B7488UL,
    0xB6E823C0UL, 0x7840D123UL, 0xFA5B91F1UL, 0xE736B75FUL, 0x66B76261UL, 0xCB7B4F7AUL, 0x3FDD5618UL, 0x442D85B2UL,
};

namespace {

// memcpy reinterprets the bit pattern without breaking aliasing rules, so constants can be built
// from exact bit patterns.
float FloatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// high supplies the sign, exponent and top mantissa bits of an IEEE double and low the rest;
// sqrtoid_ and sqrt_ use it to rebuild doubles after editing the high word.
double DoubleFromWords(std::uint32_t high, std::uint32_t low) {
    const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::uint64_t BitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Whole part, truncated toward zero and one lower for negative values; kept as a double so that
// large arguments cannot overflow an integer.
double FloorWhole(double h) { return std::trunc(h) - (h < 0.0 ? 1.0 : 0.0); }

// fmod keeps the sign of n, so −3 gives −1 and still counts as odd; working in double matches
// FloorWhole for values beyond the range of long.
bool IsOdd(double n) { return std::fmod(n, 2.0) != 0.0; }

const double kInvLn2 = 1.4426950408889634;

}  // namespace

// i and j start at 1 here and in SetSeed, so a fresh seed always starts from the same state and
// reseeding replays the sequence.
CRndSeed::CRndSeed(unsigned long seed) : s(seed), i(1), j(1) {}

CRndSeed::CRndSeed(const CRndSeed& o) : s(o.s), i(o.i), j(o.j) {}

CRndSeed::~CRndSeed() {}

namespace {

// The generator, the lookups and CRndSeed's members are offered inline and exported: taking
// their addresses here makes the library carry (and export) an out-of-line copy of each.
struct InlineExports {
    unsigned long (*randomu)(CRndSeed&);
    long (*random)(CRndSeed&);
    float (*randomr)(CRndSeed&);
    double (*randomlr)(CRndSeed&);
    unsigned char (*cointoss)(float, CRndSeed&);
    unsigned long (*dice)(unsigned long, CRndSeed&);
    double (*uniform1)(double, CRndSeed&);
    double (*uniform2)(double, double, CRndSeed&);
    CRndSeed& (*globalseed)();
    void (*setseed)(unsigned long);
    unsigned long (*index1)(unsigned long);
    unsigned long (*index2)(unsigned long, unsigned long);
    unsigned long (*index3)(unsigned long, unsigned long, unsigned long);
    unsigned long (*uiu1)(unsigned long);
    unsigned long (*uiu2)(unsigned long, unsigned long);
    unsigned long (*uiu3)(unsigned long, unsigned long, unsigned long);
    float (*uru1)(unsigned long);
    float (*uru2)(unsigned long, unsigned long);
    float (*uru3)(unsigned long, unsigned long, unsigned long);
    float (*urg1)(unsigned long);
    float (*urg2)(unsigned long, unsigned long);
    float (*urg3)(unsigned long, unsigned long, unsigned long);
    float (*srg1)(unsigned long);
    float (*srg2)(unsigned long, unsigned long);
    float (*srg3)(unsigned long, unsigned long, unsigned long);
    double (*clampd)(double, double, double);
    float (*clampf)(float, float, float);
    long (*iclamp3)(long, long, long);
    long (*iclamp2)(long, unsigned long);
    unsigned long (*cntlzw)(unsigned long);
    float (*step)(float, float, float, float);
    float (*pulse)(float, float, float, float, float);
    void (CRndSeed::*setSeed)(unsigned long);
    unsigned long (CRndSeed::*seed)() const;
    CRndSeed& (CRndSeed::*assign)(const CRndSeed&);
};

// Aggregate initialisation fills fields in declaration order, and each overloaded name is resolved
// by the pointer type of its field, so this list and the struct above must stay in the same order.
__attribute__((used)) const InlineExports kInlineExports = {
    &CMath::randomu_, &CMath::random_, &CMath::randomr_, &CMath::randomlr_, &CMath::cointoss_, &CMath::dice_,
    &CMath::uniform_, &CMath::uniform_, &CMath::globalseed_, &CMath::setseed_,
    &CMath::noiseindex_, &CMath::noiseindex_, &CMath::noiseindex_,
    &CMath::uiunoise_, &CMath::uiunoise_, &CMath::uiunoise_,
    &CMath::urunoise_, &CMath::urunoise_, &CMath::urunoise_,
    &CMath::urgnoise_, &CMath::urgnoise_, &CMath::urgnoise_,
    &CMath::srgnoise_, &CMath::srgnoise_, &CMath::srgnoise_,
    &CMath::clamp_, &CMath::clamp_, &CMath::iclamp_, &CMath::iclamp_, &CMath::cntlzw_, &CMath::step_, &CMath::pulse_,
    &CRndSeed::SetSeed, &CRndSeed::Seed, &CRndSeed::operator=,
};

}  // namespace

// Scale applied to every 32-bit draw in the header's randomr_, randomlr_, cointoss_ and uniform_.
const float CMath::rscale_ = FloatFromBits(0x2F800000u);
// The global generator starts from seed 0 with i and j at 1; setseed_ resets it through SetSeed.
CRndSeed CMath::gs_(0);
// The four noise tables stay zero until Initialize runs.
unsigned char CMath::uiun_[260] = {};
float CMath::urun_[260] = {};
float CMath::urgn_[260] = {};
float CMath::srgn_[260] = {};
const double CMath::pi_ = 3.14159265358979311600;   // 0x400921FB54442D18
const float CMath::pir_ = 3.14159274101257324219f;  // 0x40490FDB
const double CMath::_2pi_ = 6.28318530717958623200; // 0x401921FB54442D18
const float CMath::_2pir_ = 6.28318548202514648438f; // 0x40C90FDB
// Rows give the cubic, square, linear and constant coefficients from four knots. Row four is 0 1 0
// 0, so at u = 0 spline_ returns the second knot; the column sums are 0 0 1 0, so at u = 1 it
// returns the third. Each span therefore passes through its two middle knots.
const C44Matrix CMath::splineb_(-0.5f, 1.5f, -1.5f, 0.5f,
                                1.0f, -2.5f, 2.0f, -0.5f,
                                -0.5f, 0.0f, 0.5f, 0.0f,
                                0.0f, 1.0f, 0.0f, 0.0f);

unsigned char CMath::Initialize() {
    const double c = static_cast<double>(FloatFromBits(0x3B808081u));  // nearest float to 1/255
    // Starts from the identity permutation and the cubic 2x³ − 3x² + 2x of i·c, which maps 0 to 0,
    // 0.5 to 0.5 and 1 to 1.
    for (int i = 0; i < 256; ++i) {
        uiun_[i] = static_cast<unsigned char>(i);
        const double x = i * c;
        urgn_[i] = static_cast<float>(((2.0 * x - 3.0) * x + 2.0) * x);
    }
    // Each k swaps with slot m, byte k&3 of noise32_[k >> 2], so the shuffle is fixed by the table
    // and comes out the same on every call. urgn_ is swapped with the same m, so urgn_[k] stays
    // the cubic of uiun_[k]·c.
    for (int k = 0; k < 256; ++k) {
        const int m = static_cast<int>((noise32_[k >> 2] >> (8 * (k & 3))) & 0xFF);
        const unsigned char u = uiun_[k];
        uiun_[k] = uiun_[m];
        uiun_[m] = u;
        const float g = urgn_[k];
        urgn_[k] = urgn_[m];
        urgn_[m] = g;
    }
    // The derived tables are filled after the shuffle: srgn_ recentres urgn_ into [−0.5, 0.5], and
    // urun_ scales the permuted byte by c.
    for (int i = 0; i < 256; ++i) {
        srgn_[i] = static_cast<float>(static_cast<double>(urgn_[i]) - 0.5);
        urun_[i] = static_cast<float>(uiun_[i] * c);
    }
    // Entries 256–259 repeat entries 0–3, so any index up to 259 reads the same value as that
    // index minus 256.
    for (int i = 256; i < 260; ++i) {
        uiun_[i] = uiun_[i - 256];
        urun_[i] = urun_[i - 256];
        urgn_[i] = urgn_[i - 256];
        srgn_[i] = srgn_[i - 256];
    }
    // Always reports success; the first loop overwrites every entry, so a second call rebuilds
    // identical contents.
    return 1;
}

unsigned char CMath::Terminate() { return 1; }

// --- clamping, bits, splitting -----------------------------------------------------------------

unsigned long CMath::left1_(unsigned long v) {
    // Binary search for the highest set bit, returning its 1-based position or 0 for zero. For
    // 0x12 the 0xF0 test shifts by 4 and leaves 1, the 0xC test fails, and 4 + 1 gives 5.
    if (v == 0) return 0;
    unsigned long pos = 0;
    if (v & 0xFFFF0000UL) { v >>= 16; pos += 16; }
    if (v & 0xFF00UL) { v >>= 8; pos += 8; }
    if (v & 0xF0UL) { v >>= 4; pos += 4; }
    if (v & 0xCUL) { v >>= 2; pos += 2; }
    // v is now 1, 2 or 3: bit 1 adds two positions, otherwise bit 0 adds one.
    return pos + (v & 2UL ? 2 : 1);
}

void CMath::split1_(double x, double& frac, long& whole) {
    // Truncating and then subtracting one for negatives keeps whole at or below x, so frac lies in
    // [0, 1]. For example, 2.75 gives 2 and 0.75, and −1.25 gives −2 and 0.75.
    whole = static_cast<long>(x) - (x < 0.0 ? 1 : 0);
    frac = x - whole;
}

// Same split as above; the fraction is subtracted in double and only then rounded to float.
void CMath::split1_(double x, float& frac, long& whole) {
    whole = static_cast<long>(x) - (x < 0.0 ? 1 : 0);
    frac = static_cast<float>(x - whole);
}

// Each coordinate is split on its own by split1_.
void CMath::split2_(double x, double y, double& fx, double& fy, long& wx, long& wy) {
    split1_(x, fx, wx);
    split1_(y, fy, wy);
}

void CMath::split2_(double x, double y, float& fx, float& fy, long& wx, long& wy) {
    split1_(x, fx, wx);
    split1_(y, fy, wy);
}

// --- shaping -----------------------------------------------------------------------------------

float CMath::bstep_(float x, float e0, float e1, float lo, float hi) {
    // Linear ramp from e0 to e1, clamped to [lo, hi]. The clamp bounds t itself and does not
    // rescale it: x halfway gives 0.5 under the defaults, but 0.3 when hi is 0.3.
    const double t = (static_cast<double>(x) - e0) / (static_cast<double>(e1) - e0);
    if (t < lo) return lo;
    if (t >= hi) return hi;
    return static_cast<float>(t);
}

float CMath::smoothstep_(float x, float e0, float e1) {
    // Outside the edges the result is exactly 0 or 1. Inside, 3t² − 2t³ gives 0.5 at the midpoint
    // and has zero slope at both edges.
    if (x < e0) return 0.0f;
    if (x >= e1) return 1.0f;
    const double t = (static_cast<double>(x) - e0) / (static_cast<double>(e1) - e0);
    return static_cast<float>(t * t * (3.0 - 2.0 * t));
}

double CMath::gammai_(double x, double g) { return std::pow(x, g); }

double CMath::gamma_(double x, double g) { return std::pow(x, 1.0 / g); }

// The exponent is −log2 b: b = 0.5 leaves x unchanged, and b = 0.25 squares it.
double CMath::bias_(double x, double b) { return std::pow(x, -(std::log(b) * kInvLn2)); }

double CMath::gain_(double x, double g) {
    // For g = 0.5, p is −1 and both branches reduce to x, so 0.5 is the neutral gain. Both halves
    // give 0.5 at x = 0.5, so the curve is continuous there.
    const double p = std::log(1.0 - g) * kInvLn2;
    if (x < 0.5) return 0.5 * std::pow(0.5 / x, p);
    return 1.0 - 0.5 * std::pow(2.0 - 2.0 * x, -p);
}

double CMath::sinc_(double x, double w) {
    // The u == 0 test returns the limit 1 instead of 0/0 whenever x or w is zero.
    const double u = w * x * pi_;
    if (u == 0.0) return 1.0;
    return std::sin(u) / u;
}

float CMath::sincoid_(float x) {
    const float u = static_cast<float>(pi_ * x);
    // 0/0 at the origin: answer the limit of the formula, the slope of sinoid_ there (3/pi).
    if (u == 0.0f) return static_cast<float>(3.0 / pi_);
    return static_cast<float>(static_cast<double>(sinoid_(u)) / u);
}

double CMath::spline_(double x, const double* knots, unsigned long n) {
    // A null array or fewer than four knots gives 0.
    if (!knots || n < 4) return 0.0;
    // n knots make n − 3 spans, and x is clamped to [0, 1] and mapped onto them. With n = 5, x =
    // 0.75 gives t = 1.5, span 1 and u = 0.5, reading knots 1 to 4.
    const double spans = static_cast<double>(n - 3);
    const double t = x < 0.0 ? 0.0 : spans * (x < 1.0 ? x : 1.0);
    unsigned long span = static_cast<unsigned long>(t);
    // At x = 1, t equals n − 3, one past the last span. It is pulled back to span n − 4 with u =
    // 1, which ends on knot n − 2.
    if (span > n - 4) span = n - 4;
    const double u = t - span;
    const double k0 = knots[span], k1 = knots[span + 1], k2 = knots[span + 2], k3 = knots[span + 3];
    // The coefficients are the float basis rows times the four knots; the cubic in u is then
    // evaluated by Horner's rule.
    const float* b = splineb_.Access();
    const double c3 = b[0] * k0 + b[1] * k1 + b[2] * k2 + b[3] * k3;
    const double c2 = b[4] * k0 + b[5] * k1 + b[6] * k2 + b[7] * k3;
    const double c1 = b[8] * k0 + b[9] * k1 + b[10] * k2 + b[11] * k3;
    const double c0 = b[12] * k0 + b[13] * k1 + b[14] * k2 + b[15] * k3;
    return ((c3 * u + c2) * u + c1) * u + c0;
}

// --- fast approximations -----------------------------------------------------------------------

float CMath::sinoid_(double x, float a, float b, float c, float k) {
    // h counts half-waves: n is its whole part and d the position inside one. With the defaults, r
    // = 1 − (6 − 4d)d² runs from 1 at d = 0 through 0 at d = 0.5 to −1 at d = 1. Odd n flips the
    // sign, so consecutive pieces join.
    const double h = static_cast<double>(k) * x - a;
    const double n = FloorWhole(h);
    const double d = h - n;
    // d is rounded to float for the squared factor but kept in double in the linear factor;
    // changing either shifts results in the last bits.
    const double d1 = static_cast<float>(d);
    const double twoA = static_cast<float>(2.0 * a);
    const double r = twoA - (c - static_cast<double>(b) * d) * d1 * d1;
    return static_cast<float>(IsOdd(n) ? -r : r);
}

float CMath::cosoid_(double x, float a, float b, float c, float k) {
    // Same cubic as sinoid_, with no offset on x and with a as the peak: at x = 0, n and d are 0
    // and the result is a.
    const double h = static_cast<double>(k) * x;
    const double n = FloorWhole(h);
    const double d = h - n;
    const double d1 = static_cast<float>(d);
    const double r = a - (c - static_cast<double>(b) * d) * d1 * d1;
    return static_cast<float>(IsOdd(n) ? -r : r);
}

double CMath::atanoid_(double x, double A, double B, double C, double D, double E, float L) {
    // Works on |x| and restores the sign at the end, so the result is odd in x. Beyond L the
    // argument is folded to L / |x|, and the polynomial is then subtracted from E.
    double y = x < 0.0 ? -x : x;
    const bool folded = y > L;
    if (folded) y = L / y;
    const double y2 = y * y;
    double p = y + y2 * ((C * y + D) + (A * y + B) * y2);
    if (folded) p = E - p;
    return x < 0.0 ? -p : p;
}

double CMath::logoid2_(double x, double A, double B, double C, double D) {
    const std::uint64_t bits = BitsOf(x);
    // Reads the IEEE double directly: e is the unbiased exponent, and mbits keeps the mantissa
    // under exponent 0, so m lies in [1, 2). The default coefficients sum to 0, so x = 8 gives e =
    // 3 and m = 1 and returns exactly 3. The sign bit is never read.
    const long e = static_cast<long>((bits >> 52) & 0x7FF) - 1023;
    const std::uint64_t mbits = (bits & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL;
    double m;
    std::memcpy(&m, &mbits, sizeof m);
    return e + ((A * m + B) * (m * m) + (C * m + D));
}

double CMath::logoid_(double x, double A, double B, double C, double D, double F) {
    // Scales the base-2 result by F; logoid10_ is the same computation with a different default F.
    return F * logoid2_(x, A, B, C, D);
}

double CMath::logoid10_(double x, double A, double B, double C, double D, double F) {
    return F * logoid2_(x, A, B, C, D);
}

double CMath::sqrtoid_(double x, double A, double B, double C, double D, double E, double F) {
    // Zero, negatives and NaN all fail the test and return 0.
    if (!(x > 0.0)) return 0.0;
    const std::uint64_t bits = BitsOf(x);
    const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t low = static_cast<std::uint32_t>(bits);
    // Subtracting 0x100000 lowers the exponent field by one. m keeps the mantissa plus the
    // exponent's lowest bit under exponent 0, so m lies in [1, 4). s halves the remaining exponent
    // bits, giving a power of two. x = 4 gives m = 1 and s = 2, x = 2 gives m = 2 and s = 1; the
    // default polynomial sums to about 1 at m = 1, so x = 4 returns 2.
    const std::uint32_t h1 = high - 0x100000u;
    const double m = DoubleFromWords((h1 & 0x1FFFFFu) + 0x3FF00000u, low);
    const double s = DoubleFromWords(((h1 & 0x7FE00000u) >> 1) + 0x20000000u, 0);
    const double m2 = m * m;
    return s * ((E * m + F) + m2 * ((A * m + B) * m2 + (C * m + D)));
}

double CMath::sqrt_(double x, float h, unsigned long bias) {
    if (!(x > 0.0)) return 0.0;
    const std::uint64_t bits = BitsOf(x);
    const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t low = static_cast<std::uint32_t>(bits);
    // The first guess shifts the high word right by one, which halves the exponent field; bias is
    // then added and the low word kept. With the default h = 3, each pass is Halley's step for the
    // square root, and g = √x is a fixed point: g·4x / 4x.
    double g = DoubleFromWords((high >> 1) + static_cast<std::uint32_t>(bias), low);
    const double hh = h;
    // Evaluated left to right as written: g * (h*x + g*g) / (x + h*g*g).
    for (int step = 0; step < 2; ++step) g = g * (hh * x + g * g) / (x + hh * g * g);
    return g;
}
