// CTwirlProcess: the image process behind the Twirl entry ('kscp'). It remaps the pixels inside the
// ellipse inscribed in the image through polar coordinates: Twirl turns each point about the
// centre by an angle that grows towards the centre (logarithmically in the radius); Prismora (a
// kaleidoscope) folds the angle into n mirrored slices and turns the pattern. Both are
// point-symmetric about the centre, so the left half is computed and each result written twice.
// Previews sample the nearest pixel; the final render samples bilinearly and reports progress.
#pragma once

#include "foundation/VxDefs.h"
#include "EffectProcess.h"

class CTwirlProcess : public CEffectProcess {
public:
    enum EMode : long { kTwirl = 0, kPrismora = 1 };
    enum ETwirlCommand : unsigned long {
        kDirection = vx::FourCC("drct"),  // value2: degrees 1..359 (0 ignored); 181.. become negative
        kEffect = vx::FourCC("efct"),
        kIntensity = vx::FourCC("inty"),  // value2 1..1000: the slices or the angle; value2 0: angle value1
        kOptions = vx::FourCC("optn"),    // value1 'rset': defaults
        kReset = vx::FourCC("rset"),
        kSlices = vx::FourCC("slce")      // ignored while the Control key is down
    };

    struct STwirlParams {
        SNavUser head;
        long angle;   // degrees, -180..180
        long mode;    // EMode
        long slices;  // 1..20
    };

    // The settings record 'Kscp': mix, apply, angle, mode, slices; little-endian longs.
    static constexpr unsigned long kRecordType = vx::FourCC("Kscp");
    static constexpr unsigned long kRecordBytes = 20;

    CTwirlProcess();
    ~CTwirlProcess() override;

    using CEffectProcess::ProcessNavs;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    // The whole image in one call (no slices); progress (rows done, rows) every 32 rows of a final
    // render.
    void ProcessNavs(const CProcessData& data) override;

    // Reads (write 0) the settings record from exactly kRecordBytes bytes (mix 0..255, an unknown
    // apply mode as 'norm', angle -180..180, mode 0..1, slices 0 -> 1 and above 20 (unsigned) ->
    // 20) or writes (write 1) it into at least that many; 0 when the buffer does not fit.
    unsigned char ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write);

    const STwirlParams& Params() const { return params; }

    // The record's rule for a slice count: 0 gives 1, above 20 (compared unsigned, so negative
    // counts too) gives 20.
    static long ClampSlices(long n);

private:
    void Render(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination);

    STwirlParams params;

    long bytesPerPixel;
    long rows;
    long progressRows;  // rows reported done
};
VX_LAYOUT32(CTwirlProcess::STwirlParams, 20);
