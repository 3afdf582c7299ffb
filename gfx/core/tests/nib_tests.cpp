// Brush nibs: ring levels and shapes, rotation, copies, stamping through FillRectMasked, colours,
// and what contexts and failures free.
#include <cstring>

#include "gfxglobals.h"
#include "nib.h"
#include "qheap.h"
#include "runmask.h"
#include "shape_test_support.h"
#include "shapes.h"

using namespace shapetest;

namespace {

class NibTest : public ShapeTest {};

const ColorSpec kWhite = ColorMakeGrey(255);

TEST_F(NibTest, RingLevelsOfTheThreeProfiles)
{
    struct Case {
        int profile, top, edge, half;
        std::vector<int> levels;  // profile(0), profile(1) ...
    } cases[] = {
        // Squared: span x i^2 / half^2 through the square root.
        {NIB_SQUARED, 127, 0, 12, {0, 0, 3, 7, 14, 22, 31, 43, 56, 71, 88}},
        // Linear: i / half of the span.
        {NIB_LINEAR, 255, 153, 10, {153, 163, 173, 183, 193, 204, 214, 224, 234}},
        // Curved: 1.4 times the squared rise, the linear value once that passes the top.
        {NIB_CURVED, 200, 0, 8, {0, 4, 17, 39, 70, 109, 157, 175}},
        // Whatever the profile, no span keeps every ring at the edge level.
        {NIB_CURVED, 255, 255, 12, {255, 255, 255, 255}},
        {NIB_SQUARED, 255, 255, 12, {255, 255, 255}},
        // An unknown profile leaves the inner rings empty.
        {9, 200, 50, 8, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        int previous = c.edge;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            previous = NibRingLevel(c.profile, c.top, c.edge, c.half, static_cast<int>(i), previous);
            got.push_back(previous);
        }
        EXPECT_EQ(got, c.levels) << "profile " << c.profile << " span " << c.top - c.edge;
    }
    // A curved rise past the top takes the linear value, never falling below the ring before.
    EXPECT_EQ(NibRingLevel(NIB_CURVED, 200, 0, 8, 7, 190), 190);
}

TEST_F(NibTest, RoundNibsRiseInConcentricRings)
{
    BrushNib* nib = NibCreate(25, NIB_ELLIPSE, 100, 0, 50, 50, NIB_SQUARED, &kWhite, nullptr);
    ASSERT_NE(nib, nullptr);
    ASSERT_NE(nib->image, nullptr);
    GfxImage* m = nib->image;
    EXPECT_EQ(m->type, IMAGE_MASK);
    EXPECT_EQ(m->width, 25);
    EXPECT_EQ(m->height, 25);
    // Along the middle row and the middle column, ring i begins at column (row) i.
    const int levels[] = {0, 0, 0, 3, 7, 14, 22, 31, 43, 56, 71, 88, 88};
    for (int i = 0; i <= 12; ++i) {
        EXPECT_EQ(*At(m, i, 12), levels[i]) << "column " << i << Picture(m);
        EXPECT_EQ(*At(m, 24 - i, 12), levels[i]) << "column " << 24 - i;
        EXPECT_EQ(*At(m, 12, i), levels[i]) << "row " << i;
    }
    EXPECT_EQ(*At(m, 0, 0), 0);
    EXPECT_EQ(*At(m, 24, 24), 0);
    EXPECT_EQ(NibFree(nib), 1);
}

TEST_F(NibTest, FlatNibsAndTinyNibs)
{
    // Hardness and density 100: 255 inside the outer ring for every profile; an unknown profile
    // keeps only the outer ring.
    for (int profile : {int(NIB_LINEAR), int(NIB_CURVED), int(NIB_SQUARED), 5}) {
        BrushNib* nib = NibCreate(15, NIB_ELLIPSE, 100, 0, 100, 100, static_cast<int16_t>(profile), &kWhite, nullptr);
        ASSERT_NE(nib, nullptr);
        ASSERT_NE(nib->image, nullptr);
        EXPECT_EQ(*At(nib->image, 7, 7), profile == 5 ? 0 : 255) << profile << Picture(nib->image);
        EXPECT_EQ(*At(nib->image, 0, 7), 255) << profile;
        EXPECT_EQ(*At(nib->image, 0, 0), 0) << profile;
        NibFree(nib);
    }
    // A nib of size 1 is one ring at the edge level.
    BrushNib* dot = NibCreate(1, NIB_ELLIPSE, 100, 0, 90, 80, NIB_LINEAR, &kWhite, nullptr);
    ASSERT_NE(dot, nullptr);
    ASSERT_NE(dot->image, nullptr);
    EXPECT_EQ(dot->image->width, 1);
    EXPECT_EQ(*At(dot->image, 0, 0), 229 + 204 - 255);
    NibFree(dot);
    // Shapes that render nothing leave a clear mask.
    BrushNib* none = NibCreate(6, 7, 100, 0, 100, 100, NIB_LINEAR, &kWhite, nullptr);
    ASSERT_NE(none->image, nullptr);
    EXPECT_EQ(*At(none->image, 3, 3), 0);
    NibFree(none);
}

TEST_F(NibTest, RectangularNibRings)
{
    // Size 20, aspect 50: t = 10 and ratio 0.5; each ring loses a column on either side and a row,
    // alternately at the top and at the bottom.  Levels: edge 153, then 153, 163, 173 ...
    BrushNib* nib = NibCreate(20, NIB_RECTANGLE, 50, 0, 60, 100, NIB_LINEAR, &kWhite, nullptr);
    ASSERT_NE(nib, nullptr);
    GfxImage* m = nib->image;
    ASSERT_NE(m, nullptr);
    struct Ring {
        int level;
        GfxRect rect;
    } rings[] = {
        {153, {0, 14, 19, 5}},  // rings 0 and 1 share the edge level: ring 0's rectangle
        {163, {2, 13, 17, 6}},
        {173, {3, 12, 16, 6}},
        {183, {4, 12, 15, 7}},
    };
    for (const Ring& r : rings)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool in = x >= r.rect.left && x <= r.rect.right && y >= r.rect.bottom && y <= r.rect.top;
                ASSERT_EQ(*At(m, x, y) >= r.level, in) << "level " << r.level << " at " << x << "," << y << Picture(m);
            }
    NibFree(nib);
}

