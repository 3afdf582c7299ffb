// Ornavel's runs through the driver over a host of the tests: what prepare and start refuse, every
// symmetry type, feathered seams, offsets, blend modes and opacity against a reference that builds
// the tile from the host's pixels by the tiling rules (not the module's tile code) and places it
// pixel by pixel; source files; progress, stops and what a run leaves behind; the tile built for
// saving and the dialog's preview renderer.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "controls/msgbox.h"
#include "filters/driver.h"
#include "filters/fltdlg.h"
#include "filters/ornavel.h"
#include "filters/ornavelrun.h"
#include "filters/ornvdlg.h"
#include "filters/symmetry.h"
#include "filters/tileblend.h"
#include "filters/tileengine.h"
#include "filters/tilefile.h"
#include "gfx/core/image.h"
#include "ornavel_reference.h"
#include "ornavel_support.h"
#include "platform/heap/qheap.h"
#include "test_env.h"
#include "test_host.h"

namespace {

int g_beeps = 0;
BOOL WINAPI CountBeep(UINT) {
    ++g_beeps;
    return TRUE;
}

struct OrnavelRun : ::testing::Test {
    void SetUp() override {
        ShownBoxes().clear();
        g_beeps = 0;
        ControlsSetMessageBeep(CountBeep);
    }
    void TearDown() override {
        ControlsSetMessageBeep(nullptr);
        OrnavelSetCompact(nullptr);
    }
};

int Mode(int planes) { return planes == 1 ? plugInModeGrayScale : planes == 4 ? plugInModeCMYKColor : plugInModeRGBColor; }

Picture PictureOf(const TestHost& h) {
    Picture p(h.width, h.height, h.planes);
    p.pixels = h.image;
    return p;
}

// A host with a smooth picture (a little noise on it) and a filter area inset from its edges.
struct Host {
    TestHost host;
    Picture before;
    int left, top, width, height;
    Host(int w, int h, int planes, int inset = 3) : host(w, h, planes), left(inset), top(inset + 1) {
        const Picture smooth = SmoothPicture(w, h, planes), noise = RandomPicture(w, h, planes, uint32_t(w * h));
        for (size_t i = 0; i < host.image.size(); ++i) host.image[i] = uint8_t(smooth.pixels[i] + noise.pixels[i] % 5);
        width = w - 2 * inset;
        height = h - 2 * inset - 1;
        host.SetFilterRect(left, top, left + width, top + height);
        before = PictureOf(host);
    }
    OrnavelParams* Block() {
        if (!OrnavelParamsOf(&host.rec)) {
            EXPECT_EQ(FilterEnsureBlock(&host.rec, kFilterOrnavel), 0);
        }
        return OrnavelParamsOf(&host.rec);
    }
    Picture Area(const Picture& p) const { return Crop(p, left, top, width, height); }
};

// The tile the run must build from the filter area with the block's settings, and where it lies.
// The pattern gives the cell's place and measures and the feather margins; the tile itself comes
// from the references written from the tiling rules (ornavel_reference.h), and the
// seams of rectangle and square cells from their partner tables. Polygon cells' seams are the
// module's own blend (their feather masks are drawn by the engine; polyseam_tests checks them).
struct Expected {
    Picture tile;
    int ox = 0, oy = 0, shift = 0;
};

int Wrap(int v, int m) { return m > 0 ? (v % m + m) % m : 0; }

Expected ExpectedTile(const Picture& area, const OrnavelParams& b) {
    double box[5];
    AreaFromFractions(b.areaFractions, box, area.width, area.height);
    SymmetryPattern* p = SetUpPattern(int(b.symmetryType), area.width, area.height,
                                      CellSelection{box[0], box[1], box[2], box[3], box[4]},
                                      int(std::min(b.featherPercent, 100u)));
    const int type = p->Type();
    if (type == 7 || type == 10 || type == 14 || type == 17) p->feather = 0;
    ShortRect r;
    p->GetSourceRect(&r);
    const Picture src = Crop(area, r.left, r.top, r.right - r.left, r.bottom - r.top);
    Picture cell = src;
    if (p->feather) {
        const int f = p->featherMargins.left;
        cell = Crop(src, f, p->featherMargins.top, p->extentWidth, p->extentHeight);
        const bool rectangle = type == 3 || type == 4 || type == 5 || type == 6 || type == 8 || type == 12;
        if (rectangle) {
            EXPECT_EQ(p->featherMargins.top, f);
            EXPECT_EQ(src.width, p->extentWidth + 2 * f);
            cell = ReferenceRectSeams(type, src, f, p->extentWidth, p->extentHeight);
        } else {
            const int16_t kind = int16_t(area.bytes);
            p->BlendCellEdges(src.pixels.data(), src.Stride(), kind, 0, cell.pixels.data(), cell.Stride(), kind);
        }
    }
    Expected e;
    if (type >= 13) {
        bool covered = false;
        e.tile = ReferenceHexTile(*p, cell, &covered);
        EXPECT_TRUE(covered) << type;
    } else if (const auto* q = dynamic_cast<const ParallelogramCell*>(p)) {
        e.tile = ReferenceCopyTile(type, cell, q->cellWidth, q->cellHeight, q->cellShear);
    } else if (const auto* q = dynamic_cast<const RectangleCell*>(p)) {
        e.tile = ReferenceCopyTile(type, cell, q->cellWidth, q->cellHeight, 0);
    } else {
        const int s = dynamic_cast<const SizedCell*>(p)->cellSize;
        e.tile = ReferenceCopyTile(type, cell, s, s, 0);
    }
    EXPECT_EQ(e.tile.width, p->tileWidth) << type;
    EXPECT_EQ(e.tile.height, p->tileHeight) << type;
    e.ox = p->cellX + Wrap(int(area.width * b.offsetFractions[0]), p->tileWidth);
    e.oy = p->cellY + Wrap(int(area.height * b.offsetFractions[1]), p->tileHeight);
    e.shift = p->rowShift;
    SymmetryFree();
    return e;
}

// The host's picture after the run: the filter area as the reference lays the tile, the rest as
// it was.
Picture ExpectedPicture(const Host& h, const OrnavelParams& b, const Expected& e, int order = 0) {
    const Picture area = h.Area(h.before);
    const Picture laid = LayTile(area, e.tile, b.blendMode, std::clamp<int>(int(b.opacity), 1, 100), e.ox, e.oy,
                                 e.shift, order);
    Picture out = h.before;
    for (int y = 0; y < h.height; ++y) memcpy(out.At(h.left, h.top + y), laid.At(0, y), size_t(laid.Stride()));
    return out;
}

// Runs the block as set and compares the whole picture with the reference.
void ExpectRunMatches(Host& h, const std::string& what) {
    SCOPED_TRACE(what);
    const OrnavelParams b = *h.Block();
    ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
    const Picture want = ExpectedPicture(h, b, ExpectedTile(h.Area(h.before), b));
    const Picture got = PictureOf(h.host);
    size_t differ = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) differ += got.pixels[i] != want.pixels[i];
    EXPECT_EQ(differ, 0u);
}

