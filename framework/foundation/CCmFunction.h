// Call-functions: an ordered list of receivers (CCFEntry) called one after the other with the same
// message (CCFEntryParms) until one answers non-zero. Each entry carries four longs of its
// receiver's own storage (CCFEntryData), handed to the receiver on every call.
#pragma once

#include "CDynTable.h"

class VX_API CCFEntryParms : public CBaseObject {
public:
    CCFEntryParms(long first = 0, long message = 0, std::intptr_t payload = 0, long fourth = 0)
        : first(first), message(message), payload(payload), fourth(fourth) {}
    CCFEntryParms(const CCFEntryParms& o)
        : CBaseObject(o), first(o.first), message(o.message), payload(o.payload), fourth(o.fourth) {}
    CCFEntryParms& operator=(const CCFEntryParms& o);
    ~CCFEntryParms() override;

    long first;             // always 0
    long message;           // the message code of the broadcast
    std::intptr_t payload;  // pointer to the message's record, or the heartbeat pulse
    long fourth;            // always 0
};
VX_LAYOUT32(CCFEntryParms, 20);

class VX_API CCFEntryData : public CBaseObject {
public:
    CCFEntryData(std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0, std::intptr_t d = 0) : v{a, b, c, d} {}
    CCFEntryData(const CCFEntryData& o) : CBaseObject(o), v{o.v[0], o.v[1], o.v[2], o.v[3]} {}
    CCFEntryData& operator=(const CCFEntryData& o);
    ~CCFEntryData() override;

    std::intptr_t v[4];  // the receiver's storage; never read by the call-function
};
VX_LAYOUT32(CCFEntryData, 20);

class VX_API CCFEntry : public CBaseObject {
public:
    typedef long (*ProcPtr)(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

    CCFEntry(std::intptr_t identity = 0, ProcPtr proc = nullptr, long priority = 0, long flags = 0)
        : identity(identity), proc(proc), priority(priority), flags(flags) {}
    CCFEntry(const CCFEntry& o)
        : CBaseObject(o), identity(o.identity), proc(o.proc), priority(o.priority), flags(o.flags), data(o.data) {}
    CCFEntry& operator=(const CCFEntry& o);
    ~CCFEntry() override;

    std::intptr_t identity;  // who receives; the first argument of the procedure
    ProcPtr proc;
    long priority;           // order key of sorted call-functions: lower first
    long flags;              // stored and copied, not interpreted
    CCFEntryData data;
};
VX_LAYOUT32(CCFEntry, 40);

class VX_API CCmFunction : public CDynTable {
public:
    CCmFunction(unsigned long expansion = 8, unsigned long initial = 0, CMemPool* pool = nullptr);
    CCmFunction(const CCmFunction& other);
    CCmFunction& operator=(const CCmFunction& other);
    ~CCmFunction() override;

    unsigned char AddMember(const CCFEntry* entry);
    unsigned char RemoveMember(const CCFEntry* entry);
    unsigned char RemoveAllMembers() { return RemoveAll(); }

    long Execute(const CCFEntryParms* parms);
    long ExecuteBackwards(const CCFEntryParms* parms);
    static long Execute(CCFEntry* entry, const CCFEntryParms* parms);

    CCFEntry* GetEntry(unsigned long index) const { return reinterpret_cast<CCFEntry*>(CDynTable::GetEntry(index)); }
    void SetEntry(unsigned long index, const CCFEntry* entry) { CDynTable::SetEntry(index, reinterpret_cast<const char*>(entry)); }
    long CompareEntries(const CCFEntry* a, const CCFEntry* b) const {
        return CDynTable::CompareEntries(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    }
    unsigned char Grow(const CCFEntry* entry, unsigned long n) { return CDynTable::Grow(reinterpret_cast<const char*>(entry), n); }
    unsigned char Insert(unsigned long index, const CCFEntry* entry, unsigned long n) {
        return CDynTable::Insert(index, reinterpret_cast<const char*>(entry), n);
    }
    unsigned char Search(const CCFEntry* key, unsigned long& index, CompareProcPtr proc = nullptr) {
        return CDynTable::Search(reinterpret_cast<const char*>(key), index, proc);
    }
    unsigned char SearchForward(const CCFEntry* key, CDynTable::CIterator& it, CompareProcPtr proc = nullptr) {
        return CDynTable::SearchForward(reinterpret_cast<const char*>(key), it, proc);
    }
    unsigned char SearchBackwards(const CCFEntry* key, CDynTable::CIterator& it, CompareProcPtr proc = nullptr) {
        return CDynTable::SearchBackwards(reinterpret_cast<const char*>(key), it, proc);
    }
    CCFEntry* Current(const CDynTable::CIterator& it) const { return GetEntry(it.index); }
};
VX_LAYOUT32(CCmFunction, 44);
