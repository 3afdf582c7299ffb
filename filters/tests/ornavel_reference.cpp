// Tiles and seams written from the tiling rules themselves (see ornavel_reference.h).
#include "ornavel_reference.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "filters/fixedpt.h"

// Types 1 to 12, from the placement table.
Picture ReferenceCopyTile(int type, const Picture& C, int w, int h, int k) {
    // Types 2 and 8 to 11 use a square cell whose side is w. h is read only by the other types.
    const int s = w;
    int tw = 0, th = 0;
    // Tile size per type: for w = 5 and h = 3, type 6 gives 10 x 6, type 12 gives 20 x 3 and type
    // 8 gives 10 x 10.
    switch (type) {
    case 1: tw = w, th = h; break;
    case 2: tw = th = s; break;
    case 3: tw = 2 * w, th = h; break;
    case 4: tw = 2 * w, th = h; break;
    case 5: tw = 2 * w, th = h; break;
    case 6:
    case 7: tw = 2 * w, th = 2 * h; break;
    case 8:
    case 9:
    case 10:
    case 11: tw = th = 2 * s; break;
    case 12: tw = 4 * w, th = h; break;
    // An unknown type yields an empty Picture.
    default: return Picture();
    }
    Picture T(tw, th, C.bytes);
    // put and at take (row, column), while Picture::At takes (x, y), so the arguments are swapped
    // on the way in.
    auto put = [&](int r, int c, const uint8_t* v) { memcpy(T.At(c, r), v, size_t(C.bytes)); };
    auto at = [&](int r, int c) { return C.At(c, r); };
    switch (type) {
    case 1:
        for (int i = 0; i < h; ++i) {
            // Type 1 shifts row i by A columns, where A is t rounded to nearest with halves going
            // up (t = 2.5 gives 3, t = 2.4 gives 2). Columns before A read C at c0 + j, the rest
            // at c0 + j - w. With k = 2, h = 4 and w = 5, row 0 has t = 0.5, A = 1 and c0 = 5:
            // column 0 reads C column 5 and columns 1 to 4 read themselves, so C must be wider
            // than the cell.
            const double t = double(k) / h * (i + 0.5) + (k < 0 ? w : 0);
            const int A = int(floor(t - 0.4999999)) + 1;
            const int c0 = k >= 0 ? w : -k;
            for (int j = 0; j < w; ++j) put(i, j, at(i, j < A ? c0 + j : c0 + j - w));
        }
        break;
    case 2:
        // Only the lower triangle (c <= r) of C is read. Each of its pixels also lands at the
        // mirrored (c, r), so the tile is symmetric about its diagonal.
        for (int r = 0; r < s; ++r)
            for (int c = 0; c <= r; ++c) put(r, c, at(r, c)), put(c, r, at(r, c));
        break;
    case 8:
        // Each cell pixel lands at four places that are quarter turns of one another about the
        // centre of the 2s x 2s tile, starting with (r, c) and (c, 2s - 1 - r).
        for (int r = 0; r < s; ++r)
            for (int c = 0; c < s; ++c) {
                const uint8_t* v = at(r, c);
                put(r, c, v), put(c, 2 * s - 1 - r, v), put(2 * s - 1 - c, r, v), put(2 * s - 1 - r, 2 * s - 1 - c, v);
            }
        break;
    case 9:
    case 10:
        for (int r = 0; r < s; ++r)
            for (int c = 0; c < s; ++c) {
                // The upper triangle is replaced by the transpose of the lower one before placing.
                // Type 9 then fills the other quadrants with rows reversed (top right), columns
                // reversed (bottom left) and both reversed (bottom right). Type 10 mirrors the
                // cell across the tile's centre lines.
                const uint8_t* d = c <= r ? at(r, c) : at(c, r);
                put(r, c, d);
                if (type == 9) put(s - 1 - r, s + c, d), put(s + r, s - 1 - c, d), put(2 * s - 1 - r, 2 * s - 1 - c, d);
                else put(r, 2 * s - 1 - c, d), put(2 * s - 1 - r, c, d), put(2 * s - 1 - r, 2 * s - 1 - c, d);
            }
        break;
    case 11:
        for (int r = 0; r < s; ++r)
            for (int c = 0; c <= r; ++c) {
                const uint8_t* v = at(r, c);
                put(r, c, v), put(s - 1 - r, s - 1 - c, v), put(r, 2 * s - 1 - c, v), put(s - 1 - r, s + c, v);
                put(s + r, s - 1 - c, v), put(2 * s - 1 - r, c, v), put(s + r, s + c, v), put(2 * s - 1 - r, 2 * s - 1 - c, v);
            }
        break;
    default:  // 3 to 7 and 12: every pixel of the w x h cell
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const uint8_t* v = at(r, c);
                put(r, c, v);
                switch (type) {
                case 3: put(r, 2 * w - 1 - c, v); break;
                case 4: put(h - 1 - r, 2 * w - 1 - c, v); break;
                case 5: put(h - 1 - r, w + c, v); break;
                // Type 6 fills four quadrants: the cell, a vertical flip at top right, a
                // horizontal mirror at bottom left and a half turn at bottom right.
                case 6: put(h - 1 - r, w + c, v), put(h + r, w - 1 - c, v), put(2 * h - 1 - r, 2 * w - 1 - c, v); break;
                case 7: put(r, 2 * w - 1 - c, v), put(2 * h - 1 - r, c, v), put(2 * h - 1 - r, 2 * w - 1 - c, v); break;
                // Type 12 puts four copies side by side across the 4w-wide tile: the cell, a half
                // turn, a vertical flip and a horizontal mirror.
                case 12: put(h - 1 - r, 2 * w - 1 - c, v), put(h - 1 - r, 2 * w + c, v), put(r, 4 * w - 1 - c, v); break;
                }
            }
        break;
    }
    return T;
}

