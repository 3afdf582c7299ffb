// Pixel values of the imaging layer: CImVector (8-bit ARGB word), CImVector64 (16 bits per
// channel, the element of gradients and texture rows) and CImVector48 (16-bit colour without
// alpha), with the integer arithmetic every image operation relies on bit for bit, and the glue
// functions that combine a top row of CImVector64 pixels with a base row.
//
// Blend rule: moving an 8-bit channel d toward t by a factor f (0-255) gives
// d + floor(f * (t - d) / 256); f = 255 does not reach t, so operations that must copy at 255
// test for it first. Operations whose names lack the suffix RGB write alpha 0; the RGB forms keep
// the pixel's alpha.
#pragma once

#include "foundation/VxDefs.h"

// Holds one ARGB pixel in the single word iv_. Accessors shift and mask it, and every write either
// replaces the word or rebuilds it from bytes.
class VX_API CImVector {
public:
    // --- construction ------------------------------------------------------------------------
    CImVector() : iv_(0) {}
    // Takes the word as is; it also converts implicitly from unsigned long.
    CImVector(unsigned long w) : iv_(w) {}
    CImVector(unsigned char a, unsigned char r, unsigned char g, unsigned char b) : iv_(MakeARGB(a, r, g, b)) {}
    // Alpha is 0 here.
    CImVector(unsigned char r, unsigned char g, unsigned char b) : iv_(MakeRGB(r, g, b)) {}
    CImVector(const CImVector& o) : iv_(o.iv_) {}
    // o must point to a pixel, since it is dereferenced.
    CImVector(const CImVector* o) : iv_(o->iv_) {}
    ~CImVector() {}
    CImVector& operator=(const CImVector& o) {
        iv_ = o.iv_;
        return *this;
    }
    CImVector& operator=(unsigned long w) {
        iv_ = w;
        return *this;
    }

    // --- static helpers on a word --------------------------------------------------------------
    static unsigned long MakeARGB(unsigned long a, unsigned long r, unsigned long g, unsigned long b) {
        // The channels are not masked, so a value over 255 spills into the next channel up; for
        // example, r = 256 sets alpha's low bit.
        return a << 24 | r << 16 | g << 8 | b;
    }
    static unsigned long MakeRGB(unsigned long r, unsigned long g, unsigned long b) { return r << 16 | g << 8 | b; }
    // Each extractor shifts its channel to the bottom, and the cast keeps the low byte.
    static unsigned char A_(unsigned long v) { return static_cast<unsigned char>(v >> 24); }
    static unsigned char R_(unsigned long v) { return static_cast<unsigned char>(v >> 16); }
    static unsigned char G_(unsigned long v) { return static_cast<unsigned char>(v >> 8); }
    static unsigned char B_(unsigned long v) { return static_cast<unsigned char>(v); }
    static void Get_(unsigned long v, unsigned long& r, unsigned long& g, unsigned long& b) {
        r = R_(v);
        g = G_(v);
        b = B_(v);
    }
    static void Get_(unsigned long v, unsigned long& a, unsigned long& r, unsigned long& g, unsigned long& b) {
        a = A_(v);
        Get_(v, r, g, b);
    }
    // Neg inverts alpha as well; NegRGB and the single-channel forms flip only their own bits.
    static unsigned long Neg(unsigned long v) { return ~v; }
    static unsigned long NegRGB(unsigned long v) { return v ^ 0x00FFFFFFUL; }
    static unsigned long NegA(unsigned long v) { return v ^ 0xFF000000UL; }
    static unsigned long NegR(unsigned long v) { return v ^ 0x00FF0000UL; }
    static unsigned long NegG(unsigned long v) { return v ^ 0x0000FF00UL; }
    static unsigned long NegB(unsigned long v) { return v ^ 0x000000FFUL; }
    // The weights 77 + 151 + 28 sum to 256, so white gives (256 * 255) >> 8 = 255 and the grey
    // stays within a byte.
    static unsigned char Gray(unsigned long v) {
        return static_cast<unsigned char>((77 * R_(v) + 151 * G_(v) + 28 * B_(v)) >> 8);
    }
    // Colour and alpha of one pixel recovered from its rendering over black (k) and over white (w).
    static unsigned long Compose_(unsigned long k, unsigned long w);

