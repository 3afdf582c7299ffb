// Fill renderers: the dispatch by fill type, uniform, texture and callback fills, the mask
// context, fills through masks, and the fountain machinery every fountain shape shares (edge
// pad, colour ramp, set-up and the row operation).
#include "fillrender.h"

#include "context.h"
#include "convert.h"
#include "fill.h"
#include "fountain.h"
#include "geometry.h"
#include "kernelselect.h"
#include "merge.h"
#include "palette.h"
#include "qheap.h"
#include "render.h"
#include "runmask.h"
#include "tiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

GfxRect AreaOf(int x, int y, int w, int h)
{
    // Clamps a 64-bit edge into the int32 range, so large widths or heights still give a
    // rectangle.
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
    };
    // Stored as left, top, right, bottom: x 10 with w 5 gives a right edge of 14.
    GfxRect r = {x, clamp(static_cast<int64_t>(y) + h - 1), clamp(static_cast<int64_t>(x) + w - 1), y};
    return r;
}

// Context state an operation changes for a nested step and gives back on every way out.
class ContextOverride {
public:
    // Saves the context's opacity and merge mode and sets new ones, and the destructor puts the
    // saved values back on every exit from the scope; a null context leaves everything alone.
    ContextOverride(GfxContext* gc, int opacity, int mode) : gc_(gc)
    {
        if (!gc_) return;
        opacity_ = gc_->opacity;
        mode_ = gc_->mergeMode;
        gc_->opacity = static_cast<uint8_t>(opacity);
        gc_->mergeMode = mode;
    }
    ~ContextOverride()
    {
        if (!gc_) return;
        gc_->opacity = opacity_;
        gc_->mergeMode = mode_;
    }
    // Copying is deleted so that the saved values are restored exactly once.
    ContextOverride(const ContextOverride&) = delete;
    ContextOverride& operator=(const ContextOverride&) = delete;

private:
    GfxContext* gc_;
    uint8_t opacity_ = 255;
    int32_t mode_ = 0;
};

int ModelBytes(int model)
{
    // Bytes per pixel of a ramp model: CMYK 4, grey 1, any other model 3.
    switch (model) {
    case COLOR_MODEL_CMYK255: return 4;
    case COLOR_MODEL_GRAY255: return 1;
    default: return 3;
    }
}

/* ---- colour ramp ------------------------------------------------------------------------- */

struct RampStop {
    // Position in the style's stop units; colour channels as doubles, with unused channels held at
    // 0.
    double position;
    double colour[4];
};

// The stops of a style in the ramp model, with the midpoint stop inserted.
int CollectStops(const FillStyle* style, int model, GfxPalette* palette, RampStop* out)
{
    // Each stop is converted to the ramp model, palette-index stops through the palette first. The
    // result holds one entry more than count at most, so the caller's array has FILL_MAX_STOPS + 1
    // entries.
    const int count = static_cast<int>(style->stopCount);
    const int bytes = ModelBytes(model);
    uint8_t colours[FILL_MAX_STOPS][4];
    for (int i = 0; i < count; ++i) {
        ColorSpec in = style->stops[i];
        if (in.model == COLOR_MODEL_INDEX && palette) {
            ColorSpec rgb;
            PaletteColorToRGB(&rgb, palette, &in);
            in = rgb;
        }
        ColorSpec c;
        ColorConvert(&c, model, &in);
        std::memcpy(colours[i], c.c, 4);
    }
    int n = 0;
    int midpointAfter = -1;
    // Any midpoint above 100 is treated as 100.
    uint32_t midpoint = style->midpoint > 100 ? 100 : style->midpoint;
    // A midpoint other than 50 adds one stop, after the first pair of neighbouring stops whose
    // colours differ, and only for styles of 2 to 4 stops.
    if (midpoint != 50 && count >= 2 && count <= 4) {
        for (int i = 0; i + 1 < count; ++i)
            if (std::memcmp(colours[i], colours[i + 1], static_cast<size_t>(bytes)) != 0) {
                midpointAfter = i;
                break;
            }
    }
    for (int i = 0; i < count; ++i) {
        RampStop& s = out[n++];
        s.position = style->stopPositions[i];
        for (int b = 0; b < 4; ++b) s.colour[b] = b < bytes ? colours[i][b] : 0;
        if (i == midpointAfter) {
            // The half-way colour of the pair, where the midpoint puts it.
            const int64_t p = style->stopPositions[i], q = style->stopPositions[i + 1];
            RampStop& m = out[n++];
            // Between p 0 and q 1000 a midpoint of 25 puts the stop at 250; its colour is the
            // pair's truncated average, so 0 and 255 give 127.
            m.position = static_cast<double>(p + (q - p) * static_cast<int64_t>(midpoint) / 100);
            for (int b = 0; b < 4; ++b) m.colour[b] = b < bytes ? ((colours[i][b] + colours[i + 1][b]) >> 1) : 0;
        }
    }
    return n;
}

// Step colours of a stop list: T(0) the first stop, T(steps - 1) the last, every inner step the
// mean of the piecewise-linear gradient over its interval.  Before the first stop's position the
// gradient holds the first colour; a segment of length 0 is a jump and adds nothing.
class StepColours {
public:
    StepColours(const RampStop* stops, int count, int steps) : stops_(stops), count_(count), steps_(steps)
    {
        // Width of one step on the position axis: a last stop at 1000 over 5 steps gives 250, and
        // step k is centred at k * unit_.
        unit_ = steps > 1 ? stops[count - 1].position / (steps - 1) : 0.0;
    }

