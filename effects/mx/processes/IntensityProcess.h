// CIntensityProcess: "Intensity Drevo" ('sctr'). Every byte of the image goes through one tone
// curve: positive intensities raise contrast with an S curve built from the smoothstep polynomial
// (applied twice above the middle of the range), negative ones lower it linearly towards middle
// grey. Alpha is changed like every other byte, and progress and abort are served in previews too.
#pragma once

#include "EffectProcess.h"

class CIntensityProcess : public CEffectProcess {
public:
    enum ECommand : unsigned long { kIntensity = vx::FourCC("inty"), kReset = vx::FourCC("rset") };
    // The settings record: mix, apply mode, intensity (little-endian longs).
    static constexpr unsigned long kRecordType = vx::FourCC("Shrp");
    static constexpr unsigned long kRecordBytes = 12;

    struct SParams {
        SNavUser head;
        long intensity;  // -100..100
    };

    CIntensityProcess();
    ~CIntensityProcess() override;

    using CEffectProcess::ProcessNavs;

    // Keeps the preview flag: previews are rendered as every other run.
    void ClearStatus() override;
    void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) override;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    void ProcessNavs(const CProcessData& data) override;

    // Reads (write 0) the settings record from exactly kRecordBytes bytes, by the record's rules,
    // or writes (write 1) it into at least that many; 0 when the buffer does not fit.
    unsigned char ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write);

    // The byte map of an intensity: the S curve's table for 0..100, the linear map below 0.
    static void BuildCurve(long intensity, unsigned char table[256]);

    const SParams& Params() const { return params; }

private:
    SParams params;
    long bpp;
    long rows;       // rows still to do
    long firstRows;  // the counter's start
    unsigned char table[256];
};
