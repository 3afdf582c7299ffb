/*
 * Binds a resource file's on-disk type and item tables to an engine that does the reading and
 * writing. Each public method builds a scoped Engine on the object. The Engine's constructor
 * copies the header, current type, change flags and scan position into engine state, and its
 * destructor copies them back, so each call resumes and leaves the object's state. The type table
 * is held as a pointer built through MakeTypes, the item table inline. Open resets engine state
 * before the underlying file is opened.
 */
#include "CResourceFile.h"

#include "CWindowsEnv.h"
#include "CmEngine.h"

#include <cstring>
#include <windows.h>

using namespace vx::cmf;

// Table rows are kept in memory exactly as the file stores them (little-endian 32-bit words).
static_assert(sizeof(CResourceFile::CResTypeTable::STypeTableItem) == 44, "type row is 44 bytes on every target");
static_assert(sizeof(CResourceFile::CResItemTable::SResTableItem) == 72, "item row is 72 bytes on every target");

namespace {

static_assert(CResourceFile::kNameSize == vx::res::kNameSize && CResourceFile::kTypeRowSize == vx::res::kTypeRowSize &&
                  CResourceFile::kItemRowSize == vx::res::kItemRowSize &&
                  CResourceFile::kTypeHeaderSize == vx::res::kTypeHeaderSize &&
                  CResourceFile::kItemHeaderSize == vx::res::kItemHeaderSize,
              "the engine's rows are the object's");

// Factory handed to the engine for making a type table with the given row count. The second count
// is ignored, and the pool arrives as void*.
CResourceFile::CResTypeTable* MakeTypes(std::uint32_t rows, std::uint32_t, void* pool) {
    return new CResourceFile::CResTypeTable(rows, static_cast<CMemPool*>(pool));
}

}  // namespace

// --- tables --------------------------------------------------------------------------------------

CResourceFile::CResTypeTable::CResTypeTable(unsigned long rows, CMemPool* p) : CDynTable(kTypeRowSize, 4, rows, p) {}
CResourceFile::CResTypeTable& CResourceFile::CResTypeTable::operator=(const CResTypeTable& o) {
    if (this != &o) CDynTable::operator=(o);
    return *this;
}
CResourceFile::CResTypeTable::~CResTypeTable() {}

// Reads the first four bytes of the row and of the key through memcpy, so neither needs alignment,
// and returns their difference; zero means the type codes match.
long CResourceFile::CResTypeTable::TypeSearchProc(const char* row, const char* type) {
    unsigned long a, b;
    std::memcpy(&a, row, 4);
    std::memcpy(&b, type, 4);
    return static_cast<long>(a - b);
}

unsigned char CResourceFile::CResTypeTable::Reset(unsigned long rows) {
    // Rejects counts whose byte size would overflow 32 bits: with 44-byte rows, anything above
    // 97612893 fails before Resize.
    if (rows > 0xFFFFFFFFUL / entrySize) return 0;
    if (!Resize(rows * entrySize, 0)) return 0;
    // Counts change only after a successful resize: the table then has room for rows entries with
    // none in use.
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
    // Names start after the four-byte id at the front of each row.
    return vx::res::CompareNames(reinterpret_cast<const unsigned char*>(row) + 4, reinterpret_cast<const unsigned char*>(name));
}

unsigned char CResourceFile::CResItemTable::Reset(unsigned long rows) {
    // With 72-byte rows the limit is 59652323 entries.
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
    // Slots are tried from the highest down, and only the first one holding a module is used. A
    // failed or truncated GetModuleFileNameA ends the loop with an empty folder, so the name is
    // then used without a folder.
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
    // When the folder plus the name would not fit the spec's name buffer, the spec is built from
    // an empty path and 0 is returned.
    if (std::strlen(path) + std::strlen(text) >= sizeof(out.name)) {
        vx::MakeSpec(out, "");
        return 0;
    }
    std::strcat(path, text);
    return vx::MakeSpec(out, path);
}

namespace {
// Lets the name-based constructor build its spec inside the base initializer; the success flag
// from SpecBesideModules is dropped.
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
    // The object counts as valid only if the item table was set up; the type table starts null.
    valid = itemTable.IsValid();
}

CResourceFile::CResourceFile(const unsigned char* name, long, CMemPool* p)
    : CCmFile(SpecFor(name)), valid(0), fileExists(0), typeTable(nullptr), typeTableChanged(0), currentType(0),
      itemTable(p), itemTableChanged(0), scanning(0), pool(p) {
    std::memset(header, 0, sizeof(header));
    valid = itemTable.IsValid();
}

