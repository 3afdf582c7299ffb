// The swap store: the class each tile is written into, the slot header, reading back, solid
// tiles, and what failed writes and short reads leave behind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "cache_support.h"
#include "engine.h"
#include "image.h"
#include "qheap.h"
#include "swapstore.h"

using namespace tiletest;

namespace {

// Bytes in one tile block, the size of every block made and compared.
constexpr int B = kTileBlockBytes;

// Blocks of a type with a given amount of detail: `noise` random bits under a ramp, or a block
// of one colour, or pure noise.
std::vector<uint8_t> Block(int type, int rowBytes, int noiseBits, uint32_t seed)
{
    // Each byte starts from the ramp x/5 + y/3. A noiseBits value of 1–7 adds that many random low
    // bits, 8 or more replaces the byte with a random one, and a negative value repeats one pixel
    // whose channel c holds c × 50, with the channel count taken from `type`. Bytes past the last
    // whole row stay 0.
    std::vector<uint8_t> b(B, 0);
    std::mt19937 rng(seed);
    const int rows = B / rowBytes;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < rowBytes; ++x) {
            uint8_t v = static_cast<uint8_t>(x / 5 + y / 3);
            if (noiseBits >= 8)
                v = static_cast<uint8_t>(rng());
            else if (noiseBits > 0)
                v = static_cast<uint8_t>(v + (rng() & ((1u << noiseBits) - 1)));
            else if (noiseBits < 0)
                v = static_cast<uint8_t>(x % (type == IMAGE_CMYK ? 4 : type == IMAGE_RGB ? 3 : 1) * 50);
            b[y * rowBytes + x] = v;
        }
    return b;
}

// What the store should do with a block: code it as it does and find the class.
struct Expected {
    int codec, filter, sizeClass;
    uint32_t length;
};

// Takes the block by value because choosing a filter may rewrite the bytes it is given. Without
// compression every tile is raw: class 0, length B. A solid block gives class −1 and length 0;
// other blocks are coded, and their length picks the class.
Expected Expect(std::vector<uint8_t> block, int type, int rowBytes, int compress)
{
    if (!compress) return {TILE_CODEC_RAW, 0, 0, static_cast<uint32_t>(B)};
    // One work buffer, sized by TileWorkBufferBytes for a whole block, is kept across calls.
    static std::vector<uint8_t> work(static_cast<size_t>(TileWorkBufferBytes(B)));
    int16_t filter = TILE_FILTER_ROWS;
    // The filter starts as row filtering. TileFilterChoose may change it and returns the codec,
    // which can be raw, solid or a coded one.
    int codec = TileFilterChoose(block.data(), rowBytes, type, B, work.data(), &filter);
    if (codec == TILE_CODEC_SOLID) return {codec, filter, -1, 0};
    uint32_t length = B;
    if (codec != TILE_CODEC_RAW) {
        LzwContext* lzw = LzwContextNew();
        length = static_cast<uint32_t>(TileEncode(lzw, work.data(), block.data(), B, codec));
        LzwContextFree(lzw);
    }
    // Scanning down from the last class, the first whose slot size is greater than the coded
    // length plus its 4-byte header wins. If none qualifies, n stays 0 and the tile is stored raw
    // with filter 0.
    int n = 0;
    for (int k = kSlotClasses - 1; k >= 1; --k)
        if (TileSwapStore::kClassSlotSizes[k] > length + 4) {
            n = k;
            break;
        }
    if (n == 0) return {TILE_CODEC_RAW, 0, 0, static_cast<uint32_t>(B)};
    return {codec, filter, n, length};
}

class SwapStoreTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        // Each test gets a fresh store, with compression set by the suite's parameter, that must
        // report itself ready.
        store.reset(NewSwapStore(GetParam(), 4));
        ASSERT_TRUE(store->Ready());
    }
    void TearDown() override
    {
        // Write failures are turned off before the store is destroyed, so its teardown runs
        // normally.
        FailSwapWritesAfter(-1);
        store.reset();
        EngineTerm();
    }
    std::unique_ptr<TileSwapStore> store;
};

