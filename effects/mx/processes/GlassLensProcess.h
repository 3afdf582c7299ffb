// CGlassLensProcess: the image process of "Glass Lens" ('glas'). The area is seen through a glass
// hemisphere filling the ellipse inscribed in it: each pixel inside samples the source at a
// refracted place (magnifying towards the centre, bilinearly), is lit by a directional light with
// an ambient and a diffuse share that depend on the mode, gets a specular highlight where the
// mirrored view direction meets the light, and blends into the unprocessed pixel (or into black)
// over an anti-aliased rim. One quadrant is computed, in fixed point, and written to the four
// mirrored places; rows are done in pairs from the outside in, resumable in slices.
#pragma once

#include "foundation/VxDefs.h"
#include "EffectProcess.h"

class CGlassLensProcess : public CEffectProcess {
public:
    enum EMode : long { kSoftMode = 0, kNormalMode = 1, kBrightMode = 2 };
    enum EGlassCommand : unsigned long {
        kCentre = vx::FourCC("Cntr"),     // value1, value2 0..1000: light x, y = value / 1000 - 0.5
        kDirection = vx::FourCC("drct"),  // degrees: the light on the lens's rim in that direction
        kEffect = vx::FourCC("efct"),     // mode 0..2
        kLightOption = vx::FourCC("lopt"),  // backlight := value1
        kOptions = vx::FourCC("optn"),      // value1 'blck', 'zlit' toggle; 'rset' defaults
        kBlack = vx::FourCC("blck"),
        kBacklight = vx::FourCC("zlit"),
        kReset = vx::FourCC("rset")
    };

    struct SGlassParams {
        SNavUser head;
        long mode;      // EMode
        float lightX;   // -0.5..0.5 across the lens (the record allows -1..1)
        float lightY;
        long black;     // 1: outside and rim go to black
        long backlight; // 1: the light shines from behind
    };

    // The settings record 'glas': mix, apply, mode, light x and y in thousandths, black,
    // backlight; little-endian longs.
    static constexpr unsigned long kRecordType = vx::FourCC("glas");
    static constexpr unsigned long kRecordBytes = 28;

    // The lighting of one run, from the parameters and the area's size.
    struct SLight {
        long ambient;  // of 16384
        long lx, ly, lz;
        long gain;     // specular
        long k, shift; // diffuse scale
    };

    CGlassLensProcess();
    ~CGlassLensProcess() override;

    using CEffectProcess::ProcessNavs;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    // Progress is (row pairs done, row pairs of the run), every 32 row pairs, outside a preview.
    void ProcessNavs(const CProcessData& data) override;

    // Reads (write 0) the settings record from exactly kRecordBytes bytes (mix 0..255, an unknown
    // apply mode as 'norm', mode 0..2, light -1000..1000, black and backlight 0..1) or writes
    // (write 1) it into at least that many; 0 when the buffer does not fit.
    unsigned char ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write);

    const SGlassParams& Params() const { return params; }
    // The lighting the parameters give an area of w x h pixels.
    SLight Lighting(long w, long h) const;

private:
    // One slice: 1 when the area is finished.
    unsigned char Render(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination);
    void RowPass(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination, const SLight& light, long r);

    SGlassParams params;

    long bytesPerPixel;
    long rows;
    long rowCounter;  // row distances still to do; the next pass works on rowCounter - 1
    long rowStart;    // the counter when the run began
};
VX_LAYOUT32(CGlassLensProcess::SGlassParams, 28);
