// Row converters to reduced formats: every member of the family against the
// slow reference on seeded random rows, with canaries around every run; the
// worked values; pieces converted separately; progress and stops; missing
// tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "context.h"
#include "dither.h"
#include "invmap.h"
#include "palette.h"
#include "qheap.h"
#include "rowreduce.h"
#include "rowreduce_reference.h"

namespace {

using ref::How;
using ref::Src;
using ref::Tgt;
using Bytes = std::vector<uint8_t>;

// One row of the family table: the converter under test, the enums that pick the matching path in
// ref::Convert, and the kind and variant that Fixture passes to DitherTableCreate. A member is
// only checked against the reference with the table those two numbers make.
struct Member {
    const char* name;
    DitherRowConverter fn;
    Src src;
    Tgt tgt;
    How how;
    int kind;      // of the DitherTable the converter is called with
    int variant;
};

// Stringizes the converter so failure messages name it, and adds the enum scopes so each family
// row fits on one line.
#define M(fn, src, tgt, how, kind, variant) {#fn, fn, Src::src, Tgt::tgt, How::how, kind, variant}

// The whole family with the table each chooser makes for it.
const Member kFamily[] = {
    M(RowBgrToBitsDiffused, Bgr, Bits, Diffused, 2, 0),
    M(RowGreyToBitsDiffused, Grey, Bits, Diffused, 2, 0),
    M(RowIndexToBitsDiffused, Index, Bits, Diffused, 2, 0),
    M(RowBgrToBitsOrdered, Bgr, Bits, Ordered, 3, 0),
    M(RowGreyToBitsOrdered, Grey, Bits, Ordered, 3, 0),
    M(RowIndexToBitsOrdered, Index, Bits, Ordered, 3, 0),
    M(RowBgrToStd4Diffused, Bgr, Std4, Diffused, 2, 1),
    M(RowGreyToStd4Diffused, Grey, Std4, Diffused, 2, 1),
    M(RowIndexToStd4Diffused, Index, Std4, Diffused, 2, 1),
    M(RowBgrToStd4Ordered, Bgr, Std4, Ordered, 6, 1),
    M(RowGreyToStd4Ordered, Grey, Std4, Ordered, 6, 1),
    M(RowIndexToStd4Ordered, Index, Std4, Ordered, 6, 1),
    M(RowBgrToStd4Nearest, Bgr, Std4, Nearest, 1, 1),
    M(RowGreyToStd4Nearest, Grey, Std4, Nearest, 1, 1),
    M(RowIndexToStd4Nearest, Index, Std4, Nearest, 1, 1),
    M(RowBgrToStd8Ordered, Bgr, Std8, Ordered, 6, 1),
    M(RowGreyToStd8Ordered, Grey, Std8, Ordered, 6, 1),
    M(RowIndexToStd8Ordered, Index, Std8, Ordered, 6, 1),
    M(RowBgrToCubeDiffused, Bgr, Cube, Diffused, 2, 1),
    M(RowGreyToCubeDiffused, Grey, Cube, Diffused, 2, 1),
    M(RowIndexToCubeDiffused, Index, Cube, Diffused, 2, 1),
    M(RowBgrToCubeOrdered, Bgr, Cube, Ordered, 3, 1),
    M(RowGreyToCubeOrdered, Grey, Cube, Ordered, 3, 1),
    M(RowIndexToCubeOrdered, Index, Cube, Ordered, 3, 1),
    M(RowBgrToCubeNearest, Bgr, Cube, Nearest, 1, 1),
    M(RowGreyToCubeNearest, Grey, Cube, Nearest, 1, 1),
    M(RowIndexToCubeNearest, Index, Cube, Nearest, 1, 1),
    M(RowBgrToPaletteDiffused, Bgr, Palette, Diffused, 2, 1),
    M(RowGreyToPaletteDiffused, Grey, Palette, Diffused, 2, 1),
    M(RowIndexToPaletteDiffused, Index, Palette, Diffused, 2, 1),
    M(RowBgrToPaletteOrdered, Bgr, Palette, Ordered, 3, 1),
    M(RowGreyToPaletteOrdered, Grey, Palette, Ordered, 3, 1),
    M(RowBgrToRgb5Diffused, Bgr, Rgb5, Diffused, 2, 2),
    M(RowGreyToGrey5Diffused, Grey, Rgb5, Diffused, 2, 2),
    M(RowBgrToRgb5Ordered, Bgr, Rgb5, Ordered, 3, 2),
    M(RowGreyToGrey5Ordered, Grey, Rgb5, Ordered, 3, 2),
};

// Bgr pixels take three source bytes; Grey and Index pixels take one.
int SourceBytes(Src s) { return s == Src::Bgr ? 3 : 1; }

// Bits a pixel takes in the target, and the offsets a run may start at.
int TargetBits(const Member& m)
{
    // Bits packs eight pixels a byte and Std4 two. Rgb5 keeps the source's width, so a Bgr row
    // stays 24 bits a pixel and a Grey row 8. Every other target writes one byte per pixel.
    switch (m.tgt) {
    case Tgt::Bits: return 1;
    case Tgt::Std4: return 4;
    case Tgt::Rgb5: return 8 * SourceBytes(m.src);
    default: return 8;
    }
}

std::vector<int> StartBits(const Member& m)
{
    // A one-bit run may begin at any bit of its first byte, and a Std4 run at either nibble. All
    // other targets start on a byte.
    if (m.tgt == Tgt::Bits) return {0, 1, 2, 3, 4, 5, 6, 7};
    if (m.tgt == Tgt::Std4) return {0, 4};
    return {0};
}

// Makes count entries, with each channel quantised to levels steps over 0..255. Levels must be at
// least 2, because the step divides by levels - 1.
GfxPalette* RandomPalette(std::mt19937& rng, int count, int levels)
{
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, count);
    std::uniform_int_distribution<int> d(0, levels - 1);
    // With levels 4, d gives 0..3, which maps to 0, 85, 170 and 255. With levels 256 any byte can
    // appear. Few levels over many entries produce repeated colours.
    for (int i = 0; i < 3 * count; ++i) p->entries[i] = static_cast<uint8_t>(d(rng) * 255 / (levels - 1));
    return p;
}

