/*
 * Runs the single application core of a process. The constructor checks the start-up marker and
 * the single-instance flag, then brings up the memory pools, the math tables and the three
 * call-functions. If any step fails, Abandon undoes all of them. Only the object that finished
 * that sequence becomes owner and may tear the core down, so copies and refused second
 * applications stay inert. Run alternates Heartbeat and Process until Stop clears the running
 * flag, and Heartbeat dispatches and fires the heartbeat call-function at throttled rates, while
 * subscribers join the memory-recovery and receiver lists with a priority and a dirty flag defers
 * re-sorting to the next broadcast or Send that is not already walking the list.
 */
#include "CAppl.h"

#include "CMath.h"
#include "CMemPool.h"
#include "CTimer.h"

#include <windows.h>

// Must equal kFrameworkInitMarker before a CAppl is constructed; while it holds its default of
// zero, every construction fails through Fatality_.
unsigned long gFrameworkInitMarker = 0;

namespace {

// Set by VexilSetBeepProc_; while null, VexilBeep_ uses the system beep instead.
VexilBeepProcPtr gBeepProc = nullptr;
// Holds the caller's pointer itself, not a copy of the text, so the message must stay alive for as
// long as VexilLastFatality_ may be read.
const char* gLastFatality = nullptr;

}  // namespace

void VexilSetBeepProc_(VexilBeepProcPtr proc) { gBeepProc = proc; }

void VexilBeep_() {
    if (gBeepProc)
        gBeepProc();
    else
        MessageBeep(MB_OK);
}

// Never ends the process: it beeps, records the message and sends non-null text to the debugger
// output, leaving the caller to keep its object invalid. A null message still beeps and clears the
// recorded one.
void Fatality_(char* message) {
    VexilBeep_();
    gLastFatality = message;
    if (message) OutputDebugStringA(message);
}

const char* VexilLastFatality_() { return gLastFatality; }
void VexilClearFatality_() { gLastFatality = nullptr; }

// --- context ----------------------------------------------------------------------------------

CAppContext::CAppContext(void* context) : saved(context) {}
CAppContext::CAppContext(const CAppContext& o) : saved(o.saved) {}
CAppContext& CAppContext::operator=(const CAppContext& o) {
    if (this != &o) saved = o.saved;
    return *this;
}
CAppContext::~CAppContext() {}
void CAppContext::SetSaveContext(void* context) { saved = context; }
void* CAppContext::GetSaveContext() const { return saved; }
// Returns the same handle as GetSaveContext, because the class keeps only one pointer.
void* CAppContext::GetContext() const { return saved; }

// --- receiver data and pointer guards ---------------------------------------------------------

CAppl::CReceiverData::CReceiverData(CAppl* application, char* data)
    : application(application), time(0), pulse(0), location(0, 0), data(data), keyCode(0), keyChar(0),
      further{0, 0, 0, 0} {
    // The timestamp is taken even without an application; pulse and location stay zero then, since
    // both are read from the application.
    time = CTimer().Ticks();
    if (application) {
        pulse = application->HBCurrentPulse();
        application->PointerLoc(location);
    }
}

CAppl::CReceiverData::CReceiverData(const CReceiverData& o)
    : CBaseObject(o), application(o.application), time(o.time), pulse(o.pulse), location(o.location),
      data(o.data), keyCode(o.keyCode), keyChar(o.keyChar),
      further{o.further[0], o.further[1], o.further[2], o.further[3]} {}

CAppl::CReceiverData& CAppl::CReceiverData::operator=(const CReceiverData& o) {
    if (this != &o) {
        application = o.application;
        time = o.time;
        pulse = o.pulse;
        location = o.location;
        data = o.data;
        keyCode = o.keyCode;
        keyChar = o.keyChar;
        for (int k = 0; k < 4; ++k) further[k] = o.further[k];
    }
    return *this;
}

CAppl::CReceiverData::~CReceiverData() {}

// wasHidden starts at 1, so a guard built with a null application never calls ShowPointer in its
// destructor.
CAppl::CPointerHider::CPointerHider(CAppl* application) : application(application), wasHidden(1) {
    if (!application) return;
    wasHidden = application->PointerHidden();
    // Only a pointer this guard hid is shown again. An outer guard hides the pointer and an inner
    // one finds it already hidden, so the pointer comes back only when the outer guard ends.
    if (!wasHidden) application->HidePointer();
}

