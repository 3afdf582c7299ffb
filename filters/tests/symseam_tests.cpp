// Seam blending of the rectangle and square cells: the weights of the bands and corners, every
// type's partners against a reference written from the partner tables, pixel kinds, and what is
// left alone.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <string>

#include "filters/ornavel.h"
#include "filters/symmetry.h"
#include "ornavel_reference.h"
#include "ornavel_support.h"

namespace {

// A pattern of type whose w x h cell (s = w for the square) sits at (f, f) in a source area of
// (w + 2f) x (h + 2f), with feather f.
SymmetryPattern* SeamPattern(int type, int w, int h, int f) {
    SymmetryCreate(int16_t(type));
    SymmetryPattern* p = SymmetryCurrent();
    p->SetSourceSize(1000, 1000);
    const ShortRect r{int16_t(f), int16_t(f), int16_t(f + h), int16_t(f + w)};
    p->SetCellFromRect(&r);
    p->ComputeTileSize();
    p->ComputeCellExtent();
    p->feather = f;
    p->ClearMargins();
    p->ComputeCellBounds();
    p->ComputeFeatherMargins();
    p->ComputeFeatherBounds();
    return p;
}

// The copy of the cell the run makes before blending.
Picture CellCopy(const Picture& area, int f, int w, int h) { return Crop(area, f, f, w, h); }

Picture Blend(const Picture& area, int f, int w, int h, int16_t kind) {
    Picture out = CellCopy(area, f, w, h);
    SymmetryCurrent()->BlendCellEdges(area.pixels.data(), area.Stride(), kind, 0, out.pixels.data(), out.Stride(),
                                      kind);
    return out;
}

TEST(RectangleSeams, EveryTypeAgainstItsPartnerTable) {
    struct Case {
        int type, w, h;
    };
    const Case cases[] = {{3, 20, 14}, {4, 17, 22}, {5, 20, 14}, {6, 15, 18}, {8, 16, 16}, {12, 21, 13}};
    for (const Case& c : cases)
        for (int f : {1, 2, 3, 6})
            for (int bytes : {1, 3, 4}) {
                SCOPED_TRACE("type " + std::to_string(c.type) + " f " + std::to_string(f) + " bytes " +
                             std::to_string(bytes));
                SeamPattern(c.type, c.w, c.h, f);
                // An exact buffer: a read beyond the feather margins stops the sanitized build.
                const Picture area = RandomPicture(c.w + 2 * f, c.h + 2 * f, bytes, uint32_t(c.type * 31 + f));
                const Picture got = Blend(area, f, c.w, c.h, int16_t(bytes));
                const Picture want = ReferenceRectSeams(c.type, area, f, c.w, c.h);
                EXPECT_TRUE(got.pixels == want.pixels);
            }
}

TEST(RectangleSeams, WorkedWeights) {
    // f = 1: R = 21845; the edge pixel takes two thirds of itself and one third of its partner;
    // the corner pixel keeps its own value (E = 32768, U = V = 0).
    SeamPattern(3, 10, 10, 1);
    Picture area(12, 12, 1);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) area.At(x, y)[0] = uint8_t(x == 0 ? 240 : 30);  // the column left of the cell
    const Picture out = Blend(area, 1, 10, 10, kPixelGrey);
    // Left band, row 5: own 30, partner C(5, -1) = 240.
    EXPECT_EQ(out.At(0, 5)[0], (2 * 21845 * 30 + 21845 * 240) >> 16);
    EXPECT_EQ(out.At(0, 5)[0], 99);
    EXPECT_EQ(out.At(1, 5)[0], 30);  // the interior
    EXPECT_EQ(out.At(0, 0)[0], 30);  // the corner keeps its value though its partners differ
    EXPECT_EQ(out.At(0, 9)[0], 30);

    // A wide feather: the outermost corner pixel takes ((f + 1) / 2f)^2 of itself.
    const int f = 8;
    SeamPattern(4, 30, 30, f);
    Picture dark(46, 46, 1);
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 46; ++x) dark.At(x, y)[0] = uint8_t(x == f && y == f ? 255 : 0);
    const Picture corner = Blend(dark, f, 30, 30, kPixelGrey);
    const int64_t e = 65536 / 16, x1 = e * (16 - 7);  // U = V = 7
    EXPECT_EQ(corner.At(0, 0)[0], ((x1 * x1 >> 16) * 255) >> 16);
    EXPECT_NEAR(corner.At(0, 0)[0], 255.0 * (9.0 / 16) * (9.0 / 16), 1.0);
}

