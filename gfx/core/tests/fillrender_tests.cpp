// Fill renderers: dispatch, uniform, texture and callback fills, the mask context, fountains on
// every pixel type through masks, modes and opacity, failures, and fills through masks.
#include "fill_test_support.h"

// The Windows API declares a FillRect of its own: both must live together.
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstring>

#include "fill.h"
#include "gfxglobals.h"
#include "merge.h"
#include "qheap.h"
#include "runmask.h"
#include "table_choice.h"

using namespace filltest;
using namespace tablechoice;

namespace {

int Mix(int w, int now, int old)
{
    const uint8_t* t = GfxMultiplyTable();
    return t[w * 256 + now] + t[(255 - w) * 256 + old];
}

// The same blend through the Pentium Pro tables: the old value moved towards the new one by
// w * 65793 / 2^24 of the distance, rounded only upwards.
int MixP6(int w, int now, int old)
{
    const int64_t e = now - old;
    return old + int((e * int64_t(w) * 65793 + (e >= 0 ? 8421376 : 0)) >> 24);
}

Style Uniform(const ColorSpec& colour)
{
    Style s;
    s.type = FILL_UNIFORM;
    s.steps = 1;
    s.stops = {colour};
    return s;
}

GfxImage* GreyTexture(int w, int h)
{
    GfxImage* t = MakeImage(IMAGE_GREY, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *Px(t, x, y) = static_cast<uint8_t>(10 + 10 * x + 100 * y);
    return t;
}

GfxContext* TextureContext(GfxImage* texture)
{
    Style s;
    s.type = FILL_TEXTURE;
    GfxContext* gc = MakeContext(s);
    GcGetFillStyle(gc)->texture = texture;
    return gc;
}

class FillRenderTest : public EngineTest {};

TEST_F(FillRenderTest, DispatchAndRefusals)
{
    GfxImage* im = MakeImage(IMAGE_RGB, 6, 4, 9);
    const std::vector<uint8_t> before = Pixels(im);
    struct Case { const char* what; uint32_t type; int result; } cases[] = {
        {"hollow", FILL_HOLLOW, 0},
        {"texture without a texture", FILL_TEXTURE, 0},
        {"callback without a callback", FILL_CALLBACK, 0},
        {"no such type", 12, 0},
    };
    for (const Case& c : cases) {
        Style s;
        s.type = c.type;
        GfxContext* gc = MakeContext(s);
        EXPECT_EQ(FillImage(gc, im), c.result) << c.what;
        EXPECT_EQ(Pixels(im), before) << c.what;
        GcFree(gc);
    }
    GfxContext* gc = MakeContext(Uniform(Rgb(1, 2, 3)));
    EXPECT_EQ(FillImage(nullptr, im), 0);
    EXPECT_EQ(FillImage(gc, nullptr), 0);
    EXPECT_EQ(FillArea(gc, im, 0, 0, 0, 4), 1);   // nothing to do
    EXPECT_EQ(Pixels(im), before);
    ASSERT_EQ(FillArea(gc, im, 4, 2, 10, 10), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool in = x >= 4 && y >= 2;
            EXPECT_EQ(std::vector<int>(Px(im, x, y), Px(im, x, y) + 3), in ? (std::vector<int>{3, 2, 1})
                                                                            : (std::vector<int>{9, 9, 9}));
        }
    GcFree(gc);
    ImageFree(im);
}

TEST_F(FillRenderTest, UniformFillReportsItsFailure)
{
    GfxImage* im = MakeImage(IMAGE_GREY, 8, 8, 5);
    GfxContext* gc = MakeContext(Uniform(Grey(200)));
    Canceller cancel;
    gc->progress = CancelProgress;
    gc->progressData = &cancel;
    EXPECT_EQ(FillImage(gc, im), 0);
    gc->progress = nullptr;
    // A mode without effect on grey changes nothing and succeeds.
    GcSetMergeMode(gc, MergeHue);
    EXPECT_EQ(FillImage(gc, im), 1);
    GcFree(gc);
    ImageFree(im);
}

TEST_F(FillRenderTest, TextureTilesFromTheBottomLeftCorner)
{
    GfxImage* texture = GreyTexture(3, 2);
    GfxImage* im = MakeImage(IMAGE_GREY, 10, 8, 7);
    GfxContext* gc = TextureContext(texture);
    // 8 x 5 from (1, 1): two whole tiles and a cut one across, two whole rows and a cut one up.
    ASSERT_EQ(FillArea(gc, im, 1, 1, 8, 5), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool in = x >= 1 && x <= 8 && y >= 1 && y <= 5;
            const int expected = in ? 10 + 10 * ((x - 1) % 3) + 100 * ((y - 1) % 2) : 7;
            ASSERT_EQ(*Px(im, x, y), expected) << x << "," << y;
        }
    // Partly outside the image: the tiling still starts at the area's corner.
    ImageFree(im);
    im = MakeImage(IMAGE_GREY, 10, 8, 7);
    ASSERT_EQ(FillArea(gc, im, -4, -3, 9, 9), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool in = x <= 4 && y <= 5;
            const int expected = in ? 10 + 10 * ((x + 4) % 3) + 100 * ((y + 3) % 2) : 7;
            ASSERT_EQ(*Px(im, x, y), expected) << x << "," << y;
        }
    GcFree(gc);
    ImageFree(im);
    ImageFree(texture);
}

TEST_F(FillRenderTest, TextureOfAnotherTypeIsConverted)
{
    GfxImage* texture = MakeImage(IMAGE_RGB, 2, 2);
    const int rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 90, 90}};
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = Px(texture, i % 2, i / 2);
        p[0] = static_cast<uint8_t>(rgb[i][2]);
        p[1] = static_cast<uint8_t>(rgb[i][1]);
        p[2] = static_cast<uint8_t>(rgb[i][0]);
    }
    GfxImage* im = MakeImage(IMAGE_GREY, 5, 3);
    GfxContext* gc = TextureContext(texture);
    gc->opacity = 200;   // the tiles' merges take it, the conversion does not
    const size_t blocks = QHeapLiveBlocks();
    ASSERT_EQ(FillImage(gc, im), 1);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const int* c = rgb[(y % 2) * 2 + x % 2];
            ASSERT_EQ(*Px(im, x, y), Mix(200, (c[2] + 6 * c[1] + 3 * c[0]) / 10, 0)) << x << "," << y;
        }
    GcFree(gc);
    ImageFree(im);
    ImageFree(texture);
}

