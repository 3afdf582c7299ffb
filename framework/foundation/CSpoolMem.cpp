/*
 * Ties a memory block to one entry of a composite spool file and tracks whether its bytes are in
 * memory, changed or held. Hold reads the bytes back from the entry when they were purged and
 * counts the hold; Release drops it; Purge, allowed only with no holds, writes changed bytes to
 * the entry and frees the memory. A shared counter stamps each hold and touch, giving the access
 * order the spool environment sorts by.
 */
#include "CSpoolMem.h"

#include <utility>

unsigned long CSpoolMem::accesses = 0;

namespace {
// Bytes that must stay free on the volume after either size is taken.
const unsigned long kMargin = 4096;
}

CSpoolMem::CSpoolMem(CCmFile* file, unsigned long n, unsigned long m, CMemPool* p)
    : CMemBlock(n, p ? p : CMemPool::Data(), 0), spoolFile(file), entry(0), lastResult(0), logicalSize(0), stamp(0),
      spoolPool(nullptr), loaded(0), changed(0), discardable(0), holdCount(0), hasEntry(0) {
    if (!CMemBlock::IsValid() || !file) return;
    unsigned char readOnly = 0;
    lastResult = file->IsReadOnly(readOnly);
    if (lastResult || readOnly || !file->IsOpen()) return;
    if (n || m) {
        unsigned long freeBytes = 0;
        const unsigned long r = file->FreeSpaceOnVolume(freeBytes);
        // Each size is checked on its own against free space minus the margin; testing freeBytes <
        // kMargin first keeps the subtraction from wrapping.
        if (r || freeBytes < kMargin || n > freeBytes - kMargin || m > freeBytes - kMargin) {
            lastResult = vx::cmf::kDiskFull;
            return;
        }
    }
    lastResult = file->UseFreeEntry(entry);
    if (lastResult) return;
    logicalSize = n;
    loaded = 1;
    // A new nonempty block counts as changed so its first purge writes it to the entry.
    changed = n != 0 ? 1 : 0;
    stamp = ++accesses;
    hasEntry = 1;
    spoolPool = pool;
}

// The copy has no spool file and no entry, so IsValid reports 0.
CSpoolMem::CSpoolMem(const CSpoolMem& o)
    : CMemBlock(o.logicalSize, o.spoolPool ? o.spoolPool : o.pool, 0), spoolFile(nullptr), entry(0), lastResult(0),
      logicalSize(0), stamp(0), spoolPool(nullptr), loaded(0), changed(0), discardable(0), holdCount(0), hasEntry(0) {}

CSpoolMem& CSpoolMem::operator=(const CSpoolMem&) { return *this; }

CSpoolMem::~CSpoolMem() {
    if (hasEntry && spoolFile && spoolFile->IsOpen()) spoolFile->FreeEntry(entry);
    hasEntry = 0;
}

unsigned char CSpoolMem::IsValid() const { return hasEntry && spoolFile && spoolFile->IsOpen() ? 1 : 0; }

unsigned char CSpoolMem::Hold() {
    lastResult = 0;
    // The stamp moves even when loading fails.
    stamp = ++accesses;
    if (!loaded) {
        // A discardable block's bytes were dropped at purge without writing, so it cannot be
        // reloaded.
        if (discardable || !hasEntry || !spoolPool) return 0;
        // The entry must hold exactly the block's bytes before they are read into it.
        if (spoolFile->EntrySize(entry) != logicalSize) {
            lastResult = vx::cmf::kBadChain;
            return 0;
        }
        char* bytes = spoolPool->Allocate(logicalSize);
        if (!bytes) return 0;
        CMemBlock::Attach(bytes, logicalSize, spoolPool);
        // On a failed read the memory just attached is given back and the block stays unloaded.
        if (const unsigned long r = spoolFile->ReadEntry(entry, bytes)) {
            lastResult = r;
            char* d = nullptr;
            unsigned long s = 0;
            CMemPool* p = nullptr;
            CMemBlock::Detach(d, s, p);
            p->Dispose(d);
            return 0;
        }
        loaded = 1;
    }
    // The count rises only on success, so each successful Hold needs one Release.
    ++holdCount;
    return 1;
}

unsigned char CSpoolMem::Release(unsigned char changedBytes) {
    // The changed flag stays set until a purge; the count never goes below zero.
    if (changedBytes) changed = 1;
    if (holdCount) --holdCount;
    return 1;
}

unsigned char CSpoolMem::Purge() {
    lastResult = 0;
    if (holdCount || !loaded) return 0;
    // The entry is sized to the logical size before writing, and an empty block is only sized. Any
    // failure keeps the bytes loaded.
    if (changed && !discardable) {
        lastResult = spoolFile ? spoolFile->AllocateEntry(entry, logicalSize) : vx::cmf::kNotOpen;
        if (!lastResult && logicalSize) lastResult = spoolFile->WriteEntry(entry, data);
        if (lastResult) return 0;
    }
    // logicalSize is kept, so Size still reports the block's size while purged.
    changed = 0;
    loaded = 0;
    char* d = nullptr;
    unsigned long s = 0;
    CMemPool* p = nullptr;
    CMemBlock::Detach(d, s, p);
    if (p) p->Dispose(d);
    return 1;
}

unsigned char CSpoolMem::Swap(CSpoolMem& o) {
    if (!CMemBlock::Swap(o)) return 0;
    std::swap(spoolFile, o.spoolFile);
    std::swap(entry, o.entry);
    std::swap(lastResult, o.lastResult);
    std::swap(logicalSize, o.logicalSize);
    std::swap(stamp, o.stamp);
    std::swap(spoolPool, o.spoolPool);
    std::swap(loaded, o.loaded);
    std::swap(changed, o.changed);
    std::swap(discardable, o.discardable);
    std::swap(holdCount, o.holdCount);
    return 1;
}

// The bytes of a resized block differ from its spool-file entry (in size, and in content unless
// kept): it is marked changed so that a purge writes it. A purged block has no bytes to resize.
unsigned char CSpoolMem::Resize(unsigned long n, unsigned char keep) {
    if (hasEntry && !loaded) return 0;
    if (!CMemBlock::Resize(n, keep)) return 0;
    logicalSize = n;
    changed = 1;
    return 1;
}

// Keeps the bytes that fit (keep is 1).
unsigned char CSpoolMem::MakeSameSize(const CSpoolMem& other, unsigned char) { return Resize(other.Size(), 1); }

unsigned char CSpoolMem::MakeSame(const CSpoolMem& other) {
    if (!MakeSameSize(other, 1)) return 0;
    // Succeeds only when the whole of the other's size was copied.
    return Copy(other) == Size() ? 1 : 0;
}

// --- CHolder -------------------------------------------------------------------------------------

CSpoolMem::CHolder::CHolder(CSpoolMem& m, unsigned char cond) : mem(&m), condition(cond), held(0), changed(0) {
    // With condition 0 nothing is held and IsValid still reports 1.
    if (condition) held = mem->Hold();
}

CSpoolMem::CHolder::CHolder(const CHolder& o) : CBaseObject(o), mem(o.mem), condition(o.condition), held(0), changed(o.changed) {
    // Each holder releases only a hold it took itself.
    if (o.held) held = mem->Hold();
}

CSpoolMem::CHolder& CSpoolMem::CHolder::operator=(const CHolder&) { return *this; }

CSpoolMem::CHolder::~CHolder() {
    if (held) mem->Release(changed);
}