// Source rows: random bytes, a third of the colour pixels grey (equal
// channels), some pixels copied from the destination palette.
Bytes RandomSource(std::mt19937& rng, const Member& m, int width, int height, int rowBytes, const GfxPalette* dst)
{
    // Each row has rowBytes bytes, which may be more than the pixels need. The padding is random
    // too, so a converter that read it would change its output.
    Bytes b(static_cast<size_t>(rowBytes) * height);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    if (m.src == Src::Bgr)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &b[static_cast<size_t>(y) * rowBytes + 3 * x];
                // Two picks in six copy the first channel into the other two, which makes a grey
                // pixel. Pick 2 overwrites the pixel with an exact entry of the destination
                // palette, but only when there is a palette with at least one entry.
                const unsigned pick = rng() % 6;
                if (pick < 2) p[1] = p[2] = p[0];
                if (pick == 2 && dst && dst->count > 0) std::memcpy(p, dst->entries + 3 * (rng() % dst->count), 3);
            }
    return b;
}

// Owns the destination palette, the source palette and the table for one member, and frees them in
// its destructor. A test can therefore stop with ASSERT without leaking. Bound stays 0 unless the
// target is Palette and the method is Ordered.
struct Fixture {
    GfxPalette* dstPalette = nullptr;
    GfxPalette* srcPalette = nullptr;
    DitherTable* table = nullptr;
    int bound = 0;
    Fixture(const Member& m, std::mt19937& rng, int patternKind)
    {
        // Bits and Rgb5 targets get no destination palette, so dstPalette stays nullptr for them.
        switch (m.tgt) {
        case Tgt::Std4:
        case Tgt::Std8: dstPalette = GfxPaletteCreate(PALETTE_SIXTEEN, 0); break;
        case Tgt::Cube: dstPalette = GfxPaletteCreate(PALETTE_UNIFORM, 0); break;
        case Tgt::Palette: {
            // The counts range from one entry up to 256 and the levels from two per channel to any
            // byte. This yields palettes with many duplicates: for example, 40 entries at 2 levels
            // hold at most 8 distinct colours.
            const int counts[] = {1, 2, 7, 40, 236, 256};
            const int levels[] = {2, 4, 256};
            dstPalette = RandomPalette(rng, counts[rng() % 6], levels[rng() % 3]);
            break;
        }
        default: break;
        }
        // Index sources get a palette of 1 to 256 entries. The random index bytes in the source
        // can therefore point past its count.
        if (m.src == Src::Index) srcPalette = RandomPalette(rng, 1 + static_cast<int>(rng() % 256), 256);
        // Only ordered one-bit members take the pattern kind from the caller. Every other member
        // is built with the kind listed in kFamily.
        table = DitherTableCreate(m.tgt == Tgt::Bits && m.how == How::Ordered ? patternKind : m.kind, dstPalette,
                                  m.variant);
        if (m.tgt == Tgt::Palette && m.how == How::Ordered) {
            // The inverse map is made only to compute the bound, which the reference receives
            // through ref::Call. The map is freed at once.
            InverseColorMap* map = InverseMapCreate(dstPalette->count);
            bound = InverseMapBound(map, dstPalette->entries);
            InverseMapFree(map);
        }
    }
    ~Fixture()
    {
        DitherTableFree(table);
        GfxPaletteFree(dstPalette);
        GfxPaletteFree(srcPalette);
    }
};

// Returns an empty string when the buffers match. ASSERT_EQ against "" then prints the first
// mismatching index with both values.
std::string FirstDifference(const Bytes& got, const Bytes& want)
{
    if (got.size() != want.size()) return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " want " + std::to_string(want[i]);
    return "";
}

// Walks got's length only. Every caller passes two vectors of equal size.
std::string FirstDifference(const std::vector<int16_t>& got, const std::vector<int16_t>& want)
{
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "error " + std::to_string(i) + ": " + std::to_string(got[i]) + " want " + std::to_string(want[i]);
    return "";
}

// The converter writes at dst + kCanary. Any write before or after the rows therefore changes a
// canary byte, and the comparison with want catches it.
constexpr int kCanary = 16;   // bytes before and after each destination buffer

// Converts one random case with the converter and with the reference and
// compares the destination (with its canaries) and the error lines.
void CheckCase(const Member& m, std::mt19937& rng, int width, int height, int dstBit, int phaseX, int phaseY,
               int patternKind)
{
    // The fixture draws from rng first. The whole case is then fixed by the seed and by the order
    // of draws that follows.
    Fixture f(m, rng, patternKind);
    ASSERT_NE(f.table, nullptr) << m.name;
    // The source gets 0 to 3 padding bytes per row and the destination 0 to 2 past its run. Both
    // strides then differ from the pixel width.
    const int srcRowBytes = width * SourceBytes(m.src) + static_cast<int>(rng() % 4);
    // Bytes the run touches, counted from the start bit. For example, Bits at dstBit 5 and width 4
    // gives (5 + 4 + 7) / 8 = 2, and Std4 at dstBit 4 and width 3 gives (4 + 12 + 7) / 8 = 2.
    const int runBytes = (dstBit + width * TargetBits(m) + 7) / 8;
    const int dstRowBytes = runBytes + static_cast<int>(rng() % 3);
    Bytes src = RandomSource(rng, m, width, height, srcRowBytes, f.dstPalette);
    // The destination is filled with random bytes and want starts as an exact copy. Every byte the
    // reference leaves alone, whether padding, bits outside the run or canaries, must also be left
    // alone by the converter.
    Bytes dst(static_cast<size_t>(dstRowBytes) * height + 2 * kCanary);
    for (auto& v : dst) v = static_cast<uint8_t>(rng());
    Bytes want = dst;
    // Both error lines start at zero with 3 * width + 12 entries. The same size serves every
    // member.
    std::vector<int16_t> errors(3 * width + 12, 0), wantErrors(3 * width + 12, 0);

    // The reference gets the same inputs as the converter but writes into want and wantErrors.
    ref::Call c;
    c.width = width;
    c.height = height;
    c.dst = want.data() + kCanary;
    c.dstRowBytes = dstRowBytes;
    c.dstPalette = f.dstPalette;
    c.dstBit = dstBit;
    c.src = src.data();
    c.srcRowBytes = srcRowBytes;
    c.srcPalette = f.srcPalette;
    c.phaseX = phaseX;
    c.phaseY = phaseY;
    c.errors = wantErrors.data();
    c.patternKind = patternKind;
    c.bound = f.bound;
    ref::Convert(m.src, m.tgt, m.how, c);

    // A null context means no progress calls. The converter writes into dst and errors, which
    // started identical to want and wantErrors.
    const int r = m.fn(nullptr, f.table, errors.data(), width, height, dst.data() + kCanary, dstRowBytes,
                       f.dstPalette, dstBit, src.data(), srcRowBytes, f.srcPalette, phaseX, phaseY);
    const std::string what = std::string(m.name) + " w " + std::to_string(width) + " h " + std::to_string(height) +
                             " bit " + std::to_string(dstBit) + " phase " + std::to_string(phaseX) + "," +
                             std::to_string(phaseY) + " pattern " + std::to_string(patternKind);
    // A return of 1 means the whole area was converted.
    ASSERT_EQ(r, 1) << what;
    // Compares the entire buffer, canaries and padding included, not just the run.
    ASSERT_EQ(FirstDifference(dst, want), "") << what;
    // Only diffusing members leave error values that the reference also produces.
    if (m.how == How::Diffused) {
        ASSERT_EQ(FirstDifference(errors, wantErrors), "") << what;
    }
}

