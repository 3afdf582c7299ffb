/*
 * Nearest-neighbour scanline kernels: worked positions, 1-bit spans inside
 * bytes, destination tile crossings, and a seeded differential run against
 * the reference model over tiled sources and destinations.
 */
#include <gtest/gtest.h>

#include "transform_support.h"

using namespace tt;

namespace {

// This is the fixed-point unit of the Q14 kernels, so 2.5 pixels is 2 * Q + Q / 2.
constexpr int32_t Q = 16384;

// Each family pairs the kernel for any divisor with its variant for a divisor of Q.
struct Family {
    const char* name;
    int type, bits;
    TransformKernel generic, q14;
};

const Family kFamilies[] = {
    {"32", IMAGE_CMYK, 32, TransformNearest32, TransformNearest32Q14},
    {"24", IMAGE_RGB, 24, TransformNearest24, TransformNearest24Q14},
    {"8", IMAGE_GREY, 8, TransformNearest8, TransformNearest8Q14},
    {"1", IMAGE_BITS, 1, TransformNearest1, TransformNearest1Q14},
};

/* A source whose pixel (x, y) is distinguishable: byte k = 16 y + x + k. */
TileGrid NumberedSource(const Family& f, int w, int h, int tw, int th)
{
    TileGrid g(f.type, f.bits, w, h, tw, th);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 1-bit sources get a checkerboard, while wider pixels get a byte pattern unique to
            // each position within these small grids.
            if (f.bits == 1)
                g.SetBit(x, y, (x + y) & 1);
            else
                for (int k = 0; k < g.pixelBytes(); ++k) g.Pixel(x, y)[k] = static_cast<uint8_t>(16 * y + x + k);
        }
    return g;
}

TEST(TransformNearest, WorkedPositionsPickTheTruncatedCell)
{
    // Column of a position: truncated toward zero; -0.5 px lands on column 0,
    // width x divisor lies outside, width x divisor - 1 on the last column.
    struct Case {
        int32_t u, v;
        int col, row;  // -1: not written
    } cases[] = {
        {-Q / 2, 0, 0, 0},          {0, -Q / 2, 0, 0},        {5 * Q, 0, -1, -1},
        {5 * Q - 1, 0, 4, 0},       {0, 4 * Q, -1, -1},       {0, 4 * Q - 1, 0, 3},
        {-Q, 0, -1, -1},            {2 * Q + Q / 2, Q, 2, 1}, {-Q + 1, -Q + 1, 0, 0},
    };
    // Each case is a one-pixel span at destination column 3 with no step. For example, u = 2.5 Q
    // and v = Q read column 2, row 1. u = -Q + 1 truncates to column 0, while -Q falls outside.
    for (const Family& f : kFamilies) {
        const TileGrid src = NumberedSource(f, 5, 4, f.bits == 1 ? 8 : 5, 4);
        for (const Case& c : cases) {
            for (TransformKernel k : {f.generic, f.q14}) {
                TileGrid dst(f.type, f.bits, 8, 1, 8, 1);
                const TileGrid before(dst);
                CallKernel(k, dst, 0, src.image(), Span{0, 3, 3, c.u, c.v, 0, 0, Q});
                TileGrid expect(before);
                if (c.col >= 0) {
                    if (f.bits == 1)
                        expect.SetBit(3, 0, src.Bit(c.col, c.row));
                    else
                        memcpy(expect.Pixel(3, 0), src.Pixel(c.col, c.row), src.pixelBytes());
                }
                EXPECT_EQ(dst.Storage(), expect.Storage()) << f.name << " u=" << c.u << " v=" << c.v;
            }
        }
    }
}

TEST(TransformNearest, EmptyAndOutsideSpansWriteNothingAndLockNothing)
{
    LockCounter counter;
    for (const Family& f : kFamilies) {
        const TileGrid src = NumberedSource(f, 6, 5, 8, 2);
        TileGrid dst(f.type, f.bits, 16, 2, 8, 1);
        const auto before = dst.Storage();
        // Reset clears the lock counts, so every family starts from zero.
        LockCounter::Reset();
        // First 5 and last 4 make an empty span.
        CallKernel(f.q14, dst, 1, src.image(), Span{0, 5, 4, 0, 0, Q, 0, Q});  // first > last
        EXPECT_EQ(LockCounter::locks, 0) << f.name;
        // The span starts 5 pixels left of the source and steps further left.
        CallKernel(f.q14, dst, 1, src.image(), Span{0, 0, 15, -5 * Q, Q, -Q, 0, Q});  // all left of it
        CallKernel(f.generic, dst, 0, src.image(), Span{0, 0, 15, Q, 9 * Q, Q / 3, Q / 7, Q});  // above
        // Both out-of-range spans must be rejected without locking a single tile.
        EXPECT_EQ(dst.Storage(), before) << f.name;
        EXPECT_EQ(LockCounter::locks, 0) << f.name;
    }
}

