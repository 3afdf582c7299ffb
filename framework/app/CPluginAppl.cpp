// The plug-in application: the framework's application entry, construction and the backdrop,
// one host call's run with its navigators over the host buffers, the host-event dispatch, the
// call-functions with their deferred changes, and the application's own receivers.
#include "CPluginAppl.h"

#include "app/CPluginManager.h"
#include "app/dialogs/CBitmap.h"
#include "app/dialogs/CMenu.h"
#include "app/dialogs/CPopupObject.h"
#include "app/VxHostRecords.h"
#include "foundation/CMemPool.h"
#include "foundation/CTimer.h"

#include <new>

CPluginAppl* gPluginAppl = nullptr;

namespace {

void* gFrameworkModule = nullptr;

const unsigned long kNX21 = 0x4E583231UL;  // 'NX21'
const unsigned long kNX01 = 0x4E583031UL;  // 'NX01'
const unsigned long kNX05 = 0x4E583035UL;  // 'NX05'
const unsigned long kNX04 = 0x4E583034UL;  // 'NX04'
const unsigned long kNX02 = 0x4E583032UL;  // 'NX02'
const short kSpaceKey = 32;
const long kAppRCFPriority = 0x3FFFFFEF;
const long kAppUICFPriority = 16;

unsigned long Ticks() { return CTimer().Ticks(); }

// Removes the member with that identity from a call-function; 0 when there is none.
unsigned char RemoveMember(CCmFunction* cf, std::intptr_t id) {
    if (!cf) return 0;
    for (unsigned long i = 0; i < cf->Used(); ++i)
        if (cf->GetEntry(i)->identity == id) return cf->Remove(i, 1);
    return 0;
}

// The menu, bitmap and popup classes that dialogs use. A failed menu class stops here; any later
// failure undoes what was started.
unsigned char StartInterfaceClasses(HINSTANCE instance) {
    const std::intptr_t module = reinterpret_cast<std::intptr_t>(instance);
    if (!CMenu::Initialize(module)) return 0;
    if (CBitmap::Initialize() && CPopupObject::Initialize(module) && CMaskPopupObject::Initialize(module)) return 1;
    CMenu::Terminate();
    CBitmap::Terminate();
    CPopupObject::Terminate();
    CMaskPopupObject::Terminate();
    return 0;
}

// The interface classes were started by the application that lives (one at a time).
bool gInterfaceClassesStarted = false;

// A host's call that shows nothing (it hands its own record and asks for no dialog) touches no
// windowing: no class, cursor or device context is made for it, as the first of those in a
// process may cost more than the work (under Wine it starts the desktop process and waits for
// it). Its dialogs' classes are not there; the application window and the canvases' classes
// come with the window should anything make one.
bool ShowsNothing(const CHostEvent* event) { return event && event->hostRecord && !event->interfaceFlag; }

}  // namespace

void* VexilFrameworkModule_() { return gFrameworkModule; }

unsigned char CPluginAppl::ShowsBackdrop(const CHostEvent& event, const SGlobalPrefs& prefs, unsigned char spaceDown) {
    if (!event.interfaceFlag || event.family == kNX21) return 0;
    bool shown;
    switch (event.family) {
        case kNX01: shown = (prefs.value[31] & 0xFF) != 0; break;
        case kNX05: shown = (prefs.value[14] & 0xFF) != 0; break;
        case kNX04: shown = (prefs.value[9] & 0xFF) != 0; break;
        case kNX02: shown = (prefs.value[36] & 0xFF) != 0; break;
        default: shown = prefs.value[3] != 0; break;
    }
    return (spaceDown ? !shown : shown) ? 1 : 0;
}
void VexilSetFrameworkModule_(void* module) { gFrameworkModule = module; }

// --- the application entry ----------------------------------------------------------------------

