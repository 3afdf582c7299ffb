/*
 * Binds the portable entry-store engine to a disk file. Each operation builds a short-lived Engine
 * on the stack, calls one engine routine, and lets the Engine's destructor copy the engine's
 * directory record and flag bits back into dirData, freeChanged and changed. The Disk adapter
 * turns the engine's 32-bit size, read, write, resize and free-space requests into calls on the
 * CFile base. Create and Open wrap the engine's Format and Open in the file's own create, open,
 * close and delete, and undo the file step when the engine fails. Rebuild copies every used entry
 * into a new temporary file and then exchanges the two files.
 */
#include "CCmFile.h"

#include "CmEngine.h"

#include <cstring>

using namespace vx::cmf;

// Shares the engine's own banner, so ExpectedCopyright reports the same text the engine uses.
const char* const CCmFile::kCopyright = vx::cmf::kBanner;

namespace {

// The extra bytes Rebuild requires on the volume beyond the data it will copy.
const unsigned long kRebuildMargin = 12292;

// The bits of freeChanged: the free list needs merging; the chains were found sound since the file
// was opened (the engine checks them before the first change).
const unsigned char kFreeListChanged = 1;
const unsigned char kChainsChecked = 2;

// The row factory handed to the engine's row holder: it builds a table of kEntrySize-byte rows
// that grows by expansion. The context pointer is ignored, and the nullptr pool makes CDynTable
// fall back to CMemPool::Objects().
CDynTable* MakeRows(std::uint32_t rows, std::uint32_t expansion, void*) {
    return new CDynTable(kEntrySize, expansion, rows, nullptr);
}

// Maps any non-zero used byte to 1 for the engine's record.
Entry ToFormat(const CCmFile::SEntry& e) { return Entry{e.used ? 1u : 0u, e.size, e.first}; }

void FromFormat(CCmFile::SEntry& e, const Entry& f) {
    // Clearing the whole struct first keeps the reserved bytes at zero rather than leaving stale
    // values.
    std::memset(&e, 0, sizeof(e));
    e.used = f.used ? 1 : 0;
    e.size = f.size;
    e.first = f.first;
}

void FromFormat(CCmFile::SEntryInfo& info, const EntryInfo& f) {
    std::memset(&info, 0, sizeof(info));
    info.used = f.used ? 1 : 0;
    info.fragmented = f.fragmented ? 1 : 0;
    info.dataBytes = f.dataBytes;
    info.chunkBytes = f.chunkBytes;
    info.chunks = f.chunks;
}

}  // namespace

// --- the engine on the disk file -----------------------------------------------------------------

unsigned long CCmFile::Engine::Disk::Size(std::uint32_t& size) const {
    // The engine wants a 32-bit size; CFile's result code is passed back unchanged and the size is
    // copied even when that code is an error.
    unsigned long n = 0;
    const unsigned long e = f.GetSize(n);
    size = n;
    return e;
}

unsigned long CCmFile::Engine::Disk::ReadAt(std::uint32_t offset, void* buffer, std::uint32_t count) const {
    // The qualified call always reaches CFile's own ReadAt, whatever CCmFile declares, so the
    // engine works on the file's raw bytes.
    return f.CFile::ReadAt(offset, buffer, count);
}

unsigned long CCmFile::Engine::Disk::WriteAt(std::uint32_t offset, const void* buffer, std::uint32_t count) {
    return f.CFile::WriteAt(offset, buffer, count);
}

unsigned long CCmFile::Engine::Disk::SetSize(std::uint32_t size) { return f.CFile::SetSize(size); }

unsigned long CCmFile::Engine::Disk::FreeSpace(std::uint32_t& bytes) const {
    unsigned long n = 0;
    const unsigned long e = f.FreeSpaceOnVolume(n);
    bytes = n;
    return e;
}

// Loads the engine's working record from dirData and splits freeChanged into its two bits. The
// engine therefore starts each operation from the state the previous operation left.
CCmFile::Engine::Engine(CCmFile& f)
    : file(f), disk(f), rows(f.dirTable, kEntrySize, MakeRows, nullptr), dir(), composite(disk, rows, dir) {
    dir.record.directory = ToFormat(f.dirData.directory);
    dir.record.freeSpace = ToFormat(f.dirData.freeSpace);
    dir.record.allocated = f.dirData.allocated;
    dir.record.usedEntries = f.dirData.usedEntries;
    dir.record.expansion = f.dirData.expansion;
    dir.freeChanged = (f.freeChanged & kFreeListChanged) != 0;
    dir.checked = (f.freeChanged & kChainsChecked) != 0;
    dir.changed = f.changed != 0;
}

