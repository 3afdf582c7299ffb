/*
 * Keeps the typed items of a resource file on a composite file. Entry 0 holds the type table: a
 * fixed header, then one row per type with its item count and the entry of its item table. Each
 * item table has a short header, then one row per item with its id, its name and the entry that
 * holds its data. Only one item table is held in memory at a time: LoadItemTable swaps it in,
 * writing the one it replaces first if it changed. Each change first runs CheckEntries, so a file
 * whose tables disagree is reported and left as it is.
 */
#include "ResStore.h"

#include <cstring>
#include <new>
#include <vector>

namespace vx {
namespace res {

using namespace cmf;

// Always fills all kNameSize bytes and copies at most kNameSize - 1 of them, so the stored name
// always ends in a zero byte. A null name is stored as all zeros.
void StoreName(unsigned char* field, const unsigned char* name) {
    std::memset(field, 0, kNameSize);
    if (!name) return;
    std::size_t n = 0;
    while (n < kNameSize - 1 && name[n]) ++n;
    std::memcpy(field, name, n);
}

// Compares byte by byte as unsigned values, like strcmp, and stops at the first zero byte or after
// kNameSize bytes.
int CompareNames(const unsigned char* a, const unsigned char* b) {
    for (std::uint32_t k = 0; k < kNameSize; ++k) {
        if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
        if (a[k] == 0) return 0;
    }
    return 0;
}

// --- tables ----------------------------------------------------------------------------------------

bool Resources::FindTypeRow(std::uint32_t type, std::uint32_t& row) const {
    // A linear search over the used rows; it finds the first row whose type matches.
    if (!types.Exists()) return false;
    for (std::uint32_t k = 0; k < types.Used(); ++k)
        if (RowType(types.Row(k)) == type) {
            row = k;
            return true;
        }
    return false;
}

// Answers 0 for a type with no row; entry 0 is the type table itself, so it can never be an item
// table.
std::uint32_t Resources::ItemTableEntry(std::uint32_t type) const {
    std::uint32_t row = 0;
    return FindTypeRow(type, row) ? TypeRowEntry(types.Row(row)) : 0;
}

// Keeps the header's row counts equal to the table in memory, so the header can be written as it
// stands.
void Resources::PutHeaderRows() {
    Put32(st.header + 36, types.Allocated());
    Put32(st.header + 40, types.Used());
}

// Entry 0 must be at least a header long; its row counts sit in the header's words at 36 and 40.
unsigned long Resources::ReadTypeTable() {
    const std::uint32_t size = file.EntrySize(0);
    if (size < kTypeHeaderSize) return kBadDirectory;
    if (unsigned long r = file.ReadEntryPartial(0, st.header, 0, kTypeHeaderSize)) return r;
    const std::uint32_t allocatedRows = Get32(st.header + 36);
    const std::uint32_t usedRows = Get32(st.header + 40);
    if (usedRows > allocatedRows) return kBadDirectory;
    if (allocatedRows) {
        // Stops the size sum from wrapping around 32 bits before the next line compares it with
        // the entry's size.
        if (allocatedRows > (0xFFFFFFFFu - kTypeHeaderSize) / kTypeRowSize) return kBadDirectory;
        // With no rows allocated, the entry's exact size is not checked; otherwise it must be
        // exactly header plus rows.
        if (size != kTypeHeaderSize + kTypeRowSize * allocatedRows) return kBadDirectory;
    }
    if (!types.Make(allocatedRows, 4)) return kNoMemory;
    if (usedRows) {
        // Only the used rows are read; the spare rows keep whatever Make left in them.
        if (unsigned long r = file.ReadEntryPartial(0, types.Data(), kTypeHeaderSize, usedRows * kTypeRowSize)) return r;
    }
    types.SetUsed(usedRows);
    // Entries 0 to 10 belong to the file itself: a table that points there is damaged.
    for (std::uint32_t k = 0; k < usedRows; ++k)
        if (TypeRowEntry(types.Row(k)) <= kLastReserved) return kBadDirectory;
    return kOk;
}

// Sets the entry to exactly size bytes before writing; a size of 0 leaves the entry empty and
// writes nothing.
unsigned long Resources::WriteData(std::uint32_t entry, const void* buffer, std::uint32_t size) {
    if (unsigned long r = file.AllocateEntry(entry, size)) return r;
    return size ? file.WriteEntry(entry, buffer) : kOk;
}

// Four or more spare rows shrink the table to its used rows before writing. For example, 10
// allocated and 5 used become 5 rows, so the entry holds kItemHeaderSize + 5 * kItemRowSize bytes.
// The first two words of the header give the allocated and used counts.
unsigned long Resources::WriteItemTable(std::uint32_t entry) {
    if (items.Allocated() - items.Used() >= 4) items.Optimize();
    const std::uint32_t rows = items.Allocated();
    try {
        std::vector<unsigned char> bytes(kItemHeaderSize + static_cast<std::size_t>(rows) * kItemRowSize, 0);
        Put32(bytes.data(), rows);
        Put32(bytes.data() + 4, items.Used());
        if (items.Used())
            std::memcpy(bytes.data() + kItemHeaderSize, items.Data(), static_cast<std::size_t>(items.Used()) * kItemRowSize);
        // The change flag is cleared only after the write succeeds, so a failed write is tried
        // again on the next flush.
        if (unsigned long r = WriteData(entry, bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return r;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    st.itemTableChanged = false;
    return kOk;
}

// Writes the type table only when it changed, then the loaded item table if it changed. The item
// table is written after the type table, so the type row that points to its entry is already on
// disk.
unsigned long Resources::WriteTypeTable() {
    if (!types.Exists()) return kBadDirectory;
    if (types.Allocated() < types.Used()) return kBadDirectory;
    if (st.typeTableChanged) {
        if (types.Allocated() - types.Used() >= 4) types.Optimize();
        const std::uint32_t rows = types.Allocated();
        PutHeaderRows();
        try {
            // Spare rows past the used ones are written as zeros, so the entry's size matches the
            // allocated count in the header.
            std::vector<unsigned char> bytes(kTypeHeaderSize + static_cast<std::size_t>(rows) * kTypeRowSize, 0);
            std::memcpy(bytes.data(), st.header, kTypeHeaderSize);
            if (types.Used())
                std::memcpy(bytes.data() + kTypeHeaderSize, types.Data(),
                            static_cast<std::size_t>(types.Used()) * kTypeRowSize);
            if (unsigned long r = WriteData(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return r;
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        st.typeTableChanged = false;
    }
    if (st.currentType && st.itemTableChanged) return WriteItemTable(ItemTableEntry(st.currentType));
    return kOk;
}

unsigned long Resources::WriteTables() { return WriteTypeTable(); }

unsigned long Resources::LoadItemTable(std::uint32_t type) {
    if (!file.IsOpen() || !types.Exists()) return kNotOpen;
    // Type 0 never counts as loaded, because currentType 0 means that no table is loaded.
    if (type == st.currentType && st.currentType != 0) return kOk;
    // A changed table is written before another takes its place, also when the new type has no
    // items yet, so that no added or renamed item is lost.
    if (st.currentType && st.itemTableChanged) {
        if (unsigned long r = WriteItemTable(ItemTableEntry(st.currentType))) return r;
    }
    std::uint32_t row = 0;
    // An unknown type leaves an empty table with room to grow. WriteNewItem relies on this when it
    // adds the first item of a new type.
    if (!FindTypeRow(type, row)) {
        st.currentType = 0;
        items.Make(0, 4);
        st.itemTableChanged = false;
        return kNoSuchItem;
    }
    // No type counts as loaded while its table is being read, so a failure below leaves nothing
    // loaded.
    st.currentType = 0;
    st.itemTableChanged = false;
    const std::uint32_t entry = TypeRowEntry(types.Row(row));
    const std::uint32_t size = file.EntrySize(entry);
    if (size < kItemHeaderSize) return kBadDirectory;
    unsigned char head[kItemHeaderSize];
    if (unsigned long r = file.ReadEntryPartial(entry, head, 0, kItemHeaderSize)) return r;
    const std::uint32_t allocatedRows = Get32(head);
    const std::uint32_t usedRows = Get32(head + 4);
    // The same checks as for the type table: counts in order, no wrap-around, and an exact size.
    if (usedRows > allocatedRows || allocatedRows > (0xFFFFFFFFu - kItemHeaderSize) / kItemRowSize ||
        size != kItemHeaderSize + kItemRowSize * allocatedRows)
        return kBadDirectory;
    if (!items.Make(allocatedRows, 4)) return kNoMemory;
    if (usedRows) {
        if (unsigned long r = file.ReadEntryPartial(entry, items.Data(), kItemHeaderSize, usedRows * kItemRowSize)) {
            items.Make(0, 4);
            return r;
        }
    }
    items.SetUsed(usedRows);
    for (std::uint32_t k = 0; k < usedRows; ++k) {
        const std::uint32_t data = ItemRowEntry(items.Row(k));
        // An item may not point at a reserved entry or at its own item table.
        if (data <= kLastReserved || data == entry) {
            items.Make(0, 4);
            return kBadDirectory;
        }
    }
    st.currentType = type;
    return kOk;
}

// Before any change, each type's table entry and each item's data entry must be a used entry in
// the directory, past the reserved ones, and named by no other row. For example, two items that
// share one data entry fail here, so removing one could not free the other's data. Nothing is
// changed by this check.
unsigned long Resources::CheckEntries() {
    if (!types.Exists()) return kNotOpen;
    const std::uint32_t entries = file.Allocated();
    try {
        std::vector<bool> named(entries, false);
        auto take = [&](std::uint32_t entry) {
            if (entry <= kLastReserved || entry >= entries || named[entry] || !file.EntryIsUsed(entry)) return false;
            named[entry] = true;
            return true;
        };
        for (std::uint32_t k = 0; k < types.Used(); ++k)
            if (!take(TypeRowEntry(types.Row(k)))) return kBadDirectory;
        std::vector<unsigned char> rows;
        for (std::uint32_t k = 0; k < types.Used(); ++k) {
            const unsigned char* type = types.Row(k);
            std::uint32_t used = 0;
            const unsigned char* row = nullptr;
            // The loaded table is checked from memory because it may hold rows not yet written.
            if (st.currentType && RowType(type) == st.currentType) {
                used = items.Used();  // the loaded table, with its changes
                row = items.Data();
            } else {
                const std::uint32_t entry = TypeRowEntry(type);
                const std::uint32_t size = file.EntrySize(entry);
                unsigned char head[kItemHeaderSize];
                if (size < kItemHeaderSize) return kBadDirectory;
                if (unsigned long r = file.ReadEntryPartial(entry, head, 0, kItemHeaderSize)) return r;
                const std::uint32_t allocatedRows = Get32(head);
                used = Get32(head + 4);
                if (used > allocatedRows || allocatedRows > (0xFFFFFFFFu - kItemHeaderSize) / kItemRowSize ||
                    size != kItemHeaderSize + kItemRowSize * allocatedRows)
                    return kBadDirectory;
                // Other types' tables are read into one buffer that is reused for each type.
                rows.resize(static_cast<std::size_t>(used) * kItemRowSize);
                if (used)
                    if (unsigned long r = file.ReadEntryPartial(entry, rows.data(), kItemHeaderSize, used * kItemRowSize))
                        return r;
                row = rows.data();
            }
            for (std::uint32_t n = 0; n < used; ++n)
                if (!take(ItemRowEntry(row + static_cast<std::size_t>(n) * kItemRowSize))) return kBadDirectory;
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return kOk;
}

bool Resources::FindRow(std::int32_t id, std::uint32_t& row) const {
    for (std::uint32_t k = 0; k < items.Used(); ++k)
        if (RowId(items.Row(k)) == id) {
            row = k;
            return true;
        }
    return false;
}

bool Resources::FindRowByName(const unsigned char* name, std::uint32_t& row) const {
    unsigned char key[kNameSize];
    // The key is cut and padded like a stored name, so a name longer than kNameSize - 1 bytes
    // matches its shortened stored form.
    StoreName(key, name);
    for (std::uint32_t k = 0; k < items.Used(); ++k)
        if (CompareNames(RowName(items.Row(k)), key) == 0) {
            row = k;
            return true;
        }
    return false;
}

// --- file life -------------------------------------------------------------------------------------

unsigned long Resources::Format() {
    // Entry 0 gets a header of zeros, meaning no rows allocated and none used, which ReadTypeTable
    // accepts. Then entries 1 to kLastReserved are marked in use.
    unsigned long r = file.UseEntry(0);
    if (!r) r = file.AllocateEntry(0, kTypeHeaderSize);
    if (!r) {
        unsigned char zeros[kTypeHeaderSize] = {};
        r = file.WriteEntry(0, zeros);
    }
    for (std::uint32_t n = 1; !r && n <= kLastReserved; ++n) r = file.UseEntry(n);
    return r;
}

// Forgets the loaded item table and every change flag, and writes nothing.
void Resources::Reset() {
    st.typeTableChanged = false;
    st.itemTableChanged = false;
    st.currentType = 0;
    st.scanning = false;
    items.Make(0, 4);
}

unsigned long Resources::Open() {
    if (unsigned long r = ReadTypeTable()) {
        // On failure no type table is kept, so the checks on types.Exists() report the file as not
        // open.
        types.Drop();
        return r;
    }
    return kOk;
}

unsigned long Resources::Close() {
    // The tables are dropped even when writing fails, and the write's code is returned.
    const unsigned long written = WriteTypeTable();
    types.Drop();
    st.currentType = 0;
    st.itemTableChanged = false;
    st.typeTableChanged = false;
    st.scanning = false;
    return written;
}

// --- look-ups --------------------------------------------------------------------------------------

std::uint32_t Resources::Find(std::uint32_t type, std::int32_t id, std::uint32_t& index) {
    // Answers the item's data entry, or 0 when the type or id is not found. index is set only when
    // the item is found.
    if (LoadItemTable(type)) return 0;
    std::uint32_t row = 0;
    if (!FindRow(id, row)) return 0;
    index = row;
    return ItemRowEntry(items.Row(row));
}

std::uint32_t Resources::FindByName(std::uint32_t type, const unsigned char* name, std::uint32_t& index) {
    if (LoadItemTable(type)) return 0;
    std::uint32_t row = 0;
    if (!FindRowByName(name, row)) return 0;
    index = row;
    return ItemRowEntry(items.Row(row));
}

// Reads the count kept in the type row and loads no item table.
std::uint32_t Resources::Count(std::uint32_t type) const {
    std::uint32_t row = 0;
    if (!file.IsOpen() || !FindTypeRow(type, row)) return 0;
    return RowCount(types.Row(row));
}

std::uint32_t Resources::Random(std::uint32_t type) {
    if (LoadItemTable(type) || items.Used() == 0) return 0;
    // The draw is reduced to a row: for example, a draw of 17 with 5 items picks row 2.
    const std::uint32_t r = ids.Draw();
    return static_cast<std::uint32_t>(RowId(items.Row(r % items.Used())));
}

// Draws until the id is not -1 and no item of this type already has it. When the type has no
// items, any id but -1 is accepted.
std::int32_t Resources::UniqueID(std::uint32_t type) {
    const bool hasItems = file.IsOpen() && LoadItemTable(type) == kOk;
    for (;;) {
        const std::int32_t id = static_cast<std::int32_t>(ids.Draw());
        std::uint32_t row = 0;
        if (id != -1 && !(hasItems && FindRow(id, row))) return id;
    }
}

// Scanning is cleared first, so Next answers false after a failed BeginScan.
bool Resources::BeginScan(std::uint32_t type) {
    st.scanning = false;
    if (LoadItemTable(type) || items.Used() == 0) return false;
    st.scanIndex = 0;
    st.scanning = true;
    return true;
}

bool Resources::Next(std::int32_t& id, unsigned char* name, std::uint32_t* index) {
    // Next walks whichever item table is loaded, so loading another type between calls changes
    // which rows it returns.
    if (!st.scanning || st.scanIndex >= items.Used()) return false;
    const unsigned char* row = items.Row(st.scanIndex);
    id = RowId(row);
    if (name) std::memcpy(name, RowName(row), kNameSize);
    if (index) *index = st.scanIndex;
    ++st.scanIndex;
    return true;
}

unsigned long Resources::Info(std::uint32_t type, std::int32_t id, unsigned char* name, std::uint32_t& size) {
    if (!file.IsOpen()) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    std::uint32_t row = 0;
    if (!FindRow(id, row)) return kNoSuchItem;
    if (name) std::memcpy(name, RowName(items.Row(row)), kNameSize);
    size = file.EntrySize(ItemRowEntry(items.Row(row)));
    return kOk;
}

unsigned long Resources::Read(void* buffer, std::uint32_t size, std::uint32_t type, std::int32_t id) {
    if (!file.IsOpen()) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    std::uint32_t row = 0;
    if (!FindRow(id, row)) return kNoSuchItem;
    const std::uint32_t entry = ItemRowEntry(items.Row(row));
    // The buffer must hold the whole entry; a larger size is accepted and only the entry's bytes
    // are read.
    if (size < file.EntrySize(entry)) return kTooSmall;
    return file.ReadEntry(entry, buffer);
}

unsigned long Resources::ReadByName(void* buffer, std::uint32_t size, std::uint32_t type, const unsigned char* name) {
    // A null name reads the item whose id is 0.
    if (!name) return Read(buffer, size, type, 0);
    if (!file.IsOpen()) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    std::uint32_t row = 0;
    if (!FindRowByName(name, row)) return kNoSuchItem;
    const std::uint32_t entry = ItemRowEntry(items.Row(row));
    if (size < file.EntrySize(entry)) return kTooSmall;
    return file.ReadEntry(entry, buffer);
}

// Reads any entry by its number, with no look-up in the tables; only entry 0 is refused.
unsigned long Resources::ReadByIndex(void* buffer, std::uint32_t size, std::uint32_t entry) {
    if (!file.IsOpen()) return kNotOpen;
    if (entry == 0) return kNoSuchItem;
    if (size < file.EntrySize(entry)) return kTooSmall;
    return file.ReadEntry(entry, buffer);
}

// --- changes ---------------------------------------------------------------------------------------

unsigned long Resources::Write(const void* buffer, std::uint32_t size, std::uint32_t type, std::int32_t id,
                               const unsigned char* name, bool writeTables) {
    if (!file.IsOpen()) return kNotOpen;
    // kNoSuchItem here only means the type has no items yet, and a new item is still allowed.
    const unsigned long loaded = LoadItemTable(type);
    if (loaded && loaded != kNoSuchItem) return loaded;
    if (unsigned long r = CheckEntries()) return r;
    std::uint32_t row = 0;
    // An existing id keeps its data entry; it is renamed only when a name is given, and its data
    // is rewritten to the new size.
    if (loaded == kOk && FindRow(id, row)) {
        if (name) {
            StoreName(items.Row(row) + 4, name);
            st.itemTableChanged = true;
        }
        return WriteData(ItemRowEntry(items.Row(row)), buffer, size);
    }
    return WriteNewItem(buffer, size, type, id, name, writeTables, loaded == kOk);
}

unsigned long Resources::WriteByName(const void* buffer, std::uint32_t size, std::uint32_t type,
                                     const unsigned char* name, bool writeTables) {
    if (!file.IsOpen()) return kNotOpen;
    const unsigned long loaded = LoadItemTable(type);
    if (loaded && loaded != kNoSuchItem) return loaded;
    if (unsigned long r = CheckEntries()) return r;
    std::uint32_t row = 0;
    if (loaded == kOk && FindRowByName(name, row)) return WriteData(ItemRowEntry(items.Row(row)), buffer, size);
    // An id of -1 asks WriteNewItem to draw a new id.
    return WriteNewItem(buffer, size, type, -1, name, writeTables, loaded == kOk);
}

// Takes a free entry and writes the data, then adds the item row, then adds a type row if needed,
// then raises the count. Each failure frees the entries already taken and removes the row already
// added, so the tables in memory match the file again.
unsigned long Resources::WriteNewItem(const void* buffer, std::uint32_t size, std::uint32_t type, std::int32_t id,
                                      const unsigned char* name, bool writeTables, bool typeExists) {
    std::uint32_t data = 0;
    if (unsigned long r = file.UseFreeEntry(data)) return r;
    if (unsigned long r = WriteData(data, buffer, size)) {
        file.FreeEntry(data);
        return r;
    }
    if (id == -1) {
        std::uint32_t row = 0;
        do id = static_cast<std::int32_t>(ids.Draw());
        while (id == -1 || (typeExists && FindRow(id, row)));
    }
    unsigned char item[kItemRowSize] = {};
    Put32(item, static_cast<std::uint32_t>(id));
    StoreName(item + 4, name);
    // The item row holds the id at offset 0, the name at 4 and the data entry at 68.
    Put32(item + 68, data);
    if (!items.Append(item, 1)) {
        file.FreeEntry(data);
        return kNoMemory;
    }
    std::uint32_t typeRow = 0;
    if (!typeExists) {
        std::uint32_t tableEntry = 0;
        unsigned char t[kTypeRowSize] = {};
        Put32(t, type);
        unsigned long r = file.UseFreeEntry(tableEntry);
        if (!r) {
            // The type row holds the type at offset 0 and its item table's entry at 40. The entry
            // is filled only when the item table is first written.
            Put32(t + 40, tableEntry);
            if (!types.Append(t, 1)) {
                file.FreeEntry(tableEntry);
                r = kNoMemory;
            }
        }
        if (r) {
            file.FreeEntry(data);
            items.Remove(items.Used() - 1, 1);
            return r;
        }
        // The new type's table is now the one loaded, so the row just added to items belongs to
        // it.
        st.currentType = type;
        PutHeaderRows();
    }
    // The type row's position is looked up again for both a new and an existing type; a new row
    // was appended at the end.
    FindTypeRow(type, typeRow);
    unsigned char* counted = types.Row(typeRow);
    Put32(counted + 4, RowCount(counted) + 1);
    st.itemTableChanged = true;
    st.typeTableChanged = true;
    // With writeTables false, the changes stay in memory until WriteTables, LoadItemTable or Close
    // writes them.
    return writeTables ? WriteTypeTable() : kOk;
}

// Removes the type row of a type whose last item is gone, then frees its item table's entry. No
// item table is loaded afterwards.
unsigned long Resources::RemoveLastItem(std::uint32_t type) {
    std::uint32_t row = 0;
    if (!FindTypeRow(type, row)) return kNoSuchItem;
    const std::uint32_t tableEntry = TypeRowEntry(types.Row(row));
    types.Remove(row, 1);
    st.currentType = 0;
    st.itemTableChanged = false;
    st.typeTableChanged = true;
    if (unsigned long r = file.FreeEntry(tableEntry)) return r;
    return WriteTypeTable();
}

unsigned long Resources::RemoveRow(std::uint32_t type, std::uint32_t row) {
    // The data entry is freed before the row is removed, so a failed free leaves the row pointing
    // at it.
    if (unsigned long r = file.FreeEntry(ItemRowEntry(items.Row(row)))) return r;
    items.Remove(row, 1);
    // The last item removed takes its type with it, so no empty item table stays in the file.
    if (items.Used() == 0) return RemoveLastItem(type);
    std::uint32_t typeRow = 0;
    if (FindTypeRow(type, typeRow)) {
        unsigned char* counted = types.Row(typeRow);
        // The count is not lowered below 0.
        if (RowCount(counted)) Put32(counted + 4, RowCount(counted) - 1);
    }
    st.itemTableChanged = true;
    st.typeTableChanged = true;
    return WriteTypeTable();
}

unsigned long Resources::Remove(std::uint32_t type, std::int32_t id) {
    if (!file.IsOpen()) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    std::uint32_t row = 0;
    if (!FindRow(id, row)) return kNoSuchItem;
    // The entries are checked only after the item is found, and before anything is freed.
    if (unsigned long r = CheckEntries()) return r;
    return RemoveRow(type, row);
}

unsigned long Resources::RemoveByName(std::uint32_t type, const unsigned char* name) {
    if (!file.IsOpen()) return kNotOpen;
    if (unsigned long r = LoadItemTable(type)) return r;
    std::uint32_t row = 0;
    if (!FindRowByName(name, row)) return kNoSuchItem;
    if (unsigned long r = CheckEntries()) return r;
    return RemoveRow(type, row);
}

}  // namespace res
}  // namespace vx