void PluginApplEntry(CHostEvent* event) {
    if (!event) return;
    try {
        if (gPluginAppl && event->type == CHostEvent::kStart) {
            // A start while an application exists: the host never sent the finish of the last run.
            // Finish that run first so that its plug-ins and result do not carry over.
            gPluginAppl->hostEvent = event;
            gPluginAppl->TerminateAllPlugins();
            delete gPluginAppl;
            gPluginAppl = nullptr;
        }
        if (!gPluginAppl) {
            if (event->type == CHostEvent::kFinish) return;  // nothing to finish
            gFrameworkInitMarker = kFrameworkInitMarker;
            CAppContext context(gFrameworkModule);
            CPluginManager::PoolSizes sizes;
            if (!CPluginManager::GetPoolSizes(sizes, 1)) {
                event->result = -108;
                return;
            }
            gPluginAppl = new CPluginAppl(context, event, sizes.size[0], sizes.size[1]);
            if (!gPluginAppl || !gPluginAppl->IsValid()) {
                event->result = gPluginAppl && gPluginAppl->noDisplay ? CPluginAppl::kNoDisplayResult : -108;
                return;
            }
            const short started = gPluginAppl->CallPlugin(event->family);
            event->result = started;
            if (started != 0) return;
        }
        gPluginAppl->hostEvent = event;
        if (event->type == CHostEvent::kFinish) {
            gPluginAppl->TerminateAllPlugins();
            delete gPluginAppl;
            gPluginAppl = nullptr;
        } else {
            gPluginAppl->Run();
        }
    } catch (...) {
        event->result = -108;
    }
}

// --- queue and registry tables ------------------------------------------------------------------

CPluginAppl::CPluginRegistry::CPluginRegistry(CMemPool* pool) : CDynTable(sizeof(SPluginRegItem*), 32, 0, pool) {}
CPluginAppl::CPluginRegistry::CPluginRegistry(const CPluginRegistry& o) : CDynTable(o) {}
CPluginAppl::CPluginRegistry& CPluginAppl::CPluginRegistry::operator=(const CPluginRegistry& o) {
    CDynTable::operator=(o);
    return *this;
}
CPluginAppl::CPluginRegistry::~CPluginRegistry() {}

CPluginAppl::CCFQueue::CCFQueue(CMemPool* pool) : CDynTable(sizeof(SSubscribeParam), 16, 16, pool) {}
CPluginAppl::CCFQueue::CCFQueue(const CCFQueue& o) : CDynTable(o) {}
CPluginAppl::CCFQueue& CPluginAppl::CCFQueue::operator=(const CCFQueue& o) {
    CDynTable::operator=(o);
    return *this;
}
CPluginAppl::CCFQueue::~CCFQueue() {}

unsigned char CPluginAppl::CCFQueue::Add(unsigned long code, std::intptr_t id, ProcPtr proc, long priority) {
    SSubscribeParam row;
    row.code = code;
    row.id = id;
    row.proc = proc;
    row.priority = priority;
    return Grow(reinterpret_cast<const char*>(&row), 1);
}

// --- construction -------------------------------------------------------------------------------

CPluginAppl::CPluginAppl(const CAppContext& context, CHostEvent* event, unsigned long objectsPoolSize,
                         unsigned long dataPoolSize)
    : CWinAppl(context.GetContext(), event ? event->hostWindow : nullptr, 0, objectsPoolSize, dataPoolSize, 0, 16,
               0, 16, 32, 32, ShowsNothing(event) ? CWinAppl::kClassesWithWindow : 0),
      constructed(0), pointerWatch(0), hostEvent(event), target(0), registry(), returnToHost(0), uicf(nullptr),
      uicfUnsorted(0), suspended(0), savedMessage(), queue(), appContext(context), lastPointer(-1, -1),
      lastPointerCheck(0), denyMenuMouseDowns(0), globalPrefs(&gGlobalprefs), prefsFileName(gPrefsfilename),
      fileCreator(gNUXFileCreator), noDisplay(0) {
    if (!CAppl::IsValid()) return;
    // The application window stands behind the dialogs and owns them: a run that shows a dialog
    // makes it now, a run without one never does (and so needs no display).
    if (hostEvent && hostEvent->interfaceFlag && !OpenAppWindow()) {
        noDisplay = 1;
        return;
    }
    pointerWatch = 1;
    ReadGlobalPrefs();

    if (hostEvent && ShowsBackdrop(*hostEvent, *globalPrefs, SpaceBarIsDown()) && appWindow)
        ShowWindow(appWindow, SW_SHOWNORMAL);

    if (!ShowsNothing(hostEvent)) {
        if (!StartInterfaceClasses(instance)) return;
        gInterfaceClassesStarted = true;
    }
    bool ok = registry.IsValid() && queue.IsValid();
    ok = ok && CAppl::SubscribeToRCF(reinterpret_cast<std::intptr_t>(this), RCFProc, kAppRCFPriority);
    ok = ok && CAppl::SubscribeToHCF(reinterpret_cast<std::intptr_t>(this), HBProc);
    if (ok) {
        uicf = new CCmFunction(32, 64, CMemPool::Objects());
        ok = uicf && uicf->IsValid();
    }
    ok = ok && SubscribeToUICF(reinterpret_cast<std::intptr_t>(this), UICFProc, kAppUICFPriority);
    if (!ok) {
        Unregister();
        return;
    }
    returnToHost = 1;
    constructed = 1;
}

