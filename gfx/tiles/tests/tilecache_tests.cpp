// The tile cache: records and their states, locks, eviction, solid and generated tiles, copy on
// write, the strip budget, and tiled images as the engine makes and frees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "cache_support.h"
#include "engine.h"
#include "fill.h"
#include "pixel.h"
#include "qheap.h"
#include "strip.h"
#include "tiles.h"

using namespace tiletest;

namespace {

// Every helper below copies or compares exactly B bytes, the whole block behind a locked record.
constexpr int B = kTileBlockBytes;

// The value-initialised spec leaves index and the unused components 0, and source is fixed at 5.
// The eviction test expects source 5 and index 0 on the colour the cache derives.
ColorSpec Colour(int model, uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0)
{
    ColorSpec s{};
    s.model = static_cast<int16_t>(model);
    s.source = 5;
    s.c[0] = a;
    s.c[1] = b;
    s.c[2] = c;
    s.c[3] = d;
    return s;
}

// A block that packs (smooth) or stays raw (busy), different for each seed.
std::vector<uint8_t> Block(uint32_t seed, bool busy = false)
{
    std::vector<uint8_t> b(B);
    std::mt19937 rng(seed);
    // A smooth byte is row plus column plus seed in 256-byte rows; for example, i = 513 gives 2 +
    // 1 + seed. A busy byte is the low byte of a Mersenne Twister draw.
    for (int i = 0; i < B; ++i) b[i] = busy ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i / 256 + i % 256 + seed);
    return b;
}

// One chunk of four blocks, compressed swap.
class CacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // cache points into installed_ and is valid only until TearDown resets it.
        installed_ = std::make_unique<InstalledCache>(1, 1);
        cache = installed_->get();
    }
    void TearDown() override
    {
        // Fillers are released before the checks, so LiveRecords counts only what the test itself
        // left behind.
        for (TileRecord* r : fillers_) cache->ReleaseRecord(r, 1);
        EXPECT_EQ(GuardDepth(cache), 0) << "the guard is still held";
        EXPECT_EQ(cache->LiveRecords(), 0) << "records left behind";
        installed_.reset();
    }

    TileRecord* Grey() { return cache->NewRecord(256, IMAGE_GREY, 1); }

    void Write(TileRecord* r, const std::vector<uint8_t>& pixels)
    {
        // An unshared record is write-locked in place, so the record returned must be the same
        // one. UnlockRecord answers 1 when it released a lock.
        TileRecord* w = cache->LockRecord(r, TILE_LOCK_WRITE);
        ASSERT_EQ(w, r);
        std::memcpy(w->data, pixels.data(), B);
        EXPECT_EQ(cache->UnlockRecord(w), 1);
    }

    std::vector<uint8_t> Read(TileRecord* r)
    {
        TileRecord* got = cache->LockRecord(r, TILE_LOCK_READ);
        EXPECT_EQ(got, r);
        // A failed lock yields an empty vector, so the caller's comparison fails instead of
        // reading through a null pointer.
        if (!got || !got->data) return {};
        std::vector<uint8_t> out(got->data, got->data + B);
        cache->UnlockRecord(got);
        return out;
    }

    // Writes n new records, each taking a block: whatever was unlocked before is pushed out.
    void Churn(int n)
    {
        for (int i = 0; i < n; ++i) {
            TileRecord* f = Grey();
            fillers_.push_back(f);
            // Each filler gets its own seed, 1000 plus the filler count, so no two fillers hold
            // the same pixels. Four of them take every block of the one chunk.
            Write(f, Block(1000 + static_cast<uint32_t>(fillers_.size())));
        }
    }

    bool SwappedOut(const TileRecord* r) const
    {
        // The pixels live only in the swap store: the record has no memory block, and its swap
        // slot is flagged as holding pixels.
        return !r->memorySlot && r->swapSlot && (r->swapSlot->flags & SlotHoldsPixels);
    }

    // Locks and unlocks every resident filler: they become the most recently unlocked tiles.
    void TouchFillers()
    {
        // Only resident fillers are read. Reading a swapped-out one would itself evict something
        // and change the order under test.
        for (TileRecord* f : fillers_)
            if (f->memorySlot) Read(f);
    }

    TileStoreCache* cache = nullptr;
    std::vector<TileRecord*> fillers_;

private:
    std::unique_ptr<InstalledCache> installed_;
};

TEST_F(CacheTest, WriteLockOnASharedRecordCopiesInEveryState)
{
    // The shared record resident, swapped out, solid or still to be generated: the writer gets a
    // dirty copy with the same pixels, the other sharer keeps the old ones.
    static const std::vector<uint8_t> generated = Block(77);
    auto generate = [](uint8_t* pixels, int, int, int*, uintptr_t) {
        std::memcpy(pixels, generated.data(), B);
        return 1;
    };
    enum State { Resident, Swapped, Solid, Pending };
    for (State state : {Resident, Swapped, Solid, Pending}) {
        SCOPED_TRACE(state);
        std::vector<uint8_t> old = Block(5);
        TileRecord* r;
        // Fields run left, top, right, bottom (the generator test below gets left 512 and bottom
        // 768 from {512, 1023, 767, 768}), so this is one 256 x 256 tile.
        GfxRect bounds = {0, 255, 255, 0};
        if (state == Solid) {
            ColorSpec grey = Colour(COLOR_MODEL_GRAY255, 44);
            r = cache->NewSolidRecord(256, IMAGE_GREY, &grey, 1);
            old.assign(B, 44);
        } else if (state == Pending) {
            TileGenerator g = generate;
            r = cache->NewGeneratedRecord(256, IMAGE_GREY, &bounds, reinterpret_cast<uintptr_t>(g), 1);
            old = generated;
        } else {
            r = Grey();
            Write(r, old);
            if (state == Swapped) {
                Churn(4);
                ASSERT_TRUE(SwappedOut(r));
            }
        }
        ASSERT_NE(r, nullptr);
        // shareCount counts the holders beyond the first, so 1 here means two holders. Each of the
        // two releases at the end drops one.
        EXPECT_EQ(cache->ShareRecord(r, 1), r);
        EXPECT_EQ(r->shareCount, 1);

        TileRecord* w = cache->LockRecord(r, TILE_LOCK_WRITE);
        ASSERT_NE(w, nullptr);
        EXPECT_NE(w, r);
        EXPECT_TRUE(w->flags & TileDirty);
        // The writer moved to its own copy, so the old record is back to a single holder.
        EXPECT_EQ(r->shareCount, 0);
        ASSERT_EQ(std::vector<uint8_t>(w->data, w->data + B), old);
        std::memset(w->data, 3, B);
        cache->UnlockRecord(w);
        // Both records are evicted, so the reads that follow come back from the swap store or from
        // the colour.
        Churn(4);   // both pushed out and read back
        EXPECT_EQ(Read(r), old);
        EXPECT_EQ(Read(w), std::vector<uint8_t>(B, 3));
        cache->ReleaseRecord(r, 1);
        cache->ReleaseRecord(w, 1);
    }
}