TEST_F(NibTest, TurnedAndCopiedNibs)
{
    BrushNib* upright = NibCreate(20, NIB_RECTANGLE, 50, 0, 60, 100, NIB_LINEAR, &kWhite, nullptr);
    BrushNib* quarter = NibCreate(20, NIB_RECTANGLE, 50, 90, 60, 100, NIB_LINEAR, &kWhite, nullptr);
    BrushNib* eighth = NibCreate(20, NIB_RECTANGLE, 50, 45, 60, 100, NIB_LINEAR, &kWhite, nullptr);
    ASSERT_TRUE(upright && quarter && eighth && upright->image && quarter->image && eighth->image);
    // A quarter turn lays the rings on their side.
    EXPECT_EQ(quarter->image->width, 20);
    EXPECT_EQ(quarter->image->height, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(*At(quarter->image, x, y) != 0, *At(upright->image, y, x) != 0) << x << "," << y;
    // Other angles enlarge the mask to the turned bounds.
    EXPECT_GT(eighth->image->width, 20);
    EXPECT_GT(eighth->image->height, 20);
    // Shape 2 copies the image it is given.
    BrushNib* copy = NibCreate(0, NIB_IMAGE, 0, 0, 0, 0, 0, &kWhite, upright->image);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->image, nullptr);
    EXPECT_NE(copy->image, upright->image);
    EXPECT_EQ(Bytes(copy->image), Bytes(upright->image));
    for (BrushNib* n : {upright, quarter, eighth, copy}) EXPECT_EQ(NibFree(n), 1);
    EXPECT_EQ(NibFree(nullptr), 0);
}

