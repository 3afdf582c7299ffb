// Brush nibs and the fill of a rectangle through a mask image.
#include "nib.h"

#include "context.h"
#include "fill.h"
#include "fillstyle.h"
#include "image.h"
#include "qheap.h"
#include "runmask.h"
#include "shapes.h"

#include <cmath>
#include <cstring>

namespace {

// Wraps NibFree as the void-returning releaser that GcSetNibReleasers is handed, dropping
// NibFree's result.
void ReleaseNib(BrushNib* nib) { NibFree(nib); }

// Wraps NibMaskFree the same way for the nib mask holder.
void ReleaseNibMask(NibMask* mask) { NibMaskFree(mask); }

// The mask of a nib drawn from its numbers: size x size, rings from the
// outside in, turned when the nib has an angle.  Null on failure.
GfxImage* RenderNib(const BrushNib* nib)
{
    const int size = nib->size;
    // A size below 1 gives no mask, so NibCreate then keeps a nib whose image is null.
    if (size < 1) return nullptr;
    GfxImage* mask = ImageAlloc(IMAGE_MASK, size, size, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    GfxContext* gc = GcCreate();
    const ColorSpec black = ColorMakeGrey(0);
    // The fill style is set once as a uniform fill with one stop; each ring later changes only
    // stops[0], so every draw below paints the current ring's grey.
    bool ok = mask && gc &&
              FillStyleSet(GcGetFillStyle(gc), FILL_UNIFORM, 1, 1, &black, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                           nullptr, nullptr, 0);
    FillStyle* style = GcGetFillStyle(gc);
    if (ok) {
        const GfxPoint origin = {0, 0};
        // The whole square is first painted with grey 0, so pixels outside the outermost ring stay
        // at 0.
        ok = DrawRectangle(gc, mask, &origin, size, size) != 0;
    }
    if (ok) {
        // Percentages become levels on 0..255: density sets the level the rings rise to, and
        // hardness lifts the edge toward it. Example: density 100 and hardness 50 give top 255 and
        // edge 127 + 255 - 255 = 127, while hardness 100 makes the edge equal the top.
        const int top = static_cast<int>(nib->density * 0.01 * 255);
        int edge = static_cast<int>(nib->hardness * 0.01 * 255) + top - 255;
        // A low hardness with a density below 100 can make the sum negative, so the edge is
        // clamped at 0.
        if (edge < 0) edge = 0;
        // half is the number of rings, one per pixel of inset from each side, and is at least 1 so
        // that sizes 1 to 3 still draw one ring.
        const int half = size / 2 > 1 ? size / 2 : 1;
        // t is the unrotated height, aspect percent of size rounded to the nearest pixel and at
        // least 1: size 40 with aspect 50 gives 2000 * 0.01 + 0.5, so 20.
        int t = static_cast<int>(static_cast<float>(size * nib->aspect) * 0.01f + 0.5f);
        if (t < 1) t = 1;
        // Each ring is 2 pixels narrower and 2 * ratio pixels shorter than the one outside it, so
        // the inner rings keep the nib's proportions.
        const float ratio = static_cast<float>(t) / static_cast<float>(size);
        const GfxPoint centre = {size / 2, size / 2};
        // The current point is set once for all ellipse rings; DrawEllipse is passed only sizes.
        if (nib->shape == NIB_ELLIPSE) GcMoveTo(gc, &centre);
        int level = edge, previous = edge;
        for (int i = 0; ok && i < half; ++i) {
            if (i >= 1) {
                // Ring i takes profile(i - 1), so rings 0 and 1 both start from the edge level;
                // the previous level is passed so the curved profile never drops below the ring
                // outside it.
                level = NibRingLevel(nib->profile, top, edge, half, i - 1, previous);
                previous = level;
            }
            ColorSpec grey = ColorMakeGrey(level);
            style->stops[0] = grey;
            const int w = size - 2 * i;
            // With size 40, t 20 and ratio 0.5, ring 3 is 34 wide and 20 - 3 = 17 tall.
            const int h = t - static_cast<int>(static_cast<float>(2 * i) * ratio);
            // Any shape other than these two draws no rings, leaving the square at 0.
            if (nib->shape == NIB_ELLIPSE) {
                ok = DrawEllipse(gc, mask, w, h) != 0;
            } else if (nib->shape == NIB_RECTANGLE) {
                // Rectangle rings are centred vertically: for the same ring 3 the corner is (3, 10
                // + 1) = (3, 11).
                const GfxPoint corner = {i, (size - t) / 2 + static_cast<int>(static_cast<float>(i) * ratio)};
                ok = DrawRectangle(gc, mask, &corner, w, h) != 0;
            }
        }
    }
    if (ok && nib->angle != 0) {
        // The unrotated mask is freed whether or not the turn succeeds, and a null result counts
        // as failure.
        GfxImage* turned = ImageRotate(gc, mask, nib->angle, 0);
        ImageFree(mask);
        mask = turned;
        ok = mask != nullptr;
    }
    // The context is freed on every path; on failure the mask goes too and the caller gets null.
    GcFree(gc);
    if (!ok) {
        ImageFree(mask);
        return nullptr;
    }
    return mask;
}

}  // namespace

extern "C" {

void NibRegisterReleasers(void) { GcSetNibReleasers(ReleaseNib, ReleaseNibMask); }

int NibRingLevel(int profile, int top, int edge, int half, int index, int previous)
{
    // A half below 1 is raised to 1 so the divisions below never divide by zero.
    if (half < 1) half = 1;
    const int span = top - edge;
    const double i = index;
    // Share of the span reached at this index. Example: top 255, edge 155 (span 100) and half 10
    // give 5 / 10 * 100 = 50 at index 5, so level 205 for the linear profile.
    const double linear = i / half * span;
    int amount;
    switch (profile) {
    case NIB_LINEAR: amount = static_cast<int>(linear); break;
    case NIB_SQUARED: {
        // s squared equals span * i² / half², a rise that is slow near the edge and steep near the
        // centre: with span 100 and half 10, index 5 gives 25.
        const double s = std::sqrt(static_cast<double>(span) / (static_cast<double>(half) * half)) * i;
        amount = static_cast<int>(s * s);
        break;
    }
    case NIB_CURVED: {
        const float s =
            std::sqrt(static_cast<float>(span) / static_cast<float>(half * half)) * static_cast<float>(index);
        // The curved amount is 1.4 times the squared one, so it can pass the top before the
        // centre. With span 100 and half 10, index 8 gives edge + 89, which still fits, while
        // index 9 gives edge + 113, which is above the top; the linear value edge + 90 is taken
        // instead, raised to the previous level if it were lower.
        const int v = edge + static_cast<int>(1.4f * s * s);
        if (v <= top) return v & 0xFF;
        int level = (edge + static_cast<int>(linear)) & 0xFF;
        if (previous > level) level = previous;
        return level;
    }
    default: return 0;  // an unknown fall-off leaves the inner rings empty
    }
    return (edge + amount) & 0xFF;
}

BrushNib* NibCreate(int16_t size, int16_t shape, int16_t aspect, int16_t angle, int16_t hardness, int16_t density,
                    int16_t profile, const ColorSpec* color, GfxImage* image)
{
    // The record is zero-filled, so a null colour leaves the nib's colour zeroed.
    auto* nib = static_cast<BrushNib*>(QHeapAlloc(sizeof(BrushNib), QHEAP_ZERO));
    if (!nib) return nullptr;
    nib->size = size;
    nib->shape = static_cast<uint16_t>(shape);
    nib->aspect = aspect;
    nib->angle = angle;
    nib->hardness = hardness;
    nib->density = density;
    nib->profile = profile;
    if (color) nib->color = *color;
    // An image nib owns a duplicate, and the caller keeps its own image; otherwise rendering runs
    // after all fields are set because RenderNib reads them. A failed rendering still returns the
    // nib, with a null image.
    if (nib->shape == NIB_IMAGE && image)
        nib->image = ImageDuplicate(image);
    else
        nib->image = RenderNib(nib);
    return nib;
}

int NibFree(BrushNib* nib)
{
    if (!nib) return 0;
    // The image is freed before the record that points to it, and its result is what the caller
    // gets back.
    const int result = ImageFree(nib->image);
    QHeapFree(nib);
    return result;
}

void NibSetColor(ColorSpec* old, BrushNib* nib, const ColorSpec* color)
{
    // old is cleared before the argument checks, so a call that swaps nothing still leaves it with
    // model 0.
    if (old) old->model = 0;
    if (!nib || !color) return;
    if (old) *old = nib->color;
    nib->color = *color;
}

void NibGetColor(ColorSpec* out, const BrushNib* nib)
{
    if (!out) return;
    // Cleared first, so a null nib yields a colour with model 0.
    out->model = 0;
    if (nib) *out = nib->color;
}

int NibMaskFree(NibMask* mask)
{
    if (!mask) return 0;
    int result = 1;
    if (mask->image) {
        // Setting the run mask to null detaches the current one, which is then freed here; an
        // image without one counts as a successful run mask free.
        RunMask* runMask = ImageSetRunMask(mask->image, nullptr);
        const int freedRuns = runMask ? RunMaskFree(runMask) : 1;
        const int freedImage = ImageFree(mask->image);
        result = freedRuns && freedImage ? 1 : 0;
    }
    QHeapFree(mask);
    return result;
}

int FillRectMasked(GfxContext* gc, GfxImage* image, int x, int y, int w, int h, GfxImage* mask, int maskX, int maskY,
                   const ColorSpec* color)
{
    if (!gc || !image || !mask || !color) return 0;
    // 64-bit arithmetic keeps the placement from overflowing near the int range. The mask's pixel
    // (maskX, maskY) lands on (x, y): x 10, maskX 3 and width 8 put the mask's columns at 7..14.
    const int64_t left = static_cast<int64_t>(x) - maskX, bottom = static_cast<int64_t>(y) - maskY;
    const int64_t right = left + mask->width - 1, top = bottom + mask->height - 1;
    if (left < INT32_MIN || bottom < INT32_MIN || right > INT32_MAX || top > INT32_MAX)
        return 1;  // never meets the image
    // GfxRect takes left, top, right, bottom, with top being the larger y.
    const GfxRect place = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                           static_cast<int32_t>(bottom)};
    // The context's merge mode plus the source-mask flag; the ignore-destination-mask flag is
    // cleared, so the destination's mask is always honoured.
    const uint32_t flags = (static_cast<uint32_t>(GcGetMergeMode(gc)) | MERGE_USE_SRC_MASK) & ~MERGE_IGNORE_DST_MASK;
    return FillRect(gc, image, x, y, w, h, nullptr, nullptr, mask, &place, color, flags);
}

int GcStampNib(GfxContext* gc, GfxImage* image, int x, int y)
{
    const BrushNib* nib = GcGetNib(gc);
    if (!gc || !nib || !nib->image) return 0;
    const GfxPoint p = {x, y};
    GfxPoint at;
    // The point goes through the context's mapping before the nib is centred on it.
    GcMapPoint(&at, gc, &p);
    const GfxImage* m = nib->image;
    // Centring subtracts half the mask size: a 9-wide nib at x 20 starts at column 16.
    const int64_t left = static_cast<int64_t>(at.x) - m->width / 2, bottom = static_cast<int64_t>(at.y) - m->height / 2;
    if (left < INT32_MIN || bottom < INT32_MIN) return 1;  // wholly left of or below the image
    // Mask offset (0, 0) puts the mask's corner on (left, bottom), so the whole nib covers the w x
    // h rectangle.
    return FillRectMasked(gc, image, static_cast<int>(left), static_cast<int>(bottom), m->width, m->height, nib->image,
                          0, 0, &nib->color);
}

}  // extern "C"