// Runs whenever an operation's scope ends, early returns included, so dirData and the flags hold
// what the engine did even when it reported an error.
CCmFile::Engine::~Engine() {
    FromFormat(file.dirData.directory, dir.record.directory);
    FromFormat(file.dirData.freeSpace, dir.record.freeSpace);
    file.dirData.allocated = dir.record.allocated;
    file.dirData.usedEntries = dir.record.usedEntries;
    file.dirData.expansion = dir.record.expansion;
    file.freeChanged = static_cast<unsigned char>((dir.freeChanged ? kFreeListChanged : 0) | (dir.checked ? kChainsChecked : 0));
    file.changed = dir.changed ? 1 : 0;
}

// --- the object ----------------------------------------------------------------------------------

CCmFile::CCmFile(const FSSpec& s) : CFile(s), dirTable(nullptr), freeChanged(0), changed(0) {
    // The record stays all zero until Create or Open fills it.
    std::memset(&dirData, 0, sizeof(dirData));
}

// The copy takes the record but gets no directory table and no flags, so it holds no loaded
// directory.
CCmFile::CCmFile(const CCmFile& o) : CFile(o.spec), dirData(o.dirData), dirTable(nullptr), freeChanged(0), changed(0) {}

CCmFile& CCmFile::operator=(const CCmFile& o) {
    // Assignment does nothing when either side is open, because the open side's record and flags
    // belong to its live file. The table pointer is never taken.
    if (this != &o && !open && !o.open) {
        dirData = o.dirData;
        freeChanged = o.freeChanged;
        changed = o.changed;
    }
    return *this;
}

CCmFile::~CCmFile() {
    // Closing first lets the engine write out its state while dirTable still exists; the table is
    // deleted only afterwards.
    if (open) Close();
    delete dirTable;
    dirTable = nullptr;
}

unsigned long CCmFile::ValidateOpen() const {
    if (!open) return kNotOpen;
    if (!dirTable) return kBadDirectory;
    return kOk;
}

// --- public operations -----------------------------------------------------------------------------

unsigned long CCmFile::Create(unsigned long entries, unsigned long expansion, const char* creator, const char* type) {
    // Rejects zero entries, a count whose directory would not fit in 32 bits, and an expansion
    // above kMaxExpansion before the disk is touched.
    if (entries == 0 || entries > 0xFFFFFFFFUL / kEntrySize || expansion > kMaxExpansion) return kBadDirectory;
    if (open) return kBadDirectory;
    if (unsigned long r = CFile::Create(creator, type)) return r;
    // A file that was made but cannot be opened read-write is deleted, so a failed Create leaves
    // nothing behind.
    unsigned long result = CFile::Open(kReadWrite);
    if (result) {
        CFile::Delete();
        return result;
    }
    {
        // The inner block ends the Engine before CFile::Close, so its destructor stores the
        // formatted record while the file is still open.
        Engine e(*this);
        result = e->Format(entries, expansion);
    }
    // The new file is always closed again, so the caller must Open it; a failed Format also
    // deletes it.
    CFile::Close();
    if (result) CFile::Delete();
    return result;
}

unsigned long CCmFile::Open(EPermission permission) {
    if (open) return kBadDirectory;
    if (unsigned long r = CFile::Open(permission)) return r;
    unsigned long result;
    {
        Engine e(*this);
        // The engine reads and checks the directory. On failure the file is closed, so the object
        // stays closed.
        result = e->Open();
    }
    if (result) CFile::Close();
    return result;
}

unsigned long CCmFile::Flush() {
    if (unsigned long r = ValidateOpen()) return r;
    {
        Engine e(*this);
        // An engine error returns before the file's own flush. The Engine is still destroyed
        // first, so its record is still saved.
        if (unsigned long r = e->Flush()) return r;
    }
    return CFile::Flush();
}

