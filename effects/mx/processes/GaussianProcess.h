// CGaussianProcess: "Gaussian Drevo" ('gaus'). A separable blur, rows first and then columns, each
// direction built from [1 2 1] / 4 averages at doubling distances and one weighted pass that
// reaches the exact radius. Weave and Block combine the row-blurred image with a column blur of the
// source by maximum or minimum; Diamond spreads bright values with a linear fall-off.
//
// A host run walks the area twice: row bands of 32 rows, then column bands of 32 columns, each
// tile a call of its own (ClearStatus, ProcessNavs, AdvanceProcessAreas). A preview does both
// passes in one call.
#pragma once

#include "EffectProcess.h"

class CGaussianProcess : public CEffectProcess {
public:
    enum EMode : long { kBlur = 0, kWeave = 1, kBlock = 2, kDiamond = 3 };
    enum ECommand : unsigned long {
        kIntensity = vx::FourCC("inty"),
        kEffect = vx::FourCC("efct"),
        kReset = vx::FourCC("rset")
    };
    // The settings record: mix, apply mode, intensity, mode (little-endian longs).
    static constexpr unsigned long kRecordType = vx::FourCC("Gssn");
    static constexpr unsigned long kRecordBytes = 16;
    // Radius limits of the intensity (pixels).
    static constexpr long kMinIntensity = 0, kMaxIntensity = 100;

    struct SParams {
        SNavUser head;
        long intensity;  // blur radius in pixels
        long mode;       // EMode
    };

    CGaussianProcess();
    ~CGaussianProcess() override;

    using CNavProcess::AdvanceProcessAreas;
    using CEffectProcess::ProcessNavs;

    void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) override;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    void ProcessNavs(const CProcessData& data) override;
    // Row bands over the whole area, then column bands; 0 when both walks are done.
    unsigned char AdvanceProcessAreas(CProcessData& data, unsigned char mark) override;

    // Reads (write 0) the settings record from exactly kRecordBytes bytes, by the record's rules,
    // or writes (write 1) it into at least that many; 0 when the buffer does not fit.
    unsigned char ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write);

    const SParams& Params() const { return params; }
    long Pass() const { return pass; }

    // The glow's fall-off per pixel, in 256ths of a level, for an intensity (never below 0).
    static long DiamondFalloff(long intensity);

private:
    bool EnsureBuffer(unsigned long bytes);
    void Blur(const CProcessData& data);
    // Whether the row pass of this call writes every row that the set-up copies from the source.
    bool RowsWriteAll(const CProcessData& data, long ox, long oy) const;
    void Glow(const CProcessData& data);

    SParams params;
    long pass;                 // 1 rows, 2 columns
    unsigned char secondPass;  // the walk is on the column bands
    long lines;                // rows or columns still to do
    long bpp;
    float radiusScale;
    long falloff;              // Diamond's per-pixel fall-off
    unsigned char* buffer;     // line buffers (system memory)
    unsigned long bufferBytes;
};
