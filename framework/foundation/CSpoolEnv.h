// CSpoolEnv: the spool file of a group of spooled blocks and the list of its subscribers. It
// recovers memory on request by asking the subscribers to purge, least recently used first or by
// priority, until the wanted amount is freed.
#pragma once

#include "CCmFunction.h"
#include "CSpoolMem.h"

class VX_API CSpoolEnv : public CBaseObject {
public:
    enum ESortBy { kAccessTime = 0, kPriority = 1 };
    enum EMessage { kRecover = 0, kRecoverable = 1, kUsed = 2, kUsedLogical = 3 };

    class VX_API CSubscriber : public CSpoolMem {
    public:
        CSubscriber(CSpoolEnv* env, unsigned long size, unsigned long secondSize = 0, long priority = 0);
        CSubscriber(const CSubscriber& other);             // a new block of the other's size, not subscribed
        CSubscriber& operator=(const CSubscriber& other);  // changes nothing
        ~CSubscriber() override;
        unsigned char IsValid() const override;
        virtual CSpoolEnv* SpoolEnv() const { return env; }
        unsigned char Subscribed() const { return subscribed; }

    protected:
        CSpoolEnv* env;
        unsigned char subscribed;
    };

    CSpoolEnv(CMemPool* pool = nullptr, unsigned long expansion = 32, unsigned long initial = 64,
              ESortBy sortBy = kAccessTime, const FSSpec* spec = nullptr, unsigned char autoDelete = 1);
    CSpoolEnv(const CSpoolEnv& other);             // copies nothing: an invalid environment
    CSpoolEnv& operator=(const CSpoolEnv& other);  // changes nothing
    ~CSpoolEnv() override;

    virtual unsigned char IsValid() const;
    virtual CCFEntry::ProcPtr DefaultMRCF() const { return MRCFProc; }
    virtual ESortBy SortBy() const { return sortBy; }
    virtual void SetSortBy(ESortBy order) { sortBy = order; unsorted = 1; }
    // Write the unsorted flag directly: SetUnsorted stores 0 and SetSorted stores 1.
    virtual void SetUnsorted() { unsorted = 0; }
    virtual void SetSorted() { unsorted = 1; }
    virtual unsigned char Unsorted() const { return unsorted; }
    virtual unsigned char AutoDelete() const { return autoDelete; }
    virtual void SetAutoDelete(unsigned char flag) { autoDelete = flag; }
    virtual unsigned char IsSECFSubscriber(const CSubscriber* sub) const;
    virtual unsigned char SubscribeToSECF(const CSubscriber* sub, CCFEntry::ProcPtr proc, long priority);
    virtual unsigned char RemoveFromSECF(const CSubscriber* sub);
    virtual unsigned char GetSECFSubscriberPriority(const CSubscriber* sub, long& priority) const;
    virtual unsigned char SetSECFSubscriberPriority(const CSubscriber* sub, long priority);
    virtual unsigned char RecoverMem(unsigned long& amount);
    virtual unsigned char RecoverAllMem(unsigned long& freed);
    virtual unsigned char RecoverableMem(unsigned long& amount);
    virtual unsigned char UsedMem(unsigned long& amount);
    virtual unsigned char UsedLogicalMem(unsigned long& amount);
    virtual CMemPool* Pool() const { return pool; }
    virtual CCmFile* CmFile() const { return cmFile; }
    virtual CCmFunction* SubscribersCF() const { return subscribers; }

    static long SECFProc(std::intptr_t subscriber, const CCFEntryParms* parms, CCFEntryData* data);
    static long MRCFProc(std::intptr_t environment, const CCFEntryParms* parms, CCFEntryData* data);
    static long SubscriberSortP(const char* a, const char* b);
    static long PrioritySortP(const char* a, const char* b);
    static long AccessTimeSortP(const char* a, const char* b);

protected:
    // Row of the subscriber's entry in the list; false when it has none.
    bool SubToEntry(const CSubscriber* sub, unsigned long& row) const;
    long Broadcast(EMessage message, unsigned long& amount);

    CMemPool* pool;
    CCmFile* cmFile;
    CCmFunction* subscribers;
    ESortBy sortBy;
    unsigned char autoDelete;
    unsigned char unsorted;
    unsigned char valid;
};
VX_LAYOUT32(CSpoolEnv, 24);
VX_LAYOUT32(CSpoolEnv::CSubscriber, 68);