CPluginAppl::CPluginAppl(const CPluginAppl& o)
    : CWinAppl(o), constructed(0), pointerWatch(o.pointerWatch), hostEvent(o.hostEvent), target(o.target),
      registry(o.registry), returnToHost(o.returnToHost), uicf(nullptr), uicfUnsorted(0), suspended(o.suspended),
      savedMessage(o.savedMessage), queue(o.queue), appContext(o.appContext), lastPointer(o.lastPointer),
      lastPointerCheck(o.lastPointerCheck), denyMenuMouseDowns(o.denyMenuMouseDowns), globalPrefs(o.globalPrefs),
      prefsFileName(o.prefsFileName), fileCreator(o.fileCreator), noDisplay(o.noDisplay) {}

CPluginAppl& CPluginAppl::operator=(const CPluginAppl& o) {
    if (this != &o) {
        CWinAppl::operator=(o);
        pointerWatch = o.pointerWatch;
        hostEvent = o.hostEvent;
        target = o.target;
        returnToHost = o.returnToHost;
        suspended = o.suspended;
        savedMessage = o.savedMessage;
        appContext = o.appContext;
        lastPointer = o.lastPointer;
        lastPointerCheck = o.lastPointerCheck;
        denyMenuMouseDowns = o.denyMenuMouseDowns;
        globalPrefs = o.globalPrefs;
        prefsFileName = o.prefsFileName;
        fileCreator = o.fileCreator;
        noDisplay = o.noDisplay;
    }
    return *this;
}

void CPluginAppl::Unregister() {
    if (uicf) {
        RemoveMember(uicf, reinterpret_cast<std::intptr_t>(this));
        delete uicf;
        uicf = nullptr;
    }
    CAppl::RemoveFromHCF(reinterpret_cast<std::intptr_t>(this));
    CAppl::RemoveFromRCF(reinterpret_cast<std::intptr_t>(this));
    StopInterfaceClasses();
}

void CPluginAppl::StopInterfaceClasses() {
    if (!gInterfaceClassesStarted) return;
    gInterfaceClassesStarted = false;
    CMenu::Terminate();
    CBitmap::Terminate();
    CPopupObject::Terminate();
    CMaskPopupObject::Terminate();
}

CPluginAppl::~CPluginAppl() {
    if (!constructed) return;
    // Help opened from a dialog belongs to this run and ends with it (quitting help that is not
    // open does nothing).
    WinHelpDialog(0);
    constructed = 0;
    Unregister();
}

unsigned char CPluginAppl::IsValid() const { return constructed && CAppl::IsValid() ? 1 : 0; }

// --- one host call ------------------------------------------------------------------------------

namespace {

// A block that lends itself to a host buffer for one call and takes its own memory back after.
struct HostBlock {
    CMemBlock block;
    char* own = nullptr;
    unsigned long ownSize = 0;
    CMemPool* ownPool = nullptr;
    bool lent = false;

    HostBlock() : block(0, CMemPool::Objects()) {}
    ~HostBlock() { Restore(); }

