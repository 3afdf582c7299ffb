// Seam blending of the polygon cells: which partners each pixel takes (a table of cases per
// type), what the blend leaves alone, pixel kinds, and the seam measure: tiled over a picture,
// a feathered cell shows smaller steps across its seams than the unfeathered one, every type.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filters/feathermask.h"
#include "filters/ornavel.h"
#include "filters/symmetry.h"
#include "ornavel_support.h"

namespace {

constexpr int kPolygonTypes[] = {1, 2, 9, 11, 13, 15, 16};

// A pattern of type with the cell given directly: s for the sized cells, w x h with shear k for
// the parallelogram, at (60, 60) in a large source, feather f.
SymmetryPattern* Pattern(int type, int s, int f, int w = 0, int h = 0, int k = 0) {
    SymmetryCreate(int16_t(type));
    SymmetryPattern* p = SymmetryCurrent();
    p->SetSourceSize(2000, 2000);
    const ShortRect r{60, 60, int16_t(60 + (type == 1 ? h : 2 * s)), int16_t(60 + (type == 1 ? w : 2 * s))};
    p->SetCellFromRect(&r);
    if (type == 1) static_cast<ParallelogramCell*>(p)->cellShear = k;
    else static_cast<SizedCell*>(p)->cellSize = s;
    p->ComputeTileSize();
    p->ComputeCellExtent();
    p->ComputeRowShift();
    p->feather = f;
    p->ClearMargins();
    p->ComputeCellBounds();
    p->ComputeFeatherMargins();
    p->ComputeFeatherBounds();
    return p;
}

// "i:(x,y)" for each partner (integer positions), or "i" alone.
std::string List(const SymmetryPattern& p, int x, int y, bool positions) {
    SeamPartner out[kSeamPartnersMax];
    const int n = PolygonSeamPartners(p, x, y, out);
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += std::to_string(out[i].index);
        if (positions) s += ":(" + std::to_string(out[i].x >> 16) + "," + std::to_string(out[i].y >> 16) + ")";
    }
    return s;
}

