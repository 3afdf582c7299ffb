#include "CResourceFile.h"

#include "CWindowsEnv.h"

#include <cstring>
#include <new>
#include <vector>
#include <windows.h>

using namespace vx::cmf;

// Table rows are kept in memory exactly as the file stores them (little-endian 32-bit words).
static_assert(sizeof(CResourceFile::CResTypeTable::STypeTableItem) == 44, "type row is 44 bytes on every target");
static_assert(sizeof(CResourceFile::CResItemTable::SResTableItem) == 72, "item row is 72 bytes on every target");

namespace {

// Copies a caller's name into a 64-byte row field: up to its NUL, at most 63 characters, zero-padded.
void StoreName(unsigned char* field, const unsigned char* name) {
    std::memset(field, 0, CResourceFile::kNameSize);
    if (!name) return;
    std::size_t n = 0;
    while (n < CResourceFile::kNameSize - 1 && name[n]) ++n;
    std::memcpy(field, name, n);
}

const unsigned long kLastReserved = 10;  // entry 0 the type table, 1 to 10 reserved

unsigned long DrawId() { return CMath::randomu_(CMath::gs_); }

}  // namespace

// --- tables --------------------------------------------------------------------------------------

CResourceFile::CResTypeTable::CResTypeTable(unsigned long rows, CMemPool* p) : CDynTable(kTypeRowSize, 4, rows, p) {}
CResourceFile::CResTypeTable& CResourceFile::CResTypeTable::operator=(const CResTypeTable& o) {
    if (this != &o) CDynTable::operator=(o);
    return *this;
}
CResourceFile::CResTypeTable::~CResTypeTable() {}

long CResourceFile::CResTypeTable::TypeSearchProc(const char* row, const char* type) {
    unsigned long a, b;
    std::memcpy(&a, row, 4);
    std::memcpy(&b, type, 4);
    return static_cast<long>(a - b);
}

unsigned char CResourceFile::CResTypeTable::Reset(unsigned long rows) {
    if (rows > 0xFFFFFFFFUL / entrySize) return 0;
    if (!Resize(rows * entrySize, 0)) return 0;
    allocated = rows;
    used = 0;
    return 1;
}

CResourceFile::CResItemTable::CResItemTable(CMemPool* p) : CDynTable(kItemRowSize, 4, 4, p) {}
CResourceFile::CResItemTable& CResourceFile::CResItemTable::operator=(const CResItemTable& o) {
    if (this != &o) CDynTable::operator=(o);
    return *this;
}
CResourceFile::CResItemTable::~CResItemTable() {}

long CResourceFile::CResItemTable::IDSearchProc(const char* row, const char* id) {
    long a, b;
    std::memcpy(&a, row, 4);
    std::memcpy(&b, id, 4);
    return static_cast<long>(static_cast<unsigned long>(a) - static_cast<unsigned long>(b));
}

long CResourceFile::CResItemTable::NameSearchProc(const char* row, const char* name) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(row) + 4;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(name);
    for (unsigned long k = 0; k < kNameSize; ++k) {
        if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
        if (a[k] == 0) return 0;
    }
    return 0;
}

unsigned char CResourceFile::CResItemTable::Reset(unsigned long rows) {
    if (rows > 0xFFFFFFFFUL / entrySize) return 0;
    if (!Resize(rows * entrySize, 0)) return 0;
    allocated = rows;
    used = 0;
    return 1;
}

// --- construction --------------------------------------------------------------------------------

unsigned char CResourceFile::SpecBesideModules(const unsigned char* name, FSSpec& out) {
    const char* text = reinterpret_cast<const char*>(name ? name : reinterpret_cast<const unsigned char*>(""));
    char path[MAX_PATH * 2] = "";
    for (long slot = static_cast<long>(CWindowsEnv::kSlots) - 1; slot >= 0; --slot) {
        HMODULE module = static_cast<HMODULE>(CWindowsEnv::GetResRef(static_cast<unsigned long>(slot)));
        if (!module) continue;
        char file[MAX_PATH + 1];
        const DWORD n = GetModuleFileNameA(module, file, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) break;
        file[n] = 0;
        vx::FolderOf(file, path, sizeof(path));
        break;
    }
    if (std::strlen(path) + std::strlen(text) >= sizeof(out.name)) {
        vx::MakeSpec(out, "");
        return 0;
    }
    std::strcat(path, text);
    return vx::MakeSpec(out, path);
}

