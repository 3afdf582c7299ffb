// CImage::CFrImNavigator: sampling an image area at fractional positions (u, v), 0 to 1 across
// the area, as the nearest pixel or by bilinear interpolation, into a CImVector or a CImVector64,
// with wrapping, clamping, unchecked and constant-colour edge policies.
//
// Soft mappings scale by W and H (the area as a tile whose right edge meets its left edge); Hard
// mappings scale by W - 1 and H - 1 (u = 0 is the first pixel, u = 1 the last). p is the wrap
// period of u and v; p = 1 gives a true wrap of period 1.
#pragma once

#include "imaging/CImage.h"

class VX_API CImage::CFrImNavigator : public CImage::CImNavigator {
public:
    CFrImNavigator(CImage* image, unsigned char changed = 0, const CiRect* area = nullptr);
    CFrImNavigator(const CFrImNavigator& o);
    CFrImNavigator& operator=(const CFrImNavigator& o);
    ~CFrImNavigator() override;

    float PosU() const { return fU; }
    float PosV() const { return fV; }
    void GoAbsU(float u) { fU = u; }
    void GoAbsV(float v) { fV = v; }
    void GoRelU(float du) { fU += du; }
    void GoRelV(float dv) { fV += dv; }
    const CImVector& ConstantIV() const { return fConstant; }
    void SetConstantIV(const CImVector& c) { fConstant = c; }

    float MapUSoft(float u, float p) const { return fW * norm_(u, p); }
    float MapVSoft(float v, float p) const { return fH * norm_(v, p); }
    float MapUHard(float u, float p) const { return fW1 * norm_(u, p); }
    float MapVHard(float v, float p) const { return fH1 * norm_(v, p); }
    float MapUSoft_f(float u) const { return fW * u; }
    float MapVSoft_f(float v) const { return fH * v; }
    float MapUHard_f(float u) const { return fW1 * u; }
    float MapVHard_f(float v) const { return fH1 * v; }
    float MapXSoft(long x, float p) const { return norm_(static_cast<float>(x) * fRW, p); }
    float MapYSoft(long y, float p) const { return norm_(static_cast<float>(y) * fRH, p); }
    float MapXHard(long x, float p) const { return norm_(static_cast<float>(x) * fRW1, p); }
    float MapYHard(long y, float p) const { return norm_(static_cast<float>(y) * fRH1, p); }
    float MapXSoft_f(long x) const { return static_cast<float>(x) * fRW; }
    float MapYSoft_f(long y) const { return static_cast<float>(y) * fRH; }
    float MapXHard_f(long x) const { return static_cast<float>(x) * fRW1; }
    float MapYHard_f(long y) const { return static_cast<float>(y) * fRH1; }

    // Samplers: at (u, v), or at the current (U, V); the pixels come from first with rowBytes.
    void NearestS_(CImVector& out, float u, float v, const CImVector* first, unsigned long rowBytes, float p) const;
    void NearestR_(CImVector& out, float u, float v, const CImVector* first, unsigned long rowBytes, float p) const;
    void NearestC_(CImVector& out, float u, float v, const CImVector* first, unsigned long rowBytes, float p) const;
    void NearestS_(CImVector& out, const CImVector* first, unsigned long rowBytes, float p) const { NearestS_(out, fU, fV, first, rowBytes, p); }
    void NearestR_(CImVector& out, const CImVector* first, unsigned long rowBytes, float p) const { NearestR_(out, fU, fV, first, rowBytes, p); }
    void NearestC_(CImVector& out, const CImVector* first, unsigned long rowBytes, float p) const { NearestC_(out, fU, fV, first, rowBytes, p); }

#define VX_FR_SAMPLER(Name)                                                                                          \
    void Name(CImVector& out, float u, float v, const CImVector* first, unsigned long rowBytes, float p) const;     \
    void Name(CImVector64& out, float u, float v, const CImVector* first, unsigned long rowBytes, float p) const;   \
    void Name(CImVector& out, const CImVector* first, unsigned long rowBytes, float p) const {                      \
        Name(out, fU, fV, first, rowBytes, p);                                                                       \
    }                                                                                                                \
    void Name(CImVector64& out, const CImVector* first, unsigned long rowBytes, float p) const {                    \
        Name(out, fU, fV, first, rowBytes, p);                                                                       \
    }
    VX_FR_SAMPLER(LinearS_)
    VX_FR_SAMPLER(LinearH_)
    VX_FR_SAMPLER(LinearR_)
    VX_FR_SAMPLER(LinearCS)
    VX_FR_SAMPLER(LinearCH)
#undef VX_FR_SAMPLER

protected:
    // 2 x 2 interpolation with (x, y) the top-left neighbour and fx, fy in 256ths.
#define VX_FR_BLEND(Name)                                                                                           \
    void Name(CImVector& out, long x, long y, unsigned long fx, unsigned long fy, const CImVector* first,          \
              unsigned long rowBytes) const;                                                                       \
    void Name(CImVector64& out, long x, long y, unsigned long fx, unsigned long fy, const CImVector* first,        \
              unsigned long rowBytes) const;
    VX_FR_BLEND(BlendS_)
    VX_FR_BLEND(BlendH_)
    VX_FR_BLEND(BlendR_)
    VX_FR_BLEND(BlendCS)
    VX_FR_BLEND(BlendCH)
#undef VX_FR_BLEND

private:
    static float norm_(float a, float p) {
        const float n = (a - static_cast<float>(static_cast<long>(a))) + p;
        return n >= p ? n - p : n;
    }
    static float frem_(float a) { return a - static_cast<float>(static_cast<long>(a)); }
    static long flor_(float a, float b);
    static unsigned long uint32_(float a) { return static_cast<unsigned long>(static_cast<long>(a)); }
    static void blend4_(CImVector64& out, const CImVector& p00, const CImVector& p10, const CImVector& p01,
                        const CImVector& p11, unsigned long fx, unsigned long fy);
    static void blend4_(CImVector& out, const CImVector& p00, const CImVector& p10, const CImVector& p01,
                        const CImVector& p11, unsigned long fx, unsigned long fy);
    CImVector Px_(long i, long j, const CImVector* first, unsigned long rowBytes) const {
        return *AtAbs(static_cast<unsigned long>(i), static_cast<unsigned long>(j), first, rowBytes);
    }
    long WrapX_(long x) const;
    long WrapY_(long y) const;

    float fU, fV;
    float fW, fH;      // area width and height
    float fRW, fRH;    // 1 / W, 1 / H
    float fW1, fH1;    // W - 1, H - 1
    float fRW1, fRH1;  // 1 / (W - 1), 1 / (H - 1)
    CImVector fConstant;
};
VX_LAYOUT32(CImage::CFrImNavigator, 100);
