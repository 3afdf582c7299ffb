// The differencing filter and the codec choice under both costings, the one-colour fill, and the
// whole way of a tile block through filter, encode, decode and unfilter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfxglobals.h"
#include "packcodec.h"
#include "tile_support.h"
#include "tilecodec.h"

namespace {

using tiletest::kBlock;
using tiletest::TileShape;

// Checks the tile filter against a reference model, the codec chosen from its cost, the solid
// fill, and a block's whole path through TileFilterChoose, TileEncode, TileDecode and
// TileUnfilter. The parameterized fixture forces the processor class with and without MMX before
// each test and restores detection after, because the cost of a difference depends on that class.
// ModelFilter recomputes the filtered bytes, cost and codec from the original bytes for
// comparison, and Blocks supplies photo, noise and odd-geometry blocks to two of the tests. Stride
// is the byte step between pixels: 4 for type 3, 3 for types 1 and 11, and 1 for every other type.
int Stride(int type) { return type == 3 ? 4 : (type == 1 || type == 11) ? 3 : 1; }

// The expected outcome of filtering one block: the bytes the filter should leave, the summed cost
// of all differences, and the codec that cost selects.
struct Filtered {
    std::vector<uint8_t> bytes;
    int64_t cost = 0;
    int codec = 0;
};

// The filter written out from its rule: every difference taken from the original bytes.
Filtered ModelFilter(const std::vector<uint8_t>& in, int rowBytes, int type, bool mmx)
{
    Filtered f;
    f.bytes = in;
    const int s = Stride(type);
    // Only whole rows are filtered; rows is the count of whole rows, and bytes from end on are
    // slack.
    const size_t rows = in.size() / size_t(rowBytes), end = rows * size_t(rowBytes);
    const size_t vertical = end - size_t(rowBytes);
    // With MMX, vertical differences up to the first vertical % 16 bytes after row 0 are costed by
    // the table and the rest by unsigned distance; without MMX mmxFrom is end, so the table costs
    // them all. For example, 30-byte rows in 1,000 bytes give end 990 and vertical 960, and 960 %
    // 16 = 0, so with MMX every difference from byte 30 on is costed by distance.
    const size_t mmxFrom = mmx ? size_t(rowBytes) + vertical % 16 : end;
    // The size of the wrapped difference read as a signed byte: 200 is -56 and costs 56, while 128
    // stays -128 and costs 128.
    auto tableCost = [](uint8_t d) { return int64_t(std::abs(int(int8_t(d)))); };
    for (size_t i = size_t(rowBytes); i < end; ++i) {
        const int a = in[i], b = in[i - size_t(rowBytes)];
        f.bytes[i] = uint8_t(a - b);
        // The stored byte wraps mod 256, but distance costing uses the unwrapped a - b, so 200
        // over 0 costs 200 by distance and 56 by table.
        f.cost += i >= mmxFrom ? std::abs(a - b) : tableCost(f.bytes[i]);
    }
    // Row 0 is differenced against the pixel one stride back; its first s bytes, the first pixel,
    // stay as they were and add nothing to the cost.
    for (size_t j = size_t(s); j < size_t(rowBytes); ++j) {
        f.bytes[j] = uint8_t(in[j] - in[j - size_t(s)]);
        f.cost += tableCost(f.bytes[j]);
    }
    std::fill(f.bytes.begin() + long(end), f.bytes.end(), 0);
    // A cost equal to TILE_BUSY_LIMIT still packs; only a cost above it goes raw.
    f.codec = f.cost == 0 ? TILE_CODEC_SOLID : f.cost > TILE_BUSY_LIMIT ? TILE_CODEC_RAW : TILE_CODEC_PACKED;
    return f;
}

// Runs each test once with the processor forced to MMX and once to a Pentium without it.
class TileCodec : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The assertion confirms that the forced class took effect, so each parameter really runs
        // its own costing.
        if (Mmx()) GfxForceCpuClass(GFX_CPU_686, GFX_CPUF_MMX | GFX_CPUF_CMOV | 0x1);
        else GfxForceCpuClass(GFX_CPU_586, 0x1);
        ASSERT_EQ((GfxCpuFeatures() & GFX_CPUF_MMX) != 0, Mmx());
    }
    void TearDown() override
    {
        // The forced class is cleared before detection so that later tests see the real processor
        // again.
        GfxForceCpuClass(0, 0);
        GfxDetectProcessor();
    }
    bool Mmx() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Costing, TileCodec, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Mmx" : "NoMmx"; });

