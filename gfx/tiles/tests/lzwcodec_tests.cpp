// The LZW codec against a plain model of the stream, worked widths and lengths, the end code after
// a width change, round trips and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tile_support.h"
#include "tilecodec.h"

namespace {

using tiletest::kBlock;

struct Code {
    uint32_t code;
    int width;
    bool operator==(const Code& o) const { return code == o.code && width == o.width; }
};

// The width the decoder reads a code with after `n` data codes since the last clear: its table
// has n - 1 entries then, and it widens as its next free code reaches 511, 1,023 and 2,047.
int DecoderWidth(int n)
{
    const int next = n <= 1 ? 258 : 257 + n;
    return next < 511 ? 9 : next < 1023 ? 10 : next < 2047 ? 11 : 12;
}

// The encoder written out plainly: a map for the string table, the width rule as stated (widen
// when the limit minus the next code is 1), a clear when the next code reaches 4,094.  The end
// code goes out with the width the decoder reads it at.  `dataCodesAt`, when given, receives for
// every input length i the number of data codes since the last clear if the input ended there.
std::vector<Code> ModelCodes(const std::vector<uint8_t>& in, std::vector<int>* dataCodesAt = nullptr)
{
    std::vector<Code> out{{256, 9}};
    if (in.empty()) {
        out.push_back({257, 9});
        return out;
    }
    std::map<uint32_t, uint32_t> table;
    int width = 9, sinceClear = 0;
    uint32_t limit = 512, next = 258, prefix = in[0];
    if (dataCodesAt) dataCodesAt->assign(in.size() + 1, 0);
    for (size_t i = 1; i < in.size(); ++i) {
        if (dataCodesAt) (*dataCodesAt)[i] = sinceClear + 1;
        const uint32_t c = in[i];
        auto found = table.find(prefix << 8 | c);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.push_back({prefix, width});
        ++sinceClear;
        if (next == 4094) {
            out.push_back({256, width});
            table.clear();
            width = 9;
            limit = 512;
            next = 258;
            sinceClear = 0;
        } else {
            if (limit - next == 1) {
                ++width;
                limit *= 2;
            }
            table[prefix << 8 | c] = next++;
        }
        prefix = c;
    }
    if (dataCodesAt) (*dataCodesAt)[in.size()] = sinceClear + 1;
    out.push_back({prefix, width});
    ++sinceClear;
    out.push_back({257, DecoderWidth(sinceClear)});
    return out;
}

std::vector<uint8_t> Pack(const std::vector<Code>& codes)
{
    tiletest::SlowBitWriter w;
    for (const Code& c : codes) w.Put(c.code, c.width);
    return w.bytes;
}

// Reads a stream with the decoder's widths; stops after the end code.  endBit: the bit after it.
std::vector<Code> ReadCodes(const std::vector<uint8_t>& stream, size_t* endBit)
{
    tiletest::SlowBitReader in{stream};
    std::vector<Code> codes;
    int n = 0;
    *endBit = 0;
    for (;;) {
        const int width = DecoderWidth(n);
        uint32_t v;
        if (!in.Get(width, &v)) break;
        codes.push_back({v, width});
        if (v == 257) {
            *endBit = in.bit;
            break;
        }
        n = v == 256 ? 0 : n + 1;
    }
    return codes;
}

struct Lzw {
    std::unique_ptr<LzwContext> ctx{new LzwContext};

    std::vector<uint8_t> Encode(const std::vector<uint8_t>& raw)
    {
        const size_t bound = size_t(LzwEncodeBound(int32_t(raw.size())));
        std::vector<uint8_t> out(bound + 16, 0xEE);
        const int32_t n = LzwEncode(ctx.get(), out.data(), raw.data(), int32_t(raw.size()));
        EXPECT_GT(n, 0);
        EXPECT_LE(size_t(n), bound);
        for (size_t i = size_t(n); i < out.size(); ++i) {
            if (out[i] != 0xEE) {
                ADD_FAILURE() << "the encoder wrote byte " << i << " past its stream of " << n;
                break;
            }
        }
        out.resize(size_t(n));
        return out;
    }

    // Decodes into a block of exactly dstLength bytes followed by guards that must stay.
    int32_t Decode(const std::vector<uint8_t>& stream, int32_t dstLength, std::vector<uint8_t>* raw)
    {
        std::vector<uint8_t> out(size_t(dstLength) + 64, 0x5A);
        const std::vector<uint8_t> exact(stream);
        const int32_t n = LzwDecode(ctx.get(), out.data(), exact.data(), int32_t(exact.size()), dstLength);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, dstLength);
        for (size_t i = size_t(dstLength); i < out.size(); ++i) {
            if (out[i] != 0x5A) {
                ADD_FAILURE() << "the decoder wrote byte " << i << " past a block of " << dstLength;
                break;
            }
        }
        out.resize(size_t(n > 0 ? n : 0));
        *raw = out;
        return n;
    }
};

