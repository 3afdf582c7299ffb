// The packed codec: its tables, the runs it builds, worked streams, round trips and damaged streams.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "packcodec.h"
#include "tile_support.h"
#include "tilecodec.h"

namespace {

using tiletest::kBlock;

// The runs of a stream, read bit by bit.
struct PackRun {
    int cls, count;
    bool operator==(const PackRun& o) const { return cls == o.cls && count == o.count; }
};

std::vector<PackRun> RunsOf(const std::vector<uint8_t>& stream, size_t rawLength)
{
    static const int kWidth[8] = {0, 2, 3, 4, 5, 6, 7, 8};
    tiletest::SlowBitReader in{stream};
    std::vector<PackRun> runs;
    size_t done = 0;
    while (done < rawLength) {
        uint32_t h;
        if (!in.Get(8, &h)) break;
        PackRun r{int(h >> 5), int(h & 31) + 1};
        for (int i = 0; i < r.count; ++i) {
            uint32_t f;
            if (!in.Get(kWidth[r.cls], &f)) return runs;
        }
        runs.push_back(r);
        done += size_t(r.count);
    }
    return runs;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out(size_t(PackEncodeBound(int32_t(raw.size()))) + 16, 0xEE);
    const int32_t n = PackEncode(out.data(), raw.data(), int32_t(raw.size()));
    EXPECT_GT(n, 0);
    EXPECT_LE(n, PackEncodeBound(int32_t(raw.size())));
    for (size_t i = size_t(n); i < out.size(); ++i) {
        if (out[i] != 0xEE) {
            ADD_FAILURE() << "the encoder wrote byte " << i << " past its stream of " << n;
            break;
        }
    }
    out.resize(size_t(n));
    return out;
}

// Decodes into a block of exactly `length` bytes followed by guard bytes that must stay.
int Decode(const std::vector<uint8_t>& stream, int32_t length, std::vector<uint8_t>* raw)
{
    std::vector<uint8_t> out(size_t(length) + 64, 0x5A);
    const std::vector<uint8_t> exact(stream);   // exactly the stream's bytes: nothing to read after it
    const int ok = PackDecode(out.data(), exact.data(), int32_t(exact.size()), length);
    for (size_t i = size_t(length); i < out.size(); ++i) {
        if (out[i] != 0x5A) {
            ADD_FAILURE() << "the decoder wrote byte " << i << " past a block of " << length;
            break;
        }
    }
    out.resize(size_t(length));
    *raw = out;
    return ok;
}

int SmallestClass(int b)
{
    const int s = b < 128 ? b : b - 256;
    if (s == 0) return 0;
    for (int k = 1; k <= 6; ++k)
        if (s >= -(1 << k) && s <= (1 << k) - 1) return k;
    return 7;
}

TEST(PackTables, ClassesAndFieldsGiveEveryByteBack)
{
    for (int b = 0; b < 256; ++b) {
        const int k = packClassTable[b];
        EXPECT_EQ(k, SmallestClass(b)) << "byte " << b;
        if (k >= 1 && k <= 6) {
            EXPECT_EQ(packFieldTables[k][b & ((1 << (k + 1)) - 1)], b) << "byte " << b << " class " << k;
        }
    }
    // A few values read off the rule: 0 alone in class 0, -2 .. 1 in class 1, 64 and -65 in 7.
    struct Case { int byte, cls; } cases[] = {{0, 0}, {1, 1}, {0xFF, 1}, {0xFE, 1}, {2, 2}, {0xFD, 2},
                                              {7, 3}, {8, 4}, {0xF8, 3}, {63, 6}, {0xC0, 6},
                                              {64, 7}, {0xBF, 7}, {0x80, 7}, {0x7F, 7}};
    for (const Case& c : cases) EXPECT_EQ(packClassTable[c.byte], c.cls) << "byte " << c.byte;
}

TEST(PackEncode, WorkedStreams)
{
    // 65,536 zero bytes: 2,048 headers of class 0 and 32 bytes, then the empty byte that holds
    // the next free bit.
    const std::vector<uint8_t> zeros(kBlock, 0);
    const std::vector<uint8_t> stream = Encode(zeros);
    ASSERT_EQ(stream.size(), 2049u);
    for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(stream[i], 0x1F) << i;
    EXPECT_EQ(stream[2048], 0);

    struct Case {
        const char* what;
        std::vector<uint8_t> raw;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"one byte of 5: class 3, a 4-bit field", {5}, {0x60, 0x05}},
        {"one zero byte", {0}, {0x00, 0x00}},
        {"-1 and 1: class 1, fields 3 and 1", {0xFF, 0x01}, {0x21, 0x07}},
        {"a byte of class 7 is its own field", {0x80}, {0xE0, 0x80, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.raw), c.stream) << c.what;
}

TEST(PackEncode, RunsEndAt32AndWhereWideningOrWasteWouldCostMore)
{
    auto bytes = [](std::initializer_list<std::pair<int, int>> parts) {   // (value, repeat)
        std::vector<uint8_t> v;
        for (auto [value, n] : parts) v.insert(v.end(), size_t(n), uint8_t(value));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> raw;
        std::vector<PackRun> runs;
    } cases[] = {
        {"33 zeros: a run of 32 ends though the next byte has its class", bytes({{0, 33}}), {{0, 32}, {0, 1}}},
        {"33 ones", bytes({{1, 33}}), {{1, 32}, {1, 1}}},
        {"one byte at the end is a run of one", bytes({{3, 5}, {0x70, 1}}), {{2, 5}, {7, 1}}},
        {"a wider byte after one byte widens the run", bytes({{1, 1}, {0x40, 1}, {0x41, 3}}), {{7, 5}}},
        {"a wider byte after nine bytes ends the run", bytes({{1, 9}, {0x40, 3}}), {{1, 9}, {7, 3}}},
        {"a byte two classes up after four bytes widens", bytes({{1, 4}, {7, 1}}), {{3, 5}}},
        {"a byte two classes up after five bytes ends it", bytes({{1, 5}, {7, 1}}), {{1, 5}, {3, 1}}},
        {"narrow bytes join a wide run until the waste passes 10", bytes({{0x40, 1}, {0, 5}}), {{7, 2}, {0, 4}}},
        {"bytes fewer than 3 classes down join on", bytes({{0x40, 1}, {0x20, 12}}), {{7, 13}}},
        {"bytes 3 classes down leave once the waste passes 10", bytes({{0x40, 1}, {8, 12}}), {{7, 4}, {4, 9}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = Encode(c.raw);
        EXPECT_EQ(RunsOf(stream, c.raw.size()), c.runs) << c.what;
        std::vector<uint8_t> back;
        EXPECT_EQ(Decode(stream, int32_t(c.raw.size()), &back), 1) << c.what;
        EXPECT_EQ(back, c.raw) << c.what;
    }
}

// Blocks of many kinds: differenced photo tiles, noise of several spreads, spikes on zeros, and
// the pattern that makes the shortest runs.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Blocks()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
    for (const auto& shape : tiletest::TileShapes()) {
        std::string message;
        std::vector<uint8_t> tile = tiletest::PhotoTile(shape, 17, 5, &message);
        if (tile.empty()) {
            ADD_FAILURE() << message;
            continue;
        }
        int16_t filter = 3;
        TileFilterChoose(tile.data(), shape.rowBytes, shape.type, kBlock, nullptr, &filter);
        blocks.emplace_back(std::string("photo ") + shape.name, tile);
    }
    for (int spread : {1, 3, 9, 40, 256}) {
        tiletest::Random r{uint32_t(spread)};
        std::vector<uint8_t> v(kBlock);
        for (auto& b : v) b = uint8_t(r.Below(2 * spread + 1) - spread);
        blocks.emplace_back("noise of spread " + std::to_string(spread), v);
    }
    {
        tiletest::Random r(77);
        std::vector<uint8_t> v(kBlock, 0);
        for (int i = 0; i < 3000; ++i) v[size_t(r.Below(kBlock))] = r.Byte();
        blocks.emplace_back("spikes on zeros", v);
    }
    {
        std::vector<uint8_t> v(kBlock);
        for (size_t i = 0; i < v.size(); ++i) v[i] = (i / 2) % 2 ? 0x80 : 0;   // pairs of 7 and 0
        blocks.emplace_back("alternating widest and narrowest pairs", v);
    }
    return blocks;
}

TEST(PackCodec, RoundTripsEveryKindOfBlockAndEveryShortLength)
{
    for (const auto& [what, raw] : Blocks()) {
        const std::vector<uint8_t> stream = Encode(raw);
        std::vector<uint8_t> back;
        ASSERT_EQ(Decode(stream, int32_t(raw.size()), &back), 1) << what;
        EXPECT_EQ(back, raw) << what;
    }
    // Every length up to 100 bytes, so that runs and fields end at every bit of a byte.
    const std::vector<uint8_t> noise = tiletest::RandomBytes(100, 5);
    for (size_t n = 0; n <= noise.size(); ++n) {
        std::vector<uint8_t> raw(noise.begin(), noise.begin() + long(n));
        for (auto& b : raw) b = uint8_t(int8_t(b) / 16);   // small values, mixed classes
        const std::vector<uint8_t> stream = Encode(raw);
        std::vector<uint8_t> back;
        ASSERT_EQ(Decode(stream, int32_t(n), &back), 1) << n;
        EXPECT_EQ(back, raw) << n;
    }
}

TEST(PackDecode, RefusesStreamsThatEndEarlyOrPassTheBlock)
{
    // A run that would pass the end of the block: 32 zero bytes into a block of 10.
    const std::vector<uint8_t> thirtyTwoZeros = {0x1F, 0x00};
    std::vector<uint8_t> back;
    EXPECT_EQ(Decode(thirtyTwoZeros, 10, &back), 0);
    // 33 wide bytes (runs of 32 and 1) into a block of 20.
    const std::vector<uint8_t> wide(33, 0x80);
    EXPECT_EQ(Decode(Encode(wide), 20, &back), 0);
    // Every shortened stream either fails or, if the bytes cut were padding only, gives the block.
    for (const auto& [what, block] : Blocks()) {
        const std::vector<uint8_t> full = Encode(block);
        for (size_t cut : {size_t(0), size_t(1), full.size() / 2, full.size() - 2, full.size() - 1}) {
            std::vector<uint8_t> part(full.begin(), full.begin() + long(cut));
            const int ok = Decode(part, kBlock, &back);
            if (ok) {
                EXPECT_EQ(back, block) << what << " cut to " << cut;
            }
            if (cut + 1 < full.size()) {
                EXPECT_EQ(ok, 0) << what << " cut to " << cut;
            }
        }
    }
    // An empty block needs no stream.
    EXPECT_EQ(Decode({}, 0, &back), 1);
}

TEST(PackDecode, DamagedStreamsStayInsideTheBlock)
{
    tiletest::Random r(2024);
    std::vector<uint8_t> back;
    int decoded = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> stream = tiletest::RandomBytes(size_t(r.Below(5000)), uint32_t(trial));
        const int32_t length = r.Below(3) == 0 ? kBlock : r.Below(2000);
        decoded += Decode(stream, length, &back);
    }
    // Random bytes decode to some block now and then; the guards above are what is checked.
    EXPECT_LT(decoded, 300);
}

TEST(PackEncode, BoundHoldsForTheLongestStreams)
{
    // Wide and zero bytes in turn make short runs of class 7: about 10 bits a byte.
    std::vector<uint8_t> raw(kBlock);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = i % 2 ? 0 : 0x80;
    const std::vector<uint8_t> stream = Encode(raw);
    EXPECT_GT(int32_t(stream.size()), kBlock);
    EXPECT_LE(int32_t(stream.size()), PackEncodeBound(kBlock));
    EXPECT_LE(PackEncodeBound(kBlock) + TILE_CODEC_SLACK, TileWorkBufferBytes(kBlock));
}

}  // namespace