// A copy takes the spec, pool and fileExists of o. It starts with no type table, a fresh item
// table, a zeroed header and cleared change and scan flags.
CResourceFile::CResourceFile(const CResourceFile& o)
    : CCmFile(o.spec), valid(0), fileExists(o.fileExists), typeTable(nullptr), typeTableChanged(0), currentType(0),
      itemTable(o.pool), itemTableChanged(0), scanning(0), pool(o.pool) {
    std::memset(header, 0, sizeof(header));
    valid = itemTable.IsValid();
}

CResourceFile& CResourceFile::operator=(const CResourceFile&) { return *this; }


// --- the engine on the object ----------------------------------------------------------------------

std::uint32_t CResourceFile::Engine::Ids::Draw() { return CMath::randomu_(CMath::gs_); }

// Engine state is seeded from the object's fields so each call resumes where the last one stopped.
// items refers to the object's own item table.
CResourceFile::Engine::Engine(CResourceFile& f)
    : file(f), composite(f), types(f.typeTable, kTypeRowSize, MakeTypes, f.pool), items(f.itemTable), ids(), state(),
      resources(composite.Get(), types, items, state, ids) {
    std::memcpy(state.header, f.header, sizeof(state.header));
    state.currentType = f.currentType;
    state.typeTableChanged = f.typeTableChanged != 0;
    state.itemTableChanged = f.itemTableChanged != 0;
    state.scanning = f.scanning != 0;
    state.scanIndex = f.scanIterator.index;
}

// Changes persist only because this destructor writes them back. Each Engine is therefore kept in
// its own scope and never overlaps another on the same object.
CResourceFile::Engine::~Engine() {
    std::memcpy(file.header, state.header, sizeof(state.header));
    file.currentType = state.currentType;
    file.typeTableChanged = state.typeTableChanged ? 1 : 0;
    file.itemTableChanged = state.itemTableChanged ? 1 : 0;
    file.scanning = state.scanning ? 1 : 0;
    file.scanIterator.index = state.scanIndex;
}

// Items written without their tables are not lost when the object goes without Close: the
// pending tables are written first (nothing is written when nothing changed).
CResourceFile::~CResourceFile() {
    // The inner scope ends the Engine, copying its state back, before the underlying file is
    // closed.
    if (open) {
        {
            Engine e(*this);
            e->WriteTables();
        }
        CCmFile::Close();
    }
    // The type table is owned here and freed whether or not the file was open.
    delete typeTable;
    typeTable = nullptr;
}

// --- file life -------------------------------------------------------------------------------------

unsigned long CResourceFile::Create(const char* creator, const char* type) {
    // Create, open read/write, Format and close run in that order, and the first nonzero code
    // stops the chain.
    if (unsigned long r = CCmFile::Create(16, 4, creator, type)) return r;
    unsigned long r = CCmFile::Open(kReadWrite);
    if (!r) {
        Engine e(*this);
        r = e->Format();
    }
    if (!r) {
        r = CCmFile::Close();
        if (!r) {
            fileExists = 1;
            return kOk;
        }
    }
    // On any failure the half-made file is closed if still open, then deleted, and the failing
    // code is returned.
    if (open) CCmFile::Close();
    CFile::Delete();
    return r;
}

unsigned long CResourceFile::Open(EPermission permission) {
    {
        Engine e(*this);
        // Engine state is reset before opening, so nothing from an earlier open carries over even
        // if this open fails.
        e->Reset();
    }
    if (unsigned long r = CCmFile::Open(permission)) return r;
    unsigned long r;
    {
        Engine e(*this);
        r = e->Open();
    }
    // If the engine cannot take up the opened file, the file is closed again and the engine's code
    // is returned.
    if (r) {
        CCmFile::Close();
        return r;
    }
    fileExists = 1;
    return kOk;
}

unsigned long CResourceFile::OpenCreate(const char* creator, const char* type, EPermission permission) {
    unsigned long r = Open(permission);
    // Only a result of 2 from Open leads to Create and a second Open; any other code, success
    // included, passes straight through.
    if (r != 2) return r;
    r = Create(creator, type);
    if (r) return r;
    return Open(permission);
}

unsigned long CResourceFile::Close() {
    if (!open) return kNotOpen;
    unsigned long written;
    {
        Engine e(*this);
        written = e->Close();
    }
    const unsigned long closed = CCmFile::Close();
    // Both steps always run, and an error from writing wins over an error from closing.
    return written ? written : closed;
}

