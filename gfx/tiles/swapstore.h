/*
 * swapstore.h - the swap store: where the tile cache keeps evicted tiles.
 *
 * A tile is written into the smallest size class whose slots hold its
 * coded form: class 0 holds a raw block of B bytes without a header;
 * classes 1-8 (slots of 56 KB falling to 4 KB) hold a little-endian u16
 * codec id, a u16 filter id and the coded bytes.  With `compress` off every
 * tile is written raw.  A slot's written length lives only in its
 * StoreSlot, so the containers are meaningful only to the process that
 * wrote them.
 *
 * The containers themselves (swap files on Windows, swapfiles.h) are the
 * business of a derived store: it adds them (Grow) and moves a slot's bytes
 * in and out of them (WriteSlotBytes, ReadSlotBytes), answering 0 for any
 * failure of the medium, a short read included.
 *
 * A write that fails leaves the tile's block as it was (a differenced
 * block is restored), and the slot it was writing is undone: a slot made by
 * the write is dropped, one the tile had or reused from the free tree goes
 * back to the free tree with no owner.
 */
#ifndef GFX_TILES_SWAPSTORE_H
#define GFX_TILES_SWAPSTORE_H

#include "slotstore.h"

class TileSwapStore : public SlotStore {
public:
    ~TileSwapStore() override;

    /* False when the codec tables or the work buffer could not be made. */
    bool Ready() const { return lzwContext && workBuffer; }

    /* Writes the B-byte block at data.  Answers the slot used (the one given
       when the tile keeps its class, else a new one), the slot given when the
       tile is one colour (*solid set; nothing written and the block stays
       differenced, its first pixel holding the colour), or null on failure
       (the block as it was). */
    StoreSlot* WriteTile(StoreSlot* slot, uint8_t* data, int32_t rowBytes, int32_t type, int* solid);
    /* Reads a slot back into the block at data; 1, or 0 on failure. */
    int ReadTile(StoreSlot* slot, uint8_t* data, int32_t rowBytes, int32_t type);

    LzwContext* lzwContext;
    int32_t compress;        /* nonzero: tiles are filtered and coded before they are written */
    uint8_t* workBuffer;     /* coded tiles on their way out and in */

    /* Traffic so far: tiles and the bytes they took in the containers
       (headers included), written and read back. */
    struct Traffic {
        uint64_t tilesWritten, bytesWritten, tilesRead, bytesRead;
    } traffic;

    /* The slot size of each class. */
    static const uint32_t kClassSlotSizes[kSlotClasses];

protected:
    /* containerSlots: slots each container of a class holds. */
    TileSwapStore(int compress, uint32_t containerSlots);

    /* Puts header (4 bytes, or null for class 0) and then length bytes at the
       slot's offset in its container; 1, or 0 when the medium fails. */
    virtual int WriteSlotBytes(const StoreSlot* slot, const uint8_t* header, const uint8_t* bytes,
                               uint32_t length) = 0;
    /* Reads header (when not null) and then exactly length bytes from the
       slot's offset; 1, or 0 when the medium fails or holds fewer bytes. */
    virtual int ReadSlotBytes(const StoreSlot* slot, uint8_t* header, uint8_t* bytes, uint32_t length) = 0;
};

#endif
