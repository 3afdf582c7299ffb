// Keyed list: a compact dictionary from 32-bit keys to byte records kept in one heap block.
//
// Block layout (32-bit little-endian words, offsets from the block's start):
//   header     total size, record count n, offset of the offset table, offset of the key table
//   user area  as large as asked for at creation; untouched by the list
//   offsets    n + 1 entries: where record i's data begins; entry n is the end (the total size)
//   keys       n keys ascending; record i's key stands at position n - 1 - i
//   data       the records' bytes, record 0 (largest key) first
#ifndef CONTROLS_LISTMAN_H
#define CONTROLS_LISTMAN_H

#include <stdint.h>

#include "controls/utils.h"

typedef HeapBlock KeyedList;

enum { kKeyedListHeaderSize = 16 };

// Visitor of KeyedListForEach: returns 0 to stop the walk.
typedef int (*KeyedListVisitor)(void* data, uint32_t key, uint32_t length, intptr_t user);

KeyedList* KeyedListCreate(uint32_t userAreaSize);
int KeyedListDestroy(KeyedList* list);
int KeyedListHas(KeyedList* list, uint32_t key);
int32_t KeyedListGet(KeyedList* list, uint32_t key, void* buffer, int32_t capacity);
int KeyedListSet(KeyedList* list, uint32_t key, const void* data, uint32_t length);
int32_t KeyedListForEach(KeyedList* list, KeyedListVisitor visitor, intptr_t user);

#endif