namespace {

// Tile pixel T(rowSign y + rowAdd [mod rowMod], colSign x + colAdd) repeats computed pixel (y, x).
struct HexCopy {
    // The row is rowSign * y + rowAdd, wrapped into 0 to rowMod - 1 when rowMod is nonzero; the
    // double modulo keeps negative rows in range. The column is colSign * x + colAdd and is never
    // wrapped. With rowAdd = s and rowMod = 2s, row s + 3 becomes 3.
    int rowSign, rowAdd, rowMod, colSign, colAdd;
};

// The fill by the hexagonal rules, written from them alone: boundary lines as doubles that
// gain dx at every row of their region, offsets formed in 16.16 from the listed constants, each
// mapped span's ends mapped exactly with FixMul and the positions between stepped by
// FixDiv(last - first, (count - 1) x 1.0), integer parts clamped to the limits (a position before
// the first column or row repeats it), a copy on the last allowed column or row, and the bilinear
// sampler's formula with FixMul products. Every step is exact, so the tile must match bit for bit.
struct FMap {
    // When direct is set, the span copies the area pixel at the same column and row. Otherwise it
    // samples the area at sx = a X + b Y + e and sy = c X + d Y + f, all in 16.16.
    bool direct;
    Fix a, b, c, d, e, f;
};
constexpr Fix kF5 = 32768, kF866 = 56756, kF683 = 44762, kF183 = 11994, kFRoot3 = 113512, kFTwoRoot3 = 227023;
constexpr Fix kF1299 = 3 * kF866 / 2;  // 1.299 = 1.5 x 0.866, as every other multiple of 0.866 is formed
// The identity span.
FMap FDirect() { return FMap{true, 0, 0, 0, 0, 0, 0}; }
// Keeps only the low 32 bits of v, reinterpreted as Fix, so an offset beyond the 32-bit range
// wraps just as the fixed-point arithmetic would.
Fix F(int64_t v) { return Fix(uint32_t(uint64_t(v))); }  // 32-bit, as the arithmetic keeps it
// The map makers below differ only in the signs of their four coefficients; e and f are the
// offsets passed in.
FMap FR1(int64_t e, int64_t f) { return FMap{false, -kF5, -kF866, kF866, -kF5, F(e), F(f)}; }
FMap FR2(int64_t e, int64_t f) { return FMap{false, -kF5, kF866, -kF866, -kF5, F(e), F(f)}; }
FMap FQ60a(int64_t e, int64_t f) { return FMap{false, kF5, -kF866, kF866, kF5, F(e), F(f)}; }
FMap FQ60b(int64_t e, int64_t f) { return FMap{false, kF5, kF866, -kF866, kF5, F(e), F(f)}; }
FMap FM30(int64_t e, int64_t f) { return FMap{false, kF5, kF866, kF866, -kF5, F(e), F(f)}; }
FMap FM150(int64_t e, int64_t f) { return FMap{false, kF5, -kF866, -kF866, -kF5, F(e), F(f)}; }
FMap FM60(int64_t e, int64_t f) { return FMap{false, -kF5, kF866, kF866, kF5, F(e), F(f)}; }
FMap FM120(int64_t e, int64_t f) { return FMap{false, -kF5, -kF866, -kF866, kF5, F(e), F(f)}; }
// FH negates both axes (a = d = -1.0), a half turn before the offsets are added.
FMap FH(int64_t e, int64_t f) { return FMap{false, -65536, 0, 0, -65536, F(e), F(f)}; }

struct FRegion {
    // The last row of the region, inclusive. Regions are listed in rising order of last.
    int last;
    std::vector<double> x0, dx;  // the lines at the region's first row, and their change per row
    // One map per span. Span j ends at line j when there is one, otherwise at the last computed
    // column.
    std::vector<FMap> spans;
};
struct FPlan {
    // columns and rows bound the computed part of the tile, which the copies spread over the rest.
    // limitX and limitY are the largest area column and row a span may read.
    int columns = 0, rows = 0, limitX = 0, limitY = 0;
    std::vector<FRegion> regions;
    std::vector<HexCopy> copies;
};

// Builds the fill plan for hexagonal types 13 to 17. Any other type leaves the plan with no
// regions and no rows.
FPlan FixedPlan(int type, int s, int tileWidth, int extentWidth, int extentHeight) {
    FPlan p;
    const int64_t S = s, one = 65536;
    switch (type) {
    case 13: {
        // Type 13 computes half the tile's width over 2s rows, in two regions of s rows each. The
        // second copy places the same pixels s rows down (wrapped mod 2s) and A columns right.
        const int64_t A = tileWidth / 2;
        p.columns = int(A), p.rows = 2 * s, p.limitX = int(A) - 1, p.limitY = s - 1;
        const FMap left = FR1(kF866 * 2 * S - kF683, S * one + kF183);
        p.regions.push_back({s - 1, {0.28867515, 1.1547005 * s + 0.28867515}, {0.5773503, 0.5773503},
                             {left, FDirect(), FR1(kF866 * S - kF683 + kF5 * A, kF183 + kF5 * S - kF866 * A)}});
        p.regions.push_back({2 * s - 1, {0.5773503 * (s - 0.5), 0.5773503 * (3 * s - 0.5)}, {-0.5773503, -0.5773503},
                             {left, FR2(kF183, 2 * S * one - kF683),
                              FR1(kF866 * 3 * S - kF683 + kF5 * A, kF183 + 3 * kF5 * S - kF866 * A)}});
        p.copies = {{1, 0, 0, 1, 0}, {1, s, 2 * s, 1, int(A)}};
        break;
    }
    case 14: {
        // For s = 1000, f = int(866.0254 - 0.5) = 865, so 866 rows by 1500 columns are computed.
        // The copies fill the rows below in reverse order, and both row orders again half a tile
        // to the right.
        const int f = int(0.8660254 * s - 0.5), half = 3 * s / 2;
        p.columns = half, p.rows = f + 1, p.limitX = half - 1, p.limitY = f;
        p.regions.push_back({f, {0.28867515, s - 0.28867515, s + 0.28867515}, {0.5773503, -0.5773503, 0.5773503},
                             {FM60(11805, 43738), FDirect(), FM120(3 * kF5 * S - kF683, kF866 * S - kF183),
                              FR1(3 * kF5 * S - kF683, kF183 - kF866 * S)}});
        p.copies = {{1, 0, 0, 1, 0}, {-1, 2 * f + 1, 0, 1, 0}, {-1, f, 0, 1, half}, {1, f + 1, 0, 1, half}};
        break;
    }
    case 15:
    case 16: {
        // h2 = f + 1 rows per half. d and l are the per-row slopes of the boundary lines, and g is
        // the row where the lines swap roles. For s = 1000: h2 = 866, d ≈ 1.732, l ≈ -0.577 and g
        // = floor(432.5 + 1e-7) + 1 = 433.
        const int f = int(0.8660254 * s - 0.5), h2 = f + 1, half = 3 * s / 2;
        const int64_t H2 = h2;
        const double d = 1.5 * s / h2, l = -0.5 * s / h2;
        const int g = int(floor(0.5 * h2 - 0.5 + 1e-7)) + 1;
        p.columns = half, p.rows = type == 16 ? 2 * h2 : h2, p.limitX = half - 1, p.limitY = f;
        const FMap r2 = FR2(49152 * S - kF866 * H2, kF1299 * S + kF5 * H2);
        // top and slant are the two lines continued to row g's centre, s + l(g + 0.5) and d(g +
        // 0.5). The second region therefore starts where the first would have reached, with the
        // two lines exchanged.
        const double top = s + l * (g + 0.5), slant = d * (g + 0.5);
        if (type == 15) {
            const FMap m150 = FM150(kF866 * H2 - 49152 * S, kF1299 * S + kF5 * H2);
            p.regions.push_back({g - 1, {d * 0.5, s + l * 0.5, 1.5 * s}, {d, l, 0}, {FDirect(), FM30(0, 0), m150}});
            p.regions.push_back({f, {top, slant, 1.5 * s}, {l, d, 0}, {FDirect(), r2, m150}});
            p.copies = {{1, 0, 0, 1, 0}, {1, 0, 0, -1, 3 * s - 1}, {1, h2, 0, 1, half}, {1, h2, 0, -1, half - 1}};
        } else {
            const FMap turn = FH(3 * kF5 * S, H2 * one);
            p.regions.push_back({g - 1, {d * 0.5, s + l * 0.5, 1.5 * s}, {d, l, 0}, {FDirect(), FQ60a(0, 0), turn}});
            p.regions.push_back({h2 - 1, {top, slant, 1.5 * s}, {l, d, 0}, {FDirect(), r2, turn}});
            const double r = 0.5 * s / h2, b = -1.5 * s / h2;
            // Type 16 adds a second half of h2 rows. v is its crossing row, and t is the offset of
            // row v's centre from the start of that half, which places region four's lines at row
            // v. For h2 = 866, v = 1299 and t = 433.5.
            const int v = int(floor(1.5 * h2 - 0.5 + 1e-7)) + 1;
            const double t = v - h2 + 0.5;
            const FMap r1 = FR1(kFRoot3 * H2, H2 * one), q60b = FQ60b(-49152 * S - kF866 * H2, kF1299 * S - kF5 * H2);
            p.regions.push_back({v - 1, {0.5 * s + r * 0.5, 1.5 * s + b * 0.5, 1.5 * s}, {r, b, 0}, {r1, r2, q60b}});
            p.regions.push_back({2 * h2 - 1, {1.5 * s + b * t, 0.5 * s + r * t, 1.5 * s}, {b, r, 0},
                                 {r1, FQ60a(kFRoot3 * H2, -H2 * one), q60b}});
            p.copies = {{1, 0, 0, 1, 0}, {1, h2, 2 * h2, 1, half}};
        }
        break;
    }
    case 17: {
        // For s = 1000, u = int(1732.05 - 0.5) = 1731 and r = 866. The limits are the extent
        // itself, and eight copies spread the computed part over a tile 6s wide, mirrored and
        // reversed.
        const int u = int(1.7320508 * s - 0.5), r = int(0.8660254 * s - 0.5) + 1;
        p.columns = 3 * s / 2, p.rows = u + 1, p.limitX = extentWidth - 1, p.limitY = extentHeight - 1;
        const FMap m60 = FM60(kF183, kF683);
        p.regions.push_back({r - 1, {0.28867515, 0.8660254}, {0.5773503, 1.7320508}, {FDirect(), m60, FQ60a(-kF183, kF683)}});
        p.regions.push_back({u, {0.28867515 + 0.5773503 * r, 1.5 * s - 0.5773503 * (r - 0.8660254 * s + 0.5)},
                             {0.5773503, -0.5773503},
                             {FDirect(), m60, FR2(kF183, kFTwoRoot3 * S - kF683)}});
        p.copies = {{1, 0, 0, 1, 0},      {1, 0, 0, -1, 6 * s - 1},      {-1, u, 0, 1, 3 * s},
                    {-1, u, 0, -1, 3 * s - 1}, {1, u + 1, 0, 1, 3 * s},      {1, u + 1, 0, -1, 3 * s - 1},
                    {-1, 2 * u + 1, 0, 1, 0}, {-1, 2 * u + 1, 0, -1, 6 * s - 1}};
        break;
    }
    }
    // Every type's limits are cut to the extent, so no span reads past the area's last column or
    // row.
    p.limitX = std::min(p.limitX, extentWidth - 1);
    p.limitY = std::min(p.limitY, extentHeight - 1);
    return p;
}

// Bilinear sample of channel k. across is the top edge's change at fx, and inner is the difference
// between the bottom and top interpolations. The result, p00 + across + fy x inner, is rounded to
// nearest by the added 0.5. With p00 = p01 = 0, p10 = p11 = 100 and fx = 0.5, across is 50 and
// inner is 0, giving 50 for any fy. It reads column ix + 1 and row iy + 1, so ix and iy must lie
// below the limits.
int FixedSample(const Picture& area, int ix, int iy, Fix fx, Fix fy, int k) {
    const int p00 = area.At(ix, iy)[k], p10 = area.At(ix + 1, iy)[k];
    const int p01 = area.At(ix, iy + 1)[k], p11 = area.At(ix + 1, iy + 1)[k];
    const Fix across = FixMul(fx, (p10 - p00) * 65536);
    const Fix inner = p01 * 65536 + FixMul(fx, (p11 - p01) * 65536) - across - p00 * 65536;
    return uint8_t(p00 + ((across + FixMul(fy, inner) + 32768) >> 16));
}

}  // namespace