TEST(RowReduce, EveryConverterMatchesTheReference)
{
    std::mt19937 rng(20240521);
    for (const Member& m : kFamily) {
        // Ordered one-bit members are run once for each pattern kind 3 to 6. All other members run
        // once, and the 0 they pass is ignored by Fixture.
        const std::vector<int> kinds = m.tgt == Tgt::Bits && m.how == How::Ordered ? std::vector<int>{3, 4, 5, 6}
                                                                                    : std::vector<int>{0};
        for (int kind : kinds)
            for (int bit : StartBits(m))
                for (int n = 0; n < 12; ++n) {
                    // The first four widths are 1 to 4, so the shortest runs are always covered.
                    // The remaining eight are random from 1 to 70.
                    const int width = n < 4 ? 1 + n : 1 + static_cast<int>(rng() % 70);
                    const int height = 1 + static_cast<int>(rng() % 5);
                    // The phases range from -20 to 20, so negative phases are exercised as well.
                    const int phaseX = static_cast<int>(rng() % 41) - 20;
                    const int phaseY = static_cast<int>(rng() % 41) - 20;
                    CheckCase(m, rng, width, height, bit, phaseX, phaseY, kind);
                    // An ASSERT failing inside CheckCase only returns from the helper. This check
                    // ends the test at the first failure instead of running on.
                    if (HasFatalFailure()) return;
                }
    }
}

// Pieces of one picture converted separately line up: a row split in two
// with the x phase moved, an area split in two with the y phase moved.
TEST(RowReduce, PiecesWithMovedPhasesEqualTheWhole)
{
    std::mt19937 rng(77);
    for (const Member& m : kFamily) {
        // Error diffusion carries across the pieces; the any-palette ordered
        // dither reads its pattern from each piece's own first pixel.
        if (m.how == How::Diffused || m.tgt == Tgt::Palette) continue;
        for (int n = 0; n < 6; ++n) {
            // The pattern kind cycles through 3 to 6 and only matters to ordered one-bit members.
            Fixture f(m, rng, 3 + n % 4);
            // Width and height are at least 2, so each split leaves both pieces at least one pixel
            // or row.
            const int width = 2 + static_cast<int>(rng() % 60), height = 2 + static_cast<int>(rng() % 12);
            const int bits = TargetBits(m), sb = SourceBytes(m.src);
            const int dstBit = StartBits(m)[rng() % StartBits(m).size()];
            // The source has no padding, and the destination keeps one spare byte per row.
            const int srcRowBytes = width * sb, dstRowBytes = (dstBit + width * bits + 7) / 8 + 1;
            Bytes src = RandomSource(rng, m, width, height, srcRowBytes, f.dstPalette);
            // All three buffers start as 0x5A. Bytes that none of the runs write stay equal across
            // them.
            Bytes whole(static_cast<size_t>(dstRowBytes) * height, 0x5A);
            Bytes across = whole, down = whole;
            const int px = static_cast<int>(rng() % 100) - 50, py = static_cast<int>(rng() % 100) - 50;
            const std::string what = std::string(m.name) + " w " + std::to_string(width);
            // No error buffer is passed because diffusing members are skipped here.
            ASSERT_EQ(m.fn(nullptr, f.table, nullptr, width, height, whole.data(), dstRowBytes, f.dstPalette, dstBit,
                           src.data(), srcRowBytes, f.srcPalette, px, py), 1) << what;

            // The left piece has 1 to width - 1 pixels. Split is its end in bits from the row
            // start: for example, Bits at dstBit 3 with left 10 gives 13, so the right piece
            // starts at byte 1, bit 5.
            const int left = 1 + static_cast<int>(rng() % (width - 1));
            const int split = dstBit + left * bits;
            ASSERT_EQ(m.fn(nullptr, f.table, nullptr, left, height, across.data(), dstRowBytes, f.dstPalette, dstBit,
                           src.data(), srcRowBytes, f.srcPalette, px, py), 1);
            // The x phase grows by left so that the right piece reads the pattern column the whole
            // run would have used there.
            ASSERT_EQ(m.fn(nullptr, f.table, nullptr, width - left, height, across.data() + split / 8, dstRowBytes,
                           f.dstPalette, split % 8, src.data() + left * sb, srcRowBytes, f.srcPalette, px + left, py),
                      1);
            EXPECT_EQ(FirstDifference(across, whole), "") << what << " split at x " << left;

            // One-bit patterns run with the rows, the others against them.
            const int below = 1 + static_cast<int>(rng() % (height - 1));
            // For example, with py 10 and below 3, a one-bit member continues at phase 13 and any
            // other at 7.
            const int moved = m.tgt == Tgt::Bits ? py + below : py - below;
            ASSERT_EQ(m.fn(nullptr, f.table, nullptr, width, below, down.data(), dstRowBytes, f.dstPalette, dstBit,
                           src.data(), srcRowBytes, f.srcPalette, px, py), 1);
            // The lower piece starts below rows further into both the destination and the source.
            ASSERT_EQ(m.fn(nullptr, f.table, nullptr, width, height - below, down.data() + below * dstRowBytes,
                           dstRowBytes, f.dstPalette, dstBit, src.data() + below * srcRowBytes, srcRowBytes,
                           f.srcPalette, px, moved), 1);
            EXPECT_EQ(FirstDifference(down, whole), "") << what << " split at row " << below;
        }
    }
}

