// The cache tests' medium on Windows: the product's swap files and critical section, with the
// swap files' write seam.
#include "cache_support.h"

#include "swapfiles.h"

namespace tiletest {

const char* const kSwapMedium = "swap files";

TileStoreCache* NewCache(int chunks, int compress, uint32_t containerSlots)
{
    auto* memory = new TileMemoryStore(chunks);
    // A null folder puts the swap files in the system's temporary folder.
    auto* swap = new TileSwapFiles(nullptr, compress, containerSlots);
    return new TileFileCache(memory, swap);
}

void DeleteCache(TileStoreCache* cache)
{
    delete cache;
}

TileSwapStore* NewSwapStore(int compress, uint32_t containerSlots)
{
    return new TileSwapFiles(nullptr, compress, containerSlots);
}

void FailSwapWritesAfter(long long bytes)
{
    TileSwapFailWritesAfter(bytes);
}

void TruncateSwapContainer(TileSwapStore* store, int sizeClass, int container, uint32_t bytes)
{
    // File answers null for a container that does not exist, so the seam then does nothing. Only a
    // longer file is cut; this never lengthens one.
    CFile* file = static_cast<TileSwapFiles*>(store)->File(sizeClass, container);
    if (file && file->GetLength() > bytes) file->SetLength(bytes);
}

std::vector<uint8_t> SwapContainerBytes(TileSwapStore* store, int sizeClass, int container)
{
    CFile* file = static_cast<TileSwapFiles*>(store)->File(sizeClass, container);
    std::vector<uint8_t> out;
    if (!file) return out;
    // The position is saved and restored, so reading the whole file leaves it where the store left
    // it.
    DWORD at = file->GetPosition();
    out.resize(file->GetLength());
    file->SeekToBegin();
    // A short read shrinks the result to the bytes actually read.
    if (!out.empty()) out.resize(file->Read(out.data(), static_cast<UINT>(out.size())));
    file->Seek(static_cast<LONG>(at), CFile::begin);
    return out;
}

int GuardDepth(TileStoreCache* cache)
{
    // Entries of the owning thread into the critical section.
    return static_cast<TileFileCache*>(cache)->guard.m_sect.RecursionCount;
}

}  // namespace tiletest