    void At(int64_t k, uint8_t* out)
    {
        const RampStop& first = stops_[0];
        const RampStop& last = stops_[count_ - 1];
        // The first and last steps take the end colours as they are, without averaging; a single
        // stop or a zero unit does the same.
        if (k <= 0 || count_ == 1) return Put(first.colour, out);
        if (k >= steps_ - 1 || unit_ <= 0.0) return Put(last.colour, out);
        // Step 1 with unit 250 averages the interval 125 to 375. Because k stays below steps - 1,
        // hi never passes the last stop's position.
        const double lo = (static_cast<double>(k) - 0.5) * unit_, hi = (static_cast<double>(k) + 0.5) * unit_;
        double sum[4] = {0, 0, 0, 0};
        if (lo < first.position) {
            const double span = std::min(hi, first.position) - lo;
            for (int b = 0; b < 4; ++b) sum[b] += span * first.colour[b];
        }
        // The first segment whose end reaches lo; lo only grows from call to call.
        while (segment_ + 1 < count_ - 1 && stops_[segment_ + 1].position < lo) ++segment_;
        for (int q = segment_; q + 1 < count_; ++q) {
            const RampStop& a = stops_[q];
            const RampStop& z = stops_[q + 1];
            const double length = z.position - a.position;
            if (length > 0 && z.position >= lo) {
                const double s = std::max(0.0, lo - a.position);
                const double r = std::min(hi, z.position) - a.position;
                if (r > s)
                    for (int b = 0; b < 4; ++b)
                        sum[b] += (r - s) / 2 * (2 * a.colour[b] + (z.colour[b] - a.colour[b]) * (r + s) / length);
            }
            if (z.position >= hi) break;
        }
        for (int b = 0; b < 4; ++b) {
            // A hair above the quotient, so that rounding noise never turns 255 into 254.
            const double v = std::floor(sum[b] / unit_ + 1e-9);
            out[b] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }

private:
    static void Put(const double* c, uint8_t* out)
    {
        // Truncates each channel to a byte, with no rounding.
        for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(c[b]);
    }
    const RampStop* stops_;
    int count_;
    int steps_;
    double unit_;
    int segment_ = 0;
};

bool IsWidened(const FountainState* s)
{
    // Only linear and radial fountains get the widened ramp of FountainBuildRamp.
    return s->type == FILL_LINEAR || s->type == FILL_RADIAL;
}

/* ---- ramp models and kernels by target type ------------------------------------------------ */

struct RampChoice {
    // The ramp's model and pixel size, the kernel type and depth that merge it, and the converters
    // to and from the target; the converters are null when the kernels work on the target's own
    // pixels.
    int model, bytes;
    int kernelType, kernelBits;
    FormatRowConverter before, after;
};

const ImageKernel* KernelsFor(int type, int bits, int mode)
{
    return SelectImageMergeKernels(type, bits, mode);
}

bool ChooseKernels(FountainState* s, const RampChoice& c, int mode, int opacity)
{
    // Three variants are taken as in fill.cpp: the Constant ones when opacity is below 255. Any
    // missing variant fails the choice.
    const ImageKernel* row = KernelsFor(c.kernelType, c.kernelBits, mode);
    if (!row) return false;
    const bool constant = opacity != 255;
    s->kernelPlain = row[constant ? WeightConstant : WeightNone];
    s->kernelOneRow = row[constant ? WeightConstantRow : WeightRow];
    s->kernelTwoRows = row[constant ? WeightConstantTwoRows : WeightTwoRows];
    return s->kernelPlain && s->kernelOneRow && s->kernelTwoRows;
}

bool ChooseRamp(FountainState* s, int mode, int opacity)
{
    const GfxImage* im = s->target;
    const RampChoice bgr = {COLOR_MODEL_RGB255, 3, IMAGE_RGB, 24, nullptr, nullptr};
    RampChoice c{};
    RampChoice fallback{};
    bool hasFallback = false;
    switch (im->type) {
    case IMAGE_RGB: c = bgr; break;
    case IMAGE_PALETTE:
        // Palette targets are shaded in RGB and converted to index pixels; this needs 8-bit pixels
        // and a palette.
        if (im->bitsPerPixel != 8 || !im->palette) return false;
        c = {COLOR_MODEL_RGB255, 3, IMAGE_RGB, 24, FormatIndexToBgr, FormatBgrToIndex};
        break;
    case IMAGE_CMYK:
        c = {COLOR_MODEL_CMYK255, 4, IMAGE_CMYK, 32, nullptr, nullptr};
        fallback = {COLOR_MODEL_RGB255, 3, IMAGE_RGB, 24, FormatCmykToBgr, FormatBgrToCmyk};
        hasFallback = true;
        break;
    case IMAGE_LAB:
        c = {COLOR_MODEL_LAB255, 3, IMAGE_LAB, 24, nullptr, nullptr};
        fallback = {COLOR_MODEL_RGB255, 3, IMAGE_RGB, 24, FormatLabToBgr, FormatBgrToLab};
        hasFallback = true;
        break;
    case IMAGE_GREY:
    case IMAGE_MASK: c = {COLOR_MODEL_GRAY255, 1, IMAGE_GREY, 8, nullptr, nullptr}; break;
    case IMAGE_BITS: c = {COLOR_MODEL_GRAY255, 1, IMAGE_GREY, 8, FormatBitsToGrey, FormatGreyToBits}; break;
    default: return false;
    }
    // CMYK and LAB try their own kernels first and fall back to shading in RGB with conversions
    // when those lack the mode.
    if (!ChooseKernels(s, c, mode, opacity)) {
        if (!hasFallback) return false;
        c = fallback;
        if (!ChooseKernels(s, c, mode, opacity)) return false;
    }
    s->rampModel = c.model;
    s->rampBytes = c.bytes;
    s->workBytes = c.bytes;
    s->before = c.before;
    s->after = c.after;
    // A choice with converters marks the state as converted, which sends FountainSpanOp through
    // convertRow and turns off direct writing in FountainSetup.
    s->converted = c.after ? 1 : 0;
    s->op = MergeOpRecord{0, nullptr, 0, nullptr, c.bytes, c.bytes};
    return true;
}

/* ---- the row operation ------------------------------------------------------------------- */

template <int Bytes>
void LookUp(const uint8_t* ramp, const uint16_t* index, int count, uint8_t* out)
{
    // Ramp entries are 4 bytes apart whatever the model; only the first Bytes bytes of each are
    // copied, and out advances by Bytes. Each index must lie inside the ramp.
    for (int i = 0; i < count; ++i, out += Bytes) {
        const uint8_t* e = ramp + 4 * static_cast<size_t>(index[i]);
        if (Bytes == 4) {
            std::memcpy(out, e, 4);
        } else {
            for (int b = 0; b < Bytes; ++b) out[b] = e[b];
        }
    }
}

int FountainBegin(void* state, const GfxRect*)
{
    auto* s = static_cast<FountainState*>(state);
    // Reset per region, so that the first span locks the tile and calls the row-start hook again.
    s->locked = 0;
    s->rowStarted = 0;
    return 1;
}

// Nothing to do: FountainSpanOp works out each span's address from y.
void FountainNextRow(void*) {}

int FountainSpanOp(void* state, int x, int y, int count, WeightRecord* weights)
{
    auto* s = static_cast<FountainState*>(state);
    ImageTile* t = s->tile;
    if (!s->locked) {
        // The tile is locked for writing at the first span of a region and FountainEnd unlocks it;
        // the shape's tileStart hook runs only after the lock.
        if (!TileLockWrite(t)) return 0;
        s->locked = 1;
        if (s->tileStart) s->tileStart(s);
    }
    const int bits = s->target->bitsPerPixel;
    const int64_t bit = static_cast<int64_t>(x - t->bounds.left) * bits;
    // Rows lie rowBytes apart from the tile's bottom edge; for pixels under 8 bits the remainder
    // of the bit distance is the offset in the first byte.
    uint8_t* dst = t->data + static_cast<intptr_t>(y - t->bounds.bottom) * t->rowBytes + bit / 8;
    const int bitOffset = static_cast<int>(bit % 8);
    // A direct fill shades straight into the tile; any other fill shades into colourRow and merges
    // it afterwards.
    s->colourOut = s->direct ? dst : s->colourRow;
    FountainShadeSpan(s, x, y, count);
    // In index mode the shape writes ramp indices into indexRow and the lookup turns them into
    // colours.
    if (s->indexMode) {
        switch (s->rampBytes) {
        case 1: LookUp<1>(s->ramp, s->indexRow, count, s->colourOut); break;
        case 4: LookUp<4>(s->ramp, s->indexRow, count, s->colourOut); break;
        default: LookUp<3>(s->ramp, s->indexRow, count, s->colourOut); break;
        }
    }
    if (s->direct) return 1;
    const bool weightRows = weights && weights->rowA;
    ImageKernel k = !weightRows ? s->kernelPlain : (weights->rowB ? s->kernelTwoRows : s->kernelOneRow);
    if (!s->converted) {
        k(&s->op, count, dst, s->colourRow, weights);
        return 1;
    }
    // Both converter sides use the span's bit offset and the target's palette.
    FormatRowState st = {bitOffset, s->target->palette, bitOffset, s->target->palette};
    // The merge would only copy, so the converted colours are written without reading the old
    // pixels.
    if (s->plainCopy && !weightRows) {
        // Every pixel of the span is replaced: no need to read the old ones.
        s->after(&st, count, dst, s->colourRow);
        return 1;
    }
    // The old pixels are read into convertRow, merged with the shaded colours there, and written
    // back.
    s->before(&st, count, s->convertRow, dst);
    k(&s->op, count, s->convertRow, s->colourRow, weights);
    s->after(&st, count, dst, s->convertRow);
    return 1;
}

void FountainEnd(void* state)
{
    auto* s = static_cast<FountainState*>(state);
    if (s->locked) TileUnlock(s->tile);
    s->locked = 0;
}

// Fills through masks: the fill style painted over the whole temporary image at full opacity in
// the normal mode, then the masks attached and the image merged onto the destination, so that
// the context's opacity and mode apply once, against the destination's pixels.  The masks are
// detached again before the caller frees the temporary image.
int FillAndMerge(GfxContext* gc, GfxImage* dst, GfxImage* temp, const GfxPoint* at, const GfxRect* area,
                 RunMask* runMask, GfxImage* maskImage)
{
    GfxRect tempArea, dstArea;
    const int64_t w = static_cast<int64_t>(area->right) - area->left + 1, h = static_cast<int64_t>(area->top) - area->bottom + 1;
    // The size must fit an int for ClipCopyRects; an area with nothing on the destination fails.
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return 0;
    if (!ClipCopyRects(&dst->bounds, at->x, at->y, static_cast<int>(w), static_cast<int>(h), &temp->bounds, 0, 0,
                       &tempArea, &dstArea))
        return 0;
    {
        // The override ends before the merge, so MergeImage uses the caller's opacity and mode.
        ContextOverride plain(gc, 255, MergeNormal);
        if (!FillImage(gc, temp)) return 0;
    }
    const GfxRect place = temp->bounds;
    if (runMask) ImageSetRunMask(temp, runMask);
    if (maskImage) ImageSetMask(nullptr, nullptr, temp, maskImage, &place);
    // The caller's mode with the source masks switched on, so the masks just attached to temp take
    // effect.
    const uint32_t flags = (static_cast<uint32_t>(GcGetMergeMode(gc)) & MERGE_MODE_MASK) | MERGE_USE_SRC_RUNMASK |
                           MERGE_USE_SRC_MASK;
    const int result = MergeImage(gc, dst, dstArea.left, dstArea.bottom, dstArea.right - dstArea.left + 1,
                                  dstArea.top - dstArea.bottom + 1, nullptr, temp, tempArea.left, tempArea.bottom,
                                  tempArea.right - tempArea.left + 1, tempArea.top - tempArea.bottom + 1, nullptr,
                                  flags);
    ImageSetRunMask(temp, nullptr);
    ImageSetMask(nullptr, nullptr, temp, nullptr, nullptr);
    return result;
}

}  // namespace

