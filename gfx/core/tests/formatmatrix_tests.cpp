// Format matrix cells, its row converters and the plain row converters.
#include <gtest/gtest.h>

#include "clrmain.h"
#include "engine.h"
#include "formatmatrix.h"
#include "image.h"
#include "palette.h"
#include "rowconvert.h"

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets a freshly initialised engine and its own three-entry palette, and the engine is
// shut down after the palette is freed.
class FormatMatrixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test stops here unless engine start-up returns 1.
        ASSERT_EQ(EngineInit(), 1);
        // red, black, white: white and black are not entries 0 and 1.
        palette = GfxPaletteCreate(PALETTE_SIZED_A, 3);
        ASSERT_NE(palette, nullptr);
        // Entries are three bytes each in blue, green, red order: entry 0 is red (0,0,255), entry
        // 1 black, entry 2 white. Grey is therefore index 2 for white and 1 for black, never 0 or
        // 1.
        const uint8_t e[9] = {0, 0, 255, 0, 0, 0, 255, 255, 255};
        std::memcpy(palette->entries, e, 9);
    }
    void TearDown() override
    {
        GfxPaletteFree(palette);
        EngineTerm();
    }
    // The palette is shared by source and destination in most cells, so index rows map one to one.
    GfxPalette* palette = nullptr;
};

constexpr int kCount = 13;            // crosses a byte boundary at any bit offset
constexpr int kBitOffset = 3;
// The bits around a one-bit run start as 0xA5. A converter that touched them would show up as a
// changed byte.
constexpr uint8_t kAround = 0xA5;     // bytes a one-bit run shares with its neighbours
const bool kPattern[kCount] = {1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 1};

// The pattern of black and white in a format, as the converters lay it out.
Bytes PatternRow(int format)
{
    Bytes row;
    for (int i = 0; i < kCount; ++i) {
        const uint8_t v = kPattern[i] ? 255 : 0;
        switch (format) {
        case FORMAT_BGR:
        // BGR and L*a*b* both hold black and white as three equal bytes per pixel.
        case FORMAT_LAB: row.insert(row.end(), {v, v, v}); break;
        case FORMAT_GREY: row.push_back(v); break;
        // Index rows use the palette positions from SetUp: white 2, black 1.
        case FORMAT_INDEX: row.push_back(kPattern[i] ? 2 : 1); break;
        case FORMAT_CMYK: {
            // CMYK bytes come from the colour library's RGB-to-CMYK conversion, so the expected
            // row tracks whatever that conversion gives.
            ColorSpec rgb = ColorMakeRGB(v, v, v), k;
            ColorConvert(&k, COLOR_MODEL_CMYK255, &rgb);
            row.insert(row.end(), k.c, k.c + 4);
            break;
        }
        // Several one-bit pixels share a byte, so bit rows are built after the loop.
        case FORMAT_BITS: break;
        }
    }
    if (format == FORMAT_BITS) {
        // Bits 3 to 15 need (3 + 13 + 7) / 8 = 2 bytes, prefilled with the neighbour pattern.
        row.assign((kBitOffset + kCount + 7) / 8, kAround);
        for (int i = 0; i < kCount; ++i) {
            const int b = kBitOffset + i;
            // Bits are most-significant first. Run bit 0 is bit 3 overall: byte 0, mask 0x80 >> 3
            // = 0x10.
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (b & 7));
            row[b >> 3] = kPattern[i] ? (row[b >> 3] | mask) : (row[b >> 3] & ~mask);
        }
    }
    return row;
}

// Only the type field is set; the rest of the image is zeroed, so the format comes from the type
// alone.
int FormatOfType(int type)
{
    GfxImage im{};
    im.type = type;
    return FormatIndexOf(&im);
}

// Runs `f` into a buffer large enough for any format; one-bit outputs start
// from the neighbours' bytes so that their preservation is checked.
Bytes Convert(FormatRowConverter f, FormatRowState* s, const Bytes& in, int outFormat)
{
    // Sixty bytes covers four bytes per pixel plus slack. Bytes never written stay 0xEE and fail
    // the comparison. One-bit outputs start as kAround to match PatternRow's neighbours.
    Bytes out(4 * kCount + 8, outFormat == FORMAT_BITS ? kAround : 0xEE);
    f(s, kCount, out.data(), in.data());
    // Bytes past the expected row length are dropped before the comparison.
    out.resize(PatternRow(outFormat).size());
    return out;
}