TEST_F(NibTest, StampsFillThroughTheNibAroundThePoint)
{
    // A 25 x 25 nib stamped at (100, 100) fills (88, 88) to (112, 112) through its mask, weighed
    // by the opacity; the destination's own mask image still applies.
    const uint8_t* T = GfxMultiplyTable();
    for (int opacity : {255, 90}) {
        BrushNib* nib = NibCreate(25, NIB_ELLIPSE, 100, 0, 50, 50, NIB_SQUARED, &kWhite, nullptr);
        ASSERT_NE(nib, nullptr);
        EXPECT_EQ(GcSetNib(gc, nib), nullptr);
        GcSetOpacity(gc, opacity);
        GfxImage* im = GreyImage(200, 200, 0);
        GfxImage* own = ImageAlloc(IMAGE_MASK, 200, 200, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ImageFillValue(own, 255);
        for (int x = 0; x < 200; ++x) *At(own, x, 100) = 0;
        ImageSetMask(nullptr, nullptr, im, own, &im->bounds);
        ASSERT_EQ(GcStampNib(gc, im, 100, 100), 1);
        for (int y = 80; y < 120; ++y)
            for (int x = 80; x < 120; ++x) {
                const bool in = x >= 88 && x <= 112 && y >= 88 && y <= 112 && y != 100;
                const int want = in ? T[opacity * 256 + *At(nib->image, x - 88, y - 88)] : 0;
                ASSERT_EQ(*At(im, x, y), want) << x << "," << y << " opacity " << opacity;
            }
        EXPECT_EQ(*At(im, 100, 101), T[opacity * 256 + 88]);
        ImageFree(im);
        GcSetOpacity(gc, 255);
        // The context frees the nib it holds (on reuse here by the next pass's GcSetNib caller).
        NibFree(GcSetNib(gc, nullptr));
    }
    // Under a zoom the point is mapped; the nib keeps its size in image pixels.
    BrushNib* nib = NibCreate(5, NIB_RECTANGLE, 100, 0, 100, 100, NIB_LINEAR, &kWhite, nullptr);
    GcSetNib(gc, nib);
    GcSetZoom(gc, 1, 1, 2, 2);
    GfxImage* im = GreyImage(40, 40);
    ASSERT_EQ(GcStampNib(gc, im, 10, 10), 1);  // maps to (21, 21)
    EXPECT_EQ(*At(im, 19, 19), 255);
    EXPECT_EQ(*At(im, 23, 23), 255);
    EXPECT_EQ(*At(im, 18, 21), 0);
    EXPECT_EQ(*At(im, 24, 21), 0);
    // Missing pieces.
    EXPECT_EQ(GcStampNib(nullptr, im, 1, 1), 0);
    EXPECT_EQ(GcStampNib(gc, nullptr, 1, 1), 0);
    GfxImage* keep = nib->image;
    nib->image = nullptr;
    EXPECT_EQ(GcStampNib(gc, im, 1, 1), 0);
    nib->image = keep;
    ImageFree(im);
}

TEST_F(NibTest, FillRectMaskedPlacesTheMask)
{
    // Mask pixel (maskX, maskY) lies on (x, y); outside the mask nothing is filled.
    GfxImage* mask = ImageAlloc(IMAGE_MASK, 6, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) *At(mask, x, y) = static_cast<uint8_t>(10 + 10 * x + 60 * y);
    GfxImage* im = GreyImage(20, 20);
    ASSERT_EQ(FillRectMasked(gc, im, 5, 7, 8, 8, mask, 2, 1, &kWhite), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const int mx = x - 3, my = y - 6;
            const bool in = x >= 5 && x <= 12 && y >= 7 && y <= 14 && mx >= 0 && mx < 6 && my >= 0 && my < 4;
            ASSERT_EQ(*At(im, x, y), in ? *At(mask, mx, my) : 0) << x << "," << y;
        }
    EXPECT_EQ(FillRectMasked(nullptr, im, 5, 7, 8, 8, mask, 0, 0, &kWhite), 0);
    EXPECT_EQ(FillRectMasked(gc, nullptr, 5, 7, 8, 8, mask, 0, 0, &kWhite), 0);
    EXPECT_EQ(FillRectMasked(gc, im, 5, 7, 8, 8, nullptr, 0, 0, &kWhite), 0);
    ImageFree(im);
    ImageFree(mask);
}

TEST_F(NibTest, Colours)
{
    BrushNib* nib = NibCreate(3, NIB_ELLIPSE, 100, 0, 50, 50, NIB_LINEAR, &kWhite, nullptr);
    ASSERT_NE(nib, nullptr);
    const ColorSpec red = ColorMakeRGB(255, 0, 0);
    ColorSpec old = ColorMakeRGB(1, 2, 3);
    NibSetColor(&old, nib, &red);
    EXPECT_EQ(old.model, kWhite.model);
    EXPECT_EQ(old.c[0], 255);
    ColorSpec got = ColorMakeRGB(1, 2, 3);
    NibGetColor(&got, nib);
    EXPECT_EQ(std::memcmp(&got, &red, sizeof got), 0);
    // Without a nib or a colour the old colour is only cleared to model 0.
    old = ColorMakeRGB(1, 2, 3);
    NibSetColor(&old, nib, nullptr);
    EXPECT_EQ(old.model, 0);
    old = ColorMakeRGB(1, 2, 3);
    NibSetColor(&old, nullptr, &red);
    EXPECT_EQ(old.model, 0);
    NibGetColor(&got, nullptr);
    EXPECT_EQ(got.model, 0);
    NibSetColor(nullptr, nib, &kWhite);
    NibGetColor(&got, nib);
    EXPECT_EQ(std::memcmp(&got, &kWhite, sizeof got), 0);
    NibFree(nib);
}

TEST_F(NibTest, ContextsFreeTheirNibsAndNibMasks)
{
    const size_t blocks = QHeapLiveBlocks();
    GfxContext* other = GcCreate();
    ASSERT_NE(other, nullptr);
    GcSetNib(other, NibCreate(9, NIB_ELLIPSE, 100, 0, 50, 50, NIB_LINEAR, &kWhite, nullptr));
    auto* holder = static_cast<NibMask*>(QHeapAlloc(sizeof(NibMask), QHEAP_ZERO));
    holder->image = ImageAlloc(IMAGE_MASK, 8, 8, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* bits = ImageAlloc(IMAGE_BITS, 8, 8, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ImageFillValue(bits, 255);
    ImageSetRunMask(holder->image, RunMaskFromBitmap(bits));
    ImageFree(bits);
    other->nibMask = holder;
    EXPECT_EQ(GcFree(other), 1);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    // NibMaskFree on its own.
    auto* alone = static_cast<NibMask*>(QHeapAlloc(sizeof(NibMask), QHEAP_ZERO));
    alone->image = ImageAlloc(IMAGE_MASK, 4, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    EXPECT_EQ(NibMaskFree(alone), 1);
    EXPECT_EQ(NibMaskFree(nullptr), 0);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
}

TEST_F(NibTest, FailuresLeaveANibWithoutAnImage)
{
    // The record itself: null.  Anything later: a nib without an image, which stamps nothing.
    const size_t blocks = QHeapLiveBlocks();
    QHeapFailAfter(0, 1);
    EXPECT_EQ(NibCreate(25, NIB_ELLIPSE, 100, 30, 50, 50, NIB_SQUARED, &kWhite, nullptr), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    GfxImage* im = GreyImage(40, 40);
    bool rendered = false;
    for (long countdown = 1; countdown < 300 && !rendered; ++countdown) {
        const size_t before = QHeapLiveBlocks();
        QHeapFailAfter(countdown, 0);
        BrushNib* nib = NibCreate(25, NIB_ELLIPSE, 100, 30, 50, 50, NIB_SQUARED, &kWhite, nullptr);
        QHeapFailAfter(-1, 0);
        ASSERT_NE(nib, nullptr) << countdown;
        rendered = nib->image != nullptr;
        if (!rendered) {
            GcSetNib(gc, nib);
            EXPECT_EQ(GcStampNib(gc, im, 20, 20), 0);
            GcSetNib(gc, nullptr);
        }
        NibFree(nib);
        EXPECT_EQ(QHeapLiveBlocks(), before) << countdown;
    }
    EXPECT_TRUE(rendered);
    ImageFree(im);
}

}  // namespace
