#include "filters/driver.h"
#include "workpool.h"

#include <string.h>

#include <new>

#include "controls/config.h"
#include "controls/help.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "filters/bevel.h"
#include "filters/current.h"
#include "filters/cwinapp.h"
#include "filters/fltdlg.h"
#include "filters/hostchan.h"
#include "filters/ornavelrun.h"
#include "filters/pigengine.h"
#include "filters/pigmora.h"
#include "filters/pigparams.h"
#include "filters/presets.h"
#include "platform/mfc/mfcapp.h"

FilterModule g_filterModule;

FilterRecord* FilterCurrentRecord() { return g_filterModule.currentRecord; }

namespace {

FilterWinHelpFn g_winHelp = nullptr;

// The filter of the selector being answered: the dialogs' help names it when there is none.
int32_t g_helpFilter = -1;

// Help asked for in a dialog (its Help button, F1 or "What's This?" on an item) when the host's
// help file is not installed: the box that says so. A right click offers no "What's This?" then.
void NoHelpInstalled(HWND window, UINT command) {
    if (command == HELP_CONTEXTMENU) return;
    FilterNoHelpBox(window ? GetAncestor(window, GA_ROOT) : nullptr, g_helpFilter, kIdsHelpCaption);
}

// The handle a selector from 2 on made in this run because the host had no block: it is freed
// like selector 1's when the run fails, and belongs to the host once the run has finished.
const void* g_blockMadeInRun = nullptr;

int32_t BlockKind(const FilterRecord* record) {
    const FilterParams* p = GetFilterParams(record);
    return p ? p->kind : 0;
}

CallRecord* CallOf(intptr_t* data) { return data ? reinterpret_cast<CallRecord*>(*data) : nullptr; }

void FreeCall(intptr_t* data) {
    if (!data) return;
    // The images the record holds go with it.
    OrnavelReleaseImages(CallOf(data));
    GlobalBlockFree(reinterpret_cast<void*>(*data));
    *data = 0;
}

// After a failed selector: the block this run made goes, with the host's field that named it.
void Cleanup(FilterRecord* record, intptr_t* data) {
    CallRecord* call = CallOf(data);
    const bool made = (call && call->paramBlockMade) || (g_blockMadeInRun && record->parameters == g_blockMadeInRun);
    if (made && ParamHandleIsLive(record->parameters)) {
        ParamHandleFree(reinterpret_cast<ParamHandle*>(record->parameters));
        record->parameters = nullptr;
    }
    g_blockMadeInRun = nullptr;
    BevelReset();
    OrnavelRelease();
    PigmoraRelease();
    if (call) FreeCall(data);
}

// The filters work on the document and display the maker's paint program hands them through its
// own channel; another host has neither. The user is told so, and the run ends: 0 in the maker's
// host, else kResultHostReported.
int RefuseForeignHost(const FilterRecord* record, int32_t type) {
    if (HostIsMaker(record)) return 0;
    char name[64], format[512], caption[64], text[768];
    const int index = type == kFilterGlass ? 0 : type == kFilterVardane ? 1 : type == kFilterPigmora ? 2
                    : type == kFilterOrnavel ? 3 : -1;
    LoadTextInto(index < 0 ? uint32_t(kIdsModuleName) : uint32_t(kIdsFilterNames + index), name, sizeof name);
    LoadTextInto(kIdsForeignHost, format, sizeof format);
    FormatText(text, sizeof text, format, name, name);
    LoadTextInto(kIdsError, caption, sizeof caption);
    ControlsMessageBox(nullptr, text, caption, MB_OK | MB_ICONSTOP);
    return kResultHostReported;
}

int MakeBlock(FilterRecord* record, CallRecord* call, int32_t type) {
    switch (type) {
    case kFilterGlass:
    case kFilterVardane: return BevelParamsCreate(record, call, type) == 0 ? 0 : kResultFailed;
    case kFilterPigmora: return PigmoraParamsCreate(record, call, type) ? 0 : kResultFailed;
    case kFilterOrnavel: return OrnavelParamsCreate(record, call, type) ? 0 : kResultFailed;
    default: return kResultFailed;
    }
}

}  // namespace