// Converting from a separate buffer and converting on the source buffer itself must give the same
// bytes.
TEST(RowReduce, FiveBitTargetsConvertInPlace)
{
    std::mt19937 rng(5);
    for (const Member& m : kFamily) {
        if (m.tgt != Tgt::Rgb5) continue;
        Fixture f(m, rng, 3);
        // Rgb5 targets keep the source's pixel size, so one row stride serves both source and
        // destination.
        const int width = 37, height = 4, rowBytes = width * SourceBytes(m.src) + 2;
        Bytes src = RandomSource(rng, m, width, height, rowBytes, nullptr);
        // Apart starts as a copy of src. Its padding bytes then match inPlace, where the padding
        // is the source's own.
        Bytes apart = src, inPlace = src;
        std::vector<int16_t> e1(3 * width + 12, 0), e2 = e1;
        // Each call gets its own zeroed error line, so neither call sees errors the other one
        // left.
        ASSERT_EQ(m.fn(nullptr, f.table, e1.data(), width, height, apart.data(), rowBytes, nullptr, 0, src.data(),
                       rowBytes, nullptr, 3, 5), 1);
        ASSERT_EQ(m.fn(nullptr, f.table, e2.data(), width, height, inPlace.data(), rowBytes, nullptr, 0,
                       inPlace.data(), rowBytes, nullptr, 3, 5), 1);
        EXPECT_EQ(FirstDifference(inPlace, apart), "") << m.name;
    }
}

/* ---- worked values -------------------------------------------------------- */

struct Owned {
    // Holds a table and a palette and frees both on scope exit. Either may be nullptr when the
    // test frees that object itself or has none.
    DitherTable* table;
    GfxPalette* palette;
    ~Owned()
    {
        DitherTableFree(table);
        GfxPaletteFree(palette);
    }
};

TEST(RowReduce, BitsDiffusionOfTwoRowsOfGrey128)
{
    // Kind 2, no palette and variant 0 is the table kFamily lists for diffusion to bits.
    Owned r{DitherTableCreate(2, nullptr, 0), nullptr};
    const uint8_t grey[2][8] = {{128, 128, 128, 128, 128, 128, 128, 128}, {128, 128, 128, 128, 128, 128, 128, 128}};
    uint8_t out[2] = {0, 0};
    // The buffer comes from ErrorBufferCreate and is released with QHeapFree. It is kept between
    // the two one-row calls so the second row sees the first row's errors.
    int16_t* errors = ErrorBufferCreate(8);
    ASSERT_EQ(RowGreyToBitsDiffused(nullptr, r.table, errors, 8, 1, out, 1, nullptr, 0, grey[0], 8, nullptr, 0, 0), 1);
    EXPECT_EQ(out[0], 0xAA);          // 1 0 1 0 1 0 1 0
    EXPECT_EQ(errors[2], 72);         // pixel 1: (2048 - 7 x 127) / 16 = 72, kept as its error
    // The same grey with the first row's errors carried over gives the opposite pattern.
    ASSERT_EQ(RowGreyToBitsDiffused(nullptr, r.table, errors, 8, 1, out + 1, 1, nullptr, 0, grey[1], 8, nullptr, 0, 0),
              1);
    EXPECT_EQ(out[1], 0x55);          // 0 1 0 1 0 1 0 1
    QHeapFree(errors);

    // Two rows in one call give the same.
    uint8_t both[2] = {0, 0};
    // A new buffer, so the two-row call starts from the same state as the first one-row call.
    errors = ErrorBufferCreate(8);
    // With height 2 and a source stride of 8, the second source row is grey[1]. With a destination
    // stride of 1, the second output row is both[1].
    ASSERT_EQ(RowGreyToBitsDiffused(nullptr, r.table, errors, 8, 2, both, 1, nullptr, 0, grey[0], 8, nullptr, 0, 0), 1);
    EXPECT_EQ(both[0], 0xAA);
    EXPECT_EQ(both[1], 0x55);
    QHeapFree(errors);
}

TEST(RowReduce, RunsKeepTheBitsAndNibblesAroundThem)
{
    Owned bits{DitherTableCreate(2, nullptr, 0), nullptr};
    const uint8_t white[2] = {255, 255};
    int16_t errors[3 * 2 + 12] = {};
    // A two-pixel run at bit 3 covers bits 3 and 4, counted from the top bit, which is mask 0x18.
    // So 0x00 becomes 0x18, 0xFF stays, and 0xA5 | 0x18 gives 0xBD.
    struct Case { uint8_t before, after; } cases[] = {{0x00, 0x18}, {0xFF, 0xFF}, {0xA5, 0xBD}};
    for (const auto& c : cases) {
        uint8_t row[2] = {c.before, c.before};
        // Each case starts with zeroed errors, so white gives the same bits every time.
        std::memset(errors, 0, sizeof errors);
        ASSERT_EQ(RowGreyToBitsDiffused(nullptr, bits.table, errors, 2, 1, row, 2, nullptr, 3, white, 2, nullptr, 0, 0),
                  1);
        EXPECT_EQ(row[0], c.after) << int(c.before);   // only bits 3 and 4 change
        EXPECT_EQ(row[1], c.before);
    }

    // Std4 from the low nibble: the first index lands in byte 0's low half.
    Owned std4{DitherTableCreate(2, nullptr, 1), GfxPaletteCreate(PALETTE_SIXTEEN, 0)};
    // The first pixel is white, and the second has blue 0, green 0 and red 255.
    const uint8_t bgr[6] = {255, 255, 255, 0, 0, 255};   // white, red
    uint8_t out[2] = {0xC3, 0xC3};
    int16_t e2[3 * 2 + 12] = {};
    // At dstBit 4, the first index goes into byte 0's low nibble and the second into byte 1's high
    // nibble.
    ASSERT_EQ(RowBgrToStd4Diffused(nullptr, std4.table, e2, 2, 1, out, 2, std4.palette, 4, bgr, 6, nullptr, 0, 0), 1);
    EXPECT_EQ(out[0], 0xCF);   // high nibble kept, white = 15
    EXPECT_EQ(out[1], 0x93);   // red (255) = 9, low nibble kept
    EXPECT_EQ(e2[0] | e2[1] | e2[3] | e2[4], 0) << "white leaves no error";
}