TEST_P(SwapStoreTest, EachTileGoesToTheSmallestClassThatHoldsItAndReadsBack)
{
    struct Case {
        const char* what;
        int type, rowBytes, noise;
    } cases[] = {
        {"a smooth grey ramp", IMAGE_GREY, 256, 0},
        {"a grey ramp with one bit of noise", IMAGE_GREY, 256, 1},
        {"two bits", IMAGE_GREY, 256, 2},
        {"three bits", IMAGE_GREY, 256, 3},
        {"four bits", IMAGE_GREY, 256, 4},
        {"five bits", IMAGE_GREY, 256, 5},
        {"six bits", IMAGE_GREY, 256, 6},
        {"noise", IMAGE_GREY, 256, 8},
        {"an RGB ramp with noise", IMAGE_RGB, 432, 2},
        {"a CMYK ramp", IMAGE_CMYK, 512, 1},
        {"an L*a*b* ramp", IMAGE_LAB, 432, 3},
        {"one-bit stripes", IMAGE_BITS, 96, 0},
        {"one-bit noise", IMAGE_BITS, 96, 8},
        {"palette ramp", IMAGE_PALETTE, 256, 0},
    };
    std::set<int> classesSeen;
    // Adds up the expected stored bytes: the coded length plus the 4-byte header for a packed
    // class, or B for a raw tile.
    uint64_t stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> block = Block(c.type, c.rowBytes, c.noise, 7);
        const Expected want = Expect(block, c.type, c.rowBytes, GetParam());
        // Writes go through a copy because a packed write may change the bytes it is given. The
        // raw case below checks that the block is restored.
        std::vector<uint8_t> data = block;
        // Starting at −1 shows that WriteTile really sets `solid` to 0.
        int solid = -1;
        StoreSlot* slot = store->WriteTile(nullptr, data.data(), c.rowBytes, c.type, &solid);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(solid, 0);
        EXPECT_EQ(slot->sizeClass, want.sizeClass);
        EXPECT_EQ(slot->length, want.length);
        classesSeen.insert(slot->sizeClass);
        stored += want.length + (want.sizeClass ? 4 : 0);
        if (want.sizeClass == 0) {
            EXPECT_EQ(data, block) << "a raw tile is written as it is, its block restored";
        }
        // The slot as it lies in its container: header and coded bytes, or the raw block.
        std::vector<uint8_t> raw = SwapContainerBytes(store.get(), slot->sizeClass, slot->container);
        // A packed slot starts with the codec and then the filter, each as a 16-bit little-endian
        // value, followed by the coded bytes.
        ASSERT_GE(raw.size(), slot->offset + slot->length + (slot->sizeClass ? 4 : 0));
        const uint8_t* at = raw.data() + slot->offset;
        if (slot->sizeClass != 0) {
            EXPECT_EQ(at[0] | at[1] << 8, want.codec);
            EXPECT_EQ(at[2] | at[3] << 8, want.filter);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(at, at + B), block);
        }
        // The 0xEE fill would show any byte the read misses, but only whole rows are compared.
        std::vector<uint8_t> back(B, 0xEE);
        ASSERT_EQ(store->ReadTile(slot, back.data(), c.rowBytes, c.type), 1);
        // The rows come back; the slack after the last whole row is cleared by the filter.
        const size_t rows = static_cast<size_t>(B / c.rowBytes) * c.rowBytes;
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + rows), std::vector<uint8_t>(block.begin(), block.begin() + rows));
    }
    // The traffic counts every tile and every byte it took, each way.
    const uint64_t n = sizeof cases / sizeof cases[0];
    EXPECT_EQ(store->traffic.tilesWritten, n);
    EXPECT_EQ(store->traffic.tilesRead, n);
    EXPECT_EQ(store->traffic.bytesWritten, stored);
    EXPECT_EQ(store->traffic.bytesRead, stored);
    if (GetParam())
        EXPECT_GE(classesSeen.size(), 6u) << "the cases spread over the classes";
    else
        EXPECT_EQ(classesSeen, std::set<int>{0}) << "without compression every tile is raw";
}