extern "C" {

/* ---- fountain set-up, ramp and finish ------------------------------------------------------ */

int FountainNormaliseAngle(int32_t angle)
{
    // Maps any angle into 0 to 359: -1 gives 359 - 360 % 360 = 359, and -360 gives 359 - 719 % 360
    // = 0.
    if (angle < 0) return static_cast<int>(359 - ((359 - static_cast<int64_t>(angle)) % 360));
    return angle % 360;
}

int FountainCentre(int origin, int size, int offset)
{
    // The offset is held to -100..100. The centre lies size * (offset + 50) / 100 from the origin,
    // so -50 gives the origin and 0 the middle (100 of 200). An offset of 50 gives the last pixel,
    // size - 1, in place of size.
    offset = std::max(-100, std::min(100, offset));
    int64_t c = offset == 50 ? static_cast<int64_t>(size) - 1 : static_cast<int64_t>(size) * (offset + 50) / 100;
    // The centre goes at most half the size past the last pixel: size 200 at offset 100 gives 300,
    // cut to 299.
    const int64_t most = static_cast<int64_t>(size) - 1 + size / 2;
    if (c > most) c = most;
    c += origin;
    return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, c)));
}

FillStyle* FillStylePadded(const FillStyle* style)
{
    // No pad, a pad of 50 or more, too many stops to add two, or no stops at all gives null, and
    // the style is used unpadded.
    if (!style || style->edgePad == 0 || style->edgePad >= 50 || style->stopCount > FILL_MAX_STOPS - 2 ||
        style->stopCount < 1)
        return nullptr;
    const uint32_t count = style->stopCount;
    const int64_t b = style->stopPositions[0], c = style->stopPositions[count - 1];
    if (c <= b) return nullptr;
    const bool linear = style->type == FILL_LINEAR;
    const int64_t pad = style->edgePad;
    // The pad length is pad * (c - b) / (2 * (50 - pad)): pad 10 with stops from 0 to 1000 gives
    // 20000 / 160 = 125.
    int64_t e = pad * (c - b) * 2 / ((50 - pad) * 4);
    // The pad is at most 65535 - 2c (linear) or 65535 - c, and never negative.
    const int64_t most = linear ? 65535 - 2 * c : 65535 - c;
    if (e > most) e = most;
    if (e < 0) e = 0;
    auto* copy = static_cast<FillStyle*>(QHeapAlloc(sizeof(FillStyle), 0));
    if (!copy) return nullptr;
    *copy = *style;
    copy->stops[0] = style->stops[0];
    copy->stopPositions[0] = 0;
    // The copy starts with the first colour at 0 and moves every stop along by e, so the first
    // colour fills the pad before the gradient.
    for (uint32_t i = 0; i < count; ++i) {
        copy->stops[i + 1] = style->stops[i];
        copy->stopPositions[i + 1] = static_cast<uint32_t>(style->stopPositions[i] + e);
    }
    copy->stopCount = count + 1;
    // A linear style also repeats the last colour e past the last stop, padding both ends.
    if (linear) {
        copy->stops[count + 1] = style->stops[count - 1];
        copy->stopPositions[count + 1] = static_cast<uint32_t>(c + 2 * e);
        copy->stopCount = count + 2;
    }
    return copy;
}

