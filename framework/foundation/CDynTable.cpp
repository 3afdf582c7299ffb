/*
 * Implements two growable tables, each on its own CMemBlock: CDynTable holds fixed-size byte rows
 * and CDynArray holds 4-byte values. Both hand growth, insertion, removal, trimming and sorting to
 * the Rows helper, which changes the table's allocated and used counts through references.
 * Searches are linear, and iterators are plain row indices kept below used; BeginScan and EndScan
 * raise and lower scanDepth. CDynTable's default comparison reads the row size from the static
 * gEntrySize, which each of its searches and sorts sets before calling the procedure.
 */
#include "CDynTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// Shared by every table: DefaultSortP receives only two row addresses, so the row size has to be
// stored here before each search or sort.
unsigned long CDynTable::gEntrySize = 0;

namespace {

// The row store both containers share: a block of `allocated` rows of `es` bytes, `used` in use.
struct Rows {
    // allocated and used refer into the owning table, so a Rows is a temporary view built for each
    // call.
    CMemBlock& block;
    unsigned long es;
    unsigned long expansion;
    unsigned long& allocated;
    unsigned long& used;

    char* At(unsigned long row) const { return block.Get() + static_cast<std::size_t>(row) * es; }

    // Makes room for n more rows and counts them as used; their bytes are left as they were.
    bool Append(unsigned long n) {
        if (n == 0) return true;
        // Refuses a count that would carry used past 32 bits.
        if (n > 0xFFFFFFFFUL - used) return false;
        if (used + n > allocated) {
            // An expansion of 0 makes the table fixed: once it is full it never grows. The
            // constructors set this after a failed allocation.
            if (expansion == 0) return false;
            const unsigned long need = used + n - allocated;
            // Grows by at least expansion rows, and by more when the request is larger. With 10
            // allocated, 10 used and expansion 8, appending 3 grows the table to 18 rows, while
            // appending 12 grows it to 22.
            const unsigned long growth = expansion > need ? expansion : need;
            const std::uint64_t rows = static_cast<std::uint64_t>(allocated) + growth;
            const std::uint64_t bytes = rows * es;
            // A block larger than 32 bits is refused before any resize.
            if (bytes > 0xFFFFFFFFULL) return false;
            if (!block.Resize(static_cast<unsigned long>(bytes), 1)) return false;
            allocated = static_cast<unsigned long>(rows);
        }
        used += n;
        return true;
    }

    void Fill(unsigned long first, unsigned long n, const char* entry) {
        // A null entry leaves the new rows' bytes as they were; this also happens when EntryCopy
        // could not make its copy.
        if (!entry) return;
        for (unsigned long k = 0; k < n; ++k) std::memcpy(At(first + k), entry, es);
    }

    bool Insert(unsigned long row, const char* entry, unsigned long n) {
        // Inserting at or past the end appends, whatever row was asked for.
        if (row >= used) {
            const unsigned long first = used;
            if (!Append(n)) return false;
            Fill(first, n, entry);
            return true;
        }
        const unsigned long oldUsed = used;
        if (!Append(n)) return false;
        // Addresses are taken only after Append, which may have moved the block; the old tail is
        // then shifted up by n rows.
        if (n) std::memmove(At(row + n), At(row), static_cast<std::size_t>(oldUsed - row) * es);
        Fill(row, n, entry);
        return true;
    }

    bool Remove(unsigned long row, unsigned long n) {
        if (row >= used) return false;
        // A count past the end is cut short: removing 5 rows from row 8 of 10 removes 2.
        if (n > used - row) n = used - row;
        const unsigned long tail = used - row - n;
        if (tail) std::memmove(At(row), At(row + n), static_cast<std::size_t>(tail) * es);
        used -= n;
        return true;
    }

    unsigned long Optimize() {
        const unsigned long before = block.Size();
        block.Resize(used * es, 1);  // a failure keeps the larger block, which still holds the rows
        allocated = used;
        // Returns the number of bytes released.
        return before - block.Size();
    }

