/*
 * Keeps a spool file and a call-function list of subscribers, each a spooled block whose list
 * entry carries the block's address as identity, a procedure and a priority. Subscribers join on
 * construction and leave on destruction. Queries and recovery are broadcast through the list with
 * an unsigned long passed by address, which SECFProc adds to or subtracts from for each
 * subscriber. MRCFProc lets a whole environment answer the same messages as a receiver of another
 * call-function. RecoverMem orders the list first, by access stamp or by priority.
 */
#include "CSpoolEnv.h"

#include <cstring>

namespace {

const CCFEntry* EntryAt(const char* row) { return reinterpret_cast<const CCFEntry*>(row); }
const CSpoolEnv::CSubscriber* SubscriberOf(const char* row) {
    return reinterpret_cast<const CSpoolEnv::CSubscriber*>(EntryAt(row)->identity);
}

}  // namespace

// --- CSubscriber -----------------------------------------------------------------------------------

CSpoolEnv::CSubscriber::CSubscriber(CSpoolEnv* e, unsigned long size, unsigned long secondSize, long priority)
    : CSpoolMem(e ? e->CmFile() : nullptr, size, secondSize, e ? e->Pool() : nullptr), env(nullptr), subscribed(0) {
    // Only a block that got its own spool entry in an open file subscribes; otherwise env stays
    // null and the destructor has nothing to remove.
    if (hasEntry && spoolFile && spoolFile->IsOpen()) {
        env = e;
        subscribed = e->SubscribeToSECF(this, SECFProc, priority);
    }
}

// The copy keeps the environment pointer but is not subscribed, so its destructor removes nothing
// from the list.
CSpoolEnv::CSubscriber::CSubscriber(const CSubscriber& o) : CSpoolMem(o), env(o.env), subscribed(0) {}

CSpoolEnv::CSubscriber& CSpoolEnv::CSubscriber::operator=(const CSubscriber&) { return *this; }

CSpoolEnv::CSubscriber::~CSubscriber() {
    if (subscribed && env) env->RemoveFromSECF(this);
    subscribed = 0;
}

unsigned char CSpoolEnv::CSubscriber::IsValid() const { return CSpoolMem::IsValid() && subscribed ? 1 : 0; }

// --- CSpoolEnv ----------------------------------------------------------------------------------------

CSpoolEnv::CSpoolEnv(CMemPool* p, unsigned long expansion, unsigned long initial, ESortBy order, const FSSpec* spec,
                     unsigned char autoDel)
    : pool(p ? p : CMemPool::Data()), cmFile(nullptr), subscribers(nullptr), sortBy(order), autoDelete(autoDel),
      unsorted(0), valid(0) {
    // The list is made first; if it fails, no file is touched and valid stays 0.
    subscribers = new CCmFunction(expansion, initial, nullptr);
    if (!subscribers || !subscribers->IsValid()) {
        delete subscribers;
        subscribers = nullptr;
        return;
    }
    FSSpec path;
    unsigned long r = 0;
    // Without a spec the environment works on a temporary file; r carries the first failure
    // through the steps below.
    if (spec) path = *spec;
    else r = CFile::MakeTemporarySpec(path);
    if (!r) {
        cmFile = new CCmFile(path);
        if (!cmFile) r = vx::cmf::kNoMemory;
    }
    if (!r) {
        r = cmFile->Open(CFile::kReadWrite);
        // When Open returns 2, the file is created with the initial and expansion row counts and
        // opened again.
        if (r == 2) {
            // A directory needs at least one row.
            r = cmFile->Create(initial ? initial : 1, expansion, "Vexi", "Temp");
            if (!r) r = cmFile->Open(CFile::kReadWrite);
        }
    }
    // Any failure leaves neither file nor list, so IsValid reports 0 and the destructor deletes no
    // file.
    if (r) {
        delete cmFile;
        cmFile = nullptr;
        delete subscribers;
        subscribers = nullptr;
        return;
    }
    valid = 1;
}