TEST_P(SwapStoreTest, AOneColourTileWritesNothingAndKeepsTheSlotItWasGiven)
{
    // A negative noise value makes every RGB pixel the same colour (0, 50, 100), a block that is
    // solid once compression is on.
    std::vector<uint8_t> block = Block(IMAGE_RGB, 432, -1, 0);
    int solid = 0;
    // A pure-noise tile gives the slot that the solid tile will then be written over.
    StoreSlot* first = store->WriteTile(nullptr, Block(IMAGE_RGB, 432, 8, 1).data(), 432, IMAGE_RGB, &solid);
    ASSERT_NE(first, nullptr);
    const int slots = store->classes[first->sizeClass].slots.GetCount();
    // The same slot comes back either way. When the tile is solid, nothing is written and the
    // class gains no slot.
    StoreSlot* got = store->WriteTile(first, block.data(), 432, IMAGE_RGB, &solid);
    EXPECT_EQ(got, first);
    if (GetParam()) {
        EXPECT_EQ(solid, 1);
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 3), (std::vector<uint8_t>{0, 50, 100}))
            << "the first pixel still holds the colour";
        EXPECT_EQ(store->classes[first->sizeClass].slots.GetCount(), slots);
    } else {
        EXPECT_EQ(solid, 0) << "without compression nothing is found solid";
    }
}

TEST_P(SwapStoreTest, ATileKeepsItsSlotWhileItKeepsItsClass)
{
    std::vector<uint8_t> a = Block(IMAGE_GREY, 256, 2, 1), b = Block(IMAGE_GREY, 256, 2, 2),
                         busy = Block(IMAGE_GREY, 256, 8, 3);
    int solid;
    StoreSlot* slot = store->WriteTile(nullptr, a.data(), 256, IMAGE_GREY, &solid);
    ASSERT_NE(slot, nullptr);
    // Both blocks have two bits of noise, and the assertion checks that they fall in the same
    // class before the in-place rewrite is tested.
    ASSERT_EQ(Expect(b, IMAGE_GREY, 256, GetParam()).sizeClass, slot->sizeClass);
    EXPECT_EQ(store->WriteTile(slot, b.data(), 256, IMAGE_GREY, &solid), slot) << "rewritten in place";
    std::vector<uint8_t> back(B);
    ASSERT_EQ(store->ReadTile(slot, back.data(), 256, IMAGE_GREY), 1);
    EXPECT_EQ(back, Block(IMAGE_GREY, 256, 2, 2));
    // A busy tile is raw: with compression that is another class, without it the same one.
    StoreSlot* raw = store->WriteTile(slot, busy.data(), 256, IMAGE_GREY, &solid);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->sizeClass, 0);
    if (GetParam()) {
        EXPECT_NE(raw, slot);
        EXPECT_TRUE(slot->flags & SlotFree) << "the old slot went back to its free tree";
    } else {
        EXPECT_EQ(raw, slot);
        EXPECT_FALSE(slot->flags & SlotFree);
    }
    ASSERT_EQ(store->ReadTile(raw, back.data(), 256, IMAGE_GREY), 1);
    EXPECT_EQ(back, Block(IMAGE_GREY, 256, 8, 3));
}

