// Host entry and filter run: the record behind the data word, the selector switch, the start,
// continue and finish selectors, and the host services the engine uses.
#include "enhance_host.h"
#include "module_life.h"
#include "workpool.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "enhance_pass.h"
#include "filter_api.h"
#include "settings.h"

namespace {

constexpr int16_t kResultOk = 0;
constexpr int16_t kResultCancel = 1;
constexpr int16_t kResultOutOfMemory = -108;
constexpr int16_t kResultBadParameters = -30100;
constexpr int16_t kResultBadMode = -30101;

// Smallest filter area (in each direction) worth enhancing. A smaller one is refused after a box
// that says so, with a positive code of its own: the user has been told why, a host says nothing
// more (and does not take it for a dialog the user cancelled).
constexpr int32_t kMinFilterSide = 16;
constexpr int16_t kResultAreaTooSmallTold = 16;
// Images of at least this many bytes are processed in bands when the host offers advanceState.
constexpr uint32_t kBandedBytes = 300000;

// Set at the prepare selector, read at the finish selector.
bool g_dialogsRequested = false;

// The records behind the hosts' data words. A host keeps its word only while the module is loaded:
// a record is gone with the module, or a host that loads the module at every use would keep one per
// use. (Only in the module: a program that links the filter frees its records itself.)
EnhanceParams* g_records[8];
int g_recordCount = 0;

void FreeRecords() {
    while (g_recordCount > 0) FreeWorkMemory(g_records[--g_recordCount]);
}

void KeepRecord(EnhanceParams* p) {
    if (g_recordCount == 0) modulelife::AtUnload(FreeRecords);
    if (g_recordCount < int(sizeof g_records / sizeof g_records[0])) g_records[g_recordCount++] = p;
}

bool KeyDownAsync(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void SetRect16(Rect16& r, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    r.top = top;
    r.left = left;
    r.bottom = bottom;
    r.right = right;
}

// The filter has finished: empty input and output rectangles.
void ClearRects(FilterRecord* fr) {
    SetRect16(fr->inRect, 0, 0, 0, 0);
    SetRect16(fr->outRect, 0, 0, 0, 0);
}

bool HostAborts(const FilterRecord* fr) { return fr->abortProc && fr->abortProc(); }

bool ProcessProgramPath(char* path, size_t capacity) {
    if (capacity == 0) return false;
    const DWORD size = capacity > MAX_PATH ? MAX_PATH : static_cast<DWORD>(capacity);
    const DWORD n = GetModuleFileNameA(nullptr, path, size);
    if (n == 0) return false;
    path[n < size ? n : size - 1] = '\0';
    return true;
}

void WinHelpViewer(intptr_t owner, const char* helpFile, int32_t context) {
    WinHelpA(reinterpret_cast<HWND>(owner), helpFile, HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

void NoticeBox(intptr_t owner, const char* text, const char* caption) {
    HWND window = reinterpret_cast<HWND>(owner);
    if (window && !IsWindow(window)) window = nullptr;
    MessageBoxA(window, text, caption, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

// Tells the user that the filter area is too small, and how large an area the filter needs.
void TellAreaTooSmall(const FilterRecord* fr, int32_t width, int32_t height) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The filter area is %d x %d pixels: %s needs an area of at least %d x %d pixels. Select a larger "
                  "area.",
                  int(width < 0 ? 0 : width), int(height < 0 ? 0 : height), enhance_build::kCaption,
                  int(kMinFilterSide), int(kMinFilterSide));
    g_notice(fr->platformData ? fr->platformData->hwnd : 0, text, enhance_build::kCaption);
}

void FailureBox(intptr_t owner, const char* text, const char* caption) {
    HWND window = reinterpret_cast<HWND>(owner);
    if (window && !IsWindow(window)) window = nullptr;
    MessageBoxA(window, text, caption, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

// Tells the user why the run stopped, and answers the code that says so. The box's owner is the
// host's window named in its filter record (not for "about", whose record has none).
int16_t TellFailure(int16_t selector, const void* filterRecord, const char* why) {
    const FilterRecord* fr = selector != 0 ? static_cast<const FilterRecord*>(filterRecord) : nullptr;
    const intptr_t owner = fr && fr->platformData ? fr->platformData->hwnd : 0;
    g_tellFailure(owner, FailureWords(why).c_str(), enhance_build::kCaption);
    return kResultFailureTold;
}

}  // namespace

KeyDownFn g_keyDown = KeyDownAsync;
ProgramPathFn g_programPath = ProcessProgramPath;
WorkMemorySourceFn g_workMemorySource = GlobalWorkMemory;
HelpViewerFn g_helpViewer = WinHelpViewer;
NoticeFn g_notice = NoticeBox;
TellFailureFn g_tellFailure = FailureBox;
// Installed with the dialogs at process attach (InstallDialogs).
DialogChainFn g_dialogChain = nullptr;
DialogFn g_aboutBox = nullptr;
DialogFn g_reportDialog = nullptr;

void* AllocWorkMemory(size_t bytes) { return g_workMemorySource(bytes); }

std::string FailureWords(const char* why) {
    return std::string("The enhancement stopped before it finished the picture (") +
           (why && *why ? why : "an error of no known kind") + ").";
}

void* GlobalWorkMemory(size_t bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes ? bytes : 1);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

void FreeWorkMemory(void* memory) {
    if (!memory) return;
    HGLOBAL h = GlobalHandle(memory);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

bool ReportProgress(EnhanceParams* params) {
    FilterRecord* fr = params->filterRecord;
    if (params->processing == 1) {
        if (fr->progressProc) fr->progressProc(params->progressDone, params->progressTotal);
        ++params->progressDone;
    }
    return HostAborts(fr);
}

int16_t HostAdvanceState(EnhanceParams* params) {
    FilterRecord* fr = params->filterRecord;
    if (!fr->advanceState) return kResultBadParameters;
    return fr->advanceState();
}

bool PathIsRestrictedHost(const char* programPath) {
    if constexpr (enhance_build::kIsRGB) {
        (void)programPath;
        return false;
    } else {
        return programPath && std::strstr(programPath, "XRES20.EXE") != nullptr;
    }
}

bool IsRestrictedHost() {
    char path[MAX_PATH + 1] = {};
    if (!g_programPath(path, sizeof(path))) return false;
    path[MAX_PATH] = '\0';
    return PathIsRestrictedHost(path);
}

void ShowHelp(intptr_t ownerWindow, int32_t context) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, enhance_build::kProductKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    char file[261] = {};
    DWORD type = 0, size = 260;
    const LONG status = RegQueryValueExA(key, "Help File", nullptr, &type, reinterpret_cast<BYTE*>(file), &size);
    RegCloseKey(key);
    // The value may come without its terminator: the text ends at the bytes read.
    if (status != ERROR_SUCCESS || type != REG_SZ || size == 0) return;
    file[size < 260 ? size : 260] = '\0';
    if (file[0] == '\0') return;
    g_helpViewer(ownerWindow, file, context);
}

void EnhanceParamsSetInitial(EnhanceParams* p) {
    FilterRecord* keep = p->filterRecord;
    std::memset(p, 0, sizeof(*p));
    p->filterRecord = keep;
    p->contrast = kInitialContrast;
    p->brightness = kInitialBrightness;
    p->sharpness = kInitialSharpness;
    p->saturation = kInitialSaturation;
    p->despeckle = kInitialDespeckle;
    p->hintFlag = kInitialHintFlag;
    p->gamma = 100;
    p->saturationGamma = 100;
    p->sharpenRadius = 1;
    p->levels = 0xFF00;
    p->despeckleUpper = 255;
    p->currentBand = -1;
}

void EnhanceParamsInit(EnhanceParams* params) {
    EnhanceParamsSetInitial(params);
    SettingsLoadRegistry(params);
}

void EnhanceStart(EnhanceParams* p) {
    FilterRecord* fr = p->filterRecord;
    // Every run starts with no band in the host buffer, so the first access always fetches.
    p->currentBand = -1;
    p->bandTop = 0;
    p->banded = 0;
    p->hostRefused = 0;
    p->startResult = kResultOk;

    if (fr->imageMode != enhance_build::kImageMode)
        p->result = kResultBadMode;
    else
        fr->inHiPlane = enhance_build::kHiPlane;
    fr->outHiPlane = fr->inHiPlane;
    fr->inLoPlane = 0;
    fr->outLoPlane = 0;
    SetRect16(fr->inRect, 0, 0, 1, 1);

    const int32_t width = fr->filterRect.right - fr->filterRect.left;
    const int32_t height = fr->filterRect.bottom - fr->filterRect.top;
    if (width < kMinFilterSide || height < kMinFilterSide) {
        TellAreaTooSmall(fr, width, height);
        p->result = kResultAreaTooSmallTold;
        ClearRects(fr);
        p->startResult = p->result;
        return;
    }

    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                           static_cast<uint64_t>(enhance_build::kBytesPerPixel);
    if (bytes >= kBandedBytes && fr->advanceState) {
        // A placeholder: the engine requests the real bands itself.
        SetRect16(fr->outRect, 0, 0, 1, 1);
        p->bandShift = kBandShift;
        p->banded = 1;
    } else {
        fr->outRect = fr->filterRect;
        p->bandShift = 0;
        p->banded = 0;
    }
    // A refused start is remembered: a continue the host still sends must not touch pixels.
    p->startResult = p->result;
}

void EnhanceContinue(EnhanceParams* p) {
    FilterRecord* fr = p->filterRecord;
    if (p->startResult != kResultOk) {
        p->result = p->startResult;
        ClearRects(fr);
        return;
    }
    if (HostAborts(fr)) {
        p->result = kResultCancel;
        return;
    }
    if (p->showDialog == 1) {
        const int code = g_dialogChain ? g_dialogChain(p) : 2;
        if (code != 1 && p->result == kResultOk) p->result = kResultCancel;
        p->showDialog = 0;
    } else {
        p->processing = 1;
        RunAutoEnhance(nullptr, p);
    }
    if (HostAborts(fr)) {
        p->result = kResultCancel;
        return;
    }
    ClearRects(fr);
}

void EnhanceFinish(EnhanceParams* p) {
    if (g_dialogsRequested && g_keyDown(VK_CONTROL) && g_reportDialog) g_reportDialog(p);
}

int16_t EnhanceEntry(int16_t selector, void* filterRecord, intptr_t* data, int16_t* result) {
    if (result) *result = kResultOk;
    if (!data) {
        if (result) *result = kResultBadParameters;
        return kResultBadParameters;
    }
    try {
        EnhanceParams* p = reinterpret_cast<EnhanceParams*>(*data);
        if (!p) {
            p = static_cast<EnhanceParams*>(AllocWorkMemory(sizeof(EnhanceParams)));
            if (!p) {
                if (result) *result = kResultOutOfMemory;
                return kResultOutOfMemory;
            }
            *data = reinterpret_cast<intptr_t>(p);
            if (modulelife::InModule()) KeepRecord(p);
            EnhanceParamsInit(p);
        }
        p->filterRecord = static_cast<FilterRecord*>(filterRecord);
        p->result = kResultOk;
        // Every selector but "about" works on the host's filter record.
        if (selector != 0 && !filterRecord) {
            p->result = kResultBadParameters;
        } else {
            switch (selector) {
                case 0:
                    if (g_aboutBox) g_aboutBox(p);
                    break;
                case 1:
                    p->showDialog = 1;
                    break;
                case 2: {
                    if (p->showDialog == 0 && g_keyDown(VK_MENU)) p->showDialog = 1;
                    if (p->showDialog == 0) {
                        // A run without the parameters selector starts from the remembered hint
                        // settings and the initial fine-tune values, not the previous run's.
                        EnhanceParamsInit(p);
                        p->filterRecord = static_cast<FilterRecord*>(filterRecord);
                    }
                    g_dialogsRequested = p->showDialog != 0;
                    p->filterRecord->bufferSpace = 0;
                    break;
                }
                case 3:
                    EnhanceStart(p);
                    break;
                case 4:
                    EnhanceContinue(p);
                    break;
                case 5:
                    EnhanceFinish(p);
                    break;
                default:
                    p->result = kResultBadParameters;
                    break;
            }
        }
        // No worker outlives the host's call.
        workpool::Stop();
        if (result) *result = p->result;
        return p->result;
    } catch (const std::bad_alloc&) {
        workpool::Stop();
        if (result) *result = kResultOutOfMemory;
        return kResultOutOfMemory;
    } catch (const std::exception& e) {
        // Another error (a part of the work on the pool that failed): said in words, not taken for
        // bad parameters.
        workpool::Stop();
        const int16_t told = TellFailure(selector, filterRecord, e.what());
        if (result) *result = told;
        return told;
    } catch (...) {
        workpool::Stop();
        const int16_t told = TellFailure(selector, filterRecord, nullptr);
        if (result) *result = told;
        return told;
    }
}