    // Stable sort of the used rows by a three-way comparison of two row addresses.
    template <class Less>
    bool Sort(Less less) {
        if (used < 2) return true;
        try {
            // Sorting an index array, then copying the rows into a scratch buffer in that order,
            // moves rows of any size intact. Both vectors are built before any row is overwritten,
            // so a bad_alloc leaves the rows unsorted and reports failure.
            std::vector<unsigned long> order(used);
            for (unsigned long k = 0; k < used; ++k) order[k] = k;
            std::stable_sort(order.begin(), order.end(), [&](unsigned long a, unsigned long b) { return less(At(a), At(b)); });
            std::vector<char> sorted(static_cast<std::size_t>(used) * es);
            for (unsigned long k = 0; k < used; ++k) std::memcpy(&sorted[static_cast<std::size_t>(k) * es], At(order[k]), es);
            std::memcpy(At(0), sorted.data(), sorted.size());
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
};

long CompareBytes(const char* a, const char* b, unsigned long n) { return CMemPool::MemCompare(a, b, n); }

}  // namespace

// --- CDynTable ---------------------------------------------------------------------------------

CDynTable::CIterator::~CIterator() {}

CDynTable::CDynTable(unsigned long es, unsigned long exp, unsigned long initial, CMemPool* p)
    : CMemBlock(0, nullptr, 1), entrySize(es), expansion(exp), allocated(0), used(0), scanDepth(0) {
    // The initial size is computed in 64 bits. A size over 32 bits skips the allocation and leaves
    // the block invalid.
    const std::uint64_t bytes = static_cast<std::uint64_t>(es) * initial;
    if (bytes <= 0xFFFFFFFFULL) Constructor_(static_cast<unsigned long>(bytes), p ? p : CMemPool::Objects(), 0);
    // An invalid block leaves allocated at 0 and expansion at 0, so every later Grow or Insert of
    // rows fails instead of allocating.
    if (IsValid()) {
        allocated = initial;
    } else {
        entrySize = es;
        expansion = 0;
    }
}

CDynTable::CDynTable(const CDynTable& o)
    : CMemBlock(o), entrySize(o.entrySize), expansion(o.expansion), allocated(o.allocated), used(o.used),
      scanDepth(o.scanDepth) {
    // A copy whose block could not be made counts as empty but keeps the row size.
    if (!IsValid()) allocated = used = 0;
}

CDynTable& CDynTable::operator=(const CDynTable& o) {
    if (this == &o) return *this;
    CMemBlock::operator=(o);
    entrySize = o.entrySize;
    expansion = o.expansion;
    allocated = o.allocated;
    used = o.used;
    scanDepth = o.scanDepth;
    if (!IsValid()) allocated = used = 0;
    return *this;
}

CDynTable::~CDynTable() {}

void CDynTable::SetEntry(unsigned long row, const char* entry) { std::memcpy(GetEntry(row), entry, entrySize); }

long CDynTable::CompareEntries(const char* a, const char* b) const { return CompareBytes(a, b, entrySize); }

namespace {

// An entry taken from the table itself would move with the block when it grows: keep a copy.
struct EntryCopy {
    std::vector<char> bytes;
    const char* Keep(const char* entry, const CMemBlock& block, unsigned long es) {
        const char* lo = block.Get();
        // Only an entry inside this table's own block is copied; a pointer from outside is used as
        // given. If the copy cannot be made, the result is nullptr, and the new rows stay
        // unfilled.
        if (!entry || !lo || entry < lo || entry >= lo + block.Size()) return entry;
        try {
            bytes.assign(entry, entry + es);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return bytes.data();
    }
};

}  // namespace

unsigned char CDynTable::Grow(const char* entry, unsigned long n) {
    EntryCopy copy;
    entry = copy.Keep(entry, *this, entrySize);
    Rows rows{*this, entrySize, expansion, allocated, used};
    const unsigned long first = used;
    // When Append fails, used is unchanged and no row is written.
    if (!rows.Append(n)) return 0;
    rows.Fill(first, n, entry);
    return 1;
}

unsigned char CDynTable::Insert(unsigned long row, const char* entry, unsigned long n) {
    EntryCopy copy;
    entry = copy.Keep(entry, *this, entrySize);
    Rows rows{*this, entrySize, expansion, allocated, used};
    return rows.Insert(row, entry, n) ? 1 : 0;
}

unsigned char CDynTable::Remove(unsigned long row, unsigned long n) {
    Rows rows{*this, entrySize, expansion, allocated, used};
    return rows.Remove(row, n) ? 1 : 0;
}

unsigned long CDynTable::Optimize() {
    Rows rows{*this, entrySize, expansion, allocated, used};
    return rows.Optimize();
}

long CDynTable::DefaultSortP(const char* a, const char* b) { return CompareBytes(a, b, gEntrySize); }

unsigned char CDynTable::Search(const char* key, unsigned long& row, CompareProcPtr proc) {
    // Each row is compared as proc(row, key), and the first row answering 0 wins. row is left
    // untouched when nothing matches.
    if (used == 0) return 0;
    if (!proc) proc = DefaultSortP;
    gEntrySize = entrySize;
    ++scanDepth;
    unsigned char found = 0;
    for (unsigned long k = 0; k < used; ++k) {
        if (proc(GetEntry(k), key) == 0) {
            row = k;
            found = 1;
            break;
        }
    }
    --scanDepth;
    return found;
}

unsigned char CDynTable::Sort(CompareProcPtr proc) {
    if (!proc) proc = DefaultSortP;
    gEntrySize = entrySize;
    Rows rows{*this, entrySize, expansion, allocated, used};
    // The three-way result becomes a less-than test for the stable sort, so rows that compare
    // equal keep their order.
    return rows.Sort([proc](const char* a, const char* b) { return proc(a, b) < 0; }) ? 1 : 0;
}

unsigned char CDynTable::BeginScan(CIterator& it) {
    if (used == 0) return 0;
    it.index = 0;
    ++scanDepth;
    return 1;
}

unsigned char CDynTable::Goto(unsigned long row, CIterator& it) const {
    // Clamps the index: a row past the end goes to the last row and an empty table gives 0. It
    // always reports success.
    it.index = row < used ? row : (used ? used - 1 : 0);
    return 1;
}

unsigned char CDynTable::Previous(CIterator& it) const {
    // Stops at row 0 instead of wrapping.
    if (it.index == 0) return 0;
    --it.index;
    return 1;
}

unsigned char CDynTable::Next(CIterator& it) const {
    // Rows removed under a walk can leave the index beyond the end: the walk then ends.
    if (used == 0 || it.index >= used - 1) return 0;
    ++it.index;
    return 1;
}

void CDynTable::EndScan(CIterator&) {
    // Never lowers scanDepth below zero, so an extra EndScan is ignored.
    if (scanDepth) --scanDepth;
}

unsigned char CDynTable::SearchForward(const char* key, CIterator& it, CompareProcPtr proc) {
    if (!proc) proc = DefaultSortP;
    gEntrySize = entrySize;
    // Starts at the iterator's own row, so a caller must step past a match before searching again.
    // Unlike Search, this leaves scanDepth alone.
    for (unsigned long k = it.index; k < used; ++k) {
        if (proc(GetEntry(k), key) == 0) {
            it.index = k;
            return 1;
        }
    }
    return 0;
}

unsigned char CDynTable::SearchBackwards(const char* key, CIterator& it, CompareProcPtr proc) {
    if (!proc) proc = DefaultSortP;
    gEntrySize = entrySize;
    if (used == 0) return 0;
    // An index past the end starts the search at the last row. The test on k == 0 ends the loop
    // before the unsigned index could wrap.
    unsigned long k = it.index < used ? it.index : used - 1;
    for (;; --k) {
        if (proc(GetEntry(k), key) == 0) {
            it.index = k;
            return 1;
        }
        if (k == 0) return 0;
    }
}

// --- CDynArray ---------------------------------------------------------------------------------

CDynArray::CIterator::~CIterator() {}

CDynArray::CDynArray(unsigned long exp, unsigned long initial, CMemPool* p)
    : CMemBlock(0, nullptr, 1), expansion(exp), allocated(0), used(0), scanDepth(0) {
    // An initial count above 0x3FFFFFFF would overflow 4 * initial in 32 bits, so no block is made
    // and the array stays fixed at zero rows.
    if (initial <= 0x3FFFFFFFUL) Constructor_(4 * initial, p ? p : CMemPool::Objects(), 0);
    if (IsValid()) allocated = initial;
    else expansion = 0;
}

CDynArray::CDynArray(const CDynArray& o)
    : CMemBlock(o), expansion(o.expansion), allocated(o.allocated), used(o.used), scanDepth(o.scanDepth) {
    if (!IsValid()) allocated = used = 0;
}

CDynArray& CDynArray::operator=(const CDynArray& o) {
    if (this == &o) return *this;
    CMemBlock::operator=(o);
    expansion = o.expansion;
    allocated = o.allocated;
    used = o.used;
    scanDepth = o.scanDepth;
    if (!IsValid()) allocated = used = 0;
    return *this;
}

CDynArray::~CDynArray() {}

long CDynArray::CompareEntries(unsigned long a, unsigned long b) const {
    return CompareBytes(reinterpret_cast<const char*>(&(*this)[a]), reinterpret_cast<const char*>(&(*this)[b]), 4);
}

unsigned char CDynArray::Grow(long value, unsigned long n) {
    // Reuses Rows with a fixed row size of 4, filling each new row from the bytes of value.
    Rows rows{*this, 4, expansion, allocated, used};
    const unsigned long first = used;
    if (!rows.Append(n)) return 0;
    rows.Fill(first, n, reinterpret_cast<const char*>(&value));
    return 1;
}

unsigned char CDynArray::Insert(unsigned long row, long value, unsigned long n) {
    Rows rows{*this, 4, expansion, allocated, used};
    return rows.Insert(row, reinterpret_cast<const char*>(&value), n) ? 1 : 0;
}

unsigned char CDynArray::Remove(unsigned long row, unsigned long n) {
    Rows rows{*this, 4, expansion, allocated, used};
    return rows.Remove(row, n) ? 1 : 0;
}

unsigned long CDynArray::Optimize() {
    Rows rows{*this, 4, expansion, allocated, used};
    return rows.Optimize();
}

long CDynArray::DefaultSortP(const long* a, const long* b) {
    return static_cast<long>(static_cast<unsigned long>(*a) - static_cast<unsigned long>(*b));
}

unsigned char CDynArray::Search(long value, unsigned long& row) {
    if (used == 0) return 0;
    ++scanDepth;
    unsigned char found = 0;
    for (unsigned long k = 0; k < used; ++k) {
        // Values are compared directly; no comparison procedure is used here.
        if ((*this)[k] == value) {
            row = k;
            found = 1;
            break;
        }
    }
    --scanDepth;
    return found;
}

unsigned char CDynArray::Sort(CompareProcPtr proc) {
    if (!proc) proc = DefaultSortP;
    Rows rows{*this, 4, expansion, allocated, used};
    return rows.Sort([proc](const char* a, const char* b) {
        return proc(reinterpret_cast<const long*>(a), reinterpret_cast<const long*>(b)) < 0;
    }) ? 1 : 0;
}

unsigned char CDynArray::BeginScan(CIterator& it) {
    if (used == 0) return 0;
    it.index = 0;
    ++scanDepth;
    return 1;
}

unsigned char CDynArray::Goto(unsigned long row, CIterator& it) const {
    it.index = row < used ? row : (used ? used - 1 : 0);
    return 1;
}

unsigned char CDynArray::Previous(CIterator& it) const {
    if (it.index == 0) return 0;
    --it.index;
    return 1;
}

unsigned char CDynArray::Next(CIterator& it) const {
    if (used == 0 || it.index >= used - 1) return 0;
    ++it.index;
    return 1;
}

void CDynArray::EndScan(CIterator&) {
    if (scanDepth) --scanDepth;
}

unsigned char CDynArray::SearchForward(long value, CIterator& it) {
    for (unsigned long k = it.index; k < used; ++k) {
        if ((*this)[k] == value) {
            it.index = k;
            return 1;
        }
    }
    return 0;
}

unsigned char CDynArray::SearchBackwards(long value, CIterator& it) {
    if (used == 0) return 0;
    // Same clamping and wrap guard as CDynTable::SearchBackwards.
    unsigned long k = it.index < used ? it.index : used - 1;
    for (;; --k) {
        if ((*this)[k] == value) {
            it.index = k;
            return 1;
        }
        if (k == 0) return 0;
    }
}