TEST(TransformNearest, OneBitSpansInsideBytesChangeOnlyTheirBits)
{
    // Destination row of 32 bits in tiles of 16: spans start and end inside
    // bytes and cross the tile boundary; every bit outside stays as it was.
    const Family& f = kFamilies[3];
    TileGrid src(IMAGE_BITS, 1, 40, 1, 8, 1);
    for (int x = 0; x < 40; ++x) src.SetBit(x, 0, 1);
    // Pattern 0 starts from a cleared row, and pattern 1 from alternating bits, so both set and
    // kept bits are checked around each span.
    for (int pattern : {0, 1}) {
        for (int first = 0; first < 32; first += 3) {
            for (int last = first; last < 32; last += 5) {
                TileGrid dst(IMAGE_BITS, 1, 32, 1, 16, 1);
                for (int x = 0; x < 32; ++x) dst.SetBit(x, 0, pattern ? (x & 1) : 0);
                TileGrid expect(dst);
                for (int x = first; x <= last; ++x) expect.SetBit(x, 0, 1);
                // u starts at first * Q and steps by Q, so destination bit x reads source bit x,
                // which is always 1.
                CallKernel(f.q14, dst, 0, src.image(), Span{0, first, last, first * Q, 0, Q, 0, Q});
                ASSERT_EQ(dst.Storage(), expect.Storage()) << first << ".." << last;
            }
        }
    }
}

TEST(TransformNearest, OneBitStopsAtAnInvalidDestinationTile)
{
    LockCounter counter;
    TileGrid src(IMAGE_BITS, 1, 64, 1, 64, 1);
    for (int x = 0; x < 64; ++x) src.SetBit(x, 0, 1);
    TileGrid dst(IMAGE_BITS, 1, 48, 1, 16, 1);
    TileGrid expect(dst);
    for (int x = 4; x < 16; ++x) expect.SetBit(x, 0, 1);
    // The destination's second tile is reported invalid, so only bits 4..15 in the first 16-bit
    // tile are written.
    LockCounter::invalidAfter = 1;  // the first tile is valid, the second not
    CallKernel(TransformNearest1Q14, dst, 0, src.image(), Span{0, 4, 40, 4 * Q, 0, Q, 0, Q});
    EXPECT_EQ(dst.Storage(), expect.Storage());
    // The lock taken on the first tile must still be released when the kernel stops.
    EXPECT_EQ(LockCounter::outstanding, 0);
}

TEST(TransformNearest, SourceTilesAreHeldOneAtATime)
{
    LockCounter counter;
    for (const Family& f : kFamilies) {
        const TileGrid src = NumberedSource(f, 32, 32, 8, 8);
        TileGrid dst(f.type, f.bits, 64, 1, 16, 1);
        LockCounter::Reset();
        // A diagonal walk across many source tiles, and back.
        CallKernel(f.q14, dst, 0, src.image(), Span{0, 0, 63, 0, 0, Q / 2, Q / 2, Q});
        CallKernel(f.generic, dst, 0, src.image(), Span{0, 0, 63, 31 * Q, 3 * Q, -Q / 2, Q / 3, Q});
        EXPECT_GT(LockCounter::locks, 4) << f.name;
        // Each source tile is released before the next one is locked.
        EXPECT_EQ(LockCounter::maxOutstanding, 1) << f.name;
        EXPECT_EQ(LockCounter::outstanding, 0) << f.name;
    }
}

/* Random spans, tile shapes, divisors and columns offsets against the model;
   the Q14 member must equal its generic twin at 16384. */
