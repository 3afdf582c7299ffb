// CSphereLightProcess: draws the lit sphere of the colour picker: a shaded disc in a surface
// colour, lit by a light colour scaled by an intensity, with an ambient colour and level and a
// gloss-controlled highlight. The normals of one quarter of the disc are computed once by Setup;
// the lighting is evaluated in fixed point and each quarter entry drawn at its four mirrored
// places of the destination image.
#pragma once

#include "foundation/CMemBlock.h"
#include "foundation/VxDefs.h"
#include "imaging/CNavProcess.h"

class CSphereLightProcess : public CNavProcess {
public:
    enum ESphereCommand : unsigned long {
        kLightPosition = vx::FourCC("lpos"),  // x, y, z: a vector of length about 1024
        kLightColour = vx::FourCC("lcol"),    // three 16-bit channels, stored in their order
        kDiffuse = vx::FourCC("ldif"),        // highlight size
        kLightIntensity = vx::FourCC("lint"),
        kSurfaceColour = vx::FourCC("scol"),  // three 16-bit channels, stored last first
        kAmbientColour = vx::FourCC("acol"),  // three 16-bit channels, stored last first
        kAmbientLevel = vx::FourCC("ambi"),
        kGloss = vx::FourCC("glss")
    };
    static constexpr long kRecompute = -1;  // command: only the derived light terms

    // One entry of the quarter table.
    struct SEntry {
        long rim;   // edge darkening 0..255
        float d2;   // squared radius; above 1 outside the disc
        long nx, ny, nz;
    };

    // The derived light terms, per output byte where they are per channel.
    struct STerms {
        long base[3];
        long diffuseColour[3];
        long bias;
        long gain;
        long threshold;
        long surface[3];
        long ambient[3];
    };

    CSphereLightProcess(ENavProcessRegistry identity = kSphereLightProcess, long blockBytes = 8);
    CSphereLightProcess(const CSphereLightProcess&) = delete;
    CSphereLightProcess& operator=(const CSphereLightProcess&) = delete;
    ~CSphereLightProcess() override;

    using CNavProcess::ProcessNavs;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    // Draws the disc into the destination image (the first three bytes of each pixel it covers).
    void ProcessNavs(const CImageProcessData& data) override;

    // Sizes and fills the quarter table for a picture of width x height pixels and derives the
    // light terms. False (and not valid) when the table cannot be made or the picture is narrower
    // or lower than 2 pixels (its normals would divide by zero).
    bool Setup(long width, long height);
    unsigned char IsSetUp() const { return tableValid; }

    const SEntry* Entry(long i, long j) const;
    const STerms& Terms() const { return terms; }
    long Bump() const { return bump; }

private:
    void Recompute();

    long lightPos[3];
    unsigned short lightColour[3];
    short diffuse;
    short intensity;
    unsigned short surfaceColour[3];
    unsigned short ambientColour[3];
    short ambientLevel;
    short gloss;
    long bump;  // in hundredths

    STerms terms;
    CMemBlock* table;
    long picWidth, picHeight;
    long halfWidth, halfHeight;
    unsigned char tableValid;
};