// One input block: what labels failure messages, and shape supplies the type and row length passed
// to the codec calls.
struct Block {
    std::string what;
    TileShape shape;
    std::vector<uint8_t> bytes;
};

// Photo tiles of every shape at a few places, noise blocks, and odd geometries.
std::vector<Block> Blocks()
{
    std::vector<Block> blocks;
    for (const TileShape& shape : tiletest::TileShapes()) {
        for (auto [left, bottom] : {std::pair<int, int>{0, 0}, {17, 5}, {60, 41}}) {
            std::string message;
            std::vector<uint8_t> tile = tiletest::PhotoTile(shape, left, bottom, &message);
            // An empty tile means PhotoTile could not make one; the failure is recorded and the
            // other blocks still run.
            if (tile.empty()) {
                ADD_FAILURE() << message;
                continue;
            }
            blocks.push_back({std::string("photo ") + shape.name + " at " + std::to_string(left), shape, tile});
        }
        blocks.push_back({std::string("noise ") + shape.name, shape, tiletest::RandomBytes(kBlock, uint32_t(shape.type))});
    }
    // A row that leaves bytes before the first whole 16 of the vertical pass.
    blocks.push_back({"grey rows of 100", {"grey100", 5, 100, 655, 100}, tiletest::RandomBytes(kBlock, 8)});
    // The only block whose size is not kBlock, so the round-trip test skips it; with 30-byte rows,
    // 33 whole rows end at 990 and 10 bytes are slack.
    blocks.push_back({"rgb rows of 30 in 1,000 bytes", {"rgb30", 1, 10, 33, 30}, tiletest::RandomBytes(1000, 9)});
    return blocks;
}

// Entry d is the size of d read as a signed byte, so 255 costs 1 and 128 costs 128. Up to a
// distance of 127 the wrapped index gives back the plain distance; beyond that they part, e.g. a =
// 200, b = 0 costs 56 by table.
TEST(DiffCost, IsTheSignedSizeAndAgreesWithTheUnsignedDistanceUpTo127)
{
    EXPECT_EQ(diffCostTable[0], 0);
    for (int d = 1; d < 256; ++d) {
        EXPECT_GT(diffCostTable[d], 0) << d;
        EXPECT_EQ(diffCostTable[d], std::abs(int(int8_t(d)))) << d;
    }
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            if (std::abs(a - b) <= 127) {
                ASSERT_EQ(diffCostTable[(a - b) & 0xFF], std::abs(a - b)) << a << " " << b;
            }
        }
    }
}

