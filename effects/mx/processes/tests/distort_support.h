// Shared pieces of the distorting effects' tests: pictures in the host layouts (1-byte grey,
// 3-byte RGB, 4-byte inverted CMYK) and in images, runs of a process over a whole area, in tiles
// as a host delivers them, in time slices under a scripted clock and as a preview, progress and
// abort recorders, and the golden hash of a result.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/CMemBlock.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CImage.h"
#include "imaging/CNavProcess.h"

namespace nxt {

typedef unsigned char u8;

// The value of a four-character code, as a long command.
long F(const char (&s)[5]);
// The same of a four-character text.
long Code(const char* s);

// The spool environment of the test program's images.
CSpoolEnv* Env();

// Pixels of one layout: w x h pixels of bpp bytes, rows packed.
struct Pixels {
    long w = 0, h = 0, bpp = 0;
    std::vector<u8> bytes;
    Pixels() {}
    Pixels(long w_, long h_, long bpp_, u8 fill = 0)
        : w(w_), h(h_), bpp(bpp_), bytes(static_cast<size_t>(w_ * h_ * bpp_), fill) {}
    u8* At(long x, long y) { return bytes.data() + (y * w + x) * bpp; }
    const u8* At(long x, long y) const { return bytes.data() + (y * w + x) * bpp; }
    bool operator==(const Pixels& o) const { return w == o.w && h == o.h && bpp == o.bpp && bytes == o.bytes; }
    bool operator!=(const Pixels& o) const { return !(*this == o); }
};

// A photo-like picture (sky, sun, textured hills) in the layout of bpp bytes: 1 grey, 3 red,
// green, blue, 4 inverted CMYK; 4 with image = true gives a CImage's blue, green, red, alpha.
Pixels Photo(long w, long h, long bpp, bool image = false);
// Each pixel names its place: bytes x, y (low 8 bits), then 77 for any further bytes.
Pixels Coordinates(long w, long h, long bpp);
// The picture turned half round (x, y) -> (w - 1 - x, h - 1 - y).
Pixels Rotated(const Pixels& p);
// The first position where a and b differ, as text ("" when they agree).
std::string FirstDifference(const Pixels& a, const Pixels& b);

// A host buffer: a block holding a rectangle of a picture and a navigator over it.
class HostBuffer {
public:
    HostBuffer(const Pixels& from, const CiRect& rect);
    explicit HostBuffer(const Pixels& from);
    CMemBlock::CNavigator* Nav() { return nav.get(); }
    Pixels Get() const;
    void PutInto(Pixels& to, const CiRect& rect) const;

private:
    long w, h, bpp;
    std::unique_ptr<CMemBlock> block;
    std::unique_ptr<CMemBlock::CNavigator> nav;
};

// Runs a process over the whole picture as one host area (tile = area = the picture), calling it
// again while it is dirty. The number of calls goes to *calls.
Pixels RunWhole(CNavProcess& p, const Pixels& src, int* calls = nullptr);
// Runs it as a host delivers areas: the process's tile walk; each tile's input is its read area
// of the source, its output the tile of the result so far.
Pixels RunTiled(CNavProcess& p, const Pixels& src, int* tiles = nullptr);
// Runs it as a preview on images: source and destination CImages of the picture (4 bytes, blue,
// green, red, alpha); the destination starts as `start` (the source when empty).
Pixels RunPreview(CNavProcess& p, const Pixels& src, const Pixels& start = Pixels());

// Images' pixels as Pixels (4 bytes each) and back.
Pixels ImagePixels(CImage& im);
void PutImage(CImage& im, const Pixels& p);

// A scripted clock for the render periods: every reading is msPerReading after the one before.
class ScriptedClock {
public:
    explicit ScriptedClock(unsigned long msPerReading);
    ~ScriptedClock();
};

// Records the progress calls and answers abort after a number of polls (-1: never).
struct Recorder {
    static std::vector<std::pair<long, long>> progress;
    static int polls;
    static int abortAfter;
    static void Reset(int abortAfterPolls = -1);
    static void Progress(long done, long total);
    static unsigned char Abort();
    static void Attach(CNavProcess& p);
};

// 64-bit FNV-1a of the bytes.
std::uint64_t Fnv(const Pixels& p);
// Writes the picture as PPM (grey as P5) into NX_GOLDEN_DIR when that names a folder; bgr for
// an image's blue, green, red order.
void Dump(const std::string& name, const Pixels& p, bool bgr = false);

}  // namespace nxt