// An area under 50 pixels either way is refused with its size and the least Ornavel needs, and a
// code of its own: the user was told, and a host must not take it for a cancel.
TEST_F(OrnavelRun, SmallAreasAreRefusedAtPrepare) {
    struct Case {
        int w, h;
        int16_t result;
    };
    // (Under 3 pixels a side the defaults' box has no height: still the area is what is said.)
    for (const Case& c : {Case{49, 200, 9993}, Case{200, 49, 9993}, Case{49, 49, 9993}, Case{2, 2, 9993}, Case{50, 50, 0}}) {
        TestHost host(c.w + 10, c.h + 10, 3);
        host.SetFilterRect(5, 5, 5 + c.w, 5 + c.h);
        ShownBoxes().clear();
        g_beeps = 0;
        EXPECT_EQ(host.Run(kFilterOrnavel), c.result) << c.w << "x" << c.h;
        if (c.result == 0) {
            EXPECT_TRUE(ShownBoxes().empty());
            continue;
        }
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ShownBoxes()[0].text, "The filter area is " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                            " pixels: Ornavel needs an area of at least 50 x 50 pixels to tile. "
                                            "Select a larger area.");
        EXPECT_EQ(ShownBoxes()[0].caption, "Ornavel - Error");
        EXPECT_EQ(ShownBoxes()[0].type, unsigned(MB_OK | MB_ICONSTOP | MB_TASKMODAL));
        EXPECT_EQ(g_beeps, 1);
        EXPECT_EQ(host.rec.parameters, nullptr);  // the first run's block goes with it
        EXPECT_EQ(host.data, 0);
    }
}

// Values no run can use are refused when the block is read, with their own message: NaN or
// infinite fractions, area fractions outside the source or out of order, a shear or an offset
// fraction out of all reach, an aspect or scale that is no number, a symmetry type outside 1 to
// 17, a blend mode outside 1 to 9, an opacity outside 1 to 100, a feather percent above 100, a
// source kind other than 1 (a file) and 2 (the image), a source path that runs past its field. (A
// NaN fraction used to pass every size test as false and end in "Image is too small"; area
// fractions of 1e9 tiled from another place with success, an offset fraction of 1e300 moved the
// tile by nothing and was stored back as 0; an unknown blend mode drew nothing, an unknown source
// kind was taken for the image, and opacity 0 was run at 1 and stored back so.)
TEST_F(OrnavelRun, DamagedValuesAreRefusedAsTheBlockIsRead) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        void (*damage)(OrnavelParams*, double, double);
    };
    const Case cases[] = {
        {"NaN area fractions", [](OrnavelParams* b, double n, double) { b->areaFractions[0] = b->areaFractions[2] = n; }},
        {"a NaN shear", [](OrnavelParams* b, double n, double) { b->areaFractions[4] = n; }},
        {"an infinite right edge", [](OrnavelParams* b, double, double i) { b->areaFractions[3] = i; }},
        {"a NaN offset", [](OrnavelParams* b, double n, double) { b->offsetFractions[1] = n; }},
        {"area fractions of 1e9",
         [](OrnavelParams* b, double, double) { b->areaFractions[2] = b->areaFractions[3] = 1e9; }},
        {"a top of -0.01", [](OrnavelParams* b, double, double) { b->areaFractions[0] = -0.01; }},
        {"a left past the right",
         [](OrnavelParams* b, double, double) { b->areaFractions[1] = b->areaFractions[3] + 0.01; }},
        {"a bottom of 1.08", [](OrnavelParams* b, double, double) { b->areaFractions[2] = 1.08; }},
        {"a shear of 1e9", [](OrnavelParams* b, double, double) { b->areaFractions[4] = 1e9; }},
        {"an offset of 1e300", [](OrnavelParams* b, double, double) { b->offsetFractions[0] = 1e300; }},
        {"an offset of -656", [](OrnavelParams* b, double, double) { b->offsetFractions[1] = -656; }},
        {"a NaN aspect", [](OrnavelParams* b, double n, double) { b->aspect = n; }},
        {"an infinite preview scale", [](OrnavelParams* b, double, double i) { b->previewScale[0] = -i; }},
        {"symmetry type 0", [](OrnavelParams* b, double, double) { b->symmetryType = 0; }},
        {"symmetry type 18", [](OrnavelParams* b, double, double) { b->symmetryType = 18; }},
        {"blend mode 0", [](OrnavelParams* b, double, double) { b->blendMode = 0; }},
        {"blend mode 10", [](OrnavelParams* b, double, double) { b->blendMode = 10; }},
        {"blend mode -3", [](OrnavelParams* b, double, double) { b->blendMode = -3; }},
        {"opacity 0", [](OrnavelParams* b, double, double) { b->opacity = 0; }},
        {"opacity 101", [](OrnavelParams* b, double, double) { b->opacity = 101; }},
        {"feather percent 101", [](OrnavelParams* b, double, double) { b->featherPercent = 101; }},
        {"source kind 0", [](OrnavelParams* b, double, double) { b->sourceKind = 0; }},
        {"source kind 7", [](OrnavelParams* b, double, double) { b->sourceKind = 7; }},
        {"a source path without its end",
         [](OrnavelParams* b, double, double) { memset(b->sourcePath, 'a', sizeof b->sourcePath); }},
    };
    for (const Case& c : cases) {
        Host h(96, 83, 3);
        c.damage(h.Block(), nan, inf);
        ShownBoxes().clear();
        g_beeps = 0;
        EXPECT_EQ(h.host.Run(kFilterOrnavel), kResultBlockReported) << c.what;
        ASSERT_EQ(ShownBoxes().size(), 1u) << c.what;
        EXPECT_EQ(ShownBoxes()[0].text,
                  "The stored Ornavel settings are damaged and cannot be used.\r\nChoose new ones in Ornavel's dialog.")
            << c.what;
        EXPECT_EQ(ShownBoxes()[0].caption, "Ornavel - Error");
        EXPECT_EQ(g_beeps, 1);
        EXPECT_TRUE(PictureOf(h.host).pixels == h.before.pixels) << c.what;
        EXPECT_EQ(h.host.data, 0);
    }
}