TEST_P(TileCodec, FilterDifferencesAsTheRuleSaysAndChoosesByCost)
{
    for (const Block& b : Blocks()) {
        std::vector<uint8_t> data = b.bytes;
        // The filter starts at 3, a value the call must overwrite, so a filter left unset is
        // caught.
        int16_t filter = 3;
        const int codec = TileFilterChoose(data.data(), b.shape.rowBytes, b.shape.type, int32_t(data.size()), nullptr, &filter);
        // Types 6 and 10, named one-bit and palette in the SolidFill cases, are coded LZW and left
        // unfiltered.
        if (b.shape.type == 6 || b.shape.type == 10) {
            EXPECT_EQ(codec, TILE_CODEC_LZW) << b.what;
            EXPECT_EQ(filter, TILE_FILTER_NONE) << b.what;
            EXPECT_EQ(data, b.bytes) << b.what;
            continue;
        }
        const Filtered model = ModelFilter(b.bytes, b.shape.rowBytes, b.shape.type, Mmx());
        EXPECT_EQ(data, model.bytes) << b.what;
        // The model's cost is printed so that a codec mismatch can be checked against the busy
        // limit.
        EXPECT_EQ(codec, model.codec) << b.what << " cost " << model.cost;
        EXPECT_EQ(filter, TILE_FILTER_ROWS) << b.what;
        // Undone, the rows come back and the slack stays 0.
        EXPECT_EQ(TileUnfilter(data.data(), b.shape.rowBytes, b.shape.type, int32_t(data.size()), nullptr, filter), 1);
        // Only whole rows are compared, since the slack was zeroed and unfiltering cannot bring it
        // back.
        const size_t end = data.size() / size_t(b.shape.rowBytes) * size_t(b.shape.rowBytes);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + long(end), b.bytes.begin())) << b.what;
        EXPECT_TRUE(std::all_of(data.begin() + long(end), data.end(), [](uint8_t v) { return v == 0; })) << b.what;
    }
}

// A grey block of 256-byte rows: row 0 zero; 40 rows of 64 each between zero rows, so every one
// costs 64 for itself and 64 for the row above it: 40 x 2 x 256 x 64 = 1,310,720.
std::vector<uint8_t> BlockCosting(int bandRows, int value)
{
    // Band k fills row 2 + 2k, so bands sit on even rows with zero rows between them. Each band
    // row differs by value from the zero row above it, and the zero row below differs from it by
    // -value.
    std::vector<uint8_t> v(kBlock, 0);
    for (int k = 0; k < bandRows; ++k) std::memset(v.data() + (2 + 2 * k) * 256, value, 256);
    return v;
}

// Rows of 256 bytes make vertical a multiple of 16, so with MMX every vertical difference is
// costed by distance, and without it by table. For 200, distance gives 13 x 2 x 256 x 200 =
// 1,331,200, over the limit, while the table's 56 gives 13 x 2 x 256 x 56 = 372,736. For 128 both
// give 20 x 2 x 256 x 128 = 1,310,720.
TEST_P(TileCodec, BusyLimitIsExactAndTheCostingFollowsTheProcessor)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int mmxCodec, plainCodec;
    } cases[] = {
        {"cost exactly 1,310,720", BlockCosting(40, 64), TILE_CODEC_PACKED, TILE_CODEC_PACKED},
        {"cost 1,310,721", BlockCosting(40, 64), TILE_CODEC_RAW, TILE_CODEC_RAW},
        {"differences of 200: 1,331,200 by distance, 372,736 by table", BlockCosting(13, 200), TILE_CODEC_RAW,
         TILE_CODEC_PACKED},
        {"differences of 128 cost 128 either way: 1,310,720", BlockCosting(20, 128), TILE_CODEC_PACKED,
         TILE_CODEC_PACKED},
    };
    cases[1].block[255 * 256] = 1;   // one more in the last row: +1
    for (Case& c : cases) {
        int16_t filter = 3;
        EXPECT_EQ(TileFilterChoose(c.block.data(), 256, 5, kBlock, nullptr, &filter), Mmx() ? c.mmxCodec : c.plainCodec)
            << c.what;
    }
}