    // --- reads ---------------------------------------------------------------------------------
    unsigned long* IV_() { return &iv_; }
    const unsigned long* IV_() const { return &iv_; }
    unsigned char A_() const { return A_(iv_); }
    unsigned char R_() const { return R_(iv_); }
    unsigned char G_() const { return G_(iv_); }
    unsigned char B_() const { return B_(iv_); }
    unsigned long Get() const { return iv_; }
    unsigned long GetRGB() const { return iv_ & 0x00FFFFFFUL; }
    // The implicit conversion lets a pixel pass wherever a word is expected.
    operator unsigned long() const { return iv_; }
    void Get(unsigned long& a, unsigned long& r, unsigned long& g, unsigned long& b) const { Get_(iv_, a, r, g, b); }
    void Get(unsigned long& r, unsigned long& g, unsigned long& b) const { Get_(iv_, r, g, b); }
    unsigned char Gray() const { return Gray(iv_); }
    // Unlike Neg, this inverts only the colour and returns a word without changing the pixel.
    unsigned long operator~() const { return iv_ ^ 0x00FFFFFFUL; }

    // --- writes --------------------------------------------------------------------------------
    void SetA(unsigned char v) { iv_ = SetC_(v, 0x00FFFFFFUL, 24); }
    void SetR(unsigned char v) { iv_ = SetC_(v, 0xFF00FFFFUL, 16); }
    void SetG(unsigned char v) { iv_ = SetC_(v, 0xFFFF00FFUL, 8); }
    void SetB(unsigned char v) { iv_ = SetC_(v, 0xFFFFFF00UL, 0); }
    void Set(unsigned char a, unsigned char r, unsigned char g, unsigned char b) { iv_ = MakeARGB(a, r, g, b); }
    void Set(unsigned char r, unsigned char g, unsigned char b) { iv_ = MakeRGB(r, g, b); }
    void Set(unsigned long w) { iv_ = w; }
    void Set(const CImVector& o) { iv_ = o.iv_; }
    void Set(const CImVector* o) { iv_ = o->iv_; }
    // Alpha is kept; the word form masks w to its colour bits.
    void SetRGB(unsigned char r, unsigned char g, unsigned char b) { iv_ = (iv_ & 0xFF000000UL) | MakeRGB(r, g, b); }
    void SetRGB(unsigned long w) { iv_ = (iv_ & 0xFF000000UL) | (w & 0x00FFFFFFUL); }
    void SetRGB(const CImVector& o) { SetRGB(o.iv_); }
    void Neg() { iv_ = ~iv_; }
    void NegRGB() { iv_ ^= 0x00FFFFFFUL; }
    void NegA() { iv_ ^= 0xFF000000UL; }
    void NegR() { iv_ ^= 0x00FF0000UL; }
    void NegG() { iv_ ^= 0x0000FF00UL; }
    void NegB() { iv_ ^= 0x000000FFUL; }
    // The grey replaces all three channels, and alpha becomes 0 because MakeRGB writes none.
    void Desaturate() {
        const unsigned long g = Gray(iv_);
        iv_ = MakeRGB(g, g, g);
    }

    // --- arithmetic ----------------------------------------------------------------------------
    void Scale(unsigned long s) { Scale_(s); }
    void ScaleRGB(unsigned long s) { ScaleRGB_(s); }
    void Scale255(unsigned long s) { Scale255_(s); }
    void Scale255RGB(unsigned long s) { Scale255RGB_(s); }
    // Each channel is multiplied by the other's matching channel through ScaleC255; both multiply
    // forms dereference o.
    void Multiply(const CImVector* o) { Multiply_(o->iv_); }
    void MultiplyRGB(const CImVector* o) { MultiplyRGB_(o->iv_); }

    // By the other pixel's own alpha: 0 leaves this pixel, 255 copies the other, otherwise blend.
    void Blend(const CImVector* o) { Blend(o->iv_); }
    // At alpha 255 the whole word of w is copied, its alpha included. From 1 to 254 BlendW_ runs
    // and this pixel's alpha becomes 0.
    void Blend(unsigned long w) {
        const unsigned long a = A_(w);
        if (a != 0) Blend255_(a, w);
    }
    void BlendRGB(const CImVector* o) { BlendRGB(o->iv_); }
    // At 255 only w's colour is copied, and this pixel's alpha survives in every case.
    void BlendRGB(unsigned long w) {
        const unsigned long a = A_(w);
        if (a != 0) BlendRGB255_(a, w);
    }
    // By a given factor: 0 leaves this pixel, anything else blends (no copy at 255).
    void Blend(unsigned long f, const CImVector* o) { Blend(f, o->iv_); }
    // f = 255 moves each channel only 255/256 of the way, e.g. 0 toward 255 gives 254; alpha
    // becomes 0.
    void Blend(unsigned long f, unsigned long w) {
        if (f != 0) Blend_(f, w);
    }
    void BlendRGB(unsigned long f, const CImVector* o) { BlendRGB(f, o->iv_); }
    // The same as the factor blend above, with this pixel's alpha kept.
    void BlendRGB(unsigned long f, unsigned long w) {
        if (f != 0) BlendRGB_(f, w);
    }