unsigned long CCmFile::Close() {
    // Close skips ValidateOpen, so the engine's Close runs even when no directory table was
    // loaded.
    if (!open) return kNotOpen;
    unsigned long result;
    {
        Engine e(*this);
        result = e->Close();
    }
    // The file is closed even when the engine failed, and the engine's error takes precedence over
    // the file's.
    const unsigned long closed = CFile::Close();
    return result ? result : closed;
}

unsigned long CCmFile::GetInfo(SInfo& info) {
    // Cleared first, so a caller sees zeros when the object is not open.
    std::memset(&info, 0, sizeof(info));
    if (unsigned long r = ValidateOpen()) return r;
    FileInfo f;
    unsigned long r;
    {
        Engine e(*this);
        r = e->GetInfo(f);
    }
    info.usedEntries = f.usedEntries;
    info.allocatedEntries = f.allocatedEntries;
    info.expansion = f.expansion;
    FromFormat(info.directory, f.directory);
    FromFormat(info.freeList, f.freeList);
    return r;
}

unsigned long CCmFile::UseEntry(unsigned long n) {
    if (unsigned long r = ValidateOpen()) return r;
    Engine e(*this);
    return e->UseEntry(n);
}

unsigned long CCmFile::UseFreeEntry(unsigned long& n) {
    if (unsigned long r = ValidateOpen()) return r;
    Engine e(*this);
    std::uint32_t k = 0;
    const unsigned long r = e->UseFreeEntry(k);
    // n is written only on success; after a failure the caller's value is unchanged.
    if (!r) n = k;
    return r;
}

unsigned long CCmFile::FreeEntry(unsigned long n) {
    if (unsigned long r = ValidateOpen()) return r;
    Engine e(*this);
    return e->FreeEntry(n);
}

unsigned long CCmFile::AllocateEntry(unsigned long n, unsigned long size) {
    if (unsigned long r = ValidateOpen()) return r;
    Engine e(*this);
    return e->AllocateEntry(n, size);
}

unsigned long CCmFile::ReadEntry(unsigned long n, char* buffer) {
    if (unsigned long r = ValidateOpen()) return r;
    Engine e(*this);
    return e->ReadEntry(n, buffer);
}

unsigned long CCmFile::ReadEntry(unsigned long n, CMemBlock& block) {
    if (unsigned long r = ValidateOpen()) return r;
    // The CMemBlock overloads check the number against the allocated count before asking the
    // engine for the entry's size. They refuse a block smaller than the whole entry with
    // kTooSmall.
    if (n >= dirData.allocated) return kBadDirectory;
    Engine e(*this);
    if (block.Size() < e->EntrySize(n)) return kTooSmall;
    return e->ReadEntry(n, block.Get());
}

unsigned long CCmFile::WriteEntry(unsigned long n, const char* buffer) {
    if (unsigned long r = ValidateOpen()) return r;
    Engine e(*this);
    return e->WriteEntry(n, buffer);
}

unsigned long CCmFile::WriteEntry(unsigned long n, const CMemBlock& block) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    Engine e(*this);
    if (block.Size() < e->EntrySize(n)) return kTooSmall;
    return e->WriteEntry(n, block.Get());
}

unsigned long CCmFile::ReadEntryPartial(unsigned long n, char* buffer, unsigned long offset, unsigned long count) {
    if (unsigned long r = ValidateOpen()) return r;
    Engine e(*this);
    return e->ReadEntryPartial(n, buffer, offset, count);
}

unsigned long CCmFile::ReadEntryPartial(unsigned long n, CMemBlock& block, unsigned long offset, unsigned long count) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    // For a partial transfer only count bytes must fit in the block; the offset is left to the
    // engine.
    if (block.Size() < count) return kTooSmall;
    Engine e(*this);
    return e->ReadEntryPartial(n, block.Get(), offset, count);
}

unsigned long CCmFile::WriteEntryPartial(unsigned long n, const char* buffer, unsigned long offset, unsigned long count) {
    if (unsigned long r = ValidateOpen()) return r;
    Engine e(*this);
    return e->WriteEntryPartial(n, buffer, offset, count);
}

unsigned long CCmFile::WriteEntryPartial(unsigned long n, const CMemBlock& block, unsigned long offset,
                                         unsigned long count) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    if (block.Size() < count) return kTooSmall;
    Engine e(*this);
    return e->WriteEntryPartial(n, block.Get(), offset, count);
}