    void Lend(unsigned char* data, unsigned long size) {
        block.Detach(own, ownSize, ownPool);
        block.Attach(reinterpret_cast<char*>(data), size, ownPool);
        lent = true;
    }
    void Restore() {
        if (!lent) return;
        char* d;
        unsigned long s;
        CMemPool* p;
        block.Detach(d, s, p);
        block.Attach(own, ownSize, ownPool);
        lent = false;
    }
};

// A navigator over one host buffer, or null when the event has no such buffer or area. failed is
// set when a navigator was wanted but could not be made.
CConversionNavigator* Navigate(HostBlock& hb, unsigned char* data, const CiRect& area, unsigned long rowBytes,
                               CConversionNavigator::EImagetype type, bool& failed) {
    if (!data || area.Empty()) return nullptr;
    if (CConversionNavigator::BytesPerUnit(type) == 0) {
        failed = true;
        return nullptr;
    }
    const unsigned long rows = static_cast<unsigned long>(area.Height());
    hb.Lend(data, rows * rowBytes);
    CConversionNavigator* n =
        new CConversionNavigator(type, &hb.block, static_cast<unsigned long>(area.Width()), nullptr, rowBytes);
    if (!n || !n->IsValid()) {
        delete n;
        failed = true;
        return nullptr;
    }
    return n;
}

}  // namespace

void CPluginAppl::Run() {
    if (!hostEvent) return;
    CHostEvent& e = *hostEvent;
    HostBlock in, out, mask;
    if (!in.block.IsValid() || !out.block.IsValid() || !mask.block.IsValid()) {
        e.result = -108;
        return;
    }
    bool failed = false;
    const CConversionNavigator::EImagetype inType =
        e.inPlanes.x == e.inPlanes.y ? CConversionNavigator::kGRY1 : e.imageMode;
    const CConversionNavigator::EImagetype outType =
        e.outPlanes.x == e.outPlanes.y ? CConversionNavigator::kGRY1 : e.imageMode;
    e.inputImage = Navigate(in, e.inData, e.inputArea, e.inRowBytes, inType, failed);
    if (!failed) e.outputImage = Navigate(out, e.outData, e.outputArea, e.outRowBytes, outType, failed);
    if (!failed) e.maskImage = Navigate(mask, e.maskData, e.maskArea, e.maskRowBytes, CConversionNavigator::kGRY1, failed);

    if (!failed) {
        do {
            if (!suspended) DispatchHostEvent();
            if (e.runFlag) CAppl::Run();
            ProcessCFQueue();
        } while (returnToHost == 0);
    } else {
        e.result = -108;
    }

    // The navigators go first: they count on their blocks.
    delete e.inputImage;
    delete e.outputImage;
    delete e.maskImage;
    e.inputImage = e.outputImage = e.maskImage = nullptr;
    in.Restore();
    out.Restore();
    mask.Restore();
}

void CPluginAppl::Stop() { Stop(1); }

void CPluginAppl::Stop(unsigned char flag) {
    if (hostEvent) hostEvent->runFlag = 0;
    returnToHost = flag;
    CAppl::Stop();
}

void CPluginAppl::DispatchHostEvent() {
    ProcessCFQueue();
    if (!hostEvent || hostEvent->type == CHostEvent::kStart) return;
    // A run with a user interface hands the pointer's place along with the call. A run without
    // one (no window of the application is shown) leaves it at (0, 0): nothing of such a run looks
    // at the pointer, and asking the system where it is may take a round trip to the display
    // server (about half a millisecond under Wine), longer than the work of many a tile.
    const bool pointer = UseUI() != 0;
    CReceiverData data(pointer ? this : nullptr, reinterpret_cast<char*>(hostEvent));
    if (!pointer) {
        data.application = this;
        data.pulse = HBCurrentPulse();
    }
    const long message = static_cast<long>(0xFF000000UL + hostEvent->type);
    if (Send(message, data) == 0) {
        // Nobody took the event: the run ends as a cancel.
        hostEvent->runFlag = 0;
        returnToHost = 1;
        hostEvent->result = 1;
    }
}

long CPluginAppl::Dispatch() {
    if (suspended && savedMessage.message == WM_LBUTTONDOWN) {
        CReceiverData data(this, reinterpret_cast<char*>(&savedMessage));
        DispatchMouseDown(data);
    } else {
        CWinAppl::Dispatch();
    }
    ProcessCFQueue();
    return 0;
}