void FormatText(char* out, size_t size, const char* format, const char* first, const char* second) {
    if (!out || size == 0) return;
    const char* fill[2] = {first ? first : "", second ? second : ""};
    size_t n = 0, used = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            for (const char* f = used < 2 ? fill[used] : ""; *f; ++f) put(*f);
            ++used;
            ++p;
        } else {
            put(*p);
        }
    }
    out[n] = '\0';
}

void FilterSetWinHelp(FilterWinHelpFn fn) { g_winHelp = fn; }

BOOL FilterWinHelp(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data) {
    return g_winHelp ? g_winHelp(window, helpFile, command, data) : WinHelpA(window, helpFile, command, data);
}

int32_t FilterHelpContext(int32_t type) {
    switch (type) {
    case kFilterGlass: return 5001;
    case kFilterVardane: return 5002;
    case kFilterPigmora: return 5000;
    case kFilterOrnavel: return 5004;
    default: return -1;
    }
}

void FilterNoHelpBox(HWND owner, int32_t type, uint32_t captionId) {
    char name[64], format[512], caption[128], text[640];
    const int index = type == kFilterGlass ? 0 : type == kFilterVardane ? 1 : type == kFilterPigmora ? 2
                    : type == kFilterOrnavel ? 3 : -1;
    LoadTextInto(index < 0 ? uint32_t(kIdsModuleName) : uint32_t(kIdsFilterNames + index), name, sizeof name);
    LoadTextInto(captionId, format, sizeof format);
    FormatText(caption, sizeof caption, format, name);
    LoadTextInto(kIdsAboutNoHelp, format, sizeof format);
    FormatText(text, sizeof text, format, name);
    ControlsMessageBox(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}

int FilterAbout(const AboutRecord* about, int32_t type) {
    HWND owner = nullptr;
    if (about && about->platformData)
        owner = reinterpret_cast<HWND>(static_cast<const PlatformData*>(about->platformData)->hwnd);
    // Before the first setup the module knows no help file, and the host may name one that is not
    // installed.
    const char* help = g_filterModule.helpPath;
    if (HelpFileInstalled(help)) {
        FilterWinHelp(owner, help, HELP_CONTEXT, ULONG_PTR(FilterHelpContext(type)));
        return 0;
    }
    FilterNoHelpBox(owner, type, kIdsAboutCaption);
    return 0;
}

int FilterSetup(FilterRecord* record, CallRecord* call, int32_t type) {
    if (int refused = RefuseForeignHost(record, type)) return refused;
    HostInfoRecord info;
    HostGetInfo(&info, record);

    // The host's text need not end inside the field.  The application object keeps the same
    // path, which the colour dialogs read (AppGetHelpFile).
    memcpy(g_filterModule.helpPath, info.helpPath, sizeof g_filterModule.helpPath - 1);
    g_filterModule.helpPath[sizeof g_filterModule.helpPath - 1] = '\0';
    if (CWinApp* app = AfxGetApp()) app->SetHelpFilePath(g_filterModule.helpPath);
    ConfigGetHostDir(call->hostFolder, sizeof call->hostFolder);

    if ((record->imageMode == plugInModeCMYKColor && record->planes != 4) ||
        (record->planes != 1 && record->planes != 3 && record->planes != 4))
        return kResultFailed;
    if (!info.hostImage || !info.display) return kResultFailed;
    call->hostImage = info.hostImage;
    call->hostDisplay = info.display;
    call->hostMask = info.maskImage;

    switch (type) {
    case kFilterGlass:
    case kFilterVardane:
        if (!record->haveMask) {
            char text[256], caption[256];
            LoadTextInto(kIdsNeedsMask, text, sizeof text);
            LoadTextInto(kIdsError, caption, sizeof caption);
            ControlsMessageBox(nullptr, text, caption, MB_OK);
            return kResultNeedsMask;
        }
        break;
    case kFilterPigmora: g_filterModule.currentRecord = record; break;
    case kFilterOrnavel: {
        g_filterModule.currentRecord = record;
        for (GfxImage*& image : call->ornavelImages) image = nullptr;
        int result = OrnavelReloadSource(record, call);
        if (result != 0) return result;
        break;
    }
    default: break;
    }
    return 0;
}

int FilterParameters(FilterRecord* record, intptr_t* data, int32_t type) {
    auto* call = static_cast<CallRecord*>(GlobalBlockAlloc(sizeof(CallRecord)));
    *data = reinterpret_cast<intptr_t>(call);
    if (!call) return kResultNoMemory;
    call->paramBlockMade = 1;
    const FilterParams* held = GetFilterParams(record);
    if (held && held->filterType == type) call->paramBlockMade = 0;
    if (call->paramBlockMade) {
        int made = MakeBlock(record, call, type);
        if (made != 0) return made;
    }
    // The dialog is where new settings are chosen: damaged Ornavel values give way to the defaults.
    if (OrnavelParams* ornavel = type == kFilterOrnavel ? OrnavelParamsOf(record) : nullptr)
        if (!OrnavelParamsUsable(ornavel)) {
            const FilterParams head = ornavel->head;
            memset(ornavel, 0, sizeof *ornavel);
            ornavel->head = head;
            OrnavelDefaults(record, ornavel);
        }
    int result = int16_t(FilterSetup(record, call, type));
    if (result != 0) return result;
    // What the dialogs need of the window system is started for the first of them, not at load.
    if (!QorvaStartWindows()) return kResultFailed;
    return FilterRunDialog(record, call);
}

int FilterEnsureBlock(FilterRecord* record, int32_t type) {
    const FilterParams* held = GetFilterParams(record);
    if (held && held->filterType == type) return 0;
    // Without a dialog the new block is all Pigmora paints with: a style that cannot be loaded
    // would leave the picture as it was, so the run ends and the user is told why.
    char message[512];
    if (type == kFilterPigmora && !PigmoraStyleUsable(message, sizeof message)) {
        PigmoraShowError(message);
        return kResultStyleReported;
    }
    if (MakeBlock(record, nullptr, type) != 0) return kResultFailed;
    if (type == kFilterGlass || type == kFilterVardane) {
        auto* block = reinterpret_cast<BevelParams*>(GetFilterParams(record));
        if (!BevelParamsLoadDefaults(block, type)) {
            ParamHandleFree(reinterpret_cast<ParamHandle*>(record->parameters));
            record->parameters = nullptr;
            return kResultFailed;
        }
    }
    g_blockMadeInRun = record->parameters;
    return 0;
}

int FilterPrepare(FilterRecord* record, int32_t type) {
    record->bufferSpace = 0;
    // Said before anything else a run could find wrong: in another host no setting would help.
    if (int refused = RefuseForeignHost(record, type)) return refused;
    int result = FilterEnsureBlock(record, type);
    if (result != 0) return result;
    if (BlockKind(record) == kParamOrnavel) return OrnavelPrepare(record);
    return 0;
}

int FilterAreaRefused(const FilterRecord* record, int32_t type) {
    const Rect16& f = record->filterRect;
    const int width = f.right - f.left, height = f.bottom - f.top;
    if (width <= 0 || height <= 0) return 0;
    uint32_t textId, captionId;
    char size[32];
    if (type == kFilterVardane && record->imageSize.h < 3 && record->imageSize.v < 3) {
        // Vardane lights the slopes of its relief, which fall off from the selection within the
        // bevel width and are cut to the picture: a picture under 3 pixels both ways has none.
        textId = kIdsVardaneTooSmall;
        captionId = kIdsError;
        wsprintfA(size, "%d x %d", int(record->imageSize.h), int(record->imageSize.v));
    } else if (type == kFilterPigmora && (width < 2 || height < 2)) {
        // Pigmora sets each stroke at the middle of its cell, rounded to the row below and the
        // column to the right: on an area one pixel high or wide the strokes fall beside it.
        textId = kIdsPigmoraTooSmall;
        captionId = kIdsPigmoraError;
        wsprintfA(size, "%d x %d", width, height);
    } else {
        return 0;
    }
    char format[256], text[320], caption[128];
    LoadTextInto(textId, format, sizeof format);
    FormatText(text, sizeof text, format, size);
    LoadTextInto(captionId, caption, sizeof caption);
    ControlsMessageBox(nullptr, text, caption, MB_OK | MB_ICONSTOP);
    return kResultAreaReported;
}

int FilterStart(FilterRecord* record, intptr_t* data, int32_t type) {
    int result = FilterEnsureBlock(record, type);
    if (result != 0) return result;
    CallRecord* call = CallOf(data);
    if (!call) {
        call = static_cast<CallRecord*>(GlobalBlockAlloc(sizeof(CallRecord)));
        if (!call) return kResultNoMemory;
        *data = reinterpret_cast<intptr_t>(call);
        result = FilterSetup(record, call, GetFilterParams(record)->filterType);
        if (result != 0) {
            FreeCall(data);
            return result;
        }
    }
    result = FilterAreaRefused(record, GetFilterParams(record)->filterType);
    if (result != 0) return result;
    if (record->progressProc) record->progressProc(-1, 1);
    record->inLoPlane = record->outLoPlane = 0;
    record->inHiPlane = record->outHiPlane = int16_t(record->planes - 1);
    const int filterWidth = record->filterRect.right - record->filterRect.left;
    const int rowSize = (filterWidth * record->planes + 3) & ~3;
    call->rowsPerBand = rowSize > 0 ? (64000 / rowSize > 0 ? 64000 / rowSize : 1) : 1;
    switch (BlockKind(record)) {
    case kParamPigmora: return PigmoraStart(record, call);
    case kParamOrnavel: return int16_t(OrnavelStart(record, call));
    case kParamBevel: return BevelStart(record, call);
    default: return 0;
    }
}

int FilterContinue(FilterRecord* record, CallRecord* call) {
    switch (BlockKind(record)) {
    case kParamPigmora: {
        const int result = PigmoraContinue(record, call);
        return result == kResultBrushReported ? PigmoraReportBrush(record) : result;
    }
    case kParamBevel: return BevelContinue(record, call);
    default: return 0;
    }
}

int FilterContinueDone(FilterRecord* record, intptr_t* data) {
    switch (BlockKind(record)) {
    case kParamPigmora: return record->abortProc && record->abortProc() ? kResultCancel : 0;
    case kParamOrnavel: return OrnavelContinue(record, CallOf(data));
    default:
        // A bevel run waiting for the host's next band goes on at the next continue call.
        if (BevelWaitingForHost()) return 0;
        record->inRect = record->outRect = Rect16{0, 0, 0, 0};
        return 0;
    }
}

int FilterFinish(FilterRecord* record, intptr_t* data) {
    if (record->progressProc) record->progressProc(-3, 1);
    int result = 0;
    switch (BlockKind(record)) {
    case kParamPigmora: PigmoraFinish(record); break;
    case kParamOrnavel: result = OrnavelFinish(record, CallOf(data)); break;
    default: break;
    }
    BevelReset();
    g_blockMadeInRun = nullptr;
    if (CallOf(data)) FreeCall(data);
    return result;
}

int FilterProgress(FilterRecord* record, int32_t done, int32_t total) {
    if (!record->progressProc) return 1;
    record->progressProc(done, total);
    return 0;
}

int16_t FilterDriver(int16_t selector, void* recordPtr, intptr_t* data, int32_t type) {
    auto* record = static_cast<FilterRecord*>(recordPtr);
    g_helpFilter = type;
    HelpSetMissingHandler(NoHelpInstalled);
    int result;
    try {
        switch (selector) {
        case filterSelectorAbout: return int16_t(FilterAbout(static_cast<const AboutRecord*>(recordPtr), type));
        case filterSelectorParameters: result = FilterParameters(record, data, type); break;
        case filterSelectorPrepare: result = FilterPrepare(record, type); break;
        case filterSelectorStart: result = FilterStart(record, data, type); break;
        case filterSelectorContinue:
            result = FilterContinue(record, CallOf(data));
            if (result == 0) result = FilterContinueDone(record, data);
            break;
        case filterSelectorFinish: result = FilterFinish(record, data); break;
        default: result = kResultFailed; break;
        }
    } catch (const std::bad_alloc&) {
        result = kResultNoMemory;
    } catch (...) {
        result = kResultFailed;
    }
    if (result != 0 && record) {
        try {
            Cleanup(record, data);
        } catch (...) {
        }
    }
    // The workers stay between the continue calls of a run (a host without advanceState calls once
    // a band) and are sent back when the run or the dialog ends, or fails. A host that stops
    // calling loses them after a few idle milliseconds (they hold the module while they work).
    if (selector == filterSelectorFinish || selector == filterSelectorParameters || result != 0) workpool::Stop();
    return int16_t(result);
}