CSpoolEnv::CSpoolEnv(const CSpoolEnv& o)
    : CBaseObject(o), pool(o.pool), cmFile(nullptr), subscribers(nullptr), sortBy(o.sortBy), autoDelete(0), unsorted(0),
      valid(0) {}

CSpoolEnv& CSpoolEnv::operator=(const CSpoolEnv&) { return *this; }

CSpoolEnv::~CSpoolEnv() {
    if (cmFile) {
        if (cmFile->IsOpen()) cmFile->Close();
        // Only a fully built environment deletes its file; a copy has valid 0 and no file.
        if (valid && autoDelete) cmFile->Delete();
        delete cmFile;
        cmFile = nullptr;
    }
    delete subscribers;
    subscribers = nullptr;
    valid = 0;
}

unsigned char CSpoolEnv::IsValid() const { return valid && pool && pool->IsValid() ? 1 : 0; }

long CSpoolEnv::SubscriberSortP(const char* a, const char* b) {
    const std::intptr_t x = EntryAt(a)->identity, y = EntryAt(b)->identity;
    return x == y ? 0 : (x < y ? -1 : 1);
}

long CSpoolEnv::PrioritySortP(const char* a, const char* b) {
    const long x = EntryAt(a)->priority, y = EntryAt(b)->priority;
    return x == y ? 0 : (x < y ? -1 : 1);
}

// Stamps come from one counter that grows on each access, so ascending order puts the least
// recently used subscriber first.
long CSpoolEnv::AccessTimeSortP(const char* a, const char* b) {
    const unsigned long x = SubscriberOf(a)->MostRecentAccess(), y = SubscriberOf(b)->MostRecentAccess();
    return x == y ? 0 : (x < y ? -1 : 1);
}

bool CSpoolEnv::SubToEntry(const CSubscriber* sub, unsigned long& row) const {
    if (!subscribers || !sub) return false;
    CCFEntry key(reinterpret_cast<std::intptr_t>(sub));
    return subscribers->Search(&key, row, SubscriberSortP) != 0;
}

unsigned char CSpoolEnv::IsSECFSubscriber(const CSubscriber* sub) const {
    unsigned long row = 0;
    return SubToEntry(sub, row) ? 1 : 0;
}

unsigned char CSpoolEnv::SubscribeToSECF(const CSubscriber* sub, CCFEntry::ProcPtr proc, long priority) {
    if (!subscribers || !sub) return 0;
    CCFEntry e(reinterpret_cast<std::intptr_t>(sub), proc, priority, 0);
    const unsigned char added = subscribers->AddMember(&e);
    // The list is marked unsorted even when the add fails.
    unsorted = 1;
    return added;
}

unsigned char CSpoolEnv::RemoveFromSECF(const CSubscriber* sub) {
    unsigned long row = 0;
    if (!SubToEntry(sub, row)) return 0;
    return subscribers->Remove(row, 1);
}

unsigned char CSpoolEnv::GetSECFSubscriberPriority(const CSubscriber* sub, long& priority) const {
    unsigned long row = 0;
    if (!SubToEntry(sub, row)) return 0;
    priority = subscribers->GetEntry(row)->priority;
    return 1;
}

unsigned char CSpoolEnv::SetSECFSubscriberPriority(const CSubscriber* sub, long priority) {
    unsigned long row = 0;
    if (!SubToEntry(sub, row)) return 0;
    CCFEntry* e = subscribers->GetEntry(row);
    if (e->priority != priority) {
        e->priority = priority;
        unsorted = 1;
    }
    return 1;
}

long CSpoolEnv::Broadcast(EMessage message, unsigned long& amount) {
    if (!subscribers) return 0;
    CCFEntryParms parms(0, message, reinterpret_cast<std::intptr_t>(&amount), 0);
    return subscribers->Execute(&parms);
}