TEST_F(FormatMatrixTest, FormatIndexOfEachImageType)
{
    // Format numbers follow the order BGR, grey, CMYK, bits, index, L*a*b*. PAL8 and types 0, 2
    // and 7 have no format and give -1.
    const struct { int type, format; } cases[] = {
        {IMAGE_RGB, 0}, {IMAGE_GREY, 1}, {IMAGE_MASK, 1}, {IMAGE_CMYK, 2}, {IMAGE_BITS, 3},
        {IMAGE_PALETTE, 4}, {IMAGE_LAB, 5}, {IMAGE_PAL8, -1}, {0, -1}, {2, -1}, {7, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatOfType(c.type), c.format) << "type " << c.type;
    EXPECT_EQ(FormatIndexOf(nullptr), -1);
}

TEST_F(FormatMatrixTest, CellsFollowTheIntermediateRules)
{
    // Bits per pixel, indexed by format in the order above.
    const int bitsOf[FORMAT_COUNT] = {24, 8, 32, 1, 8, 24};
    // This maps a cell's intermediate image type to a format. Slots 0, 2 and 4 are -1, and slots
    // past the initialiser are zero.
    const int formatOfType[12] = {-1, FORMAT_BGR, -1, FORMAT_CMYK, -1, FORMAT_GREY};
    for (int s = 0; s < FORMAT_COUNT; ++s)
        for (int d = 0; d < FORMAT_COUNT; ++d) {
            SCOPED_TRACE(testing::Message() << "cell " << s << "," << d);
            const FormatCell& c = FormatMatrix[s][d];
            // The rules: BGR by default. Grey-to-CMYK goes through CMYK. Any grey or one-bit
            // destination goes through grey, except from L*a*b*, which goes through BGR.
            int want = FORMAT_BGR;
            if (d == FORMAT_CMYK && s == FORMAT_GREY) want = FORMAT_CMYK;
            if ((d == FORMAT_GREY || d == FORMAT_BITS) && s != FORMAT_LAB) want = FORMAT_GREY;
            // Only the BGR-to-BGR and grey-to-grey cells carry no buffers, so both sizes are zero.
            if (s == d && (s == FORMAT_BGR || s == FORMAT_GREY)) {
                EXPECT_EQ(c.intermediateBits, 0);
                EXPECT_EQ(c.destinationBits, 0);
            } else {
                EXPECT_EQ(c.intermediateBits, bitsOf[want]);
                EXPECT_EQ(c.destinationBits, bitsOf[d]);
            }
            EXPECT_EQ(formatOfType[c.intermediateType], want);
            // A step's converter is null exactly when that side is already in the intermediate
            // format.
            EXPECT_EQ(c.convertSource == nullptr, s == want);
            EXPECT_EQ(c.unpackDestination == nullptr, d == want);
            EXPECT_EQ(c.packDestination == nullptr, d == want);
        }
}

// Black and white survive every cell: source -> intermediate -> destination
// by the cell's converters, the destination unpacks back to the same
// intermediate row, and the direct converter agrees with the two steps.
TEST_F(FormatMatrixTest, EveryCellRoundTripsBlackAndWhite)
{
    for (int s = 0; s < FORMAT_COUNT; ++s)
        for (int d = 0; d < FORMAT_COUNT; ++d) {
            SCOPED_TRACE(testing::Message() << "cell " << s << "," << d);
            const FormatCell& c = FormatMatrix[s][d];
            // Any intermediate type other than grey or CMYK is treated as BGR.
            int inter = c.intermediateType == IMAGE_GREY ? FORMAT_GREY
                        : c.intermediateType == IMAGE_CMYK ? FORMAT_CMYK : FORMAT_BGR;
            // A cell with no intermediate buffer keeps its rows in the source format throughout.
            if (s == d && c.intermediateBits == 0) inter = s;
            // Both sides get bit offset 3 and the fixture palette, so a one-bit or index row
            // written by one step is read at the same place by the next.
            FormatRowState st{kBitOffset, palette, kBitOffset, palette};
            const Bytes src = PatternRow(s);
            // A missing converter passes the row through unchanged, which the previous test ties
            // to the format already being the intermediate.
            const Bytes mid = c.convertSource ? Convert(c.convertSource, &st, src, inter) : src;
            EXPECT_EQ(mid, PatternRow(inter));
            const Bytes dst = c.packDestination ? Convert(c.packDestination, &st, mid, d) : mid;
            EXPECT_EQ(dst, PatternRow(d));
            const Bytes back = c.unpackDestination ? Convert(c.unpackDestination, &st, dst, inter) : dst;
            EXPECT_EQ(back, PatternRow(inter));
            if (c.direct) {
                EXPECT_EQ(Convert(c.direct, &st, src, d), PatternRow(d));
            }
        }
}

TEST_F(FormatMatrixTest, GreyFormulaAndThresholds)
{
    // B, G, R -> grey (B + 6G + 3R) / 10; one bit set from a sum of 1275.
    const struct { uint8_t bgr[3]; uint8_t grey; int bit; } cases[] = {
        {{0, 0, 0}, 0, 0},         {{255, 255, 255}, 255, 1}, {{10, 20, 30}, 22, 0},
        {{255, 0, 0}, 25, 0},      {{0, 255, 0}, 153, 1},     {{0, 0, 255}, 76, 0},
        {{122, 128, 128}, 127, 0}, {{0, 0, 0}, 0, 0},
        // The colour test is on the sum: 1275 to 1279 set the bit although their grey is 127.
        {{123, 128, 128}, 127, 1}, {{127, 128, 128}, 127, 1}, {{5, 213, 0}, 128, 1},
    };
    // With a zeroed state, one-bit output lands in the top bit of byte 0, read back by shifting
    // right 7.
    FormatRowState st{};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bgr[0]) << "," << int(c.bgr[1]) << "," << int(c.bgr[2]));
        uint8_t grey = 0, bit = 0, viaGrey = 0;
        // Example: (10,20,30) gives (10 + 120 + 90) / 10 = 22. Green (0,255,0) gives 1530 / 10 =
        // 153.
        FormatBgrToGrey(&st, 1, &grey, c.bgr);
        EXPECT_EQ(grey, c.grey);
        FormatBgrToBits(&st, 1, &bit, c.bgr);
        EXPECT_EQ(bit >> 7, c.bit);
        FormatGreyToBits(&st, 1, &viaGrey, &grey);
        // Through grey the threshold is grey above 127. So (123,128,128), with sum 1275 and grey
        // 127, sets the bit directly but not via grey.
        EXPECT_EQ(viaGrey >> 7, grey > 127 ? 1 : 0);
    }
    // Palette entries by their grey: red 76, black 0, white 255.
    const uint8_t idx[3] = {0, 1, 2};
    uint8_t greys[3], bits = 0;
    // Palette row helpers take (destination, source, palette, count), not the row-converter
    // signature.
    RowIndexToGrey(greys, idx, palette, 3);
    EXPECT_EQ(Bytes(greys, greys + 3), (Bytes{76, 0, 255}));
    // Writing starts at bit 0. Only white (grey 255) sets a bit: index 2 gives 0x80 >> 2 = 0x20.
    RowIndexToBits(&bits, 0, idx, palette, 3);
    EXPECT_EQ(bits, 0x20);
}