    // Both arguments are read before iv_ is written, so either may be this pixel.
    void Compose(const CImVector& overBlack, const CImVector& overWhite) { iv_ = Compose_(overBlack.iv_, overWhite.iv_); }
    // Alpha-threshold fade of colour over background at the given level.
    void AlphaFade(unsigned long level, const CImVector& background, const CImVector& colour);

protected:
    // A truncating product of a byte and a factor over 256; a result above 255 keeps only its low
    // byte.
    static unsigned char ScaleC(unsigned long a, unsigned long b) { return static_cast<unsigned char>((a * b) >> 8); }
    // Adding 255 rounds up, so a factor of 255 keeps 255 while 0 still gives 0.
    static unsigned char ScaleC255(unsigned long a, unsigned long b) {
        return static_cast<unsigned char>((a * b + 255) >> 8);
    }
    // s moved toward t by f; the signed product shifted arithmetically, low byte kept.
    static unsigned char BlendC(unsigned long f, unsigned long t, unsigned long s) {
        // The difference is signed, and shifting a negative product rounds down. For example, f =
        // 128, t = 0 and s = 255 give d * f = -32640, which shifts to -128, and 255 - 128 = 127.
        const long d = static_cast<long>(t) - static_cast<long>(s);
        return static_cast<unsigned char>(s + static_cast<unsigned long>((d * static_cast<long>(f)) >> 8));
    }
    // value is not masked; the byte-typed setters keep it in range.
    unsigned long SetC_(unsigned long value, unsigned long mask, unsigned long shift) const {
        return (iv_ & mask) | (value << shift);
    }

    // These builders produce colour words with alpha 0; the RGB forms OR Alpha_() back in.
    unsigned long ScaleW_(unsigned long s) const {
        return MakeRGB(ScaleC(R_(), s), ScaleC(G_(), s), ScaleC(B_(), s));
    }
    unsigned long Scale255W_(unsigned long s) const {
        return MakeRGB(ScaleC255(R_(), s), ScaleC255(G_(), s), ScaleC255(B_(), s));
    }
    unsigned long MultiplyW_(unsigned long w) const {
        // Each channel of this pixel times the matching channel of w, rounded up as in ScaleC255.
        return MakeRGB(ScaleC255(R_(), R_(w)), ScaleC255(G_(), G_(w)), ScaleC255(B_(), B_(w)));
    }
    unsigned long BlendW_(unsigned long f, unsigned long w) const {
        return MakeRGB(BlendC(f, R_(w), R_()), BlendC(f, G_(w), G_()), BlendC(f, B_(w), B_()));
    }
    // The alpha byte left in place, ready to OR with a colour word.
    unsigned long Alpha_() const { return iv_ & 0xFF000000UL; }

    void Scale_(unsigned long s) { iv_ = ScaleW_(s); }
    void ScaleRGB_(unsigned long s) { iv_ = Alpha_() | ScaleW_(s); }
    void Scale255_(unsigned long s) { iv_ = Scale255W_(s); }
    void Scale255RGB_(unsigned long s) { iv_ = Alpha_() | Scale255W_(s); }
    void Multiply_(unsigned long w) { iv_ = MultiplyW_(w); }
    void MultiplyRGB_(unsigned long w) { iv_ = Alpha_() | MultiplyW_(w); }
    void Blend_(unsigned long f, unsigned long w) { iv_ = BlendW_(f, w); }
    void BlendRGB_(unsigned long f, unsigned long w) { iv_ = Alpha_() | BlendW_(f, w); }
    // f = 255 copies w whole, since BlendW_ would stop one step short; other factors blend and
    // clear alpha.
    void Blend255_(unsigned long f, unsigned long w) { iv_ = f == 255 ? w : BlendW_(f, w); }
    void BlendRGB255_(unsigned long f, unsigned long w) {
        // At 255 only w's colour bits are copied, and this pixel's alpha is kept either way.
        iv_ = Alpha_() | (f == 255 ? (w & 0x00FFFFFFUL) : BlendW_(f, w));
    }

    unsigned long iv_;  // 0xAARRGGBB
};
VX_LAYOUT32(CImVector, 4);
// The assert also fixes unsigned long at 32 bits wherever this compiles, which the masks and ~
// depend on.
static_assert(sizeof(CImVector) == 4, "a CImVector is one 32-bit word on every target");