TEST(RowReduce, Std4DiffusionNeverWritesLightGrey)
{
    Owned r{DitherTableCreate(2, nullptr, 1), GfxPaletteCreate(PALETTE_SIXTEEN, 0)};
    std::mt19937 rng(8);
    const int width = 64, height = 16;
    // The destination packs two pixels a byte, so each row is width / 2 bytes.
    Bytes src(3 * width * height), dst(width / 2 * height);
    // Every channel is drawn from 160 to 223.
    for (auto& v : src) v = static_cast<uint8_t>(160 + rng() % 64);   // around light grey
    std::vector<int16_t> errors(3 * width + 12, 0);
    ASSERT_EQ(RowBgrToStd4Diffused(nullptr, r.table, errors.data(), width, height, dst.data(), width / 2, r.palette, 0,
                                   src.data(), 3 * width, nullptr, 0, 0), 1);
    // Neither the high nibble nor the low nibble of any byte may be index 8.
    for (uint8_t b : dst) {
        EXPECT_NE(b >> 4, 8);
        EXPECT_NE(b & 15, 8);
    }
    // Steps v from 0 to 255 by 5 across three shapes: grey (v, v, v), (v, 200, v) and (v, v, 90).
    // None may give a low nibble of 8.
    for (int v = 0; v < 256; v += 5)
        for (int k = 0; k < 3; ++k) EXPECT_NE(Std16Index(v, k == 1 ? 200 : v, k == 2 ? 90 : v) & 15, 8);
}

