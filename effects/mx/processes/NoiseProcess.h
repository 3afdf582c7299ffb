// CNoiseProcess: "Noise Drevo" ('nois'). Reproducible noise in three styles: Hue Protected adds
// one signed amount to every channel of a pixel, weighted towards the mid-tones; Grime Layer
// darkens pixels by random factors; Special Color lays random shades of a key colour over the
// image.
//
// Every random value follows from the seed and the pixel's place in the host image: each row's
// table of 256 random bytes, its start and its step from the seed and the row's number, each
// pixel's entry from its column. A preview, the tiles of a host run, a selection anywhere in the image and a
// second run therefore all show the same pattern at the same place. A preview is a crop of the
// host image: SetPreviewOrigin says where its top-left pixel lies.
#pragma once

#include "EffectProcess.h"

class CNoiseProcess : public CEffectProcess {
public:
    enum EType : long { kHueProtected = 0, kGrimeLayer = 1, kSpecialColor = 2 };
    enum ECommand : unsigned long {
        kIntensity = vx::FourCC("inty"),
        kType = vx::FourCC("type"),
        kKeyColor = vx::FourCC("clr0"),
        kReset = vx::FourCC("rset")
    };
    // The settings record: mix, apply mode, intensity, type (longs) and the key colour's four
    // bytes (blue, green, red, 0), little-endian.
    static constexpr unsigned long kRecordType = vx::FourCC("nois");
    static constexpr unsigned long kRecordBytes = 20;

    struct SParams {
        SNavUser head;
        long intensity;          // 0..100
        long type;               // EType; 3..5 render nothing
        unsigned char key[4];    // blue, green, red, 0
    };

    CNoiseProcess();
    ~CNoiseProcess() override;

    using CEffectProcess::ProcessNavs;

    void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) override;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    void ProcessNavs(const CProcessData& data) override;

    // Reads (write 0) the settings record from exactly kRecordBytes bytes, by the record's rules,
    // or writes (write 1) it into at least that many; 0 when the buffer does not fit.
    unsigned char ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write);

    // Where a preview's top-left pixel lies in the host image (kept until changed; used only while
    // the preview flag is set).
    void SetPreviewOrigin(const C2iVector& origin) { previewOrigin = origin; }

    const SParams& Params() const { return params; }
    unsigned long Seed() const { return seed; }
    long LastType() const { return lastType; }

    // The random values of an image row: its walk's start and step and its table of 256 bytes.
    static void RowValues(unsigned long seed, long imageRow, unsigned long& start, unsigned long& step,
                          unsigned char table[256]);

private:
    void BuildRamps();
    void Render(const CProcessData& data, long ox, long oy);

    SParams params;
    unsigned long seed;
    long lastType;
    long bpp;
    long changed;   // bytes of a pixel that change
    long rows;      // rows still to do
    long firstRow;  // the counter's start
    unsigned char ramp[3][256];  // Special Color's shades, in the pixel's byte order
    C2iVector previewOrigin;
};
