/*
 * Keeps the keyed list inside one heap block laid out as listman.h describes, locking it around
 * each access through a View that reads header words and table entries by byte offset. Records run
 * in descending key order, and Find scans linearly for a match or the insertion point.
 * KeyedListSet chooses Insert, Resize or Remove from whether the key exists and whether the new
 * length is zero. Each edit shifts the data, key table and offset table in place and rewrites the
 * header to match. Grow and Shrink change the block's size and lock it again.
 */
#include "controls/listman.h"

#include <string.h>

#include "controls/msgbox.h"

namespace {

const char kSource[] = "listman";

enum { kTotal = 0, kCount = 1, kOffsetTable = 2, kKeyTable = 3 };

// Words go through memcpy, so offsets need no alignment.
uint32_t Word(const uint8_t* base, uint32_t offset) {
    uint32_t v;
    memcpy(&v, base + offset, 4);
    return v;
}

void SetWord(uint8_t* base, uint32_t offset, uint32_t v) {
    memcpy(base + offset, &v, 4);
}

// A view of a locked list block.
struct View {
    uint8_t* base;
    uint32_t Header(int field) const { return Word(base, 4 * field); }
    void SetHeader(int field, uint32_t v) { SetWord(base, 4 * field, v); }
    uint32_t Count() const { return Header(kCount); }
    uint32_t Offset(uint32_t i) const { return Word(base, Header(kOffsetTable) + 4 * i); }
    // The key table ascends while records run from the largest key, so record i's key is counted
    // from the table's end.
    uint32_t KeyOf(uint32_t i) const { return Word(base, Header(kKeyTable) + 4 * (Count() - 1 - i)); }
};

int Fail(int32_t code, int line) {
    ErrorBox(code, kSource, line, nullptr, 0);
    return -1;
}

// Index of the record with the key, or of the first record with a smaller key (n when none).
uint32_t Find(const View& v, uint32_t key, bool* found) {
    const uint32_t n = v.Count();
    // With descending keys, the first key not above the searched one is either the match or where
    // a new record belongs: with keys 9, 5, 2, key 4 gives index 2 and found false.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = v.KeyOf(i);
        if (k <= key) {
            *found = k == key;
            return i;
        }
    }
    *found = false;
    return n;
}

// Grows the block to hold `total` bytes and locks it again.
bool Grow(KeyedList* list, uint64_t total, View* v, int relockLine) {
    if (total > 2147483647u) return false;
    if (!HeapBlockResize(list, static_cast<uint32_t>(total))) {
        Fail(kCondResizeFailed, 720);
        return false;
    }
    // The view takes its base from the new lock rather than keeping the pointer from before the
    // resize.
    v->base = static_cast<uint8_t*>(HeapBlockLock(list));
    if (!v->base) {
        Fail(kCondLockFailed, relockLine);
        return false;
    }
    return true;
}

// Shrinks the block to its content. When the allocator cannot give the block back it keeps its
// size; the header still describes the content exactly.
void Shrink(KeyedList* list, uint32_t total) {
    HeapBlockResize(list, total);
}

