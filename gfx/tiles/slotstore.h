/*
 * slotstore.h - the stores that keep tile pixels for the tile cache.
 *
 * A store hands out fixed-size slots in nine size classes.  Each class has
 * containers (memory chunks, or swap files) filled slot after slot, a free
 * tree of the slots given back (reused lowest container and offset first),
 * and the list of every slot it ever made, oldest first.  Slots are never
 * taken back from a container, except the newest one after a write into it
 * failed (DropNewestSlot).
 *
 * TileMemoryStore keeps resident tiles in chunks of memory (class 0 only)
 * within a budget of chunks that shrinks while untiled strips use memory.
 * TileSwapStore (swapstore.h) keeps evicted tiles.
 *
 * Every call comes from the tile cache under its guard; the stores have no
 * lock of their own.
 */
#ifndef GFX_TILES_SLOTSTORE_H
#define GFX_TILES_SLOTSTORE_H

#include <stdint.h>

#include "controls/avltree.h"
#include "platform/mfc/mfcplist.h"
#include "tilecodec.h"

struct TileRecord;

/* StoreSlot flags */
enum {
    SlotLocked = 0x1,       /* memory slot: its tile is locked                  */
    SlotHoldsPixels = 0x2,  /* memory slot: holds a tile; swap slot: holds the  */
                            /* tile's current pixels                            */
    SlotFree = 0x4          /* on its class's free tree                         */
};

enum {
    kSlotClasses = 9,
    kTileBlockBytes = TILE_BLOCK_BYTES,   /* B: class 0's slot size, the block every codec works on */
    kTileChunkBytes = 4 * TILE_BLOCK_BYTES /* one memory chunk: four tile blocks */
};

struct StoreSlot {
    int32_t sizeClass;
    int32_t container;   /* index of the chunk or swap file within the class */
    uint32_t offset;     /* byte offset in the container                     */
    uint32_t length;     /* the slot size when made; a swap slot's written length */
    uint32_t flags;
    TileRecord* owner;   /* the tile a swap slot was written for             */
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(StoreSlot) == 24, "StoreSlot 32-bit layout");
#endif

/* A class's free slots, ordered by container and then offset. */
class SlotFreeTree : public AvlTree {
public:
    int32_t Compare(intptr_t nodeValue, intptr_t key) const override;
};

struct SlotClass {
    uint32_t bytesUsed = 0;          /* slot sizes of every slot the containers hold   */
    uint32_t slotSize = 0;
    SlotFreeTree freeTree;
    CPtrList slots;                  /* every StoreSlot made in the class, oldest first */
    int32_t containerCount = 0;
    void** containers = nullptr;     /* chunk bases or swap files                       */
    int32_t containerCapacity = 0;   /* entries allocated at containers                 */
    uint32_t containerSlots = 0;     /* slots a container holds                         */
};

class SlotStore {
public:
    SlotStore(const SlotStore&) = delete;
    SlotStore& operator=(const SlotStore&) = delete;
    virtual ~SlotStore();

    /* A slot of the class from the free tree or newly made; null when none
       can be found or made.  *created tells which, when given. */
    StoreSlot* AllocSlot(int sizeClass, bool* created = nullptr);
    /* Undoes the newest slot of the class. */
    void DropNewestSlot(int sizeClass);

    /* Adds a container to the class; 0 when it cannot. */
    virtual int Grow(int sizeClass) = 0;
    /* Gives a new slot a container and offset in an existing container of its
       class; 0 when none has room. */
    virtual int PlaceSlot(StoreSlot* slot);
    /* Files a slot on its class's free tree (owner and every other flag
       cleared). */
    virtual void FreeSlot(StoreSlot* slot);

    SlotClass classes[kSlotClasses];

protected:
    SlotStore() = default;
    /* Sets a class's slot size and the slots each of its containers holds. */
    void SetClass(int sizeClass, uint32_t slotSize, uint32_t containerSlots);
    /* Appends a container to a class; 0 when the array cannot grow. */
    int AddContainer(int sizeClass, void* container);

private:
    class FirstSlot : public AvlVisitor {
    public:
        int Visit(intptr_t value) override;
        intptr_t found = 0;
    };
    FirstSlot finder;
};

class TileMemoryStore : public SlotStore {
public:
    /* A budget of `chunks` chunks of chunkBytes (a whole number of tile
       blocks); a strip of chunkBytes costs one chunk. */
    explicit TileMemoryStore(int32_t chunks, uint32_t chunkBytes = kTileChunkBytes);
    ~TileMemoryStore() override;

    int Grow(int sizeClass) override;

    /* The pixels of a slot. */
    uint8_t* SlotAddress(const StoreSlot* slot) const;

    /* Counts strip memory against the chunk limit, and uncounts it. */
    void AddStripBytes(uint32_t bytes);
    void RemoveStripBytes(uint32_t bytes);

    uint32_t stripUnit;       /* bytes of strip memory that cost one chunk */
    int32_t chunkLimit;       /* chunks class 0 may have now                */
    int32_t baseChunkLimit;   /* the limit when no strip memory is counted  */
    uint32_t stripBytes;      /* strip bytes counted so far                 */
};

#endif
