// Host entries and dispatch of an effect plug-in module. The entry points pack the host's call
// into a request; the dispatcher answers the selectors that need no framework, checks the image at
// the start, lets the module's plug-in manager copy the host record into its event, calls the
// framework's application entry and writes the requested areas back into the host record.
#include "Dispatch.h"

#include "DispatchConfig.h"
#include "Notice.h"
#include "app/VxHostRecords.h"
#include "foundation/CWindowsEnv.h"
#include "foundation/CWorkPool.h"

#include <windows.h>

#include <exception>
#include <new>
#include <string>

CPluginManager* gPluginManager = nullptr;
unsigned char gParamsRequested = 0;

namespace {

HINSTANCE gModule = nullptr;
CPlugin* gPlugin = nullptr;  // the module's plug-in object between create and destroy

// A filter area under 8 pixels either way: refused after the module's box said so, with a positive
// code (the user has been told why; a host says nothing more).
const short kAreaTooSmallTold = 8;
// Work on the picture that stopped on an error other than want of memory (a part of the work pool
// that failed, say): said in the module's box, and a positive code likewise. Want of memory stays
// -108, which hosts put in their own words.
const short kWorkStoppedTold = 9;

// Sets the plane ranges the framework works on and checks the filter area and the image mode.
template <class Record>
short CheckStart(Record* r, CPluginManager& manager, HWND owner) {
    const int16 planes = r->planes;
    r->inLoPlane = 0;
    r->outLoPlane = 0;
    r->inHiPlane = static_cast<int16>(planes - 1);
    r->outHiPlane = static_cast<int16>(planes - 1);
    const Rect16 area = r->filterRect;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width < 8 || height < 8) {
        nxnotice::Tell(owner, nxnotice::kAreaTooSmallCaption,
                       nxnotice::Text(nxnotice::kAreaTooSmallText, std::to_string(width).c_str(),
                                      std::to_string(height).c_str()));
        return kAreaTooSmallTold;
    }
    switch (r->imageMode) {
        case 1: manager.SetImageMode(CConversionNavigator::kGRY1); return 0;
        case 3: manager.SetImageMode(CConversionNavigator::kRGB3); return 0;
        case 4: manager.SetImageMode(CConversionNavigator::kCMYK); return 0;
        default: return -30101;
    }
}

void DeleteManager() {
    delete gPluginManager;
    gPluginManager = nullptr;
}

void Dispatch(SDispatchRequest& request) {
    FilterRecord* r32 = request.layoutTag == kDispatchRecord32 ? static_cast<FilterRecord*>(request.record) : nullptr;
    FilterRecord16* r16 =
        request.layoutTag == kDispatchRecord16 ? static_cast<FilterRecord16*>(request.record) : nullptr;
    const std::int32_t selector = request.selector;

    if (selector == 0) return;
    if (selector == 1) {
        gParamsRequested = 1;
        return;
    }
    if (selector == 2) {
        CPluginManager::PoolSizes sizes;
        if (!CPluginManager::GetPoolSizes(sizes, 1)) {
            request.result = -108;
            return;
        }
        if (r32) r32->bufferSpace = 0;
        if (r16) r16->bufferSpace = 0;
        return;
    }

    if (selector == 3 && gPluginManager) {
        // The host never finished the last run: finish it now, so that its application, plug-in
        // and result do not make this run fail.
        gPluginManager->SetEventType(CHostEvent::kFinish);
        gPluginManager->CallCApplEntry();
        DeleteManager();
    }
    if (!gPluginManager) {
        short error = 0;
        gPluginManager = new (std::nothrow) CPluginManager(&error);
        if (!gPluginManager) {
            request.result = -108;
            return;
        }
        if (error != 0) {
            request.result = error;
            DeleteManager();
            return;
        }
    }
    CPluginManager& manager = *gPluginManager;
    manager.SetParent(request.family);
    if (nxmodule::kEffectIntoEvent) manager.SetParentIndex(request.effect);

    switch (selector) {
        case 3: {
            manager.SetEventType(CHostEvent::kStart);
            // A request for parameters is used by the start that follows it, and only by that one.
            manager.SetUIFlag(gParamsRequested);
            gParamsRequested = 0;
            short check = -30101;  // a record of unknown layout cannot be checked
            if (r16) check = CheckStart(r16, manager, nullptr);
            if (r32)
                check = CheckStart(r32, manager,
                                   r32->platformData ? reinterpret_cast<HWND>(r32->platformData->hwnd) : nullptr);
            if (check != 0) {
                request.result = check;
                DeleteManager();
                return;
            }
            break;
        }
        case 4: manager.SetEventType(CHostEvent::kContinue); break;
        case 5: manager.SetEventType(CHostEvent::kFinish); break;
        default: break;
    }

    if (r16) manager.UpdateHostEvent16(r16);
    if (r32) manager.UpdateHostEvent32(r32);
    manager.CallCApplEntry();
    request.result = manager.GetEventResult();

    switch (manager.GetEventType()) {
        case CHostEvent::kStart:
            if (request.result != 0) {
                manager.SetEventType(CHostEvent::kFinish);
                manager.CallCApplEntry();
                DeleteManager();
                break;
            }
            // The continue calls that follow give the work pool its parts: its workers come now,
            // while the host makes ready the first area.
            CWorkPool::Warm();
            [[fallthrough]];
        case CHostEvent::kContinue:
            if (r16) manager.GetRequestedAreas16(r16);
            if (r32) manager.GetRequestedAreas32(r32);
            if (request.result != 0 && manager.GetEventType() == CHostEvent::kContinue) {
                // A host calls no finish after an error from continue (a cancelled dialog among
                // them): the run ends here, so the plug-in closes its dialog, keeps its settings
                // and goes with the application and the manager.
                manager.SetEventType(CHostEvent::kFinish);
                manager.CallCApplEntry();
                DeleteManager();
            }
            break;
        case CHostEvent::kFinish: DeleteManager(); break;
    }
}

