// Serpentine error diffusion into any palette: scan direction, the weights
// in each direction, the first row, the inverse map it makes, and longer
// areas against the slow reference.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "dither.h"
#include "invmap.h"
#include "palette.h"
#include "rowreduce.h"
#include "rowreduce_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Errors = std::vector<int16_t>;

// Builds a palette sized to the list and copies each three-byte entry in list order, so entry i
// lands at entries[3 * i] with its bytes exactly as given.
GfxPalette* PaletteOf(std::initializer_list<std::array<uint8_t, 3>> bgr)
{
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, static_cast<int>(bgr.size()));
    int i = 0;
    for (const auto& e : bgr) std::memcpy(p->entries + 3 * i++, e.data(), 3);
    return p;
}

// Every source pixel equals palette entry 1 exactly, so each pixel maps to index 1 with no error,
// and all error lines stay zero. dst starts at 0xEE, so any pixel left unwritten fails the check.
TEST(Serpentine, FlatEntryColourLeavesNoError)
{
    GfxPalette* p = PaletteOf({{0, 0, 0}, {40, 90, 200}, {255, 255, 255}});
    const int width = 13, height = 6;
    Bytes src(3 * width * height), dst(width * height, 0xEE);
    for (size_t i = 0; i < src.size(); i += 3) std::memcpy(&src[i], p->entries + 3, 3);
    // The tests read channel k at k * (width + 1) + x, so each channel line holds width + 1
    // entries, 3 * width + 3 in all. The rest of the buffer is spare.
    Errors errors(3 * width + 12, 0);
    ASSERT_EQ(RowBgrToPaletteDiffused(nullptr, nullptr, errors.data(), width, height, dst.data(), width, p, 0,
                                      src.data(), 3 * width, nullptr, 0, 0), 1);
    for (uint8_t v : dst) EXPECT_EQ(v, 1);
    for (int16_t e : errors) EXPECT_EQ(e, 0);
    // The call was given no map argument. mapKind goes from unset to 1 only through the conversion
    // itself.
    EXPECT_EQ(p->mapKind, 1) << "the palette's inverse map is made on first use";
    GfxPaletteFree(p);
}

// Black above grey 128 in black and white: the second row starts at its
// right end with no error, so its last pixel is white.
TEST(Serpentine, OddRowsRunRightToLeft)
{
    // Going by the expectations below, index 0 is black, index 1 is white, and a value above 127
    // picks white.
    GfxPalette* bw = GfxPaletteCreate(PALETTE_BW, 0);
    // Row 0 is all black, so it maps with zero error and passes nothing down. Row 1 then meets
    // only its own carry.
    const uint8_t grey[2][4] = {{0, 0, 0, 0}, {128, 128, 128, 128}};
    uint8_t dst[2][4];
    Errors errors(3 * 4 + 12, 0);
    ASSERT_EQ(RowGreyToPaletteDiffused(nullptr, nullptr, errors.data(), 4, 2, dst[0], 4, bw, 0, grey[0], 4, nullptr,
                                       0, 0), 1);
    // Row 1 runs right to left. Its first pixel is x = 3, which sees 128 with no carry and becomes
    // white, and the pixels then alternate towards x = 0.
    const uint8_t want[4] = {0, 1, 0, 1};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst[1][x], want[x]) << x;
    // The row's carry is left at line[1] of each channel: 86 - 0 from pixel 0.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(errors[k * 5 + 1], 86) << k;
    // The same grey as the first row goes left to right.
    ASSERT_EQ(RowGreyToPaletteDiffused(nullptr, nullptr, errors.data(), 4, 1, dst[0], 4, bw, 0, grey[1], 4, nullptr,
                                       0, 0), 1);
    // Called again as a one-row area, the same grey starts at x = 0 and gives the mirror of the
    // row above. The stale error lines from the last call do not matter for a first row.
    const uint8_t first[4] = {1, 0, 1, 0};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst[0][x], first[x]) << x;
    GfxPaletteFree(bw);
}

