// A list of pointers in the manner of MFC 4.2's CPtrList, of our own: a doubly linked list walked
// through POSITION values, oldest entry at the head.
//
// Unlike the class library's list it carries no run-time class record and uses no Windows
// header, so that portable code (the tile stores, built natively too) can keep one.  Where the
// class library would throw on exhausted memory, AddHead, AddTail, InsertBefore and InsertAfter
// return a null POSITION and leave the list as it was.
#ifndef PLATFORM_MFC_MFCPLIST_H
#define PLATFORM_MFC_MFCPLIST_H

#include <stddef.h>

struct MfcListPosition;
typedef MfcListPosition* POSITION;

class CPtrList {
public:
    CPtrList() = default;
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;
    ~CPtrList();

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // The first and last values; the list must not be empty.
    void*& GetHead();
    void* GetHead() const;
    void*& GetTail();
    void* GetTail() const;

    POSITION AddHead(void* value);
    POSITION AddTail(void* value);
    // Remove the first or last entry and return its value; the list must not be empty.
    void* RemoveHead();
    void* RemoveTail();
    void RemoveAll();

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // The value at pos; pos moves to the next (previous) entry, null past the end.
    void*& GetNext(POSITION& pos);
    void* GetNext(POSITION& pos) const;
    void*& GetPrev(POSITION& pos);
    void* GetPrev(POSITION& pos) const;
    void*& GetAt(POSITION pos);
    void* GetAt(POSITION pos) const;
    void SetAt(POSITION pos, void* value);
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, void* value);
    POSITION InsertAfter(POSITION pos, void* value);

    // The first entry holding value after startAfter (null: from the head); null when none does.
    POSITION Find(void* value, POSITION startAfter = nullptr) const;
    // The entry at a 0-based index; null when out of range.
    POSITION FindIndex(int index) const;

private:
    MfcListPosition* head_ = nullptr;
    MfcListPosition* tail_ = nullptr;
    int count_ = 0;
};

#endif