// The dialog is where new values are chosen: damaged values give way to the defaults there.
TEST_F(OrnavelRun, TheDialogStartsDamagedValuesAnew) {
    FilterSetDialogRunner([](HINSTANCE, int32_t, HWND, DLGPROC, FilterDialogContext* context) -> INT_PTR {
        const auto* b = reinterpret_cast<const OrnavelParams*>(context->params);
        EXPECT_TRUE(OrnavelParamsUsable(b));
        EXPECT_EQ(b->symmetryType, uint32_t(kSymmetryDefaultType));
        return IDOK;
    });
    Host h(96, 83, 3);
    h.Block()->areaFractions[1] = std::numeric_limits<double>::quiet_NaN();
    ShownBoxes().clear();
    EXPECT_EQ(h.host.Run(kFilterOrnavel, true), 0);
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_TRUE(OrnavelParamsUsable(h.Block()));
    FilterSetDialogRunner(nullptr);
}

TEST_F(OrnavelRun, BudgetAndImageModesAtStart) {
    // The budget at prepare: Wine answers no free memory, so with no maxSpace the floor.
    {
        TestHost host(60, 60, 3);
        ASSERT_EQ(host.Call(filterSelectorPrepare, kFilterOrnavel), 0);
        EXPECT_EQ(host.rec.bufferSpace, kOrnavelLeastBufferSpace);
        OrnavelSetCompact([](uint64_t) -> uint64_t { return 0xFFFFFFFFull; });
        host.rec.maxSpace = 64 << 20;
        ASSERT_EQ(host.Call(filterSelectorPrepare, kFilterOrnavel), 0);
        EXPECT_EQ(host.rec.bufferSpace, 64 << 20);  // never more than the host offers
        OrnavelSetCompact(nullptr);
    }
    struct Case {
        int planes, mode;
        int16_t result;
        int16_t hiPlane;
    };
    for (const Case& c : {Case{1, plugInModeGrayScale, 0, 0}, Case{3, plugInModeRGBColor, 0, 2},
                          Case{4, plugInModeCMYKColor, 0, 3}, Case{3, 9, -19, 0}, Case{3, 2, -19, 0}}) {
        TestHost host(60, 60, c.planes);
        host.rec.imageMode = int16(c.mode);
        ASSERT_EQ(host.Call(filterSelectorPrepare, kFilterOrnavel), 0);
        const int16_t r = host.Call(filterSelectorStart, kFilterOrnavel);
        EXPECT_EQ(r, c.result) << c.mode;
        if (r == 0) {
            EXPECT_EQ(host.rec.inLoPlane, 0);
            EXPECT_EQ(host.rec.inHiPlane, c.hiPlane);
            EXPECT_EQ(host.rec.outHiPlane, c.hiPlane);
            // The area the tile comes from, and the first pixel.
            EXPECT_EQ(host.rec.outRect.bottom - host.rec.outRect.top, 1);
            EXPECT_EQ(host.rec.outRect.right - host.rec.outRect.left, 1);
            EXPECT_GT(host.rec.inRect.bottom - host.rec.inRect.top, 1);
            EXPECT_EQ(host.Call(filterSelectorFinish, kFilterOrnavel), 0);
        } else {
            EXPECT_EQ(g_ornavel.lastResult, -30101);
            EXPECT_EQ(host.data, 0);
        }
    }
}

TEST_F(OrnavelRun, EveryTypeAgainstTheReference) {
    for (int type = 1; type <= kSymmetryTypeCount; ++type)
        for (int planes : {3, 1, 4}) {
            if (planes != 3 && type % 4 != 1 && type != 8) continue;  // grey and CMYK for a few types
            Host h(96, 83, planes);
            OrnavelParams* b = h.Block();
            b->symmetryType = uint32_t(type);
            if (type == 1) {
                b->areaFractions[4] = 0.4;  // a sheared cell: each band of tile rows moves along
                b->areaFractions[3] += 0.1;
            }
            ExpectRunMatches(h, "type " + std::to_string(type) + " planes " + std::to_string(planes));
        }
}

TEST_F(OrnavelRun, FeatheredRectangleAndSquareSeams) {
    for (int type : {3, 4, 5, 6, 7, 8, 12})
        for (int percent : {50, 100}) {
            Host h(120, 90, 3);
            OrnavelParams* b = h.Block();
            b->symmetryType = uint32_t(type);
            b->featherPercent = uint32_t(percent);
            ExpectRunMatches(h, "type " + std::to_string(type) + " feather " + std::to_string(percent));
            if (type == 7) continue;
            // The seams did change the picture compared with no feather.
            Host plain(120, 90, 3);
            plain.Block()->symmetryType = uint32_t(type);
            ASSERT_EQ(plain.host.Run(kFilterOrnavel), 0);
            EXPECT_NE(plain.host.image, h.host.image) << type;
        }
}

TEST_F(OrnavelRun, FeatheredPolygonSeams) {
    for (int type : {1, 2, 9, 11, 13, 15, 16})
        for (int percent : {50, 100}) {
            Host h(120, 90, 3);
            OrnavelParams* b = h.Block();
            b->symmetryType = uint32_t(type);
            b->featherPercent = uint32_t(percent);
            ExpectRunMatches(h, "type " + std::to_string(type) + " feather " + std::to_string(percent));
            Host plain(120, 90, 3);
            plain.Block()->symmetryType = uint32_t(type);
            ASSERT_EQ(plain.host.Run(kFilterOrnavel), 0);
            EXPECT_NE(plain.host.image, h.host.image) << type;
        }
}

TEST_F(OrnavelRun, OffsetsBlendModesAndOpacity) {
    struct Case {
        int type, planes, mode, opacity;
        double fx, fy;
    };
    const Case cases[] = {
        {8, 3, kTileBlendNormal, 100, 0.3, -0.7},   {3, 3, kTileBlendDarken, 70, -1.25, 0.05},
        {13, 3, kTileBlendHue, 100, 0.5, 0.5},      {5, 3, kTileBlendSaturation, 33, 0.9, 0.1},
        {12, 3, kTileBlendColor, 100, 0, 0.2},      {16, 3, kTileBlendLuminosity, 45, 0.01, 0.99},
        {6, 4, kTileBlendMultiply, 100, 0.2, 0.3},  {4, 1, kTileBlendScreen, 20, 0.7, 0.4},
        {1, 3, kTileBlendLighten, 1, 0.15, 0.6},    {11, 4, kTileBlendColor, 60, -0.3, 0.8},
    };
    for (const Case& c : cases) {
        Host h(90, 70, c.planes);
        OrnavelParams* b = h.Block();
        b->symmetryType = uint32_t(c.type);
        b->blendMode = c.mode;
        b->opacity = uint32_t(c.opacity);
        b->offsetFractions[0] = c.fx;
        b->offsetFractions[1] = c.fy;
        ExpectRunMatches(h, "mode " + std::to_string(c.mode) + " type " + std::to_string(c.type));
    }
}