// One pixel wide: the pixel below gets 5/16 of the error above it.
TEST(Serpentine, OnePixelColumnPassesFiveSixteenths)
{
    // With a width of one, the pixel below is the only neighbour that can receive the upper
    // pixel's error.
    GfxPalette* bw = GfxPaletteCreate(PALETTE_BW, 0);
    // The first row leaves its error (above below 128, else above - 255);
    // the second row's value is (16 x below + 5 x that) / 16, truncated.
    struct Case { uint8_t above, below; int value; } cases[] = {
        {100, 100, 131},   // (1600 + 500) / 16
        {100, 0, 31},      // 500 / 16
        {200, 200, 182},   // (3200 - 275) / 16
        {128, 250, 210},   // (4000 - 635) / 16
    };
    for (const auto& c : cases) {
        const uint8_t col[2] = {c.above, c.below};
        uint8_t dst[2];
        // A width of one gives each channel two slots, so the second row's own error sits at k * 2
        // + 1.
        Errors errors(3 + 12, 0);
        ASSERT_EQ(RowGreyToPaletteDiffused(nullptr, nullptr, errors.data(), 1, 2, dst, 1, bw, 0, col, 1, nullptr, 0, 0),
                  1);
        // Worked example: above = 128 is not under 128, so it goes white and leaves 128 - 255 =
        // -127. Five times that is -635, which gives the case's (4000 - 635) / 16.
        const int above = c.above < 128 ? c.above : c.above - 255;
        // Integer division truncates, for example 2925 / 16 = 182.8 gives 182 in the 200/200 case.
        const int v = (16 * c.below + 5 * above) / 16;
        EXPECT_EQ(v, c.value);
        const int chosen = v > 127 ? 255 : 0;
        EXPECT_EQ(dst[1], chosen ? 1 : 0) << int(c.above) << "/" << int(c.below);
        // Each channel holds the second row's own error. For 100/100 that is 131 - 255 = -124.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(errors[k * 2 + 1], v - chosen) << int(c.above) << "/" << int(c.below);
    }
    GfxPaletteFree(bw);
}

// The first row reads nothing of the error lines; it leaves its own errors.
TEST(Serpentine, FirstRowUsesOnlyItsOwnCarry)
{
    // The fixed seed makes the palette, pixels and junk identical on every run.
    std::mt19937 rng(9);
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, 30);
    for (int i = 0; i < 90; ++i) p->entries[i] = static_cast<uint8_t>(rng());
    const int width = 31;
    Bytes src(3 * width);
    for (auto& v : src) v = static_cast<uint8_t>(rng());
    Bytes clean(width), dirty(width);
    // The junk values lie in [-255, 255], which is the range of a real error.
    Errors zero(3 * width + 12, 0), junk(3 * width + 12);
    for (auto& e : junk) e = static_cast<int16_t>(static_cast<int>(rng() % 511) - 255);
    ASSERT_EQ(RowBgrToPaletteDiffused(nullptr, nullptr, zero.data(), width, 1, clean.data(), width, p, 0, src.data(),
                                      3 * width, nullptr, 0, 0), 1);
    ASSERT_EQ(RowBgrToPaletteDiffused(nullptr, nullptr, junk.data(), width, 1, dirty.data(), width, p, 0, src.data(),
                                      3 * width, nullptr, 0, 0), 1);
    // Equal output from zeroed and junk error lines shows the first row reads none of them.
    EXPECT_EQ(clean, dirty);
    // All width + 1 slots of each channel are compared, so the first row overwrites every slot
    // with the same values whatever was there.
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x <= width; ++x)
            EXPECT_EQ(junk[k * (width + 1) + x], zero[k * (width + 1) + x]) << k << "," << x;
    GfxPaletteFree(p);
}

TEST(Serpentine, GreyWithoutGreyEntriesDiffusesThreeChannels)
{
    // No entry has three equal bytes, so a grey source cannot be matched as a single grey value.
    GfxPalette* p = PaletteOf({{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}});
    const uint8_t grey[2] = {120, 120};
    uint8_t dst[2];
    Errors errors(3 * 2 + 12, 0);
    ASSERT_EQ(RowGreyToPaletteDiffused(nullptr, nullptr, errors.data(), 2, 1, dst, 2, p, 0, grey, 2, nullptr, 0, 0), 1);
    // The first pixel's errors (line[1] of each channel) differ by channel.
    const int blue = errors[1], green = errors[3 + 1], red = errors[6 + 1];
    // Differing per-channel errors show the grey was diffused as three separate channels.
    EXPECT_FALSE(blue == green && green == red) << blue << " " << green << " " << red;
    GfxPaletteFree(p);
}