TEST_P(TileCodec, OneColourIsSolidAndKeepsItsFirstPixel)
{
    for (const TileShape& shape : tiletest::TileShapes()) {
        if (shape.type == 6 || shape.type == 10) continue;
        const uint8_t colour[4] = {0x12, 0xF0, 0x7F, 0x80};
        const int s = Stride(shape.type);
        std::vector<uint8_t> block(kBlock, 0xA5);   // slack of old bytes
        const int32_t rows = kBlock / shape.rowBytes;
        // Only whole rows get the colour, repeating every stride bytes; the slack keeps 0xA5.
        for (int32_t i = 0; i < rows * shape.rowBytes; ++i) block[size_t(i)] = colour[i % s];
        int16_t filter = 3;
        EXPECT_EQ(TileFilterChoose(block.data(), shape.rowBytes, shape.type, kBlock, nullptr, &filter), TILE_CODEC_SOLID)
            << shape.name;
        // Every difference in the block is 0, so after filtering only the first pixel remains and
        // every other byte, slack included, is 0.
        EXPECT_EQ(filter, TILE_FILTER_ROWS);
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(block[size_t(i)], i < s ? colour[i] : 0) << shape.name << " byte " << i;
    }
}

TEST_P(TileCodec, EqualRowsOverAVaryingFirstRowAreNotSolid)
{
    for (const TileShape& shape : tiletest::TileShapes()) {
        if (shape.type == 6 || shape.type == 10) continue;
        std::vector<uint8_t> block(kBlock, 0);
        // Each row equals the row above, so vertical differences are 0, but row 0 steps by 1 at
        // each pixel; even where j / stride passes 255, the wrapped difference is still 1. The
        // cost is rowBytes - stride, above 0 and far below the limit, so the block packs rather
        // than fills.
        for (int32_t r = 0; r < kBlock / shape.rowBytes; ++r)
            for (int32_t j = 0; j < shape.rowBytes; ++j) block[size_t(r * shape.rowBytes + j)] = uint8_t(j / Stride(shape.type));
        int16_t filter = 3;
        EXPECT_EQ(TileFilterChoose(block.data(), shape.rowBytes, shape.type, kBlock, nullptr, &filter), TILE_CODEC_PACKED)
            << shape.name;
    }
}

TEST_P(TileCodec, OneBitPaletteAndOtherBlocksAreLeftAlone)
{
    struct Case {
        const char* what;
        int type, rowBytes, length, codec;
        uint8_t fill;
    } cases[] = {
        {"one colour one-bit", 6, 96, kBlock, TILE_CODEC_LZW, 0xFF},
        {"one colour palette", 10, 256, kBlock, TILE_CODEC_LZW, 7},
        {"type 8 is no tile type", 8, 256, kBlock, TILE_CODEC_RAW, 7},
        {"unknown type", 2, 256, kBlock, TILE_CODEC_RAW, 7},
        {"rows of 0 bytes", 5, 0, kBlock, TILE_CODEC_RAW, 7},
        {"a block shorter than a row", 1, 432, 400, TILE_CODEC_RAW, 7},
    };
    // Each case must leave filter at NONE and the bytes unchanged, and a request to undo row
    // filtering on them still returns 1 without writing.
    for (const Case& c : cases) {
        std::vector<uint8_t> block(size_t(c.length), c.fill);
        int16_t filter = 3;
        EXPECT_EQ(TileFilterChoose(block.data(), c.rowBytes, c.type, c.length, nullptr, &filter), c.codec) << c.what;
        EXPECT_EQ(filter, TILE_FILTER_NONE) << c.what;
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [&](uint8_t v) { return v == c.fill; })) << c.what;
        EXPECT_EQ(TileUnfilter(block.data(), c.rowBytes, c.type, c.length, nullptr, TILE_FILTER_ROWS), 1) << c.what;
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [&](uint8_t v) { return v == c.fill; })) << c.what;
    }
    std::vector<uint8_t> grey = tiletest::RandomBytes(kBlock, 4);
    const std::vector<uint8_t> before = grey;
    // Unfiltering with TILE_FILTER_NONE leaves random bytes as they are.
    EXPECT_EQ(TileUnfilter(grey.data(), 256, 5, kBlock, nullptr, TILE_FILTER_NONE), 1);
    EXPECT_EQ(grey, before);
}