long CPluginAppl::DispatchMouseDown(CReceiverData& data) {
    const CPlatformData* message = reinterpret_cast<const CPlatformData*>(data.data);
    if (message && message != &savedMessage) savedMessage = *message;
    return CWinAppl::DispatchMouseDown(data);
}

unsigned char CPluginAppl::Heartbeat(unsigned char dispatch) { return CAppl::Heartbeat(dispatch); }

// --- call-functions -----------------------------------------------------------------------------

unsigned char CPluginAppl::RCFExecuting() const { return rcf && rcf->Scanning() ? 1 : 0; }
unsigned char CPluginAppl::UICFExecuting() const { return uicf && uicf->Scanning() ? 1 : 0; }

unsigned char CPluginAppl::IsHCFSubscriber(std::intptr_t id) { return CAppl::IsHCFSubscriber(id); }
unsigned char CPluginAppl::SubscribeToHCF(std::intptr_t id, ProcPtr proc) { return CAppl::SubscribeToHCF(id, proc); }
unsigned char CPluginAppl::RemoveFromHCF(std::intptr_t id) { return CAppl::RemoveFromHCF(id); }
unsigned char CPluginAppl::IsRCFSubscriber(std::intptr_t id) { return CAppl::IsRCFSubscriber(id); }
unsigned char CPluginAppl::GetRCFSubscriberPriority(std::intptr_t id, long& priority) {
    return CAppl::GetRCFSubscriberPriority(id, priority);
}
unsigned char CPluginAppl::SetRCFSubscriberPriority(std::intptr_t id, long priority) {
    return CAppl::SetRCFSubscriberPriority(id, priority);
}

unsigned char CPluginAppl::SubscribeToRCF(std::intptr_t id, ProcPtr proc, long priority) {
    if (RCFExecuting()) return queue.Add(CCFQueue::kSubscribeRCF, id, proc, priority);
    return CAppl::SubscribeToRCF(id, proc, priority);
}

unsigned char CPluginAppl::RemoveFromRCF(std::intptr_t id) {
    if (RCFExecuting()) return queue.Add(CCFQueue::kRemoveRCF, id, nullptr, 0);
    return CAppl::RemoveFromRCF(id);
}

CCFEntry* CPluginAppl::UICFIdToEntry(std::intptr_t id) {
    if (!uicf) return nullptr;
    for (unsigned long i = 0; i < uicf->Used(); ++i)
        if (uicf->GetEntry(i)->identity == id) return uicf->GetEntry(i);
    return nullptr;
}

unsigned char CPluginAppl::IsUICFSubscriber(std::intptr_t id) { return UICFIdToEntry(id) ? 1 : 0; }

unsigned char CPluginAppl::SubscribeToUICF(std::intptr_t id, ProcPtr proc, long priority) {
    if (!uicf) return 0;
    if (UICFExecuting()) return queue.Add(CCFQueue::kSubscribeUICF, id, proc, priority);
    CCFEntry entry(id, proc, priority, 0);
    if (!uicf->AddMember(&entry)) return 0;
    uicfUnsorted = 1;
    return 1;
}

unsigned char CPluginAppl::RemoveFromUICF(std::intptr_t id) {
    if (!uicf) return 0;
    if (UICFExecuting()) return queue.Add(CCFQueue::kRemoveUICF, id, nullptr, 0);
    return RemoveMember(uicf, id);
}

long CPluginAppl::SendUserInteraction(EUserInterfaceMsg message, const CReceiverData& data) {
    if (!uicf) return 0;
    if (uicfUnsorted && !uicf->Scanning()) {
        uicf->Sort(PrioritySortP);
        uicfUnsorted = 0;
    }
    CCFEntryParms parms(0, static_cast<long>(message), reinterpret_cast<std::intptr_t>(&data), 0);
    return uicf->Execute(&parms);
}

