// CRndSeed and CMath: the framework's random generator, its noise tables, scalar functions,
// shaping curves and fast approximations. The generator and the lookups are given inline as well
// as exported; both forms give the same results bit for bit.
#pragma once

#include "VxDefs.h"

#include "CMatrix.h"

// Generator state, passed by reference to every draw. A copy carries the full state, so both
// copies then produce the same draws.
class VX_API CRndSeed {
public:
    CRndSeed(unsigned long seed = 0);
    CRndSeed(const CRndSeed& o);
    CRndSeed& operator=(const CRndSeed& o) {
        if (this != &o) {
            s = o.s;
            i = o.i;
            j = o.j;
        }
        return *this;
    }
    ~CRndSeed();

    // Resets i and j to 1 together with s, so reseeding with the same value replays the same
    // sequence.
    void SetSeed(unsigned long seed) {
        s = seed;
        i = 1;
        j = 1;
    }
    unsigned long Seed() const { return s; }

    unsigned long s;  // the seed; after a draw, the value drawn
    unsigned long i;  // counter
    unsigned long j;  // accumulator
};
VX_LAYOUT32(CRndSeed, 12);

// Holds only statics; instances carry no state, which is why the copy operations do nothing.
class VX_API CMath {
public:
    CMath() {}
    CMath(const CMath&) {}
    CMath& operator=(const CMath&) { return *this; }
    ~CMath() {}

    // --- random generator ------------------------------------------------------------------
    static unsigned long randomu_(CRndSeed& sd) {
        // Each draw XORs two table words, picked by the low six bits of j and i, into the previous
        // value. Right after seeding i equals j, the two words cancel, and the first draw is the
        // seed itself. Then i advances by one and j by the value drawn.
        const unsigned long r = noise32_[sd.j & 63] ^ noise32_[sd.i & 63] ^ sd.s;
        sd.s = r;
        sd.i += 1;
        sd.j += r;
        return r;
    }
    static long random_(CRndSeed& sd) { return static_cast<long>(randomu_(sd)); }
    static float randomr_(CRndSeed& sd) {
        return static_cast<float>(static_cast<double>(randomu_(sd)) * static_cast<double>(rscale_));
    }
    static double randomlr_(CRndSeed& sd) {
        return static_cast<double>(randomu_(sd)) * static_cast<double>(rscale_);
    }
    static unsigned char cointoss_(float p, CRndSeed& sd) {
        // Returns 1 when the scaled draw is below p; the scaled draw is never negative, so p ≤ 0
        // always gives 0.
        return static_cast<double>(randomu_(sd)) * static_cast<double>(rscale_) < static_cast<double>(p) ? 1 : 0;
    }
    // The result is in [0, n − 1], so n must be nonzero.
    static unsigned long dice_(unsigned long n, CRndSeed& sd) { return randomu_(sd) % n; }
    static double uniform_(double a, CRndSeed& sd) {
        return static_cast<double>(randomu_(sd)) * static_cast<double>(rscale_) * a;
    }
    // Moves from a toward b by the scaled draw; when b < a the step is negative and it still
    // works.
    static double uniform_(double a, double b, CRndSeed& sd) {
        const double d = b - a;
        return a + d * static_cast<double>(randomu_(sd)) * static_cast<double>(rscale_);
    }
    // Returns the shared generator itself, so draws through it advance the state seen by every
    // other caller.
    static CRndSeed& globalseed_() { return gs_; }
    static void setseed_(unsigned long seed) { gs_.SetSeed(seed); }

    static unsigned char Initialize();
    static unsigned char Terminate();

    // --- noise lookups (coordinates used through their low 8 bits) ---------------------------
    static unsigned long noiseindex_(unsigned long x) { return x & 255; }
    static unsigned long noiseindex_(unsigned long x, unsigned long y) { return (uiun_[x & 255] + y) & 255; }
    static unsigned long noiseindex_(unsigned long x, unsigned long y, unsigned long z) {
        return (uiun_[(uiun_[x & 255] + y) & 255] + z) & 255;
    }
    // The one-coordinate index is not permuted, so the permutation comes only from this final
    // uiun_ read.
    static unsigned long uiunoise_(unsigned long x) { return uiun_[noiseindex_(x)]; }
    static unsigned long uiunoise_(unsigned long x, unsigned long y) { return uiun_[noiseindex_(x, y)]; }
    static unsigned long uiunoise_(unsigned long x, unsigned long y, unsigned long z) {
        return uiun_[noiseindex_(x, y, z)];
    }
    static float urunoise_(unsigned long x) { return urun_[noiseindex_(x)]; }
    static float urunoise_(unsigned long x, unsigned long y) { return urun_[noiseindex_(x, y)]; }
    static float urunoise_(unsigned long x, unsigned long y, unsigned long z) { return urun_[noiseindex_(x, y, z)]; }
    // Initialize keeps urun_, urgn_ and srgn_ aligned with uiun_, so the same coordinates pick
    // matching entries in all four tables.
    static float urgnoise_(unsigned long x) { return urgn_[noiseindex_(x)]; }
    static float urgnoise_(unsigned long x, unsigned long y) { return urgn_[noiseindex_(x, y)]; }
    static float urgnoise_(unsigned long x, unsigned long y, unsigned long z) { return urgn_[noiseindex_(x, y, z)]; }
    static float srgnoise_(unsigned long x) { return srgn_[noiseindex_(x)]; }
    static float srgnoise_(unsigned long x, unsigned long y) { return srgn_[noiseindex_(x, y)]; }
    static float srgnoise_(unsigned long x, unsigned long y, unsigned long z) { return srgn_[noiseindex_(x, y, z)]; }

