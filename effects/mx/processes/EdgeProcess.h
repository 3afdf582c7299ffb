// CEdgeProcess: "Edge Drevo" ('edge'). Every pixel becomes an edge strength from its 3 x 3
// neighbourhood: Normal and Soft from absolute differences, Directional by a compass kernel turned
// to any angle. A negative intensity inverts the output.
//
// Tiles are bands of 32 rows read with one pixel of overlap on every side (clipped to the image),
// so each destination pixel sees its whole neighbourhood in the source.
#pragma once

#include "EffectProcess.h"

class CEdgeProcess : public CEffectProcess {
public:
    enum EMode : long { kNormal = 0, kSoft = 1, kDirectional = 2 };
    enum ECommand : unsigned long {
        kIntensity = vx::FourCC("inty"),
        kEffect = vx::FourCC("efct"),
        kDirection = vx::FourCC("drct"),
        kRotation = vx::FourCC("rota"),
        kReset = vx::FourCC("rset")
    };
    // The settings record: mix, apply mode, intensity, mode, direction (little-endian longs).
    static constexpr unsigned long kRecordType = vx::FourCC("FnEd");
    static constexpr unsigned long kRecordBytes = 20;

    struct SParams {
        SNavUser head;
        long intensity;  // -100..100; negative inverts
        long mode;       // EMode; 3 and 4 are Normal without its scale
        long direction;  // degrees 0..360
    };

    CEdgeProcess();
    ~CEdgeProcess() override;

    using CEffectProcess::ProcessNavs;

    void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) override;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    void ProcessNavs(const CProcessData& data) override;

    // Reads (write 0) the settings record from exactly kRecordBytes bytes, by the record's rules,
    // or writes (write 1) it into at least that many; 0 when the buffer does not fit.
    unsigned char ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write);

    // The compass kernel [u u u; u -2u u; -u -u -u] turned clockwise by direction degrees: whole
    // steps of 45 degrees turn the ring of outer weights, the rest blends each weight with its
    // anticlockwise neighbour. kernel is row by row (top left first); the answer is the divisor,
    // the sum of the weights raised to 256.
    static long RotateCompassKernel(long u, long direction, long kernel[9]);

    const SParams& Params() const { return params; }

private:
    void Gradient(const CProcessData& data, long ox, long oy);
    void Directional(const CProcessData& data, long ox, long oy);
    // Every byte of the rows from the counter up to the top, through run; a slice ends after a row.
    template <class Run>
    void Rows(const CProcessData& data, long ox, long oy, const Run& run);

    SParams params;
    long bpp;
    long row;  // the destination row being done
};