int Insert(KeyedList* list, View v, uint32_t i, uint32_t key, const void* data, uint32_t length) {
    const uint32_t n = v.Count();
    const uint32_t total = v.Header(kTotal);
    const uint32_t keyTable = v.Header(kKeyTable);
    const uint32_t dataStart = keyTable + 4 * n;
    const uint32_t at = v.Offset(i);

    // The extra 8 bytes beyond the record are one offset entry and one key.
    if (!Grow(list, uint64_t(total) + length + 8, &v, i == n ? 868 : 938)) return -1;
    uint8_t* b = v.base;

    // Data: records i.. move up by length + 8, records ..i-1 by 8.
    memmove(b + at + 8 + length, b + at, total - at);
    memmove(b + dataStart + 8, b + dataStart, at - dataStart);
    // Keys: the table starts 4 bytes later; the new key goes between its neighbours at n - i.
    const uint32_t slot = n - i;
    // Keys of records 0..i-1 sit at positions n - i and above and move 8 bytes, past the new slot;
    // the others move 4.
    memmove(b + keyTable + 4 + 4 * (slot + 1), b + keyTable + 4 * slot, 4 * (n - slot));
    memmove(b + keyTable + 4, b + keyTable, 4 * slot);
    SetWord(b, keyTable + 4 + 4 * slot, key);
    // Offsets: one entry more, every one raised by the table growth, the later ones by the record.
    const uint32_t offsets = v.Header(kOffsetTable);
    // The loop runs downward so entry j - 1 is read before it is overwritten, and entry i ends at
    // at + 8, where the new bytes go. For an empty list with no user area, inserting a 4-byte
    // record gives offsets 28 and 32, the key at 24, the data at 28 and total 32.
    for (uint32_t j = n + 1; j > i; --j) SetWord(b, offsets + 4 * j, Word(b, offsets + 4 * (j - 1)) + 8 + length);
    for (uint32_t j = 0; j <= i; ++j) SetWord(b, offsets + 4 * j, Word(b, offsets + 4 * j) + 8);

    v.SetHeader(kTotal, total + length + 8);
    v.SetHeader(kCount, n + 1);
    v.SetHeader(kKeyTable, keyTable + 4);

    if (data) {
        memcpy(b + at + 8, data, length);
    } else {
        memset(b + at + 8, 0, length);
    }
    return 0;
}

int Remove(KeyedList* list, View v, uint32_t i) {
    const uint32_t n = v.Count();
    const uint32_t total = v.Header(kTotal);
    const uint32_t offsets = v.Header(kOffsetTable);
    const uint32_t keyTable = v.Header(kKeyTable);
    const uint32_t dataStart = keyTable + 4 * n;
    const uint32_t at = v.Offset(i);
    const uint32_t next = v.Offset(i + 1);
    const uint32_t m = next - at;
    uint8_t* b = v.base;

    for (uint32_t j = 0; j < n; ++j) {
        // Entries from i on take the next entry less the removed length, and every entry loses the
        // 8 bytes the tables shrink by. Reading j + 1 before writing j keeps the forward loop
        // correct.
        uint32_t old = j < i ? Word(b, offsets + 4 * j) : Word(b, offsets + 4 * (j + 1)) - m;
        SetWord(b, offsets + 4 * j, old - 8);
    }
    const uint32_t slot = n - 1 - i;
    // Keys below the removed slot move down 4 and those above it move down 8, dropping the removed
    // key.
    memmove(b + keyTable - 4, b + keyTable, 4 * slot);
    memmove(b + keyTable - 4 + 4 * slot, b + keyTable + 4 * (slot + 1), 4 * (n - 1 - slot));
    // Everything shifts down, so the lowest region moves first.
    memmove(b + dataStart - 8, b + dataStart, at - dataStart);
    memmove(b + at - 8, b + next, total - next);

    v.SetHeader(kTotal, total - m - 8);
    v.SetHeader(kCount, n - 1);
    v.SetHeader(kKeyTable, keyTable - 4);
    Shrink(list, total - m - 8);
    if (!HeapBlockLock(list)) return Fail(kCondLockFailed, 1056);
    return 0;
}

int Resize(KeyedList* list, View v, uint32_t i, const void* data, uint32_t length) {
    const uint32_t n = v.Count();
    const uint32_t total = v.Header(kTotal);
    const uint32_t offsets = v.Header(kOffsetTable);
    const uint32_t at = v.Offset(i);
    const uint32_t next = v.Offset(i + 1);
    const uint32_t m = next - at;

    if (length > m) {
        const uint32_t d = length - m;
        // The records after i move up by the difference and later offsets rise with them. Null
        // data keeps the old bytes and zero-fills only the added ones.
        if (!Grow(list, uint64_t(total) + d, &v, 1100)) return -1;
        uint8_t* b = v.base;
        memmove(b + next + d, b + next, total - next);
        for (uint32_t j = i + 1; j <= n; ++j) SetWord(b, offsets + 4 * j, Word(b, offsets + 4 * j) + d);
        if (!data) memset(b + next, 0, d);
        v.SetHeader(kTotal, total + d);
    } else if (length < m) {
        const uint32_t d = m - length;
        uint8_t* b = v.base;
        memmove(b + next - d, b + next, total - next);
        for (uint32_t j = i + 1; j <= n; ++j) SetWord(b, offsets + 4 * j, Word(b, offsets + 4 * j) - d);
        v.SetHeader(kTotal, total - d);
        // The new bytes are copied before the shrink, while b still points into the locked block.
        if (data) memcpy(b + at, data, length);
        Shrink(list, total - d);
        if (!HeapBlockLock(list)) return Fail(kCondLockFailed, 1132);
        return 0;
    }
    if (data) memcpy(v.base + at, data, length);
    return 0;
}

}  // namespace

