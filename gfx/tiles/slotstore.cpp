// Slot stores: size classes of fixed-size slots in containers, free trees, and the memory store.
#include "slotstore.h"

#include "qheap.h"

#include <cstring>

// ---- free trees -------------------------------------------------------------------

int32_t SlotFreeTree::Compare(intptr_t nodeValue, intptr_t key) const
{
    const auto* a = reinterpret_cast<const StoreSlot*>(nodeValue);
    const auto* b = reinterpret_cast<const StoreSlot*>(key);
    if (a->container != b->container) return a->container < b->container ? -1 : 1;
    if (a->offset != b->offset) return a->offset < b->offset ? -1 : 1;
    return 0;
}

int SlotStore::FirstSlot::Visit(intptr_t value)
{
    found = value;
    return 0;   // the first is enough
}

// ---- slot stores ------------------------------------------------------------------

SlotStore::~SlotStore()
{
    for (SlotClass& c : classes) {
        while (!c.slots.IsEmpty()) QHeapFree(c.slots.RemoveHead());
        QHeapFree(c.containers);
    }
}

void SlotStore::SetClass(int sizeClass, uint32_t slotSize, uint32_t containerSlots)
{
    classes[sizeClass].slotSize = slotSize;
    classes[sizeClass].containerSlots = containerSlots;
}

int SlotStore::AddContainer(int sizeClass, void* container)
{
    SlotClass& c = classes[sizeClass];
    if (c.containerCount == c.containerCapacity) {
        int32_t capacity = c.containerCapacity ? 2 * c.containerCapacity : 8;
        void* grown = QHeapRealloc(c.containers, sizeof(void*) * static_cast<size_t>(capacity), QHEAP_ZERO);
        if (!grown) return 0;
        c.containers = static_cast<void**>(grown);
        c.containerCapacity = capacity;
    }
    c.containers[c.containerCount++] = container;
    return 1;
}

StoreSlot* SlotStore::AllocSlot(int sizeClass, bool* created)
{
    if (created) *created = false;
    if (sizeClass < 0 || sizeClass >= kSlotClasses) return nullptr;
    SlotClass& c = classes[sizeClass];
    if (c.freeTree.Root()) {
        finder.found = 0;
        c.freeTree.Walk(finder, 0, 0);
        auto* slot = reinterpret_cast<StoreSlot*>(finder.found);
        c.freeTree.Remove(finder.found);
        slot->flags &= ~SlotFree;
        return slot;
    }
    auto* slot = static_cast<StoreSlot*>(QHeapAlloc(sizeof(StoreSlot), QHEAP_ZERO));
    if (!slot) return nullptr;
    slot->sizeClass = sizeClass;
    slot->length = c.slotSize;
    bool placed;
    if (c.containerCount == 0) {
        placed = Grow(sizeClass) != 0;   // container 0, offset 0
    } else {
        placed = PlaceSlot(slot) != 0;
        if (!placed && Grow(sizeClass)) {
            slot->container = c.containerCount - 1;
            slot->offset = 0;
            placed = true;
        }
    }
    if (!placed || !c.slots.AddTail(slot)) {
        QHeapFree(slot);
        return nullptr;
    }
    c.bytesUsed += c.slotSize;
    if (created) *created = true;
    return slot;
}

int SlotStore::PlaceSlot(StoreSlot* slot)
{
    // Containers fill slot after slot; every slot ever made keeps its place,
    // so the next one goes after the last.
    SlotClass& c = classes[slot->sizeClass];
    if (c.slotSize == 0 || c.containerSlots == 0) return 0;
    uint32_t n = c.bytesUsed / c.slotSize;
    uint32_t container = n / c.containerSlots;
    if (container >= static_cast<uint32_t>(c.containerCount)) return 0;
    slot->container = static_cast<int32_t>(container);
    slot->offset = (n % c.containerSlots) * c.slotSize;
    return 1;
}

void SlotStore::DropNewestSlot(int sizeClass)
{
    if (sizeClass < 0 || sizeClass >= kSlotClasses) return;
    SlotClass& c = classes[sizeClass];
    if (c.slots.IsEmpty()) return;
    QHeapFree(c.slots.RemoveTail());
    c.bytesUsed -= c.slotSize;
}

void SlotStore::FreeSlot(StoreSlot* slot)
{
    if (!slot || (slot->flags & SlotFree)) return;
    slot->owner = nullptr;
    slot->flags = 0;
    // A slot the tree cannot take (out of memory) is lost to reuse, not to the store.
    if (classes[slot->sizeClass].freeTree.Insert(reinterpret_cast<intptr_t>(slot))) slot->flags = SlotFree;
}

// ---- memory store -----------------------------------------------------------------

TileMemoryStore::TileMemoryStore(int32_t chunks, uint32_t chunkBytes)
    : stripUnit(chunkBytes), chunkLimit(chunks), baseChunkLimit(chunks), stripBytes(0)
{
    SetClass(0, kTileBlockBytes, chunkBytes / kTileBlockBytes);
}

TileMemoryStore::~TileMemoryStore()
{
    SlotClass& c = classes[0];
    for (int32_t i = 0; i < c.containerCount; ++i) QHeapFree(c.containers[i]);
}

int TileMemoryStore::Grow(int sizeClass)
{
    SlotClass& c = classes[sizeClass];
    if (sizeClass != 0 || c.containerSlots == 0 || c.containerCount >= chunkLimit) return 0;
    void* chunk = QHeapAlloc(static_cast<size_t>(c.containerSlots) * c.slotSize, 0);
    if (!chunk) return 0;
    if (!AddContainer(sizeClass, chunk)) {
        QHeapFree(chunk);
        return 0;
    }
    return 1;
}

uint8_t* TileMemoryStore::SlotAddress(const StoreSlot* slot) const
{
    return static_cast<uint8_t*>(classes[slot->sizeClass].containers[slot->container]) + slot->offset;
}

void TileMemoryStore::AddStripBytes(uint32_t bytes)
{
    stripBytes += bytes;
    const int32_t chunks = classes[0].containerCount;
    uint32_t q = stripUnit ? stripBytes / stripUnit : 0;
    if (static_cast<uint32_t>(chunkLimit) > static_cast<uint32_t>(chunks) && q != 0) {
        int64_t lowered = static_cast<int64_t>(baseChunkLimit) - q;
        chunkLimit = static_cast<int32_t>(lowered > chunks ? lowered : chunks);
    }
}

void TileMemoryStore::RemoveStripBytes(uint32_t bytes)
{
    // Strips counted by another cache, or before this one was made, are not
    // taken off what this one counted.
    if (bytes > stripBytes) bytes = stripBytes;
    stripBytes -= bytes;
    if (chunkLimit != baseChunkLimit && stripUnit) {
        // The limit the strips still counted allow, held up by the chunks in
        // use as when it was lowered: whole units only, and never above the
        // budget (adding back the freed units would pass it whenever the
        // limit had been held up).
        const int32_t chunks = classes[0].containerCount;
        int64_t limit = static_cast<int64_t>(baseChunkLimit) - stripBytes / stripUnit;
        if (limit < chunks) limit = chunks;
        if (limit > baseChunkLimit) limit = baseChunkLimit;
        if (limit > chunkLimit) chunkLimit = static_cast<int32_t>(limit);
    }
}
