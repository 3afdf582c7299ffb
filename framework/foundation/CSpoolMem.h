// CSpoolMem: a memory block that owns one entry of a composite spool file. While nobody holds it,
// Purge writes its bytes to the entry (when they changed) and gives the memory back; the next Hold
// reads them back. CSpoolMem::CHolder holds a block for the life of a local object.
#pragma once

#include "CCmFile.h"

class VX_API CSpoolMem : public CMemBlock {
public:
    class VX_API CHolder : public CBaseObject {
    public:
        CHolder(CSpoolMem& mem, unsigned char condition);
        CHolder(const CHolder& o);             // holds again when the other holds
        CHolder& operator=(const CHolder& o);  // changes nothing
        ~CHolder() override;
        unsigned char IsValid() const { return !condition || held ? 1 : 0; }
        CSpoolMem* SpoolMem() const { return mem; }
        unsigned char Condition() const { return condition; }
        unsigned char IsHeld() const { return held; }
        unsigned char Changed() const { return changed; }
        void SetChanged() { changed = 1; }
        void SetNotChanged() { changed = 0; }

    private:
        CSpoolMem* mem;
        unsigned char condition;
        unsigned char held;
        unsigned char changed;
    };

    CSpoolMem(CCmFile* spoolFile, unsigned long size, unsigned long secondSize = 0, CMemPool* pool = nullptr);
    CSpoolMem(const CSpoolMem& other);             // a block of the other's size, without spool fields
    CSpoolMem& operator=(const CSpoolMem& other);  // changes nothing
    ~CSpoolMem() override;

    virtual unsigned char IsValid() const;
    virtual unsigned char IsHeld() const { return holdCount != 0 ? 1 : 0; }
    virtual unsigned char IsLoaded() const { return loaded; }
    virtual unsigned char IsDiscardable() const { return discardable; }
    virtual unsigned long CmFResult() const { return lastResult; }
    virtual unsigned long Size() const { return logicalSize; }
    virtual void Touch() { stamp = ++accesses; }
    virtual unsigned long MostRecentAccess() const { return stamp; }
    virtual unsigned char Hold();
    virtual unsigned char Release(unsigned char changedBytes);
    virtual unsigned char Purge();
    virtual void SetChanged() { changed = 1; }
    virtual void SetDiscardable(unsigned char flag) { discardable = flag; }
    virtual char* Get() const { return data; }
    // Writes to the bytes mark the block changed, so that a purge keeps them.
    virtual void Set(unsigned char value) {
        CMemBlock::Set(value);
        if (data && size) changed = 1;
    }
    virtual void Zero() {
        CMemBlock::Set(0);
        if (data && size) changed = 1;
    }
    virtual unsigned long Copy(const CSpoolMem& other) {
        const unsigned long n = CMemBlock::Copy(other);
        if (n) changed = 1;
        return n;
    }
    virtual unsigned char Swap(CSpoolMem& other);
    virtual long Compare(const CSpoolMem& other) const { return CMemBlock::Compare(other); }
    virtual unsigned char Resize(unsigned long n, unsigned char keep);
    virtual unsigned char MakeSameSize(const CSpoolMem& other, unsigned char unused);
    virtual unsigned char MakeSame(const CSpoolMem& other);
    virtual void Detach(char*& outData, unsigned long& outSize, CMemPool*& outPool) { CMemBlock::Detach(outData, outSize, outPool); }
    virtual void Attach(char* newData, unsigned long newSize, CMemPool* newPool) { CMemBlock::Attach(newData, newSize, newPool); }
    virtual CCmFile* SpoolF() const { return spoolFile; }
    virtual unsigned long SpoolFIndex() const { return entry; }

    unsigned long HoldCount() const { return holdCount; }
    static unsigned long NextAccess() { return accesses + 1; }

protected:
    static VX_API unsigned long accesses;

    CCmFile* spoolFile;
    unsigned long entry;
    unsigned long lastResult;
    unsigned long logicalSize;
    unsigned long stamp;
    CMemPool* spoolPool;
    unsigned char loaded;
    unsigned char changed;
    unsigned char discardable;
    unsigned long holdCount;
    unsigned char hasEntry;
};
VX_LAYOUT32(CSpoolMem, 60);
VX_LAYOUT32(CSpoolMem::CHolder, 12);
