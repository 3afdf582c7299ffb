// Seam blending of the rectangle and square cells (types 3 to 8 and 12): every pixel within the
// feather of an edge is cross-faded with its partner, the pixel the neighbouring copy of the
// tiling would show there if it went on past the seam; in the corners with both edge partners and
// the diagonal one. Partners are integer affine maps of the pixel's row and column, one table row
// per type.
#include <stddef.h>

#include <algorithm>

#include "filters/fixedpt.h"
#include "filters/symmetry.h"

namespace {

// row = r·pr + c·pc + H·pH + W·pW + pk, and the column likewise.
struct PartnerMap {
    int8_t rr, rc, rH, rW, rk;
    int8_t cr, cc, cH, cW, ck;
    int32_t Row(int32_t r, int32_t c, int32_t h, int32_t w) const { return rr * r + rc * c + rH * h + rW * w + rk; }
    int32_t Col(int32_t r, int32_t c, int32_t h, int32_t w) const { return cr * r + cc * c + cH * h + cW * w + ck; }
};

// The partners of one type: across the top, bottom, left and right edges, then diagonally across
// the top-left, top-right, bottom-left and bottom-right corners.
struct SeamPartners {
    int type;
    PartnerMap top, bottom, left, right;
    PartnerMap topLeft, topRight, bottomLeft, bottomRight;
};

// Maps used by several types: the copy above or below moved by the cell's height, the mirrors
// across each edge and corner.
constexpr PartnerMap kBelow = {1, 0, 1, 0, 0, 0, 1, 0, 0, 0};        // (r + H, c)
constexpr PartnerMap kAbove = {1, 0, -1, 0, 0, 0, 1, 0, 0, 0};       // (r - H, c)
constexpr PartnerMap kMirrorLeft = {1, 0, 0, 0, 0, 0, -1, 0, 0, -1};  // (r, -1 - c)
constexpr PartnerMap kMirrorRight = {1, 0, 0, 0, 0, 0, -1, 0, 2, -1}; // (r, 2W - 1 - c)
constexpr PartnerMap kMirrorTopLeft = {-1, 0, 0, 0, -1, 0, -1, 0, 0, -1};       // (-1 - r, -1 - c)
constexpr PartnerMap kMirrorTopRight = {-1, 0, 0, 0, -1, 0, -1, 0, 2, -1};      // (-1 - r, 2W - 1 - c)
constexpr PartnerMap kMirrorBottomLeft = {-1, 0, 2, 0, -1, 0, -1, 0, 0, -1};    // (2H - 1 - r, -1 - c)
constexpr PartnerMap kMirrorBottomRight = {-1, 0, 2, 0, -1, 0, -1, 0, 2, -1};   // (2H - 1 - r, 2W - 1 - c)
constexpr PartnerMap kBelowMirrorLeft = {1, 0, 1, 0, 0, 0, -1, 0, 0, -1};       // (r + H, -1 - c)
constexpr PartnerMap kBelowMirrorRight = {1, 0, 1, 0, 0, 0, -1, 0, 2, -1};      // (r + H, 2W - 1 - c)
constexpr PartnerMap kAboveMirrorLeft = {1, 0, -1, 0, 0, 0, -1, 0, 0, -1};      // (r - H, -1 - c)
constexpr PartnerMap kAboveMirrorRight = {1, 0, -1, 0, 0, 0, -1, 0, 2, -1};     // (r - H, 2W - 1 - c)
constexpr PartnerMap kTurnedLeft = {-1, 0, 1, 0, -1, 0, -1, 0, 0, -1};          // (H - 1 - r, -1 - c)
constexpr PartnerMap kTurnedRight = {-1, 0, 1, 0, -1, 0, -1, 0, 2, -1};         // (H - 1 - r, 2W - 1 - c)
constexpr PartnerMap kFlippedLeft = {-1, 0, 1, 0, -1, 0, 1, 0, 1, 0};           // (H - 1 - r, W + c)
constexpr PartnerMap kFlippedRight = {-1, 0, 1, 0, -1, 0, 1, 0, -1, 0};         // (H - 1 - r, c - W)

const SeamPartners kPartners[] = {
    {kMirrorPair, kBelow, kAbove, kMirrorLeft, kMirrorRight, kBelowMirrorLeft, kBelowMirrorRight, kAboveMirrorLeft,
     kAboveMirrorRight},
    {kTurnPair, kBelow, kAbove, kTurnedLeft, kTurnedRight, kMirrorTopLeft, kMirrorTopRight, kMirrorBottomLeft,
     kMirrorBottomRight},
    {kFlipPair, kBelow, kAbove, kFlippedLeft, kFlippedRight,
     {-1, 0, 0, 0, -1, 0, 1, 0, 1, 0},   // (-1 - r, W + c)
     {-1, 0, 0, 0, -1, 0, 1, 0, -1, 0},  // (-1 - r, c - W)
     {-1, 0, 2, 0, -1, 0, 1, 0, 1, 0},   // (2H - 1 - r, W + c)
     {-1, 0, 2, 0, -1, 0, 1, 0, -1, 0}}, // (2H - 1 - r, c - W)
    {kFlipQuad,
     {1, 0, 1, 0, 0, 0, -1, 0, 1, -1},   // (r + H, W - 1 - c)
     {1, 0, -1, 0, 0, 0, -1, 0, 1, -1},  // (r - H, W - 1 - c)
     kFlippedLeft, kFlippedRight, kMirrorTopLeft, kMirrorTopRight, kMirrorBottomLeft, kMirrorBottomRight},
    // Mirrored every way: the copies above and below are flipped, those beside mirrored.
    {kMirrorQuad,
     {-1, 0, 0, 0, -1, 0, 1, 0, 0, 0},   // (-1 - r, c)
     {-1, 0, 2, 0, -1, 0, 1, 0, 0, 0},   // (2H - 1 - r, c)
     kMirrorLeft, kMirrorRight, kMirrorTopLeft, kMirrorTopRight, kMirrorBottomLeft, kMirrorBottomRight},
    // The square's neighbours are turned a quarter: rows and columns change places.
    {kQuarterTurnQuad,
     {0, 1, 0, 0, 0, -1, 0, 0, 0, -1},   // (c, -1 - r)
     {0, 1, 0, 0, 0, -1, 0, 1, 1, -1},   // (c, W + H - 1 - r)
     {0, -1, 0, 0, -1, 1, 0, 0, 0, 0},   // (-1 - c, r)
     {0, -1, 0, 2, -1, 1, 0, 0, 0, 0},   // (2W - 1 - c, r)
     kMirrorTopLeft, kMirrorTopRight, kMirrorBottomLeft, kMirrorBottomRight},
    {kFourStrip, kBelow, kAbove, kMirrorLeft, kTurnedRight, kBelowMirrorLeft, kMirrorTopRight, kAboveMirrorLeft,
     kMirrorBottomRight},
};

const SeamPartners* PartnersOf(int type) {
    for (const SeamPartners& p : kPartners)
        if (p.type == type) return &p;
    return nullptr;
}

// The cell's pixels and the blended copy, with the channels the kinds give.
struct SeamBuffers {
    const uint8_t* cell;  // C(0, 0), inside the source area's margins
    ptrdiff_t srcRow;
    int srcPixel;
    uint8_t* out;         // O(0, 0)
    ptrdiff_t dstRow;
    int dstPixel;
    int channels;
    int32_t w, h;

