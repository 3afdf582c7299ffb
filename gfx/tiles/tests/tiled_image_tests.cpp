// Every engine operation on tiled images against the same operation on strip images.
//
// The cache has three chunks (twelve blocks) and each image sixteen tiles, so every operation
// evicts: tiles go out to the swap store (coded or raw) and come back, one-colour tiles turn
// solid, copies share tiles.  Each case runs once on a tiled image and once, with the cache
// taken away, on a strip image painted alike; both runs must answer the same and leave the same
// pixels.  The cases follow the engine's own fill, merge, conversion and flip tests, and add
// lines, shapes, nibs, rotation and transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The Windows API declares a FillRect of its own: both must live together.
#ifdef _WIN32
#include <windows.h>
#endif

#include "cache_support.h"
#include "context.h"
#include "convert.h"
#include "fill.h"
#include "fillstyle.h"
#include "flip.h"
#include "gfx/kernels/transform.h"
#include "lines.h"
#include "merge.h"
#include "nib.h"
#include "pixel.h"
#include "polygon.h"
#include "runmask.h"
#include "shapes.h"
#include "tiles.h"

using namespace tiletest;

namespace {

using Op = std::function<int(GfxContext* gc, GfxImage* image)>;

// One comparison: a label shown in failure traces, and an operation run once on the tiled image
// and once on the strip image. The integer it returns must match between the two runs, failures
// included.
struct Case {
    std::string what;
    Op op;
    int tolerance = 0;   // byte layouts: how far a byte may stray (bilinear samples on tile seams)
};

// Layout used for every mask image the cases attach or pass: type IMAGE_MASK at eight bits, made
// at whatever size the case needs.
const Layout kMask = {"mask", IMAGE_MASK, 8};

// Image size together with the tile size used to aim the cases at tile edges and corners.
struct Size {
    int width, height, tileWidth, tileHeight;
};

// Three and a half tiles across, three and two fifths down: sixteen tiles, the last column and
// row cut short.
Size SizeOf(const Layout& l)
{
    // Tile size per layout: 144 x 151 for RGB and L*a*b*, 768 x 682 for IMAGE_BITS, 256 square for
    // other layouts of eight bits or fewer, and 128 square otherwise. For 128 the image is
    // 128*3+64 = 448 wide and 128*3+51 = 435 high, so the fourth column is 64 wide and the fourth
    // row 51 high.
    int tw = 128, th = 128;
    if (l.type == IMAGE_RGB || l.type == IMAGE_LAB) {
        tw = 144;
        th = 151;
    } else if (l.type == IMAGE_BITS) {
        tw = 768;
        th = 682;
    } else if (l.bits <= 8) {
        tw = th = 256;
    }
    return {tw * 3 + tw / 2, th * 3 + th * 2 / 5, tw, th};
}

// Both runs call this with the same seed so that the tiled and strip images start from the same
// picture. A null from NewImage is returned without painting.
GfxImage* Painted(const Layout& l, uint32_t seed)
{
    const Size s = SizeOf(l);
    GfxImage* im = NewImage(l, s.width, s.height);
    if (im) PaintPicture(im, seed);
    return im;
}

// A run mask of the image's size: runs in and out whose lengths change from row to row.
RunMask* Runs(int width, int height)
{
    // A null from RunMaskCreate is passed straight back to the caller.
    RunMask* m = RunMaskCreate(width, height);
    if (!m) return nullptr;
    for (int y = 0; y < height; ++y) {
        // Each row's list is emptied first, so the runs appended below are the only ones in it.
        RunList* list = &m->rows->lists[y];
        list->runCount = 0;
        // Even rows start with state 0 and odd rows with 1. Run lengths fall between 7 and 217 and
        // shift with the row and the run index: row 0 gives 7, 36, 65, …, and row 1 gives 20, 49,
        // ….
        int x = 0, state = y % 2, k = 0;
        while (x < width) {
            int n = 7 + (y * 13 + k * 29) % 211;
            // The last run is cut to what is left, so the runs of every row add up to exactly
            // `width`.
            if (n > width - x) n = width - x;
            RunListAppend(list, state, n);
            x += n;
            state = !state;
            ++k;
        }
    }
    return m;
}

// The single colour used by fills, lines, shapes and nibs in every case.
ColorSpec Orange()
{
    return ColorMakeRGB(220, 120, 30);
}

// Parameterised on the value handed to InstalledCache next to the chunk count, so that every case
// runs under both settings of the suite.
class TiledAgainstStrip : public ::testing::TestWithParam<int> {
protected:
    // Each test installs a new cache and drops it after its cases. The LiveRecords check in
    // ExpectSame therefore sees only this test's tiles.
    void SetUp() override { installed_ = std::make_unique<InstalledCache>(3, GetParam()); }
    void TearDown() override { installed_.reset(); }