TEST_F(FillRenderTest, TextureFailuresStopTheTiling)
{
    GfxImage* texture = GreyTexture(2, 2);
    GfxImage* im = MakeImage(IMAGE_GREY, 8, 2, 7);
    GfxContext* gc = TextureContext(texture);
    // The first tile's merge is cancelled, later reports would go on: the fill fails and no
    // later tile is drawn.
    Canceller cancel;
    cancel.once = true;
    gc->progress = CancelProgress;
    gc->progressData = &cancel;
    EXPECT_EQ(FillImage(gc, im), 0);
    for (int x = 2; x < 8; ++x) EXPECT_EQ(*Px(im, x, 0), 7) << x;
    // The conversion of a texture of another type is cancelled.
    GfxImage* rgb = MakeImage(IMAGE_RGB, 2, 2, 50);
    GcGetFillStyle(gc)->texture = rgb;
    ImageFree(im);
    im = MakeImage(IMAGE_GREY, 8, 2, 7);
    cancel = Canceller{};
    cancel.once = true;
    EXPECT_EQ(FillImage(gc, im), 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(*Px(im, x, 0), 7) << x;
    GcGetFillStyle(gc)->texture = texture;
    gc->progress = nullptr;
    // Without memory for the converted tile.
    GcGetFillStyle(gc)->texture = rgb;
    const size_t blocks = QHeapLiveBlocks();
    int result = 0;
    for (long k = 0; k < 40 && !result; ++k) {
        QHeapFailAfter(k, 1);
        result = FillImage(gc, im);
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(QHeapLiveBlocks(), blocks) << k;
    }
    EXPECT_EQ(result, 1);
    GcGetFillStyle(gc)->texture = texture;
    GcFree(gc);
    ImageFree(im);
    ImageFree(rgb);
    ImageFree(texture);
}

struct CallbackLog {
    int calls = 0;
    int data = 0;
    GfxContext* gc = nullptr;
    GfxImage* target = nullptr;
    int width = 0, height = 0;
    GfxImage* answer = nullptr;
};
CallbackLog g_log;

GfxImage* LoggingCallback(int data, GfxContext* gc, GfxImage* target, int width, int height)
{
    ++g_log.calls;
    g_log.data = data;
    g_log.gc = gc;
    g_log.target = target;
    g_log.width = width;
    g_log.height = height;
    return g_log.answer == reinterpret_cast<GfxImage*>(1) ? target : g_log.answer;
}

TEST_F(FillRenderTest, CallbackFills)
{
    GfxImage* im = MakeImage(IMAGE_GREY, 6, 4, 7);
    Style s;
    s.type = FILL_CALLBACK;
    GfxContext* gc = MakeContext(s);
    FillStyle* style = GcGetFillStyle(gc);
    style->callback = LoggingCallback;
    style->callbackData = 42;
    const std::vector<uint8_t> before = Pixels(im);

    // The callback painted the area itself: success, nothing merged.
    g_log = CallbackLog{};
    g_log.answer = reinterpret_cast<GfxImage*>(1);
    EXPECT_EQ(FillArea(gc, im, 1, 1, 4, 2), 1);
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.data, 42);
    EXPECT_EQ(g_log.gc, gc);
    EXPECT_EQ(g_log.target, im);
    EXPECT_EQ(g_log.width, 4);
    EXPECT_EQ(g_log.height, 2);
    EXPECT_EQ(Pixels(im), before);

    // No image: failure.
    g_log.answer = nullptr;
    EXPECT_EQ(FillArea(gc, im, 1, 1, 4, 2), 0);
    EXPECT_EQ(Pixels(im), before);

    // An image of its own: tiled like a texture, then freed; the style is as it was.
    const size_t blocks = QHeapLiveBlocks();
    g_log.answer = GreyTexture(3, 1);
    EXPECT_EQ(FillArea(gc, im, 1, 1, 4, 2), 1);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);   // the callback's image is gone
    EXPECT_EQ(style->type, static_cast<uint32_t>(FILL_CALLBACK));
    EXPECT_EQ(style->texture, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool in = x >= 1 && x <= 4 && y >= 1 && y <= 2;
            ASSERT_EQ(*Px(im, x, y), in ? 10 + 10 * ((x - 1) % 3) : 7) << x << "," << y;
        }
    GcFree(gc);
    ImageFree(im);
}

