/*
 * Keeps the pointer map's entries in singly linked bucket chains whose cells come from malloc'd
 * blocks of m_blockSize entries. Freed cells go on a free list for reuse, and the table and every
 * block are released together once the count drops to zero. The bucket table is made at the first
 * SetAt, so InitHashTable takes effect only before that or after the map empties again.
 */
#include "platform/mfc/mfccoll.h"

#include <stdint.h>
#include <stdlib.h>

// A block size below 1 is raised to 1 so that every block holds at least one entry.
CMapPtrToPtr::CMapPtrToPtr(int blockSize) : m_blockSize(blockSize < 1 ? 1 : blockSize) {}

CMapPtrToPtr::~CMapPtrToPtr() {
    RemoveAll();
}

// A zero count is ignored, which keeps Bucket from taking a remainder by zero.
void CMapPtrToPtr::InitHashTable(UINT buckets) {
    if (m_table || buckets == 0) return;  // only before the first entry
    m_buckets = buckets;
}

UINT CMapPtrToPtr::Bucket(void* key) const {
    // For example, key 0x1230 shifts to 291, and 291 % 17 puts it in bucket 2.
    return static_cast<UINT>((reinterpret_cast<uintptr_t>(key) >> 4) % m_buckets);
}

CMapPtrToPtr::Assoc* CMapPtrToPtr::Find(void* key, UINT* bucket) const {
    const UINT b = Bucket(key);
    // The bucket is reported even when no table exists yet, so SetAt can link its first entry
    // without hashing again.
    if (bucket) *bucket = b;
    if (!m_table) return nullptr;
    for (Assoc* a = m_table[b]; a; a = a->next)
        if (a->key == key) return a;
    return nullptr;
}

BOOL CMapPtrToPtr::Lookup(void* key, void*& value) const {
    const Assoc* a = Find(key, nullptr);
    if (!a) return FALSE;
    value = a->value;
    return TRUE;
}

CMapPtrToPtr::Assoc* CMapPtrToPtr::NewAssoc() {
    if (!m_free) {
        const size_t bytes = sizeof(Block) + sizeof(Assoc) * static_cast<size_t>(m_blockSize);
        Block* block = static_cast<Block*>(malloc(bytes));
        if (!block) return nullptr;
        block->next = m_blocks;
        m_blocks = block;
        Assoc* entries = reinterpret_cast<Assoc*>(block + 1);
        // Cells are pushed from last to first, so the free list hands out entries[0] first.
        for (int i = m_blockSize; i-- > 0;) {
            entries[i].next = m_free;
            m_free = &entries[i];
        }
    }
    Assoc* a = m_free;
    m_free = a->next;
    return a;
}

void CMapPtrToPtr::FreeAssoc(Assoc* a) {
    a->next = m_free;
    m_free = a;
    if (--m_count == 0) RemoveAll();  // the blocks go with the last entry
}

BOOL CMapPtrToPtr::SetAt(void* key, void* value) {
    UINT b = 0;
    if (Assoc* a = Find(key, &b)) {
        a->value = value;
        return TRUE;
    }
    if (!m_table) {
        m_table = static_cast<Assoc**>(calloc(m_buckets, sizeof(Assoc*)));
        if (!m_table) return FALSE;
    }
    Assoc* a = NewAssoc();
    if (!a) return FALSE;
    a->key = key;
    a->value = value;
    a->next = m_table[b];
    m_table[b] = a;
    ++m_count;
    return TRUE;
}

BOOL CMapPtrToPtr::RemoveKey(void* key) {
    if (!m_table) return FALSE;
    Assoc** link = &m_table[Bucket(key)];
    for (Assoc* a = *link; a; link = &a->next, a = a->next) {
        if (a->key == key) {
            *link = a->next;
            FreeAssoc(a);
            return TRUE;
        }
    }
    return FALSE;
}

void CMapPtrToPtr::RemoveAll() {
    free(m_table);
    m_table = nullptr;
    while (m_blocks) {
        Block* next = m_blocks->next;
        free(m_blocks);
        m_blocks = next;
    }
    m_free = nullptr;
    m_count = 0;
}

CMapPtrToPtr::Assoc* CMapPtrToPtr::FirstFrom(UINT from) const {
    if (!m_table) return nullptr;
    for (UINT b = from; b < m_buckets; ++b)
        if (m_table[b]) return m_table[b];
    return nullptr;
}

MFC_POSITION CMapPtrToPtr::GetStartPosition() const {
    return m_count ? FirstFrom(0) : nullptr;
}

void CMapPtrToPtr::GetNextAssoc(MFC_POSITION& position, void*& key, void*& value) const {
    Assoc* a = static_cast<Assoc*>(position);
    if (!a) return;
    key = a->key;
    value = a->value;
    // The next entry is found now, so that the caller may remove the one it was given.
    position = a->next ? a->next : FirstFrom(Bucket(a->key) + 1);
}