int FountainRampColours(const FillStyle* style, int model, GfxPalette* palette, int steps, int count,
                        uint8_t* colours)
{
    if (!style || !colours || style->stopCount < 1 || style->stopCount > FILL_MAX_STOPS || steps < 1 || count < 1)
        return 0;
    RampStop stops[FILL_MAX_STOPS + 1];
    const int n = CollectStops(style, model, palette, stops);
    StepColours steps_(stops, n, steps);
    // Entry j takes step floor(j * steps / count), kept to steps - 1: 4 steps over 8 entries give
    // 0, 0, 1, 1, 2, 2, 3, 3. Each step is worked out once and copied to its entries, and k never
    // decreases, as StepColours needs.
    const double per = static_cast<double>(steps) / count;
    double acc = 0;
    int64_t current = -1;
    uint8_t colour[4] = {0, 0, 0, 0};
    for (int j = 0; j < count; ++j, acc += per) {
        int64_t k = static_cast<int64_t>(acc);
        if (k > steps - 1) k = steps - 1;
        if (k != current) {
            steps_.At(k, colour);
            current = k;
        }
        std::memcpy(colours + 4 * static_cast<size_t>(j), colour, 4);
    }
    return 1;
}

int FountainBuildRamp(FountainState* s)
{
    int64_t n = s->steps;
    int m = s->multiplier < 1 ? 1 : s->multiplier;
    const int64_t L = s->length < 1 ? 1 : s->length;
    // With anti-aliasing and a multiplier above 1 the ramp has no more entries than the fountain's
    // length. It never has more than FOUNTAIN_MAX_RAMP, and it has at least 1.
    if (s->antiAlias && m > 1) n = std::min<int64_t>(n, L);
    n = std::min<int64_t>(n, FOUNTAIN_MAX_RAMP);
    if (n < 1) n = 1;
    bool widen = IsWidened(s) && m > 1;
    // When length times multiplier would pass FOUNTAIN_MAX_RAMP the multiplier shrinks to fit; at
    // 1 or less no widening is left.
    if (widen && L * m > FOUNTAIN_MAX_RAMP) {
        m = static_cast<int>(FOUNTAIN_MAX_RAMP / L);
        if (m <= 1) {
            m = 1;
            widen = false;
        }
    }
    s->multiplier = m;
    auto* base = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(n) * 4, 0));
    if (!base) return 0;
    // The colours come from all the style's steps spread over the n entries.
    if (!FountainRampColours(s->style, s->rampModel, s->target ? s->target->palette : nullptr, s->steps,
                             static_cast<int>(n), base)) {
        QHeapFree(base);
        return 0;
    }
    if (!widen) {
        s->ramp = base;
        s->rampLength = static_cast<int32_t>(n);
        return 1;
    }
    // Each entry m times, then smoothed by a box of width m.
    const int64_t total = L * m;
    auto* wide = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(total) * 4, 0));
    auto* ramp = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(total) * 4, 0));
    if (!wide || !ramp) {
        QHeapFree(base);
        QHeapFree(wide);
        QHeapFree(ramp);
        return 0;
    }
    for (int64_t k = 0; k < L; ++k) {
        // Position k takes base entry k * n / L, stretching n entries over L positions, and
        // repeats it m times: L 4, n 2, m 3 gives entries 0, 0, 1, 1, each three times, 12 in all.
        const uint8_t* e = base + 4 * (k * n / L);
        for (int i = 0; i < m; ++i) std::memcpy(wide + 4 * (k * m + i), e, 4);
    }
    QHeapFree(base);
    std::memcpy(ramp, wide, static_cast<size_t>(total) * 4);
    const int64_t half = m / 2;
    // Only positions half + 1 to half + total - m get the box mean of the m entries from j - half
    // on; both ends keep their unsmoothed copies. With m 3 and total 12 these are 2 to 10.
    const int64_t first = half + 1, last = half + (total - m);
    if (first <= last) {
        int sum[4] = {0, 0, 0, 0};
        for (int64_t i = first - half; i < first - half + m; ++i)
            for (int b = 0; b < 4; ++b) sum[b] += wide[4 * i + b];
        for (int64_t j = first;; ++j) {
            for (int b = 0; b < 4; ++b) ramp[4 * j + b] = static_cast<uint8_t>(sum[b] / m);
            if (j == last) break;
            const int64_t out = j - half, in = j - half + m;
            // A sliding sum: the entry at j - half leaves and the one at j - half + m enters for
            // the next position.
            for (int b = 0; b < 4; ++b) sum[b] += wide[4 * in + b] - wide[4 * out + b];
        }
    }
    QHeapFree(wide);
    s->ramp = ramp;
    s->rampLength = static_cast<int32_t>(total);
    return 1;
}

