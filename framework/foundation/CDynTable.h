// CDynTable: a growable table of fixed-size rows in its own block, growing by a fixed number of
// rows (its expansion; 0 never grows), searched and sorted with a compare procedure that answers 0
// on a match, walked with an iterator while a scan depth tells others a walk is under way.
// CDynArray: the same container for 32-bit signed values, searched by equality.
#pragma once

#include "CMemBlock.h"

// Stores rows of entrySize bytes back to back in the inherited block, so row r starts r times
// entrySize bytes in. The used field counts live rows and allocated counts the rows the block has
// room for. Grow and Insert add rows and Remove drops them. A scan sits between BeginScan and
// EndScan, which take the table non-const. Goto, Previous and Next are const and move only the
// iterator's index. Search and Sort take a compare procedure that is null unless one is passed.
class VX_API CDynTable : public CMemBlock {
public:
    // Receives a row and a key; Search, Sort and both directed searches take one as their last
    // argument.
    typedef long (*CompareProcPtr)(const char* row, const char* key);

    // Holds only a row index; the table reads rows through it with Current and CurrentIndex.
    class VX_API CIterator : public CBaseObject {
    public:
        CIterator() : index(0) {}
        CIterator(const CIterator& o) : CBaseObject(o), index(o.index) {}
        // Assignment copies the index alone and leaves the base part as it was; self-assignment
        // changes nothing.
        CIterator& operator=(const CIterator& o) {
            if (this != &o) index = o.index;
            return *this;
        }
        ~CIterator() override;
        unsigned long index;
    };

    // The defaults give 4-byte rows, growth by 32 rows and no rows reserved at first.
    CDynTable(unsigned long entrySize = 4, unsigned long expansion = 32, unsigned long initial = 0,
              CMemPool* pool = nullptr);
    CDynTable(const CDynTable& other);
    CDynTable& operator=(const CDynTable& other);
    ~CDynTable() override;

    unsigned long EntrySize() const { return entrySize; }
    unsigned long Expansion() const { return expansion; }
    unsigned long Allocated() const { return allocated; }
    unsigned long Used() const { return used; }
    void SetExpansion(unsigned long rows) { expansion = rows; }
    // Rows that can still be added without enlarging the block; for example, 32 allocated and 20
    // used give 12.
    unsigned long Unused() const { return allocated - used; }
    // The index just past the last used row: a table of 5 rows answers 5, an empty one answers 0.
    unsigned long OutIndex() const { return used; }
    unsigned char Scanning() const { return scanDepth != 0 ? 1 : 0; }

    // The row is widened to size_t before multiplying, so the product is formed in the wider type;
    // row 3 of 12-byte rows starts at byte 36. No bound is checked.
    char* GetEntry(unsigned long row) const { return data + static_cast<std::size_t>(row) * entrySize; }
    void SetEntry(unsigned long row, const char* entry);
    long CompareEntries(const char* a, const char* b) const;
    long CompareEntries(unsigned long a, unsigned long b) const { return CompareEntries(GetEntry(a), GetEntry(b)); }

    unsigned char Grow(const char* entry, unsigned long n);
    // Fills every reserved but unused row with copies of entry; 32 allocated and 20 used pass n =
    // 12, and a full table passes 0.
    unsigned char GrowAll(const char* entry) { return Grow(entry, allocated - used); }
    unsigned char Insert(unsigned long row, const char* entry, unsigned long n);
    unsigned char Remove(unsigned long row, unsigned long n);
    // Drops all rows by zeroing used; the block and allocated stay, so later growth reuses the
    // room. Always answers 1.
    unsigned char RemoveAll() { used = 0; return 1; }
    unsigned long Optimize();

    // The row is taken by reference to carry a row index back to the caller.
    unsigned char Search(const char* key, unsigned long& row, CompareProcPtr proc = nullptr);
    unsigned char Sort(CompareProcPtr proc = nullptr);

