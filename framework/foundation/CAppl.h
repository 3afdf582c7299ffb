// CAppl: the one application object of a process. It owns the two memory pools, the math tables
// and three call-functions: Memory Recovery (MRCF), Heartbeat (HCF) and Receivers (RCF). It runs
// the heartbeat loop, broadcasts messages to receivers in priority order and declares the pointer,
// key and event-queue services its platform layer (CWinAppl) supplies.
// CAppContext carries the platform's context handle (the framework module) into the application.
#pragma once

#include "CCmFunction.h"
#include "CiRect.h"
#include "CiVector.h"

// The value the application entry stores in gFrameworkInitMarker before it creates the
// application; the application refuses to start without it.
const unsigned long kFrameworkInitMarker = 0x4E583351UL;  // 'NX3Q'
extern "C" VX_API unsigned long gFrameworkInitMarker;

// Sounds the system's default beep.
VX_API void VexilBeep_();
// Reports an unrecoverable start-up failure: beeps and records the message (see
// VexilLastFatality_). A plug-in library lives in its host's process, so this never ends it; the
// caller leaves its object invalid instead.
VX_API void Fatality_(char* message);
// The message of the last Fatality_ call, or null; ClearFatality_ forgets it.
VX_API const char* VexilLastFatality_();
VX_API void VexilClearFatality_();
// Seam for the beep: null puts the system beep back.
typedef void (*VexilBeepProcPtr)();
VX_API void VexilSetBeepProc_(VexilBeepProcPtr proc);

class VX_API CAppContext {
public:
    CAppContext(void* context = nullptr);
    CAppContext(const CAppContext& o);
    CAppContext& operator=(const CAppContext& o);
    ~CAppContext();

    void SetSaveContext(void* context);
    void* GetSaveContext() const;
    void* GetContext() const;

private:
    void* saved;
};
VX_LAYOUT32(CAppContext, 4);

class VX_API CAppl : public CBaseObject {
public:
    // Payload of every message sent through the Receivers call-function.
    class VX_API CReceiverData : public CBaseObject {
    public:
        CReceiverData(CAppl* application = nullptr, char* data = nullptr);
        CReceiverData(const CReceiverData& o);
        CReceiverData& operator=(const CReceiverData& o);
        ~CReceiverData() override;

        CAppl* application;   // the sender
        unsigned long time;   // ticks when the record was made
        unsigned long pulse;  // heartbeat pulse when the record was made
        C2iVector location;   // pointer location (screen; client coordinates for a mouse-down)
        char* data;           // the message's own record
        long keyCode;         // virtual key of a key-down, else 0
        long keyChar;         // the same as keyCode for a key-down, else 0
        long further[4];      // free for senders and receivers
    };

    // Hides the pointer for the life of the guard (when it was shown).
    class VX_API CPointerHider : public CBaseObject {
    public:
        explicit CPointerHider(CAppl* application);
        CPointerHider(const CPointerHider& o);
        CPointerHider& operator=(const CPointerHider& o);
        ~CPointerHider() override;

    private:
        CAppl* application;
        unsigned char wasHidden;
    };

    // Shows the busy pointer for the life of the guard (when it was not busy).
    class VX_API CPointerBusy : public CBaseObject {
    public:
        explicit CPointerBusy(CAppl* application);
        CPointerBusy(const CPointerBusy& o);
        CPointerBusy& operator=(const CPointerBusy& o);
        ~CPointerBusy() override;

    private:
        CAppl* application;
        unsigned char wasBusy;
    };

    typedef CCFEntry::ProcPtr ProcPtr;

    CAppl(unsigned long objectsBudget, unsigned long dataBudget, unsigned long mrcfExpansion,
          unsigned long mrcfInitial, unsigned long hcfExpansion, unsigned long hcfInitial,
          unsigned long rcfExpansion, unsigned long rcfInitial);
    // An application is never copied: a copy is an empty, invalid object; assignment does nothing.
    CAppl(const CAppl& other);
    CAppl& operator=(const CAppl& other);
    ~CAppl() override;

protected:
    virtual unsigned char Initialize() = 0;
    virtual unsigned char Terminate() = 0;
    virtual void Process() = 0;
    virtual long Dispatch() = 0;

public:
    virtual void Run();
    virtual void Stop();
    virtual void RunBegin();
    virtual void RunEnd();
    virtual unsigned char IsRunning() const;
    virtual unsigned char IsValid() const;