TEST(RowReduce, Std16IndexThresholds)
{
    // 85 and 86 and 170 and 171 sit on either side of the thresholds. For example, (170, 170, 170)
    // gives 0x77, but raising red to 171 gives 0x99. Each result repeats its index in both
    // nibbles.
    struct Case { int r, g, b, index; } cases[] = {
        {0, 0, 0, 0x00},       {85, 85, 85, 0x00},     {86, 0, 0, 0x11},   {0, 86, 0, 0x22},
        {0, 0, 86, 0x44},      {170, 170, 170, 0x77},  {171, 0, 0, 0x99},  {171, 170, 170, 0x99},
        {255, 255, 255, 0xFF}, {255, 0, 255, 0xDD},    {100, 200, 50, 0xAA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Std16Index(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
        // The reference's table must agree, so random-case mismatches are not a difference between
        // the two tables.
        EXPECT_EQ(ref::Std16(c.r, c.g, c.b), c.index);
    }
}

TEST(RowReduce, FiveBitDiffusionOfValue7Gives8)
{
    Owned r{DitherTableCreate(2, nullptr, 2), nullptr};
    uint8_t row[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    int16_t errors[3 * 8 + 12] = {};
    // The row is both source and destination, so the call converts in place. Every pixel of value
    // 7 must come out as 8.
    ASSERT_EQ(RowGreyToGrey5Diffused(nullptr, r.table, errors, 8, 1, row, 8, nullptr, 0, row, 8, nullptr, 0, 0), 1);
    for (uint8_t v : row) EXPECT_EQ(v, 8);
}

TEST(RowReduce, OrderedFiveBitsOfTheExtremes)
{
    // Kind 3 with variant 2 is the table kFamily lists for ordered five-bit members.
    Owned r{DitherTableCreate(3, nullptr, 2), nullptr};
    for (int value : {0, 255}) {
        Bytes rgb(3 * 16 * 8, static_cast<uint8_t>(value));
        // The conversion is in place on 16 x 8 pixels at 48 bytes a row. Black must stay 0, and
        // 255 must become 248, which is 0xF8: only the top five bits set.
        ASSERT_EQ(RowBgrToRgb5Ordered(nullptr, r.table, nullptr, 16, 8, rgb.data(), 48, nullptr, 0, rgb.data(), 48,
                                      nullptr, 0, 0), 1);
        for (uint8_t v : rgb) ASSERT_EQ(v, value ? 248 : 0);
    }
}

// Std8 ordered of single-channel colours at every cell of the matrix.
TEST(RowReduce, Std8OrderedOfPureColours)
{
    // Kind 6 with variant 1 and no palette is the table kFamily lists for ordered Std8 members.
    Owned r{DitherTableCreate(6, nullptr, 1), nullptr};
    // Below is the index expected where the cell's matrix value is under the threshold, and above
    // is the index elsewhere. A threshold of 64 puts every cell below, and 0 puts none below.
    struct Case { uint8_t b, g, r; int below, above; int threshold; } cases[] = {
        {0, 0, 255, 9, 9, 64},    // full red and bright everywhere
        {0, 0, 128, 1, 1, 64},    // q = 32: level 64
        {0, 0, 64, 1, 0, 32},     // level 32: red where m < 32
        {0, 255, 0, 10, 10, 64},
        {128, 128, 128, 7, 7, 64},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Fills an 8 x 8 area with one colour in blue, green, red order.
        Bytes src(3 * 8 * 8);
        for (size_t i = 0; i < src.size(); i += 3) {
            src[i] = c.b;
            src[i + 1] = c.g;
            src[i + 2] = c.r;
        }
        // The destination starts at 0xEE, so a cell the converter skips cannot match any expected
        // index.
        Bytes dst(64, 0xEE);
        // Phase x is 0 and phase y is 7.
        ASSERT_EQ(RowBgrToStd8Ordered(nullptr, r.table, nullptr, 8, 8, dst.data(), 8, nullptr, 0, src.data(), 24,
                                      nullptr, 0, 7), 1);
        int below = 0;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                // Output row i reads matrix column (7 - i), with j as the matrix row. The & 7
                // keeps the index in 0..7.
                const int m = ref::kBayer[j][(7 - i) & 7];   // transposed, phase (0, 7)
                EXPECT_EQ(dst[i * 8 + j], m < c.threshold ? c.below : c.above) << int(c.r) << " at " << i << "," << j;
                below += m < c.threshold;
            }
        // A level of 32 must light exactly half of the 64 cells.
        if (c.threshold == 32) {
            EXPECT_EQ(below, 32);
        }
    }
}

// One-bit ordered dither: how many cells of the pattern a flat colour lights.
TEST(RowReduce, BitsOrderedCoverage)
{
    // Each case gives a pattern kind, a Grey or Bgr source, a flat value and the number of lit
    // cells expected over the whole pattern.
    struct Case { int kind; bool grey; uint8_t value; int white; int of; } cases[] = {
        {3, true, 0, 0, 64},  {3, true, 1, 1, 64},   {3, true, 255, 64, 64}, {6, true, 1, 1, 64},
        {3, false, 0, 0, 64}, {3, false, 255, 64, 64}, {4, false, 16, 4, 64},  {5, false, 255, 256, 256},
        {5, true, 1, 4, 256}, {4, true, 0, 0, 64},   // the 16 x 16 pattern holds M8 four times
    };
    for (const auto& c : cases) {
        Owned r{DitherTableCreate(c.kind, nullptr, 0), nullptr};
        // The area is one full pattern, size by size, written at one bit per pixel as size / 8
        // bytes a row.
        const int size = ref::PatternSize(c.kind);
        Bytes src(static_cast<size_t>(size) * size * (c.grey ? 1 : 3), c.value);
        Bytes dst(static_cast<size_t>(size) * size / 8);
        const DitherRowConverter fn = c.grey ? RowGreyToBitsOrdered : RowBgrToBitsOrdered;
        ASSERT_EQ(fn(nullptr, r.table, nullptr, size, size, dst.data(), size / 8, nullptr, 0, src.data(),
                     size * (c.grey ? 1 : 3), nullptr, 0, 0), 1);
        int white = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Pixel x sits in byte x / 8 at bit 7 - x % 8, so pixel 0 is the top bit.
                const bool on = (dst[y * size / 8 + x / 8] >> (7 - x % 8)) & 1;
                white += on;
                // Grey 1 and the clustered 16 light exactly the cells of value 0.
                if (c.value == 1 || (c.kind == 4 && c.value == 16)) {
                    EXPECT_EQ(on, ref::PatternCell(c.kind, y, x) == 0) << c.kind << " at " << y << "," << x;
                }
            }
        EXPECT_EQ(white, c.white) << "kind " << c.kind << " value " << int(c.value);
    }
    // The clustered 4 x 4 screen at W = 160 is diagonal: (2, 2), (2, 6), (6, 0), (6, 4).
    Owned r{DitherTableCreate(4, nullptr, 0), nullptr};
    // An 8 x 8 Bgr area of value 16, one destination byte per row.
    Bytes src(3 * 64, 16), dst(8);
    ASSERT_EQ(RowBgrToBitsOrdered(nullptr, r.table, nullptr, 8, 8, dst.data(), 1, nullptr, 0, src.data(), 24, nullptr,
                                  0, 0), 1);
    // 0x22 lights x 2 and 6 in row 2, and 0x88 lights x 0 and 4 in row 6.
    EXPECT_EQ(dst, (Bytes{0, 0, 0x22, 0, 0, 0, 0x88, 0}));
}

TEST(RowReduce, CubeGreysFromColourAndPaletteSources)
{
    // The palette is freed at the end rather than by the Owned objects, because both tables use
    // it.
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    Owned nearest{DitherTableCreate(1, uniform, 1), nullptr};
    // Two entries, both grey 102, as the source palette for the index row.
    GfxPalette* src = GfxPaletteCreate(PALETTE_SIZED_A, 2);
    std::memset(src->entries, 102, 6);   // entry 0 grey 102, entry 1 too
    const uint8_t grey102[3] = {102, 102, 102};
    const uint8_t index[3] = {0, 1, 200};   // 200: past the palette, black
    uint8_t out[3] = {};
    // The index row reads its colours from src, and the output indices refer to the uniform
    // palette.
    ASSERT_EQ(RowIndexToCubeNearest(nullptr, nearest.table, nullptr, 3, 1, out, 3, uniform, 0, index, 3, src, 0, 0), 1);
    EXPECT_EQ(out[0], 224);   // 216 + (5 x 102 + 33) / 67: the ramp's grey 107
    EXPECT_EQ(out[1], 224);
    EXPECT_EQ(out[2], 0);
    // The same grey given as a colour pixel maps to 86, not to the 224 that the index source gave.
    ASSERT_EQ(RowBgrToCubeNearest(nullptr, nearest.table, nullptr, 1, 1, out, 1, uniform, 0, grey102, 3, nullptr, 0, 0),
              1);
    EXPECT_EQ(out[0], 86);    // the cube's own grey 102
    ASSERT_EQ(
        RowGreyToCubeNearest(nullptr, nearest.table, nullptr, 1, 1, out, 1, uniform, 0, grey102, 1, nullptr, 0, 0), 1);
    EXPECT_EQ(out[0], 86);

    // Error diffusion of a grey pixel takes the nearest grey entry, not the parts sum.
    Owned ed{DitherTableCreate(2, uniform, 1), nullptr};
    int16_t errors[3 + 12] = {};
    // One pixel with a zeroed error line, so no earlier error shifts the result.
    ASSERT_EQ(RowBgrToCubeDiffused(nullptr, ed.table, errors, 1, 1, out, 1, uniform, 0, grey102, 3, nullptr, 0, 0), 1);
    EXPECT_EQ(out[0], 86);
    // The blue of (0, 0, 255) is the cube index 5; 42 and 43 are levels 0 and 1.
    const uint8_t colours[9] = {255, 0, 0, 42, 0, 0, 43, 0, 0};
    // The three pixels give blue 255, blue 42 and blue 43, with red and green 0.
    ASSERT_EQ(RowBgrToCubeNearest(nullptr, nearest.table, nullptr, 3, 1, out, 3, uniform, 0, colours, 9, nullptr, 0, 0),
              1);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 1);
    GfxPaletteFree(uniform);
    GfxPaletteFree(src);
}

