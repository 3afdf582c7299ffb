/*
 * Test helpers for the tiling filter. A host record reaches its progress and abort callbacks
 * through one file-level pointer to the live RecordingHost, so only one host should be live at a
 * time: constructing a second overwrites the pointer, and the first one's destructor clears it.
 * There are generators for smooth and pseudo-random pictures, and cropping into exact buffers.
 * Pattern setup and tile building run in a fixed sequence. LayTile replays the renderer's tiling
 * one pixel at a time through the blend routines.
 */
#include "ornavel_support.h"

#include <string.h>

#include <cmath>

#include "filters/tileblend.h"

namespace {

// The callbacks get no context argument, so they find the host here; while it is null, Progress
// records nothing and Abort answers false.
RecordingHost* g_host = nullptr;

void Progress(int32 done, int32 total) {
    if (g_host) g_host->progress.emplace_back(done, total);
}

Boolean Abort() {
    if (!g_host) return false;
    // Every call is counted, even those answering false: with abortFrom 2, calls 0 and 1 answer
    // false and call 2 answers true.
    const int call = g_host->abortCalls++;
    return g_host->abortFrom >= 0 && call >= g_host->abortFrom;
}

}  // namespace

RecordingHost::RecordingHost() {
    // Every field not set below is zero, so the record's other callbacks are null.
    memset(&rec, 0, sizeof rec);
    rec.progressProc = Progress;
    rec.abortProc = Abort;
    g_host = this;
    MakeRecordCurrent(&rec);
}

RecordingHost::~RecordingHost() {
    MakeRecordCurrent(nullptr);
    g_host = nullptr;
}

Picture SmoothPicture(int width, int height, int bytes) {
    Picture p(width, height, bytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < bytes; ++k) {
                // The three 60-weighted terms keep v within 127.5 ± 120 (7.5 to 247.5), so the
                // rounded value always fits a byte; the k offsets give each channel its own waves.
                const double v = 127.5 + 60 * std::sin((x + 17 * k) / 19.0) * std::cos((y - 11 * k) / 23.0) +
                                 60 * std::sin((x + 2 * y + 40 * k) / 41.0);
                p.At(x, y)[k] = uint8_t(std::lround(v));
            }
    return p;
}

Picture RandomPicture(int width, int height, int bytes, uint32_t seed) {
    Picture p(width, height, bytes);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& v : p.pixels) {
        // This is a linear congruential step; the top byte is kept because the low bits of such a
        // generator repeat with short periods.
        state = state * 1664525u + 1013904223u;
        v = uint8_t(state >> 24);
    }
    return p;
}

Picture Crop(const Picture& from, int x, int y, int width, int height, int fill) {
    Picture out(width, height, from.bytes);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int fx = x + c, fy = y + r;
            // For example, x = -2 fills the first two output columns with fill in every byte, then
            // copies the source's columns from 0 on.
            if (fx >= 0 && fy >= 0 && fx < from.width && fy < from.height) memcpy(out.At(c, r), from.At(fx, fy), from.bytes);
            else memset(out.At(c, r), fill, from.bytes);
        }
    return out;
}

SymmetryPattern* SetUpPattern(int type, int srcWidth, int srcHeight, CellSelection sel, int featherPercent) {
    SymmetryCreate(int16_t(type));
    SymmetryPattern* p = SymmetryCurrent();
    if (!p) return nullptr;
    p->srcWidth = srcWidth;
    p->srcHeight = srcHeight;
    p->ClampSelection(&sel);
    p->SetCellFromSelection(&sel);
    p->BeginSetup();
    p->ComputeTileSize();
    p->ComputeCellExtent();
    p->ComputeRowShift();
    p->SetFeatherPercent(featherPercent);
    p->ClearMargins();
    p->ComputeCellBounds();
    p->ComputeFeatherMargins();
    p->ComputeFeatherBounds();
    return p;
}

Picture BuildFrom(const Picture& source, int16_t kind, int16_t progressMode, uint8_t fill) {
    SymmetryPattern* p = SymmetryCurrent();
    ShortRect r;
    p->GetSourceRect(&r);
    // The source rectangle may reach past the picture; those pixels come out as 0, Crop's default
    // fill.
    const Picture area = Crop(source, r.left, r.top, r.right - r.left, r.bottom - r.top);
    Picture tile(p->tileWidth, p->tileHeight, PixelKindBytes(kind));
    memset(tile.pixels.data(), fill, tile.pixels.size());
    p->BuildTile(area.pixels.data(), area.Stride(), kind, progressMode, tile.pixels.data(), tile.Stride(), kind);
    return tile;
}

Picture LayTile(const Picture& image, const Picture& tile, int mode, int opacity, int ox, int oy, int shift,
                int order) {
    Picture out = image;
    const int16_t layout = int16_t(image.bytes);
    // This gives a result in 0..m-1 even for negative v: mod(-1, 4) = 3.
    auto mod = [](long long v, long long m) { return int((v % m + m) % m); };
    for (int y = 0; y < image.height; ++y) {
        const long long dy = y - oy;
        // This is floor division: dy = -1 with tile height 4 gives k = -1, so rows above oy shift
        // the other way.
        const long long k = dy >= 0 ? dy / tile.height : -((-dy + tile.height - 1) / tile.height);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* t = tile.At(mod(x - ox - k * shift, tile.width), mod(dy, tile.height));
            uint8_t* d = out.At(x, y);
            if (mode < 1 || mode > 9) continue;
            if (opacity == 100)
                TileBlendOpaqueRoutine(mode)(t, 1, tile.bytes, 0, 0, layout, 1, layout, d, image.At(x, y), 0, 0,
                                             tile.bytes, order);
            else
                TileBlendWeightedRoutine(mode)(t, 1, tile.bytes, 0, 0, layout, 1, layout, d, image.At(x, y),
                                               TileBlendWeight(mode, opacity), 0, 0, tile.bytes, order);
        }
    }
    return out;
}