TEST_F(OrnavelRun, ColourModesTakeTheHostsRowsRedFirst) {
    // The colour modes weigh red, green and blue differently: rows read blue first would take the
    // luminance from the wrong channels.
    for (int mode : {kTileBlendHue, kTileBlendSaturation, kTileBlendColor, kTileBlendLuminosity}) {
        Host h(90, 70, 3);
        OrnavelParams* b = h.Block();
        b->blendMode = mode;
        const OrnavelParams settings = *b;
        ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
        const Expected e = ExpectedTile(h.Area(h.before), settings);
        EXPECT_TRUE(PictureOf(h.host).pixels == ExpectedPicture(h, settings, e, 0).pixels) << mode;
        EXPECT_FALSE(PictureOf(h.host).pixels == ExpectedPicture(h, settings, e, 1).pixels) << mode;
    }
}

TEST_F(OrnavelRun, TheCellStaysWhereItIs) {
    // With no offset the tile's first copy of the cell lies on the cell itself: there the picture
    // is unchanged (each of these types starts its tile with the cell as it is).
    for (int type = 2; type <= 12; ++type) {
        Host h(100, 80, 3);
        OrnavelParams* b = h.Block();
        b->symmetryType = uint32_t(type);
        b->areaFractions[0] = 0.2, b->areaFractions[1] = 0.3, b->areaFractions[2] = 0.55, b->areaFractions[3] = 0.6;
        ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
        const int x0 = int(0.3 * h.width + 1e-7), y0 = int(0.2 * h.height + 1e-7);
        const Picture out = PictureOf(h.host);
        const bool triangle = type == 2 || (type >= 9 && type <= 11);  // the lower-left half of a square
        for (int y = y0 + 2; y < y0 + 12; ++y)
            for (int x = x0 + 2; x < x0 + 12; ++x)
                for (int k = 0; k < 3 && (!triangle || x - x0 < y - y0); ++k)
                    ASSERT_EQ(out.At(h.left + x, h.top + y)[k], h.before.At(h.left + x, h.top + y)[k])
                        << "type " << type << " at " << x << "," << y;
        EXPECT_NE(out.pixels, h.before.pixels) << type;
    }
}

// Each value the dialog chooses runs at both ends of its range and is kept as it was; one past
// an end, or far past, the block is refused as damaged (the user is told) and the picture stays.
// So do the area, shear and offset fractions at and past the ends of their ranges.
// (Opacity 0 used to run at 1 and be stored back so, a blend mode outside the list left the rows
// as the host gave them, a feather above 100 % ran as a full one.)
TEST_F(OrnavelRun, BlockValuesOutsideTheirRanges) {
    struct Case {
        const char* what;
        void (*set)(OrnavelParams*);
        bool runs;
    };
    const Case cases[] = {
        {"opacity 1", [](OrnavelParams* b) { b->opacity = 1; }, true},
        {"opacity 100", [](OrnavelParams* b) { b->opacity = 100; }, true},
        {"opacity 0", [](OrnavelParams* b) { b->opacity = 0; }, false},
        {"opacity 101", [](OrnavelParams* b) { b->opacity = 101; }, false},
        {"opacity 4000000000", [](OrnavelParams* b) { b->opacity = 4000000000u; }, false},
        {"blend mode 1", [](OrnavelParams* b) { b->blendMode = kTileBlendNormal; }, true},
        {"blend mode 9", [](OrnavelParams* b) { b->blendMode = kTileBlendScreen; }, true},
        {"blend mode 0", [](OrnavelParams* b) { b->blendMode = 0; }, false},
        {"blend mode 10", [](OrnavelParams* b) { b->blendMode = 10; }, false},
        {"feather 0 %", [](OrnavelParams* b) { b->symmetryType = 3, b->featherPercent = 0; }, true},
        {"feather 100 %", [](OrnavelParams* b) { b->symmetryType = 3, b->featherPercent = 100; }, true},
        {"feather 101 %", [](OrnavelParams* b) { b->symmetryType = 3, b->featherPercent = 101; }, false},
        {"feather 4000000000 %", [](OrnavelParams* b) { b->symmetryType = 3, b->featherPercent = 4000000000u; }, false},
        {"symmetry type 1", [](OrnavelParams* b) { b->symmetryType = 1; }, true},
        {"symmetry type 17", [](OrnavelParams* b) { b->symmetryType = 17; }, true},
        {"symmetry type 0", [](OrnavelParams* b) { b->symmetryType = 0; }, false},
        {"symmetry type 18", [](OrnavelParams* b) { b->symmetryType = 18; }, false},
        {"symmetry type 0xFFFFFFFF", [](OrnavelParams* b) { b->symmetryType = 0xFFFFFFFFu; }, false},
        {"source kind 2", [](OrnavelParams* b) { b->sourceKind = kOrnavelSourceImage; }, true},
        {"source kind 3", [](OrnavelParams* b) { b->sourceKind = 3; }, false},
        // The patch's box: the whole source, and a pixel of the smallest source past its far edges
        // (the dialog's rounding), run; past that, or before the near edges, the box is refused.
        {"the box 0 to 1",
         [](OrnavelParams* b) {
             b->areaFractions[0] = b->areaFractions[1] = 0;
             b->areaFractions[2] = b->areaFractions[3] = 1;
         },
         true},
        {"the box to 1 and a pixel",
         [](OrnavelParams* b) { b->areaFractions[2] = b->areaFractions[3] = 1 + kOrnavelAreaSlack; }, true},
        {"a right edge past that", [](OrnavelParams* b) { b->areaFractions[3] = 1 + kOrnavelAreaSlack + 1e-9; },
         false},
        {"a left edge of -1e-9", [](OrnavelParams* b) { b->areaFractions[1] = -1e-9; }, false},
        {"a bottom above the top", [](OrnavelParams* b) { std::swap(b->areaFractions[0], b->areaFractions[2]); },
         false},
        // A box of no height or no width holds nothing to tile; one of less than a pixel of this
        // source (the dialog's box on a larger picture) is some area, and runs as the least cell.
        {"a bottom on the top", [](OrnavelParams* b) { b->areaFractions[2] = b->areaFractions[0]; }, false},
        {"a right on the left", [](OrnavelParams* b) { b->areaFractions[3] = b->areaFractions[1]; }, false},
        {"a box of a tenth of a pixel",
         [](OrnavelParams* b) {
             b->areaFractions[2] = b->areaFractions[0] + 0.1 / 80;
             b->areaFractions[3] = b->areaFractions[1] + 0.1 / 100;
         },
         true},
        // The shear (type 1 alone has one) at its reach either way, and past it.
        {"the largest shear", [](OrnavelParams* b) { b->symmetryType = 1, b->areaFractions[4] = kOrnavelMostShear; },
         true},
        {"the largest shear to the left",
         [](OrnavelParams* b) { b->symmetryType = 1, b->areaFractions[4] = -kOrnavelMostShear; }, true},
        {"a shear past it",
         [](OrnavelParams* b) { b->symmetryType = 1, b->areaFractions[4] = kOrnavelMostShear * 1.001; }, false},
        // The offsets at their reach either way, and past it.
        {"the largest offsets",
         [](OrnavelParams* b) {
             b->offsetFractions[0] = kOrnavelMostOffset;
             b->offsetFractions[1] = -kOrnavelMostOffset;
         },
         true},
        {"an offset past them", [](OrnavelParams* b) { b->offsetFractions[0] = -kOrnavelMostOffset * 1.001; }, false},
    };
    for (const Case& c : cases) {
        Host h(100, 80, 3);
        c.set(h.Block());
        const uint32_t opacity = h.Block()->opacity, feather = h.Block()->featherPercent;
        const int32_t blend = h.Block()->blendMode;
        ShownBoxes().clear();
        if (c.runs) {
            EXPECT_EQ(h.host.Run(kFilterOrnavel), 0) << c.what;
            EXPECT_TRUE(ShownBoxes().empty()) << c.what;
            EXPECT_NE(h.host.image, h.before.pixels) << c.what;
            EXPECT_EQ(h.Block()->opacity, opacity) << c.what;
            EXPECT_EQ(h.Block()->blendMode, blend) << c.what;
            EXPECT_EQ(h.Block()->featherPercent, feather) << c.what;
        } else {
            EXPECT_EQ(h.host.Run(kFilterOrnavel), kResultBlockReported) << c.what;
            EXPECT_EQ(ShownBoxes().size(), 1u) << c.what;  // the user is told why
            EXPECT_EQ(h.host.image, h.before.pixels) << c.what;
        }
    }
}