void CPluginAppl::ProcessCFQueue() {
    const unsigned long count = queue.Used();
    if (count == 0) return;
    // The rows are taken out before they are replayed: a replayed change that has to wait again
    // queues itself anew instead of being lost.
    CCFQueue rows(queue);
    queue.RemoveAll();
    for (unsigned long i = 0; i < count && i < rows.Used(); ++i) {
        const CCFQueue::SSubscribeParam row = *rows.Row(i);
        switch (row.code) {
            case CCFQueue::kSubscribeRCF: SubscribeToRCF(row.id, row.proc, row.priority); break;
            case CCFQueue::kRemoveRCF: RemoveFromRCF(row.id); break;
            case CCFQueue::kSubscribeUICF: SubscribeToUICF(row.id, row.proc, row.priority); break;
            case CCFQueue::kRemoveUICF: RemoveFromUICF(row.id); break;
            case CCFQueue::kCallPlugin:
                CallPlugin(static_cast<unsigned long>(row.id));
                if (hostEvent) hostEvent->runFlag = 1;
                returnToHost = 1;
                break;
            case CCFQueue::kTerminatePlugin: TerminatePlugin(static_cast<unsigned long>(row.id)); break;
            default: break;
        }
    }
}

// --- the application's receivers ----------------------------------------------------------------

long CPluginAppl::RCFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
    CPluginAppl* app = reinterpret_cast<CPluginAppl*>(identity);
    if (!app || !parms) return 0;
    if (parms->message == 3) {
        app->pointerWatch = 0;
        CReceiverData data(app, reinterpret_cast<char*>(app->hostEvent));
        data.location.Set(0, 0);
        app->SendUserInteraction(kPointerMoved, data);
    } else if (parms->message == 4) {
        app->pointerWatch = 1;
    }
    return 0;
}

long CPluginAppl::HBProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
    CPluginAppl* app = reinterpret_cast<CPluginAppl*>(identity);
    // A call that shows nothing has no pointer to follow.
    if (!app || !parms || !app->pointerWatch || ShowsNothing(app->hostEvent) || app->ButtonDown() ||
        parms->message != 0)
        return 0;
    const unsigned long now = Ticks();
    if (now - app->lastPointerCheck > 2) {
        C2iVector location;
        app->PointerLoc(location);
        if (location.x != app->lastPointer.x || location.y != app->lastPointer.y) {
            CReceiverData data(app, reinterpret_cast<char*>(app->hostEvent));
            data.location = location;
            app->SendUserInteraction(kPointerMoved, data);
            app->lastPointer = location;
        }
        app->lastPointerCheck = now;
    }
    return 0;
}

long CPluginAppl::UICFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
    CPluginAppl* app = reinterpret_cast<CPluginAppl*>(identity);
    if (!app || !parms || static_cast<unsigned long>(parms->message) != kPointerMoved) return 0;
    return app->HandleMouseMove(reinterpret_cast<const CReceiverData*>(parms->payload));
}

// --- host procedures and small services ---------------------------------------------------------

void CPluginAppl::CallProgressProc(long done, long total) {
    if (hostEvent && hostEvent->hostRecord && hostEvent->hostRecord->progressProc)
        hostEvent->hostRecord->progressProc(done, total);
}

unsigned char CPluginAppl::CallAdvanceStateProc() {
    if (!hostEvent || hostEvent->outputArea.Empty()) return 0;
    return hostEvent->hostRecord && hostEvent->hostRecord->advanceState ? 1 : 0;
}

void CPluginAppl::CallHostEventProc(char*) {}

void CPluginAppl::FlushHostEvents(unsigned long ticks) {
    HWND window = hostEvent ? hostEvent->hostWindow : nullptr;
    CTimer timer;
    timer.RememberTicks();
    while (timer.DeltaTicks() < ticks) {
        MSG msg;
        if (window && PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        Sleep(0);
    }
}

void CPluginAppl::RestoreBlackState() {
    if (appWindow) ShowWindow(appWindow, SW_HIDE);
}

unsigned char CPluginAppl::SpaceBarIsDown() { return IsKeyPressed(kSpaceKey); }

void CPluginAppl::OffsetInputRect(const C2iVector& by) {
    CiRect r = hostEvent->inputArea;
    const CiRect& p = hostEvent->processArea;
    r.Offset(by.x, by.y);
    if (r.right > p.right) r.Offset(p.right - r.right, 0);
    if (r.bottom > p.bottom) r.Offset(0, p.bottom - r.bottom);
    if (r.left < p.left) r.Offset(p.left - r.left, 0);
    if (r.top < p.top) r.Offset(0, p.top - r.top);
    hostEvent->inputArea = r;
}