// --- look-ups --------------------------------------------------------------------------------------

unsigned long CResourceFile::Find(unsigned long type, long id, const unsigned char* name) {
    unsigned long index = 0;
    // A name, when given, takes precedence over id; the found index is discarded.
    return name ? FindByName(type, name, index) : Find(type, id, index);
}

unsigned long CResourceFile::Find(unsigned long type, long id, unsigned long& index) {
    Engine e(*this);
    std::uint32_t row = 0;
    const std::uint32_t entry = e->Find(type, id, row);
    // index changes only when a nonzero entry is found, so callers keep their old value on a miss.
    if (entry) index = row;
    return entry;
}

unsigned long CResourceFile::FindByName(unsigned long type, const unsigned char* name, unsigned long& index) {
    Engine e(*this);
    std::uint32_t row = 0;
    const std::uint32_t entry = e->FindByName(type, name, row);
    if (entry) index = row;
    return entry;
}

unsigned long CResourceFile::Count(unsigned long type) {
    // When the file is not open this yields 0 rather than an error code.
    if (!open) return 0;
    Engine e(*this);
    return e->Count(type);
}

unsigned long CResourceFile::Random(unsigned long type) {
    if (!open) return 0;
    Engine e(*this);
    return e->Random(type);
}

long CResourceFile::UniqueID(unsigned long type) {
    Engine e(*this);
    return e->UniqueID(type);
}

unsigned char CResourceFile::BeginScan(unsigned long type) {
    Engine e(*this);
    return e->BeginScan(type) ? 1 : 0;
}

unsigned char CResourceFile::Next(long& id, unsigned char* name, unsigned long* index) {
    Engine e(*this);
    std::int32_t got = 0;
    std::uint32_t row = 0;
    if (!e->Next(got, name, &row)) return 0;
    id = got;
    if (index) *index = row;
    return 1;
}

// Only clears the flag; the stored scan index is left as it is.
void CResourceFile::EndScan() { scanning = 0; }

unsigned long CResourceFile::Info(unsigned long type, long id, unsigned char* name, unsigned long& size) {
    if (!open) return kNotOpen;
    Engine e(*this);
    std::uint32_t n = 0;
    const unsigned long r = e->Info(type, id, name, n);
    // size is set only when the engine reports success.
    if (!r) size = n;
    return r;
}

unsigned long CResourceFile::Read(char* buffer, unsigned long size, unsigned long type, long id) {
    if (!open) return kNotOpen;
    Engine e(*this);
    return e->Read(buffer, size, type, id);
}

unsigned long CResourceFile::Read(CMemBlock& block, unsigned long type, long id) {
    return Read(block.Get(), block.Size(), type, id);
}

unsigned long CResourceFile::ReadByName(CMemBlock& block, unsigned long type, const unsigned char* name) {
    // A null name falls back to reading id 0 of the type.
    if (!name) return Read(block, type, 0);
    if (!open) return kNotOpen;
    Engine e(*this);
    return e->ReadByName(block.Get(), block.Size(), type, name);
}

unsigned long CResourceFile::ReadByIndex(CMemBlock& block, unsigned long entry) {
    if (!open) return kNotOpen;
    Engine e(*this);
    return e->ReadByIndex(block.Get(), block.Size(), entry);
}

// --- changes ---------------------------------------------------------------------------------------

unsigned long CResourceFile::Write(const char* buffer, unsigned long size, unsigned long type, long id,
                                   const unsigned char* name, unsigned char writeTables) {
    if (!open) return kNotOpen;
    Engine e(*this);
    return e->Write(buffer, size, type, id, name, writeTables != 0);
}

unsigned long CResourceFile::Write(const CMemBlock& block, unsigned long type, long id, const unsigned char* name,
                                   unsigned char writeTables) {
    return Write(block.Get(), block.Size(), type, id, name, writeTables);
}

unsigned long CResourceFile::WriteByName(const CMemBlock& block, unsigned long type, const unsigned char* name,
                                         unsigned char writeTables) {
    if (!open) return kNotOpen;
    Engine e(*this);
    return e->WriteByName(block.Get(), block.Size(), type, name, writeTables != 0);
}

unsigned long CResourceFile::Remove(unsigned long type, long id) {
    if (!open) return kNotOpen;
    Engine e(*this);
    return e->Remove(type, id);
}

unsigned long CResourceFile::RemoveByName(unsigned long type, const unsigned char* name) {
    if (!open) return kNotOpen;
    Engine e(*this);
    return e->RemoveByName(type, name);
}