TEST_F(CacheTest, KeepSolidLockGivesNoDataAndALaterReadExpandsTheColour)
{
    struct Case {
        int type, rowBytes;
        ColorSpec colour;
        std::vector<uint8_t> pixel;   // what a pixel of the expanded block holds
    } cases[] = {
        {IMAGE_GREY, 256, Colour(COLOR_MODEL_GRAY255, 77), {77}},
        {IMAGE_RGB, 432, Colour(COLOR_MODEL_RGB255, 1, 2, 3), {1, 2, 3}},
        {IMAGE_LAB, 432, Colour(COLOR_MODEL_LAB255, 90, 128, 140), {90, 128, 140}},
        {IMAGE_CMYK, 512, Colour(COLOR_MODEL_CMYK255, 9, 8, 7, 6), {9, 8, 7, 6}},
        {IMAGE_BITS, 96, Colour(COLOR_MODEL_BW, 1), {0xFF}},
        {IMAGE_BITS, 96, Colour(COLOR_MODEL_BW, 0), {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TileRecord* r = cache->NewSolidRecord(c.rowBytes, c.type, &c.colour, 1);
        // A keep-solid read lock succeeds without a block: data stays null, and the record keeps
        // its colour and takes no memory slot.
        TileRecord* keep = cache->LockRecord(r, TILE_LOCK_READ_KEEP_SOLID);
        ASSERT_EQ(keep, r);
        EXPECT_EQ(r->data, nullptr);
        EXPECT_TRUE(r->flags & TileSolid);
        EXPECT_EQ(r->memorySlot, nullptr);
        // Still locked: a read lock expands it into a block of the colour.
        ASSERT_EQ(cache->LockRecord(r, TILE_LOCK_READ), r);
        ASSERT_NE(r->data, nullptr);
        EXPECT_FALSE(r->flags & TileSolid);
        EXPECT_EQ(r->lockCount, 2);
        const int n = static_cast<int>(c.pixel.size());
        const int rows = B / c.rowBytes;
        // Sampling every 37th row and every 13th pixel covers the block without checking every
        // byte.
        for (int y = 0; y < rows; y += 37)
            for (int x = 0; x + n <= c.rowBytes; x += n * 13)
                ASSERT_EQ(std::vector<uint8_t>(r->data + y * c.rowBytes + x, r->data + y * c.rowBytes + x + n), c.pixel)
                    << x << "," << y;
        cache->UnlockRecord(r);
        cache->UnlockRecord(r);
        // Two unlocks match the two locks. Only then does the expanded tile go onto the
        // recently-unlocked list.
        EXPECT_TRUE(r->flags & TileInLru) << "an expanded tile is resident once unlocked";
        cache->ReleaseRecord(r, 1);
    }
}

TEST_F(CacheTest, AWriteLockInsideAReadLockMakesTheTileDirty)
{
    TileRecord* r = Grey();
    Write(r, Block(1));
    Churn(4);
    ASSERT_TRUE(SwappedOut(r));
    ASSERT_EQ(cache->LockRecord(r, TILE_LOCK_READ), r);
    EXPECT_FALSE(r->flags & TileDirty) << "read back, the tile equals its swap copy";
    ASSERT_EQ(cache->LockRecord(r, TILE_LOCK_WRITE), r);
    EXPECT_TRUE(r->flags & TileDirty);
    std::memset(r->data, 0x5C, 1000);
    cache->UnlockRecord(r);
    cache->UnlockRecord(r);
    Churn(4);
    ASSERT_TRUE(SwappedOut(r));
    std::vector<uint8_t> want = Block(1);
    std::memset(want.data(), 0x5C, 1000);
    EXPECT_EQ(Read(r), want) << "the change reached the swap store";
    cache->ReleaseRecord(r, 1);
}

TEST_F(CacheTest, EvictingAOneColourTileWritesNothingAndFreesItsSwapSlot)
{
    struct Case {
        int type, rowBytes;
        std::vector<uint8_t> pixel;
        ColorSpec want;
    } cases[] = {
        {IMAGE_GREY, 256, {200}, Colour(COLOR_MODEL_GRAY255, 200)},
        {IMAGE_MASK, 256, {17}, Colour(COLOR_MODEL_GRAY255, 17)},
        {IMAGE_RGB, 432, {10, 20, 30}, Colour(COLOR_MODEL_RGB255, 10, 20, 30)},
        {IMAGE_LAB, 432, {60, 70, 80}, Colour(COLOR_MODEL_LAB255, 60, 70, 80)},
        {IMAGE_CMYK, 512, {1, 2, 3, 4}, Colour(COLOR_MODEL_CMYK255, 1, 2, 3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TileRecord* r = cache->NewRecord(c.rowBytes, c.type, 1);
        // Busy pixels do not pack, so the tile takes a raw swap slot, which the test then watches
        // being freed.
        Write(r, Block(9, true));   // busy: written raw into a swap slot
        Churn(4);
        ASSERT_TRUE(SwappedOut(r));
        StoreSlot* old = r->swapSlot;
        TileRecord* w = cache->LockRecord(r, TILE_LOCK_WRITE);
        ASSERT_EQ(w, r);
        const int n = static_cast<int>(c.pixel.size());
        for (int y = 0; y < B / c.rowBytes; ++y)
            for (int x = 0; x + n <= c.rowBytes; x += n) std::memcpy(w->data + y * c.rowBytes + x, c.pixel.data(), n);
        cache->UnlockRecord(w);
        TouchFillers();           // the tile is the next victim
        FailSwapWritesAfter(0);   // any write now fails the eviction
        // With writes failing from the first byte, this Churn succeeds only if evicting the
        // one-colour tile wrote nothing.
        Churn(1);
        FailSwapWritesAfter(-1);
        EXPECT_TRUE(r->flags & TileSolid);
        EXPECT_EQ(r->memorySlot, nullptr);
        EXPECT_EQ(r->swapSlot, nullptr);
        EXPECT_TRUE(old->flags & SlotFree) << "the old swap slot went back to its free tree";
        // The mask case expects the GRAY255 model, the same as grey.
        EXPECT_EQ(r->color.model, c.want.model);
        EXPECT_EQ(r->color.source, 5);
        EXPECT_EQ(r->color.index, 0);
        EXPECT_EQ(std::vector<uint8_t>(r->color.c, r->color.c + 4), std::vector<uint8_t>(c.want.c, c.want.c + 4));
        cache->ReleaseRecord(r, 1);
    }
}

TEST_F(CacheTest, EvictingACleanTileWritesNothingAndKeepsItsSlot)
{
    TileRecord* r = Grey();
    Write(r, Block(2));
    Churn(4);
    ASSERT_TRUE(SwappedOut(r));
    // The slot is kept to check that evicting the clean copy later reuses it rather than taking a
    // new one.
    StoreSlot* slot = r->swapSlot;
    // Read back, clean, and made the least recently unlocked tile.
    EXPECT_EQ(Read(r), Block(2));
    TouchFillers();
    FailSwapWritesAfter(0);
    TileRecord* n = Grey();
    // New records need a block, and r is the least recently unlocked tile, so it is the victim.
    // Any swap write would have failed this lock.
    ASSERT_EQ(cache->LockRecord(n, TILE_LOCK_WRITE), n) << "the clean victim needed no write";
    FailSwapWritesAfter(-1);
    EXPECT_TRUE(SwappedOut(r));
    EXPECT_EQ(r->swapSlot, slot);
    cache->UnlockRecord(n);
    EXPECT_EQ(Read(r), Block(2));
    cache->ReleaseRecord(n, 1);
    cache->ReleaseRecord(r, 1);
}

TEST_F(CacheTest, WithEveryBlockLockedAFurtherLockFails)
{
    std::vector<TileRecord*> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(Grey());
        ASSERT_EQ(cache->LockRecord(held.back(), TILE_LOCK_WRITE), held.back());
    }
    TileRecord* extra = Grey();
    // All four blocks are write-locked. The fifth lock fails and leaves no lock count and no
    // memory slot behind.
    EXPECT_EQ(cache->LockRecord(extra, TILE_LOCK_READ), nullptr);
    EXPECT_EQ(extra->lockCount, 0);
    EXPECT_EQ(extra->memorySlot, nullptr);
    // A writer of a shared one-colour tile gets no copy either: the copy made for it cannot be
    // expanded, so it is undone and the tile stays shared as it was.
    ColorSpec grey = Colour(COLOR_MODEL_GRAY255, 5);
    TileRecord* shared = cache->NewSolidRecord(256, IMAGE_GREY, &grey, 1);
    cache->ShareRecord(shared, 1);
    const int live = cache->LiveRecords();
    // Locking fails with the share count and the live count unchanged, so the copy made for the
    // writer was freed again.
    EXPECT_EQ(cache->LockRecord(shared, TILE_LOCK_WRITE), nullptr);
    EXPECT_EQ(shared->shareCount, 1);
    EXPECT_EQ(cache->LiveRecords(), live);
    cache->ReleaseRecord(shared, 1);
    // Two releases, one for each holder of the shared record.
    cache->ReleaseRecord(shared, 1);
    cache->UnlockRecord(held[2]);
    EXPECT_EQ(cache->LockRecord(extra, TILE_LOCK_READ), extra) << "an unlocked tile can make room";
    // The unlocked held[2] was the only possible victim, so it gave up its block.
    EXPECT_EQ(held[2]->memorySlot, nullptr);
    cache->UnlockRecord(extra);
    for (int i : {0, 1, 3}) cache->UnlockRecord(held[i]);
    for (TileRecord* r : held) cache->ReleaseRecord(r, 1);
    cache->ReleaseRecord(extra, 1);
    // Unlocking what is not locked is refused and changes nothing.
    TileRecord* r = Grey();
    // An unlock of an unlocked record returns 0.
    EXPECT_EQ(cache->UnlockRecord(r), 0);
    EXPECT_EQ(r->lockCount, 0);
    cache->ReleaseRecord(r, 1);
}

TEST_F(CacheTest, AVictimThatCannotBeWrittenKeepsItsPixelsAndCanBeEvictedOnceWritesWork)
{
    // Four dirty tiles fill the four blocks; with every swap write failing, each lock of a fifth
    // tile fails on a victim, which keeps its block, intact, without a swap slot.
    std::vector<TileRecord*> held;
    for (uint32_t i = 0; i < 4; ++i) {
        held.push_back(Grey());
        // Smooth and busy blocks alternate, so both packed and raw swap writes are exercised while
        // writes fail.
        Write(held.back(), Block(20 + i, i % 2 == 1));
    }
    TileRecord* extra = Grey();
    FailSwapWritesAfter(0);
    // Six attempts show that repeated failures neither use up nor corrupt a victim.
    for (int attempt = 0; attempt < 6; ++attempt)
        EXPECT_EQ(cache->LockRecord(extra, TILE_LOCK_WRITE), nullptr) << "attempt " << attempt;
    for (TileRecord* r : held) {
        EXPECT_NE(r->memorySlot, nullptr);
        EXPECT_EQ(r->swapSlot, nullptr);
        EXPECT_TRUE(r->flags & TileDirty);
    }
    // The disk recovers: the failed victims are evicted like any other tile.
    FailSwapWritesAfter(-1);
    // Writes work again, so a dirty victim is written out and the lock gets its block.
    ASSERT_EQ(cache->LockRecord(extra, TILE_LOCK_WRITE), extra);
    cache->UnlockRecord(extra);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Read(held[i]), Block(20 + i, i % 2 == 1)) << i;
    for (TileRecord* r : held) cache->ReleaseRecord(r, 1);
    cache->ReleaseRecord(extra, 1);
}

// Generators: each writes its tile's corner into the block, or reports a colour, or fails.
int GenerateCorner(uint8_t* pixels, int left, int bottom, int* solid, uintptr_t)
{
    // The whole block is cleared, and then the first two bytes hold the tile's left and bottom in
    // 256-pixel units.
    std::memset(pixels, 0, B);
    pixels[0] = static_cast<uint8_t>(left / 256);
    pixels[1] = static_cast<uint8_t>(bottom / 256);
    *solid = 0;
    return 1;
}

int GenerateColour(uint8_t* pixels, int, int, int* solid, uintptr_t)
{
    ColorSpec c = Colour(COLOR_MODEL_GRAY255, 123);
    // A generator reporting a colour puts the ColorSpec at the start of the block and sets solid
    // to 1.
    std::memcpy(pixels, &c, sizeof c);
    *solid = 1;
    return 1;
}

// A global, because generators take only the caller's data word; the test flips it between
// attempts.
int generatorFails = 1;
int GenerateOrFail(uint8_t* pixels, int, int, int*, uintptr_t)
{
    if (generatorFails) return 0;
    std::memset(pixels, 66, B);
    return 1;
}

TEST_F(CacheTest, GeneratedTilesAreMadeAtTheirFirstLock)
{
    GfxRect bounds = {512, 1023, 767, 768};
    TileRecord* r = cache->NewGeneratedRecord(256, IMAGE_GREY, &bounds, reinterpret_cast<uintptr_t>(&GenerateCorner), 1);
    EXPECT_TRUE(r->flags & TileGeneratePending);
    EXPECT_EQ(r->memorySlot, nullptr) << "nothing is made before the first lock";
    ASSERT_EQ(cache->LockRecord(r, TILE_LOCK_READ), r);
    // The tile's left 512 and bottom 768 give 2 and 3.
    EXPECT_EQ(r->data[0], 2);
    EXPECT_EQ(r->data[1], 3);
    EXPECT_FALSE(r->flags & TileGeneratePending);
    // After a successful generation the generator word is cleared, so the tile is never generated
    // again.
    EXPECT_EQ(r->generatorData, 0u);
    EXPECT_TRUE(r->flags & TileDirty) << "made pixels are not in the swap store yet";
    cache->UnlockRecord(r);
    cache->ReleaseRecord(r, 1);

    // A generator that reports a colour leaves neither memory nor a swap slot.
    r = cache->NewGeneratedRecord(256, IMAGE_GREY, &bounds, reinterpret_cast<uintptr_t>(&GenerateColour), 1);
    ASSERT_EQ(cache->LockRecord(r, TILE_LOCK_READ_KEEP_SOLID), r);
    EXPECT_TRUE(r->flags & TileSolid);
    EXPECT_EQ(r->memorySlot, nullptr);
    EXPECT_EQ(r->swapSlot, nullptr);
    EXPECT_EQ(r->data, nullptr);
    EXPECT_EQ(r->color.c[0], 123);
    cache->UnlockRecord(r);
    EXPECT_FALSE(r->flags & TileInLru) << "solid records are never on the list";
    EXPECT_EQ(Read(r), std::vector<uint8_t>(B, 123));
    cache->ReleaseRecord(r, 1);

    // A generator that fails fails the lock; the record stays pending, keeps its block, and is
    // made at a later lock.
    generatorFails = 1;
    r = cache->NewGeneratedRecord(256, IMAGE_GREY, &bounds, reinterpret_cast<uintptr_t>(&GenerateOrFail), 1);
    EXPECT_EQ(cache->LockRecord(r, TILE_LOCK_READ), nullptr);
    EXPECT_TRUE(r->flags & TileGeneratePending);
    // The failed attempt keeps the block it took, but leaves the record off the list and unlocked.
    // The next lock generates into that block.
    EXPECT_NE(r->memorySlot, nullptr);
    EXPECT_FALSE(r->flags & TileInLru);
    EXPECT_EQ(r->lockCount, 0);
    generatorFails = 0;
    EXPECT_EQ(Read(r), std::vector<uint8_t>(B, 66));
    cache->ReleaseRecord(r, 1);
}

TEST_F(CacheTest, ReleasingASharedRecordOnlyLowersItsShareCount)
{
    TileRecord* r = Grey();
    Write(r, Block(4));
    // Two shares give shareCount 2: three holders in all.
    cache->ShareRecord(r, 1);
    cache->ShareRecord(r, 1);
    const int live = cache->LiveRecords();
    EXPECT_EQ(cache->ReleaseRecord(r, 1), 1);
    EXPECT_EQ(r->shareCount, 1);
    EXPECT_EQ(cache->LiveRecords(), live);
    EXPECT_EQ(Read(r), Block(4));
    cache->ReleaseRecord(r, 1);
    EXPECT_EQ(cache->LiveRecords(), live);
    // The slot pointer is read before the last release, after which r must not be touched.
    StoreSlot* block = r->memorySlot;
    cache->ReleaseRecord(r, 1);
    EXPECT_EQ(cache->LiveRecords(), live - 1);
    EXPECT_TRUE(block->flags & SlotFree) << "the last release frees the block";
}

TEST_F(CacheTest, AFailedReadFailsTheLockAndLeavesTheTileSwappedOut)
{
    TileRecord* r = Grey();
    Write(r, Block(6));
    Churn(4);
    ASSERT_TRUE(SwappedOut(r));
    const StoreSlot* slot = r->swapSlot;
    // The container cut short inside the tile's slot: fewer bytes than the slot holds.
    TruncateSwapContainer(cache->swapStore, slot->sizeClass, slot->container, slot->offset + slot->length / 2);
    // Two attempts show that the first failure left the record in a state a second lock handles
    // the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(cache->LockRecord(r, TILE_LOCK_READ), nullptr) << "attempt " << attempt;
        EXPECT_TRUE(SwappedOut(r)) << "no block is left with pixels that were never read";
        EXPECT_EQ(r->lockCount, 0);
    }
    cache->ReleaseRecord(r, 1);
}

TEST(StripStorage, ZeroBytesGiveNullAndNullIsFreed)
{
    // Zero bytes give no strip, and freeing null still reports success.
    EXPECT_EQ(StripAlloc(0), nullptr);
    EXPECT_EQ(StripFree(nullptr), 1);
    void* strip = StripAlloc(10);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(StripFree(strip), 1);
}

TEST(StripBudget, StripsShrinkTheChunkLimitWhileTheyLive)
{
    // Eight chunks; a grey strip of 1024 x 768 is three chunks' worth, one of 1024 x 257 less than one.
    InstalledCache installed(8, 1, 1u << 31);   // nothing is tiled but what asks for it
    TileStoreCache* cache = installed.get();
    TileMemoryStore* memory = cache->memoryStore;
    GfxImage* a = ImageAlloc(IMAGE_GREY, 1024, 768, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    // One 1024 x 768 grey strip counts three chunks (stripBytes is 3 * kTileChunkBytes below), so
    // the limit drops from 8 to 5.
    EXPECT_EQ(memory->chunkLimit, 5);
    GfxImage* small = ImageAlloc(IMAGE_GREY, 1024, 257, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    EXPECT_EQ(memory->chunkLimit, 4) << "the two strips together pass a fourth unit";
    ImageFree(small);
    EXPECT_EQ(memory->chunkLimit, 5);
    ImageFree(a);
    // With both strips freed, the full limit returns and no strip bytes are counted.
    EXPECT_EQ(memory->chunkLimit, 8);
    EXPECT_EQ(memory->stripBytes, 0u);

    // Chunks in use hold the limit up; freeing the strip gives the budget back, never more.
    TileRecord* held[28];
    for (TileRecord*& r : held) {
        r = cache->NewRecord(256, IMAGE_GREY, 1);
        ASSERT_EQ(cache->LockRecord(r, TILE_LOCK_WRITE), r);
    }
    // 28 write-locked records at four blocks to a chunk fill 7 chunks.
    EXPECT_EQ(memory->classes[0].containerCount, 7);
    a = ImageAlloc(IMAGE_GREY, 1024, 768, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // 8 - 3 would be 5, but the limit does not drop below the 7 chunks in use.
    EXPECT_EQ(memory->chunkLimit, 7);
    ImageFree(a);
    EXPECT_EQ(memory->chunkLimit, 8);
    for (TileRecord* r : held) {
        cache->UnlockRecord(r);
        cache->ReleaseRecord(r, 1);
    }
}

TEST(StripBudget, AStripFromBeforeTheCacheIsNotTakenOffIt)
{
    ASSERT_EQ(EngineInit(), 1);
    // Allocated before any cache is installed, so no cache counts its bytes.
    GfxImage* early = ImageAlloc(IMAGE_GREY, 1024, 768, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(early, nullptr);
    {
        InstalledCache installed(8, 1, 1u << 31);
        TileMemoryStore* memory = installed.get()->memoryStore;
        GfxImage* late = ImageAlloc(IMAGE_GREY, 1024, 768, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        EXPECT_EQ(memory->chunkLimit, 5);
        ImageFree(early);
        early = nullptr;
        // Freeing the early strip leaves the limit unchanged. Only the late strip, counted by this
        // cache, is on stripBytes.
        EXPECT_EQ(memory->chunkLimit, 5) << "only strips this cache counted come off";
        EXPECT_EQ(memory->stripBytes, 3u * kTileChunkBytes);
        ImageFree(late);
        EXPECT_EQ(memory->chunkLimit, 8);
    }
    EngineTerm();
}

// ---- tiled images ----------------------------------------------------------------------------

class TiledImageStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        installed_ = std::make_unique<InstalledCache>(3, 1);
        cache = installed_->get();
        // This is the heap's block count before the test; the end of the first test compares
        // against it.
        blocks_ = QHeapLiveBlocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(cache->LiveRecords(), 0);
        EXPECT_EQ(GuardDepth(cache), 0);
        installed_.reset();
    }
    TileStoreCache* cache = nullptr;
    size_t blocks_ = 0;

private:
    std::unique_ptr<InstalledCache> installed_;
};

TEST_F(TiledImageStorage, ImagesAreCutIntoTilesOfTheirTypesShape)
{
    struct Case {
        const char* name;
        int type, bits, width, height;
        int tileWidth, tileHeight, rowBytes, across, down;
    } cases[] = {
        {"RGB", IMAGE_RGB, 24, 300, 302, 144, 151, 432, 3, 2},
        {"L*a*b*", IMAGE_LAB, 24, 144, 152, 144, 151, 432, 1, 2},
        {"CMYK", IMAGE_CMYK, 32, 129, 1, 128, 128, 512, 2, 1},
        {"grey", IMAGE_GREY, 8, 513, 256, 256, 256, 256, 3, 1},
        {"mask", IMAGE_MASK, 8, 1, 1, 256, 256, 256, 1, 1},
        {"one-bit", IMAGE_BITS, 1, 1537, 683, 768, 682, 96, 3, 2},
        {"4-bit palette", IMAGE_PALETTE, 4, 600, 300, 256, 256, 256, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tiles across is the width rounded up to whole tiles. For example, 300 wide over 144
        // gives 3, with the last tile 12 pixels wide.
        GfxImage* im = NewImage(Layout{c.name, c.type, c.bits}, c.width, c.height);
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(im->storageKind, STORAGE_TILED);
        EXPECT_EQ(im->tileWidth, c.tileWidth);
        EXPECT_EQ(im->tileHeight, c.tileHeight);
        EXPECT_EQ(im->tilesAcross, c.across);
        EXPECT_EQ(im->tilesDown, c.down);
        // A tiled image has no single pixel buffer, so no pixel address is given.
        EXPECT_EQ(ImagePixelAddress(im, 0, 0), nullptr);
        const ImageTile& last = im->tileRows[c.down - 1][c.across - 1];
        // The last tile is clipped to the image's right and top edges and starts at a whole
        // multiple of the tile size.
        EXPECT_EQ(last.bounds.right, c.width - 1);
        EXPECT_EQ(last.bounds.top, c.height - 1);
        EXPECT_EQ(last.bounds.left, (c.across - 1) * c.tileWidth);
        EXPECT_EQ(last.bounds.bottom, (c.down - 1) * c.tileHeight);
        EXPECT_EQ(last.rowBytes, c.rowBytes);
        // Each tile holds exactly one cache record, and ImageFree releases all of them.
        EXPECT_EQ(cache->LiveRecords(), c.across * c.down);
        ImageFree(im);
        EXPECT_EQ(cache->LiveRecords(), 0);
    }
    // Asking for a strip, or a size within the threshold, gives a strip.
    GfxImage* strip = ImageAlloc(IMAGE_GREY, 600, 600, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    EXPECT_EQ(strip->storageKind, STORAGE_STRIP);
    ImageFree(strip);
    // 600 x 600 grey is 360000 bytes, exactly half of 720000, and stays a strip. 600 x 601 is
    // 360600 bytes, which is over half.
    tileThreshold = 2 * 600 * 600;
    strip = ImageAlloc(IMAGE_GREY, 600, 600, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    EXPECT_EQ(strip->storageKind, STORAGE_STRIP);
    ImageFree(strip);
    GfxImage* tiled = ImageAlloc(IMAGE_GREY, 600, 601, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    EXPECT_EQ(tiled->storageKind, STORAGE_TILED) << "one row more passes half the threshold";
    ImageFree(tiled);
    // tileThreshold is a global, so it goes back to 0 before the test ends.
    tileThreshold = 0;
    // The heap's block count is unchanged: tiles never locked never took a block.
    EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "nothing was locked, so the stores hold nothing";
}

TEST_F(TiledImageStorage, ImagesMadeWithoutAColourStartBlackLikeStrips)
{
    // The blocks held another picture before: none of it shows through in a new image, which
    // starts with every byte 0 as a strip does, whatever evictions it takes to read it.
    for (const Layout& l : {kTiledLayouts[0], kTiledLayouts[2], kTiledLayouts[3], kTiledLayouts[5]}) {
        SCOPED_TRACE(l.name);
        GfxImage* old = NewImage(l, 700, 900);
        ASSERT_NE(old, nullptr);
        PaintPicture(old, 31);
        // Reading every pixel forces the painted tiles through blocks and evictions, so the blocks
        // hold old pixels.
        Pixels(old);
        ImageFree(old);
        GfxImage* im = NewImage(l, 700, 900);
        ASSERT_EQ(im->storageKind, STORAGE_TILED);
        GfxImage* strip;
        {
            NoCache none;
            // With no cache installed the same layout comes back as a strip, the reference for a
            // fresh image.
            strip = NewImage(l, 700, 900);
        }
        EXPECT_TRUE(SamePixels(im, strip));
        const std::vector<uint8_t> got = Pixels(im);
        EXPECT_EQ(std::count(got.begin(), got.end(), 0), static_cast<std::ptrdiff_t>(got.size()));
        ImageFree(im);
        // The strip is freed with no cache installed, as it was made, so no cache's strip budget
        // is touched.
        NoCache none;
        ImageFree(strip);
    }
}

TEST_F(TiledImageStorage, FilledImagesAreSolidTilesAndCostNoMemory)
{
    ColorSpec red = Colour(COLOR_MODEL_RGB255, 0, 0, 255);
    GfxImage* im = ImageAlloc(IMAGE_RGB, 1000, 700, 0, 0, STORAGE_ALLOW_TILES, &red, nullptr);
    ASSERT_NE(im, nullptr);
    TileCensus n = CountTiles(im);
    EXPECT_EQ(n.solid, im->tilesAcross * im->tilesDown);
    // Container count 0: solid tiles never took a block.
    EXPECT_EQ(cache->memoryStore->classes[0].containerCount, 0) << "no block was needed";
    ColorSpec grey = Colour(COLOR_MODEL_GRAY255, 128);
    EXPECT_EQ(ImageFillColor(im, &grey), 1);
    // Filling with another colour keeps every tile solid rather than writing pixels.
    EXPECT_EQ(CountTiles(im).solid, im->tilesAcross * im->tilesDown);
    ColorSpec got;
    EXPECT_EQ(GetPixelColor(&got, im, 999, 699), 1);
    EXPECT_EQ(got.c[0], 128);
    // The grey fill reads back as 128 in the first and third components.
    EXPECT_EQ(got.c[2], 128);
    ImageFree(im);

    // Palette images of 4 and 1 bits cannot keep one index a byte: their pixels are written.
    for (int bits : {4, 1}) {
        GfxImage* pal = NewImage(Layout{"palette", IMAGE_PALETTE, bits}, 700, 300);
        ColorSpec white = Colour(COLOR_MODEL_RGB255, 255, 255, 255);
        ASSERT_EQ(ImageFillColor(pal, &white), 1);
        EXPECT_EQ(CountTiles(pal).solid, 0);
        // Every pixel the last index (white in both palettes): every whole byte of the rows all ones.
        std::vector<uint8_t> px = Pixels(pal);
        // Only whole bytes are checked: 700 * 4 / 8 = 350 per row at 4 bits and 700 * 1 / 8 = 87
        // at 1 bit. Only rows 0 and 299 are checked.
        const size_t row = px.size() / 300, used = 700 * bits / 8;
        for (size_t y = 0; y < 300; y += 299)
            for (size_t i = 0; i < used; ++i) ASSERT_EQ(px[y * row + i], 0xFF) << bits << " bits, row " << y;
        ImageFree(pal);
    }
}

int GenerateImageCorner(uint8_t* pixels, int left, int bottom, int* solid, uintptr_t data)
{
    EXPECT_EQ(data, reinterpret_cast<uintptr_t>(&GenerateImageCorner)) << "the generator gets itself back";
    // The bottom-left tile reports a solid 250; the others fill with a pattern from their corner
    // and byte index.
    if (left == 0 && bottom == 0) {
        ColorSpec c = Colour(COLOR_MODEL_GRAY255, 250);
        std::memcpy(pixels, &c, sizeof c);
        *solid = 1;
        return 1;
    }
    for (int i = 0; i < B; ++i) pixels[i] = static_cast<uint8_t>(left / 256 * 16 + bottom / 256 + i % 7);
    return 1;
}

TEST_F(TiledImageStorage, GeneratedImagesMakeEachTileWhenItIsFirstUsed)
{
    GfxImage* im = ImageAlloc(IMAGE_GREY, 600, 520, 0, 0, STORAGE_ALLOW_TILES, nullptr, &GenerateImageCorner);
    ASSERT_NE(im, nullptr);
    // No tile has been generated yet, so no container exists.
    EXPECT_EQ(cache->memoryStore->classes[0].containerCount, 0);
    for (int y : {0, 300, 519})
        for (int x : {0, 255, 256, 599}) {
            // Byte index within a tile is x % 256 + (y % 256) * 256. For x = 599, y = 300 the tile
            // gives 2 * 16 + 1 = 33, and (87 + 44 * 256) % 7 = 4, so the pixel is 37.
            const int want = (x < 256 && y < 256) ? 250 : (x / 256) * 16 + y / 256 + (x % 256 + (y % 256) * 256) % 7;
            EXPECT_EQ(GetPixelByte(im, x, y), want) << x << "," << y;
        }
    // Of the tiles read, only the bottom-left one stayed solid.
    EXPECT_EQ(CountTiles(im).solid, 1);
    ImageFree(im);
    // Without the cache an image cannot be generated.
    NoCache none;
    // With no cache installed, allocation with a generator returns null.
    EXPECT_EQ(ImageAlloc(IMAGE_GREY, 600, 520, 0, 0, STORAGE_ALLOW_TILES, nullptr, &GenerateImageCorner), nullptr);
}

TEST_F(TiledImageStorage, DuplicatesShareTilesUntilOneOfThemIsWritten)
{
    const Layout rgb = {"RGB", IMAGE_RGB, 24};
    GfxImage* im = NewImage(rgb, 500, 400);
    PaintPicture(im, 11);
    std::vector<uint8_t> before = Pixels(im);
    const int tiles = im->tilesAcross * im->tilesDown;
    const int live = cache->LiveRecords();
    GfxImage* dup = ImageDuplicate(im);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->storageKind, STORAGE_TILED);
    EXPECT_NE(dup->tileRows, im->tileRows);
    EXPECT_EQ(cache->LiveRecords(), live) << "no record is copied";
    for (int r = 0; r < im->tilesDown; ++r)
        for (int c = 0; c < im->tilesAcross; ++c) {
            EXPECT_EQ(dup->tileRows[r][c].cacheRecord, im->tileRows[r][c].cacheRecord);
            // shareCount 1 means the original and the duplicate both hold the record.
            EXPECT_EQ(static_cast<TileRecord*>(im->tileRows[r][c].cacheRecord)->shareCount, 1);
        }
    EXPECT_TRUE(SamePixels(dup, im));
    // A fill of one tile's corner copies that tile alone.
    ColorSpec blue = Colour(COLOR_MODEL_RGB255, 255, 0, 0);
    // The 10 x 10 fill touches only tile (0, 0), so only that tile gets its own record: one record
    // more.
    ASSERT_EQ(FillRect(nullptr, dup, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr, &blue, 0), 1);
    EXPECT_EQ(cache->LiveRecords(), live + 1);
    EXPECT_NE(dup->tileRows[0][0].cacheRecord, im->tileRows[0][0].cacheRecord);
    EXPECT_EQ(Pixels(im), before) << "the original keeps its pixels";
    EXPECT_FALSE(SamePixels(dup, im));
    ImageFree(im);
    // Freeing the original dropped one holder from each shared record; the duplicate now holds
    // every tile alone.
    EXPECT_EQ(cache->LiveRecords(), tiles) << "the duplicate holds every tile now";
    ImageFree(dup);
}

TEST_F(TiledImageStorage, AReadLockThenAWriteLockOnASharedTileMovesBothLocksToTheCopy)
{
    GfxImage* im = NewImage(Layout{"grey", IMAGE_GREY, 8}, 300, 300);
    PaintPicture(im, 3);
    GfxImage* dup = ImageDuplicate(im);
    std::vector<uint8_t> before = Pixels(im);
    ImageTile* t = &dup->tileRows[0][0];
    auto* shared = static_cast<TileRecord*>(t->cacheRecord);
    ASSERT_EQ(TileLockRead(t), 1);
    EXPECT_EQ(t->lockCount, 1);
    ASSERT_EQ(TileLockWrite(t), 1);
    // A negative count marks a write lock, here two deep, counting the read lock taken first.
    EXPECT_EQ(t->lockCount, -2);
    auto* own = static_cast<TileRecord*>(t->cacheRecord);
    EXPECT_NE(own, shared);
    // Both locks now sit on the copy, and the shared record has none.
    EXPECT_EQ(own->lockCount, 2);
    EXPECT_EQ(shared->lockCount, 0) << "the read lock moved with the tile";
    std::memset(t->data, 0, 256);
    EXPECT_EQ(TileUnlock(t), 1);
    EXPECT_EQ(TileUnlock(t), 1);
    // A third unlock finds nothing to release, returns 0 and leaves data null.
    EXPECT_EQ(TileUnlock(t), 0) << "nothing is left to unlock";
    EXPECT_EQ(t->data, nullptr);
    EXPECT_EQ(own->lockCount, 0);
    EXPECT_EQ(Pixels(im), before);
    EXPECT_EQ(GetPixelByte(dup, 5, 0), 0);
    ImageFree(dup);
    ImageFree(im);
}

TEST_F(TiledImageStorage, TheCacheStaysWhileATiledImageLives)
{
    GfxImage* im = NewImage(Layout{"grey", IMAGE_GREY, 8}, 300, 300);
    // The cache cannot be removed while a tiled image holds its records.
    EXPECT_EQ(TileCacheRemove(), 0);
    EXPECT_EQ(tileCache, cache);
    TileStoreCache* other = NewCache(1, 0);
    // Installing a second cache fails while one is installed, and the first stays in place.
    EXPECT_EQ(TileCacheInstall(other, 0), 0) << "one cache at a time";
    DeleteCache(other);
    EXPECT_EQ(tileCache, cache);
    ImageFree(im);
}

// ---- many tiles at random ---------------------------------------------------------------------

class RandomTiles : public ::testing::TestWithParam<int> {};

// Tiles as the engine holds them (ImageTile records that point at cache records), copied,
// written, read, filled with one colour, locked across other work and released at random in a
// cache of four blocks, with short spells in which swap writes fail part way.  Each tile keeps the
// pixels last written through it whatever happened to the tiles it shares records with; while
// writes fail a lock may fail but loses nothing, and once they work every lock succeeds.
TEST_P(RandomTiles, EveryTileKeepsWhatWasLastWrittenThroughIt)
{
    // One chunk of four blocks. The parameter switches swap compression off or on.
    InstalledCache installed(1, GetParam());
    TileStoreCache* cache = installed.get();
    struct Held {
        ImageTile tile;
        std::vector<uint8_t> want;
    };
    std::vector<std::unique_ptr<Held>> tiles;
    // Tiles in locked are never locked again or released, which is why the fill and release steps
    // skip tiles with a nonzero lock count.
    std::vector<Held*> locked;   // read locks kept across other work (two at most)
    std::mt19937 rng(1234u + static_cast<uint32_t>(GetParam()));
    auto pick = [&]() -> Held* { return tiles[rng() % tiles.size()].get(); };
    // New pixels: one colour, smooth or busy.
    auto pixels = [&](uint32_t seed) {
        switch (rng() % 3) {
        case 0: return std::vector<uint8_t>(B, static_cast<uint8_t>(seed));
        case 1: return Block(seed);
        default: return Block(seed, true);
        }
    };
    bool failing = false;
    int lockFailures = 0, sharedWrites = 0;
    // Outside a failing spell a lock must succeed. Every failure is counted so the end can show
    // that the spells did make some locks fail.
    auto locks = [&](int ok, const char* what, int step) {
        if (!failing) {
            EXPECT_TRUE(ok) << what << " at step " << step;
        }
        if (!ok) ++lockFailures;
        return ok != 0;
    };
    for (int step = 0; step < 2500; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        if (failing && rng() % 6 == 0) {
            failing = false;   // the disk recovers
            FailSwapWritesAfter(-1);
        }
        // While fewer than three tiles exist, op is 0 and a new tile is made. At 14 tiles a new or
        // copy step falls through to a write.
        const uint32_t op = tiles.size() < 3 ? 0 : rng() % 100;
        if (op < 8 && tiles.size() < 14) {
            // A new tile, empty and written, or one colour.
            auto h = std::make_unique<Held>();
            h->tile.bounds = {0, 255, 255, 0};
            h->tile.rowBytes = 256;
            h->tile.type = IMAGE_GREY;
            if (rng() % 2) {
                const uint8_t v = static_cast<uint8_t>(rng());
                ColorSpec grey = Colour(COLOR_MODEL_GRAY255, v);
                h->tile.cacheRecord = cache->NewSolidRecord(256, IMAGE_GREY, &grey, 1);
                h->want.assign(B, v);
            } else {
                h->tile.cacheRecord = cache->NewRecord(256, IMAGE_GREY, 1);
                if (!locks(TileLockWrite(&h->tile), "a new tile's write lock", step)) {
                    // A new record whose first write lock failed is released at once, so no record
                    // is left without a tile.
                    cache->ReleaseRecord(static_cast<TileRecord*>(h->tile.cacheRecord), 1);
                    continue;
                }
                h->want = pixels(static_cast<uint32_t>(step));
                std::memcpy(h->tile.data, h->want.data(), B);
                EXPECT_EQ(TileUnlock(&h->tile), 1);
            }
            ASSERT_NE(h->tile.cacheRecord, nullptr);
            tiles.push_back(std::move(h));
        } else if (op < 20 && tiles.size() < 14) {
            // A copy sharing the record of another tile.
            Held* from = pick();
            auto h = std::make_unique<Held>();
            // The copy takes the tile's shape but none of its locks or data pointer, and becomes a
            // further holder of the same record.
            h->tile = from->tile;
            h->tile.lockCount = 0;
            h->tile.data = nullptr;
            h->tile.cacheRecord = cache->ShareRecord(static_cast<TileRecord*>(from->tile.cacheRecord), 1);
            h->want = from->want;
            tiles.push_back(std::move(h));
        } else if (op < 45) {
            // Written through one tile, sometimes inside a read lock it already holds.
            Held* h = pick();
            // Writes made while the record still has other holders are counted; the end requires
            // more than 20 of them.
            sharedWrites += static_cast<TileRecord*>(h->tile.cacheRecord)->shareCount > 0;
            const bool inside = rng() % 4 == 0;
            // If the outer read lock fails, the write is skipped, so nothing needs unlocking.
            if (inside && !locks(TileLockRead(&h->tile), "a read lock", step)) continue;
            if (locks(TileLockWrite(&h->tile), "a write lock", step)) {
                // Before the write, the block must show what this tile last wrote, even if the
                // lock just made a copy.
                EXPECT_EQ(std::vector<uint8_t>(h->tile.data, h->tile.data + B), h->want) << "before the write";
                h->want = pixels(static_cast<uint32_t>(step) * 7u);
                std::memcpy(h->tile.data, h->want.data(), B);
                EXPECT_EQ(TileUnlock(&h->tile), 1);
            }
            if (inside) {
                EXPECT_EQ(TileUnlock(&h->tile), 1);
            }
        } else if (op < 75) {
            // Read, one colour kept unexpanded now and then.
            Held* h = pick();
            const bool keepSolid = rng() % 3 == 0;
            if (!locks(keepSolid ? TileLockReadKeepSolid(&h->tile) : TileLockRead(&h->tile), "a read lock", step))
                continue;
            // A colour is returned only when the keep-solid lock left the tile unexpanded.
            // Otherwise data holds the pixels.
            if (const ColorSpec* c = keepSolid ? TileSolidColor(&h->tile) : nullptr) {
                EXPECT_EQ(std::vector<uint8_t>(B, c->c[0]), h->want);
            } else {
                EXPECT_EQ(std::vector<uint8_t>(h->tile.data, h->tile.data + B), h->want);
            }
            EXPECT_EQ(TileUnlock(&h->tile), 1);
        } else if (op < 80) {
            // A read lock held across what follows, or one let go.
            if (locked.size() < 2 && rng() % 2) {
                Held* h = pick();
                if (h->tile.lockCount == 0 && locks(TileLockRead(&h->tile), "a held read lock", step))
                    locked.push_back(h);
            } else if (!locked.empty()) {
                EXPECT_EQ(TileUnlock(&locked.back()->tile), 1);
                locked.pop_back();
            }
        } else if (op < 85) {
            // Filled with one colour.
            Held* h = pick();
            if (h->tile.lockCount != 0) continue;
            const uint8_t v = static_cast<uint8_t>(rng());
            ColorSpec grey = Colour(COLOR_MODEL_GRAY255, v);
            // Setting a colour does not depend on swap writes, so it must succeed even during a
            // failing spell.
            ASSERT_EQ(TileSetSolid(&h->tile, &grey), 1);
            h->want.assign(B, v);
        } else if (op < 95) {
            // A tile let go.
            const size_t i = rng() % tiles.size();
            if (tiles[i]->tile.lockCount != 0) continue;
            EXPECT_EQ(cache->ReleaseRecord(static_cast<TileRecord*>(tiles[i]->tile.cacheRecord), 1), 1);
            tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (!failing) {
            // The disk fills up part way through some write to come.
            failing = true;
            // Writes start failing after a random 0 .. 39999 bytes.
            FailSwapWritesAfter(static_cast<long long>(rng() % 40000));
        }
    }
    // With writes working, the held read locks are let go, and every tile must lock and read back
    // what was last written through it.
    FailSwapWritesAfter(-1);
    for (Held* h : locked) {
        EXPECT_EQ(TileUnlock(&h->tile), 1);
    }
    for (auto& h : tiles) {
        ASSERT_EQ(TileLockRead(&h->tile), 1);
        EXPECT_EQ(std::vector<uint8_t>(h->tile.data, h->tile.data + B), h->want);
        TileUnlock(&h->tile);
        cache->ReleaseRecord(static_cast<TileRecord*>(h->tile.cacheRecord), 1);
    }
    EXPECT_GT(lockFailures, 0) << "the failing spells made locks fail";
    EXPECT_GT(sharedWrites, 20) << "writes into shared records";
    EXPECT_EQ(cache->LiveRecords(), 0);
}

// Instance names come out as On and Off instead of the parameter values.
INSTANTIATE_TEST_SUITE_P(Compression, RandomTiles, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "On" : "Off"; });

// ---- failing swap writes --------------------------------------------------------------------

class FailingWrites : public ::testing::TestWithParam<int> {};

TEST_P(FailingWrites, LeaveEveryTilesPixelsIntact)
{
    // Three chunks and images of 16 tiles: reading a whole image evicts, and every eviction of a
    // tile written since writes.  Whatever a write manages before it fails, every tile keeps its
    // pixels, and the next read after the disk recovers sees the picture.
    InstalledCache installed(3, GetParam());
    const Layout layouts[] = {{"RGB", IMAGE_RGB, 24}, {"grey", IMAGE_GREY, 8}, {"one-bit", IMAGE_BITS, 1},
                              {"CMYK", IMAGE_CMYK, 32}};
    // Failure points run from the first byte up to later than most images need, so writes fail
    // both within a tile and after whole tiles.
    const long long failAfter[] = {0, 2, 5, 3000, 70000, 200000};
    for (const Layout& layout : layouts)
        for (long long n : failAfter) {
            SCOPED_TRACE(testing::Message() << layout.name << ", writes fail after " << n << " bytes");
            // Tile sizes follow the shapes tested above: 144 x 151 for RGB, 768 x 682 for one bit,
            // 256 x 256 at 8 bits, and 128 x 128 for CMYK.
            const int tw = layout.type == IMAGE_RGB ? 144 : layout.type == IMAGE_BITS ? 768 : layout.bits == 8 ? 256 : 128;
            const int th = layout.type == IMAGE_RGB ? 151 : layout.type == IMAGE_BITS ? 682 : layout.bits == 8 ? 256 : 128;
            // Four tiles less a few pixels each way gives 4 x 4 tiles, with the last row and
            // column partly filled.
            GfxImage* im = NewImage(layout, tw * 4 - 5, th * 4 - 3);
            ASSERT_NE(im, nullptr);
            GfxImage* want = nullptr;
            {
                // The reference is a strip painted with the same seed, so a cache failure cannot
                // touch it.
                NoCache strips;
                want = NewImage(layout, im->width, im->height);
                PaintPicture(want, 21);
            }
            PaintPicture(im, 21);
            FailSwapWritesAfter(n);
            for (int pass = 0; pass < 2; ++pass) Pixels(im);   // read through failures
            // A write into every tile, so that every tile is dirty again.
            GfxRect all = im->bounds;
            TileIter it;
            for (ImageTile* t = TileIterFirst(&it, im, &all, 0); t; t = TileIterNext(&it)) {}
            TileIterEnd(&it);
            // This pass reads every tile again while writes still fail, evicting the tiles just
            // marked.
            Pixels(im);
            FailSwapWritesAfter(-1);
            EXPECT_TRUE(SamePixels(im, want));
            ImageFree(im);
            // The reference strip is freed with no cache installed, as it was made.
            NoCache strips;
            ImageFree(want);
        }
}

INSTANTIATE_TEST_SUITE_P(Compression, FailingWrites, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "On" : "Off"; });

}  // namespace
