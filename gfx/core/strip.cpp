// Heap strips of untiled images.
#include "strip.h"

#include "qheap.h"

extern "C" {

TileCache* tileCache = nullptr;
uint32_t tileThreshold = 0;

void* StripAlloc(size_t bytes)
{
    // Strips are handed out cleared: callers read rows they never wrote
    // (padding, masks built row by row) and must see zeros there.
    if (bytes == 0) return nullptr;
    return QHeapAlloc(bytes, QHEAP_ZERO);
}

void* StripAllocUncleared(size_t bytes)
{
    if (bytes == 0) return nullptr;
    return QHeapAlloc(bytes, 0);
}

int StripFree(void* strip)
{
    if (strip) QHeapFree(strip);
    return 1;
}

}  // extern "C"