    unsigned char BeginScan(CIterator& it);
    // Returns a pointer into the block at the iterator's row with no bound check.
    char* Current(const CIterator& it) const { return GetEntry(it.index); }
    unsigned long CurrentIndex(const CIterator& it) const { return it.index; }
    unsigned char Goto(unsigned long row, CIterator& it) const;
    unsigned char Previous(CIterator& it) const;
    unsigned char Next(CIterator& it) const;
    void EndScan(CIterator& it);
    unsigned char SearchForward(const char* key, CIterator& it, CompareProcPtr proc = nullptr);
    unsigned char SearchBackwards(const char* key, CIterator& it, CompareProcPtr proc = nullptr);

protected:
    static long DefaultSortP(const char* a, const char* b);
    static VX_API unsigned long gEntrySize;  // entry size of the table whose search or sort runs

    // Bytes per row, the stride GetEntry multiplies by.
    unsigned long entrySize;
    // Rows added at each growth; SetExpansion replaces it at any time.
    unsigned long expansion;
    // Rows the block has room for.
    unsigned long allocated;
    // Rows in use, answered by Used and OutIndex.
    unsigned long used;
    // Count of open scans; Scanning folds it to 1 or 0.
    unsigned long scanDepth;
};
VX_LAYOUT32(CDynTable, 44);
VX_LAYOUT32(CDynTable::CIterator, 8);

// Gives the table's interface for long values, read and written as long instead of through byte
// pointers; its searches take a value rather than a compare procedure.
class VX_API CDynArray : public CMemBlock {
public:
    typedef long (*CompareProcPtr)(const long* a, const long* b);

    class VX_API CIterator : public CBaseObject {
    public:
        CIterator() : index(0) {}
        CIterator(const CIterator& o) : CBaseObject(o), index(o.index) {}
        CIterator& operator=(const CIterator& o) {
            if (this != &o) index = o.index;
            return *this;
        }
        ~CIterator() override;
        unsigned long index;
    };

    CDynArray(unsigned long expansion = 32, unsigned long initial = 0, CMemPool* pool = nullptr);
    CDynArray(const CDynArray& other);
    CDynArray& operator=(const CDynArray& other);
    ~CDynArray() override;

    // Fixed at 4, the width of long on Windows, matching the casts to long* below.
    unsigned long EntrySize() const { return 4; }
    unsigned long Expansion() const { return expansion; }
    unsigned long Allocated() const { return allocated; }
    unsigned long Used() const { return used; }
    void SetExpansion(unsigned long rows) { expansion = rows; }
    unsigned long Unused() const { return allocated - used; }
    unsigned long OutIndex() const { return used; }
    unsigned char Scanning() const { return scanDepth != 0 ? 1 : 0; }

    // Returns a writable reference even from a const array, so callers can change values through a
    // const object; no bound is checked.
    long& operator[](unsigned long row) const { return reinterpret_cast<long*>(data)[row]; }
    long GetEntry(unsigned long row) const { return reinterpret_cast<long*>(data)[row]; }
    void SetEntry(unsigned long row, long value) { reinterpret_cast<long*>(data)[row] = value; }
    long CompareEntries(unsigned long a, unsigned long b) const;

    unsigned char Grow(long value, unsigned long n);
    unsigned char GrowAll(long value) { return Grow(value, allocated - used); }
    unsigned char Insert(unsigned long row, long value, unsigned long n);
    unsigned char Remove(unsigned long row, unsigned long n);
    // Zeroes used and keeps the block and allocated for reuse; always answers 1.
    unsigned char RemoveAll() { used = 0; return 1; }
    unsigned long Optimize();

    unsigned char Search(long value, unsigned long& row);
    unsigned char Sort(CompareProcPtr proc = nullptr);

    unsigned char BeginScan(CIterator& it);
    // A writable reference to the value at the iterator's index, reached through operator[].
    long& Current(const CIterator& it) const { return (*this)[it.index]; }
    unsigned long CurrentIndex(const CIterator& it) const { return it.index; }
    unsigned char Goto(unsigned long row, CIterator& it) const;
    unsigned char Previous(CIterator& it) const;
    unsigned char Next(CIterator& it) const;
    void EndScan(CIterator& it);
    unsigned char SearchForward(long value, CIterator& it);
    unsigned char SearchBackwards(long value, CIterator& it);

protected:
    static long DefaultSortP(const long* a, const long* b);

    unsigned long expansion;
    unsigned long allocated;
    unsigned long used;
    unsigned long scanDepth;
};
VX_LAYOUT32(CDynArray, 40);
VX_LAYOUT32(CDynArray::CIterator, 8);