void FountainFinish(FountainState* s)
{
    if (!s) return;
    // The shape's finish hook runs once here and is cleared.
    if (s->finish) s->finish(s);
    s->finish = nullptr;
    QHeapFree(s->indexRow);
    QHeapFree(s->colourRow);
    QHeapFree(s->convertRow);
    QHeapFree(s->ramp);
    s->indexRow = nullptr;
    s->colourRow = s->convertRow = s->ramp = nullptr;
    // The padded style installed by FountainSetup comes out of the context and is freed; the
    // context gets back the style it had before.
    if (s->replaced) {
        FillStyle* padded = GcSetFillStyle(s->gc, s->replaced);
        FillStyleFree(padded);
        s->replaced = nullptr;
    }
}

int FountainSetup(FountainState* s, GfxContext* gc, GfxImage* image, const GfxRect* fill, const GfxRect* clip)
{
    if (!s) return 0;
    // Zeroed first, so that FountainFinish after any failure below frees only what was set.
    std::memset(s, 0, sizeof(*s));
    if (!gc || !image || !fill || !clip) return 0;
    FillStyle* style = GcGetFillStyle(gc);
    if (!style || style->steps < 1 || style->stopCount < 1 || style->stopCount > FILL_MAX_STOPS) return 0;
    s->gc = gc;
    s->target = image;
    s->type = style->type;
    s->steps = style->steps;
    s->fill = *fill;
    s->clip = *clip;
    s->width = fill->right - fill->left + 1;
    s->height = fill->top - fill->bottom + 1;
    s->antiAlias = gc->antiAlias ? 1 : 0;
    s->multiplier = 1;
    s->tileWidth = image->tileWidth;
    s->style = style;
    if (s->type < FILL_LINEAR || s->type > FILL_CONICAL || s->width < 1 || s->height < 1) return 0;
    // Conical fountains are never padded. For the others GcSetFillStyle returns the style it
    // replaces, and it is kept so FountainFinish can put it back.
    if (s->type != FILL_CONICAL) {
        FillStyle* padded = FillStylePadded(style);
        if (padded) {
            s->replaced = GcSetFillStyle(gc, padded);
            s->style = padded;
        }
    }
    s->angle = FountainNormaliseAngle(static_cast<int32_t>(style->angle));
    s->centreX = FountainCentre(fill->left, s->width, style->centreX);
    s->centreY = FountainCentre(fill->bottom, s->height, style->centreY);

    const int mode = GcGetMergeMode(gc);
    const int opacity = GcGetOpacity(gc);
    if (mode < 0 || mode >= KERNEL_MODE_COUNT || !ChooseRamp(s, mode, opacity)) {
        FountainFinish(s);
        return 0;
    }
    // Writing into the tile directly needs a plain full-opacity copy with no mask image and no
    // conversion.
    s->direct = mode == MergeNormal && !image->maskImage && opacity == 255 && !s->converted;
    s->plainCopy = mode == MergeNormal && opacity == 255;
    s->indexMode = 1;

    int ok = 0;
    switch (s->type) {
    case FILL_LINEAR: ok = FountainLinearSetup(s); break;
    case FILL_RADIAL: ok = FountainRadialSetup(s); break;
    case FILL_RECT_FITTED: ok = FountainRectFittedSetup(s); break;
    case FILL_RECT_SIMILAR: ok = FountainRectSimilarSetup(s); break;
    case FILL_CONICAL: ok = FountainConicalSetup(s); break;
    default: break;
    }
    // A shape set-up may build its own ramp; otherwise the default ramp is built from the style.
    if (ok && !s->ramp) ok = FountainBuildRamp(s);
    if (ok) {
        // Row buffers take the widest span: the clip width, held to the tile width when there is
        // one. Colours take 4 bytes a pixel and indices 2, each with one spare entry.
        const int64_t clipWidth = static_cast<int64_t>(clip->right) - clip->left + 1;
        const int64_t t = s->tileWidth > 0 ? std::min<int64_t>(clipWidth, s->tileWidth) : clipWidth;
        s->rowPixels = static_cast<int32_t>(t);
        const size_t bytes = static_cast<size_t>(t) * 4 + 4;
        if (s->indexMode) {
            s->indexRow = static_cast<uint16_t*>(QHeapAlloc(static_cast<size_t>(t) * 2 + 2, 0));
            ok = s->indexRow != nullptr;
        }
        if (ok && !s->direct) {
            s->colourRow = static_cast<uint8_t*>(QHeapAlloc(bytes, 0));
            ok = s->colourRow != nullptr;
        }
        if (ok && s->converted) {
            s->convertRow = static_cast<uint8_t*>(QHeapAlloc(bytes, 0));
            ok = s->convertRow != nullptr;
        }
    }
    if (!ok) {
        FountainFinish(s);
        return 0;
    }
    return 1;
}