// Fills the computed rows span by span and writes each pixel to every copy. reached records each
// tile pixel written, and *covered is true only when all of them were. A pattern that is not a
// SizedCell gets s = 0.
Picture ReferenceHexTile(const SymmetryPattern& pat, const Picture& area, bool* covered) {
    const auto* sized = dynamic_cast<const SizedCell*>(&pat);
    const int s = sized ? sized->cellSize : 0;
    const FPlan plan = FixedPlan(pat.Type(), s, pat.tileWidth, pat.extentWidth, pat.extentHeight);
    Picture tile(pat.tileWidth, pat.tileHeight, area.bytes);
    std::vector<char> reached(size_t(tile.width) * tile.height, 0);
    size_t region = 0;
    std::vector<double> x;
    for (int y = 0; y < plan.rows; ++y) {
        // region only moves forward. x restarts at the region's x0 on its first row and otherwise
        // gains dx, so x always holds the boundary lines at row y.
        const size_t before = region;
        while (y > plan.regions[region].last) ++region;
        const FRegion& rg = plan.regions[region];
        if (y == 0 || region != before) x = rg.x0;
        else
            for (size_t i = 0; i < x.size(); ++i) x[i] += rg.dx[i];
        auto put = [&](int col, const uint8_t* v) {
            for (const HexCopy& c : plan.copies) {
                int row = c.rowSign * y + c.rowAdd;
                if (c.rowMod) row = ((row % c.rowMod) + c.rowMod) % c.rowMod;
                const int column = c.colSign * col + c.colAdd;
                reached[size_t(row) * tile.width + column] = 1;
                memcpy(tile.At(column, row), v, size_t(area.bytes));
            }
        };
        // The row centre in 16.16; map places columns at their centres the same way.
        const Fix Y = y * 65536 + 32768;
        int previous = -1;
        for (size_t j = 0; j < rg.spans.size(); ++j) {
            // Span j ends at the last column whose centre lies left of line j: x = 3.2 gives
            // floor(2.7000001) = 2. Empty spans are skipped without moving previous, so the next
            // span starts after the last non-empty one.
            int last = j < x.size() ? int(floor(x[j] - 0.4999999)) : plan.columns - 1;
            last = std::min(last, plan.columns - 1);
            const int first = previous + 1;
            if (last < first) continue;
            previous = last;
            const FMap& m = rg.spans[j];
            if (m.direct) {
                // Direct spans clamp to the limits, so columns past limitX repeat the last allowed
                // column.
                for (int c = first; c <= last; ++c) put(c, area.At(std::min(c, plan.limitX), std::min(y, plan.limitY)));
                continue;
            }
            auto map = [&](int column, Fix* sx, Fix* sy) {
                const Fix X = column * 65536 + 32768;
                *sx = FixMul(m.a, X) + FixMul(m.b, Y) + m.e;
                *sy = FixMul(m.c, X) + FixMul(m.d, Y) + m.f;
            };
            Fix sx, sy, ex, ey;
            // Both ends are mapped exactly. The columns between advance by (end - start) / (count
            // - 1), and a one-column span gets no step.
            map(first, &sx, &sy);
            map(last, &ex, &ey);
            const int count = last - first + 1;
            const Fix stepX = count > 1 ? FixDiv(ex - sx, (count - 1) * 65536) : 0;
            const Fix stepY = count > 1 ? FixDiv(ey - sy, (count - 1) * 65536) : 0;
            for (int c = first; c <= last; ++c, sx += stepX, sy += stepY) {
                // A negative position clamps to 0 with fraction 0. An integer part past the limit
                // is cut to the limit; there the pixel is copied, so the fraction goes unused.
                auto part = [](Fix v, int limit, Fix* fraction) {
                    if (v < 0) {
                        *fraction = 0;
                        return 0;
                    }
                    const int i = std::min(v >> 16, limit);
                    *fraction = v - i * 65536;
                    return i;
                };
                Fix fx, fy;
                const int ix = part(sx, plan.limitX, &fx), iy = part(sy, plan.limitY, &fy);
                uint8_t v[4];
                // On the last allowed column or row the pixel is copied, since the sampler would
                // read one beyond it.
                for (int k = 0; k < area.bytes; ++k)
                    v[k] = ix == plan.limitX || iy == plan.limitY ? area.At(ix, iy)[k]
                                                                  : uint8_t(FixedSample(area, ix, iy, fx, fy, k));
                put(c, v);
            }
        }
    }
    *covered = std::all_of(reached.begin(), reached.end(), [](char r) { return r != 0; });
    return tile;
}