// The colour a solid tile keeps: its first pixel's bytes.
ColorSpec FirstPixelColour(const std::vector<uint8_t>& block, int type)
{
    ColorSpec c{};
    // Only the first stride bytes are copied; the rest of c stays zero.
    std::memcpy(c.c, block.data(), size_t(Stride(type)));
    return c;
}

TEST_P(TileCodec, EveryShapeSurvivesFilterEncodeDecodeAndUnfilter)
{
    std::unique_ptr<LzwContext> lzw(new LzwContext);
    std::vector<uint8_t> work(size_t(TileWorkBufferBytes(kBlock)));
    for (const Block& b : Blocks()) {
        if (int32_t(b.bytes.size()) != kBlock) continue;
        const TileShape& s = b.shape;
        std::vector<uint8_t> data = b.bytes;
        int16_t filter = 3;
        const int codec = TileFilterChoose(data.data(), s.rowBytes, s.type, kBlock, nullptr, &filter);
        // back starts as 0x3C so that any byte a step fails to write stands out.
        std::vector<uint8_t> back(kBlock, 0x3C);
        if (codec == TILE_CODEC_SOLID) {
            // The first stride bytes are never differenced, so the filtered data still holds the
            // first pixel.
            const ColorSpec colour = FirstPixelColour(data, s.type);
            ASSERT_EQ(SolidFill(s.type, back.data(), s.rowBytes, kBlock, &colour), 0);
        } else if (codec == TILE_CODEC_RAW) {
            // A raw block is stored unfiltered: the filter is undone on data, TileDecode copies it
            // and returns -1, and filter becomes NONE so the final unfilter leaves it alone.
            TileUnfilter(data.data(), s.rowBytes, s.type, kBlock, nullptr, filter);   // stored as it was
            ASSERT_EQ(TileDecode(lzw.get(), back.data(), data.data(), kBlock, kBlock, s.rowBytes, s.type, codec), -1);
            filter = TILE_FILTER_NONE;
        } else {
            const int32_t n = TileEncode(lzw.get(), work.data(), data.data(), kBlock, codec);
            ASSERT_GT(n, 0) << b.what;
            // The encoded size plus TILE_CODEC_SLACK must fit in the buffer sized by
            // TileWorkBufferBytes.
            ASSERT_LE(n + TILE_CODEC_SLACK, int32_t(work.size())) << b.what;
            // Copying exactly n bytes keeps the decoder from reading work bytes beyond the stream.
            std::vector<uint8_t> stored(work.begin(), work.begin() + n);
            ASSERT_NE(TileDecode(lzw.get(), back.data(), stored.data(), n, kBlock, s.rowBytes, s.type, codec), 0) << b.what;
        }
        ASSERT_EQ(TileUnfilter(back.data(), s.rowBytes, s.type, kBlock, nullptr, filter), 1);
        const size_t end = size_t(kBlock / s.rowBytes * s.rowBytes);
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + long(end), b.bytes.begin())) << b.what << " codec " << codec;
        // LZW blocks were never filtered, so even their slack must match. Filtered blocks have
        // zero slack. Solid blocks are left out because SolidFill leaves slack untouched for some
        // types, as its rgb case shows.
        if (codec == TILE_CODEC_LZW) {
            EXPECT_EQ(back, b.bytes) << b.what;
        } else if (codec != TILE_CODEC_SOLID) {
            EXPECT_TRUE(std::all_of(back.begin() + long(end), back.end(), [](uint8_t v) { return v == 0; })) << b.what;
        }
    }
}