void FountainShadeSpan(FountainState* s, int x, int y, int count)
{
    // The shape's rowStart hook runs once for each new row y before its span hook shades count
    // pixels from x.
    if (!s->rowStarted || y != s->row) {
        if (s->rowStart) s->rowStart(s, y);
        s->row = y;
        s->rowStarted = 1;
    }
    s->span(s, x, count);
}

/* ---- the renderers -------------------------------------------------------------------------- */

int FillFountain(GfxContext* gc, GfxImage* image, const GfxRect* fill, const GfxRect* clip)
{
    if (!gc || !image || !fill || !clip) return 0;
    GfxRect c;
    // The fill, its clip and the image's bounds together give the pixels painted; when nothing is
    // left the call succeeds.
    if (!RectIntersect(&c, fill, clip) || !RectIntersect(&c, &c, &image->bounds)) return 1;
    FountainState s;
    if (!FountainSetup(&s, gc, image, fill, &c)) return 0;
    // When every merge variant is a no-op for this pixel type, the fill succeeds without touching
    // a tile.
    if (!s.direct && s.kernelPlain == MergeNoopKernel && s.kernelOneRow == MergeNoopKernel &&
        s.kernelTwoRows == MergeNoopKernel) {
        FountainFinish(&s);  // the mode changes nothing on this pixel type
        return 1;
    }
    RenderOps ops = {&s, FountainBegin, FountainNextRow, FountainSpanOp, FountainEnd};
    TileIter it;
    ProgressNode node;
    ImageTile* t = TileIterFirstWith(&it, image, &c, nullptr);
    // No first tile is a failure.
    int result = t ? 1 : 0;
    ProgressPush(&node, gc, 1, TileIterCount(&it));
    for (; t; t = TileIterNext(&it)) {
        s.tile = t;
        if (!RenderRegion(gc, &ops, &it.part, &it.part, image->runMask, &image->runMaskRect, image->maskImage,
                          &image->maskRect, nullptr, nullptr, nullptr, nullptr)) {
            result = 0;
            break;
        }
        ProgressStep(&node, 1);
    }
    ProgressPop(&node, gc);
    TileIterEnd(&it);
    FountainFinish(&s);
    return result;
}

int FillUniform(GfxContext* gc, GfxImage* image, int x, int y, int w, int h)
{
    FillStyle* style = GcGetFillStyle(gc);
    if (!style || !image) return 0;
    // Only the mode bits are passed, so the external masks stay off while the image's own masks
    // apply; the first stop is the colour.
    const uint32_t mode = static_cast<uint32_t>(GcGetMergeMode(gc)) & MERGE_MODE_MASK;
    return FillRect(gc, image, x, y, w, h, nullptr, nullptr, nullptr, nullptr, &style->stops[0], mode);
}