namespace {
FSSpec SpecFor(const unsigned char* name) {
    FSSpec s;
    CResourceFile::SpecBesideModules(name, s);
    return s;
}
}  // namespace

CResourceFile::CResourceFile(const FSSpec& s, CMemPool* p)
    : CCmFile(s), valid(0), fileExists(0), typeTable(nullptr), typeTableChanged(0), currentType(0), itemTable(p),
      itemTableChanged(0), scanning(0), pool(p) {
    std::memset(header, 0, sizeof(header));
    valid = itemTable.IsValid();
}

CResourceFile::CResourceFile(const unsigned char* name, long, CMemPool* p)
    : CCmFile(SpecFor(name)), valid(0), fileExists(0), typeTable(nullptr), typeTableChanged(0), currentType(0),
      itemTable(p), itemTableChanged(0), scanning(0), pool(p) {
    std::memset(header, 0, sizeof(header));
    valid = itemTable.IsValid();
}

CResourceFile::CResourceFile(const CResourceFile& o)
    : CCmFile(o.spec), valid(0), fileExists(o.fileExists), typeTable(nullptr), typeTableChanged(0), currentType(0),
      itemTable(o.pool), itemTableChanged(0), scanning(0), pool(o.pool) {
    std::memset(header, 0, sizeof(header));
    valid = itemTable.IsValid();
}

CResourceFile& CResourceFile::operator=(const CResourceFile&) { return *this; }

// Items written without their tables are not lost when the object goes without Close: the
// pending tables are written first (nothing is written when nothing changed).
CResourceFile::~CResourceFile() {
    if (open) {
        WriteTypeTable();
        CCmFile::Close();
    }
    delete typeTable;
    typeTable = nullptr;
}

// --- tables on disk ------------------------------------------------------------------------------

bool CResourceFile::FindTypeRow(unsigned long type, unsigned long& row) const {
    if (!typeTable) return false;
    for (unsigned long k = 0; k < typeTable->Used(); ++k)
        if (typeTable->GetEntry(k)->type == type) {
            row = k;
            return true;
        }
    return false;
}

unsigned long CResourceFile::GetItemTableIndex(unsigned long type) const {
    unsigned long row = 0;
    return FindTypeRow(type, row) ? typeTable->GetEntry(row)->entry : 0;
}

unsigned long CResourceFile::ReadTypeTable() {
    const unsigned long size = EntrySize(0);
    if (size < kTypeHeaderSize) return kBadDirectory;
    if (unsigned long r = ReadEntryPartial(0, reinterpret_cast<char*>(header), 0, kTypeHeaderSize)) return r;
    const unsigned long allocatedRows = Get32(header + 36);
    const unsigned long usedRows = Get32(header + 40);
    if (usedRows > allocatedRows) return kBadDirectory;
    if (allocatedRows) {
        if (allocatedRows > (0xFFFFFFFFUL - kTypeHeaderSize) / kTypeRowSize) return kBadDirectory;
        if (size != kTypeHeaderSize + kTypeRowSize * allocatedRows) return kBadDirectory;
    }
    delete typeTable;
    typeTable = new CResTypeTable(allocatedRows, pool);
    if (!typeTable || !typeTable->IsValid()) return kNoMemory;
    if (usedRows) {
        if (unsigned long r = ReadEntryPartial(0, typeTable->Get(), kTypeHeaderSize, usedRows * kTypeRowSize)) return r;
    }
    typeTable->SetUsed(usedRows);
    // Entries 0 to 10 belong to the file itself: a table that points there is damaged.
    for (unsigned long k = 0; k < usedRows; ++k)
        if (typeTable->GetEntry(k)->entry <= kLastReserved) return kBadDirectory;
    return kOk;
}