TEST(TransformNearest, MatchesReferenceModelOnRandomSpans)
{
    // A fixed seed makes any failing iteration reproducible.
    std::mt19937 rng(20261214);
    LockCounter counter;
    // Q appears three times in eight, so the Q14 kernels and the twin check run on about 3/8 of
    // the iterations.
    const int32_t divisors[] = {Q, Q, Q, 1, 7, 256, 1000, 65536};
    for (int iter = 0; iter < 3000; ++iter) {
        const Family& f = kFamilies[iter % 4];
        const bool oneBit = f.bits == 1;
        const int sw = 1 + static_cast<int>(rng() % 20), sh = 1 + static_cast<int>(rng() % 20);
        const int stw = oneBit ? 8 * (1 + static_cast<int>(rng() % 3)) : 1 + static_cast<int>(rng() % 8);
        const int sth = 1 + static_cast<int>(rng() % 8);
        TileGrid src(f.type, f.bits, sw, sh, stw, sth);
        src.FillRandom(rng);
        const int dw = 1 + static_cast<int>(rng() % 40), dh = 1 + static_cast<int>(rng() % 4);
        const int dtw = oneBit ? 8 * (1 + static_cast<int>(rng() % 2)) : 1 + static_cast<int>(rng() % 10);
        TileGrid dst(f.type, f.bits, dw, dh, dtw, 1 + static_cast<int>(rng() % 3));
        dst.FillRandom(rng);
        const int32_t h = divisors[rng() % 8];
        Span s;
        s.columnOffset = static_cast<int32_t>(rng() % 3);
        // The column offset is reset to 0 when it is not less than dw, so span stays at least 1.
        if (s.columnOffset >= dw) s.columnOffset = 0;
        const int span = dw - s.columnOffset;
        s.first = static_cast<int32_t>(rng() % span);
        s.last = static_cast<int32_t>(rng() % span);
        // One time in four the order is left alone, so some spans have first > last and must write
        // nothing.
        if (rng() % 4) { if (s.first > s.last) std::swap(s.first, s.last); }
        // The integer part runs from -3 to size + 2 pixels, and a fraction from -h/2 to h - 1 -
        // h/2 is added. Positions therefore straddle every edge of the source.
        auto pos = [&](int size) {
            return static_cast<int32_t>((static_cast<int64_t>(rng() % (size + 6)) - 3) * h +
                                        static_cast<int64_t>(rng() % h) - h / 2);
        };
        s.u = pos(sw);
        s.v = pos(sh);
        // du allows up to two pixels per column either way, and dv up to one. One time in five dv
        // is 0, making a horizontal walk.
        s.du = static_cast<int32_t>(static_cast<int64_t>(rng() % (4 * static_cast<uint32_t>(h) + 1)) - 2 * h);
        s.dv = static_cast<int32_t>(static_cast<int64_t>(rng() % (2 * static_cast<uint32_t>(h) + 1)) - h);
        if (rng() % 5 == 0) s.dv = 0;
        s.h = h;
        const int row = static_cast<int>(rng() % dh);

        TileGrid expect(dst);
        RefNearest(expect, row, src, s);
        TileGrid twin(dst);
        LockCounter::Reset();
        // At Q either variant may be the one checked against the model.
        CallKernel(h == Q && rng() % 2 ? f.q14 : f.generic, dst, row, src.image(), s);
        ASSERT_EQ(LockCounter::outstanding, 0);
        ASSERT_LE(LockCounter::maxOutstanding, 1);
        ASSERT_EQ(dst.Storage(), expect.Storage()) << f.name << " iter " << iter;
        if (h == Q) {
            // The twin always runs the Q14 variant on a copy of the same destination, and must
            // match the result just checked.
            CallKernel(f.q14, twin, row, src.image(), s);
            ASSERT_EQ(twin.Storage(), dst.Storage()) << f.name << " iter " << iter;
        }
    }
}

TEST(TransformNearest, PaletteIndicesAreCopiedUnchanged)
{
    std::mt19937 rng(7);
    PaletteHolder pal(16, rng);
    TileGrid src(IMAGE_PALETTE, 8, 4, 1, 4, 1);
    src.image()->palette = pal.palette;
    // The kernel copies indices 200 and 255 even though they lie past the 16 palette entries.
    const uint8_t idx[4] = {200, 3, 15, 255};  // some past the entry count
    for (int x = 0; x < 4; ++x) src.Pixel(x, 0)[0] = idx[x];
    TileGrid dst(IMAGE_PALETTE, 8, 4, 1, 4, 1);
    // u = 3Q with du = -Q reads the source right to left, so destination x holds index idx[3 - x].
    CallKernel(SelectTransformKernel(src.image(), Q, 0), dst, 0, src.image(), Span{0, 0, 3, 3 * Q, 0, -Q, 0, Q});
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, 0)[0], idx[3 - x]);
}

}  // namespace
