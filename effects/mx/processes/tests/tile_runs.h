// Runs of an effect process over host pictures the ways the plug-in drives it: the whole area in
// one call, tile by tile as a host delivers the buffers, or tile by tile in time slices under a
// scripted clock. Pictures are host buffers of 1 ('gry1'), 3 ('rgb3') or 4 (inverted 'cmyk')
// bytes a pixel, read and written through conversion navigators as the framework makes them.
#pragma once

#include "imaging/CNavProcess.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nxfxtest {

typedef unsigned char u8;

unsigned long F(const char (&s)[5]);

// A host picture: rows packed, top row first.
struct Picture {
    Picture() = default;
    Picture(long w, long h, long bytesPerPixel) : width(w), height(h), bpp(bytesPerPixel), bytes(size_t(w * h * bytesPerPixel)) {}
    long width = 0, height = 0, bpp = 0;
    std::vector<u8> bytes;
    u8* Row(long y) { return bytes.data() + size_t(y * width * bpp); }
    const u8* Row(long y) const { return bytes.data() + size_t(y * width * bpp); }
    u8& At(long x, long y, long b) { return Row(y)[x * bpp + b]; }
    u8 At(long x, long y, long b) const { return Row(y)[x * bpp + b]; }
    bool operator==(const Picture& o) const {
        return width == o.width && height == o.height && bpp == o.bpp && bytes == o.bytes;
    }
};

// A photo-like test picture: gradients, a few hard shapes and fine grain, different per channel.
Picture MakePicture(long w, long h, long bpp, unsigned seed = 1);
// The first byte that differs ("" when the pictures are the same).
std::string FirstDifference(const Picture& a, const Picture& b);
// The part of a picture inside r.
Picture Crop(const Picture& p, const CiRect& r);

struct RunStats {
    int tiles = 0;  // ProcessNavs records handed over
    int calls = 0;  // ProcessNavs calls
};

// The process walks its tiles over `area` (AdvanceProcessAreas); every tile gets fresh buffers as
// a host hands them over: the input with the original pixels of the read area, the output with
// the picture's current pixels of the tile, rows padded by a few bytes; ClearStatus, ProcessNavs
// (until the process is clean when sliced; one call, with no slice limit, when not), and the output
// goes back into the picture.
RunStats RunTiled(CNavProcess& p, Picture& picture, const CiRect& area, bool sliced);
// One call for the whole area: the input over the whole picture, the output over the area.
void RunWhole(CNavProcess& p, Picture& picture, const CiRect& area, bool preview);

// A clock for the render periods: every reading is `step` milliseconds after the one before, while
// the object lives.
class ScriptedClock {
public:
    explicit ScriptedClock(unsigned long stepMs);
    ~ScriptedClock();
    static unsigned long readings;
};

// The FourCC of a four-character text.
inline unsigned long FourCCOf(const char* s) {
    return static_cast<unsigned long>(static_cast<u8>(s[0])) << 24 | static_cast<unsigned long>(static_cast<u8>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<u8>(s[2])) << 8 | static_cast<u8>(s[3]);
}

// Sends a command with one value.
inline void Set(CNavProcess& p, const char* command, long value) {
    p.SetParameter(static_cast<long>(FourCCOf(command)), 0, value, 0, 0);
}

}  // namespace nxfxtest