// What the dialog's OK writes always has some height and width: the box is at least a pixel of the
// source preview either way, and the preview never magnifies, so at least a pixel of the source.
// The smallest outline there is (every point in one spot), on a preview at 1:1 and on one a
// fifth of the source, of the image or of a source file's area, gives a block a run takes.
TEST_F(OrnavelRun, TheDialogWritesNoBoxOfNoHeightOrWidth) {
    struct Case { const char* what; uint32_t kind; double scale; };
    for (const Case& c : {Case{"the image at 1:1", kOrnavelSourceImage, 1.0}, Case{"the image", kOrnavelSourceImage, 0.2},
                          Case{"a file's area", kOrnavelSourceFile, 0.2}}) {
        SCOPED_TRACE(c.what);
        TestHost host(1000, 700, 3);
        OrnavelParams b{};
        OrnavelDefaults(&host.rec, &b);
        b.sourceKind = c.kind;
        b.sourceArea = OrnavelRect{100, 50, 600, 450};
        const int32_t w = c.kind == kOrnavelSourceFile ? 500 : 1000, h = c.kind == kOrnavelSourceFile ? 400 : 700;
        b.previewScale[0] = b.previewScale[1] = c.scale;
        b.previewRect = OrnavelRect{3, 3, 3 + int32_t(w * c.scale), 3 + int32_t(h * c.scale)};
        b.pointCount = 5;
        for (OrnavelPoint& p : b.outline) p = OrnavelPoint{b.previewRect.right - 1, b.previewRect.bottom - 1};
        OrnavelOutlineToGeometry(&b, nullptr, 0);
        EXPECT_LT(b.areaFractions[0], b.areaFractions[2]);
        EXPECT_LT(b.areaFractions[1], b.areaFractions[3]);
        EXPECT_GE((b.areaFractions[2] - b.areaFractions[0]) * h, 1.0 - 1e-9);
        EXPECT_GE((b.areaFractions[3] - b.areaFractions[1]) * w, 1.0 - 1e-9);
        EXPECT_TRUE(OrnavelParamsUsable(&b));
    }
}

TEST_F(OrnavelRun, CellsAreKeptInsideTheSource) {
    // A triangle takes its height from its side alone: drawn in a wide, flat box near the bottom
    // it would reach below the image. Every type, in boxes of every shape near every edge: the area
    // the tile is built from lies inside the filter area and the picture is tiled.
    const double boxes[][4] = {{0.8, 0.02, 0.97, 0.98}, {0.0, 0.0, 0.1, 0.95}, {0.05, 0.9, 0.99, 0.99},
                               {0.45, 0.45, 0.55, 0.55}, {0.9, 0.0, 1.0, 1.0}};
    for (int type = 1; type <= kSymmetryTypeCount; ++type)
        for (const auto& box : boxes) {
            Host h(200, 70, 3);
            OrnavelParams* b = h.Block();
            b->symmetryType = uint32_t(type);
            for (int i = 0; i < 4; ++i) b->areaFractions[i] = box[i];
            b->areaFractions[4] = type == 1 ? 0.5 : 0;
            b->featherPercent = 60;
            int32_t tw = 0, th = 0;
            h.host.afterCall = [&](int16_t selector, int16_t) {
                if (selector != filterSelectorStart || !SymmetryCurrent()) return;
                tw = SymmetryCurrent()->tileWidth;
                th = SymmetryCurrent()->tileHeight;
            };
            ASSERT_EQ(h.host.Run(kFilterOrnavel), 0) << type << " " << box[0];
            ASSERT_FALSE(h.host.inBands.empty());
            const Rect16 in = h.host.inBands.front();
            const Rect16& f = h.host.rec.filterRect;
            EXPECT_TRUE(in.left >= f.left && in.top >= f.top && in.right <= f.right && in.bottom <= f.bottom)
                << "type " << type << " box " << box[0] << ": " << in.left << "," << in.top << " " << in.right << ","
                << in.bottom;
            ASSERT_GT(tw, 0);
            ASSERT_GT(th, 0);
            // Tiled: a tile's height down the picture repeats (type 1 moves each band of tile rows
            // along, so it is left out).
            const Picture out = h.Area(PictureOf(h.host));
            if (type == 1 || th >= out.height) continue;
            for (int y = 0; y + th < out.height; y += 7)
                for (int x = 0; x < out.width; x += 5)
                    ASSERT_EQ(memcmp(out.At(x, y), out.At(x, y + th), 3), 0) << type << " " << x << "," << y;
        }
}

