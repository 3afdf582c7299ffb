// CGradient: the framework's colour table of 513 entries (0..512) of 16-bit ARGB, with cached
// answers to whether it is grey, has transparency and is clipped; an index range on which the
// transforms work; in-place transforms (hue, saturation, brightness, contrast, blur, squeeze,
// rotation) on a channel mask; conversions to 8-bit tables of 256, 4,096 and 65,536 entries; a
// painter that draws the table across an image; a range editor; and the compressed byte form.
//
// Every index is kept inside 0..512: the range and the editor's bounds are clamped, element
// access outside the table reads 0 and writes nothing.
#pragma once

#include "foundation/CBaseObject.h"
#include "imaging/CImVector.h"

class CImage;

class VX_API CGradient : public CBaseObject {
public:
    enum { kEntries = 513, kLast = 512 };
    // Bytes of the largest compressed gradient; Compress needs that much room.
    enum { kMaxCompressedBytes = 3076 };
    // Channel masks of the transforms.
    enum EChannel : unsigned long { kAlpha = 1, kRed = 2, kGreen = 4, kBlue = 8, kRGB = 14, kAll = 15 };
    // Range editor operations of ApplyColor.
    enum EApplyType : long {
        kBlendLinear = 1,
        kBlendSmooth = 2,
        kTintLinear = 3,
        kTintSmooth = 4,
        kAlphaRamp = 5,
        kAlphaRamp2 = 6
    };

    // The default ramp: grey from black to white, opaque, range 0..512.
    CGradient();
    // A gradient to be filled by the caller: every entry 0, range 0..512, nothing known.
    explicit CGradient(long unused);
    CGradient(const CGradient& o);
    CGradient& operator=(const CGradient& o);
    ~CGradient() override;

    unsigned char IsValid() const { return valid; }

    // --- element access (the public writers forget the cached answers) ---------------------------
    CImVector64* Get() { return entries; }
    const CImVector64* Get() const { return entries; }
    void GetColor(long i, unsigned long& a, unsigned long& r, unsigned long& g, unsigned long& b) const {
        GetColor_(i, a, r, g, b);
    }
    void SetColor(long i, unsigned long a, unsigned long r, unsigned long g, unsigned long b);
    void GetRGB(long i, unsigned long& r, unsigned long& g, unsigned long& b) const { GetRGB_(i, r, g, b); }
    void SetRGB(long i, unsigned long r, unsigned long g, unsigned long b);
    unsigned long GetAlpha(long i) const { return GetAlpha_(i); }
    void GetAlpha(long i, unsigned long& a) const { a = GetAlpha_(i); }
    void SetAlpha(long i, unsigned long a);
    // 0xAARRGGBB of the high bytes of entry i.
    CImVector GetColor32(long i) const { return GetColor32_(i); }

    // Byte writers of the compressed form; each advances the cursor.
    static void WriteRGB_(unsigned char*& p, unsigned long r, unsigned long g, unsigned long b);
    static void WriteAlpha_(unsigned char*& p, unsigned long a);
    static void WriteDelta_(unsigned char*& p, unsigned long n);

    // --- whole table -----------------------------------------------------------------------------
    void Linearize();       // the default ramp and cached answers; the range stays
    void LinearizeAlpha();  // alpha ramp 0..65535, colours kept
    void Colorize(const CImVector& c);  // duotone from black through c to near white
    void SetRange(long a, long b);      // clamped to 0..512
    long RangeLow() const { return rangeLow; }
    long RangeHigh() const { return rangeHigh; }

    // Transforms of the range. The first five make this gradient a copy of source first when it
    // is given; Squeeze and Rotate read from source (this gradient when null) and answer 0 only
    // when no valid source is available.
    void HueRotate(float amount, const CGradient* source);
    void Saturate(float amount, const CGradient* source, unsigned long channels);
    void Brighten(float amount, const CGradient* source, unsigned long channels);
    void Contrast(float amount, const CGradient* source, unsigned long channels);
    void Blur(float amount, const CGradient* source, unsigned long channels, unsigned char wrap);
    unsigned char Squeeze(float amount, const CGradient* source, unsigned long channels);
    unsigned char Rotate(float amount, const CGradient* source, unsigned long channels);
    void Clip();  // fades in the first 32 alphas, once