CAppl::CPointerHider::CPointerHider(const CPointerHider& o)
    : CBaseObject(o), application(o.application), wasHidden(o.wasHidden) {}

CAppl::CPointerHider& CAppl::CPointerHider::operator=(const CPointerHider& o) {
    if (this != &o) {
        application = o.application;
        wasHidden = o.wasHidden;
    }
    return *this;
}

CAppl::CPointerHider::~CPointerHider() {
    if (application && !wasHidden) application->ShowPointer();
}

// Follows the same pattern as CPointerHider: wasBusy starts at 1 so a null application leaves the
// destructor inert, and only the guard that made the pointer busy sets it ready again.
CAppl::CPointerBusy::CPointerBusy(CAppl* application) : application(application), wasBusy(1) {
    if (!application) return;
    wasBusy = application->PointerBusy();
    if (!wasBusy) application->SetPointerBusy();
}

CAppl::CPointerBusy::CPointerBusy(const CPointerBusy& o)
    : CBaseObject(o), application(o.application), wasBusy(o.wasBusy) {}

CAppl::CPointerBusy& CAppl::CPointerBusy::operator=(const CPointerBusy& o) {
    if (this != &o) {
        application = o.application;
        wasBusy = o.wasBusy;
    }
    return *this;
}

CAppl::CPointerBusy::~CPointerBusy() {
    if (application && !wasBusy) application->SetPointerReady();
}

// --- construction -----------------------------------------------------------------------------

unsigned char CAppl::valid = 0;
CAppl* CAppl::owner = nullptr;

CAppl::CAppl(unsigned long objectsBudget, unsigned long dataBudget, unsigned long mrcfExpansion,
             unsigned long mrcfInitial, unsigned long hcfExpansion, unsigned long hcfInitial,
             unsigned long rcfExpansion, unsigned long rcfInitial)
    : mrcf(nullptr), mrcfUnsorted(0), hcf(nullptr), pulse(0), hbLastTime(0), hbMinDelay(0),
      hbLastDispatchTime(0), hbMinDispatchDelay(0), rcf(nullptr), rcfUnsorted(0), running(0) {
    // The checks run as marker, single instance, pools, math tables, then the three
    // call-functions. valid and owner are set only after all of them succeed, so any early return
    // leaves IsValid answering 0 for this object.
    if (gFrameworkInitMarker != kFrameworkInitMarker) {
        Fatality_(const_cast<char*>("CAppl: Vexil was not properly initialized!"));
        return;
    }
    if (valid) {
        // The running application keeps its pools and lists; this one stays invalid.
        Fatality_(const_cast<char*>("CAppl: cannot create multiple CAppl objects!"));
        return;
    }
    if (!CMemPool::Initialize(objectsBudget, dataBudget)) {
        CMemPool::Terminate();  // a half-made pair of pools is not left behind
        return;
    }
    if (!CMath::Initialize()) {
        // From here on Abandon undoes whatever exists. Deleting a null call-function pointer does
        // nothing, so one routine serves every later failure.
        Abandon("CAppl: initialization of CMath failed.");
        return;
    }
    // Each call-function is built on the objects pool, which is why the pools come up first and
    // are terminated last.
    mrcf = new CCmFunction(mrcfExpansion, mrcfInitial, CMemPool::Objects());
    if (!mrcf || !mrcf->IsValid()) {
        Abandon("CAppl: creation of the Memory Recovery CF failed.");
        return;
    }
    hcf = new CCmFunction(hcfExpansion, hcfInitial, CMemPool::Objects());
    if (!hcf || !hcf->IsValid()) {
        Abandon("CAppl: creation of the Heartbeat CF failed.");
        return;
    }
    rcf = new CCmFunction(rcfExpansion, rcfInitial, CMemPool::Objects());
    if (!rcf || !rcf->IsValid()) {
        Abandon("CAppl: creation of the Receivers CF failed.");
        return;
    }
    valid = 1;
    owner = this;
}

// Deletes in reverse creation order, then shuts the math tables and the pools. Since valid and
// owner were never set, ReleaseCore in the destructor does nothing afterwards.
void CAppl::Abandon(const char* message) {
    Fatality_(const_cast<char*>(message));
    delete rcf;
    delete hcf;
    delete mrcf;
    rcf = hcf = mrcf = nullptr;
    CMath::Terminate();
    CMemPool::Terminate();
}