// One host entry point: the request, the dispatcher, then the data word and the result.
void Enter(int n, int16 selector, void* record, intptr_t* data, int16* result) {
    SDispatchRequest request;
    request.family = nxmodule::kFamily;
    request.effect = nxmodule::kEffects[n - 1];
    request.selector = selector;
    request.data = data ? *data : 0;
    request.result = 0;
    request.layoutTag = kDispatchRecord32;
    request.record = record;
    DispatchRequest(&request);
    // The about box of the family, from whichever entry the host registered (NUX3QX_MX lists its
    // seventh only).
    if (selector == 0) {
        const short shown = CPluginManager::DoAboutBox();
        if (result) *result = shown;
        return;
    }
    if (data) *data = request.data;
    if (result) *result = request.result;
}

}  // namespace

extern "C" {

#if defined(_WIN64)
void DispatchRequest(SDispatchRequest* request) {
#else
void __stdcall DispatchRequest(SDispatchRequest* request) {
#endif
    if (!request) return;
    try {
        Dispatch(*request);
    } catch (const std::bad_alloc&) {
        request->result = -108;
    } catch (const std::exception& e) {
        nxnotice::TellWorkStopped(nullptr, e.what());
        request->result = kWorkStoppedTold;
    } catch (...) {
        nxnotice::TellWorkStopped(nullptr, nullptr);
        request->result = kWorkStoppedTold;
    }
}

#define NX_ENTRY_POINT(n)                                                                      \
    void ENTRYPOINT##n(int16 selector, void* record, intptr_t* data, int16* result) {          \
        Enter(n, selector, record, data, result);                                               \
    }

NX_ENTRY_POINT(1)
#if NX_ENTRY_COUNT >= 2
NX_ENTRY_POINT(2)
#endif
#if NX_ENTRY_COUNT >= 3
NX_ENTRY_POINT(3)
#endif
#if NX_ENTRY_COUNT >= 4
NX_ENTRY_POINT(4)
#endif
#if NX_ENTRY_COUNT >= 5
NX_ENTRY_POINT(5)
#endif
#if NX_ENTRY_COUNT >= 6
NX_ENTRY_POINT(6)
#endif
#if NX_ENTRY_COUNT >= 7
NX_ENTRY_POINT(7)
#endif

long PluginEntry(std::intptr_t item, const CCFEntryParms* parms, CCFEntryData*) {
    return nxdispatch::AnswerPluginMessage(item, parms, nxmodule::kFamily, gPlugin, nxmodule::MakePlugin);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(instance);
            gModule = instance;
            CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(instance));
            break;
        case DLL_PROCESS_DETACH:
            CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(gModule));
            gModule = nullptr;
            break;
        default: break;
    }
    return TRUE;
}

}  // extern "C"

namespace nxdispatch {

namespace {

// Says why the work stopped, in a box owned by the host's window, and leaves the code that says so
// for the host.
void TellWorkStopped(CPluginAppl* app, const char* why) {
    const CHostEvent* event = app->HostEvent();
    nxnotice::TellWorkStopped(event ? event->hostWindow : nullptr, why);
    app->SetHostResult(kWorkStoppedTold);
}

}  // namespace

long AnswerPluginMessage(std::intptr_t identity, const CCFEntryParms* parms, unsigned long family, CPlugin*& plugin,
                         PluginFactory make) {
    if (!parms) return 0;
    const CAppl::CReceiverData* payload = reinterpret_cast<const CAppl::CReceiverData*>(parms->payload);
    CPluginAppl* app = payload ? static_cast<CPluginAppl*>(payload->application) : nullptr;
    if (!app || !app->IsTarget(family)) return 0;
    CPluginAppl::SPluginRegItem* item = reinterpret_cast<CPluginAppl::SPluginRegItem*>(identity);
    try {
        switch (static_cast<unsigned long>(parms->message)) {
            case CPluginAppl::kPluginCreate: {
                CPlugin* made = make ? make(app, family, item) : nullptr;
                if (made && made->IsValid()) {
                    plugin = made;
                    if (item) item->plugin = made;
                } else {
                    delete made;
                    app->SetHostResult(-108);
                }
                return 1;
            }
            case CPluginAppl::kPluginRun: return plugin ? plugin->ProcessHostEvent() : 0;
            case CPluginAppl::kPluginDestroy:
                delete plugin;
                plugin = nullptr;
                if (item) item->plugin = nullptr;
                return 1;
            case CPluginAppl::kPluginSuspend: return plugin ? plugin->HandleSuspend(payload) : 0;
            case CPluginAppl::kPluginResume: return plugin ? plugin->HandleResume(payload) : 0;
            default: return 0;
        }
    } catch (const std::bad_alloc&) {
        app->SetHostResult(-108);
        return 1;
    } catch (const std::exception& e) {
        TellWorkStopped(app, e.what());
        return 1;
    } catch (...) {
        TellWorkStopped(app, nullptr);
        return 1;
    }
}

}  // namespace nxdispatch