    virtual void WaitClick(unsigned char heartbeat, unsigned char dispatch, unsigned char flush) = 0;
    virtual unsigned char ButtonDown() const = 0;
    virtual unsigned char ButtonStillDown() const = 0;
    virtual void PointerLoc(C2iVector& location) const = 0;
    virtual unsigned char PointerHidden() const = 0;
    virtual void HidePointer() = 0;
    virtual void ShowPointer() = 0;
    virtual unsigned char PointerBusy() const = 0;
    virtual void SetPointerBusy() = 0;
    virtual void SetPointerReady() = 0;
    virtual unsigned char ShiftDown() const = 0;
    virtual unsigned char ControlDown() const = 0;
    virtual unsigned char OptionDown() const = 0;
    virtual unsigned char CommandDown() const = 0;
    virtual unsigned char ProcessingPending() = 0;
    virtual unsigned char MouseDownsInQueue() = 0;
    virtual unsigned char KeyDownsInQueue() = 0;
    virtual unsigned char InterruptionInQueue() = 0;
    virtual unsigned char UpdatesInQueue() = 0;
    virtual void FlushQueue() = 0;
    virtual CiRect VexilDesktop() = 0;

    virtual unsigned char IsMRCFSubscriber(std::intptr_t identity);
    virtual unsigned char SubscribeToMRCF(std::intptr_t identity, ProcPtr proc, long priority);
    virtual unsigned char RemoveFromMRCF(std::intptr_t identity);
    virtual unsigned char GetMRCFSubscriberPriority(std::intptr_t identity, long& priority);
    virtual unsigned char SetMRCFSubscriberPriority(std::intptr_t identity, long priority);
    virtual void SetMRCFUnsorted();
    virtual void SetMRCFSorted();
    virtual unsigned char MRCFUnsorted() const;
    virtual unsigned char RecoverMem(unsigned long& amount);
    virtual unsigned char RecoverAllMem(unsigned long& released);
    virtual unsigned char RecoverableMem(unsigned long& total);
    virtual unsigned char UsedMem(unsigned long& total);
    virtual unsigned char UsedLogicalMem(unsigned long& total);
    virtual CCmFunction& MemRecoverCF();

    virtual unsigned char IsHCFSubscriber(std::intptr_t identity);
    virtual unsigned char SubscribeToHCF(std::intptr_t identity, ProcPtr proc);
    virtual unsigned char RemoveFromHCF(std::intptr_t identity);
    virtual unsigned long HBCurrentPulse() const;
    virtual unsigned long HBLastTime() const;
    virtual unsigned long HBMinDelay() const;
    virtual void SetHBMinDelay(unsigned long ticks);
    virtual unsigned long HBLastDispatchTime() const;
    virtual unsigned long HBMinDispatchDelay() const;
    virtual void SetHBMinDispatchDelay(unsigned long ticks);
    virtual unsigned char Heartbeat(unsigned char dispatch);
    virtual CCmFunction& HeartbeatCF();

    virtual unsigned char IsRCFSubscriber(std::intptr_t identity);
    virtual unsigned char SubscribeToRCF(std::intptr_t identity, ProcPtr proc, long priority);
    virtual unsigned char RemoveFromRCF(std::intptr_t identity);
    virtual unsigned char GetRCFSubscriberPriority(std::intptr_t identity, long& priority);
    virtual unsigned char SetRCFSubscriberPriority(std::intptr_t identity, long priority);
    virtual void SetRCFUnsorted();
    virtual void SetRCFSorted();
    virtual long Send(long message, const CReceiverData& data);
    virtual unsigned char Unsorted() const;
    virtual CCmFunction& ReceiversCF();

protected:
    CCFEntry* MRCFIdToEntry(std::intptr_t identity);
    CCFEntry* HCFIdToEntry(std::intptr_t identity);
    CCFEntry* RCFIdToEntry(std::intptr_t identity);
    // Orders of the call-functions' entries: negative, 0 or positive as the first entry's identity
    // (priority) is below, equal to or above the second's.
    static long IdentitySortP(const char* a, const char* b);
    static long PrioritySortP(const char* a, const char* b);

    static VX_API unsigned char valid;  // 1 while a started application exists (single instance)

    CCmFunction* mrcf;
    unsigned char mrcfUnsorted;
    CCmFunction* hcf;
    unsigned long pulse;
    unsigned long hbLastTime;
    unsigned long hbMinDelay;
    unsigned long hbLastDispatchTime;
    unsigned long hbMinDispatchDelay;
    CCmFunction* rcf;
    unsigned char rcfUnsorted;
    unsigned char running;

    // Releases what a started core holds (call-functions, math tables, pools) and clears the
    // validity; does nothing unless this object started the core.
    void ReleaseCore();

private:
    static unsigned long Now();
    static CCFEntry* IdToEntry(CCmFunction* cf, std::intptr_t identity);
    static unsigned char RemoveId(CCmFunction* cf, std::intptr_t identity);
    unsigned char Broadcast(long message, unsigned long& amount);
    void Abandon(const char* message);

    static VX_API CAppl* owner;  // the application that set valid; only it tears the core down
};
VX_LAYOUT32(CAppl, 44);
VX_LAYOUT32(CAppl::CReceiverData, 52);
VX_LAYOUT32(CAppl::CPointerHider, 12);
VX_LAYOUT32(CAppl::CPointerBusy, 12);