    unsigned char IsGrayscale();
    unsigned char HasTransparency();
    unsigned char IsClipped() const { return clipKnown && clipped ? 1 : 0; }

    // Paints entries 0..511 across the image's active area, one entry per column. 0 when the
    // image's block cannot be held; 1 with nothing drawn for an empty area.
    unsigned char ComputeImage(CImage* image) const;

    void CvtTo256x32(CImVector* out) const;    // the even entries 0..510
    void CvtTo4096x32(CImVector* out) const;   // eight steps per segment
    void CvtTo65536x32(CImVector* out) const;  // 128 steps per segment, error carried
    void CvtToCMYK();

    // The compressed form: Compress writes at most kMaxCompressedBytes and answers the length;
    // Expand reads it, from a stream that ends where its own runs end or from the first length
    // bytes of data, and answers 0, changing nothing, on a malformed or short stream.
    unsigned long Compress(unsigned char* out) const;
    unsigned char Expand(const unsigned char* data);
    unsigned char Expand(const unsigned char* data, unsigned long length);

    // Range editor: the entries between from and to (clamped to 0..512) take colour (0xAARRGGBB)
    // by the operation type, with mid, the entry where the colour sits, snapped to an end within
    // 5 entries; copyRest first copies the entries outside from source.
    void ApplyColor(const CGradient* source, unsigned long from, unsigned long to, unsigned long mid,
                    unsigned long colour, EApplyType type, CImVector64::EGlueType glue, unsigned char copyRest,
                    unsigned char withAlpha);

    // Gradient resources are not kept by this framework: loading answers 1 and changes no entry,
    // saving answers 0.
    unsigned char LoadFromRsrc(long id);
    unsigned char SaveToRsrc(long, long, unsigned char*);

protected:
    void SetChanged() { grayKnown = transKnown = clipKnown = 0; }
    void SetClip(unsigned char v) {
        clipKnown = 1;
        clipped = v;
    }
    void SetGrayscale(unsigned char v) {
        grayKnown = 1;
        gray = v;
    }
    void SetTransparency(unsigned char v) {
        transKnown = 1;
        trans = v;
    }

    void GetColor_(long i, unsigned long& a, unsigned long& r, unsigned long& g, unsigned long& b) const;
    void SetColor_(long i, unsigned long a, unsigned long r, unsigned long g, unsigned long b);
    void GetRGB_(long i, unsigned long& r, unsigned long& g, unsigned long& b) const;
    void SetRGB_(long i, unsigned long r, unsigned long g, unsigned long b);
    unsigned long GetAlpha_(long i) const { return In(i) ? entries[i].A_() : 0; }
    void GetAlpha_(long i, unsigned long& a) const { a = GetAlpha_(i); }
    void SetAlpha_(long i, unsigned long a) {
        if (In(i)) entries[i].SetA(a & 0xFFFFUL);
    }
    CImVector GetColor32_(long i) const { return In(i) ? static_cast<CImVector>(entries[i]) : CImVector(); }

    void HueRotate_(float amount);
    void Saturate_(float amount, unsigned long channels);
    void Brighten_(float amount, unsigned long channels);
    void Contrast_(float amount, unsigned long channels);
    void Blur_(float amount, unsigned long channels, unsigned char wrap);
    void Squeeze_(float amount, const CGradient* source, unsigned long channels);
    void Rotate_(float amount, const CGradient* source, unsigned long channels);
    unsigned char IsGrayscale_();
    unsigned char HasTransparency_() const;

    // The editor's three kinds of work on entries lo..hi with the colour at entry mid.
    void DoBlend(long lo, long hi, long mid, unsigned long colour, unsigned char smooth, unsigned char withAlpha);
    void DoTint(const CGradient* source, long lo, long hi, long mid, unsigned long colour, unsigned char smooth,
                CImVector64::EGlueType glue);
    void DoAlpha(long lo, long hi, long mid, unsigned long colour);

    static bool In(long i) { return i >= 0 && i <= kLast; }
    void Ramp_();  // the default ramp's entries

    unsigned char valid;
    unsigned char grayKnown;
    unsigned char gray;
    unsigned char transKnown;
    unsigned char trans;
    unsigned char clipKnown;
    unsigned char clipped;
    long rangeLow;
    long rangeHigh;
    CImVector64 entries[kEntries];
};
VX_LAYOUT32(CGradient, 4124);
