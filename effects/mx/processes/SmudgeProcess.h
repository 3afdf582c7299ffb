// CSmudgeProcess: the image process of "Smudge Drevo" ('drip'). It walks the image along parallel
// lines in one of eight compass directions. Smudge smears each line by averaging every sample with
// samples further along it at halving distances; Drip lets pixels that match a key colour within a
// per-channel threshold pull their successor towards themselves, and the first pixel after a run
// of matches starts a trail of the last matching colour that fades out over intensity pixels.
#pragma once

#include "foundation/VxDefs.h"
#include "EffectProcess.h"

class CSmudgeProcess : public CEffectProcess {
public:
    enum EMode : long { kSmudge = 0, kDrip = 1 };
    // Directions: 1 north, 2 north-east, 3 east, 4 south-east, 5 south, 6 south-west, 7 west,
    // 8 north-west.
    enum EDirection : long { kNorth = 1, kNorthEast, kEast, kSouthEast, kSouth, kSouthWest, kWest, kNorthWest };
    enum ESmudgeCommand : unsigned long {
        kSetNorth = vx::FourCC("N---"),
        kSetNorthEast = vx::FourCC("NE--"),
        kSetEast = vx::FourCC("E---"),
        kSetSouthEast = vx::FourCC("SE--"),
        kSetSouth = vx::FourCC("S---"),
        kSetSouthWest = vx::FourCC("SW--"),
        kSetWest = vx::FourCC("W---"),
        kSetNorthWest = vx::FourCC("NW--"),
        kDirectionDegrees = vx::FourCC("drct"),  // 0..359: the nearest compass direction
        kKeyColour = vx::FourCC("clr0"),         // three 16-bit channels
        kEffect = vx::FourCC("efct"),
        kForce = vx::FourCC("forc"),      // one threshold for every channel
        kThreshold = vx::FourCC("thrs"),  // three 16-bit channels
        kIntensity = vx::FourCC("inty"),  // value1 1..1000: intensity trunc(value1 / 10), 0..100
        kReset = vx::FourCC("rset")
    };

    struct SSmudgeParams {
        SNavUser head;
        long intensity;  // 0..100
        long direction;  // EDirection
        unsigned char key[4];        // blue, green, red, 0
        unsigned char threshold[4];  // blue, green, red, 0
        long mode;                   // EMode
    };

    // The settings record 'Drip': mix, apply, intensity, direction, the key colour's four bytes,
    // the threshold's four bytes, mode; little-endian.
    static constexpr unsigned long kRecordType = vx::FourCC("Drip");
    static constexpr unsigned long kRecordBytes = 28;

    CSmudgeProcess();
    ~CSmudgeProcess() override;

    using CEffectProcess::ProcessNavs;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    void ProcessNavs(const CProcessData& data) override;

    // Reads (write 0) the settings record from exactly kRecordBytes bytes (mix 0..255, an unknown
    // apply mode as 'norm', intensity 0..100, direction 1..8, mode 0..1) or writes (write 1) it
    // into at least that many; 0 when the buffer does not fit.
    unsigned char ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write);

    const SSmudgeParams& Params() const { return params; }

    // The direction a degree value of the dial names.
    static long DirectionOfDegrees(long degrees);
    // The opposite compass direction.
    static long Opposite(long direction) { return (direction + 3) % 8 + 1; }

    // The smear of one channel of one line: samples s[j] (16 bits, v x 257) averaged with
    // s[j + k] for k = intensity, halving (rounded up) down to 1. Lines shorter than k are left.
    static void SmearSamples(unsigned short* samples, long length, long intensity);

private:
    // Line geometry of the current walk.
    long LineCount(long direction) const;
    void LineStart(long direction, long index, long& x, long& y, long& length) const;
    void SetSmudgeSteps(long direction);
    void SmearLine(long intensity, long length, unsigned char* first, long bpp, std::ptrdiff_t step,
                   unsigned short* buffer);
    void DripLine(long intensity, long length, unsigned char* first);

    SSmudgeParams params;

    unsigned char walking;  // the walk has started (the source is in the destination)
    long bytesPerPixel;
    long bytesPerRow;
    long width, height;
    long line;  // next line of the walk
    std::ptrdiff_t step, backStep;
    unsigned char lo[4], hi[4], thr[4];  // the drip test of this walk
    unsigned char dripColour[4];
};
VX_LAYOUT32(CSmudgeProcess::SSmudgeParams, 28);