TEST_F(OrnavelRun, SourcesTooSmallForACellAreRefusedAtStart) {
    // A host that skips prepare on an area 2 pixels high.
    TestHost host(60, 40, 3);
    host.SetFilterRect(0, 0, 60, 2);
    ASSERT_EQ(FilterEnsureBlock(&host.rec, kFilterOrnavel), 0);
    EXPECT_EQ(host.Call(filterSelectorStart, kFilterOrnavel), 9993);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text,
              "The filter area is 60 x 2 pixels: Ornavel needs an area of at least 50 x 50 pixels to tile. Select a "
              "larger area.");
    EXPECT_EQ(host.rec.inRect.bottom, 0);
    EXPECT_EQ(host.data, 0);
}

// Source files.

std::string TileFolder() { return TestScratchFolder(); }

// A 24-bit BMP of the picture (three bytes a pixel, red first, top row first).
std::string WriteSource(const std::string& name, const Picture& rgb) {
    BmpSpec spec;
    spec.width = rgb.width;
    spec.height = rgb.height;
    spec.bits = 24;
    const int rowBytes = StoredRowBytes(rgb.width, 24);
    spec.rows.assign(size_t(rowBytes) * rgb.height, 0);
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            uint8_t* d = &spec.rows[size_t(rgb.height - 1 - y) * rowBytes + size_t(x) * 3];
            const uint8_t* s = rgb.At(x, y);
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
        }
    const std::string path = TileFolder() + name;
    WriteBytes(path, BuildBmp(spec));
    return path;
}

// The file as the run sees it in a host mode: top row first, red first, CMYK with 255 for no ink.
Picture FileInHostForm(const std::string& path, int mode) {
    GfxImage* image = nullptr;
    EXPECT_EQ(BmpReadImage(path.c_str(), &image, mode), 0);
    const int bytes = mode == 1 ? 1 : mode == 4 ? 4 : 3;
    Picture p(image->width, image->height, bytes);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = ImagePixelAddress(image, x, p.height - 1 - y);
            uint8_t* d = p.At(x, y);
            for (int k = 0; k < bytes; ++k) d[k] = mode == 3 ? s[2 - k] : mode == 4 ? uint8_t(255 - s[k]) : s[k];
        }
    ImageFree(image);
    return p;
}

void UseFile(OrnavelParams* b, const std::string& path, OrnavelRect area) {
    b->sourceKind = kOrnavelSourceFile;
    snprintf(b->sourcePath, sizeof b->sourcePath, "%s", path.c_str());
    b->sourceArea = area;
}

// The expected picture for a file source: the tile built from the file's area.
Picture ExpectedFromFile(const Host& h, const OrnavelParams& b, const Picture& file, OrnavelRect area) {
    const Picture part = Crop(file, area.left, area.top, area.right - area.left, area.bottom - area.top);
    OrnavelParams shaped = b;
    Expected e = ExpectedTile(part, shaped);
    // The tile is laid with its corner on the cell's corner within the area.
    return ExpectedPicture(h, b, e);
}