TEST(PolygonSeams, PartnersOfEachZone) {
    struct Case {
        int type, s, f, w, h, k, x, y;
        bool positions;
        const char* want;
    } cases[] = {
        // Lower-left triangle of a 20 x 20 square, f = 3: the top corner, the left edge, the
        // interior, the bottom edge, both lower corners; a pixel beyond the diagonal.
        {2, 20, 3, 0, 0, 0, 0, 0, true, "0:(20,20) 1:(0,20)"},
        {2, 20, 3, 0, 0, 0, 2, 2, true, "0:(22,22) 1:(2,22)"},
        {2, 20, 3, 0, 0, 0, 4, 5, true, ""},
        {2, 20, 3, 0, 0, 0, 1, 5, true, "1:(5,21)"},
        {2, 20, 3, 0, 0, 0, 1, 18, true, "1:(18,21) 2:(-2,1)"},
        {2, 20, 3, 0, 0, 0, 4, 19, true, "2:(-1,4)"},
        {2, 20, 3, 0, 0, 0, 19, 19, true, "2:(-1,19) 3:(-1,-1)"},
        {2, 20, 3, 0, 0, 0, 10, 12, true, ""},
        {2, 20, 3, 0, 0, 0, 5, 2, true, ""},
        // The diagonal's band, g = 3: row 10 blends columns 7 to 10; rows up to 3 the whole row.
        {11, 20, 3, 0, 0, 0, 7, 10, true, "0:(12,9)"},
        {11, 20, 3, 0, 0, 0, 10, 10, true, "0:(9,9)"},
        {11, 20, 3, 0, 0, 0, 6, 10, true, ""},
        {11, 20, 3, 0, 0, 0, 0, 3, true, "0:(19,16)"},
        {11, 20, 3, 0, 0, 0, 11, 10, true, ""},
        // Near the bottom edge (y > s - f - 2), near the left edge (x < f + 2), near both.
        {9, 20, 3, 0, 0, 0, 5, 16, true, "0:(-4,14)"},
        {9, 20, 3, 0, 0, 0, 4, 10, true, "1:(9,24)"},
        {9, 20, 3, 0, 0, 0, 4, 16, true, "0:(-4,15) 1:(3,24)"},
        {9, 20, 3, 0, 0, 0, 10, 12, true, ""},
        // The unsheared parallelogram (mh = f): the left band alone takes the copy to the right;
        // the top-left corner that one, the one below it and the one below to the right; the
        // bottom-right corner the mirror set.
        {1, 0, 5, 40, 30, 0, 2, 15, true, "7:(42,15)"},
        {1, 0, 5, 40, 30, 0, 2, 2, true, "0:(42,32) 1:(2,32) 7:(42,2)"},
        {1, 0, 5, 40, 30, 0, 38, 28, true, "3:(-2,28) 4:(-2,-2) 5:(38,-2)"},
        {1, 0, 5, 40, 30, 0, 20, 15, true, ""},
        {1, 0, 5, 40, 30, 0, 20, 1, true, "1:(20,31)"},
        // Sheared by 10 over 30 rows: row 15's left edge lies at 5.17, its band 5.27 wide, so columns
        // 5 to 9 take the copy to the right.
        {1, 0, 5, 40, 30, 10, 6, 15, true, "7:(46,15)"},
        {1, 0, 5, 40, 30, 10, 9, 15, true, "7:(49,15)"},
        {1, 0, 5, 40, 30, 10, 10, 15, true, ""},
        {1, 0, 5, 40, 30, 10, 4, 15, true, ""},
        // The rhombus (s = 30, f = 4): its top-left corner, inside, its bottom-right corner.
        {13, 30, 4, 0, 0, 0, 1, 1, false, "0 1 2 8 9"},
        {13, 30, 4, 0, 0, 0, 20, 15, false, ""},
        {13, 30, 4, 0, 0, 0, 50, 29, false, "3 4 5 6 7"},
        // The kites (s = 40, f = 6): beside the bottom edge, inside, beside the slanted sides, at the
        // hexagon's centre.
        {15, 40, 6, 0, 0, 0, 2, 30, false, "1"},
        {15, 40, 6, 0, 0, 0, 20, 10, false, ""},
        {15, 40, 6, 0, 0, 0, 25, 16, false, "0"},
        {16, 40, 6, 0, 0, 0, 0, 0, false, "0 1 2 3 4"},
        {16, 40, 6, 0, 0, 0, 2, 30, false, "0 8 7"},
        {16, 40, 6, 0, 0, 0, 25, 16, false, "4 5 6"},
        {16, 40, 6, 0, 0, 0, 15, 12, false, "4"},
        {16, 40, 6, 0, 0, 0, 8, 25, false, ""},
    };
    for (const Case& c : cases) {
        SymmetryPattern* p = Pattern(c.type, c.s, c.f, c.w, c.h, c.k);
        std::string want = c.want;
        if (!c.positions) {
            // Listed in table order.
            std::vector<int> v;
            for (char ch : want)
                if (ch != ' ') v.push_back(ch - '0');
            std::sort(v.begin(), v.end());
            want.clear();
            for (size_t i = 0; i < v.size(); ++i) want += (i ? " " : "") + std::to_string(v[i]);
        }
        EXPECT_EQ(List(*p, c.x, c.y, c.positions), want)
            << "type " << c.type << " pixel (" << c.x << ", " << c.y << ")";
    }
    SymmetryFree();
}

TEST(PolygonSeams, SeamMarginsAndMaskBounds) {
    struct Case {
        int type, s, f, w, h, k, margin;
    } cases[] = {
        {2, 40, 6, 0, 0, 0, 11}, {9, 40, 6, 0, 0, 0, 11}, {11, 40, 6, 0, 0, 0, 11}, {13, 40, 6, 0, 0, 0, 12},
        {15, 40, 6, 0, 0, 0, 14}, {16, 40, 7, 0, 0, 0, 15}, {1, 0, 5, 40, 30, 0, 12}, {1, 0, 5, 40, 30, 30, 18},
        {3, 40, 6, 0, 0, 0, 11},
    };
    // Type 1: trunc1(f t) + trunc1(f sqrt(1 + t^2)) + 5 in 16.16, t = |k| / h; 18 for k = h (the
    // 16.16 slope falls just short of 1).
    for (const Case& c : cases) {
        SymmetryPattern* p = c.type == 3 ? nullptr : Pattern(c.type, c.s, c.f, c.w, c.h, c.k);
        if (!p) {
            SymmetryCreate(3);
            p = SymmetryCurrent();
            p->feather = 6;
            p->ComputeFeatherMargins();
        }
        p->ComputeSeamMargins();
        EXPECT_EQ(p->seamMargins.left, c.margin) << c.type;
        EXPECT_EQ(p->seamMargins.top, c.margin) << c.type;
        p->ComputeMaskBounds();
        EXPECT_EQ(p->maskBounds.left, -c.margin) << c.type;
        EXPECT_EQ(p->maskBounds.top, p->extentHeight + c.margin) << c.type;
    }
    SymmetryFree();
}