TEST(TileDecode, UnknownCodecsAndShortStreamsFailAndLeaveTheBlock)
{
    std::unique_ptr<LzwContext> lzw(new LzwContext);
    const std::vector<uint8_t> stored = tiletest::RandomBytes(kBlock, 12);
    // These codec values, -1 and 0xFFFF among them, must be refused with 0 and nothing written.
    for (int codec : {0, 3, 4, 6, 7, 0xFFFF, -1}) {
        std::vector<uint8_t> block(kBlock, 0x77);
        EXPECT_EQ(TileDecode(lzw.get(), block.data(), stored.data(), kBlock, kBlock, 256, 5, codec), 0) << codec;
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t v) { return v == 0x77; })) << codec;
    }
    std::vector<uint8_t> block(kBlock, 0x77);
    // Raw: a success (-1) with a whole block, a failure with less, and the block unread past its end.
    EXPECT_EQ(TileDecode(lzw.get(), block.data(), stored.data(), kBlock, kBlock, 256, 5, TILE_CODEC_RAW), -1);
    EXPECT_EQ(block, stored);
    const std::vector<uint8_t> shortRaw(stored.begin(), stored.end() - 1);
    // A source one byte short of the block is refused.
    EXPECT_EQ(TileDecode(lzw.get(), block.data(), shortRaw.data(), kBlock - 1, kBlock, 256, 5, TILE_CODEC_RAW), 0);
    // Packed: runs of zeros for twice the block, and a stream cut short.
    const std::vector<uint8_t> zeros(2 * kBlock, 0);
    std::vector<uint8_t> packed(size_t(PackEncodeBound(2 * kBlock)));
    packed.resize(size_t(PackEncode(packed.data(), zeros.data(), 2 * kBlock)));
    // Sixteen guard bytes of 0x77 sit past the block while a stream of twice a block of zeros is
    // decoded; here only the first guard byte is checked.
    std::vector<uint8_t> guarded(kBlock + 16, 0x77);
    EXPECT_EQ(TileDecode(lzw.get(), guarded.data(), packed.data(), int32_t(packed.size()), kBlock, 256, 5, TILE_CODEC_PACKED), 1);
    EXPECT_EQ(guarded[kBlock], 0x77);
    const std::vector<uint8_t> cut(packed.begin(), packed.begin() + 100);
    // The first 100 bytes of the packed stream are too short for a whole block, so decoding fails.
    EXPECT_EQ(TileDecode(lzw.get(), guarded.data(), cut.data(), 100, kBlock, 256, 5, TILE_CODEC_PACKED), 0);
    // LZW: a stream of more than a block.
    std::vector<uint8_t> lzwStream(size_t(LzwEncodeBound(2 * kBlock)));
    lzwStream.resize(size_t(LzwEncode(lzw.get(), lzwStream.data(), zeros.data(), 2 * kBlock)));
    // LZW also refuses a stream longer than the block, and none of the guard bytes change.
    EXPECT_EQ(TileDecode(lzw.get(), guarded.data(), lzwStream.data(), int32_t(lzwStream.size()), kBlock, 96, 6, TILE_CODEC_LZW), 0);
    EXPECT_TRUE(std::all_of(guarded.begin() + kBlock, guarded.end(), [](uint8_t v) { return v == 0x77; }));
}