std::vector<uint8_t> Text(size_t n)
{
    static const char words[] = "the tile cache writes tiles to swap files and reads them back ";
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(words[(i * 7 + i / 61) % (sizeof words - 1)]);
    return v;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Inputs()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs = {
        {"one byte", {0x41}},
        {"two bytes", {7, 7}},
        {"zeros", std::vector<uint8_t>(kBlock, 0)},
        {"noise", tiletest::RandomBytes(kBlock, 3)},
        {"text", Text(20000)},
    };
    for (const auto& shape : tiletest::TileShapes()) {
        if (shape.type != 6 && shape.type != 10) continue;
        for (int at : {0, 300}) {
            std::string message;
            std::vector<uint8_t> tile = tiletest::PhotoTile(shape, at, at / 3, &message);
            if (tile.empty()) ADD_FAILURE() << message;
            else inputs.emplace_back(std::string("photo ") + shape.name + " at " + std::to_string(at), tile);
        }
    }
    return inputs;
}

TEST(LzwEncode, OneByteIsClearByteAndEndIn27Bits)
{
    Lzw lzw;
    const std::vector<uint8_t> stream = lzw.Encode({0x41});
    EXPECT_EQ(stream, (std::vector<uint8_t>{0x00, 0x83, 0x04, 0x04}));
    size_t endBit;
    EXPECT_EQ(ReadCodes(stream, &endBit), (std::vector<Code>{{256, 9}, {0x41, 9}, {257, 9}}));
    EXPECT_EQ(endBit, 27u);
}

TEST(LzwEncode, StreamsAreThePlainModelsBitForBit)
{
    Lzw lzw;
    for (const auto& [what, raw] : Inputs()) EXPECT_EQ(lzw.Encode(raw), Pack(ModelCodes(raw))) << what;
}

TEST(LzwEncode, WidthsGrowAtThe255th767thAnd1791stCodeAndClearAt4094)
{
    // Noise makes a new string almost every byte: several clears in a block.
    const std::vector<Code> codes = ModelCodes(tiletest::RandomBytes(kBlock, 11));
    ASSERT_EQ(codes.front(), (Code{256, 9}));
    std::vector<size_t> clears;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i].code == 256) clears.push_back(i);
    ASSERT_GE(clears.size(), 3u);
    for (size_t k = 0; k + 1 < clears.size(); ++k) {
        const size_t c = clears[k];
        struct Case { size_t nth; int width; } cases[] = {
            {1, 9}, {254, 9}, {255, 10}, {766, 10}, {767, 11}, {1790, 11}, {1791, 12}, {3837, 12}};
        for (const Case& w : cases) EXPECT_EQ(codes[c + w.nth].width, w.width) << "code " << w.nth << " after clear " << k;
        // The clear comes after the code that found the next new code at 4,094 (3,837 data
        // codes: 258 + 3,836 entries), written with the current width.
        EXPECT_EQ(clears[k + 1] - c, 3838u) << "clear " << k;
        EXPECT_EQ(codes[clears[k + 1]].width, 12);
    }
}

TEST(LzwCodec, StreamsEndingAtAWidthChangeStopAtTheirEndCode)
{
    // Inputs whose last data code is exactly the n-th after the clear: when n is 254, 766 or
    // 1,790 the decoder has widened by the time it reads the end code.
    Lzw lzw;
    const std::vector<uint8_t> noise = tiletest::RandomBytes(4000, 21);
    std::vector<int> dataCodesAt;
    ModelCodes(noise, &dataCodesAt);
    for (int n : {253, 254, 255, 765, 766, 767, 1789, 1790, 1791}) {
        size_t length = 1;
        while (length < noise.size() && dataCodesAt[length] != n) ++length;
        ASSERT_EQ(dataCodesAt[length], n);
        const std::vector<uint8_t> raw(noise.begin(), noise.begin() + long(length));
        const std::vector<uint8_t> stream = lzw.Encode(raw);
        EXPECT_EQ(stream, Pack(ModelCodes(raw))) << n;
        // Read with the decoder's widths, the last code is the end code and the stream ends in
        // its last byte.
        size_t endBit;
        const std::vector<Code> codes = ReadCodes(stream, &endBit);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back().code, 257u) << n;
        EXPECT_EQ(codes.size(), size_t(n) + 2) << n;
        EXPECT_EQ((endBit + 7) / 8, stream.size()) << n;
        // Whatever follows the stream (a longer slot, bytes of an older tile) is not read.
        std::vector<uint8_t> followed(stream);
        followed.back() |= uint8_t(0xFF << (endBit % 8 ? endBit % 8 : 8));
        followed.insert(followed.end(), 8, 0xFF);
        std::vector<uint8_t> back;
        EXPECT_EQ(lzw.Decode(followed, kBlock, &back), int32_t(length)) << n;
        EXPECT_EQ(back, raw) << n;
    }
}

TEST(LzwCodec, RoundTrips)
{
    Lzw lzw;
    for (const auto& [what, raw] : Inputs()) {
        std::vector<uint8_t> back;
        ASSERT_EQ(lzw.Decode(lzw.Encode(raw), kBlock, &back), int32_t(raw.size())) << what;
        EXPECT_EQ(back, raw) << what;
    }
    // Every short length, and runs long enough to fill the table with one long string family.
    for (size_t n = 1; n <= 300; n += 7) {
        const std::vector<uint8_t> raw = tiletest::RandomBytes(n, uint32_t(n));
        std::vector<uint8_t> back;
        ASSERT_EQ(lzw.Decode(lzw.Encode(raw), int32_t(n), &back), int32_t(n)) << n;
        EXPECT_EQ(back, raw) << n;
    }
}

