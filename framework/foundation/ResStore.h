// Typed items in a composite file, on the portable engine (CmStore.h): each item has a FourCC type,
// a signed id unique within its type, a 64-byte name and a byte string. Entry 0 holds the type
// table, entries 1 to 10 are reserved, each type has an item table entry and each item a data
// entry. CResourceFile runs it on its disk file; the tests and the fuzz target on memory.
// Portable: no system header.
#pragma once

#include "CmStore.h"

#include <cstdint>

namespace vx {
namespace res {

const std::uint32_t kNameSize = 64;
const std::uint32_t kTypeRowSize = 44;     // type, count, 32 reserved bytes, item table entry
const std::uint32_t kItemRowSize = 72;     // id, name, data entry
const std::uint32_t kTypeHeaderSize = 44;  // ..., allocated rows at 36, used rows at 40
const std::uint32_t kItemHeaderSize = 8;   // allocated rows, used rows
const std::uint32_t kLastReserved = 10;    // entry 0 the type table, 1 to 10 reserved

// Fields of the rows as the file keeps them.
inline std::uint32_t RowType(const unsigned char* row) { return cmf::Get32(row); }
inline std::uint32_t RowCount(const unsigned char* row) { return cmf::Get32(row + 4); }
inline std::uint32_t TypeRowEntry(const unsigned char* row) { return cmf::Get32(row + 40); }
inline std::int32_t RowId(const unsigned char* row) { return static_cast<std::int32_t>(cmf::Get32(row)); }
inline const unsigned char* RowName(const unsigned char* row) { return row + 4; }
inline std::uint32_t ItemRowEntry(const unsigned char* row) { return cmf::Get32(row + 68); }

// Copies a caller's name into a 64-byte row field: up to its NUL, at most 63 characters, zero-padded.
void StoreName(unsigned char* field, const unsigned char* name);
// 0 when the names of two 64-byte fields agree up to their NUL, else their order.
int CompareNames(const unsigned char* a, const unsigned char* b);

// Where new ids come from (the framework's random numbers).
class IdSource {
public:
    virtual std::uint32_t Draw() = 0;

protected:
    ~IdSource() {}
};

// What an open resource file keeps between operations besides its tables.
struct State {
    unsigned char header[kTypeHeaderSize];
    std::uint32_t currentType;  // the type whose item table is loaded, 0 for none
    bool typeTableChanged;
    bool itemTableChanged;
    bool scanning;
    std::uint32_t scanIndex;
};

// The resource file's operations once its composite file is open (types: rows of kTypeRowSize,
// items: rows of kItemRowSize). Codes: 0, the store's, and those of CmFormat.h.
class Resources {
public:
    Resources(cmf::Composite& file, cmf::Table& types, cmf::Table& items, State& state, IdSource& ids)
        : file(file), types(types), items(items), st(state), ids(ids) {}

    // Lays the type table and the reserved entries into a new composite file.
    unsigned long Format();
    // Forgets the tables' state before the composite file is opened.
    void Reset();
    // Reads the type table of the open composite file; nothing is kept when it fails.
    unsigned long Open();
    // Writes the tables that changed; the tables go.
    unsigned long Close();
    // Writes the tables that changed.
    unsigned long WriteTables();

    // Entry of the item (0 when there is none); row is its row in the item table.
    std::uint32_t Find(std::uint32_t type, std::int32_t id, std::uint32_t& row);
    std::uint32_t FindByName(std::uint32_t type, const unsigned char* name, std::uint32_t& row);
    std::uint32_t Count(std::uint32_t type) const;
    std::uint32_t Random(std::uint32_t type);
    std::int32_t UniqueID(std::uint32_t type);
    bool BeginScan(std::uint32_t type);
    bool Next(std::int32_t& id, unsigned char* name, std::uint32_t* row);
    void EndScan() { st.scanning = false; }
    unsigned long Info(std::uint32_t type, std::int32_t id, unsigned char* name, std::uint32_t& size);
    unsigned long Read(void* buffer, std::uint32_t size, std::uint32_t type, std::int32_t id);
    unsigned long ReadByName(void* buffer, std::uint32_t size, std::uint32_t type, const unsigned char* name);
    unsigned long ReadByIndex(void* buffer, std::uint32_t size, std::uint32_t entry);
    unsigned long Write(const void* buffer, std::uint32_t size, std::uint32_t type, std::int32_t id,
                        const unsigned char* name, bool writeTables);
    unsigned long WriteByName(const void* buffer, std::uint32_t size, std::uint32_t type, const unsigned char* name,
                              bool writeTables);
    unsigned long Remove(std::uint32_t type, std::int32_t id);
    unsigned long RemoveByName(std::uint32_t type, const unsigned char* name);

private:
    unsigned long ReadTypeTable();
    unsigned long WriteTypeTable();
    std::uint32_t ItemTableEntry(std::uint32_t type) const;
    unsigned long WriteItemTable(std::uint32_t entry);
    unsigned long WriteData(std::uint32_t entry, const void* buffer, std::uint32_t size);
    unsigned long WriteNewItem(const void* buffer, std::uint32_t size, std::uint32_t type, std::int32_t id,
                               const unsigned char* name, bool writeTables, bool typeExists);
    unsigned long RemoveLastItem(std::uint32_t type);
    unsigned long RemoveRow(std::uint32_t type, std::uint32_t row);
    unsigned long LoadItemTable(std::uint32_t type);
    bool FindRow(std::int32_t id, std::uint32_t& row) const;
    bool FindRowByName(const unsigned char* name, std::uint32_t& row) const;
    bool FindTypeRow(std::uint32_t type, std::uint32_t& row) const;
    void PutHeaderRows();
    // Before a change to the items: every table entry and every item's data entry is a used entry
    // of the file that nothing else names (an item removed must not free what another holds).
    unsigned long CheckEntries();

    cmf::Composite& file;
    cmf::Table& types;
    cmf::Table& items;
    State& st;
    IdSource& ids;
};

}  // namespace res
}  // namespace vx