    const uint8_t* C(int32_t r, int32_t c) const { return cell + r * srcRow + ptrdiff_t(c) * srcPixel; }
    uint8_t* O(int32_t r, int32_t c) const { return out + r * dstRow + ptrdiff_t(c) * dstPixel; }
};

// O(r, c) = (sum of weight x value) >> 16 over the pixel and its partners.
template <int N>
void Mix(const SeamBuffers& b, int32_t r, int32_t c, const PartnerMap* const* maps, const Fix* weights) {
    const uint8_t* p[N + 1];
    p[0] = b.C(r, c);
    for (int k = 0; k < N; ++k) p[k + 1] = b.C(maps[k]->Row(r, c, b.h, b.w), maps[k]->Col(r, c, b.h, b.w));
    uint8_t* o = b.O(r, c);
    for (int ch = 0; ch < b.channels; ++ch) {
        int64_t sum = 0;
        for (int k = 0; k <= N; ++k) sum += int64_t(FixMul(weights[k], FixFromInt(p[k][ch])));
        o[ch] = uint8_t(sum >> 16);
    }
}

}  // namespace

void BlendRectangleSeams(SymmetryPattern& pattern, const uint8_t* src, int32_t srcStride, int16_t srcKind,
                         uint8_t* dst, int32_t dstStride, int16_t dstKind) {
    const SeamPartners* partners = PartnersOf(pattern.Type());
    const int32_t f = pattern.feather, w = pattern.extentWidth, h = pattern.extentHeight;
    const int channels = std::min(PixelKindCopyBytes(srcKind), PixelKindCopyBytes(dstKind));
    // Bands wider than half the cell would overlap one another: the run never asks for them.
    if (!partners || !src || !dst || channels == 0 || f < 1 || 2 * f > std::min(w, h)) return;
    SeamBuffers b;
    b.srcPixel = PixelKindBytes(srcKind);
    b.dstPixel = PixelKindBytes(dstKind);
    b.srcRow = srcStride;
    b.dstRow = dstStride;
    b.cell = src + (srcKind == kPixelSkipFirst) + pattern.featherMargins.top * b.srcRow +
             ptrdiff_t(pattern.featherMargins.left) * b.srcPixel;
    b.out = dst + (dstKind == kPixelSkipFirst);
    b.channels = channels;
    b.w = w;
    b.h = h;

    // Bands: the two opposite bands of a distance i together.
    const Fix r = FixDiv(kFixOne, FixFromInt(2 * f + 1));
    for (int32_t i = 0; i < f; ++i) {
        const Fix weights[2] = {(f + i + 1) * r, (f - i) * r};
        for (int32_t c = f; c < w - f; ++c) {
            const PartnerMap* top[1] = {&partners->top};
            const PartnerMap* bottom[1] = {&partners->bottom};
            Mix<1>(b, i, c, top, weights);
            Mix<1>(b, h - 1 - i, c, bottom, weights);
        }
        for (int32_t row = f; row < h - f; ++row) {
            const PartnerMap* left[1] = {&partners->left};
            const PartnerMap* right[1] = {&partners->right};
            Mix<1>(b, row, i, left, weights);
            Mix<1>(b, row, w - 1 - i, right, weights);
        }
    }

    // Corners: one weight quadruple per position, shared by the four corners. a is the distance
    // from the vertical edge, bdist from the horizontal one.
    const Fix e = FixDiv(kFixOne, FixFromInt(2 * f));
    for (int32_t bdist = 0; bdist < f; ++bdist)
        for (int32_t a = 0; a < f; ++a) {
            const int32_t u = f - 1 - a, v = f - 1 - bdist;
            const Fix x1 = e * (2 * f - u), x2 = e * u, y1 = e * (2 * f - v), y2 = e * v;
            const Fix weights[4] = {FixMul(x1, y1), FixMul(x2, y1), FixMul(x1, y2), FixMul(x2, y2)};
            const PartnerMap* tl[3] = {&partners->left, &partners->top, &partners->topLeft};
            const PartnerMap* tr[3] = {&partners->right, &partners->top, &partners->topRight};
            const PartnerMap* bl[3] = {&partners->left, &partners->bottom, &partners->bottomLeft};
            const PartnerMap* br[3] = {&partners->right, &partners->bottom, &partners->bottomRight};
            Mix<3>(b, bdist, a, tl, weights);
            Mix<3>(b, bdist, w - 1 - a, tr, weights);
            Mix<3>(b, h - 1 - bdist, a, bl, weights);
            Mix<3>(b, h - 1 - bdist, w - 1 - a, br, weights);
        }
}
