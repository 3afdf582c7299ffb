// The swap store: tiles coded into the smallest class that holds them, and read back.
#include "swapstore.h"

#include "qheap.h"

// Class 0's slot is a whole block and takes a raw tile with no header. Classes 1 to 8 fall from 56
// KB to 4 KB in 8 KB steps. WriteTile scans from the last class towards the first and stops at the
// first one that fits, so the sizes must stay in descending order for that to find the smallest.
const uint32_t TileSwapStore::kClassSlotSizes[kSlotClasses] = {
    kTileBlockBytes, 57344, 49152, 40960, 32768, 24576, 16384, 8192, 4096,
};

TileSwapStore::TileSwapStore(int compressTiles, uint32_t containerSlots)
    : lzwContext(LzwContextNew()), compress(compressTiles), workBuffer(nullptr), traffic()
{
    // Sized by TileWorkBufferBytes for a whole block. Ready() reports false if this or the LZW
    // context is null.
    workBuffer = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(TileWorkBufferBytes(kTileBlockBytes)), 0));
    // Every class gets the same number of slots per container.
    for (int n = 0; n < kSlotClasses; ++n) SetClass(n, kClassSlotSizes[n], containerSlots);
}

TileSwapStore::~TileSwapStore()
{
    LzwContextFree(lzwContext);
    QHeapFree(workBuffer);
}

StoreSlot* TileSwapStore::WriteTile(StoreSlot* slot, uint8_t* data, int32_t rowBytes, int32_t type, int* solid)
{
    *solid = 0;
    int32_t codec = TILE_CODEC_RAW;
    int16_t filter = TILE_FILTER_NONE;
    uint32_t length = kTileBlockBytes;
    const uint8_t* out = data;
    if (compress) {
        filter = TILE_FILTER_ROWS;
        codec = TileFilterChoose(data, rowBytes, type, kTileBlockBytes, workBuffer, &filter);
        if (codec == TILE_CODEC_SOLID) {
            *solid = 1;
            return slot;
        }
        if (codec != TILE_CODEC_RAW) {
            int32_t coded = TileEncode(lzwContext, workBuffer, data, kTileBlockBytes, codec);
            // A negative result means coding failed, and the tile falls back to raw.
            if (coded >= 0) {
                length = static_cast<uint32_t>(coded);
                out = workBuffer;
            } else {
                codec = TILE_CODEC_RAW;
            }
        }
    }
    // The smallest class whose slots hold the coded tile and its header.
    int n = 0;
    // Example: a tile coded to 20,000 bytes needs 20,004, so 24,576 is the first class large
    // enough. A 24,572-byte coding needs exactly 24,576; because the test is strict it goes to
    // 32,768. A coding over 57,339 bytes fits no class, n stays 0, and the tile is stored raw.
    for (int k = kSlotClasses - 1; k >= 1; --k)
        if (classes[k].slotSize > length + 4) {
            n = k;
            break;
        }
    // A slot of another class cannot be reused, so it goes back before a slot of the right class
    // is taken.
    if (slot && slot->sizeClass != n) {
        FreeSlot(slot);
        slot = nullptr;
    }
    bool created = false;
    if (!slot) slot = AllocSlot(n, &created);
    // Class 0 has no header to name a codec, so it always gets the plain block, even when a codec
    // was chosen.
    if (n != 0 && codec != TILE_CODEC_RAW) {
        if (slot) slot->length = length;
    } else {
        // Stored raw: the block itself, its differences undone first.
        length = kTileBlockBytes;
        out = data;
        if (filter != TILE_FILTER_NONE) {
            TileUnfilter(data, rowBytes, type, kTileBlockBytes, workBuffer, filter);
            filter = TILE_FILTER_NONE;
        }
    }
    // No slot could be had, so the differencing is undone and the caller's block is unchanged.
    if (!slot) {
        if (filter != TILE_FILTER_NONE) TileUnfilter(data, rowBytes, type, kTileBlockBytes, workBuffer, filter);
        return nullptr;
    }
    uint8_t header[4] = {static_cast<uint8_t>(codec), static_cast<uint8_t>(codec >> 8),
                         static_cast<uint8_t>(filter), static_cast<uint8_t>(filter >> 8)};
    if (!WriteSlotBytes(slot, n != 0 ? header : nullptr, out, length)) {
        // The tile keeps its block, as it was before the write.
        if (filter != TILE_FILTER_NONE) TileUnfilter(data, rowBytes, type, kTileBlockBytes, workBuffer, filter);
        // created separates a slot this call made, which is dropped as its class's newest, from
        // one the tile had or reused, which is freed.
        if (created)
            DropNewestSlot(n);
        else
            FreeSlot(slot);
        return nullptr;
    }
    ++traffic.tilesWritten;
    // Example: a 20,000-byte coding adds 20,004 bytes, and a raw class-0 tile adds one block.
    traffic.bytesWritten += length + (n != 0 ? 4 : 0);
    return slot;
}

int TileSwapStore::ReadTile(StoreSlot* slot, uint8_t* data, int32_t rowBytes, int32_t type)
{
    if (!slot || !Ready()) return 0;
    // WriteTile puts only raw blocks in class 0, so those are read straight into data. Other slots
    // are read into the work buffer to be decoded.
    const bool coded = compress && slot->sizeClass != 0;
    uint8_t header[4];
    const uint32_t room = coded ? static_cast<uint32_t>(TileWorkBufferBytes(kTileBlockBytes)) : uint32_t{kTileBlockBytes};
    // A stored length larger than the destination (the work buffer, or one block) fails instead of
    // overrunning it.
    if (slot->length > room) return 0;
    if (!ReadSlotBytes(slot, slot->sizeClass != 0 ? header : nullptr, coded ? workBuffer : data, slot->length))
        return 0;
    ++traffic.tilesRead;
    traffic.bytesRead += slot->length + (slot->sizeClass != 0 ? 4 : 0);
    if (!coded) return 1;
    const int32_t codec = header[0] | header[1] << 8;
    const int32_t filter = header[2] | header[3] << 8;
    if (!TileDecode(lzwContext, data, workBuffer, static_cast<int32_t>(slot->length), kTileBlockBytes, rowBytes, type,
                    codec))
        return 0;
    // TileDecode leaves the differenced block; undoing the header's filter gives back the pixels.
    TileUnfilter(data, rowBytes, type, kTileBlockBytes, workBuffer, filter);
    return 1;
}