// Longer areas, several turns, every source kind, against the reference.
TEST(Serpentine, AreasMatchTheReference)
{
    std::mt19937 rng(31);
    for (int n = 0; n < 40; ++n) {
        // The destination palette has 1 to 256 entries, each byte taken from {0, 85, 170, 255}.
        const int count = 1 + static_cast<int>(rng() % 256);
        GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, count);
        for (int i = 0; i < 3 * count; ++i) p->entries[i] = static_cast<uint8_t>(rng() % 4 * 85);
        // srcPalette is read only by the indexed case (which == 2).
        GfxPalette* srcPalette = GfxPaletteCreate(PALETTE_SIZED_A, 1 + static_cast<int>(rng() % 256));
        for (int i = 0; i < 3 * srcPalette->count; ++i) srcPalette->entries[i] = static_cast<uint8_t>(rng());
        // Here the map is built by the caller and passed in, unlike the row calls above, which
        // pass nullptr.
        InverseColorMap* map = InverseMapCreate(count);
        const int width = 1 + static_cast<int>(rng() % 50), height = 1 + static_cast<int>(rng() % 12);
        // which cycles through BGR (3 bytes a pixel), grey and palette index (1 byte each).
        const int which = n % 3, bytes = which == 0 ? 3 : 1;
        Bytes src(static_cast<size_t>(bytes) * width * height);
        for (auto& v : src) v = static_cast<uint8_t>(rng());
        Bytes dst(static_cast<size_t>(width) * height, 0), want = dst;
        Errors errors(3 * width + 12, 0), wantErrors = errors;

        int r;
        if (which == 0)
            r = ErrorDiffusionDither(nullptr, width, height, dst.data(), p, width, src.data(), 3 * width, errors.data(),
                                     map);
        else if (which == 1)
            r = ErrorDiffusionDitherGrey(nullptr, width, height, dst.data(), p, width, src.data(), width,
                                         errors.data(), map);
        else
            r = ErrorDiffusionDitherIndexed(nullptr, width, height, dst.data(), p, width, src.data(), srcPalette,
                                            width, errors.data(), map);
        ASSERT_EQ(r, 1);
        ref::Call c;
        c.width = width;
        c.height = height;
        c.dst = want.data();
        c.dstRowBytes = width;
        c.dstPalette = p;
        c.src = src.data();
        c.srcRowBytes = bytes * width;
        c.srcPalette = srcPalette;
        c.errors = wantErrors.data();
        ref::Convert(which == 0 ? ref::Src::Bgr : which == 1 ? ref::Src::Grey : ref::Src::Index, ref::Tgt::Palette,
                     ref::How::Diffused, c);
        EXPECT_EQ(dst, want) << "case " << n << " w " << width << " h " << height;
        // The error lines left behind are compared as well, so the carry must match the reference
        // slot for slot.
        EXPECT_EQ(errors, wantErrors) << "case " << n;
        InverseMapFree(map);
        GfxPaletteFree(p);
        GfxPaletteFree(srcPalette);
    }
}

// Without an inverse map both converters return 0 and leave the destination byte at its 0x99.
TEST(Serpentine, NoMapNoConversion)
{
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, 4);
    uint8_t src[3] = {1, 2, 3}, dst = 0x99;
    int16_t errors[3 + 12] = {};
    EXPECT_EQ(ErrorDiffusionDither(nullptr, 1, 1, &dst, p, 1, src, 3, errors, nullptr), 0);
    EXPECT_EQ(ErrorDiffusionDitherGrey(nullptr, 1, 1, &dst, nullptr, 1, src, 1, errors, nullptr), 0);
    EXPECT_EQ(dst, 0x99);
    GfxPaletteFree(p);
}

}  // namespace