// The grey ramp's ordered dither compares ramp indices: black shows as the
// ramp's second entry wherever the cell's value is 4 or more.
TEST(RowReduce, GreyCubeOrderedRamp)
{
    // Each case gives a grey value, the matrix value of the cell it is read at, and the expected
    // cube index.
    struct Case { uint8_t v; int m; int index; } cases[] = {
        {0, 0, 216}, {0, 3, 216}, {0, 4, 217}, {12, 63, 217}, {13, 0, 217}, {128, 0, 225},
        {128, 63, 226}, {246, 63, 235}, {247, 63, 235}, {255, 63, 235}, {255, 0, 235},
    };
    for (const auto& c : cases) {
        // Find the cell holding m in row 0 of the matrix read at phase y 0.
        int column = -1;
        // Looks first in row 0, so phase y stays 0 and phase x is the column.
        for (int x = 0; x < 8; ++x)
            if (ref::kBayer[0][x] == c.m) column = x;
        int row = 0;
        // If row 0 lacks m, the fallback scans the rows until one holds m. That row and column
        // then become the phases.
        if (column < 0)
            for (int y = 0; y < 8 && column < 0; ++y)
                for (int x = 0; x < 8; ++x)
                    if (ref::kBayer[y][x] == c.m) {
                        row = y;
                        column = x;
                    }
        uint8_t out = 0;
        // No table is passed, yet the call must succeed.
        ASSERT_EQ(RowGreyToCubeOrdered(nullptr, nullptr, nullptr, 1, 1, &out, 1, nullptr, 0, &c.v, 1, nullptr, column,
                                       row), 1);
        EXPECT_EQ(out, c.index) << int(c.v) << " at m " << c.m;
    }
}

TEST(RowReduce, PaletteOrderedKeepsExactEntries)
{
    std::mt19937 rng(3);
    // 60 entries with any channel value. Duplicates are possible.
    GfxPalette* p = RandomPalette(rng, 60, 256);
    // Owned frees the palette along with the table.
    Owned r{DitherTableCreate(3, p, 1), p};
    Bytes src(3 * 60), dst(60);
    // The source row is the palette's own entries, in order.
    std::memcpy(src.data(), p->entries, src.size());
    for (int phase = 0; phase < 8; ++phase) {
        std::fill(dst.begin(), dst.end(), 0);
        // The run is repeated at phases 0 to 7 on both axes, so every pattern position is used.
        ASSERT_EQ(RowBgrToPaletteOrdered(nullptr, r.table, nullptr, 60, 1, dst.data(), 60, p, 0, src.data(), 180,
                                         nullptr, phase, phase), 1);
        for (int i = 0; i < 60; ++i) {
            // Compares colours, not indices, since a duplicate entry may be chosen in place of its
            // twin.
            const uint8_t* e = p->entries + 3 * dst[i];
            EXPECT_TRUE(std::equal(e, e + 3, p->entries + 3 * i)) << i;
        }
    }
    EXPECT_EQ(p->mapKind, 1);   // the map is made on first use
}

/* ---- contract: progress, stops, missing tables ------------------------------ */

struct Recorder {
    // Each report as (done, total). StopAt is the zero-based report on which Record asks the
    // converter to stop, and -1 never matches.
    std::vector<std::pair<int, int>> calls;
    int stopAt = -1;
};

int Record(int done, int total, void* data)
{
    // Returns 1 to continue and 0 on the report whose index equals stopAt.
    auto* r = static_cast<Recorder*>(data);
    r->calls.emplace_back(done, total);
    return static_cast<int>(r->calls.size()) - 1 != r->stopAt;
}

TEST(RowReduce, ProgressReportsAndStopsKeepTheRowsWritten)
{
    std::mt19937 rng(11);
    GfxContext* gc = GcCreate();
    ASSERT_NE(gc, nullptr);
    Recorder rec;
    // Every converter called with gc reports to Record with rec as its data.
    gc->progress = Record;
    gc->progressData = &rec;
    // Reports come at 5, 7, and so on up to 45: that is (45 - 5) / 2 + 1 = 21.
    const int width = 9, height = 45;   // 21 reports: after 5 rows, then every 2
    for (const Member& m : kFamily) {
        Fixture f(m, rng, 3);
        // Start bit 0 and no padding, so the rows lie back to back.
        const int srcRowBytes = width * SourceBytes(m.src), dstRowBytes = (width * TargetBits(m) + 7) / 8;
        Bytes src = RandomSource(rng, m, width, height, srcRowBytes, f.dstPalette);
        // Filled with 0x3C so that untouched bytes can be told apart after a stop.
        Bytes full(static_cast<size_t>(dstRowBytes) * height, 0x3C);
        std::vector<int16_t> errors(3 * width + 12, 0);

        rec.calls.clear();
        rec.stopAt = -1;
        // A full run sets the reference output for the stopped run below.
        ASSERT_EQ(m.fn(gc, f.table, errors.data(), width, height, full.data(), dstRowBytes, f.dstPalette, 0,
                       src.data(), srcRowBytes, f.srcPalette, 0, 0), 1) << m.name;
        ASSERT_EQ(rec.calls.size(), 21u) << m.name;
        EXPECT_EQ(rec.calls.front(), std::make_pair(5, height)) << m.name;
        EXPECT_EQ(rec.calls[1].first, 7);
        EXPECT_EQ(rec.calls.back().first, height);

        // Stopped at the third report (made before row 8): rows 0-7 written, none after.
        Bytes part(full.size(), 0x3C);
        std::fill(errors.begin(), errors.end(), 0);
        rec.calls.clear();
        rec.stopAt = 2;
        ASSERT_EQ(m.fn(gc, f.table, errors.data(), width, height, part.data(), dstRowBytes, f.dstPalette, 0,
                       src.data(), srcRowBytes, f.srcPalette, 0, 0), 0) << m.name;
        // No report follows the one that stopped the run.
        ASSERT_EQ(rec.calls.size(), 3u);
        // Rows written are the last report's done minus one: with done 9, that is 8 rows, or 8 *
        // dstRowBytes bytes.
        const size_t written = static_cast<size_t>(rec.calls.back().first - 1) * dstRowBytes;
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + written, full.begin())) << m.name;
        EXPECT_TRUE(std::all_of(part.begin() + written, part.end(), [](uint8_t v) { return v == 0x3C; })) << m.name;
    }
    GcFree(gc);
}