// The source area of the pattern's cell cut from the picture, the cell copy and its blend.
struct Blended {
    Picture area, before, after;
};

Blended BlendOf(SymmetryPattern* p, const Picture& picture, int16_t kind) {
    Blended b;
    const ShortRect& m = p->featherMargins;
    b.area = Crop(picture, 60 - m.left, 60 - m.top, p->extentWidth + m.left + m.right,
                  p->extentHeight + m.top + m.bottom);
    b.before = Crop(b.area, m.left, m.top, p->extentWidth, p->extentHeight);
    b.after = b.before;
    p->BlendCellEdges(b.area.pixels.data(), b.area.Stride(), kind, 0, b.after.pixels.data(), b.after.Stride(), kind);
    return b;
}

TEST(PolygonSeams, BlendKeepsWhatHasNoPartnersAndStaysWithinItsValues) {
    const Picture picture = RandomPicture(400, 400, 3, 29);
    for (int type : kPolygonTypes) {
        SymmetryPattern* p = Pattern(type, 48, 7, 60, 44, type == 1 ? 12 : 0);
        const Blended b = BlendOf(p, picture, kPixelThree);
        int changed = 0;
        for (int y = 0; y < p->extentHeight; ++y)
            for (int x = 0; x < p->extentWidth; ++x) {
                SeamPartner partners[kSeamPartnersMax];
                const int n = PolygonSeamPartners(*p, x, y, partners);
                if (n == 0) {
                    ASSERT_EQ(memcmp(b.after.At(x, y), b.before.At(x, y), 3), 0) << type << ": " << x << ", " << y;
                    continue;
                }
                changed += memcmp(b.after.At(x, y), b.before.At(x, y), 3) != 0;
            }
        EXPECT_GT(changed, p->extentHeight) << type;
        // A flat picture stays flat: the weights always add up to the whole.
        Picture flat(400, 400, 3);
        memset(flat.pixels.data(), 173, flat.pixels.size());
        const Blended f = BlendOf(p, flat, kPixelThree);
        EXPECT_EQ(f.after.pixels, f.before.pixels) << type;
    }
    SymmetryFree();
}

TEST(PolygonSeams, PixelsWithoutWeightKeepTheirValues) {
    // An outline the engine could not draw leaves the mask all 0: no pixel or partner weighs
    // anything, and every pixel stays as it was (never black).
    if (!FailFeatherOutline(true)) GTEST_SKIP() << "the engine's outline cannot be made to fail here";
    Picture picture = RandomPicture(300, 300, 3, 17);
    for (uint8_t& v : picture.pixels) v = uint8_t(40 + v % 200);
    for (int type : kPolygonTypes) {
        SymmetryPattern* p = Pattern(type, 40, 5, 50, 36, type == 1 ? 7 : 0);
        const Blended b = BlendOf(p, picture, kPixelThree);
        EXPECT_EQ(b.after.pixels, b.before.pixels) << type;
    }
    FailFeatherOutline(false);
    SymmetryFree();
}

TEST(PolygonSeams, PixelKinds) {
    // Grey pictures blend as every channel of a three-byte one; four-byte pixels as four
    // channels; kind 10 keeps each pixel's first byte.
    const Picture grey = RandomPicture(300, 300, 1, 5);
    Picture three(300, 300, 3), four(300, 300, 4);
    for (int i = 0; i < 300 * 300; ++i) {
        memset(&three.pixels[size_t(i) * 3], grey.pixels[size_t(i)], 3);
        memset(&four.pixels[size_t(i) * 4], grey.pixels[size_t(i)], 4);
    }
    for (int type : kPolygonTypes) {
        SymmetryPattern* p = Pattern(type, 40, 6, 50, 36, type == 1 ? -9 : 0);
        const Blended g = BlendOf(p, grey, kPixelGrey), t = BlendOf(p, three, kPixelThree);
        const Blended q = BlendOf(p, four, kPixelFour);
        Picture skip = four;
        for (int i = 0; i < 300 * 300; ++i) skip.pixels[size_t(i) * 4] = 7;
        const Blended s = BlendOf(p, skip, kPixelSkipFirst);
        EXPECT_NE(g.after.pixels, g.before.pixels) << type;
        for (int y = 0; y < p->extentHeight; ++y)
            for (int x = 0; x < p->extentWidth; ++x) {
                const uint8_t v = *g.after.At(x, y);
                for (int c = 0; c < 3; ++c) ASSERT_EQ(t.after.At(x, y)[c], v) << type << ": " << x << ", " << y;
                for (int c = 0; c < 4; ++c) ASSERT_EQ(q.after.At(x, y)[c], v) << type << ": " << x << ", " << y;
                ASSERT_EQ(s.after.At(x, y)[0], 7);
                for (int c = 1; c < 4; ++c) ASSERT_EQ(s.after.At(x, y)[c], v) << type << ": " << x << ", " << y;
            }
    }
    SymmetryFree();
}