    // The case on a tiled and a strip image of the layout.
    void ExpectSame(const Layout& l, const Case& c)
    {
        // Every failure inside is labelled with the layout and the case.
        SCOPED_TRACE(testing::Message() << l.name << ": " << c.what);
        GfxImage* tiled = Painted(l, 1);
        ASSERT_NE(tiled, nullptr);
        ASSERT_EQ(tiled->storageKind, STORAGE_TILED);
        // The census is taken before the operation. With 16 tiles and at most 12 resident, at
        // least four tiles of the painted image are already out of memory when the case starts.
        const TileCensus census = CountTiles(tiled);
        ASSERT_EQ(tiled->tilesAcross * tiled->tilesDown, 16);
        EXPECT_LE(census.resident, 12) << "three chunks hold twelve tiles";
        // A new context per run keeps opacity, resample mode, dither mode, fill style and nib set
        // by one run from reaching the other.
        GfxContext* gc = GcCreate();
        const int tiledResult = c.op(gc, tiled);
        GcFree(gc);
        GfxImage* strip;
        int stripResult;
        {
            // While `none` lives, new images are made as strips. Painting and the operation both
            // run inside this scope, so any image the case makes for itself is a strip too.
            NoCache none;
            strip = Painted(l, 1);
            ASSERT_EQ(strip->storageKind, STORAGE_STRIP);
            gc = GcCreate();
            stripResult = c.op(gc, strip);
            GcFree(gc);
        }
        // Return values must agree exactly. A case that fails on one storage must fail on the
        // other.
        EXPECT_EQ(tiledResult, stripResult);
        // A tolerance of 0 asks for identical bytes. A positive one lets each byte differ by up to
        // that amount.
        EXPECT_TRUE(c.tolerance ? NearPixels(tiled, strip, c.tolerance) : SamePixels(tiled, strip));
        ImageFree(tiled);
        ImageFree(strip);
        // Checked after both images are freed. Any tile record still counted means a tile of an
        // image or of a copy was not given back.
        EXPECT_EQ(installed_->get()->LiveRecords(), 0) << "every tile released";
    }

private:
    // Installed in SetUp and released in TearDown.
    std::unique_ptr<InstalledCache> installed_;
};

// A copy of the shared layout table, so that loops can iterate it as a range.
std::vector<Layout> AllLayouts()
{
    return std::vector<Layout>(kTiledLayouts, kTiledLayouts + kTiledLayoutCount);
}

// ---- fills ---------------------------------------------------------------------------------

TEST_P(TiledAgainstStrip, Fills)
{
    // Captured by value into every operation built below.
    const ColorSpec colour = Orange();
    for (const Layout& l : AllLayouts()) {
        const Size s = SizeOf(l);
        const int w = s.width, h = s.height, tw = s.tileWidth, th = s.tileHeight;
        // Builds a plain fill with no run mask or mask image. It sets the context's opacity first,
        // because each run gets a new context at full opacity. For a 128 tile, "across tile edges"
        // fills x 64..326 and y 67..205, touching columns 0 to 2 and rows 0 and 1.
        auto fill = [=](int x, int y, int fw, int fh, uint32_t flags, int opacity) -> Op {
            return [=](GfxContext* gc, GfxImage* im) {
                GcSetOpacity(gc, opacity);
                return FillRect(gc, im, x, y, fw, fh, nullptr, nullptr, nullptr, nullptr, &colour, flags);
            };
        };
        const Case cases[] = {
            {"the whole image", fill(0, 0, w, h, 0, 255)},
            {"a rectangle across tile edges", fill(tw / 2, th / 2 + 3, tw * 2 + 7, th + 11, 0, 255)},
            {"a rectangle past every side", fill(-20, -20, w + 40, h / 2, 0, 255)},
            {"add at half opacity", fill(3, 5, w - 9, h - 4, MergeAdd, 128)},
            {"multiply", fill(0, h / 3, w, h / 2, MergeMultiply, 255)},
            {"difference", fill(tw - 1, 0, 2 * tw + 2, h, MergeDifference, 200)},
            {"through the image's mask image",
             [=](GfxContext* gc, GfxImage* im) {
                 // The mask image is attached to the destination, so the fill with flags 0 passes
                 // through it.
                 GfxImage* mask = NewImage(kMask, w, h);
                 PaintPicture(mask, 9);
                 ImageSetMask(nullptr, nullptr, im, mask, nullptr);
                 return FillRect(gc, im, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr, &colour, 0);
             }},
            {"through the image's run mask",
             [=](GfxContext* gc, GfxImage* im) {
                 // The run mask covers the whole image, so every row alternates between covered
                 // and uncovered runs.
                 ImageSetRunMask(im, Runs(w, h));
                 GcSetOpacity(gc, 180);
                 return FillRect(gc, im, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr, &colour, 0);
             }},
            {"through a run mask and a mask image of its own",
             [=](GfxContext* gc, GfxImage* im) {
                 // Rectangles are {left, top, right, bottom}, with top the larger y. For 448 x
                 // 435, runRect is {112, 324, 335, 108}: 224 x 217 pixels, the size of the run
                 // mask and mask image passed as sources. Both are freed here because they are
                 // only arguments and not attached to the image.
                 RunMask* runs = Runs(w / 2, h / 2);
                 GfxImage* mask = NewImage(kMask, w / 2, h / 2);
                 PaintPicture(mask, 10);
                 GfxRect runRect = {w / 4, h / 4 + h / 2 - 1, w / 4 + w / 2 - 1, h / 4};
                 GfxRect maskRect = {w / 3, h / 3 + h / 2 - 1, w / 3 + w / 2 - 1, h / 3};
                 int r = FillRect(gc, im, 0, 0, w, h, runs, &runRect, mask, &maskRect, &colour,
                                  MERGE_USE_SRC_RUNMASK | MERGE_USE_SRC_MASK);
                 RunMaskFree(runs);
                 ImageFree(mask);
                 return r;
             }},
            {"the whole-image colour fill",
             [=](GfxContext*, GfxImage* im) { return ImageFillColor(im, &colour); }},
            {"the whole-image value fill, then a corner filled on top",
             [=](GfxContext* gc, GfxImage* im) {
                 // The value fill and the fill over the corner tile and its neighbours' first rows
                 // each add their result to the sum that is compared.
                 int r = ImageFillValue(im, 200);
                 return r + FillRect(gc, im, 0, 0, tw + 3, th + 3, nullptr, nullptr, nullptr, nullptr, &colour, 0);
             }},
            {"the fast rectangle fill (inner tiles turn solid)",
             [=](GfxContext* gc, GfxImage* im) {
                 // A rectangle from x 5 to w-3 and y 2 to h-7, so the inner tiles are covered
                 // completely and only border tiles are partly painted.
                 GfxRect r = {5, h - 7, w - 3, 2};
                 return DrawRectSolid(gc, im, &r, &colour);
             }},
            {"fill runs of a made operation",
             [=](GfxContext* gc, GfxImage* im) {
                 // If the operation cannot be made, both runs return 0. Runs are filled every 17th
                 // row. Their starts go down to -30 and their lengths up to tw+100, so some are
                 // clipped on either side. The `&=` keeps 1 only if every run succeeds.
                 RenderOps* ops = FillOpCreate(gc, im, w, &colour, MergeIfLighter);
                 if (!ops) return 0;
                 int r = 1;
                 for (int y = 0; y < h; y += 17) r &= FillOpFillRun(ops, gc, (y * 7) % w - 30, y, tw + y % 101);
                 FillOpFree(ops);
                 return r;
             }},
            {"pixels put one by one",
             [=](GfxContext*, GfxImage* im) {
                 int r = 1;
                 // Four hundred pixels scattered by multipliers 97 and 61 over the image, with the
                 // alpha argument cycling through 40..255.
                 for (int i = 0; i < 400; ++i)
                     r &= PutPixel(im, (i * 97) % w, (i * 61) % h, &colour, 40 + i % 216, 0);
                 return r;
             }},
        };
        for (const Case& c : cases) ExpectSame(l, c);
    }
}

// ---- merges --------------------------------------------------------------------------------

TEST_P(TiledAgainstStrip, Merges)
{
    // Pairs are destination first. The first nine merge each of layouts 0 to 8 with itself. The
    // rest cross layouts in both directions.
    const std::pair<Layout, Layout> pairs[] = {
        // Same layouts.
        {kTiledLayouts[0], kTiledLayouts[0]}, {kTiledLayouts[1], kTiledLayouts[1]},
        {kTiledLayouts[2], kTiledLayouts[2]}, {kTiledLayouts[3], kTiledLayouts[3]},
        {kTiledLayouts[4], kTiledLayouts[4]}, {kTiledLayouts[5], kTiledLayouts[5]},
        {kTiledLayouts[6], kTiledLayouts[6]}, {kTiledLayouts[7], kTiledLayouts[7]},
        {kTiledLayouts[8], kTiledLayouts[8]},
        // Converting: destination first.
        {kTiledLayouts[0], kTiledLayouts[3]}, {kTiledLayouts[3], kTiledLayouts[0]},
        {kTiledLayouts[0], kTiledLayouts[2]}, {kTiledLayouts[2], kTiledLayouts[0]},
        {kTiledLayouts[1], kTiledLayouts[0]}, {kTiledLayouts[0], kTiledLayouts[1]},
        {kTiledLayouts[5], kTiledLayouts[3]}, {kTiledLayouts[3], kTiledLayouts[5]},
        {kTiledLayouts[6], kTiledLayouts[0]}, {kTiledLayouts[0], kTiledLayouts[6]},
        {kTiledLayouts[4], kTiledLayouts[3]}, {kTiledLayouts[0], kTiledLayouts[8]},
    };
    for (const auto& pair : pairs) {
        const Layout dst = pair.first, src = pair.second;
        const Size ds = SizeOf(dst), ss = SizeOf(src);
        // The common area, so that one width and height fit both the source and the destination.
        const int W = std::min(ds.width, ss.width), H = std::min(ds.height, ss.height);
        const std::string from = std::string(" from ") + src.name;
        // A merge of a painted source made for the run (its own masks when asked).
        auto merge = [=](int x, int y, int w, int h, int sx, int sy, int sw, int sh, uint32_t flags, int opacity,
                         int resample, int sourceMasks) -> Op {
            return [=](GfxContext* gc, GfxImage* im) {
                GfxImage* s = Painted(src, 2);
                if (sourceMasks & 1) ImageSetRunMask(s, Runs(ss.width, ss.height));
                if (sourceMasks & 2) {
                    GfxImage* mask = NewImage(kMask, ss.width, ss.height);
                    PaintPicture(mask, 12);
                    ImageSetMask(nullptr, nullptr, s, mask, nullptr);
                }
                GcSetOpacity(gc, opacity);
                // Resample 1 is used by the "nearest" cases and 2 by the "smooth" ones.
                GcSetResampleMode(gc, resample);
                int r = MergeImage(gc, im, x, y, w, h, nullptr, s, sx, sy, sw, sh, nullptr, flags);
                ImageFree(s);
                return r;
            };
        };
        std::vector<Case> cases = {
            {"a copy" + from, merge(0, 0, W, H, 0, 0, W, H, 0, 255, 1, 0)},
            {"a copy clipped on both sides" + from, merge(ds.tileWidth / 3, -H / 5, W, H, -7, 9, W, H, 0, 255, 1, 0)},
            {"multiply at opacity 150" + from, merge(0, 0, W, H, 0, 0, W, H, MergeMultiply, 150, 1, 0)},
            {"add" + from, merge(11, 13, W - 20, H - 30, 3, 2, W - 20, H - 30, MergeAdd, 255, 1, 0)},
            {"difference" + from, merge(0, 0, W, H, 0, 0, W, H, MergeDifference, 255, 1, 0)},
            {"enlarged, nearest" + from, merge(5, 3, W * 2 / 3, H * 2 / 3, W / 5, H / 6, W / 3, H / 3, 0, 255, 1, 0)},
            {"reduced, smooth" + from, merge(0, 0, W / 3, H / 3, 0, 0, W, H, 0, 255, 2, 0)},
            {"enlarged, smooth" + from, merge(7, 0, W * 3 / 4, H * 3 / 4, W / 4, H / 4, W / 3, H / 3, 0, 255, 2, 0)},
            {"through the source's run mask" + from,
             merge(0, 0, W, H, 0, 0, W, H, MERGE_USE_SRC_RUNMASK, 255, 1, 1)},
            {"through the source's mask image" + from, merge(0, 0, W, H, 0, 0, W, H, MERGE_USE_SRC_MASK, 255, 1, 2)},
            {"reduced, smooth, through the source's mask image" + from,
             merge(0, 0, W / 2, H / 2, 0, 0, W, H, MERGE_USE_SRC_MASK, 255, 2, 2)},
            {"channel 1 into channel 2" + from, merge(0, 0, W, H, 0, 0, W, H, 0x12000000u, 255, 1, 0)},
            {"through the destination's mask image" + from,
             [=](GfxContext* gc, GfxImage* im) {
                 // The mask is attached to the destination before the ordinary copy is run through
                 // it.
                 GfxImage* mask = NewImage(kMask, ds.width, ds.height);
                 PaintPicture(mask, 13);
                 ImageSetMask(nullptr, nullptr, im, mask, nullptr);
                 return merge(0, 0, W, H, 0, 0, W, H, 0, 255, 1, 0)(gc, im);
             }},
        };
        if (dst.type == src.type && dst.bits == src.bits) {
            cases.push_back({"the image added onto itself", [=](GfxContext* gc, GfxImage* im) {
                                 // Source and destination are the same image, so tiles are read
                                 // and written by the same merge.
                                 return MergeImage(gc, im, 0, 0, W, H, nullptr, im, 0, 0, W, H, nullptr, MergeAdd);
                             }});
            // Nibble images flip only as strips (see Flips): their area copies merge.
            const bool flips = !(dst.type == IMAGE_PALETTE && dst.bits == 4);
            cases.push_back({"area copies that flip and one that merges", [=](GfxContext* gc, GfxImage* im) {
                                 GfxImage* s = Painted(src, 3);
                                 int r = 0;
                                 if (flips) {
                                     r += ImageCopyArea(gc, im, 4, 9, W / 2, H / 2, s, W / 3, H / 4, W / 2, H / 2, 26);
                                     r += ImageCopyArea(gc, im, W / 2, 0, W / 2 - 1, H / 3, s, 0, 0, W / 2 - 1, H / 3,
                                                        27);
                                 }
                                 r += ImageCopyArea(gc, im, 0, H / 2, W / 3, H / 3, s, 5, 5, W / 3, H / 3, 0);
                                 ImageFree(s);
                                 return r;
                             }});
            cases.push_back({"a duplicate filled and added back", [=](GfxContext* gc, GfxImage* im) {
                                 // Once the copy is filled, the original must still hold its own
                                 // pixels when the copy is added back. If a tile shared by the
                                 // copy were changed in place, the tiled result would differ from
                                 // the strip one.
                                 GfxImage* dup = ImageDuplicate(im);
                                 if (!dup) return 0;
                                 ColorSpec colour = Orange();
                                 int r = FillRect(gc, dup, ds.tileWidth, ds.tileHeight, W / 2, H / 2, nullptr, nullptr,
                                                  nullptr, nullptr, &colour, MergeSubtract);
                                 r += MergeImage(gc, im, 0, 0, W, H, nullptr, dup, 0, 0, W, H, nullptr, MergeAdd);
                                 ImageFree(dup);
                                 return r;
                             }});
        }
        for (const Case& c : cases) ExpectSame(dst, c);
    }
}

// ---- conversions ---------------------------------------------------------------------------

// What ConvertArea does to a tiled pair when it converts by blocks, made on strips: each part of a
// destination tile that one source tile covers converted on its own.
int ConvertEachBlock(GfxContext* gc, GfxImage* dst, int x, int y, GfxImage* src, int sx, int sy, int w, int h,
                     const Size& ds, const Size& ss)
{
    // Starts at 1 and is ANDed, so any block that fails makes the result 0.
    int r = 1;
    // Steps through the destination tiles the area touches, from the tile-aligned start. With x =
    // 64 and a tile of 128 the first step is tx = 0, clamped to pixels 64..127.
    for (int ty = y / ds.tileHeight * ds.tileHeight; ty < y + h; ty += ds.tileHeight)
        for (int tx = x / ds.tileWidth * ds.tileWidth; tx < x + w; tx += ds.tileWidth) {
            const int px0 = std::max(x, tx), px1 = std::min(x + w, tx + ds.tileWidth);
            const int py0 = std::max(y, ty), py1 = std::min(y + h, ty + ds.tileHeight);
            // The part in source coordinates, cut by the source tiles.
            const int qx0 = px0 - x + sx, qx1 = px1 - x + sx, qy0 = py0 - y + sy, qy1 = py1 - y + sy;
            for (int uy = qy0 / ss.tileHeight * ss.tileHeight; uy < qy1; uy += ss.tileHeight)
                for (int ux = qx0 / ss.tileWidth * ss.tileWidth; ux < qx1; ux += ss.tileWidth) {
                    const int bx0 = std::max(qx0, ux), bx1 = std::min(qx1, ux + ss.tileWidth);
                    const int by0 = std::max(qy0, uy), by1 = std::min(qy1, uy + ss.tileHeight);
                    // Converts one block, mapped back to destination coordinates by removing sx
                    // and adding x.
                    r &= ConvertArea(gc, dst, bx0 - sx + x, by0 - sy + y, src, bx0, by0, bx1 - bx0, by1 - by0);
                }
        }
    return r;
}

TEST_P(TiledAgainstStrip, Conversions)
{
    // Every pair by diffusion; reduced destinations from colour and grey by every mode too.
    // Conversions that go by blocks dither each block on its own (ordered patterns take the
    // block's place, error diffusion into 4-bit palettes and from CMYK or L*a*b* starts afresh):
    // their strip side converts the same blocks one by one.  Direct pairs and the area
    // converters (diffusion from colour, grey and 8-bit palettes into one bit and 8-bit
    // palettes) walk the whole area on both sides.
    for (const Layout& dst : AllLayouts())
        for (const Layout& src : AllLayouts()) {
            // Only pairs of different layouts are converted.
            if (dst.type == src.type && dst.bits == src.bits) continue;
            std::vector<int> modes = {DITHER_DIFFUSION};
            // Destinations of IMAGE_BITS or IMAGE_PALETTE from RGB or grey sources try all six
            // dither modes. Every other pair uses diffusion alone.
            const bool reduced = dst.type == IMAGE_BITS || dst.type == IMAGE_PALETTE;
            if (reduced && (src.type == IMAGE_RGB || src.type == IMAGE_GREY))
                modes = {DITHER_NEAREST, DITHER_DIFFUSION, DITHER_ORDERED, DITHER_CLUSTERED4, DITHER_CLUSTERED8,
                         DITHER_STANDARD16};
            const Size ds = SizeOf(dst), ss = SizeOf(src);
            const int W = std::min(ds.width, ss.width), H = std::min(ds.height, ss.height);
            const int from = ImageConvertClass(src.type, src.bits), to = ImageConvertClass(dst.type, dst.bits);
            for (int mode : modes) {
                // Matches the opening comment: a conversion goes by blocks when it is not direct
                // and is not a diffusion with an area converter.
                const bool byBlocks =
                    !ConvertIsDirect(from, to) && !(mode == DITHER_DIFFUSION && ConvertHasAreaConverter(from, to));
                Case c = {std::string("from ") + src.name + " by dither mode " + std::to_string(mode),
                          [=](GfxContext* gc, GfxImage* im) {
                              GfxImage* s = Painted(src, 4);
                              // Set on the new context of each run, so both sides dither the same
                              // way.
                              gc->ditherMode = mode;
                              // Across tile edges on both sides, offset in both.
                              const int x = ds.tileWidth / 2, y = 3, sx = ss.tileWidth / 3, sy = 5;
                              // Keeps the area inside the common W x H despite the offsets at x
                              // and y.
                              const int w = W - ds.tileWidth / 2 - 1, h = H - 8;
                              // The tiled side always calls ConvertArea in one go. The strip side
                              // splits into blocks only when the tiled conversion would.
                              int r = byBlocks && im->storageKind != STORAGE_TILED
                                          ? ConvertEachBlock(gc, im, x, y, s, sx, sy, w, h, ds, ss)
                                          : ConvertArea(gc, im, x, y, s, sx, sy, w, h);
                              ImageFree(s);
                              return r;
                          }};
                ExpectSame(dst, c);
            }
        }
}

// ---- flips ---------------------------------------------------------------------------------

TEST_P(TiledAgainstStrip, Flips)
{
    for (const Layout& l : AllLayouts()) {
        // 4-bit palettes are left to the next test, which expects tiled flips of them to be
        // refused.
        if (l.type == IMAGE_PALETTE && l.bits == 4) continue;   // below
        const Size s = SizeOf(l);
        const int w = s.width, h = s.height, tw = s.tileWidth, th = s.tileHeight;
        // Rectangles as {left, top, right, bottom}, top the larger y. "2 x 2 on a tile corner"
        // covers columns tw-1 and tw and rows th and th+1. "Top right corner" covers 7 columns and
        // 5 rows.
        const GfxRect rects[] = {
            {0, h - 1, w - 1, 0},                          // whole
            {tw / 2, th * 2 + 5, tw * 2 + 3, th / 3},      // across tile edges
            {3, th, w - 5, th},                            // one row
            {tw, h - 2, tw, 1},                            // one column
            {tw - 1, th + 1, tw, th},                      // 2 x 2 on a tile corner
            {-4, h + 30, w + 40, -2},                      // past every side
            {w - 7, h - 1, w - 1, h - 5},                  // the top right corner
        };
        for (const GfxRect& r : rects)
            for (bool vertical : {true, false}) {
                Case c = {std::string(vertical ? "vertical" : "horizontal") + " flip of {" + std::to_string(r.left) +
                              ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
                              std::to_string(r.bottom) + "}",
                          [=](GfxContext* gc, GfxImage* im) {
                              return vertical ? FlipVertical(gc, im, &r) : FlipHorizontal(gc, im, &r);
                          }};
                ExpectSame(l, c);
            }
    }
}

TEST_P(TiledAgainstStrip, NibbleImagesFlipOnlyAsStripsAndTiledOnesFailCleanly)
{
    // The nibble flips address the image as one strip: a tiled 4-bit image is refused, untouched.
    const Layout l = {"4-bit palette", IMAGE_PALETTE, 4};
    const Size s = SizeOf(l);
    GfxImage* im = Painted(l, 6);
    ASSERT_EQ(im->storageKind, STORAGE_TILED);
    // Snapshot of the pixels, so that a refused flip can be shown to change nothing.
    const std::vector<uint8_t> before = Pixels(im);
    GfxRect r = {3, s.height - 5, s.width - 9, 2};
    // Called with no context. Only the zero result and the untouched pixels are checked.
    EXPECT_EQ(FlipVertical(nullptr, im, &r), 0);
    EXPECT_EQ(FlipHorizontal(nullptr, im, &r), 0);
    EXPECT_EQ(Pixels(im), before);
    ImageFree(im);
}

// ---- lines, shapes, nibs, rotation and transforms ------------------------------------------

TEST_P(TiledAgainstStrip, Drawing)
{
    const ColorSpec colour = Orange();
    for (const Layout& l : AllLayouts()) {
        const Size s = SizeOf(l);
        const int w = s.width, h = s.height;
        const Case cases[] = {
            {"lines across the tiles",
             [=](GfxContext* gc, GfxImage* im) {
                 // Lines are drawn at opacity 170 over pixels that already differ, so any pixel
                 // drawn twice or missed changes the result.
                 GcSetOpacity(gc, 170);
                 int r = 0;
                 for (int i = 0; i < 12; ++i) {
                     // Endpoints can leave the image: a.x down to -20 and b.y up to h+10. For i =
                     // 1 on 448 x 435 the line runs from (111, 71) to (394, 348).
                     GfxPoint a = {(i * 131) % w - 20, (i * 71) % h}, b = {w - 1 - (i * 53) % w, h + 10 - (i * 97) % h};
                     r += DrawLineSolid(gc, im, &a, &b, 0, i % 2, &colour);
                 }
                 return r;
             }},
            {"solid, soft and outlined ellipses",
             [=](GfxContext* gc, GfxImage* im) {
                 // The three shapes add their results. They overlap near the centre.
                 int r = FillEllipseSolid(gc, im, w / 3, h / 2, w / 2, h / 3, &colour);
                 r += FillEllipseAA(gc, im, w * 2 / 3, h / 3, w / 3, h / 2 + 1, &colour);
                 r += DrawEllipseOutlineAA(gc, im, w / 2, h / 2, w - 10, h - 20, &colour);
                 return r;
             }},
            {"a star polygon filled with a fountain",
             [=](GfxContext* gc, GfxImage* im) {
                 const ColorSpec stops[2] = {ColorMakeRGB(0, 0, 0), ColorMakeRGB(250, 200, 100)};
                 // A two-stop linear fill style is installed on the context, and whatever the
                 // setter hands back is freed.
                 FillStyleFree(GcSetFillStyle(gc, FillStyleCreate(FILL_LINEAR, 0, 2, stops, nullptr, nullptr, nullptr,
                                                                 30, 0, 0, 0, nullptr, nullptr, 1)));
                 GfxPoint star[10];
                 for (int i = 0; i < 10; ++i) {
                     // Ten points 36 degrees apart, alternating between 0.48 and 0.2 of the image
                     // size, give a five-pointed star.
                     const double a = i * 3.14159265358979 / 5, rad = (i % 2 ? 0.2 : 0.48);
                     star[i] = {static_cast<int>(w / 2 + rad * w * std::cos(a)), static_cast<int>(h / 2 + rad * h * std::sin(a))};
                 }
                 return DrawPolygon(gc, im, star, 10);
             }},
            {"nib stamps",
             [=](GfxContext* gc, GfxImage* im) {
                 NibFree(GcSetNib(gc, NibCreate(41, NIB_ELLIPSE, 100, 0, 60, 80, NIB_CURVED, &colour, nullptr)));
                 int r = 0;
                 // Thirty stamps scattered over the image by multipliers 89 and 47.
                 for (int i = 0; i < 30; ++i) r += GcStampNib(gc, im, (i * 89) % w, (i * 47) % h);
                 // The nib is taken off and freed before the context is freed.
                 NibFree(GcSetNib(gc, nullptr));
                 return r;
             }},
            {"the image turned (nearest) and copied back",
             [=](GfxContext* gc, GfxImage* im) {
                 GcSetResampleMode(gc, 1);
                 // The turned image is copied back over the whole w x h area. Without a result
                 // both runs return 0.
                 GfxImage* turned = ImageRotate(gc, im, 33, 1);
                 if (!turned) return 0;
                 int r = MergeImage(gc, im, 0, 0, w, h, nullptr, turned, 0, 0, w, h, nullptr, 0);
                 ImageFree(turned);
                 return r;
             }},
            // A bilinear sample whose 2 x 2 block straddles a tile seam takes the kernel's edge
            // value, which may round one level apart from the interior value a strip gives.
            {"the image turned (bilinear) and copied back",
             [=](GfxContext* gc, GfxImage* im) {
                 // Palette images return -1 on both runs without drawing, so the tolerance below
                 // applies only to layouts whose bytes are levels.
                 if (im->type == IMAGE_PALETTE) return -1;   // indices of nearby colours are not near
                 GcSetResampleMode(gc, 2);
                 GfxImage* turned = ImageRotate(gc, im, -20, 0);
                 if (!turned) return 0;
                 int r = MergeImage(gc, im, 0, 0, w, h, nullptr, turned, 0, 0, w, h, nullptr, 0);
                 ImageFree(turned);
                 return r;
             },
             1},
            {"a picture transformed into a rectangle",
             [=](GfxContext* gc, GfxImage* im) {
                 GfxImage* src = Painted(l, 5);
                 GfxRect r = {w / 5, h - 9, w - 3, h / 6};
                 // The first transform uses the context's default resample mode and is clipped to
                 // a rectangle. The second, after switching to mode 2, is given no rectangle.
                 int result = TransformImage(gc, src, im, &r, 0.9, 0.2, 3.5, -0.15, 1.1, 7.0);
                 GcSetResampleMode(gc, 2);
                 result += TransformImage(gc, src, im, nullptr, 1.3, 0.0, -20.0, 0.0, 0.8, 11.0);
                 ImageFree(src);
                 return result;
             }},
            {"rectangles put and got through buffers",
             [=](GfxContext*, GfxImage* im) {
                 const int bw = w / 2 + 3, bh = h / 3;
                 // Bytes per buffer row, rounded up to a multiple of 4 and computed in 64 bits.
                 // For bw = 227: at 32 bits that is 908, and at 1 bit (227+7)/8 = 29, rounded to
                 // 32.
                 const size_t row = static_cast<size_t>(((static_cast<int64_t>(bw) * im->bitsPerPixel + 7) / 8 + 3) & ~3);
                 std::vector<uint8_t> buf(row * bh);
                 // A block read from the middle is put back twice: once near the top left, and
                 // once added at w - bw/2, so half of it falls off the right edge and is clipped.
                 int r = ImageGetRect(im, w / 3, h / 2, bw, bh, buf.data());
                 r += ImagePutRect(im, 1, 2, bw, bh, static_cast<int>(row), buf.data(), 0);
                 r += ImagePutRect(im, w - bw / 2, h / 4, bw, bh, static_cast<int>(row), buf.data(), MergeAdd);
                 return r;
             }},
        };
        for (const Case& c : cases) ExpectSame(l, c);
    }
}

// Runs every test twice, with the cache parameter 0 and 1, named Off and On.
INSTANTIATE_TEST_SUITE_P(Compression, TiledAgainstStrip, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "On" : "Off"; });

}  // namespace