TEST_F(OrnavelRun, TilesFromASourceFileInEveryMode) {
    const std::string path = WriteSource("source.bmp", RandomPicture(70, 50, 3, 17));
    struct Case {
        int planes, type, feather;
        OrnavelRect area;
    };
    const Case cases[] = {{3, 8, 0, {0, 0, 70, 50}},   {3, 3, 50, {5, 4, 65, 44}}, {1, 8, 0, {10, 0, 70, 50}},
                          {4, 8, 0, {0, 0, 70, 50}},   {4, 12, 40, {0, 6, 64, 50}}, {3, 13, 0, {0, 0, 70, 50}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("planes " + std::to_string(c.planes) + " type " + std::to_string(c.type));
        Host h(90, 70, c.planes);
        OrnavelParams* b = h.Block();
        b->symmetryType = uint32_t(c.type);
        b->featherPercent = uint32_t(c.feather);
        UseFile(b, path, c.area);
        const OrnavelParams settings = *b;
        ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
        EXPECT_EQ(b->sourceKind, kOrnavelSourceFile);
        const Picture file = FileInHostForm(path, Mode(c.planes));
        const Picture got = PictureOf(h.host), want = ExpectedFromFile(h, settings, file, c.area);
        EXPECT_TRUE(got.pixels == want.pixels);
        // The run asked the host for no source area: only rows of the filter area.
        for (const Rect16& r : h.host.inBands) EXPECT_EQ(r.bottom - r.top, 1);
    }
}

TEST_F(OrnavelRun, SourceAreasOutsideTheFileAreCentred) {
    const std::string good = WriteSource("good.bmp", RandomPicture(80, 60, 3, 4));
    struct Case {
        const char* what;
        OrnavelRect area;
    };
    const Case cases[] = {
        {"an area beyond the file", {50, 40, 120, 90}},
        {"an area of nothing", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Host h(60, 60, 3);  // the file is larger than the filter area of 54 x 53
        OrnavelParams* b = h.Block();
        UseFile(b, good, c.area);
        const OrnavelParams settings = *b;
        ASSERT_EQ(h.host.Run(kFilterOrnavel), 0) << c.what;
        EXPECT_EQ(b->sourceKind, kOrnavelSourceFile) << c.what;
        const OrnavelRect used = {13, 3, 67, 56};  // 54 x 53 in the middle of 80 x 60
        EXPECT_TRUE(PictureOf(h.host).pixels == ExpectedFromFile(h, settings, FileInHostForm(good, 3), used).pixels)
            << c.what;
    }
}

// A file of that size whose bytes are all zero, made without writing them (a sparse file).
bool MakeLargeFile(const std::string& path, int64_t bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = bytes;
    const bool ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok;
}

// A source file that cannot serve ends the run with the tile file's message about that file and a
// reported result: the picture is left as it was, and the kept block still names the file the user
// chose (the image is not what was asked for).
TEST_F(OrnavelRun, SourceFilesThatCannotServeAreRefused) {
    const std::string folder = TileFolder();
    const std::string small = WriteSource("small.bmp", RandomPicture(13, 40, 3, 3));
    const std::string damaged = folder + "damaged.bmp", cut = folder + "cut.bmp", wide = folder + "wide.bmp",
                      huge = folder + "huge.bmp", gone = folder + "gone.bmp";
    ASSERT_TRUE(WriteBytes(damaged, std::vector<uint8_t>(300, 0x5A)));
    std::vector<uint8_t> bytes = ReadBytes(WriteSource("whole.bmp", RandomPicture(40, 40, 3, 5)));
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(WriteBytes(cut, bytes));
    BmpSpec spec;
    spec.width = 40000;
    spec.height = 20;
    spec.bits = 24;
    spec.rows.assign(size_t(StoredRowBytes(64, 24)) * 20, 7);
    ASSERT_TRUE(WriteBytes(wide, BuildBmp(spec)));
    ASSERT_TRUE(MakeLargeFile(huge, (int64_t(1) << 30) + 1));
    const std::string tooLarge = " is too large to be read as a source file.\r\nA source file is at most 32767 pixels "
                                 "wide and high, and at most 1 GB.";
    struct Case {
        const char* what;
        std::string path, message;
    };
    const Case cases[] = {
        {"a file that is not there", gone, "Error opening file " + gone + "."},
        {"a file that is no BMP", damaged,
         damaged + " is not a valid source file.\r\nOnly non-compressed BMP files are supported."},
        {"a file cut short", cut, "Error reading file " + cut + "."},
        {"a header of 40000 x 20 pixels", wide, wide + tooLarge},
        {"a file of more than 1 GB", huge, huge + tooLarge},
        {"a file too narrow for a cell", small,
         small + " is too small to be a source file.\r\nA source file is at least 14 pixels wide and high."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h(60, 60, 3);
        // The block the host keeps from an earlier run, then set to the file.
        ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
        OrnavelParams* b = h.Block();
        UseFile(b, c.path, OrnavelRect{0, 0, 40, 40});
        const OrnavelParams kept = *b;
        const std::vector<uint8_t> picture = h.host.image;
        ShownBoxes().clear();
        EXPECT_EQ(h.host.Run(kFilterOrnavel), kResultSourceReported);
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ShownBoxes()[0].text, c.message);
        EXPECT_EQ(ShownBoxes()[0].caption, "Ornavel Warning");
        EXPECT_TRUE(h.host.image == picture);
        ASSERT_EQ(OrnavelParamsOf(&h.host.rec), b);
        EXPECT_EQ(memcmp(b, &kept, sizeof kept), 0);
        EXPECT_EQ(b->sourceKind, kOrnavelSourceFile);
        EXPECT_EQ(h.host.data, 0);
        EXPECT_EQ(OrnavelEngine(), nullptr);
        // The same file made good: the run tiles from it.
        if (c.path == gone) {
            WriteSource("gone.bmp", RandomPicture(50, 50, 3, 6));
            ShownBoxes().clear();
            EXPECT_EQ(h.host.Run(kFilterOrnavel), 0);
            EXPECT_TRUE(ShownBoxes().empty());
            EXPECT_FALSE(h.host.image == picture);
            DeleteFileA(gone.c_str());
        }
    }
    DeleteFileA(huge.c_str());
}

TEST_F(OrnavelRun, NothingIsLeftBehind) {
    const std::string path = WriteSource("kept.bmp", RandomPicture(60, 60, 3, 8));
    // Warm up: what the first run of the module allocates once.
    {
        Host h(80, 60, 3);
        UseFile(h.Block(), path, OrnavelRect{0, 0, 60, 60});
        ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
    }
    struct Case {
        const char* what;
        int abortFrom;
        int16_t result;
    };
    for (const Case& c : {Case{"a whole run", -1, 0}, Case{"stopped in the tile build", 3, 1},
                          Case{"stopped while rendering", 40, 1}}) {
        Host h(80, 60, 3);
        OrnavelParams* b = h.Block();
        UseFile(b, path, OrnavelRect{0, 0, 60, 60});
        b->featherPercent = 50;
        const size_t blocks = QHeapLiveBlocks();
        int calls = 0;
        h.host.abort = [&] { return c.abortFrom >= 0 && calls++ >= c.abortFrom; };
        EXPECT_EQ(h.host.Run(kFilterOrnavel), c.result) << c.what;
        // The source file image, the pattern and the tile are gone.
        EXPECT_EQ(QHeapLiveBlocks(), blocks) << c.what;
        EXPECT_EQ(OrnavelEngine(), nullptr) << c.what;
        EXPECT_EQ(SymmetryCurrent(), nullptr) << c.what;
        EXPECT_EQ(h.host.data, 0);
        if (c.result == 1) {
            EXPECT_EQ(h.host.rec.parameters, nullptr);  // the block this first run made
        }
    }
}

TEST_F(OrnavelRun, ProgressCoversTheBuildAndTheRows) {
    Host h(90, 70, 3);
    ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
    const auto& p = h.host.progress;
    ASSERT_GE(p.size(), size_t(h.height) + 2);
    EXPECT_EQ(p.front(), std::make_pair(-1, 1));
    EXPECT_EQ(p.back(), std::make_pair(-3, 1));
    const int32_t total = p[1].second;
    // The default square cell is a third of the smaller side: its rows, then the area's rows.
    const int side = std::min(h.width, h.height) / 3;
    EXPECT_EQ(total, h.height + side - 1);
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        EXPECT_EQ(p[i].first, int32_t(i - 1));
        EXPECT_EQ(p[i].second, total);
    }
    EXPECT_EQ(p[p.size() - 2].first, total);
}

TEST_F(OrnavelRun, FinishKeepsTheEnginesSettingsInTheBlock) {
    Host h(90, 70, 3);
    OrnavelParams* b = h.Block();
    b->blendMode = kTileBlendMultiply;
    b->opacity = 64;
    b->offsetFractions[0] = 0.25;   // 21 pixels of 84, in a tile 42 wide
    b->offsetFractions[1] = -0.1;   // -6 of 63, 36 in a tile 42 high
    b->outlineValid = 1;
    b->applied = 1;
    ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
    const Picture first = PictureOf(h.host);
    EXPECT_EQ(b->tileOffset.x, 21);
    EXPECT_EQ(b->tileOffset.y, 36);
    EXPECT_DOUBLE_EQ(b->offsetFractions[0], 21.0 / 84);
    EXPECT_DOUBLE_EQ(b->offsetFractions[1], 36.0 / 63);
    EXPECT_EQ(b->blendMode, kTileBlendMultiply);
    EXPECT_EQ(b->opacity, 64u);
    EXPECT_EQ(b->outlineValid, 0u);
    EXPECT_EQ(b->applied, 0u);
    // The same block again, as a host repeats the filter: the same picture.
    h.host.image = h.before.pixels;
    ASSERT_EQ(h.host.Run(kFilterOrnavel), 0);
    EXPECT_TRUE(PictureOf(h.host).pixels == first.pixels);
}

// An engine image of a picture (rows bottom first, colour blue first).
GfxImage* EngineImageOf(const Picture& p) {
    const int type = p.bytes == 1 ? IMAGE_GREY : p.bytes == 4 ? IMAGE_CMYK : IMAGE_RGB;
    GfxImage* image = ImageAlloc(type, p.width, p.height, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int k = 0; k < p.bytes; ++k)
                ImagePixelAddress(image, x, p.height - 1 - y)[k] = p.At(x, y)[p.bytes == 3 ? 2 - k : k];
    return image;
}

TEST_F(OrnavelRun, ATileBuiltForSavingIsInTheEnginesForm) {
    for (int feather : {0, 50}) {
        Host h(100, 80, 3);
        OrnavelParams* b = h.Block();
        b->symmetryType = 12;
        b->featherPercent = uint32_t(feather);
        const OrnavelParams settings = *b;
        ASSERT_EQ(h.host.Call(filterSelectorPrepare, kFilterOrnavel), 0);
        ASSERT_EQ(h.host.Call(filterSelectorStart, kFilterOrnavel), 0);
        auto* call = reinterpret_cast<CallRecord*>(h.host.data);
        ASSERT_NE(call, nullptr);
        GfxImage* fake = call->hostImage;
        call->hostImage = EngineImageOf(h.before);
        ASSERT_EQ(OrnavelBuildTile(1, &h.host.rec, call), 0);
        const Expected e = ExpectedTile(h.Area(h.before), settings);
        const TileEngine* engine = OrnavelEngine();
        ASSERT_EQ(engine->width, e.tile.width);
        ASSERT_EQ(engine->height, e.tile.height);
        // Bottom row first, blue first: the rows a tile file keeps.
        for (int y = 0; y < e.tile.height; ++y)
            for (int x = 0; x < e.tile.width; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(engine->pixels[size_t(e.tile.height - 1 - y) * engine->rowBytes + size_t(x) * 3 + k],
                              e.tile.At(x, y)[2 - k])
                        << feather << " at " << x << "," << y;
        ImageFree(call->hostImage);
        call->hostImage = fake;
        EXPECT_EQ(h.host.Call(filterSelectorFinish, kFilterOrnavel), 0);
    }
}

Picture Inverted(Picture p) {
    for (uint8_t& v : p.pixels) v = uint8_t(255 - v);
    return p;
}

TEST_F(OrnavelRun, PreviewRendering) {
    // The preview images are engine images: rows bottom first, colour blue first (order 1).
    struct Case {
        double zoom;
        int mode, opacity, bytes;
    };
    for (const Case& c : {Case{1.0, kTileBlendNormal, 100, 3}, Case{1.0, kTileBlendColor, 40, 3},
                          Case{0.5, kTileBlendNormal, 100, 3}, Case{1.0, kTileBlendNormal, 50, 4},
                          Case{0.0, kTileBlendDarken, 100, 1}}) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + " mode " + std::to_string(c.mode));
        const Picture t = RandomPicture(9, 6, c.bytes, 21), v = RandomPicture(31, 17, c.bytes, 22);
        TileEngineCreate();
        TileEngine* e = OrnavelEngine();
        g_ornavel.globalMemory = 1;
        e->width = t.width;
        e->height = t.height;
        e->mode = int16_t(c.bytes);
        e->rowBytes = (t.width * c.bytes + 3) & ~3;
        e->filterWidth = v.width;
        e->filterHeight = v.height;
        ASSERT_EQ(TileEngineAlloc(e), 0);
        uint8_t* p = TileBufferLock(e);
        for (int y = 0; y < t.height; ++y) memcpy(p + y * e->rowBytes, t.At(0, y), size_t(t.Stride()));
        TileBufferUnlock(e);
        TileEngineSetBlend(e, c.opacity, c.mode);
        OrnavelParams block = {};
        block.tilePosition = OrnavelPoint{4, 2};
        const int type = c.bytes == 1 ? IMAGE_GREY : c.bytes == 4 ? IMAGE_CMYK : IMAGE_RGB;
        GfxImage* src = ImageAlloc(type, v.width, v.height, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        GfxImage* dst = ImageAlloc(type, v.width, v.height, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_TRUE(src && dst);
        for (int y = 0; y < v.height; ++y) {
            memcpy(ImagePixelAddress(src, 0, v.height - 1 - y), v.At(0, y), size_t(v.Stride()));
            memcpy(ImagePixelAddress(dst, 0, v.height - 1 - y), v.At(0, y), size_t(v.Stride()));
        }
        g_ornavelPreviewZoom = c.zoom;
        OrnavelRenderPreview(&block, src, dst);
        g_ornavelPreviewZoom = 1.0;

        Picture want;
        if (c.zoom == 0.5) {
            // Output pixel (x, y) shows tile pixel (2x - 4, 2y - 2).
            want = v;
            for (int y = 0; y < v.height; ++y)
                for (int x = 0; x < v.width; ++x) memcpy(want.At(x, y), t.At(Wrap(2 * x - 4, 9), Wrap(2 * y - 2, 6)), 3);
        } else if (c.bytes == 4) {
            // CMYK is blended in the form hosts keep it in.
            want = Inverted(LayTile(Inverted(v), Inverted(t), c.mode, c.opacity, 4, 2, 0, 1));
        } else {
            want = LayTile(v, t, c.mode, c.opacity, 4, 2, 0, 1);
        }
        for (int y = 0; y < v.height; ++y) {
            EXPECT_EQ(memcmp(ImagePixelAddress(dst, 0, v.height - 1 - y), want.At(0, y), size_t(v.Stride())), 0) << y;
            // The source is left as it was.
            ASSERT_EQ(memcmp(ImagePixelAddress(src, 0, v.height - 1 - y), v.At(0, y), size_t(v.Stride())), 0);
        }
        // And so is the tile.
        p = TileBufferLock(e);
        for (int y = 0; y < t.height; ++y) EXPECT_EQ(memcmp(p + y * e->rowBytes, t.At(0, y), size_t(t.Stride())), 0);
        TileBufferUnlock(e);
        ImageFree(src);
        ImageFree(dst);
        TileEngineDestroy();
    }
}

}  // namespace