TEST(PolygonSeams, NothingWithoutFeatherOrForOtherTypes) {
    const Picture picture = RandomPicture(300, 300, 3, 11);
    for (int type : kPolygonTypes) {
        SymmetryPattern* p = Pattern(type, 40, 0, 50, 36, 0);
        const Blended b = BlendOf(p, picture, kPixelThree);
        EXPECT_EQ(b.after.pixels, b.before.pixels) << type;
        SeamPartner out[kSeamPartnersMax];
        EXPECT_EQ(PolygonSeamPartners(*p, 0, 0, out), 0);
    }
    for (int type : {10, 14, 17}) EXPECT_EQ(SeamBlendOf(type), nullptr) << type;
    for (int type : kPolygonTypes) EXPECT_EQ(SeamBlendOf(type), &BlendPolygonSeams) << type;
    SymmetryFree();
}

// The mean step between neighbouring pixels of the picture laid with the tile (the row shift
// taken into account), over the whole of a picture two tiles wide and high: inside the copies a
// smooth picture steps little, so the seams make the difference.
double MeanStep(const Picture& tile, int shift) {
    Picture canvas(tile.width * 2, tile.height * 2, tile.bytes);
    const Picture laid = LayTile(canvas, tile, 1, 100, 0, 0, shift);
    double sum = 0;
    long count = 0;
    for (int y = 0; y + 1 < laid.height; ++y)
        for (int x = 0; x + 1 < laid.width; ++x)
            for (int c = 0; c < laid.bytes; ++c) {
                sum += abs(laid.At(x + 1, y)[c] - laid.At(x, y)[c]) + abs(laid.At(x, y + 1)[c] - laid.At(x, y)[c]);
                count += 2;
            }
    return sum / double(count);
}

TEST(PolygonSeams, FeatheredTilesStepLessAcrossTheirSeams) {
    const Picture photo = SmoothPicture(360, 300, 3);
    for (int type : kPolygonTypes) {
        const CellSelection sel = type == 1 ? CellSelection{90, 100, 170, 190, 0.4} : CellSelection{80, 90, 180, 200, 0};
        SymmetryPattern* p = SetUpPattern(type, photo.width, photo.height, sel, 50);
        ASSERT_GT(p->feather, 2) << type;
        ShortRect r;
        p->GetSourceRect(&r);
        const Picture area = Crop(photo, r.left, r.top, r.right - r.left, r.bottom - r.top);
        Picture cell = Crop(area, p->featherMargins.left, p->featherMargins.top, p->extentWidth, p->extentHeight);
        Picture plain(p->tileWidth, p->tileHeight, 3), feathered(p->tileWidth, p->tileHeight, 3);
        p->BuildTile(cell.pixels.data(), cell.Stride(), kPixelThree, kProgressNone, plain.pixels.data(), plain.Stride(),
                     kPixelThree);
        p->BlendCellEdges(area.pixels.data(), area.Stride(), kPixelThree, 0, cell.pixels.data(), cell.Stride(),
                          kPixelThree);
        p->BuildTile(cell.pixels.data(), cell.Stride(), kPixelThree, kProgressNone, feathered.pixels.data(),
                     feathered.Stride(), kPixelThree);
        const double before = MeanStep(plain, p->rowShift), after = MeanStep(feathered, p->rowShift);
        EXPECT_LT(after, before * 0.97) << "type " << type << ": " << before << " -> " << after;
    }
    SymmetryFree();
}

}  // namespace