int FillTexture(GfxContext* gc, GfxImage* image, int x, int y, int w, int h)
{
    FillStyle* style = GcGetFillStyle(gc);
    if (!style || !style->texture || !image) return 0;
    GfxImage* texture = style->texture;
    const int tw = texture->width, th = texture->height;
    if (tw < 1 || th < 1) return 0;
    if (w < 1 || h < 1) return 1;
    // With w 250 and texture width 100: 2 whole columns, 3 columns in all, and the last one 50
    // wide.
    const int64_t across = w / tw, up = h / th;
    const int64_t columns = across + (w % tw ? 1 : 0), rows = up + (h % th ? 1 : 0);
    // Only the tiles that meet the image are merged; the tiling still starts at (x, y).
    const GfxRect area = AreaOf(x, y, w, h);
    GfxRect visible;
    if (!RectIntersect(&visible, &area, &image->bounds)) return 1;
    // Indices of the tile rows and columns that meet the visible part, counted from (x, y); they
    // are never negative, since the visible part starts at or after x and y.
    const int64_t i0 = (static_cast<int64_t>(visible.bottom) - y) / th, i1 = (static_cast<int64_t>(visible.top) - y) / th;
    const int64_t j0 = (static_cast<int64_t>(visible.left) - x) / tw, j1 = (static_cast<int64_t>(visible.right) - x) / tw;
    // A texture of another type or depth is converted once into a tile like the image, used for
    // every merge, and counted as one more progress step.
    const bool convert = texture->type != image->type || texture->bitsPerPixel != image->bitsPerPixel;
    const int64_t tiles = (i1 - i0 + 1) * (j1 - j0 + 1) + (convert ? 1 : 0);
    ProgressNode node;
    ProgressPush(&node, gc, 1, static_cast<int>(std::min<int64_t>(tiles, INT32_MAX)));
    GfxImage* tile = texture;
    int result = 1;
    if (convert) {
        tile = ImageAllocLike(image, tw, th);
        if (!tile) result = 0;
        if (result) {
            // A plain conversion: the context's opacity and mode apply to the tiles' merges only.
            ContextOverride plain(gc, 255, MergeNormal);
            result = ConvertArea(gc, tile, 0, 0, texture, 0, 0, tw, th);
        }
        if (result) {
            // The tile keeps the texture's masks.
            ImageSetRunMask(tile, texture->runMask);
            tile->runMaskRect = texture->runMaskRect;
            ImageSetMask(nullptr, nullptr, tile, texture->maskImage, &texture->maskRect);
        }
        ProgressStep(&node, 1);
    }
    const uint32_t flags = (static_cast<uint32_t>(GcGetMergeMode(gc)) & MERGE_MODE_MASK) | MERGE_USE_SRC_RUNMASK |
                           MERGE_USE_SRC_MASK;
    for (int64_t i = i0; result && i <= i1 && i < rows; ++i) {
        // The last row and column of tiles are cut to what is left of h and w.
        const int height = static_cast<int>(i < up ? th : h - up * th);
        if (height < 1) break;
        for (int64_t j = j0; j <= j1 && j < columns; ++j) {
            const int width = static_cast<int>(j < across ? tw : w - across * tw);
            if (width < 1) break;
            if (!MergeImage(gc, image, static_cast<int>(x + j * tw), static_cast<int>(y + i * th), width, height,
                            nullptr, tile, 0, 0, width, height, nullptr, flags)) {
                result = 0;
                break;
            }
            ProgressStep(&node, 1);
        }
    }
    ProgressPop(&node, gc);
    // The masks belong to the texture, so they are detached before the converted copy is freed.
    if (tile && tile != texture) {
        ImageSetRunMask(tile, nullptr);
        ImageSetMask(nullptr, nullptr, tile, nullptr, nullptr);
        ImageFreeLike(tile);
    }
    return result;
}

int FillFromCallback(GfxContext* gc, GfxImage* image, int x, int y, int w, int h)
{
    FillStyle* style = GcGetFillStyle(gc);
    if (!style || !style->callback) return 0;
    GfxImage* made = style->callback(style->callbackData, gc, image, w, h);
    if (!made) return 0;
    // A callback that returns the target image itself is taken as having filled it already.
    if (made == image) return 1;
    const uint32_t type = style->type;
    GfxImage* texture = style->texture;
    // The style becomes a texture fill of the made image for this one call; type and texture are
    // restored before the image is freed.
    style->type = FILL_TEXTURE;
    style->texture = made;
    const int result = FillTexture(gc, image, x, y, w, h);
    style->type = type;
    style->texture = texture;
    ImageFree(made);
    return result;
}

GfxContext* FillMaskContext(GfxContext* gc)
{
    if (!gc) return nullptr;
    GfxContext* mask = GcCreate();
    if (!mask) return nullptr;
    const ColorSpec white = ColorMakeRGB(255, 255, 255);
    const ColorSpec black = ColorMakeRGB(0, 0, 0);
    const FillStyle* own = GcGetFillStyle(gc);
    // The new context gets a uniform fill in white and keeps the source style's fill rule, 0 when
    // there is none. The caller frees it with GcFree.
    if (!FillStyleSet(GcGetFillStyle(mask), FILL_UNIFORM, 1, 1, &white, nullptr, &black, &black, 0, 0, 0, 0, nullptr,
                      nullptr, own ? own->fillRule : 0)) {
        GcFree(mask);
        return nullptr;
    }
    return mask;
}