TEST(LzwDecode, RefusesOutputPastTheBlock)
{
    Lzw lzw;
    std::vector<uint8_t> back;
    for (const auto& [what, raw] : Inputs()) {
        if (raw.size() < 2) continue;
        const std::vector<uint8_t> stream = lzw.Encode(raw);
        EXPECT_EQ(lzw.Decode(stream, int32_t(raw.size()), &back), int32_t(raw.size())) << what;
        EXPECT_EQ(lzw.Decode(stream, int32_t(raw.size()) - 1, &back), 0) << what;
        EXPECT_EQ(lzw.Decode(stream, int32_t(raw.size()) / 2, &back), 0) << what;
    }
    // A swap slot whose stream holds more than a block: 65,537 bytes into 65,536.
    const std::vector<uint8_t> longer(kBlock + 1, 9);
    EXPECT_EQ(lzw.Decode(lzw.Encode(longer), kBlock, &back), 0);
}

TEST(LzwDecode, HandMadeStreams)
{
    struct Case {
        const char* what;
        std::vector<Code> codes;
        std::string out;   // empty: refused (0)
    } cases[] = {
        {"a byte", {{256, 9}, {'a', 9}, {257, 9}}, "a"},
        {"the code being defined repeats the previous string", {{256, 9}, {'a', 9}, {258, 9}, {257, 9}}, "aaa"},
        {"defined strings", {{256, 9}, {'a', 9}, {'b', 9}, {258, 9}, {260, 9}, {257, 9}}, "abababa"},
        {"clears before the second code are ignored", {{256, 9}, {256, 9}, {'b', 9}, {257, 9}}, "b"},
        {"a clear later starts the table again", {{256, 9}, {'a', 9}, {'b', 9}, {256, 9}, {'c', 9}, {258, 9}, {257, 9}}, "abccc"},
        {"no opening clear", {{'c', 9}, {257, 9}}, "c"},
        {"a code cut off by the end of the stream ends it", {{256, 9}, {'a', 9}, {'z', 9}}, "az"},
        {"a first code above the bytes", {{256, 9}, {300, 9}, {257, 9}}, ""},
        {"a code beyond the next new one", {{256, 9}, {'a', 9}, {260, 9}, {257, 9}}, ""},
        {"a code defined before the clear", {{256, 9}, {'a', 9}, {'b', 9}, {256, 9}, {'c', 9}, {259, 9}, {257, 9}}, ""},
        {"nothing but clear and end", {{256, 9}, {257, 9}}, ""},
        {"an empty stream", {}, ""},
    };
    Lzw lzw;
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = Pack(c.codes);
        std::vector<uint8_t> back;
        const int32_t n = lzw.Decode(stream, 64, &back);
        EXPECT_EQ(std::string(back.begin(), back.end()), c.out) << c.what;
        EXPECT_EQ(n, int32_t(c.out.size())) << c.what;
    }
}

TEST(LzwDecode, CutAndDamagedStreamsGiveAPrefixOrNothing)
{
    Lzw lzw;
    std::vector<uint8_t> back;
    for (const auto& [what, raw] : Inputs()) {
        const std::vector<uint8_t> full = lzw.Encode(raw);
        for (size_t cut : {size_t(0), size_t(1), size_t(2), full.size() / 3, full.size() - 1}) {
            const std::vector<uint8_t> part(full.begin(), full.begin() + long(cut));
            const int32_t n = lzw.Decode(part, kBlock, &back);
            ASSERT_LE(back.size(), raw.size()) << what << " cut to " << cut;
            EXPECT_TRUE(std::equal(back.begin(), back.end(), raw.begin())) << what << " cut to " << cut;
            EXPECT_LT(n, int32_t(raw.size()) + (cut == full.size() - 1 ? 1 : 0)) << what << " cut to " << cut;
        }
    }
    tiletest::Random r(99);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> stream = tiletest::RandomBytes(size_t(r.Below(3000)), uint32_t(trial));
        if (trial % 2 && stream.size() >= 2) {   // a clear first
            stream[0] = 0x00;
            stream[1] = uint8_t((stream[1] & 0xFE) | 1);
        }
        lzw.Decode(stream, trial % 3 ? 1000 : kBlock, &back);   // checked by the guards
    }
}

TEST(LzwEncode, BoundHoldsForNoise)
{
    Lzw lzw;
    const std::vector<uint8_t> noise = tiletest::RandomBytes(kBlock, 31);
    const std::vector<uint8_t> stream = lzw.Encode(noise);
    EXPECT_GT(int32_t(stream.size()), kBlock);   // noise grows
    EXPECT_LE(LzwEncodeBound(kBlock) + TILE_CODEC_SLACK, TileWorkBufferBytes(kBlock));
}

}  // namespace