TEST_F(FillRenderTest, MaskContext)
{
    EXPECT_EQ(FillMaskContext(nullptr), nullptr);
    Style s;
    s.type = FILL_RADIAL;
    GfxContext* gc = MakeContext(s);
    GcGetFillStyle(gc)->fillRule = 1;
    GfxContext* mask = FillMaskContext(gc);
    ASSERT_NE(mask, nullptr);
    const FillStyle* style = GcGetFillStyle(mask);
    EXPECT_EQ(style->type, static_cast<uint32_t>(FILL_UNIFORM));
    EXPECT_EQ(style->fillRule, 1u);
    ASSERT_EQ(style->stopCount, 1u);
    EXPECT_EQ(style->stops[0].model, COLOR_MODEL_RGB255);
    EXPECT_EQ(std::vector<int>(style->stops[0].c, style->stops[0].c + 3), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(style->fromColor.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(std::vector<int>(style->toColor.c, style->toColor.c + 3), (std::vector<int>{0, 0, 0}));
    // It paints coverage: white.
    GfxImage* im = MakeImage(IMAGE_MASK, 3, 3);
    ASSERT_EQ(FillImage(mask, im), 1);
    EXPECT_EQ(Pixels(im), std::vector<uint8_t>(9, 255));
    ImageFree(im);
    GcFree(mask);
    GcFree(gc);
    // Without memory for the new context: null, nothing left behind.
    gc = MakeContext(s);
    const size_t blocks = QHeapLiveBlocks();
    QHeapFailAfter(0, 0);
    EXPECT_EQ(FillMaskContext(gc), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    GcFree(gc);
}

TEST_F(FillRenderTest, FountainNothingToDoAndFailures)
{
    struct Case {
        const char* what;
        int type;
        GfxRect fill, clip;
        int steps;
        int result;
    } cases[] = {
        {"clip outside the image", IMAGE_RGB, {-20, 5, -10, 0}, {-20, 5, -10, 0}, 10, 1},
        {"clip outside the fill", IMAGE_RGB, {0, 3, 3, 0}, {5, 3, 7, 0}, 10, 1},
        {"steps 0", IMAGE_RGB, {0, 3, 7, 0}, {0, 3, 7, 0}, 0, 0},
        {"negative steps", IMAGE_RGB, {0, 3, 7, 0}, {0, 3, 7, 0}, -4, 0},
        {"4-bit palette target", IMAGE_PAL4, {0, 3, 7, 0}, {0, 3, 7, 0}, 10, 0},
    };
    for (const Case& c : cases) {
        Style s;
        s.steps = c.steps;
        s.edgePad = 10;   // a padded copy is installed and given back
        GfxContext* gc = MakeContext(s);
        FillStyle* own = GcGetFillStyle(gc);
        GfxImage* im = MakeImage(c.type, 8, 4, 3);
        const std::vector<uint8_t> before = Pixels(im);
        const size_t blocks = QHeapLiveBlocks();
        EXPECT_EQ(FillFountain(gc, im, &c.fill, &c.clip), c.result) << c.what;
        EXPECT_EQ(Pixels(im), before) << c.what;
        EXPECT_EQ(GcGetFillStyle(gc), own) << c.what;
        EXPECT_EQ(QHeapLiveBlocks(), blocks) << c.what;
        ImageFree(im);
        GcFree(gc);
    }
    GfxImage* im = MakeImage(IMAGE_RGB, 4, 4);
    GfxRect r = {0, 3, 3, 0};
    EXPECT_EQ(FillFountain(nullptr, im, &r, &r), 0);
    ImageFree(im);
}

TEST_F(FillRenderTest, FountainGivesBackTheStyleAndMemoryOnEveryFailure)
{
    // Each allocation of each shape fails in turn; the context keeps its own style and nothing
    // stays allocated or locked.
    for (uint32_t type = FILL_LINEAR; type <= FILL_CONICAL; ++type)
        for (int target : {IMAGE_RGB, IMAGE_BITS})
            for (bool aa : {false, true}) {
                Style s;
                s.type = type;
                s.angle = 30;
                s.edgePad = 15;
                s.midpoint = 30;
                GfxContext* gc = MakeContext(s, aa);
                GcSetOpacity(gc, 128);
                FillStyle* own = GcGetFillStyle(gc);
                GfxImage* im = MakeImage(target, 20, 10);
                const size_t blocks = QHeapLiveBlocks();
                int result = 0;
                long k = 0;
                // Sticky: every allocation from the k-th on fails.
                for (; k < 60 && !result; ++k) {
                    QHeapFailAfter(k, 1);
                    result = FillImage(gc, im);
                    QHeapFailAfter(-1, 0);
                    ASSERT_EQ(GcGetFillStyle(gc), own) << type << " " << k;
                    ASSERT_EQ(QHeapLiveBlocks(), blocks) << type << " " << k;
                    ASSERT_EQ(im->tileRows[0]->lockCount, 0) << type << " " << k;
                }
                EXPECT_EQ(result, 1) << type;
                EXPECT_GT(k, 2) << type;
                // A cancel from the progress callback.
                Canceller cancel;
                gc->progress = CancelProgress;
                gc->progressData = &cancel;
                EXPECT_EQ(FillImage(gc, im), 0) << type;
                EXPECT_EQ(GcGetFillStyle(gc), own);
                EXPECT_EQ(QHeapLiveBlocks(), blocks);
                EXPECT_EQ(im->tileRows[0]->lockCount, 0);
                ImageFree(im);
                GcFree(gc);
            }
}

TEST_F(FillRenderTest, OneStepFountainMatchesTheUniformFill)
{
    // A fountain of one step is one colour: merged by every mode and at part opacity it must
    // give what the colour fill gives, on every pixel type the kernels serve (CMYK and L*a*b*
    // modes without a kernel of their own go through colour rows in both).
    struct Target { int type; ColorSpec colour; } targets[] = {
        {IMAGE_RGB, Rgb(200, 90, 30)},
        {IMAGE_CMYK, ColorMakeCMYK(20, 140, 60, 10)},
        {IMAGE_GREY, Grey(170)},
        {IMAGE_MASK, Grey(60)},
        {IMAGE_LAB, Rgb(30, 160, 220)},
    };
    for (const Target& t : targets)
        for (int mode = 0; mode < KERNEL_MODE_COUNT; ++mode)
            for (int opacity : {255, 100}) {
                Style s;
                s.steps = 1;
                s.stops = {t.colour, t.colour};
                GfxContext* gc = MakeContext(s);
                GcSetMergeMode(gc, mode);
                GcSetOpacity(gc, opacity);
                GfxImage* a = MakeImage(t.type, 7, 3);
                for (int y = 0; y < 3; ++y)
                    for (int i = 0; i < a->rowBytes; ++i)
                        Px(a, 0, y)[i] = static_cast<uint8_t>(37 * i + 11 * y + 5);
                GfxImage* b = ImageDuplicate(a);
                ASSERT_EQ(FillImage(gc, a), 1) << t.type << " mode " << mode;
                ColorSpec colour = t.colour;
                ASSERT_EQ(FillRect(gc, b, 0, 0, 7, 3, nullptr, nullptr, nullptr, nullptr, &colour,
                                   static_cast<uint32_t>(mode)),
                          1);
                EXPECT_EQ(Pixels(a), Pixels(b)) << "type " << t.type << " mode " << mode << " opacity " << opacity;
                ImageFree(a);
                ImageFree(b);
                GcFree(gc);
            }
}

TEST_F(FillRenderTest, FountainThroughTheTargetsMasks)
{
    // Mask image: 0 keeps the pixel, 255 paints it, 128 mixes.
    Style s;
    s.steps = 1;
    s.stops = {Grey(250), Grey(250)};
    GfxContext* gc = MakeContext(s);
    GfxImage* im = MakeImage(IMAGE_GREY, 4, 1, 10);
    GfxImage* mask = MakeImage(IMAGE_MASK, 4, 1);
    const uint8_t weights[4] = {0, 255, 128, 0};
    std::memcpy(Px(mask, 0, 0), weights, 4);
    ImageSetMask(nullptr, nullptr, im, mask, nullptr);
    ASSERT_EQ(FillImage(gc, im), 1);
    EXPECT_EQ(*Px(im, 0, 0), 10);
    EXPECT_EQ(*Px(im, 1, 0), 250);
    EXPECT_EQ(*Px(im, 2, 0), Mix(128, 250, 10));
    EXPECT_EQ(*Px(im, 3, 0), 10);
    ImageFree(im);   // frees the mask with it

    // Run mask from a 1-bit picture: only inside its runs.
    GfxImage* bits = MakeImage(IMAGE_BITS, 6, 2);
    Px(bits, 0, 0)[0] = 0x64;   // 011001
    Px(bits, 0, 1)[0] = 0x84;   // 100001
    RunMask* runs = RunMaskFromBitmap(bits);
    ASSERT_NE(runs, nullptr);
    im = MakeImage(IMAGE_RGB, 6, 2, 1);
    ImageSetRunMask(im, runs);
    FillStyleFree(GcSetFillStyle(gc, MakeStyle(Style{})));   // a black-to-white linear fountain
    ASSERT_EQ(FillImage(gc, im), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) {
            // No step of the ramp (0, 28, 56 ... 255) is 1.
            if (Bit(bits, x, y) == 1)
                EXPECT_NE(Px(im, x, y)[0], 1) << x << "," << y;
            else
                EXPECT_EQ(Px(im, x, y)[0], 1) << x << "," << y;
        }
    ImageFree(im);
    ImageFree(bits);
    GcFree(gc);
}

TEST_F(FillRenderTest, FountainOnOneBitAndPaletteTargets)
{
    // Black to white in two steps across 16 pixels: one-bit pixels turn white at the half.
    Style s;
    s.steps = 2;
    GfxContext* gc = MakeContext(s);
    GfxImage* bits = MakeImage(IMAGE_BITS, 16, 2, 0xA5);
    ASSERT_EQ(FillArea(gc, bits, 0, 0, 16, 1), 1);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Bit(bits, x, 0), x < 8 ? 0 : 1) << x;
    EXPECT_EQ(Px(bits, 0, 1)[0], 0xA5);   // the row above is untouched
    // An area starting inside a byte writes only its own bits.
    ASSERT_EQ(FillArea(gc, bits, 3, 1, 8, 1), 1);
    const int row1[16] = {1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1};   // 0xA5 0xA5 around it
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Bit(bits, x, 1), row1[x]) << x;
    ImageFree(bits);

    // The uniform palette holds black and white exactly.
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    GfxImage* pal = MakePaletteImage(uniform, 10, 1);
    ASSERT_EQ(FillImage(gc, pal), 1);
    EXPECT_EQ(*Px(pal, 0, 0), UniformPaletteIndex(0, 0, 0));
    EXPECT_EQ(*Px(pal, 9, 0), UniformPaletteIndex(255, 255, 255));
    // A mode other than normal merges the palette's colours and maps the result back.
    FillStyleFree(GcSetFillStyle(gc, MakeStyle(Uniform(Rgb(0, 0, 0)))));
    GcGetFillStyle(gc)->type = FILL_LINEAR;
    GcSetMergeMode(gc, MergeInvert);
    ASSERT_EQ(FillImage(gc, pal), 1);
    EXPECT_EQ(*Px(pal, 0, 0), UniformPaletteIndex(255, 255, 255));
    EXPECT_EQ(*Px(pal, 9, 0), UniformPaletteIndex(0, 0, 0));
    ImageFree(pal);
    GfxPaletteFree(uniform);
    GcFree(gc);
}

TEST_F(FillRenderTest, EdgePadOnlyForTheCall)
{
    Style s;
    s.edgePad = 20;
    s.positions = {0, 100};
    GfxContext* gc = MakeContext(s);
    FillStyle* own = GcGetFillStyle(gc);
    GfxImage* im = MakeImage(IMAGE_GREY, 100, 1);
    ASSERT_EQ(FillImage(gc, im), 1);
    EXPECT_EQ(GcGetFillStyle(gc), own);
    EXPECT_EQ(own->stopCount, 2u);
    // Stops at 0, 33, 133, 166 of 166: black for the first fifth, white for the last.
    for (int x = 0; x < 100; ++x) {
        const double p = (x + 0.5) * 166 / 100;
        if (p < 32) {
            EXPECT_EQ(*Px(im, x, 0), 0) << x;
        }
        if (p > 134) {
            EXPECT_EQ(*Px(im, x, 0), 255) << x;
        }
    }
    EXPECT_GT(*Px(im, 50, 0), 100);
    EXPECT_LT(*Px(im, 50, 0), 155);
    ImageFree(im);
    GcFree(gc);
}

/* ---- fills through masks ------------------------------------------------------------------ */

TEST_F(FillRenderTest, FillThroughBitMask)
{
    GfxContext* gc = MakeContext(Uniform(Grey(200)));
    GfxImage* dst = MakeImage(IMAGE_GREY, 8, 6, 100);
    GfxPoint at = {2, 1};
    GfxRect area = {0, 2, 3, 0};
    const std::vector<uint8_t> before = Pixels(dst);
    // Not a one-bit mask: failure, nothing drawn.
    GfxImage* grey = MakeImage(IMAGE_GREY, 4, 3, 255);
    EXPECT_EQ(FillThroughBitMask(gc, dst, grey, &at, &area), 0);
    EXPECT_EQ(Pixels(dst), before);
    ImageFree(grey);
    EXPECT_EQ(FillThroughBitMask(gc, dst, nullptr, &at, &area), 0);

    GfxImage* mask = MakeImage(IMAGE_BITS, 4, 3);
    Px(mask, 0, 0)[0] = 0x90;   // 1001
    Px(mask, 0, 1)[0] = 0x60;   // 0110
    Px(mask, 0, 2)[0] = 0xF0;   // 1111
    ASSERT_EQ(FillThroughBitMask(gc, dst, mask, &at, &area), 1);
    size_t blocks = QHeapLiveBlocks();
    ASSERT_EQ(FillThroughBitMask(gc, dst, mask, &at, &area), 1);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 2 && x < 6 && y >= 1 && y < 4 && Bit(mask, x - 2, y - 1);
            ASSERT_EQ(*Px(dst, x, y), in ? 200 : 100) << x << "," << y;
        }
    // The context's opacity applies once, and its mode against the destination's pixels.
    ImageFree(dst);
    dst = MakeImage(IMAGE_GREY, 8, 6, 100);
    GcSetOpacity(gc, 128);
    ASSERT_EQ(FillThroughBitMask(gc, dst, mask, &at, &area), 1);
    EXPECT_EQ(*Px(dst, 2, 1), Mix(128, 200, 100));
    EXPECT_EQ(gc->opacity, 128);
    GcSetOpacity(gc, 255);
    ImageFree(dst);
    dst = MakeImage(IMAGE_GREY, 8, 6, 100);
    FillStyleFree(GcSetFillStyle(gc, MakeStyle(Uniform(Grey(100)))));
    GcSetMergeMode(gc, MergeAdd);
    ASSERT_EQ(FillThroughBitMask(gc, dst, mask, &at, &area), 1);
    EXPECT_EQ(*Px(dst, 3, 2), 200);
    EXPECT_EQ(*Px(dst, 2, 2), 100);
    EXPECT_EQ(GcGetMergeMode(gc), MergeAdd);
    // A hollow style fails the fill: nothing merged, nothing left behind.
    GcGetFillStyle(gc)->type = FILL_HOLLOW;
    const std::vector<uint8_t> now = Pixels(dst);
    EXPECT_EQ(FillThroughBitMask(gc, dst, mask, &at, &area), 0);
    EXPECT_EQ(Pixels(dst), now);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    ImageFree(mask);
    ImageFree(dst);
    GcFree(gc);
}