namespace {

// A position relative to the cell as (row, column). Either may be negative or reach past W or H,
// which lands in the area's margin.
struct RC {
    int r, c;
};
using PartnerFn = std::function<RC(int r, int c, int H, int W)>;

// The partner tables as written for each type.
struct Partners {
    PartnerFn top, bottom, left, right;   // at distance i from the edge, given as (r, c)
    PartnerFn tl, tr, bl, br;
};

// Returns the partner tables for types 3, 4, 5, 6 and 8; every other type gets type 12's. Each
// function maps a band pixel (r, c) of a W x H cell to the cell-relative pixel it blends with
// across that edge or corner.
Partners PartnersOf(int type) {
    // Band partners in terms of i, the distance from the edge.
    auto topI = [](int r) { return r; };
    auto bottomI = [](int r, int H) { return H - 1 - r; };
    switch (type) {
    case 3:
        return {[=](int r, int c, int H, int) { return RC{H + topI(r), c}; },
                [=](int r, int c, int H, int) { return RC{-1 - bottomI(r, H), c}; },
                [](int r, int c, int, int) { return RC{r, -1 - c}; },
                [](int r, int c, int, int W) { return RC{r, W + (W - 1 - c)}; },
                [](int r, int c, int H, int) { return RC{r + H, -1 - c}; },
                [](int r, int c, int H, int W) { return RC{r + H, 2 * W - 1 - c}; },
                [](int r, int c, int H, int) { return RC{r - H, -1 - c}; },
                [](int r, int c, int H, int W) { return RC{r - H, 2 * W - 1 - c}; }};
    case 4:
        return {[=](int r, int c, int H, int) { return RC{H + topI(r), c}; },
                [=](int r, int c, int H, int) { return RC{-1 - bottomI(r, H), c}; },
                [](int r, int c, int H, int) { return RC{H - 1 - r, -1 - c}; },
                [](int r, int c, int H, int W) { return RC{H - 1 - r, W + (W - 1 - c)}; },
                [](int r, int c, int, int) { return RC{-1 - r, -1 - c}; },
                [](int r, int c, int, int W) { return RC{-1 - r, 2 * W - 1 - c}; },
                [](int r, int c, int H, int) { return RC{2 * H - 1 - r, -1 - c}; },
                [](int r, int c, int H, int W) { return RC{2 * H - 1 - r, 2 * W - 1 - c}; }};
    case 5:
        return {[=](int r, int c, int H, int) { return RC{H + topI(r), c}; },
                [=](int r, int c, int H, int) { return RC{-1 - bottomI(r, H), c}; },
                [](int r, int c, int H, int W) { return RC{H - 1 - r, W + c}; },
                [](int r, int c, int H, int W) { return RC{H - 1 - r, -1 - (W - 1 - c)}; },
                [](int r, int c, int, int W) { return RC{-1 - r, W + c}; },
                [](int r, int c, int, int W) { return RC{-1 - r, c - W}; },
                [](int r, int c, int H, int W) { return RC{2 * H - 1 - r, W + c}; },
                [](int r, int c, int H, int W) { return RC{2 * H - 1 - r, c - W}; }};
    case 6:
        return {[=](int r, int c, int H, int W) { return RC{H + topI(r), W - 1 - c}; },
                [=](int r, int c, int H, int W) { return RC{-1 - bottomI(r, H), W - 1 - c}; },
                [](int r, int c, int H, int W) { return RC{H - 1 - r, W + c}; },
                [](int r, int c, int H, int W) { return RC{H - 1 - r, -1 - (W - 1 - c)}; },
                [](int r, int c, int, int) { return RC{-1 - r, -1 - c}; },
                [](int r, int c, int, int W) { return RC{-1 - r, 2 * W - 1 - c}; },
                [](int r, int c, int H, int) { return RC{2 * H - 1 - r, -1 - c}; },
                [](int r, int c, int H, int W) { return RC{2 * H - 1 - r, 2 * W - 1 - c}; }};
    case 8:
        return {[=](int r, int c, int, int) { return RC{c, -1 - topI(r)}; },
                [=](int r, int c, int H, int W) { return RC{c, W + bottomI(r, H)}; },
                [](int r, int c, int, int) { return RC{-1 - c, r}; },
                [](int r, int c, int, int W) { return RC{W + (W - 1 - c), r}; },
                [](int r, int c, int, int) { return RC{-1 - r, -1 - c}; },
                [](int r, int c, int, int W) { return RC{-1 - r, 2 * W - 1 - c}; },
                [](int r, int c, int H, int) { return RC{2 * H - 1 - r, -1 - c}; },
                [](int r, int c, int H, int W) { return RC{2 * H - 1 - r, 2 * W - 1 - c}; }};
    default:  // 12
        return {[=](int r, int c, int H, int) { return RC{H + topI(r), c}; },
                [=](int r, int c, int H, int) { return RC{-1 - bottomI(r, H), c}; },
                [](int r, int c, int, int) { return RC{r, -1 - c}; },
                [](int r, int c, int H, int W) { return RC{H - 1 - r, W + (W - 1 - c)}; },
                [](int r, int c, int H, int) { return RC{r + H, -1 - c}; },
                [](int r, int c, int, int W) { return RC{-1 - r, 2 * W - 1 - c}; },
                [](int r, int c, int H, int) { return RC{r - H, -1 - c}; },
                [](int r, int c, int H, int W) { return RC{2 * H - 1 - r, 2 * W - 1 - c}; }};
    }
}

}  // namespace