KeyedList* KeyedListCreate(uint32_t userAreaSize) {
    // The 20 bytes are the 16-byte header and the single end entry of an empty offset table.
    if (userAreaSize > 2147483647u - 20) return nullptr;
    KeyedList* list = HeapBlockAlloc(userAreaSize + 20);
    if (!list) {
        Fail(kCondAllocFailed, 2529);
        return nullptr;
    }
    View v{static_cast<uint8_t*>(HeapBlockLock(list))};
    if (!v.base) {
        HeapBlockFree(list);
        Fail(kCondLockFailed, 2535);
        return nullptr;
    }
    const uint32_t total = userAreaSize + 20;
    v.SetHeader(kTotal, total);
    v.SetHeader(kCount, 0);
    v.SetHeader(kOffsetTable, 16 + userAreaSize);
    v.SetHeader(kKeyTable, total);
    // The empty list's only offset entry is the end, equal to the total, and the key table starts
    // there with no entries.
    SetWord(v.base, 16 + userAreaSize, total);
    HeapBlockUnlock(list);
    return list;
}

int KeyedListDestroy(KeyedList* list) {
    return HeapBlockFree(list);
}

int KeyedListHas(KeyedList* list, uint32_t key) {
    if (!list) return 0;
    View v{static_cast<uint8_t*>(HeapBlockLock(list))};
    if (!v.base) return 0;
    bool found;
    Find(v, key, &found);
    HeapBlockUnlock(list);
    return found ? 1 : 0;
}

// A null list fails like a block that cannot be locked, with the box.
int32_t KeyedListGet(KeyedList* list, uint32_t key, void* buffer, int32_t capacity) {
    View v{static_cast<uint8_t*>(HeapBlockLock(list))};
    if (!v.base) return Fail(kCondLockFailed, 2945);
    bool found;
    uint32_t i = Find(v, key, &found);
    int32_t result = 0;
    if (found) {
        uint32_t length = v.Offset(i + 1) - v.Offset(i);
        // At most capacity bytes are copied and their count returned; a missing key or a
        // non-positive capacity gives 0.
        uint32_t room = capacity > 0 ? static_cast<uint32_t>(capacity) : 0;
        uint32_t n = length < room ? length : room;
        if (buffer && n) memcpy(buffer, v.base + v.Offset(i), n);
        result = static_cast<int32_t>(n);
    }
    HeapBlockUnlock(list);
    return result;
}

int KeyedListSet(KeyedList* list, uint32_t key, const void* data, uint32_t length) {
    View v{static_cast<uint8_t*>(HeapBlockLock(list))};
    if (!v.base) return Fail(kCondLockFailed, 3011);
    if (length > 2147483647u) return -1;
    bool found;
    uint32_t i = Find(v, key, &found);
    int result = 0;
    if (found) {
        // Length 0 removes an existing record and does nothing for a missing key.
        result = length ? Resize(list, v, i, data, length) : Remove(list, v, i);
    } else if (length) {
        result = Insert(list, v, i, key, data, length);
    }
    HeapBlockUnlock(list);
    return result;
}

int32_t KeyedListForEach(KeyedList* list, KeyedListVisitor visitor, intptr_t user) {
    View v{static_cast<uint8_t*>(HeapBlockLock(list))};
    if (!v.base) return Fail(kCondLockFailed, 2821);
    const uint32_t n = v.Count();
    if (visitor) {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t at = v.Offset(i);
            if (!visitor(v.base + at, v.KeyOf(i), v.Offset(i + 1) - at, user)) break;
        }
    }
    HeapBlockUnlock(list);
    // The record count is returned even when the visitor stops the walk early or none is given.
    return static_cast<int32_t>(n);
}