// The copy shares no pointers with its source and never becomes owner, so destroying it releases
// nothing.
CAppl::CAppl(const CAppl& other)
    : CBaseObject(other), mrcf(nullptr), mrcfUnsorted(0), hcf(nullptr), pulse(0), hbLastTime(0),
      hbMinDelay(0), hbLastDispatchTime(0), hbMinDispatchDelay(0), rcf(nullptr), rcfUnsorted(0),
      running(0) {}

CAppl& CAppl::operator=(const CAppl&) { return *this; }

CAppl::~CAppl() { ReleaseCore(); }

void CAppl::ReleaseCore() {
    // The owner test keeps a copy or a refused second application from tearing down the running
    // core when it is destroyed.
    if (!valid || owner != this) return;
    valid = 0;
    owner = nullptr;
    CMath::Terminate();
    delete rcf;
    delete hcf;
    delete mrcf;
    rcf = hcf = mrcf = nullptr;
    // The pools go last because the call-functions just deleted were created with the objects
    // pool.
    CMemPool::Terminate();
}

// --- run loop ---------------------------------------------------------------------------------

void CAppl::Run() {
    // running is set before RunBegin and the loop is a do-while, so one Heartbeat and one Process
    // pass still happen even when RunBegin calls Stop.
    running = 1;
    RunBegin();
    do {
        Heartbeat(1);
        Process();
    } while (running == 1);
    RunEnd();
}

void CAppl::Stop() { running = 0; }
void CAppl::RunBegin() {}
void CAppl::RunEnd() {}
unsigned char CAppl::IsRunning() const { return running; }
// One flag for the process, answered only to the object that set it: a refused second
// application has no lists and must not be taken for a working one.
unsigned char CAppl::IsValid() const { return valid && owner == this ? 1 : 0; }

// A fresh CTimer is read on each call. Heartbeat calls this several times, so its readings within
// one call can differ.
unsigned long CAppl::Now() { return CTimer().Ticks(); }

// Always returns 1. Dispatch and the pulse have separate throttles: with hbMinDispatchDelay 5 and
// hbMinDelay 20, a call 8 ticks after the last dispatch and 12 after the last pulse dispatches but
// fires no pulse. Unsigned subtraction keeps the elapsed count right across a tick-counter wrap.
unsigned char CAppl::Heartbeat(unsigned char dispatch) {
    if (dispatch == 1 && Now() - hbLastDispatchTime >= hbMinDispatchDelay) {
        hbLastDispatchTime = Now();
        Dispatch();
    }
    if (Now() - hbLastTime < hbMinDelay) return 1;
    // While dispatching, pending processing postpones the pulse. hbLastTime is left unchanged, so
    // the next call tries again at once.
    if (dispatch == 1 && ProcessingPending() == 1) return 1;
    hbLastTime = Now();
    // The new pulse number goes to hcf->Execute as the third CCFEntryParms value.
    ++pulse;
    if (hcf) {
        CCFEntryParms parms(0, 0, static_cast<std::intptr_t>(pulse), 0);
        hcf->Execute(&parms);
    }
    return 1;
}

unsigned long CAppl::HBCurrentPulse() const { return pulse; }
unsigned long CAppl::HBLastTime() const { return hbLastTime; }
unsigned long CAppl::HBMinDelay() const { return hbMinDelay; }
void CAppl::SetHBMinDelay(unsigned long ticks) { hbMinDelay = ticks; }
unsigned long CAppl::HBLastDispatchTime() const { return hbLastDispatchTime; }
unsigned long CAppl::HBMinDispatchDelay() const { return hbMinDispatchDelay; }
void CAppl::SetHBMinDispatchDelay(unsigned long ticks) { hbMinDispatchDelay = ticks; }

// --- call-function membership -----------------------------------------------------------------

long CAppl::IdentitySortP(const char* a, const char* b) {
    // The sort callbacks take char pointers, so both arguments are reinterpreted as CCFEntry;
    // callers must pass real entries.
    const std::intptr_t x = reinterpret_cast<const CCFEntry*>(a)->identity;
    const std::intptr_t y = reinterpret_cast<const CCFEntry*>(b)->identity;
    return x < y ? -1 : (x > y ? 1 : 0);
}