// Returns the cell cropped out of the area at (f, f), with its pixels within f of an edge blended
// with their partners. C adds f, so partner positions with negative or oversize coordinates read
// the margin.
Picture ReferenceRectSeams(int type, const Picture& area, int f, int W, int H) {
    const Partners t = PartnersOf(type);
    Picture out = Crop(area, f, f, W, H);
    auto C = [&](RC p) { return area.At(p.c + f, p.r + f); };
    // R is 1 / (2f + 1) and E is 1 / (2f) in 16.16, both truncated: f = 2 gives R = 13107 and E =
    // 16384. f must be at least 1.
    const int64_t R = 65536 / (2 * f + 1), E = 65536 / (2 * f);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const bool top = r < f, bottom = r >= H - f, left = c < f, right = c >= W - f;
            if (!top && !bottom && !left && !right) continue;
            uint8_t* o = out.At(c, r);
            for (int k = 0; k < area.bytes; ++k) {
                const int own = C({r, c})[k];
                int64_t sum;
                // For corner pixels, a and b are the distances from the side edge and from the top
                // or bottom edge. U and V are 0 on the band's inner edge and f - 1 at the cell's
                // edge. The four weights are products of x1 or x2 with y1 or y2. With f = 2 at the
                // very corner, U = V = 1, x1 = y1 = 0.75 and x2 = y2 = 0.25: own 0.5625, each side
                // partner 0.1875, the diagonal 0.0625.
                if ((top || bottom) && (left || right)) {
                    const int a = left ? c : W - 1 - c, b = top ? r : H - 1 - r;
                    const int64_t U = f - 1 - a, V = f - 1 - b;
                    const int64_t x1 = E * (2 * f - U), x2 = E * U, y1 = E * (2 * f - V), y2 = E * V;
                    const RC h = left ? t.left(r, c, H, W) : t.right(r, c, H, W);
                    const RC v = top ? t.top(r, c, H, W) : t.bottom(r, c, H, W);
                    const RC d = top ? (left ? t.tl(r, c, H, W) : t.tr(r, c, H, W))
                                     : (left ? t.bl(r, c, H, W) : t.br(r, c, H, W));
                    sum = ((x1 * y1) >> 16) * own + ((x2 * y1) >> 16) * C(h)[k] + ((x1 * y2) >> 16) * C(v)[k] +
                          ((x2 * y2) >> 16) * C(d)[k];
                } else {
                    // For edge pixels, i is the distance from the edge whose band holds the pixel.
                    // The pixel's own weight is (f + i + 1) R and its partner's is (f - i) R. With
                    // f = 2, the edge row i = 0 keeps 3/5 of its own value and takes 2/5 from its
                    // partner; i = 1 keeps 4/5.
                    const int i = top ? r : bottom ? H - 1 - r : left ? c : W - 1 - c;
                    const RC p = top ? t.top(r, c, H, W) : bottom ? t.bottom(r, c, H, W)
                                                       : left ? t.left(r, c, H, W) : t.right(r, c, H, W);
                    sum = (f + i + 1) * R * own + (f - i) * R * C(p)[k];
                }
                // The sum is truncated to a byte, not rounded, and R's truncation can leave it
                // slightly below the exact weighted mean.
                o[k] = uint8_t(sum >> 16);
            }
        }
    return out;
}