// Failed writes: into a slot made by the write, the tile's own slot, or one taken from the
// free tree.  Each leaves the block exactly as it was; a made slot is undone, a slot the tile
// had or reused goes back to the free tree without an owner; nothing else is disturbed.
TEST_P(SwapStoreTest, AFailedWriteLeavesTheBlockAndUndoesItsSlot)
{
    // Each combination of slot origin, packed or raw block, and failure point runs on a fresh
    // store.
    enum Origin { Made, Own, Reused };
    const long long failAfter[] = {0, 2, 4, 1000};
    const struct {
        const char* what;
        int noise;
    } blocks[] = {{"packed", 2}, {"raw", 8}};
    for (Origin origin : {Made, Own, Reused})
        for (const auto& kind : blocks)
            for (long long n : failAfter) {
                SCOPED_TRACE(testing::Message() << "origin " << origin << ", " << kind.what << ", fail after " << n);
                // A fresh store per combination keeps the counts and the free tree from earlier
                // runs out of the checks.
                store.reset(NewSwapStore(GetParam(), 4));
                const std::vector<uint8_t> block = Block(IMAGE_GREY, 256, kind.noise, 11);
                const int cls = Expect(block, IMAGE_GREY, 256, GetParam()).sizeClass;
                int solid;
                // A neighbour in the same class whose bytes must not change.
                const std::vector<uint8_t> neighbourBlock = Block(IMAGE_GREY, 256, kind.noise, 12);
                std::vector<uint8_t> nb = neighbourBlock;   // differenced by its write
                StoreSlot* neighbour = store->WriteTile(nullptr, nb.data(), 256, IMAGE_GREY, &solid);
                // The neighbour must share the tile's class, so a failed write cannot be blamed on
                // a different container.
                ASSERT_EQ(neighbour->sizeClass, cls);
                StoreSlot* given = nullptr;
                if (origin != Made) {
                    std::vector<uint8_t> old = Block(IMAGE_GREY, 256, kind.noise, 13);
                    given = store->WriteTile(nullptr, old.data(), 256, IMAGE_GREY, &solid);
                    ASSERT_EQ(given->sizeClass, cls);
                    // The slot's own address is set as its owner, so the test can see it cleared
                    // when the slot is freed.
                    given->owner = reinterpret_cast<TileRecord*>(given);
                    if (origin == Reused) {
                        // For Reused the slot is freed and the write is given none, so the write
                        // should take this slot from the free tree.
                        store->FreeSlot(given);
                        given = nullptr;
                    }
                }
                // The counts from before the write are what a failed write must leave.
                const int slotsBefore = store->classes[cls].slots.GetCount();
                const uint32_t usedBefore = store->classes[cls].bytesUsed;
                std::vector<uint8_t> data = block;
                // Write failure is armed only around the one WriteTile, so the setup and the
                // checks run normally.
                FailSwapWritesAfter(n);
                StoreSlot* got = store->WriteTile(given, data.data(), 256, IMAGE_GREY, &solid);
                FailSwapWritesAfter(-1);
                EXPECT_EQ(got, nullptr);
                EXPECT_EQ(data, block) << "the block as it was before the write";
                EXPECT_EQ(store->classes[cls].bytesUsed, usedBefore);
                EXPECT_EQ(store->classes[cls].slots.GetCount(), slotsBefore);
                if (origin == Made) {
                    EXPECT_EQ(store->classes[cls].freeTree.Root(), nullptr) << "a made slot is dropped, not freed";
                } else {
                    // The slot it wrote into is free and owned by nobody: the next write takes it.
                    StoreSlot* again = store->AllocSlot(cls);
                    ASSERT_NE(again, nullptr);
                    EXPECT_EQ(again->owner, nullptr);
                    EXPECT_EQ(again->container, 0);
                    EXPECT_NE(again, neighbour);
                    EXPECT_EQ(store->classes[cls].slots.GetCount(), slotsBefore);
                }
                std::vector<uint8_t> back(B);
                // The neighbour must still read back its original bytes, not the differenced copy.
                ASSERT_EQ(store->ReadTile(neighbour, back.data(), 256, IMAGE_GREY), 1);
                EXPECT_EQ(back, neighbourBlock);
            }
}

TEST_P(SwapStoreTest, AWriteWithNoSlotToBeHadLeavesTheBlock)
{
    const std::vector<uint8_t> block = Block(IMAGE_RGB, 432, 2, 4);
    std::vector<uint8_t> data = block;
    int solid;
    QHeapFailAfter(0, 1);   // neither a slot record nor a container
    StoreSlot* got = store->WriteTile(nullptr, data.data(), 432, IMAGE_RGB, &solid);
    QHeapFailAfter(-1, 0);
    // With no slot to be had the write gives null and leaves the caller's block unchanged.
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(data, block);
}

TEST_P(SwapStoreTest, AShortReadFails)
{
    const std::vector<uint8_t> block = Block(IMAGE_GREY, 256, 3, 5);
    std::vector<uint8_t> data = block;
    int solid;
    StoreSlot* slot = store->WriteTile(nullptr, data.data(), 256, IMAGE_GREY, &solid);
    ASSERT_NE(slot, nullptr);
    // The container is cut one byte short of the slot's end (header included), then inside the
    // header at offset + 2, then at the slot's start. Each read must fail with 0.
    const uint32_t cuts[] = {slot->offset + slot->length + (slot->sizeClass ? 4u : 0u) - 1, slot->offset + 2,
                             slot->offset};
    for (uint32_t cut : cuts) {
        TruncateSwapContainer(store.get(), slot->sizeClass, slot->container, cut);
        std::vector<uint8_t> back(B);
        EXPECT_EQ(store->ReadTile(slot, back.data(), 256, IMAGE_GREY), 0) << "cut at " << cut;
    }
}

// The suite runs once with compression off (0) and once with it on (1), named "Off" and "On".
INSTANTIATE_TEST_SUITE_P(Compression, SwapStoreTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "On" : "Off"; });

}  // namespace