TEST(RowReduce, MissingTablesAndBuffersConvertNothing)
{
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    GfxPalette* other = GfxPaletteCreate(PALETTE_SIZED_A, 20);
    // Kind 2 with variant 0 and no palette fits only diffusion to bits. Kind 3 with variant 0 fits
    // only ordered bits.
    DitherTable* empty = DitherTableCreate(2, nullptr, 0);
    DitherTable* bayerRef = DitherTableCreate(3, nullptr, 0);
    // Each case gives a converter a null table, or a table made with another kind, variant or
    // palette. Alternatively it withholds the error buffer, via errors false, or the destination
    // palette that the converter's members use.
    struct Case { DitherRowConverter fn; DitherTable* table; GfxPalette* dst; bool errors; } cases[] = {
        {RowBgrToBitsOrdered, nullptr, nullptr, false},   {RowBgrToBitsOrdered, empty, nullptr, false},
        {RowBgrToCubeDiffused, nullptr, uniform, true},   {RowBgrToCubeDiffused, empty, uniform, true},
        {RowGreyToCubeDiffused, bayerRef, uniform, true}, {RowBgrToCubeOrdered, empty, uniform, false},
        {RowBgrToCubeNearest, nullptr, uniform, false},   {RowBgrToRgb5Ordered, bayerRef, nullptr, false},
        {RowBgrToPaletteOrdered, empty, other, false},    {RowBgrToPaletteOrdered, nullptr, other, false},
        {RowBgrToBitsDiffused, empty, nullptr, false},    {RowBgrToPaletteDiffused, empty, nullptr, true},
        {RowBgrToStd4Diffused, empty, nullptr, true},     {RowBgrToPaletteDiffused, empty, other, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        uint8_t src[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        uint8_t dst[12];
        std::memset(dst, 0x77, sizeof dst);
        int16_t errors[3 * 4 + 12] = {};
        // Every case must return 0 and leave all twelve destination bytes at 0x77.
        EXPECT_EQ(c.fn(nullptr, c.table, c.errors ? errors : nullptr, 4, 1, dst, 12, c.dst, 0, src, 12, nullptr, 0, 0),
                  0) << "case " << n;
        EXPECT_TRUE(std::all_of(dst, dst + 12, [](uint8_t v) { return v == 0x77; })) << "case " << n;
        ++n;
    }
    // Nothing to do is done.
    EXPECT_EQ(RowBgrToCubeDiffused(nullptr, nullptr, nullptr, 0, 5, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0),
              1);
    DitherTableFree(empty);
    DitherTableFree(bayerRef);
    GfxPaletteFree(uniform);
    GfxPaletteFree(other);
}

TEST(RowReduce, ThresholdsThatCannotBeAllocatedStopTheOrderedBits)
{
    // Kind 5 is built with no palette.
    DitherTable* t = DitherTableCreate(5, nullptr, 0);
    const uint8_t src[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    uint8_t dst = 0x42;
    const size_t blocks = QHeapLiveBlocks();
    // Counts the live qheap blocks. The converter must return 0 while QHeapFailAfter(0, 0) is set
    // and 1 after QHeapFailAfter(-1, 0).
    QHeapFailAfter(0, 0);
    EXPECT_EQ(RowGreyToBitsOrdered(nullptr, t, nullptr, 8, 1, &dst, 1, nullptr, 0, src, 8, nullptr, 0, 0), 0);
    QHeapFailAfter(-1, 0);
    // The failed call must not touch the byte.
    EXPECT_EQ(dst, 0x42);
    EXPECT_EQ(RowGreyToBitsOrdered(nullptr, t, nullptr, 8, 1, &dst, 1, nullptr, 0, src, 8, nullptr, 0, 0), 1);
    // Eight white pixels light all eight bits.
    EXPECT_EQ(dst, 0xFF);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);   // the thresholds are freed
    DitherTableFree(t);
}

// Palette sources read their entries through tables of 256: an index past
// the palette's count reads black, whatever lies behind the entries.
TEST(RowReduce, PaletteIndicesPastTheCountReadBlack)
{
    GfxPalette* src = GfxPaletteCreate(PALETTE_SIZED_A, 2);
    // Both entries are white.
    std::memset(src->entries, 255, 6);
    // Indices 0 and 1 lie inside the palette, while 2 and 255 lie past its count.
    const uint8_t idx[4] = {0, 1, 2, 255};
    // Expect lists the value read back for each of the four pixels. A paletteKind of 0 means the
    // converter gets no destination palette.
    struct Case { DitherRowConverter fn; int kind, variant, paletteKind; uint8_t expect[4]; } cases[] = {
        {RowIndexToBitsOrdered, 3, 0, 0, {1, 1, 0, 0}},
        {RowIndexToStd8Ordered, 6, 1, 0, {15, 15, 0, 0}},
        {RowIndexToCubeOrdered, 3, 1, PALETTE_UNIFORM, {215, 215, 0, 0}},
        {RowIndexToCubeNearest, 1, 1, PALETTE_UNIFORM, {215, 215, 0, 0}},
        {RowIndexToStd4Nearest, 1, 1, PALETTE_SIXTEEN, {15, 15, 0, 0}},
    };
    for (const auto& c : cases) {
        GfxPalette* dst = c.paletteKind ? GfxPaletteCreate(c.paletteKind, 0) : nullptr;
        DitherTable* t = DitherTableCreate(c.kind, dst, c.variant);
        uint8_t out[4] = {};
        ASSERT_EQ(c.fn(nullptr, t, nullptr, 4, 1, out, 4, dst, 0, idx, 4, src, 0, 0), 1);
        uint8_t got[4];
        for (int i = 0; i < 4; ++i) {
            // Unpacks each pixel's value. Bits are read top bit first from byte 0, Std4 puts even
            // pixels in the high nibble, and the other targets use one byte each.
            if (c.fn == RowIndexToBitsOrdered)
                got[i] = (out[0] >> (7 - i)) & 1;
            else if (c.fn == RowIndexToStd4Nearest)
                got[i] = i % 2 ? out[i / 2] & 15 : out[i / 2] >> 4;
            else
                got[i] = out[i];
        }
        EXPECT_TRUE(std::equal(got, got + 4, c.expect)) << int(got[0]) << " " << int(got[1]) << " " << int(got[2])
                                                        << " " << int(got[3]);
        DitherTableFree(t);
        GfxPaletteFree(dst);
    }
    GfxPaletteFree(src);
}

}  // namespace