TEST_F(FormatMatrixTest, OneBitWritesKeepNeighbouringBits)
{
    const uint8_t grey[10] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // Example: offset 6, count 3 sets bits 6 and 7 of byte 0 (0x03) and bit 8 (0x80 of byte 1).
    // Count 0 leaves the byte as it was.
    const struct { int offset, count; Bytes before, after; } cases[] = {
        {0, 3, {0x00, 0x00}, {0xE0, 0x00}},   {5, 3, {0x00, 0x00}, {0x07, 0x00}},
        {6, 3, {0x00, 0x00}, {0x03, 0x80}},   {2, 2, {0xFF, 0xFF}, {0xFF, 0xFF}},
        {7, 10, {0x00, 0x00, 0x00}, {0x01, 0xFF, 0x80}}, {1, 0, {0x5A}, {0x5A}},
    };
    for (const auto& c : cases) {
        Bytes row = c.before;
        RowGreyToBits(row.data(), c.offset, grey, c.count);
        EXPECT_EQ(row, c.after) << "offset " << c.offset << " count " << c.count;
        // Writing black over the same run must clear exactly the bits the white write newly set,
        // and leave all others.
        Bytes cleared = c.after;
        const uint8_t black[10] = {};
        RowGreyToBits(cleared.data(), c.offset, black, c.count);
        Bytes wantCleared = c.after;
        for (size_t k = 0; k < wantCleared.size(); ++k) wantCleared[k] &= static_cast<uint8_t>(~(c.after[k] & ~c.before[k]));
        // When the bits were already set, before and after are equal, so the diff cannot locate
        // the run.
        if (c.before == c.after && c.count) continue;  // nothing distinguishes the run there
        EXPECT_EQ(cleared, wantCleared) << "offset " << c.offset;
    }
}