int FillArea(GfxContext* gc, GfxImage* image, int x, int y, int w, int h)
{
    FillStyle* style = GcGetFillStyle(gc);
    if (!style || !image) return 0;
    switch (style->type) {
    case FILL_UNIFORM: return FillUniform(gc, image, x, y, w, h);
    case FILL_TEXTURE: return FillTexture(gc, image, x, y, w, h);
    case FILL_CALLBACK: return FillFromCallback(gc, image, x, y, w, h);
    default: {
        // Every other type is a fountain, with the area as both the fill and the clip rectangle.
        if (w < 1 || h < 1) return 1;
        const GfxRect r = AreaOf(x, y, w, h);
        return FillFountain(gc, image, &r, &r);
    }
    }
}

int FillImage(GfxContext* gc, GfxImage* image)
{
    if (!image) return 0;
    return FillArea(gc, image, 0, 0, image->width, image->height);
}

/* ---- fills through masks ---------------------------------------------------------------- */

int FillThroughBitMask(GfxContext* gc, GfxImage* dst, GfxImage* bitMask, const GfxPoint* at, const GfxRect* area)
{
    if (!gc || !dst || !bitMask || !at || !area) return 0;
    // The bit mask is turned into a run mask, and the temporary image takes the bit mask's size;
    // both are freed on every path.
    RunMask* runMask = RunMaskFromBitmap(bitMask);
    if (!runMask) return 0;
    GfxImage* temp = ImageAllocLike(dst, bitMask->width, bitMask->height);
    if (!temp) {
        RunMaskFree(runMask);
        return 0;
    }
    const int result = FillAndMerge(gc, dst, temp, at, area, runMask, nullptr);
    ImageFreeLike(temp);
    RunMaskFree(runMask);
    return result;
}

int FillThroughMasks(GfxContext* gc, GfxImage* dst, RunMask* runMask, GfxImage* maskImage, const GfxPoint* at,
                     const GfxRect* area)
{
    if (!gc || !dst || !at || !area || (!runMask && !maskImage)) return 0;
    // The masks' common size is the shape's box: the style is laid over all of it, so a fountain
    // or a texture sits on the shape the same wherever the shape stands.  Only the part that lies
    // on the destination is painted and merged: the temporary image holds that part alone, with
    // the box's corner (the masks' (0, 0)) at `at` moved into its coordinates, which is left of or
    // below its own corner when the shape hangs off the destination's left or bottom edge.
    int64_t boxWidth = INT32_MAX, boxHeight = INT32_MAX;
    if (maskImage) {
        boxWidth = std::min<int64_t>(boxWidth, maskImage->width);
        boxHeight = std::min<int64_t>(boxHeight, maskImage->height);
    }
    if (runMask) {
        boxWidth = std::min<int64_t>(boxWidth, runMask->width);
        boxHeight = std::min<int64_t>(boxHeight, runMask->height);
    }
    const int64_t w = std::min<int64_t>(boxWidth, static_cast<int64_t>(area->right) - area->left + 1);
    const int64_t h = std::min<int64_t>(boxHeight, static_cast<int64_t>(area->top) - area->bottom + 1);
    if (w < 1 || h < 1) return 0;
    // Example: at.x -30 with w 100 on a destination 50 wide gives left 0, right 49, a part 50
    // wide, and ox -30.
    const int64_t left = std::max<int64_t>(at->x, 0), bottom = std::max<int64_t>(at->y, 0);
    const int64_t right = std::min<int64_t>(at->x + w - 1, static_cast<int64_t>(dst->width) - 1);
    const int64_t top = std::min<int64_t>(at->y + h - 1, static_cast<int64_t>(dst->height) - 1);
    if (right < left || top < bottom) return 0;
    const int partWidth = static_cast<int>(right - left + 1), partHeight = static_cast<int>(top - bottom + 1);
    // The box's corner in the temporary image: 0 or negative, and no further out than the box is
    // wide or high, so every edge below fits 32 bits.
    const int ox = static_cast<int>(at->x - left), oy = static_cast<int>(at->y - bottom);
    GfxImage* temp = ImageAllocLike(dst, partWidth, partHeight);
    if (!temp) return 0;
    int result;
    {
        ContextOverride plain(gc, 255, MergeNormal);
        // The style is laid over the whole box from (ox, oy) at full opacity in the normal mode;
        // only the part inside temp is painted.
        result = FillArea(gc, temp, ox, oy, static_cast<int>(boxWidth), static_cast<int>(boxHeight));
    }
    if (result) {
        if (runMask) {
            ImageSetRunMask(temp, runMask);
            // Each mask is placed with its (0, 0) on the box corner, so it lines up with the
            // painted style.
            temp->runMaskRect = {ox, oy + runMask->height - 1, ox + runMask->width - 1, oy};
        }
        if (maskImage) {
            const GfxRect place = {ox, oy + maskImage->height - 1, ox + maskImage->width - 1, oy};
            ImageSetMask(nullptr, nullptr, temp, maskImage, &place);
        }
        const uint32_t flags = (static_cast<uint32_t>(GcGetMergeMode(gc)) & MERGE_MODE_MASK) |
                               MERGE_USE_SRC_RUNMASK | MERGE_USE_SRC_MASK;
        // The merge applies the caller's opacity and mode once, through the attached masks.
        result = MergeImage(gc, dst, static_cast<int>(left), static_cast<int>(bottom), partWidth, partHeight, nullptr,
                            temp, 0, 0, partWidth, partHeight, nullptr, flags);
        // The masks are the caller's, so they are detached before temp is freed.
        ImageSetRunMask(temp, nullptr);
        ImageSetMask(nullptr, nullptr, temp, nullptr, nullptr);
    }
    ImageFreeLike(temp);
    return result;
}

}  // extern "C"
