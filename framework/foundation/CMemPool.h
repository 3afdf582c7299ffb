// CMemPool: an allocation budget over the process heap. Zero-filled blocks, the zero-byte marker,
// one recovery call before giving up, and the two application pools Objects() and Data().
#pragma once

#include "CBaseObject.h"

class VX_API CMemPool : public CBaseObject {
public:
    typedef void (*RecoveryProcPtr)(unsigned long& amount, char* block);

    class VX_API CSelector : public CBaseObject {
    public:
        explicit CSelector(const CMemPool* pool);
        CSelector(const CSelector& other);
        CSelector& operator=(const CSelector& other);
        ~CSelector() override;
        const CMemPool* Pool() const { return pool; }
        char* Selection() const { return selection; }

    private:
        const CMemPool* pool;
        char* selection;
    };

    explicit CMemPool(unsigned long budget, RecoveryProcPtr proc = nullptr);
    CMemPool(const CMemPool& other);             // a copy is an invalid pool without budget
    CMemPool& operator=(const CMemPool& other);  // changes nothing
    ~CMemPool() override;

    unsigned char IsValid() const { return valid; }
    unsigned long Size() const { return budget; }
    unsigned long Used() const { return used; }

    char* Allocate(unsigned long n);
    void Dispose(char* p);

    void Set(void* p, unsigned char value, unsigned long n) { SetMemory_(p, value, n); }
    void Zero(void* p, unsigned long n) { SetMemory_(p, 0, n); }
    void Copy(void* dst, const void* src, unsigned long n);
    long Compare(const void* a, const void* b, unsigned long n) const;

    unsigned long FreeTotal() const { return used >= budget ? 0 : budget - used; }
    unsigned long FreeContiguous() const { return 0; }

    unsigned char Recover(unsigned long n);
    unsigned char RecoverContiguous(unsigned long n);
    void CallRecvProc(unsigned long& amount);

    RecoveryProcPtr RecoveryProc() const { return recoveryProc; }
    void SetRecoveryProc(RecoveryProcPtr proc) { recoveryProc = proc; }
    unsigned char Recovering() const { return recovering; }

    char* Select() const { return nullptr; }
    void Deselect(char*) const {}
    unsigned char IsSelected() const { return 0; }
    unsigned char InPool(const char* p) const { return p != nullptr; }

    static CMemPool* Objects();
    static CMemPool* Data();
    static unsigned char Initialize(unsigned long objectsBudget, unsigned long dataBudget);
    static unsigned char Terminate();

    static char* AllocateSys(unsigned long n);
    static void DisposeSys(char* p);
    static unsigned long FreeTotalSys();
    static unsigned long FreeContiguousSys() { return 0; }

    static void MemSet(void* p, unsigned char value, unsigned long n) { SetMemory_(p, value, n); }
    static void MemZero(void* p, unsigned long n) { SetMemory_(p, 0, n); }
    static void MemCopy(void* dst, const void* src, unsigned long n);
    static long MemCompare(const void* a, const void* b, unsigned long n);

    // The marker handed out for a request of zero bytes: all bits set; never read or written.
    static char* ZeroMarker() { return reinterpret_cast<char*>(~std::uintptr_t(0)); }

    // Upper bound of recovery calls one Allocate makes when the procedure keeps answering that it
    // released everything but the request still fails.
    static const int kMaxRecoveryRounds = 8;

protected:
    char* Alloc_(unsigned long n, unsigned long* realSize = nullptr);
    void Free_(char* p, unsigned long* realSize = nullptr);

    static VX_API CMemPool* objects;
    static VX_API CMemPool* data;

private:
    friend class CBaseObject;
    static void SetMemory_(void* p, unsigned char value, unsigned long n);
    static void Set32b_(void* p, unsigned long word, unsigned long words);

    void* heap;
    unsigned long budget;
    unsigned long used;
    RecoveryProcPtr recoveryProc;
    unsigned char recovering;
    unsigned char valid;
};
VX_LAYOUT32(CMemPool, 24);
VX_LAYOUT32(CMemPool::CSelector, 12);