long CAppl::PrioritySortP(const char* a, const char* b) {
    // Compared, not subtracted: priorities far apart (16 and 0x7FFFFFEE below negative ones)
    // would overflow a difference and sort the wrong way round.
    const long x = reinterpret_cast<const CCFEntry*>(a)->priority;
    const long y = reinterpret_cast<const CCFEntry*>(b)->priority;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Walks the entries in stored order and returns the first one with the identity. It returns null
// when there is no match or cf is null, and its cost grows with the entry count.
CCFEntry* CAppl::IdToEntry(CCmFunction* cf, std::intptr_t identity) {
    if (!cf) return nullptr;
    CCFEntry key(identity);
    for (unsigned long i = 0; i < cf->Used(); ++i) {
        CCFEntry* e = cf->GetEntry(i);
        if (IdentitySortP(reinterpret_cast<const char*>(e), reinterpret_cast<const char*>(&key)) == 0) return e;
    }
    return nullptr;
}

unsigned char CAppl::RemoveId(CCmFunction* cf, std::intptr_t identity) {
    CCFEntry* e = IdToEntry(cf, identity);
    if (!e) return 0;
    // The index is the entry's distance from entry 0 in CCFEntry units, which relies on entries
    // lying back to back: an entry 3*sizeof(CCFEntry) bytes past entry 0 is index 3.
    const unsigned long index = static_cast<unsigned long>(
        (reinterpret_cast<char*>(e) - reinterpret_cast<char*>(cf->GetEntry(0))) / static_cast<std::ptrdiff_t>(sizeof(CCFEntry)));
    return cf->Remove(index, 1);
}

CCFEntry* CAppl::MRCFIdToEntry(std::intptr_t identity) { return IdToEntry(mrcf, identity); }
CCFEntry* CAppl::HCFIdToEntry(std::intptr_t identity) { return IdToEntry(hcf, identity); }
CCFEntry* CAppl::RCFIdToEntry(std::intptr_t identity) { return IdToEntry(rcf, identity); }

unsigned char CAppl::IsMRCFSubscriber(std::intptr_t identity) { return MRCFIdToEntry(identity) ? 1 : 0; }
unsigned char CAppl::IsHCFSubscriber(std::intptr_t identity) { return HCFIdToEntry(identity) ? 1 : 0; }
unsigned char CAppl::IsRCFSubscriber(std::intptr_t identity) { return RCFIdToEntry(identity) ? 1 : 0; }

// Marks the list dirty instead of sorting now; RecoverMem restores the priority order before its
// next broadcast.
unsigned char CAppl::SubscribeToMRCF(std::intptr_t identity, ProcPtr proc, long priority) {
    if (!mrcf) return 0;
    mrcfUnsorted = 1;
    CCFEntry entry(identity, proc, priority, 0);
    return mrcf->AddMember(&entry);
}

// Heartbeat entries get priority 0 and no dirty flag, so this code never sorts them and they run
// in the call-function's own order.
unsigned char CAppl::SubscribeToHCF(std::intptr_t identity, ProcPtr proc) {
    if (!hcf) return 0;
    CCFEntry entry(identity, proc, 0, 0);
    return hcf->AddMember(&entry);
}

// Marks the list dirty; Send sorts it by priority before its next delivery.
unsigned char CAppl::SubscribeToRCF(std::intptr_t identity, ProcPtr proc, long priority) {
    if (!rcf) return 0;
    rcfUnsorted = 1;
    CCFEntry entry(identity, proc, priority, 0);
    return rcf->AddMember(&entry);
}

unsigned char CAppl::RemoveFromMRCF(std::intptr_t identity) { return RemoveId(mrcf, identity); }
unsigned char CAppl::RemoveFromHCF(std::intptr_t identity) { return RemoveId(hcf, identity); }
unsigned char CAppl::RemoveFromRCF(std::intptr_t identity) { return RemoveId(rcf, identity); }

unsigned char CAppl::GetMRCFSubscriberPriority(std::intptr_t identity, long& priority) {
    CCFEntry* e = MRCFIdToEntry(identity);
    if (!e) return 0;
    priority = e->priority;
    return 1;
}

unsigned char CAppl::GetRCFSubscriberPriority(std::intptr_t identity, long& priority) {
    CCFEntry* e = RCFIdToEntry(identity);
    if (!e) return 0;
    priority = e->priority;
    return 1;
}

// Setting the same priority again leaves the dirty flag alone, so no needless sort follows.
unsigned char CAppl::SetMRCFSubscriberPriority(std::intptr_t identity, long priority) {
    CCFEntry* e = MRCFIdToEntry(identity);
    if (!e) return 0;
    if (e->priority != priority) {
        e->priority = priority;
        mrcfUnsorted = 1;
    }
    return 1;
}

unsigned char CAppl::SetRCFSubscriberPriority(std::intptr_t identity, long priority) {
    CCFEntry* e = RCFIdToEntry(identity);
    if (!e) return 0;
    if (e->priority != priority) {
        e->priority = priority;
        rcfUnsorted = 1;
    }
    return 1;
}

// The names are those callers know: "Sorted" marks the list for sorting, "Unsorted" clears it.
void CAppl::SetMRCFSorted() { mrcfUnsorted = 1; }
void CAppl::SetMRCFUnsorted() { mrcfUnsorted = 0; }
unsigned char CAppl::MRCFUnsorted() const { return mrcfUnsorted; }
void CAppl::SetRCFSorted() { rcfUnsorted = 1; }
void CAppl::SetRCFUnsorted() { rcfUnsorted = 0; }
unsigned char CAppl::Unsorted() const { return rcfUnsorted; }

// These dereference without a check, so they may only be called on a valid application, whose
// three call-functions exist.
CCmFunction& CAppl::MemRecoverCF() { return *mrcf; }
CCmFunction& CAppl::HeartbeatCF() { return *hcf; }
CCmFunction& CAppl::ReceiversCF() { return *rcf; }

// --- broadcasts -------------------------------------------------------------------------------

unsigned char CAppl::Broadcast(long message, unsigned long& amount) {
    // Without a memory-recovery list, the broadcast reports 1 and leaves amount untouched. The
    // amount travels by address, so subscribers can read and change it.
    if (!mrcf) return 1;
    CCFEntryParms parms(0, message, reinterpret_cast<std::intptr_t>(&amount), 0);
    mrcf->Execute(&parms);
    return 1;
}

unsigned char CAppl::RecoverMem(unsigned long& amount) {
    // A request for zero returns 1 before any sorting or broadcasting.
    if (amount == 0) return 1;
    // A list being walked is not reordered under its walker.
    if (mrcf && mrcfUnsorted && !mrcf->Scanning()) {
        mrcf->Sort(PrioritySortP);
        mrcfUnsorted = 0;
    }
    return Broadcast(0, amount);
}

unsigned char CAppl::RecoverAllMem(unsigned long& released) {
    // Starts at the largest value and lets subscribers lower it; ~amount is then the drop. For
    // example, if they leave 0xFFFFFF00, released is 0xFF. This path broadcasts in the current
    // order, without sorting.
    unsigned long amount = 0xFFFFFFFFUL;
    Broadcast(0, amount);
    released = ~amount;
    return 1;
}

unsigned char CAppl::RecoverableMem(unsigned long& total) {
    // Each total starts at zero and is built up by the subscribers. Messages 1, 2 and 3 select the
    // three totals here, as message 0 selects recovery in RecoverMem and RecoverAllMem.
    total = 0;
    return Broadcast(1, total);
}

unsigned char CAppl::UsedMem(unsigned long& total) {
    total = 0;
    return Broadcast(2, total);
}

unsigned char CAppl::UsedLogicalMem(unsigned long& total) {
    total = 0;
    return Broadcast(3, total);
}

// Returns the Receivers call-function's Execute result, or 0 when it does not exist. The record is
// passed by address, so receivers see the caller's own CReceiverData, which must outlive the call.
long CAppl::Send(long message, const CReceiverData& data) {
    if (!rcf) return 0;
    // A Send from inside a receiver leaves the order alone: the outer walk is still on the rows.
    if (rcfUnsorted && !rcf->Scanning()) {
        rcf->Sort(PrioritySortP);
        rcfUnsorted = 0;
    }
    CCFEntryParms parms(0, message, reinterpret_cast<std::intptr_t>(&data), 0);
    return rcf->Execute(&parms);
}
