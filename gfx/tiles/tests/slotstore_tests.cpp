// Slot stores: slots placed in containers, free trees, the newest slot undone, and the memory
// store's budget of chunks with the strip accounting.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "qheap.h"
#include "slotstore.h"

namespace {

// Containers that are only counted: class 0 of three slots a container, class 5 of two; Grow
// refuses once `growLimit` containers exist in a class.
class CountingStore : public SlotStore {
public:
    // The second argument is the slot length and the third the slots a container holds:
    // AllocSlot(0) gives slots of length 100 at offsets 0, 100 and 200 before it moves on to
    // container 1.
    CountingStore()
    {
        SetClass(0, 100, 3);
        SetClass(5, 40, 2);
    }
    // A return of 0 is a refusal, and AllocSlot then gives null. Otherwise the result is whatever
    // AddContainer gives for this class.
    int Grow(int sizeClass) override
    {
        if (classes[sizeClass].containerCount >= growLimit) return 0;
        return AddContainer(sizeClass, this);
    }
    // At 100 the limit is never reached in these tests; they lower it to 1 or 0 to make Grow
    // refuse.
    int growLimit = 100;
};

// Pairs a slot's container index and byte offset, so one EXPECT_EQ checks the slot's whole
// position.
std::pair<int, uint32_t> Place(const StoreSlot* s)
{
    return {s->container, s->offset};
}

TEST(SlotStore, SlotsFillEachContainerInTurn)
{
    CountingStore store;
    std::vector<std::pair<int, uint32_t>> got;
    // With three slots to a container, slots 0–2 land in container 0 and slots 3–5 in container 1.
    // The seventh starts container 2 at offset 0, giving three containers and 700 bytes used (7 ×
    // 100).
    for (int i = 0; i < 7; ++i) {
        bool created = false;
        StoreSlot* s = store.AllocSlot(0, &created);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(created);
        EXPECT_EQ(s->sizeClass, 0);
        EXPECT_EQ(s->length, 100u);
        EXPECT_EQ(s->flags, 0u);
        got.push_back(Place(s));
    }
    const std::vector<std::pair<int, uint32_t>> want = {{0, 0}, {0, 100}, {0, 200}, {1, 0}, {1, 100}, {1, 200}, {2, 0}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(store.classes[0].containerCount, 3);
    EXPECT_EQ(store.classes[0].bytesUsed, 700u);
    EXPECT_EQ(store.classes[0].slots.GetCount(), 7);
    // Classes are separate.
    StoreSlot* other = store.AllocSlot(5);
    EXPECT_EQ(Place(other), std::make_pair(0, 0u));
    // A class never set up, and a negative class, both give null.
    EXPECT_EQ(store.AllocSlot(9), nullptr);
    EXPECT_EQ(store.AllocSlot(-1), nullptr);
}

TEST(SlotStore, FreedSlotsAreReusedLowestFirst)
{
    CountingStore store;
    std::vector<StoreSlot*> s;
    for (int i = 0; i < 7; ++i) s.push_back(store.AllocSlot(0));
    // The slots are freed in the order 5, 1, 3 and come back as 1, 3, 5. This shows that the free
    // tree hands out the lowest slot first, whatever order the frees came in.
    for (int i : {5, 1, 3}) {
        // The slot's own address serves only as a non-null owner, so that FreeSlot can be seen
        // clearing it.
        s[i]->owner = reinterpret_cast<TileRecord*>(s[i]);
        s[i]->flags = SlotHoldsPixels | SlotLocked;
        store.FreeSlot(s[i]);
        EXPECT_EQ(s[i]->flags, static_cast<uint32_t>(SlotFree));
        EXPECT_EQ(s[i]->owner, nullptr);
    }
    store.FreeSlot(s[3]);   // a second free of the same slot changes nothing
    for (int want : {1, 3, 5}) {
        bool created = true;
        StoreSlot* got = store.AllocSlot(0, &created);
        EXPECT_EQ(got, s[want]);
        EXPECT_FALSE(created);
        EXPECT_EQ(got->flags & SlotFree, 0u);
    }
    // After three reuses the free tree is empty. The next slot is therefore newly made at the
    // first unused place, (2, 100), just after the seventh slot at (2, 0).
    EXPECT_EQ(store.classes[0].freeTree.Root(), nullptr);
    bool created = false;
    EXPECT_EQ(Place(store.AllocSlot(0, &created)), std::make_pair(2, 100u));
    EXPECT_TRUE(created);
    EXPECT_EQ(store.classes[0].slots.GetCount(), 8) << "a reused slot keeps its one place in the list";
}

TEST(SlotStore, TheNewestSlotIsUndoneAndItsPlaceGivenAgain)
{
    CountingStore store;
    for (int i = 0; i < 4; ++i) store.AllocSlot(0);
    // Five slots fill container 0 (offsets 0, 100, 200) and then container 1 at 0 and 100, so the
    // newest sits at (1, 100).
    StoreSlot* newest = store.AllocSlot(0);
    EXPECT_EQ(Place(newest), std::make_pair(1, 100u));
    // Dropping the newest slot takes it out of the list and takes its 100 bytes off the count, but
    // leaves container 1 in place. The next AllocSlot therefore gets the same place again.
    store.DropNewestSlot(0);
    EXPECT_EQ(store.classes[0].slots.GetCount(), 4);
    EXPECT_EQ(store.classes[0].bytesUsed, 400u);
    EXPECT_EQ(store.classes[0].containerCount, 2) << "containers stay";
    EXPECT_EQ(Place(store.AllocSlot(0)), std::make_pair(1, 100u));
}

TEST(SlotStore, NoSlotWhenNoContainerCanBeAddedOrNoSlotMade)
{
    CountingStore store;
    // With one container allowed, only three slots can be made. The fourth fails and leaves no
    // slot or bytes counted.
    store.growLimit = 1;
    for (int i = 0; i < 3; ++i) ASSERT_NE(store.AllocSlot(0), nullptr);
    EXPECT_EQ(store.AllocSlot(0), nullptr);
    EXPECT_EQ(store.classes[0].slots.GetCount(), 3);
    EXPECT_EQ(store.classes[0].bytesUsed, 300u);
    // Class 5 has no container yet, so a Grow that refuses means not even a first slot can be
    // made.
    store.growLimit = 0;
    EXPECT_EQ(store.AllocSlot(5), nullptr) << "no first container";
    EXPECT_EQ(store.classes[5].slots.GetCount(), 0);
    // The slot record itself cannot be had.
    store.growLimit = 100;
    // Class 0's only container is full and growth is allowed again, so the heap failure armed here
    // is what turns AllocSlot into null. The count of 3 afterwards shows nothing was half added.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(store.AllocSlot(0), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(store.classes[0].slots.GetCount(), 3);
}

TEST(TileMemoryStore, BlocksLieInChunksWithinTheLimit)
{
    // The argument is the base chunk limit; a chunk holds four blocks, so eight blocks fit and the
    // ninth is refused.
    TileMemoryStore store(2);
    std::set<uint8_t*> addresses;
    std::vector<StoreSlot*> slots;
    for (int i = 0; i < 8; ++i) {
        StoreSlot* s = store.AllocSlot(0);
        ASSERT_NE(s, nullptr) << i;
        uint8_t* p = store.SlotAddress(s);
        // Every byte of every block is ours to write.
        std::fill(p, p + kTileBlockBytes, static_cast<uint8_t>(i));
        addresses.insert(p);
        slots.push_back(s);
    }
    EXPECT_EQ(addresses.size(), 8u);
    EXPECT_EQ(store.classes[0].containerCount, 2);
    EXPECT_EQ(store.AllocSlot(0), nullptr) << "two chunks of four blocks";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(store.SlotAddress(slots[i])[kTileBlockBytes - 1], i);
    store.FreeSlot(slots[6]);
    // A freed block is handed back as the very same slot.
    EXPECT_EQ(store.AllocSlot(0), slots[6]);
}

TEST(TileMemoryStore, StripsMoveTheChunkLimitByWholeUnitsWithinTheBudget)
{
    // The expectations below all follow limit = max(chunks in use, 10 − counted / U). For example,
    // in the third case 6U counted gives 10 − 6 = 4, which is held at the 6 chunks in use.
    const uint32_t U = kTileChunkBytes;
    // Each step: strip bytes added (+) or removed (-), then the chunk limit and the bytes counted.
    struct Step {
        int64_t bytes;
        int32_t limit;
    };
    struct Case {
        const char* what;
        int chunksInUse;
        std::vector<Step> steps;
    } cases[] = {
        {"a unit costs a chunk", 0, {{U, 9}, {2 * U, 7}, {-static_cast<int64_t>(U), 8}, {-2 * static_cast<int64_t>(U), 10}}},
        {"bytes below a unit cost nothing until they add up", 0,
         {{U / 2, 10}, {U / 2 - 1, 10}, {1, 9}, {-1, 10}, {-static_cast<int64_t>(U / 2), 10}}},
        {"the limit never drops below the chunks in use", 6, {{3 * U, 7}, {3 * U, 6}, {U, 6}}},
        {"held up by the chunks in use, it comes back to the budget and no further", 8,
         {{5 * U, 8}, {-5 * static_cast<int64_t>(U), 10}}},
        {"partly held up, removing units gives back what the strips still counted allow", 6,
         {{3 * U, 7}, {3 * U, 6}, {-3 * static_cast<int64_t>(U), 7}, {-3 * static_cast<int64_t>(U), 10}}},
        {"a removal of more than was counted takes off what was", 0, {{U, 9}, {-3 * static_cast<int64_t>(U), 10}}},
        {"at the chunks in use already, a strip changes nothing", 10, {{4 * U, 10}, {-4 * static_cast<int64_t>(U), 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileMemoryStore store(10);
        std::vector<StoreSlot*> held;
        // Four blocks fill one chunk, so this loop makes exactly chunksInUse chunks, as the next
        // assertion checks.
        for (int i = 0; i < c.chunksInUse * 4; ++i) held.push_back(store.AllocSlot(0));
        ASSERT_EQ(store.classes[0].containerCount, c.chunksInUse);
        int64_t counted = 0;
        int n = 0;
        for (const Step& s : c.steps) {
            if (s.bytes >= 0) {
                store.AddStripBytes(static_cast<uint32_t>(s.bytes));
                counted += s.bytes;
            } else {
                store.RemoveStripBytes(static_cast<uint32_t>(-s.bytes));
                // The expected count is clamped at zero, in the same way as a removal larger than
                // what was counted.
                counted = counted + s.bytes < 0 ? 0 : counted + s.bytes;
            }
            EXPECT_EQ(store.chunkLimit, s.limit) << "step " << n;
            EXPECT_EQ(store.stripBytes, static_cast<uint32_t>(counted)) << "step " << n;
            // The strips move only chunkLimit; the base stays at what the constructor was given.
            EXPECT_EQ(store.baseChunkLimit, 10);
            ++n;
        }
    }
}

TEST(TileMemoryStore, TheChunkLimitStopsGrowth)
{
    TileMemoryStore store(3);
    // Two units of strip bytes take the limit from 3 to 3 − 2 = 1. The four slots fill that one
    // chunk, and the fifth is refused until the strips are removed and the limit is back to 3.
    store.AddStripBytes(2 * kTileChunkBytes);
    EXPECT_EQ(store.chunkLimit, 1);
    for (int i = 0; i < 4; ++i) ASSERT_NE(store.AllocSlot(0), nullptr);
    EXPECT_EQ(store.AllocSlot(0), nullptr) << "one chunk while the strips live";
    store.RemoveStripBytes(2 * kTileChunkBytes);
    EXPECT_NE(store.AllocSlot(0), nullptr);
    EXPECT_EQ(store.classes[0].containerCount, 2);
}

}  // namespace