// Stores 16-bit channels in two words, alpha and red in ar_ and green and blue in gb_. Widening
// from and narrowing to CImVector map 255 to 65535 and back.
class VX_API CImVector64 {
public:
    // Each value is the glue table's index for the function of that name; index 0 maps to null.
    enum EGlueType {
        eGlueNone = 1,
        eGlueBlend = 2,
        eGlueAdd = 3,
        eGlueSubtract = 4,
        eGlueMultiply = 5,
        eGlueScreen = 6,
        eGlueLighten = 7,
        eGlueDarken = 8,
        eGlueProcedural = 9,
        eGlueReverse = 10,
        eGlueDifference = 11,
        eGlueSimilarity = 12,
        eGlueDifference2 = 13,
        eGlueOverlay = 14,
        eGlueBlendInto = 15
    };
    // Row form of a glue function: top row, base row, destination row, pixel count.
    typedef void (*TGlueRowFn)(const CImVector64* top, const CImVector64* base, CImVector64* dst, unsigned long n);

    CImVector64() : ar_(0), gb_(0) {}
    // The same word goes into both halves, so G copies A and B copies R. For example, 0 gives all
    // zero and 0xFFFFFFFF gives all full.
    CImVector64(unsigned long w) : ar_(w), gb_(w) {}
    CImVector64(unsigned long ar, unsigned long gb) : ar_(ar), gb_(gb) {}
    // Pack_ keeps each argument to 16 bits.
    CImVector64(unsigned long a, unsigned long r, unsigned long g, unsigned long b)
        : ar_(Pack_(a, r)), gb_(Pack_(g, b)) {}
    // Widens each byte as the Set below does.
    CImVector64(const CImVector& v) { Set(v); }
    CImVector64(const CImVector64& o) : ar_(o.ar_), gb_(o.gb_) {}
    ~CImVector64() {}
    CImVector64& operator=(const CImVector64& o) {
        ar_ = o.ar_;
        gb_ = o.gb_;
        return *this;
    }

    // The channels are the high and low halves of the two words.
    unsigned long A_() const { return ar_ >> 16; }
    unsigned long R_() const { return ar_ & 0xFFFFUL; }
    unsigned long G_() const { return gb_ >> 16; }
    unsigned long B_() const { return gb_ & 0xFFFFUL; }
    unsigned long AR_() const { return ar_; }
    unsigned long GB_() const { return gb_; }
    void Get(unsigned long& ar, unsigned long& gb) const {
        ar = ar_;
        gb = gb_;
    }
    void Get(unsigned long& r, unsigned long& g, unsigned long& b) const {
        r = R_();
        g = G_();
        b = B_();
    }
    void Get(unsigned long& a, unsigned long& r, unsigned long& g, unsigned long& b) const {
        a = A_();
        Get(r, g, b);
    }

    // Raw words, stored without masking.
    void Set(unsigned long ar, unsigned long gb) {
        ar_ = ar;
        gb_ = gb;
    }
    void SetAR(unsigned long ar) { ar_ = ar; }
    void SetGB(unsigned long gb) { gb_ = gb; }
    void Set(unsigned long a, unsigned long r, unsigned long g, unsigned long b) {
        ar_ = Pack_(a, r);
        gb_ = Pack_(g, b);
    }
    void SetAR(unsigned long a, unsigned long r) { ar_ = Pack_(a, r); }
    void SetGB(unsigned long g, unsigned long b) { gb_ = Pack_(g, b); }
    // Each single-channel setter repacks its word and keeps the other half.
    void SetA(unsigned long a) { ar_ = Pack_(a, R_()); }
    void SetR(unsigned long r) { ar_ = Pack_(A_(), r); }
    void SetG(unsigned long g) { gb_ = Pack_(g, B_()); }
    void SetB(unsigned long b) { gb_ = Pack_(G_(), b); }
    void SetRGB(unsigned long r, unsigned long g, unsigned long b) {
        ar_ = Pack_(A_(), r);
        gb_ = Pack_(g, b);
    }
    // Widening: every 8-bit channel v becomes v * 257.
    void Set(const CImVector& v) {
        ar_ = Pack_(v.A_() * 257UL, v.R_() * 257UL);
        gb_ = Pack_(v.G_() * 257UL, v.B_() * 257UL);
    }
    // All four channels are inverted; NegRGB keeps alpha by flipping only red's half of ar_.
    void Neg() {
        ar_ = ~ar_;
        gb_ = ~gb_;
    }
    void NegRGB() {
        ar_ ^= 0x0000FFFFUL;
        gb_ = ~gb_;
    }
    void NegA() { ar_ ^= 0xFFFF0000UL; }
    void NegR() { ar_ ^= 0x0000FFFFUL; }
    void NegG() { gb_ ^= 0xFFFF0000UL; }
    void NegB() { gb_ ^= 0x0000FFFFUL; }
    // Opaque black, with alpha 65535 and colour 0; Zero below is fully transparent black.
    void Black() {
        ar_ = 0xFFFF0000UL;
        gb_ = 0;
    }
    void Zero() {
        ar_ = 0;
        gb_ = 0;
    }
    // Narrowing: the high byte of each channel.
    operator CImVector() const {
        // Taking the high byte truncates: 65535 gives 255, while 255 gives 0 and 511 gives 1.
        return CImVector(CImVector::MakeARGB(A_() >> 8, R_() >> 8, G_() >> 8, B_() >> 8));
    }

