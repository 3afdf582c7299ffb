// Swap files for the tile cache's swap store, and the cache with its critical section.
#include "swapfiles.h"

#include <cstring>
#include <new>

namespace {

// Shared by every TileSwapFiles; only TileSwapFailWritesAfter sets it.
long long writeAllowance = -1;   // bytes swap writes may still put, -1 for no limit

// The store's writes go through here: the seam that runs a disk full.
void PutBytes(CFile* file, const void* bytes, UINT count)
{
    // A write over the allowance puts only the part that fits and then throws disk-full: with 100
    // left, a 4100-byte write puts 100 bytes, leaves 0 and throws.
    if (writeAllowance >= 0 && static_cast<long long>(count) > writeAllowance) {
        UINT part = static_cast<UINT>(writeAllowance);
        writeAllowance = 0;
        file->Write(bytes, part);
        AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, file->m_strFileName);
    }
    if (writeAllowance >= 0) writeAllowance -= count;
    file->Write(bytes, count);
}

// Moves the file to an absolute offset the way the store does: by the
// difference from where it stands.
void MoveTo(CFile* file, uint32_t offset)
{
    DWORD at = file->GetPosition();
    // The seek is relative, so offset minus the current position is passed: from position 8192,
    // offset 4096 seeks by -4096.
    file->Seek(static_cast<LONG>(static_cast<int64_t>(offset) - static_cast<int64_t>(at)), CFile::current);
}

}  // namespace

void TileSwapFailWritesAfter(long long bytes)
{
    // Any negative count removes the limit.
    writeAllowance = bytes < 0 ? -1 : bytes;
}

TileSwapFiles::TileSwapFiles(const char* folder, int compress, uint32_t fileSlots) : TileSwapStore(compress, fileSlots)
{
    folder_[0] = '\0';
    // A null or empty folder means the system temp folder, or the current folder when that cannot
    // be read.
    if (folder && *folder) {
        std::strncpy(folder_, folder, MAX_PATH - 1);
        folder_[MAX_PATH - 1] = '\0';
    } else if (!GetTempPathA(MAX_PATH, folder_)) {
        std::strcpy(folder_, ".");
    }
}

TileSwapFiles::~TileSwapFiles()
{
    // Closing a file deletes it.
    for (SlotClass& c : classes)
        for (int32_t i = 0; i < c.containerCount; ++i) delete static_cast<CFile*>(c.containers[i]);
}

CFile* TileSwapFiles::File(int sizeClass, int container) const
{
    // Out-of-range indices give null, which reads and writes turn into a 0 answer.
    if (sizeClass < 0 || sizeClass >= kSlotClasses) return nullptr;
    const SlotClass& c = classes[sizeClass];
    if (container < 0 || container >= c.containerCount) return nullptr;
    return static_cast<CFile*>(c.containers[container]);
}

int TileSwapFiles::Grow(int sizeClass)
{
    char name[MAX_PATH];
    // GetTempFileNameA with 0 creates the file under a unique name; it is reopened for delete on
    // close with no sharing, and deleted by name when that fails.
    if (!GetTempFileNameA(folder_, "swp", 0, name)) return 0;
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileA(name);
        return 0;
    }
    auto* file = new (std::nothrow) CFile(h);
    if (!file) {
        CloseHandle(h);
        return 0;
    }
    // The name goes into the disk-full exceptions PutBytes raises.
    std::strncpy(file->m_strFileName, name, MAX_PATH - 1);
    file->m_strFileName[MAX_PATH - 1] = '\0';
    if (!AddContainer(sizeClass, file)) {
        delete file;
        return 0;
    }
    return 1;
}

int TileSwapFiles::WriteSlotBytes(const StoreSlot* slot, const uint8_t* header, const uint8_t* bytes,
                                  uint32_t length)
{
    CFile* file = File(slot->sizeClass, slot->container);
    if (!file) return 0;
    try {
        MoveTo(file, slot->offset);
        // A four-byte header, when given, precedes the bytes at the slot's offset; reads expect
        // the same layout.
        if (header) PutBytes(file, header, 4);
        PutBytes(file, bytes, length);
    } catch (CFileException* e) {
        e->Delete();
        return 0;
    }
    return 1;
}

int TileSwapFiles::ReadSlotBytes(const StoreSlot* slot, uint8_t* header, uint8_t* bytes, uint32_t length)
{
    CFile* file = File(slot->sizeClass, slot->container);
    if (!file) return 0;
    try {
        MoveTo(file, slot->offset);
        // A slot cut short (a truncated file) is a failed read, not a tile.
        if (header && file->Read(header, 4) != 4) return 0;
        if (file->Read(bytes, length) != length) return 0;
    } catch (CFileException* e) {
        e->Delete();
        return 0;
    }
    return 1;
}

TileFileCache* TileCacheCreate(int chunks, const char* swapFolder, int compress)
{
    if (chunks <= 0) return nullptr;
    if (swapFolder && *swapFolder) {
        DWORD attributes = GetFileAttributesA(swapFolder);
        // A named swap folder must exist and be a directory.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    }
    auto* memory = new (std::nothrow) TileMemoryStore(chunks);
    auto* swap = new (std::nothrow) TileSwapFiles(swapFolder, compress);
    if (!memory || !swap || !swap->Ready()) {
        delete memory;
        delete swap;
        return nullptr;
    }
    auto* cache = new (std::nothrow) TileFileCache(memory, swap);
    // A cache that cannot be made has not taken the stores, so they are freed here.
    if (!cache) {
        delete memory;
        delete swap;
    }
    return cache;
}

int TileCacheDestroy(TileFileCache* cache)
{
    if (!cache) return 1;
    if (cache->LiveRecords() > 0) return 0;
    // An installed cache is uninstalled first; if TileCacheRemove refuses, the cache is kept.
    if (tileCache == cache && !TileCacheRemove()) return 0;
    delete cache;
    return 1;
}
