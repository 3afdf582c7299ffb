// An associative table of the window-object layer: pointer-sized keys to pointer-sized values,
// hashed into buckets (key >> 4 modulo the bucket count), its entries allocated in blocks.
// Walking it with GetStartPosition/GetNextAssoc visits every entry once, in no set order;
// removing the entry just returned by the walk is allowed.
#ifndef PLATFORM_MFC_MFCCOLL_H
#define PLATFORM_MFC_MFCCOLL_H

#include <windows.h>

#include "platform/mfc/mfcobj.h"

typedef void* MFC_POSITION;

class CMapPtrToPtr : public CObject {
public:
    // Entries are allocated `blockSize` at a time (at least 1).
    explicit CMapPtrToPtr(int blockSize = 10);
    ~CMapPtrToPtr() override;

    // The number of buckets (used when the first entry is added; 17 when never set).
    void InitHashTable(UINT buckets);
    UINT GetHashTableSize() const { return m_buckets; }

    int GetCount() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }

    BOOL Lookup(void* key, void*& value) const;
    // Adds or replaces; FALSE when memory runs out (the table is then unchanged).
    BOOL SetAt(void* key, void* value);
    BOOL RemoveKey(void* key);
    void RemoveAll();

    MFC_POSITION GetStartPosition() const;
    void GetNextAssoc(MFC_POSITION& position, void*& key, void*& value) const;

private:
    struct Assoc {
        Assoc* next;
        void* key;
        void* value;
    };
    struct Block {
        Block* next;
        // Assoc entries follow.
    };

    UINT Bucket(void* key) const;
    Assoc* Find(void* key, UINT* bucket) const;
    Assoc* NewAssoc();
    void FreeAssoc(Assoc* a);
    // The first entry at or after bucket `from`, or null.
    Assoc* FirstFrom(UINT from) const;

    Assoc** m_table = nullptr;
    UINT m_buckets = 17;
    int m_count = 0;
    Assoc* m_free = nullptr;
    Block* m_blocks = nullptr;
    int m_blockSize;

    CMapPtrToPtr(const CMapPtrToPtr&) = delete;
    CMapPtrToPtr& operator=(const CMapPtrToPtr&) = delete;
};

#endif