TEST_F(FillRenderTest, FillThroughMasks)
{
    GfxContext* gc = MakeContext(Uniform(Grey(240)));
    GfxImage* dst = MakeImage(IMAGE_GREY, 6, 4, 40);
    GfxPoint at = {1, 1};
    GfxRect area = {0, 2, 4, 0};
    EXPECT_EQ(FillThroughMasks(gc, dst, nullptr, nullptr, &at, &area), 0);
    EXPECT_EQ(Pixels(dst), std::vector<uint8_t>(24, 40));

    // A mask image of 5 x 3: its weights, once.
    GfxImage* mask = MakeImage(IMAGE_MASK, 5, 3, 0);
    *Px(mask, 0, 0) = 255;
    *Px(mask, 2, 1) = 128;
    *Px(mask, 4, 2) = 64;
    ASSERT_EQ(FillThroughMasks(gc, dst, nullptr, mask, &at, &area), 1);
    EXPECT_EQ(*Px(dst, 1, 1), 240);
    EXPECT_EQ(*Px(dst, 3, 2), Mix(128, 240, 40));
    EXPECT_EQ(*Px(dst, 5, 3), Mix(64, 240, 40));
    EXPECT_EQ(*Px(dst, 2, 1), 40);
    EXPECT_EQ(*Px(dst, 0, 0), 40);

    // A run mask and the mask image together: both must let the paint through.
    GfxImage* bits = MakeImage(IMAGE_BITS, 5, 3);
    Px(bits, 0, 1)[0] = 0xF8;   // the middle row only
    RunMask* runs = RunMaskFromBitmap(bits);
    ImageFree(dst);
    dst = MakeImage(IMAGE_GREY, 6, 4, 40);
    ASSERT_EQ(FillThroughMasks(gc, dst, runs, mask, &at, &area), 1);
    EXPECT_EQ(*Px(dst, 1, 1), 40);   // mask 255, outside the runs
    EXPECT_EQ(*Px(dst, 3, 2), Mix(128, 240, 40));
    EXPECT_EQ(*Px(dst, 5, 3), 40);
    // The caller keeps both masks.
    EXPECT_EQ(runs->width, 5);
    EXPECT_EQ(*Px(mask, 2, 1), 128);
    RunMaskFree(runs);
    ImageFree(bits);
    ImageFree(mask);
    ImageFree(dst);
    GcFree(gc);
}

