// What the Ornavel tests share: a host record that records progress and answers abort as told
// (made the module's current record), a smooth test picture, cells cut from pictures, and the
// tile of a type built the way the run builds it.
#ifndef FILTERS_TESTS_ORNAVEL_SUPPORT_H
#define FILTERS_TESTS_ORNAVEL_SUPPORT_H

#include <stdint.h>

#include <utility>
#include <vector>

#include "filters/symmetry.h"
#include "pluginapi/filter_api.h"

// Makes record the module's current record (null: none). Two builds of it: the driver's record
// in the module, a stand-in where the module's driver is not built.
void MakeRecordCurrent(FilterRecord* record);

// Makes the feather mask's outline fail to draw (the mask stays 0) while fail is set: true where
// the build can (the native one, whose outline is drawn without the engine), else false.
bool FailFeatherOutline(bool fail);

// A host record, current while the object lives: progressProc and abortProc are recorded.
struct RecordingHost {
    RecordingHost();
    ~RecordingHost();
    FilterRecord rec;
    std::vector<std::pair<int32_t, int32_t>> progress;
    int abortCalls = 0;
    int abortFrom = -1;  // abortProc answers true from this call on (0: the first); -1 never
};

// A picture of width x height pixels of bytes per pixel, rows top first, no padding.
struct Picture {
    int width = 0, height = 0, bytes = 0;
    std::vector<uint8_t> pixels;
    Picture() = default;
    Picture(int w, int h, int b) : width(w), height(h), bytes(b), pixels(size_t(w) * h * b, 0) {}
    uint8_t* At(int x, int y) { return pixels.data() + (size_t(y) * width + x) * bytes; }
    const uint8_t* At(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * bytes; }
    int Stride() const { return width * bytes; }
};

// A smooth picture: slow waves in every channel, a few levels per pixel at most.
Picture SmoothPicture(int width, int height, int bytes);
// Random bytes from a fixed seed.
Picture RandomPicture(int width, int height, int bytes, uint32_t seed);
// The part (x, y, width, height) of a picture, copied into a picture of its own (an exact buffer,
// so that reads beyond it stop a sanitized run). Parts beyond the picture are filled with fill.
Picture Crop(const Picture& from, int x, int y, int width, int height, int fill = 0);

// The run's setup sequence on a new pattern of type over a source of srcWidth x srcHeight, the
// cell from a selection (clamped first) and a feather percentage.
SymmetryPattern* SetUpPattern(int type, int srcWidth, int srcHeight, CellSelection sel, int featherPercent = 0);

// Builds the current pattern's tile from the source rectangle the pattern names (cut from the
// picture into an exact buffer), with the given kinds and progress mode; the tile starts filled
// with fill.
Picture BuildFrom(const Picture& source, int16_t kind, int16_t progressMode = kProgressNone, uint8_t fill = 0);

// The tile laid over an image as the renderer lays it: output pixel (x, y) shows tile pixel
// ((x - ox - k x shift) mod width, (y - oy) mod height), k the band of tile rows the pixel lies in,
// combined with the image's pixel by the blend mode at the opacity (one pixel at a time through
// the mode's routine; layout = the pictures' bytes, order the channel-order flag).
Picture LayTile(const Picture& image, const Picture& tile, int mode, int opacity, int ox, int oy, int shift,
                int order = 0);

#endif