unsigned char CCmFile::EntryIsUsed(unsigned long n) const {
    if (ValidateOpen()) return 0;
    // The Engine needs a mutable CCmFile, hence the const_cast. When the object is not open, this
    // returns 0, the same answer as an unused entry.
    Engine e(const_cast<CCmFile&>(*this));
    return e->EntryIsUsed(n) ? 1 : 0;
}

unsigned long CCmFile::EntrySize(unsigned long n) const {
    if (ValidateOpen()) return 0;
    Engine e(const_cast<CCmFile&>(*this));
    return e->EntrySize(n);
}

unsigned long CCmFile::GetEntryInfo(unsigned long n, SEntryInfo& info) {
    // Cleared first, so a closed object yields an all-zero record.
    std::memset(&info, 0, sizeof(info));
    if (ValidateOpen()) return kOk;
    EntryInfo f;
    unsigned long r;
    {
        Engine e(*this);
        r = e->GetEntryInfo(n, f);
    }
    FromFormat(info, f);
    return r;
}

unsigned long CCmFile::Rebuild() {
    // Rebuild takes a closed, writable file, opens it itself and leaves it closed.
    if (open) return kBadDirectory;
    unsigned char readOnly = 0;
    if (unsigned long r = IsReadOnly(readOnly)) return r;
    if (readOnly) return kReadOnly;
    FSSpec tempSpec;
    if (unsigned long r = MakeTemporarySpecSimilarTo(spec, tempSpec)) return r;
    if (unsigned long r = Open(kReadWrite)) return r;
    SInfo info;
    unsigned long result = GetInfo(info);
    unsigned long length = 0;
    if (!result) result = GetSize(length);
    if (!result) {
        unsigned long bytes = 0;
        // The copy needs about the current length less the bytes held in free chunks, plus the
        // margin. For example, a 100000-byte file with 20000 free-chunk bytes needs more than
        // 92292 bytes free. A failed free-space query also counts as a full disk.
        const unsigned long long need =
            static_cast<unsigned long long>(length) - info.freeList.chunkBytes + kRebuildMargin;
        if (FreeSpaceOnVolume(bytes) || static_cast<unsigned long long>(bytes) <= need) result = kDiskFull;
    }
    CCmFile temp(tempSpec);
    // Records that the temporary file exists on disk, so any later failure deletes it.
    bool tempMade = false;
    if (!result) {
        // The copy keeps the same allocated count and expansion, so every entry keeps its number.
        result = temp.Create(dirData.allocated, dirData.expansion, "TEMP", "TEMP");
        tempMade = result == 0;
    }
    if (!result) result = temp.Open(kReadWrite);
    // Walks the numbers in order and stops at the first error. Unused numbers are skipped and stay
    // unused in the copy; each used one is marked used, allocated at its size and written whole.
    for (unsigned long n = 0; !result && n < dirData.allocated; ++n) {
        if (!EntryIsUsed(n)) continue;
        const unsigned long size = EntrySize(n);
        result = temp.UseEntry(n);
        if (!result) result = temp.AllocateEntry(n, size);
        // An empty entry needs no transfer. The buffer comes from the data pool when there is one,
        // else the object pool, and is released at the end of each pass.
        if (!result && size) {
            CMemPool* pool = CMemPool::Data() ? CMemPool::Data() : CMemPool::Objects();
            CMemBlock block(size, pool, 0);
            if (!block.IsValid()) result = kNoMemory;
            if (!result) result = ReadEntry(n, block.Get());
            if (!result) result = temp.WriteEntry(n, block);
        }
    }
    // Both files are closed before the exchange; the original's close error counts only if
    // everything else succeeded.
    if (!result) result = temp.Close();
    const unsigned long closed = Close();
    if (!result) result = closed;
    if (!result) {
        // Passing a local copy of spec keeps the object's own spec unchanged, whatever Exchange
        // does with its second argument.
        FSSpec here = spec;
        result = CFile::Exchange(tempSpec, here);
        if (!result) CFile(tempSpec).Delete();  // now holds the old file
        return result;
    }
    // On failure the temporary file is closed if still open and deleted if Create made it, and the
    // original stays at spec.
    if (temp.IsOpen()) temp.CFile::Close();
    if (tempMade) CFile(tempSpec).Delete();
    return result;
}