    // --- clamping, bits, splitting -----------------------------------------------------------
    static double clamp_(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
    static float clamp_(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
    static long iclamp_(long x, long lo, long hi) { return x < lo ? lo : (x > hi ? hi : x); }
    // Negatives go to 0 before the unsigned comparison, which would otherwise read them as huge
    // values. For example, with max 10, −3 gives 0 and 12 gives 10.
    static long iclamp_(long x, unsigned long max) {
        if (x < 0) return 0;
        return static_cast<unsigned long>(x) > max ? static_cast<long>(max) : x;
    }
    static unsigned long left1_(unsigned long v);
    // Leading-zero count of a 32-bit word; left1_ gives 0 for zero, so cntlzw_(0) is 32 and
    // cntlzw_(1) is 31.
    static unsigned long cntlzw_(unsigned long v) { return 32 - left1_(v); }
    static void split1_(double x, double& frac, long& whole);
    static void split1_(double x, float& frac, long& whole);
    static void split2_(double x, double y, double& fx, double& fy, long& wx, long& wy);
    static void split2_(double x, double y, float& fx, float& fy, long& wx, long& wy);

    // --- shaping -----------------------------------------------------------------------------
    static float step_(float x, float e, float below, float above) { return x < e ? below : above; }
    // Gives 1 for e0 ≤ x < e1 and 0 elsewhere; the two unnamed float parameters are ignored.
    static float pulse_(float x, float e0, float e1, float = 0.0f, float = 0.0f) {
        return static_cast<float>((x >= e0 ? 1 : 0) - (x >= e1 ? 1 : 0));
    }
    static float bstep_(float x, float e0, float e1, float lo = 0.0f, float hi = 1.0f);
    static float smoothstep_(float x, float e0, float e1);
    static double gammai_(double x, double g);
    static double gamma_(double x, double g);
    static double bias_(double x, double b);
    static double gain_(double x, double g);
    static double sinc_(double x, double w);
    static float sincoid_(float x);
    static double spline_(double x, const double* knots, unsigned long n);

    // --- fast approximations -----------------------------------------------------------------
    static float sinoid_(double x, float a = 0.5f, float b = 4.0f, float c = 6.0f, float k = 0.31830987f);
    static float cosoid_(double x, float a = 1.0f, float b = 4.0f, float c = 6.0f, float k = 0.31830987f);
    static double atanoid_(double x, double A = -0.04955592154, double B = 0.25906624068,
                           double C = -0.44026104354, double D = 0.01614888779,
                           double E = 1.5707963267948966, float L = 1.0f);
    static double logoid2_(double x, double A = 0.164042561333, double B = -1.098865286223,
                           double C = 3.148297929334, double D = -2.213475204444);
    static double logoid_(double x, double A = 0.164042561333, double B = -1.098865286223,
                          double C = 3.148297929334, double D = -2.213475204444,
                          double F = 0.69314718055994531);
    static double logoid10_(double x, double A = 0.164042561333, double B = -1.098865286223,
                            double C = 3.148297929334, double D = -2.213475204444,
                            double F = 0.30102999566398120);
    static double sqrtoid_(double x, double A = 0.001038660759, double B = -0.015392019993,
                           double C = 0.093589188355, double D = -0.317836150849,
                           double E = 0.911279512813, double F = 0.327320808916);
    static double sqrt_(double x, float h = 3.0f, unsigned long bias = 0x1FF73400UL);

    // --- exported data -----------------------------------------------------------------------
    static VX_API const unsigned long noise32_[64];
    static VX_API const float rscale_;
    static VX_API CRndSeed gs_;
    // After Initialize, holds a permutation of 0–255 in entries 0–255, with 256–259 repeating 0–3.
    static VX_API unsigned char uiun_[260];
    static VX_API float urun_[260];
    // Holds the cubic of the same scaled byte that urun_ stores; srgn_ is this table minus 0.5.
    static VX_API float urgn_[260];
    static VX_API float srgn_[260];
    static VX_API const double pi_;
    static VX_API const float pir_;
    static VX_API const double _2pi_;
    static VX_API const float _2pir_;
    // spline_ reads this matrix through Access(), in row-major order.
    static VX_API const C44Matrix splineb_;
};