    // Red, green, blue to the complements of cyan, magenta, yellow and black (in A, R, G, B).
    void CvtToCMYK();

    // Counts the table's slots, with the null slot 0 included; valid glue indices are 1 to 15.
    static unsigned long NumGlueFns() { return 16; }
    static TGlueRowFn GlueFn(unsigned long n);

    // Glue functions, pixel and row forms; the destination may be the top or the base.
    static void None(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void None(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Blend(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Blend(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Add(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Add(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Subtract(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Subtract(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Multiply(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Multiply(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Screen(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Screen(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Lighten(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Lighten(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Darken(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Darken(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Procedural(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Procedural(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Reverse(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Reverse(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Difference(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Difference(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Similarity(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Similarity(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Difference2(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Difference2(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void Overlay(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void Overlay(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);
    static void BlendInto(const CImVector64* t, const CImVector64* u, CImVector64* d);
    static void BlendInto(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n);

private:
    // Masks both halves to 16 bits, so a larger value loses its high bits rather than reaching the
    // neighbouring channel.
    static unsigned long Pack_(unsigned long hi, unsigned long lo) { return (hi & 0xFFFFUL) << 16 | (lo & 0xFFFFUL); }

    unsigned long ar_;  // alpha (high half), red (low half)
    unsigned long gb_;  // green (high half), blue (low half)
};
VX_LAYOUT32(CImVector64, 8);
static_assert(sizeof(CImVector64) == 8, "a CImVector64 is two 32-bit words on every target");

// Three 16-bit colour channels and no alpha; every store keeps only the low 16 bits of its
// argument.
class VX_API CImVector48 {
public:
    CImVector48() : r_(0), g_(0), b_(0) {}
    // One value fills all three channels.
    CImVector48(unsigned long v) : r_(Lo_(v)), g_(Lo_(v)), b_(Lo_(v)) {}
    CImVector48(unsigned long r, unsigned long g, unsigned long b) : r_(Lo_(r)), g_(Lo_(g)), b_(Lo_(b)) {}
    CImVector48(const CImVector48& o) : r_(o.r_), g_(o.g_), b_(o.b_) {}
    ~CImVector48() {}
    CImVector48& operator=(const CImVector48& o) {
        r_ = o.r_;
        g_ = o.g_;
        b_ = o.b_;
        return *this;
    }

    unsigned long R_() const { return r_; }
    unsigned long G_() const { return g_; }
    unsigned long B_() const { return b_; }
    void Get(unsigned long& r, unsigned long& g, unsigned long& b) const {
        r = r_;
        g = g_;
        b = b_;
    }
    void Set(unsigned long r, unsigned long g, unsigned long b) {
        r_ = Lo_(r);
        g_ = Lo_(g);
        b_ = Lo_(b);
    }
    void Neg() { NegRGB(); }
    void NegRGB() {
        NegR();
        NegG();
        NegB();
    }
    // ~ works on the promoted int, and the cast brings the result back to 16 bits, so 0 becomes
    // 65535.
    void NegR() { r_ = static_cast<unsigned short>(~r_); }
    void NegG() { g_ = static_cast<unsigned short>(~g_); }
    void NegB() { b_ = static_cast<unsigned short>(~b_); }
    // Without alpha, black and zero are the same value.
    void Black() { Zero(); }
    void Zero() { r_ = g_ = b_ = 0; }

private:
    static unsigned short Lo_(unsigned long v) { return static_cast<unsigned short>(v & 0xFFFFUL); }

    unsigned short r_;
    unsigned short g_;
    unsigned short b_;
};
VX_LAYOUT32(CImVector48, 6);
// Three unsigned shorts with no padding.
static_assert(sizeof(CImVector48) == 6, "a CImVector48 is three 16-bit channels on every target");