TEST(TileDecode, EmptyBlocksNeedNoBuffers)
{
    std::unique_ptr<LzwContext> lzw(new LzwContext);
    const uint8_t oneByte[4] = {0x00, 0x83, 0x04, 0x04};   // the stream of one byte
    ColorSpec grey{};
    grey.c[0] = 9;
    struct Case {
        const char* what;
        int32_t result, expect;
    } cases[] = {
        {"raw block of nothing", TileDecode(lzw.get(), nullptr, nullptr, 0, 0, 256, 5, TILE_CODEC_RAW), -1},
        {"packed block of nothing", TileDecode(lzw.get(), nullptr, nullptr, 0, 0, 256, 5, TILE_CODEC_PACKED), 1},
        {"LZW of a byte into nothing", LzwDecode(lzw.get(), nullptr, oneByte, 4, 0), 0},
        {"fill of nothing", SolidFill(5, nullptr, 256, 0, &grey), 0},
        {"fill of one-bit nothing", SolidFill(6, nullptr, 96, 0, &grey), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expect) << c.what;
}

TEST(TileEncode, CodesOnlyLzwAndPacked)
{
    std::unique_ptr<LzwContext> lzw(new LzwContext);
    const std::vector<uint8_t> src(kBlock, 1);
    std::vector<uint8_t> dst(size_t(TileWorkBufferBytes(kBlock)), 0x77);
    // Codecs other than packed and LZW return -1 and leave the first byte of dst untouched.
    for (int codec : {0, 1, 3, 4, 6}) {
        EXPECT_EQ(TileEncode(lzw.get(), dst.data(), src.data(), kBlock, codec), -1) << codec;
        EXPECT_EQ(dst[0], 0x77) << codec;
    }
    // Both calls write into dst, so only the returned sizes are compared.
    EXPECT_EQ(TileEncode(lzw.get(), dst.data(), src.data(), kBlock, TILE_CODEC_PACKED), PackEncode(dst.data(), src.data(), kBlock));
    EXPECT_EQ(TileEncode(lzw.get(), dst.data(), src.data(), kBlock, TILE_CODEC_LZW), LzwEncode(lzw.get(), dst.data(), src.data(), kBlock));
}

TEST(SolidFill, FillsEachTypeWithItsComponentBytes)
{
    struct Case {
        const char* what;
        int type, rowBytes, length;
        uint8_t c[4];
        int result;
        std::vector<uint8_t> expect;   // the whole block after the fill (0xEE: untouched)
    } cases[] = {
        {"rgb: whole pixels of whole rows", 1, 7, 16, {1, 2, 3, 4}, 0,
         {1, 2, 3, 1, 2, 3, 0xEE, 1, 2, 3, 1, 2, 3, 0xEE, 0xEE, 0xEE}},
        {"lab", 11, 6, 12, {9, 8, 7, 0}, 0, {9, 8, 7, 9, 8, 7, 9, 8, 7, 9, 8, 7}},
        {"cmyk: groups of four", 3, 8, 10, {1, 2, 3, 4}, 0, {1, 2, 3, 4, 1, 2, 3, 4, 0xEE, 0xEE}},
        {"grey", 5, 4, 5, {200, 1, 1, 1}, 0, {200, 200, 200, 200, 200}},
        {"mask", 99, 4, 3, {17, 0, 0, 0}, 0, {17, 17, 17}},
        {"palette index: its low byte", 10, 4, 3, {0x34, 0x12, 0, 0}, 0, {0x34, 0x34, 0x34}},
        {"one-bit white", 6, 4, 3, {0, 0, 0, 1}, 0, {0xFF, 0xFF, 0xFF}},
        {"one-bit black", 6, 4, 3, {0, 0, 0, 0}, 0, {0, 0, 0}},
        {"unknown type", 2, 4, 3, {1, 1, 1, 1}, -1, {0xEE, 0xEE, 0xEE}},
        {"type 8", 8, 4, 3, {1, 1, 1, 1}, -1, {0xEE, 0xEE, 0xEE}},
    };
    // Rows of 7 rgb bytes hold two whole pixels, so byte 6 of each row and the 2 bytes after the
    // second row stay 0xEE. Cmyk fills one 8-byte row and leaves 2 bytes, while grey fills all 5
    // bytes despite 4-byte rows. The palette case writes c[0], and one-bit writes 0xFF when c[3]
    // is 1 and 0 when it is 0. Types 2 and 8 return -1 and write nothing.
    for (const Case& c : cases) {
        std::vector<uint8_t> block(c.expect.size(), 0xEE);
        ColorSpec colour{};
        std::memcpy(colour.c, c.c, 4);
        EXPECT_EQ(SolidFill(c.type, block.data(), c.rowBytes, c.length, &colour), c.result) << c.what;
        EXPECT_EQ(block, c.expect) << c.what;
    }
}

}  // namespace