unsigned char CSpoolEnv::RecoverMem(unsigned long& amount) {
    if (amount == 0 || !subscribers) return 1;
    // Access stamps change on every hold, so that order is rebuilt on each call; priority order is
    // rebuilt only after a subscription or priority change, lower priorities first.
    if (sortBy == kAccessTime) {
        subscribers->Sort(AccessTimeSortP);
    } else if (unsorted) {
        subscribers->Sort(PrioritySortP);
        unsorted = 0;
    }
    Broadcast(kRecover, amount);
    return 1;
}

unsigned char CSpoolEnv::RecoverAllMem(unsigned long& freed) {
    // Asking for the largest amount lets every subscriber purge what it can; what is left gives
    // what was freed. Example: purged blocks of 100 and 50 bytes leave 0xFFFFFFFF minus 150, so
    // freed is 150. No sort is done here.
    unsigned long amount = 0xFFFFFFFFUL;
    Broadcast(kRecover, amount);
    freed = 0xFFFFFFFFUL - amount;
    return 1;
}

unsigned char CSpoolEnv::RecoverableMem(unsigned long& amount) {
    amount = 0;
    Broadcast(kRecoverable, amount);
    return 1;
}

unsigned char CSpoolEnv::UsedMem(unsigned long& amount) {
    amount = 0;
    Broadcast(kUsed, amount);
    return 1;
}

unsigned char CSpoolEnv::UsedLogicalMem(unsigned long& amount) {
    amount = 0;
    Broadcast(kUsedLogical, amount);
    return 1;
}

long CSpoolEnv::SECFProc(std::intptr_t id, const CCFEntryParms* parms, CCFEntryData*) {
    CSubscriber* sub = reinterpret_cast<CSubscriber*>(id);
    if (!sub || !parms || !parms->payload) return 0;
    unsigned long& amount = *reinterpret_cast<unsigned long*>(parms->payload);
    switch (parms->message) {
    case kRecover:
        // A held or already purged block is skipped, and a failed purge leaves the amount. The
        // amount never goes below zero: with 300 wanted and a 500-byte block it becomes 0 and the
        // procedure returns 1.
        if (!sub->IsHeld() && sub->IsLoaded() && sub->Purge()) amount -= sub->Size() < amount ? sub->Size() : amount;
        return amount == 0 ? 1 : 0;
    case kRecoverable:
        // Recoverable counts loaded, unheld blocks; used counts loaded ones; logical counts every
        // block, purged or not, since Size keeps the logical size.
        if (!sub->IsHeld() && sub->IsLoaded()) amount += sub->Size();
        return 0;
    case kUsed:
        if (sub->IsLoaded()) amount += sub->Size();
        return 0;
    case kUsedLogical:
        amount += sub->Size();
        return 0;
    default:
        return 0;
    }
}

long CSpoolEnv::MRCFProc(std::intptr_t id, const CCFEntryParms* parms, CCFEntryData*) {
    CSpoolEnv* env = reinterpret_cast<CSpoolEnv*>(id);
    if (!env || !parms || !parms->payload) return 0;
    unsigned long& amount = *reinterpret_cast<unsigned long*>(parms->payload);
    // The amount is a running figure over every receiver of the call-function: recovery takes
    // what this environment freed off the request, the queries add this environment's share.
    unsigned long mine = 0;
    switch (parms->message) {
    case kRecover:
        // Recovery works on the shared figure itself, so the request shrinks by what this
        // environment's subscribers freed.
        env->RecoverMem(amount);
        return amount == 0 ? 1 : 0;
    case kRecoverable:
        env->RecoverableMem(mine);
        break;
    case kUsed:
        env->UsedMem(mine);
        break;
    case kUsedLogical:
        env->UsedLogicalMem(mine);
        break;
    default:
        return 0;
    }
    amount += mine;
    return 0;
}