TEST(RectangleSeams, AUniformSourceLosesAtMostTheTruncation) {
    for (int type : {3, 4, 5, 6, 7, 8, 12})
        for (int f : {1, 2, 5}) {
            const int w = 24, h = type == 8 ? 24 : 18;
            SeamPattern(type, w, h, f);
            Picture area(w + 2 * f, h + 2 * f, 3);
            memset(area.pixels.data(), 200, area.pixels.size());
            const Picture out = Blend(area, f, w, h, kPixelThree);
            int lowered = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < 3; ++k) {
                        const int v = out.At(x, y)[k];
                        const bool band = x < f || y < f || x >= w - f || y >= h - f;
                        EXPECT_TRUE(v == 200 || (band && v == 199)) << type << " " << f << " " << x << "," << y;
                        lowered += v == 199;
                    }
            EXPECT_GT(lowered, 0) << type;  // the band weights sum to just under one
        }
}

TEST(RectangleSeams, MirrorPairMakesALineAtItsEdgeSymmetric) {
    // A thick vertical line ending at type 3's left edge: the left band takes it from the mirror
    // image across the edge, so the tile (C beside its mirror) shows it fading evenly on both
    // sides of the seam where the mirror's right edge meets the next cell's left edge.
    const int w = 12, h = 10, f = 3;
    SymmetryPattern* p = SeamPattern(3, w, h, f);
    Picture area(w + 2 * f, h + 2 * f, 1);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < f; ++x) area.At(x, y)[0] = 255;
    const Picture cell = Blend(area, f, w, h, kPixelGrey);
    Picture tile(p->tileWidth, p->tileHeight, 1);
    p->BuildTile(cell.pixels.data(), cell.Stride(), kPixelGrey, kProgressNone, tile.pixels.data(), tile.Stride(),
                 kPixelGrey);
    const int64_t R = 65536 / (2 * f + 1);
    for (int y = f; y < h - f; ++y)
        for (int i = 0; i < f; ++i) {
            const int value = int(((f - i) * R * 255) >> 16);
            EXPECT_EQ(tile.At(i, y)[0], value) << i;                       // right of the seam
            EXPECT_EQ(tile.At(tile.width - 1 - i, y)[0], value) << i;      // left of it
        }
    EXPECT_EQ(tile.At(f, h / 2)[0], 0);
}

TEST(RectangleSeams, KindsAndWhatIsLeftAlone) {
    const int w = 16, h = 12, f = 2;
    const Picture area4 = RandomPicture(w + 2 * f, h + 2 * f, 4, 5);
    // Kind 10 blends the last three bytes of each pixel like three-byte pixels and keeps the
    // destination's first byte.
    SeamPattern(5, w, h, f);
    Picture area3(w + 2 * f, h + 2 * f, 3);
    for (int y = 0; y < area3.height; ++y)
        for (int x = 0; x < area3.width; ++x) memcpy(area3.At(x, y), area4.At(x, y) + 1, 3);
    const Picture want3 = Blend(area3, f, w, h, kPixelThree);
    Picture out10(w, h, 4);
    memset(out10.pixels.data(), 0x5A, out10.pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) memcpy(out10.At(x, y) + 1, area4.At(x + f, y + f) + 1, 3);
    SymmetryCurrent()->BlendCellEdges(area4.pixels.data(), area4.Stride(), kPixelSkipFirst, 0, out10.pixels.data(),
                                      out10.Stride(), kPixelSkipFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(out10.At(x, y)[0], 0x5A);
            EXPECT_EQ(memcmp(out10.At(x, y) + 1, want3.At(x, y), 3), 0) << x << "," << y;
        }

    struct Case {
        const char* what;
        int type, f, w, h;
    };
    const Case untouched[] = {
        {"a feather wider than half the cell", 3, 7, 13, 13},
        {"no feather", 3, 0, 16, 12},
        {"a type that never blends", 14, 2, 16, 16},
    };
    for (const Case& c : untouched) {
        SymmetryPattern* p = SeamPattern(c.type, c.w, c.h, std::max(c.f, 1));
        p->feather = c.f;
        const Picture area = RandomPicture(c.w + 2 * std::max(c.f, 1), c.h + 2 * std::max(c.f, 1), 1, 9);
        const Picture before = CellCopy(area, std::max(c.f, 1), p->extentWidth, p->extentHeight);
        Picture out = before;
        p->BlendCellEdges(area.pixels.data(), area.Stride(), kPixelGrey, 0, out.pixels.data(), out.Stride(),
                          kPixelGrey);
        EXPECT_TRUE(out.pixels == before.pixels) << c.what;
    }
}

TEST(RectangleSeams, BlendsFollowTheTypes) {
    for (int type = 0; type <= 18; ++type) {
        const bool rectangle = (type >= 3 && type <= 8) || type == 12;
        const bool polygon = type == 1 || type == 2 || type == 9 || type == 11 || type == 13 || type == 15 ||
                             type == 16;
        EXPECT_EQ(SeamBlendOf(type) == BlendRectangleSeams, rectangle) << type;
        EXPECT_EQ(SeamBlendOf(type) == BlendPolygonSeams, polygon) << type;
        if (!rectangle && !polygon) {
            EXPECT_EQ(SeamBlendOf(type), nullptr) << type;
        }
    }
}

}  // namespace