unsigned long CResourceFile::WriteData(unsigned long entry, const char* buffer, unsigned long size) {
    if (unsigned long r = AllocateEntry(entry, size)) return r;
    return size ? WriteEntry(entry, buffer) : kOk;
}

unsigned long CResourceFile::WriteItemTable(unsigned long entry) {
    if (itemTable.Unused() >= 4) itemTable.Optimize();
    const unsigned long rows = itemTable.Allocated();
    try {
        std::vector<char> bytes(kItemHeaderSize + static_cast<std::size_t>(rows) * kItemRowSize, 0);
        Put32(reinterpret_cast<unsigned char*>(bytes.data()), rows);
        Put32(reinterpret_cast<unsigned char*>(bytes.data()) + 4, itemTable.Used());
        if (itemTable.Used()) std::memcpy(bytes.data() + kItemHeaderSize, itemTable.Get(), static_cast<std::size_t>(itemTable.Used()) * kItemRowSize);
        if (unsigned long r = WriteData(entry, bytes.data(), static_cast<unsigned long>(bytes.size()))) return r;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    itemTableChanged = 0;
    return kOk;
}

unsigned long CResourceFile::WriteTypeTable() {
    if (!typeTable) return kBadDirectory;
    if (typeTable->Allocated() < typeTable->Used()) return kBadDirectory;
    if (typeTableChanged) {
        if (typeTable->Unused() >= 4) typeTable->Optimize();
        const unsigned long rows = typeTable->Allocated();
        Put32(header + 36, rows);
        Put32(header + 40, typeTable->Used());
        try {
            std::vector<char> bytes(kTypeHeaderSize + static_cast<std::size_t>(rows) * kTypeRowSize, 0);
            std::memcpy(bytes.data(), header, kTypeHeaderSize);
            if (typeTable->Used())
                std::memcpy(bytes.data() + kTypeHeaderSize, typeTable->Get(), static_cast<std::size_t>(typeTable->Used()) * kTypeRowSize);
            if (unsigned long r = WriteData(0, bytes.data(), static_cast<unsigned long>(bytes.size()))) return r;
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        typeTableChanged = 0;
    }
    if (currentType && itemTableChanged) return WriteItemTable(GetItemTableIndex(currentType));
    return kOk;
}

unsigned long CResourceFile::LoadItemTable(unsigned long type) {
    if (!open || !typeTable) return kNotOpen;
    if (type == currentType && currentType != 0) return kOk;
    // A changed table is written before another takes its place, also when the new type has no
    // items yet, so that no added or renamed item is lost.
    if (currentType && itemTableChanged) {
        if (unsigned long r = WriteItemTable(GetItemTableIndex(currentType))) return r;
    }
    unsigned long row = 0;
    if (!FindTypeRow(type, row)) {
        currentType = 0;
        itemTable.Reset(0);
        itemTableChanged = 0;
        return kNoSuchItem;
    }
    currentType = 0;
    itemTableChanged = 0;
    const unsigned long entry = typeTable->GetEntry(row)->entry;
    const unsigned long size = EntrySize(entry);
    if (size < kItemHeaderSize) return kBadDirectory;
    unsigned char head[kItemHeaderSize];
    if (unsigned long r = ReadEntryPartial(entry, reinterpret_cast<char*>(head), 0, kItemHeaderSize)) return r;
    const unsigned long allocatedRows = Get32(head);
    const unsigned long usedRows = Get32(head + 4);
    if (usedRows > allocatedRows || allocatedRows > (0xFFFFFFFFUL - kItemHeaderSize) / kItemRowSize ||
        size != kItemHeaderSize + kItemRowSize * allocatedRows)
        return kBadDirectory;
    if (!itemTable.Reset(allocatedRows)) return kNoMemory;
    if (usedRows) {
        if (unsigned long r = ReadEntryPartial(entry, itemTable.Get(), kItemHeaderSize, usedRows * kItemRowSize)) {
            itemTable.Reset(0);
            return r;
        }
    }
    itemTable.SetUsed(usedRows);
    for (unsigned long k = 0; k < usedRows; ++k) {
        const unsigned long data = itemTable.GetEntry(k)->entry;
        if (data <= kLastReserved || data == entry) {
            itemTable.Reset(0);
            return kBadDirectory;
        }
    }
    currentType = type;
    return kOk;
}

bool CResourceFile::FindRow(long id, unsigned long& row) {
    for (unsigned long k = 0; k < itemTable.Used(); ++k)
        if (itemTable.GetEntry(k)->id == id) {
            row = k;
            return true;
        }
    return false;
}

bool CResourceFile::FindRowByName(const unsigned char* name, unsigned long& row) {
    unsigned char key[kNameSize];
    StoreName(key, name);
    for (unsigned long k = 0; k < itemTable.Used(); ++k)
        if (CResItemTable::NameSearchProc(reinterpret_cast<const char*>(itemTable.GetEntry(k)), reinterpret_cast<const char*>(key)) == 0) {
            row = k;
            return true;
        }
    return false;
}

// --- file life -------------------------------------------------------------------------------------

unsigned long CResourceFile::Create(const char* creator, const char* type) {
    if (unsigned long r = CCmFile::Create(16, 4, creator, type)) return r;
    unsigned long r = CCmFile::Open(kReadWrite);
    if (!r) r = UseEntry(0);
    if (!r) r = AllocateEntry(0, kTypeHeaderSize);
    if (!r) {
        char zeros[kTypeHeaderSize] = {};
        r = WriteEntry(0, zeros);
    }
    for (unsigned long n = 1; !r && n <= 10; ++n) r = UseEntry(n);
    if (!r) {
        r = CCmFile::Close();
        if (!r) {
            fileExists = 1;
            return kOk;
        }
    }
    if (open) CCmFile::Close();
    CFile::Delete();
    return r;
}

unsigned long CResourceFile::Open(EPermission permission) {
    typeTableChanged = 0;
    itemTableChanged = 0;
    currentType = 0;
    scanning = 0;
    itemTable.Reset(0);
    if (unsigned long r = CCmFile::Open(permission)) return r;
    if (unsigned long r = ReadTypeTable()) {
        delete typeTable;
        typeTable = nullptr;
        CCmFile::Close();
        return r;
    }
    fileExists = 1;
    return kOk;
}

unsigned long CResourceFile::OpenCreate(const char* creator, const char* type, EPermission permission) {
    unsigned long r = Open(permission);
    if (r != 2) return r;
    r = Create(creator, type);
    if (r) return r;
    return Open(permission);
}

unsigned long CResourceFile::Close() {
    if (!open) return kNotOpen;
    const unsigned long written = WriteTypeTable();
    const unsigned long closed = CCmFile::Close();
    delete typeTable;
    typeTable = nullptr;
    currentType = 0;
    itemTableChanged = 0;
    typeTableChanged = 0;
    scanning = 0;
    return written ? written : closed;
}

// --- look-ups --------------------------------------------------------------------------------------

unsigned long CResourceFile::Find(unsigned long type, long id, const unsigned char* name) {
    unsigned long index = 0;
    return name ? FindByName(type, name, index) : Find(type, id, index);
}

unsigned long CResourceFile::Find(unsigned long type, long id, unsigned long& index) {
    if (LoadItemTable(type)) return 0;
    unsigned long row = 0;
    if (!FindRow(id, row)) return 0;
    index = row;
    return itemTable.GetEntry(row)->entry;
}

unsigned long CResourceFile::FindByName(unsigned long type, const unsigned char* name, unsigned long& index) {
    if (LoadItemTable(type)) return 0;
    unsigned long row = 0;
    if (!FindRowByName(name, row)) return 0;
    index = row;
    return itemTable.GetEntry(row)->entry;
}

unsigned long CResourceFile::Count(unsigned long type) {
    unsigned long row = 0;
    if (!open || !FindTypeRow(type, row)) return 0;
    return typeTable->GetEntry(row)->count;
}

unsigned long CResourceFile::Random(unsigned long type) {
    if (LoadItemTable(type) || itemTable.Used() == 0) return 0;
    const unsigned long r = DrawId();
    return static_cast<unsigned long>(itemTable.GetEntry(r % itemTable.Used())->id);
}

long CResourceFile::UniqueID(unsigned long type) {
    const bool hasItems = open && LoadItemTable(type) == kOk;
    for (;;) {
        const long id = static_cast<long>(DrawId());
        unsigned long row = 0;
        if (id != -1 && !(hasItems && FindRow(id, row))) return id;
    }
}

unsigned char CResourceFile::BeginScan(unsigned long type) {
    scanning = 0;
    if (LoadItemTable(type) || itemTable.Used() == 0) return 0;
    scanIterator.index = 0;
    scanning = 1;
    return 1;
}

unsigned char CResourceFile::Next(long& id, unsigned char* name, unsigned long* index) {
    if (!scanning || scanIterator.index >= itemTable.Used()) return 0;
    const CResItemTable::SResTableItem* row = itemTable.GetEntry(scanIterator.index);
    id = row->id;
    if (name) std::memcpy(name, row->name, kNameSize);
    if (index) *index = scanIterator.index;
    ++scanIterator.index;
    return 1;
}

void CResourceFile::EndScan() { scanning = 0; }

unsigned long CResourceFile::Info(unsigned long type, long id, unsigned char* name, unsigned long& size) {
    if (!open) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    unsigned long row = 0;
    if (!FindRow(id, row)) return kNoSuchItem;
    if (name) std::memcpy(name, itemTable.GetEntry(row)->name, kNameSize);
    size = EntrySize(itemTable.GetEntry(row)->entry);
    return kOk;
}

unsigned long CResourceFile::Read(char* buffer, unsigned long size, unsigned long type, long id) {
    if (!open) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    unsigned long row = 0;
    if (!FindRow(id, row)) return kNoSuchItem;
    const unsigned long entry = itemTable.GetEntry(row)->entry;
    if (size < EntrySize(entry)) return kTooSmall;
    return ReadEntry(entry, buffer);
}

unsigned long CResourceFile::Read(CMemBlock& block, unsigned long type, long id) {
    return Read(block.Get(), block.Size(), type, id);
}

unsigned long CResourceFile::ReadByName(CMemBlock& block, unsigned long type, const unsigned char* name) {
    if (!name) return Read(block, type, 0);
    if (!open) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    unsigned long row = 0;
    if (!FindRowByName(name, row)) return kNoSuchItem;
    const unsigned long entry = itemTable.GetEntry(row)->entry;
    if (block.Size() < EntrySize(entry)) return kTooSmall;
    return ReadEntry(entry, block.Get());
}

unsigned long CResourceFile::ReadByIndex(CMemBlock& block, unsigned long entry) {
    if (!open) return kNotOpen;
    if (entry == 0) return kNoSuchItem;
    if (block.Size() < EntrySize(entry)) return kTooSmall;
    return ReadEntry(entry, block.Get());
}

// --- changes ---------------------------------------------------------------------------------------

unsigned long CResourceFile::Write(const char* buffer, unsigned long size, unsigned long type, long id,
                                   const unsigned char* name, unsigned char writeTables) {
    if (!open) return kNotOpen;
    const unsigned long loaded = LoadItemTable(type);
    if (loaded && loaded != kNoSuchItem) return loaded;
    unsigned long row = 0;
    if (loaded == kOk && FindRow(id, row)) {
        if (name) {
            StoreName(itemTable.GetEntry(row)->name, name);
            itemTableChanged = 1;
        }
        return WriteData(itemTable.GetEntry(row)->entry, buffer, size);
    }
    return WriteNewItem(buffer, size, type, id, name, writeTables, loaded == kOk);
}

unsigned long CResourceFile::Write(const CMemBlock& block, unsigned long type, long id, const unsigned char* name,
                                   unsigned char writeTables) {
    return Write(block.Get(), block.Size(), type, id, name, writeTables);
}

unsigned long CResourceFile::WriteByName(const CMemBlock& block, unsigned long type, const unsigned char* name,
                                         unsigned char writeTables) {
    if (!open) return kNotOpen;
    const unsigned long loaded = LoadItemTable(type);
    if (loaded && loaded != kNoSuchItem) return loaded;
    unsigned long row = 0;
    if (loaded == kOk && FindRowByName(name, row)) return WriteData(itemTable.GetEntry(row)->entry, block.Get(), block.Size());
    return WriteNewItem(block.Get(), block.Size(), type, -1, name, writeTables, loaded == kOk);
}

unsigned long CResourceFile::WriteNewItem(const char* buffer, unsigned long size, unsigned long type, long id,
                                          const unsigned char* name, unsigned char writeTables, bool typeExists) {
    unsigned long data = 0;
    if (unsigned long r = UseFreeEntry(data)) return r;
    if (unsigned long r = WriteData(data, buffer, size)) {
        FreeEntry(data);
        return r;
    }
    if (id == -1) {
        unsigned long row = 0;
        do id = static_cast<long>(DrawId());
        while (id == -1 || (typeExists && FindRow(id, row)));
    }
    CResItemTable::SResTableItem item;
    std::memset(&item, 0, sizeof(item));
    item.id = id;
    StoreName(item.name, name);
    item.entry = data;
    if (!itemTable.Grow(reinterpret_cast<const char*>(&item), 1)) {
        FreeEntry(data);
        return kNoMemory;
    }
    unsigned long typeRow = 0;
    if (!typeExists) {
        unsigned long tableEntry = 0;
        CResTypeTable::STypeTableItem t;
        std::memset(&t, 0, sizeof(t));
        t.type = type;
        unsigned long r = UseFreeEntry(tableEntry);
        if (!r) {
            t.entry = tableEntry;
            if (!typeTable->Grow(reinterpret_cast<const char*>(&t), 1)) {
                FreeEntry(tableEntry);
                r = kNoMemory;
            }
        }
        if (r) {
            FreeEntry(data);
            itemTable.Remove(itemTable.Used() - 1, 1);
            return r;
        }
        currentType = type;
        Put32(header + 36, typeTable->Allocated());
        Put32(header + 40, typeTable->Used());
    }
    FindTypeRow(type, typeRow);
    ++typeTable->GetEntry(typeRow)->count;
    itemTableChanged = 1;
    typeTableChanged = 1;
    return writeTables ? WriteTypeTable() : kOk;
}

unsigned long CResourceFile::RemoveLastItem(unsigned long type) {
    unsigned long row = 0;
    if (!FindTypeRow(type, row)) return kNoSuchItem;
    const unsigned long tableEntry = typeTable->GetEntry(row)->entry;
    typeTable->Remove(row, 1);
    currentType = 0;
    itemTableChanged = 0;
    typeTableChanged = 1;
    if (unsigned long r = FreeEntry(tableEntry)) return r;
    return WriteTypeTable();
}

unsigned long CResourceFile::RemoveRow(unsigned long type, unsigned long row) {
    if (unsigned long r = FreeEntry(itemTable.GetEntry(row)->entry)) return r;
    itemTable.Remove(row, 1);
    if (itemTable.Used() == 0) return RemoveLastItem(type);
    unsigned long typeRow = 0;
    if (FindTypeRow(type, typeRow) && typeTable->GetEntry(typeRow)->count) --typeTable->GetEntry(typeRow)->count;
    itemTableChanged = 1;
    typeTableChanged = 1;
    return WriteTypeTable();
}

unsigned long CResourceFile::Remove(unsigned long type, long id) {
    if (!open) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    unsigned long row = 0;
    if (!FindRow(id, row)) return kNoSuchItem;
    return RemoveRow(type, row);
}

unsigned long CResourceFile::RemoveByName(unsigned long type, const unsigned char* name) {
    if (!open) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    unsigned long row = 0;
    if (!FindRowByName(name, row)) return kNoSuchItem;
    return RemoveRow(type, row);
}