TEST_F(FillRenderTest, FillsThroughMasksLayTheStyleOverTheMasksWhereverTheyLie)
{
    // Masks of 9 x 7 over a 6 x 4 destination, their corner 2 left of and 3 below it: every
    // destination pixel lies inside them.  The texture of 4 x 3 is tiled from the masks' corner;
    // mask column 3 is outside the runs, mask row 4 has the weight 0 and pixel (5, 5) 128.
    GfxImage* texture = MakeImage(IMAGE_GREY, 4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) *Px(texture, x, y) = static_cast<uint8_t>(20 + 30 * x + 60 * y);
    GfxContext* gc = TextureContext(texture);
    GfxImage* bits = MakeImage(IMAGE_BITS, 9, 7);
    for (int y = 0; y < 7; ++y) {
        Px(bits, 0, y)[0] = 0xEF;
        Px(bits, 0, y)[1] = 0x80;
    }
    RunMask* runs = RunMaskFromBitmap(bits);
    ASSERT_NE(runs, nullptr);
    GfxImage* mask = MakeImage(IMAGE_MASK, 9, 7, 255);
    for (int x = 0; x < 9; ++x) *Px(mask, x, 4) = 0;
    *Px(mask, 5, 5) = 128;
    const GfxPoint at = {-2, -3};
    const GfxRect area = {0, 6, 8, 0};
    // The half-weighted pixel is blended by the table the processor chooses: each in turn.
    for (const TableChoice& choice : kBoth)
        for (int withRuns = 0; withRuns <= 1; ++withRuns) {
            PinnedTables pin(choice);
            GfxImage* dst = MakeImage(IMAGE_GREY, 6, 4, 7);
            ASSERT_EQ(FillThroughMasks(gc, dst, withRuns ? runs : nullptr, mask, &at, &area), 1) << withRuns;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) {
                    const int u = x - at.x, v = y - at.y;   // in the masks
                    const int style = *Px(texture, u % 4, v % 3);
                    int want = style;
                    if ((withRuns && u == 3) || v == 4) want = 7;
                    else if (u == 5 && v == 5)
                        want = choice.cpuClass == kP6.cpuClass ? MixP6(128, style, 7) : Mix(128, style, 7);
                    EXPECT_EQ(*Px(dst, x, y), want)
                        << choice.name << ", runs " << withRuns << " at " << x << "," << y;
                }
            ImageFree(dst);
        }
    RunMaskFree(runs);
    ImageFree(bits);
    ImageFree(mask);
    ImageFree(texture);
    GcFree(gc);
}

