// Mask edge rows against a per-pixel model: every routine of the table, every source bit offset,
// every destination bit offset, spans of 1 to 40 bytes, both kinds, OR and replace.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "maskedge.h"
#include "tile_support.h"

namespace {

// Pair marks a middle-row pixel that differs from the first row at its own column or the next, or
// from its right neighbour. Diff marks a pixel that differs from any of its eight neighbours.
// Outer marks a clear middle-row pixel with any set neighbour.
enum class Op { Pair, Diff, Outer };
// SingleByte writes one destination byte under lastMask whatever count is passed. First and Second
// differ only at the span's first bit, or in the shifted one-byte Outer case, as Model encodes.
enum class Kind { First, Second, SingleByte };

struct Routine {
    const char* name;
    Op op;
    bool aligned;
    Kind kind;
    bool orMode;
};

// The table's order: pairs of OR and replacing routines.
const Routine kRoutines[24] = {
    {"PairShiftedOr", Op::Pair, false, Kind::First, true},      {"PairShifted", Op::Pair, false, Kind::First, false},
    {"PairAlignedOr", Op::Pair, true, Kind::First, true},       {"PairAligned", Op::Pair, true, Kind::First, false},
    {"PairShiftedBOr", Op::Pair, false, Kind::Second, true},    {"PairShiftedB", Op::Pair, false, Kind::Second, false},
    {"PairAlignedBOr", Op::Pair, true, Kind::Second, true},     {"PairAlignedB", Op::Pair, true, Kind::Second, false},
    {"PairByteShiftedOr", Op::Pair, false, Kind::SingleByte, true},
    {"PairByteShifted", Op::Pair, false, Kind::SingleByte, false},
    {"PairByteAlignedOr", Op::Pair, true, Kind::SingleByte, true},
    {"PairByteAligned", Op::Pair, true, Kind::SingleByte, false},
    {"DiffShiftedOr", Op::Diff, false, Kind::First, true},      {"DiffShifted", Op::Diff, false, Kind::First, false},
    {"DiffAlignedOr", Op::Diff, true, Kind::First, true},       {"DiffAligned", Op::Diff, true, Kind::First, false},
    {"OuterShiftedBOr", Op::Outer, false, Kind::Second, true},  {"OuterShiftedB", Op::Outer, false, Kind::Second, false},
    {"OuterAlignedBOr", Op::Outer, true, Kind::Second, true},   {"OuterAlignedB", Op::Outer, true, Kind::Second, false},
    {"OuterShiftedOr", Op::Outer, false, Kind::First, true},    {"OuterShifted", Op::Outer, false, Kind::First, false},
    {"OuterAlignedOr", Op::Outer, true, Kind::First, true},     {"OuterAligned", Op::Outer, true, Kind::First, false},
};

// Each kRoutines entry must describe the function at the same index of MaskEdgeRowTable, since the
// pixel-model test reaches routines only through the table.
TEST(MaskEdgeTable, HoldsTheNamedRoutinesInOrder)
{
    const MaskEdgeRowFn named[24] = {
        MaskEdgePairShiftedOr,     MaskEdgePairShifted,     MaskEdgePairAlignedOr,     MaskEdgePairAligned,
        MaskEdgePairShiftedBOr,    MaskEdgePairShiftedB,    MaskEdgePairAlignedBOr,    MaskEdgePairAlignedB,
        MaskEdgePairByteShiftedOr, MaskEdgePairByteShifted, MaskEdgePairByteAlignedOr, MaskEdgePairByteAligned,
        MaskEdgeDiffShiftedOr,     MaskEdgeDiffShifted,     MaskEdgeDiffAlignedOr,     MaskEdgeDiffAligned,
        MaskEdgeOuterShiftedBOr,   MaskEdgeOuterShiftedB,   MaskEdgeOuterAlignedBOr,   MaskEdgeOuterAlignedB,
        MaskEdgeOuterShiftedOr,    MaskEdgeOuterShifted,    MaskEdgeOuterAlignedOr,    MaskEdgeOuterAligned,
    };
    for (int i = 0; i < 24; ++i) EXPECT_EQ(MaskEdgeRowTable[i], named[i]) << i << " " << kRoutines[i].name;
}

// One randomly drawn call as the model sees it; the test copies the same values into a
// MaskEdgeJob.
struct Span {
    int offset;        // source pixel under destination pixel 0 (shift - 1; 0 when aligned)
    int n;             // destination bytes
    // firstMask keeps the low bits of the first destination byte, lastMask the high bits of the
    // last, and sourceEndMask trims the last source byte.
    uint8_t firstMask, lastMask, sourceEndMask;
    int sourceBytes;
};

// A source row as the span reads it: nothing before it, nothing after its last byte, that byte masked.
int Pixel(const std::vector<uint8_t>& row, const Span& s, int sourceBytes, int p)
{
    // Pixels left of the row or past sourceBytes read as 0, so edges at the row ends are judged
    // against blank pixels.
    if (p < 0 || p / 8 >= sourceBytes) return 0;
    int v = row[size_t(p / 8)];
    if (p / 8 == sourceBytes - 1) v &= s.sourceEndMask;
    // Bits are taken most significant first: pixel 9 is bit 0x40 of byte 1.
    return (v >> (7 - p % 8)) & 1;
}

// The edge at source pixel q, pixel by pixel.
int EdgeAt(Op op, const std::vector<uint8_t>* rows, const Span& s, int sourceBytes, int q)
{
    auto A = [&](int p) { return Pixel(rows[0], s, sourceBytes, p); };
    auto B = [&](int p) { return Pixel(rows[1], s, sourceBytes, p); };
    auto C = [&](int p) { return Pixel(rows[2], s, sourceBytes, p); };
    // Only the first and middle rows take part; rows[2] is never read for Pair.
    if (op == Op::Pair) return (B(q) != A(q)) || (B(q) != B(q + 1)) || (B(q) != A(q + 1));
    // These are the eight neighbours of B(q), without B(q) itself.
    const int around[8] = {A(q - 1), A(q), A(q + 1), B(q - 1), B(q + 1), C(q - 1), C(q), C(q + 1)};
    for (int v : around) {
        if (op == Op::Outer && v && !B(q)) return 1;
        if (op == Op::Diff && v != B(q)) return 1;
    }
    return 0;
}

// Returns a copy of dest with bytes 1..n rewritten; bytes 0 and n+1 are guards the routine must
// leave alone.
std::vector<uint8_t> Model(const Routine& r, const std::vector<uint8_t>* rows, const Span& s, std::vector<uint8_t> dest)
{
    const int n = r.kind == Kind::SingleByte ? 1 : s.n;
    int sourceBytes = s.sourceBytes;
    // The shifted first-kind Outer routine over one byte reads only the first source byte, so
    // pixels in the second byte count as blank.
    if (r.op == Op::Outer && !r.aligned && r.kind == Kind::First && n == 1) sourceBytes = 1;
    for (int j = 0; j < n; ++j) {
        int edge = 0;
        for (int k = 7; k >= 0; --k) {
            // Destination bit k of byte j lies over source pixel q. For example, offset 3, j 1 and
            // k 7 give q = 11.
            const int q = 8 * j + (7 - k) + s.offset;
            int e = EdgeAt(r.op, rows, s, sourceBytes, q);
            // For Pair, the second kind (over more than one byte) and the single-byte kind also OR
            // the edge of the pixel left of the span into the first bit.
            const bool fold = r.op == Op::Pair && j == 0 && k == 7 &&
                              (r.kind == Kind::SingleByte || (r.kind == Kind::Second && n > 1));
            if (fold) e |= EdgeAt(r.op, rows, s, sourceBytes, q - 1);
            edge |= e << k;
        }
        // Example: one byte with firstMask 0x1F and lastMask 0xFC gives mask 0x1C, so only pixels
        // 3 to 5 change.
        int mask = r.kind == Kind::SingleByte ? s.lastMask
                 : n == 1                     ? (s.firstMask & s.lastMask)
                 : j == 0                     ? s.firstMask
                 : j == n - 1                 ? s.lastMask
                                              : 0xFF;
        uint8_t& d = dest[size_t(j) + 1];
        // OR mode only adds bits inside the mask. Replace mode overwrites the masked bits and
        // keeps the rest of the old byte.
        d = r.orMode ? uint8_t(d | (edge & mask)) : uint8_t((edge & mask) | (d & ~mask));
    }
    return dest;
}

// Covers every routine with every shift, first-bit mask and span length, and compares the whole
// destination including its guard bytes.
TEST(MaskEdgeRows, EveryRoutineMatchesThePixelModel)
{
    tiletest::Random rnd(65);
    for (int index = 0; index < 24; ++index) {
        const Routine& r = kRoutines[index];
        // Shifted routines take offsets 1 to 7, which is job shift 2 to 8. Aligned routines take
        // offset 0 only.
        for (int offset = r.aligned ? 0 : 1; offset <= (r.aligned ? 0 : 7); ++offset) {
            for (int first = 0; first < 8; ++first) {
                for (int n = 1; n <= 40; ++n) {
                    Span s{};
                    s.offset = offset;
                    s.n = n;
                    s.firstMask = uint8_t(0xFF >> first);
                    // With one byte the last bit is drawn from first to 7, so the first and last
                    // masks overlap.
                    const int last = n == 1 ? first + rnd.Below(8 - first) : rnd.Below(8);
                    // last 0 gives 0x80, and last 7 gives 0xFF.
                    s.lastMask = uint8_t(0xFF << (7 - last));
                    // Source bytes: the span's own, sometimes one more for the pixel right of it,
                    // sometimes one fewer; the end mask anything.
                    const int spanBytes = (offset + 8 * (r.kind == Kind::SingleByte ? 1 : n) + 7) / 8;
                    // Example: offset 3 and n 2 give spanBytes (3 + 16 + 7) / 8 = 3, and
                    // sourceBytes 2, 3 or 4.
                    s.sourceBytes = std::max(1, spanBytes + rnd.Below(3) - 1);
                    // Either a left-aligned mask such as 0xF0 or an arbitrary byte.
                    s.sourceEndMask = rnd.Below(2) ? uint8_t(0xFF << rnd.Below(8)) : rnd.Byte();
                    // Rows of exactly sourceBytes bytes (with the sanitizers, any read outside
                    // them stops the run); each row sparse, dense or random.
                    std::vector<uint8_t> rows[3];
                    for (auto& row : rows) {
                        row.resize(size_t(s.sourceBytes));
                        const int style = rnd.Below(3);
                        // Style 1 ANDs two random bytes for sparse rows; style 2 ORs them for
                        // dense rows.
                        for (auto& b : row) b = style == 0 ? rnd.Byte() : style == 1 ? uint8_t(rnd.Byte() & rnd.Byte()) : uint8_t(rnd.Byte() | rnd.Byte());
                    }
                    // Two extra random bytes guard both sides of the n written bytes.
                    std::vector<uint8_t> dest(size_t(n) + 2);
                    for (auto& b : dest) b = rnd.Byte();
                    const std::vector<uint8_t> expect = Model(r, rows, s, dest);

                    std::unique_ptr<uint8_t[]> heapRows[3];
                    for (int i = 0; i < 3; ++i) {
                        heapRows[i].reset(new uint8_t[rows[i].size()]);
                        std::copy(rows[i].begin(), rows[i].end(), heapRows[i].get());
                    }
                    MaskEdgeJob job{};
                    job.rowFirst = heapRows[0].get();
                    job.rowMiddle = heapRows[1].get();
                    job.rowLast = heapRows[2].get();
                    job.dest = dest.data() + 1;
                    // Example: offset 3 gives shift 4 and shiftBack 4. Offset 7 gives shift 8 and
                    // shiftBack 0.
                    job.shift = uint8_t(r.aligned ? 0 : offset + 1);
                    job.shiftBack = uint8_t(r.aligned ? 0 : 8 - job.shift);
                    job.firstMask = s.firstMask;
                    job.lastMask = s.lastMask;
                    job.sourceEndMask = s.sourceEndMask;
                    job.sourceBytes = s.sourceBytes;
                    const std::vector<uint8_t> before = dest;
                    MaskEdgeRowTable[index](&job, n);
                    ASSERT_EQ(dest, expect) << r.name << " offset " << offset << " first bit " << first << " bytes " << n
                                            << " source bytes " << s.sourceBytes;
                    // In OR mode no bit that was set before the call may be cleared, guard bytes
                    // included.
                    for (size_t i = 0; r.orMode && i < dest.size(); ++i) {
                        ASSERT_EQ(dest[i] & before[i], before[i]) << r.name;
                    }
                    // The routine advances its pointers in the job by the bytes it handled, so
                    // that consecutive calls continue the row.
                    const int moved = r.kind == Kind::SingleByte ? 1 : n;
                    EXPECT_EQ(job.rowFirst, heapRows[0].get() + moved) << r.name;
                    EXPECT_EQ(job.rowMiddle, heapRows[1].get() + moved) << r.name;
                    // Pair never reads the last row, so its pointer must stay where it was.
                    EXPECT_EQ(job.rowLast, heapRows[2].get() + (r.op == Op::Pair ? 0 : moved)) << r.name;
                    EXPECT_EQ(job.dest, dest.data() + 1 + moved) << r.name;
                }
            }
        }
    }
}

// Rows of 4 bytes from bit strings (most significant bit first).
std::vector<uint8_t> Bits(const std::string& s)
{
    // Characters past 32 are ignored, and missing ones leave zero bits.
    std::vector<uint8_t> v(4, 0);
    for (size_t i = 0; i < s.size() && i < 32; ++i)
        if (s[i] == '1') v[i / 8] |= uint8_t(0x80 >> (i % 8));
    return v;
}

std::string Text(const std::vector<uint8_t>& v)
{
    std::string s;
    // Reads exactly 32 pixels, so v needs at least four bytes.
    for (int i = 0; i < 32; ++i) s += (v[size_t(i / 8)] >> (7 - i % 8)) & 1 ? '1' : '0';
    return s;
}

TEST(MaskEdgeRows, WorkedEdges)
{
    const std::string none = "00000000000000000000000000000000";
    const std::string dot = "00000000000010000000000000000000";   // pixel 12
    struct Case {
        const char* what;
        MaskEdgeRowFn fn;
        std::string a, b, c, expect;
    } cases[] = {
        {"outer boundary of a pixel in the middle row", MaskEdgeOuterAligned, none, dot, none,
         "00000000000101000000000000000000"},
        {"difference boundary of a pixel in the middle row", MaskEdgeDiffAligned, none, dot, none,
         "00000000000111000000000000000000"},
        {"outer boundary of a pixel in the first row", MaskEdgeOuterAligned, dot, none, none,
         "00000000000111000000000000000000"},
        {"outer boundary of a pixel in the last row", MaskEdgeOuterAlignedB, none, none, dot,
         "00000000000111000000000000000000"},
        {"difference boundary of a pixel in the last row", MaskEdgeDiffAligned, none, none, dot,
         "00000000000111000000000000000000"},
        {"two equal rows: edges where the row changes to the right", MaskEdgePairAligned,
         "00111100000000011111111110000000", "00111100000000011111111110000000", none,
         "01000100000000100000000010000000"},
        {"a row under a different one", MaskEdgePairAligned, "11110000000000000000000000000000",
         "00000000000000000000000000000000", none, "11110000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> a = Bits(c.a), b = Bits(c.b), cc = Bits(c.c);
        // The 0x5A fill shows that replace mode with full masks rewrites every bit, zeros
        // included.
        std::vector<uint8_t> dest(4, 0x5A);
        // Aligned, shift 0, with full masks and four source bytes.
        MaskEdgeJob job{a.data(), b.data(), cc.data(), dest.data(), 0, 0, 0xFF, 0xFF, 0xFF, 4};
        c.fn(&job, 4);
        EXPECT_EQ(Text(dest), c.expect) << c.what;
    }
    // The same pixel read through a shifted window three pixels on: the destination moves with it.
    const std::vector<uint8_t> a = Bits(none), b = Bits("00000000000000010000000000000000"), c = Bits(none);
    std::vector<uint8_t> dest(3, 0);
    // Shift 4 places destination pixel 0 over source pixel 3, so the set pixel 15 appears at
    // destination pixel 12. Its outer edge is then at 11 and 13.
    MaskEdgeJob job{a.data(), b.data(), c.data(), dest.data(), 4, 4, 0xFF, 0xFF, 0xFF, 4};
    MaskEdgeOuterShifted(&job, 3);
    // Text reads four bytes, so a zero byte is appended after the three written ones.
    dest.push_back(0);
    EXPECT_EQ(Text(dest), "00000000000101000000000000000000");
}

TEST(MaskEdgeRows, TheKindsDifferOnlyInTheFirstByte)
{
    // The second kind of two-row difference keeps the edge of the pixel left of the span at the
    // span's first bit: the window starts at source pixel 1, and pixel 0 differs from the row above.
    const std::vector<uint8_t> a = Bits("10000000000000000000000000000000");
    const std::vector<uint8_t> b(4, 0), c(4, 0);
    std::vector<uint8_t> first(2, 0), second(2, 0);
    // Shift 2 makes destination pixel 0 read source pixel 1. Only the second kind also looks at
    // source pixel 0, where the first row is set.
    MaskEdgeJob j1{a.data(), b.data(), c.data(), first.data(), 2, 6, 0xFF, 0xFF, 0xFF, 4};
    MaskEdgeJob j2{a.data(), b.data(), c.data(), second.data(), 2, 6, 0xFF, 0xFF, 0xFF, 4};
    MaskEdgePairShifted(&j1, 2);
    MaskEdgePairShiftedB(&j2, 2);
    EXPECT_EQ(first[0], 0x00);
    EXPECT_EQ(second[0], 0x80);
    // Past the first bit the two kinds must agree.
    EXPECT_EQ(first[1], second[1]);
    // The shifted outer boundary over one byte: the first kind reads only the first source byte,
    // the second the byte after it too.
    const std::vector<uint8_t> z(2, 0), mid = {0x00, 0x80};
    std::vector<uint8_t> d1(1, 0), d2(1, 0);
    // Two source bytes with pixel 8 set. Destination pixels 0 to 7 cover source pixels 1 to 8, and
    // pixel 8 lies in the second byte.
    MaskEdgeJob k1{z.data(), mid.data(), z.data(), d1.data(), 2, 6, 0xFF, 0xFF, 0xFF, 2};
    MaskEdgeJob k2{z.data(), mid.data(), z.data(), d2.data(), 2, 6, 0xFF, 0xFF, 0xFF, 2};
    MaskEdgeOuterShifted(&k1, 1);
    MaskEdgeOuterShiftedB(&k2, 1);
    // The first kind reads only byte 0, so it sees no set pixel and writes 0.
    EXPECT_EQ(d1[0], 0x00);
    EXPECT_EQ(d2[0], 0x02);   // source pixel 8 is right of destination pixel 6 (source pixel 7)
}

}  // namespace