TEST_F(FormatMatrixTest, BitsSetRunMasks)
{
    const struct { int start, count; Bytes want; } cases[] = {
        {0, 8, {0xFF, 0x00, 0x00}}, {3, 2, {0x18, 0x00, 0x00}}, {3, 5, {0x1F, 0x00, 0x00}},
        {3, 6, {0x1F, 0x80, 0x00}}, {0, 20, {0xFF, 0xFF, 0xF0}}, {6, 12, {0x03, 0xFF, 0xC0}},
        {2, 0, {0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes set(3, 0x00), clear(3, 0xFF);
        // Setting on zeros and clearing on 0xFF must give exact complements. Example: start 6,
        // count 12 covers bits 6 to 17, giving 0x03, 0xFF, 0xC0.
        BitsSetRun(set.data(), c.start, c.count, 1);
        BitsSetRun(clear.data(), c.start, c.count, 0);
        EXPECT_EQ(set, c.want) << c.start << "+" << c.count;
        for (auto& b : set) b = static_cast<uint8_t>(~b);
        EXPECT_EQ(clear, set) << c.start << "+" << c.count;
        Bytes at(3, 0x00);
        // The run begins at bit start + 8 and is trimmed to end by bit 15, so byte 0 must stay
        // zero.
        BitsSetRunAt(at.data(), c.start + 8, c.count > 8 ? 8 - c.start : c.count, 1);
        EXPECT_EQ(at[0], 0x00);
    }
}

TEST_F(FormatMatrixTest, PaletteRowsReadAndWrite)
{
    // 4-bit rows from either phase.
    const uint8_t packed[2] = {0x12, 0x01};
    uint8_t bgr[9];
    // Phase 1 starts at the low nibble of byte 0: indices 2, 0, 1 give white, red, black. Phase 0
    // starts high: 1, 2.
    RowIndex4ToBgr(bgr, packed, 1, palette, 3);
    EXPECT_EQ(Bytes(bgr, bgr + 9), (Bytes{255, 255, 255, 0, 0, 255, 0, 0, 0}));
    RowIndex4ToBgr(bgr, packed, 0, palette, 2);
    EXPECT_EQ(Bytes(bgr, bgr + 6), (Bytes{0, 0, 0, 255, 255, 255}));
    // Colour and grey to the nearest entry; the uniform palette by its cube.
    const uint8_t colours[9] = {10, 0, 240, 250, 250, 250, 30, 30, 30};
    uint8_t idx[3];
    // Each colour takes its nearest entry: (10,0,240) is red, near-white is white, dark grey is
    // black.
    RowBgrToIndex(idx, palette, colours, 3);
    EXPECT_EQ(Bytes(idx, idx + 3), (Bytes{0, 2, 1}));
    const uint8_t greys[2] = {200, 20};
    RowGreyToIndex(idx, palette, greys, 2);
    EXPECT_EQ(Bytes(idx, idx + 2), (Bytes{2, 1}));
    // The uniform palette is created with size 0 and is looked up by its cube rather than by
    // searching entries.
    GfxPalette* cube = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    ASSERT_NE(cube, nullptr);
    const uint8_t blue[3] = {255, 0, 0};
    RowBgrToIndex(idx, cube, blue, 1);
    // The blue bytes (255,0,0) are passed to UniformPaletteIndex in reverse order.
    EXPECT_EQ(idx[0], UniformPaletteIndex(0, 0, 255));
    GfxPaletteFree(cube);
    // One bit to the entries nearest white and black.
    const uint8_t bits = 0xA0;
    // 0xA0 reads pixels 1, 0, 1 from bit 0. Set bits map to white (2), clear bits to black (1).
    RowBitsToIndex(idx, palette, &bits, 0, 3);
    EXPECT_EQ(Bytes(idx, idx + 3), (Bytes{2, 1, 2}));
}

TEST_F(FormatMatrixTest, GreyAndCmykThroughTheirBuffers)
{
    // Grey to CMYK works in the destination buffer (4 bytes per pixel).
    const uint8_t greys[4] = {0, 255, 128, 60};
    uint8_t cmyk[16];
    FormatRowState st{};
    // Each grey pixel expands to four CMYK bytes equal to the library conversion of the same grey
    // as RGB.
    FormatGreyToCmyk(&st, 4, cmyk, greys);
    for (int i = 0; i < 4; ++i) {
        ColorSpec rgb = ColorMakeRGB(greys[i], greys[i], greys[i]), k;
        ColorConvert(&k, COLOR_MODEL_CMYK255, &rgb);
        EXPECT_EQ(Bytes(cmyk + 4 * i, cmyk + 4 * i + 4), Bytes(k.c, k.c + 4)) << "pixel " << i;
    }
    // CMYK to grey, also in place over its own row.
    uint8_t back[16];
    FormatCmykToGrey(&st, 4, back, cmyk);
    uint8_t inPlace[16];
    std::memcpy(inPlace, cmyk, 16);
    // Working in place holds because output byte i only overwrites bytes of pixels 0 to i/4, which
    // have already been read.
    FormatCmykToGrey(&st, 4, inPlace, inPlace);
    for (int i = 0; i < 4; ++i) {
        ColorSpec k = ColorMakeCMYK(cmyk[4 * i], cmyk[4 * i + 1], cmyk[4 * i + 2], cmyk[4 * i + 3]), rgb;
        ColorConvert(&rgb, COLOR_MODEL_RGB255, &k);
        // This uses the weights of the BGR grey formula, applied to the RGB conversion of each
        // CMYK pixel.
        const int want = (rgb.c[2] + 6 * rgb.c[1] + 3 * rgb.c[0]) / 10;
        EXPECT_EQ(back[i], want) << "pixel " << i;
        EXPECT_EQ(inPlace[i], want) << "pixel " << i;
    }
    // L*a*b* passes through colour unchanged without colour management.
    const uint8_t lab[6] = {50, 128, 140, 200, 90, 30};
    uint8_t out[6];
    // The L*a*b* bytes come out unchanged.
    FormatLabToBgr(&st, 2, out, lab);
    EXPECT_EQ(Bytes(out, out + 6), Bytes(lab, lab + 6));
}

int BitOf(const Bytes& row, int bit)
{
    // Bit numbering is most-significant first, the same as PatternRow.
    return (row[bit >> 3] >> (7 - (bit & 7))) & 1;
}

TEST_F(FormatMatrixTest, ShiftCopyWritesWholeBytes)
{
    const uint8_t src[3] = {0xB4, 0x6C, 0xF1};  // 1011 0100  0110 1100  1111 0001
    const struct { int bit, count; Bytes want; } cases[] = {
        {0, 8, {0xB4, 0x55}},  {3, 5, {0xA0, 0x55}},  {3, 6, {0xA3, 0x55}},  // the 6th bit is in src[1]
        {3, 13, {0xA3, 0x60}}, {7, 9, {0x36, 0x00}},  {4, 16, {0x46, 0xCF}}, {0, 0, {0x55, 0x55}},
    };
    for (const auto& c : cases) {
        Bytes dst(2, 0x55);
        // Output byte k is the source shifted left by bit, filled from the next source byte only
        // while that byte holds run bits. Example: (3,6) gives (0xB4 << 3) | (0x6C >> 5) = 0xA3.
        // Example: (3,13) reads no byte past src[1], giving 0x60. Bytes past ceil(count / 8) are
        // untouched.
        BitsShiftCopy(dst.data(), src, c.bit, c.count);
        EXPECT_EQ(dst, c.want) << c.bit << "+" << c.count;
    }
}

// Every source and destination offset and run length: the run's bits land
// (inverted for the inverted copy), and no bit outside it changes.
TEST_F(FormatMatrixTest, BitCopiesAtEveryOffset)
{
    const Bytes src = {0xB4, 0x6C, 0xF1, 0x3A, 0x97};
    for (int invert = 0; invert < 2; ++invert)
        for (int sb = 0; sb < 8; ++sb)
            for (int db = 0; db < 8; ++db)
                for (int n = 0; n <= 25; ++n) {
                    Bytes dst = {0x5A, 0xC3, 0x0F, 0xF0, 0x66};
                    const Bytes before = dst;
                    (invert ? BitsCopyInverted : BitsCopy)(dst.data(), db, src.data(), sb, n);
                    for (int k = 0; k < 40; ++k) {
                        // Inside the run, each bit is the matching source bit, flipped for the
                        // inverted copy. Outside it, each bit is the original.
                        const int want = (k >= db && k < db + n) ? (BitOf(src, sb + k - db) ^ invert) : BitOf(before, k);
                        ASSERT_EQ(BitOf(dst, k), want)
                            << "invert " << invert << " src bit " << sb << " dst bit " << db << " count " << n << " at " << k;
                    }
                }
}

TEST_F(FormatMatrixTest, MaskedBitSets)
{
    const uint8_t maskA[6] = {1, 0, 1, 1, 0, 1};
    const uint8_t maskB[6] = {1, 1, 0, 1, 0, 0};
    Bytes row = {0x00, 0x00};
    // A bit is written at start + i for each nonzero mask[i]. Bits 5 and 7 give 0x05; bits 8 and
    // 10 give 0xA0.
    BitsSetMasked(row.data(), 5, maskA, 6, 1);   // bits 5, 7, 8, 10
    EXPECT_EQ(row, (Bytes{0x05, 0xA0}));
    // Only positions where both masks are nonzero are written: i = 0 and 3, bits 5 and 8.
    BitsSetMasked2(row.data(), 5, maskA, maskB, 6, 0);  // clears 5 and 8
    EXPECT_EQ(row, (Bytes{0x01, 0x20}));
}

TEST_F(FormatMatrixTest, FourBitRowsByPhase)
{
    const uint8_t src[3] = {0x12, 0x34, 0x56};
    const struct { int dstPhase, srcPhase, count; Bytes want; } cases[] = {
        {0, 0, 5, {0x12, 0x34, 0x5F}}, {1, 1, 4, {0xF2, 0x34, 0x5F}}, {0, 1, 4, {0x23, 0x45, 0xFF}},
        {1, 0, 3, {0xF1, 0x23, 0xFF}}, {1, 1, 1, {0xF2, 0xFF, 0xFF}}, {0, 0, 0, {0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        Bytes dst(3, 0xFF);
        // Nibbles outside the copied run keep 0xF. Example: destination phase 1, source phase 0,
        // three nibbles gives 0xF1, 0x23.
        Row4Copy(dst.data(), c.dstPhase, palette, src, c.srcPhase, palette, c.count);
        EXPECT_EQ(dst, c.want) << c.dstPhase << "/" << c.srcPhase << " x" << c.count;
    }
    // Another palette: indices remap to the nearest entries there.
    GfxPalette* other = GfxPaletteCreate(PALETTE_SIZED_A, 3);  // white, red, black
    ASSERT_NE(other, nullptr);
    const uint8_t e[9] = {255, 255, 255, 0, 0, 255, 0, 0, 0};
    std::memcpy(other->entries, e, 9);
    uint8_t low[16], high[16];
    // Each entry of the first palette maps to the nearest entry of the second: red to 1, black to
    // 2, white to 0. The high table holds the same values shifted into the top nibble.
    Index4RemapBuild(low, high, palette, other);
    EXPECT_EQ(Bytes(low, low + 3), (Bytes{1, 2, 0}));
    EXPECT_EQ(Bytes(high, high + 3), (Bytes{0x10, 0x20, 0x00}));
    const uint8_t idx[2] = {0x01, 0x20};  // red black | white red
    Bytes dst(2, 0xFF);
    // The source uses the fixture palette and the destination uses `other`, so nibbles 0, 1, 2
    // become 1, 2, 0, written from the low nibble of byte 0.
    Row4Copy(dst.data(), 1, other, idx, 0, palette, 3);
    EXPECT_EQ(dst, (Bytes{0xF1, 0x20}));
    GfxPaletteFree(other);
}

}  // namespace