TEST_F(FillRenderTest, MergedSourceMasksMoveWithTheSource)
{
    // A masked source merged at another place than its own: its run mask and mask image move
    // with its pixels (fills through masks merge their temporary image this way).
    GfxImage* src = MakeImage(IMAGE_GREY, 3, 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) *Px(src, x, y) = static_cast<uint8_t>(100 + 10 * x + 50 * y);
    GfxImage* bits = MakeImage(IMAGE_BITS, 3, 2);
    Px(bits, 0, 0)[0] = 0xA0;   // 101
    Px(bits, 0, 1)[0] = 0x40;   // 010
    RunMask* runs = RunMaskFromBitmap(bits);
    GfxImage* mask = MakeImage(IMAGE_MASK, 3, 2, 255);
    *Px(mask, 2, 0) = 0;
    for (uint32_t flags : {MERGE_USE_SRC_RUNMASK, MERGE_USE_SRC_MASK, MERGE_USE_SRC_RUNMASK | MERGE_USE_SRC_MASK}) {
        ImageSetRunMask(src, (flags & MERGE_USE_SRC_RUNMASK) ? runs : nullptr);
        ImageSetMask(nullptr, nullptr, src, (flags & MERGE_USE_SRC_MASK) ? mask : nullptr, nullptr);
        GfxImage* dst = MakeImage(IMAGE_GREY, 7, 5, 9);
        ASSERT_EQ(MergeImage(nullptr, dst, 3, 2, 3, 2, nullptr, src, 0, 0, 3, 2, nullptr, flags), 1) << flags;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const int u = x - 3, v = y - 2;
                bool in = u >= 0 && u < 3 && v >= 0 && v < 2;
                if (in && (flags & MERGE_USE_SRC_RUNMASK)) in = Bit(bits, u, v) == 1;
                if (in && (flags & MERGE_USE_SRC_MASK)) in = *Px(mask, u, v) == 255;
                ASSERT_EQ(*Px(dst, x, y), in ? *Px(src, u, v) : 9) << flags << " at " << x << "," << y;
            }
        ImageFree(dst);
    }
    ImageSetRunMask(src, nullptr);
    ImageSetMask(nullptr, nullptr, src, nullptr, nullptr);
    RunMaskFree(runs);
    ImageFree(mask);
    ImageFree(bits);
    ImageFree(src);
}

}  // namespace
