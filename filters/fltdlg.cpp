#include "filters/fltdlg.h"

#include <string.h>

#include <vector>

#include "filters/hostchan.h"
#include "filters/pending.h"

namespace {

INT_PTR SystemDialogRunner(HINSTANCE instance, int32_t templateId, HWND owner, DLGPROC procedure,
                           FilterDialogContext* context) {
    if (!procedure) return 0;
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, procedure,
                           reinterpret_cast<LPARAM>(context));
}

DialogRunnerFn g_runner = SystemDialogRunner;

// Size of a parameter block: blocks are global memory blocks, which know their size.
size_t BlockSize(const FilterParams* block) {
    HGLOBAL h = GlobalHandle(block);
    return h ? GlobalSize(h) : sizeof(FilterParams);
}

}  // namespace

void FilterSetDialogRunner(DialogRunnerFn fn) { g_runner = fn ? fn : SystemDialogRunner; }

int32_t FilterDialogId(int32_t filterType) {
    switch (filterType) {
    case kFilterGlass: return 26465;
    case kFilterVardane: return 26466;
    case kFilterPigmora: return 26455;
    case kFilterOrnavel: return 26460;
    default: return 0;
    }
}

int FilterRunDialog(FilterRecord* record, CallRecord* call) {
    FilterParams* params = GetFilterParams(record);
    const int32_t dialogId = params ? FilterDialogId(params->filterType) : 0;
    if (!dialogId) return 1;

    FilterDialogContext context;
    memset(&context, 0, sizeof context);
    context.record = record;
    context.params = params;
    context.call = call;
    context.dialogId = dialogId;
    context.viewMode = 1;
    context.hostImage = call ? call->hostImage : nullptr;
    context.owner = record->platformData ? reinterpret_cast<HWND>(record->platformData->hwnd) : nullptr;
    HostSyncDisplay(&context.hostInfo, record);
    context.display = context.hostInfo.display;
    context.colourContext = context.hostInfo.colourContext;
    context.commandSpan = context.hostInfo.commandSpan;
    context.commandMenu = static_cast<HMENU>(context.hostInfo.commandMenu);
    context.firstCommandId = context.hostInfo.firstCommandId;
    if (call) memcpy(context.hostFolder, call->hostFolder, sizeof context.hostFolder);
    context.gdiCache = GdiCacheCreate(g_filterModule.instance);

    // The dialog edits the block as the user works; anything but OK puts the old values back.
    std::vector<uint8_t> before(BlockSize(params));
    memcpy(before.data(), params, before.size());

    INT_PTR ended = g_runner(g_filterModule.instance, dialogId, context.owner,
                             FilterDialogProcedure(params->filterType), &context);
    if (context.gdiCache) GdiCacheDestroy(context.gdiCache);
    if (ended == IDOK) {
        if (context.owner) UpdateWindow(context.owner);
        return 0;
    }
    if (GetFilterParams(record) == params) memcpy(params, before.data(), before.size());
    return 1;
}
