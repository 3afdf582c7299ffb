/*
 * Runs a filter's modal dialog and holds the handlers every filter dialog shares. FilterRunDialog
 * builds a zeroed FilterDialogContext from the record, the call and the host's synchronised
 * display state, then snapshots the parameter block. It runs the dialog through the replaceable
 * g_runner, whose default passes the context to DialogBoxParamA. The snapshot is written back
 * unless the dialog ends with OK. Each dialog procedure, chosen by FilterDialogProc, reads the
 * context from its DWLP_USER slot through DialogContext and hands shared commands to
 * DialogCommand.
 */
#include "filters/fltdlg.h"

#include <string.h>

#include <vector>

#include "controls/help.h"
#include "controls/imageview.h"
#include "controls/numbox.h"
#include "filters/bvldlg.h"
#include "filters/hostchan.h"
#include "filters/ornvdlg.h"
#include "filters/pigdlg.h"

namespace {

INT_PTR SystemDialogRunner(HINSTANCE instance, int32_t templateId, HWND owner, DLGPROC procedure,
                           FilterDialogContext* context) {
    // Without a procedure no dialog is made and 0 comes back, which FilterRunDialog treats as a
    // cancel.
    if (!procedure) return 0;
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, procedure,
                           reinterpret_cast<LPARAM>(context));
}

DialogRunnerFn g_runner = SystemDialogRunner;

// Size of a parameter block: blocks are global memory blocks, which know their size.
size_t BlockSize(const FilterParams* block) {
    // A pointer that GlobalHandle cannot map falls back to the size of FilterParams, so the
    // snapshot still covers the struct.
    HGLOBAL h = GlobalHandle(block);
    return h ? GlobalSize(h) : sizeof(FilterParams);
}

}  // namespace

// Passing null restores the system runner, so g_runner is never null.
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
    // No block or an unknown filter type returns 1 without opening anything.
    if (!dialogId) return 1;

    FilterDialogContext context;
    // Zeroing first leaves autoPreview at 0, dialogState empty, and hostFolder zero when there is
    // no call.
    memset(&context, 0, sizeof context);
    context.record = record;
    context.params = params;
    context.call = call;
    context.dialogId = dialogId;
    context.viewMode = 1;
    context.hostImage = call ? call->hostImage : nullptr;
    context.owner = record->platformData ? reinterpret_cast<HWND>(record->platformData->hwnd) : nullptr;
    // HostSyncDisplay fills hostInfo, and the display, colour, command span, menu and first id
    // below are copied from it, so it must run before them.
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
    // The copy is the block's full allocated size, not only sizeof(FilterParams).
    memcpy(before.data(), params, before.size());

    // The number box class is registered while a dialog is open (use-counted by the library).
    NumboxRegister();
    // NumboxRegister and NumboxUnregister bracket the run so the number box class exists while the
    // dialog builds its controls.
    INT_PTR ended = g_runner(g_filterModule.instance, dialogId, context.owner,
                             FilterDialogProc(params->filterType), &context);
    NumboxUnregister();
    if (context.gdiCache) GdiCacheDestroy(context.gdiCache);
    if (ended == IDOK) {
        if (context.owner) UpdateWindow(context.owner);
        return 0;
    }
    // The old values go back only if the record still points at the same block, so a block
    // replaced during the dialog is not overwritten.
    if (GetFilterParams(record) == params) memcpy(params, before.data(), before.size());
    // A dialog the system could not make is a failure, not the user's cancel.
    return ended == -1 ? kResultFailed : kResultCancel;
}

// ---- What the filter dialogs share ----------------------------------------------------------

DLGPROC FilterDialogProc(int32_t filterType) {
    // Glass and Vardane share the bevel dialog procedure.
    if (filterType == kFilterGlass || filterType == kFilterVardane) return BevelDialogProc;
    if (filterType == kFilterPigmora) return PigmoraDialogProc;
    if (filterType == kFilterOrnavel) return OrnavelDialogProc;
    return nullptr;
}

FilterDialogContext* DialogContext(HWND dialog) {
    return reinterpret_cast<FilterDialogContext*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool DialogIsHostCommand(const FilterDialogContext* context, uint32_t id) {
    if (!context) return false;
    const uint32_t first = context->firstCommandId;
    // Comparing in int64_t keeps first + span exact, and a negative span makes the range empty.
    // With first 1000 and span 5, ids 1000 to 1005 match.
    return id >= first && int64_t(id) <= int64_t(first) + context->commandSpan;
}

void DialogRunHostCommand(HWND dialog, FilterDialogContext* context, uint32_t id) {
    HostInfoRecord info;
    memset(&info, 0, sizeof info);
    info.commandId = int32_t(id);
    HostCall(context->record, hostInfoRunCommand, &info);
    // The host runs the command first; the posted IDCANCEL then ends the dialog after this message
    // returns, so FilterRunDialog restores the block and reports a cancel.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

void DialogHostCommandPopup(HWND dialog, FilterDialogContext* context, int buttonId) {
    HWND button = GetDlgItem(dialog, buttonId);
    if (!context || !context->commandMenu || !button) return;
    RECT r;
    GetWindowRect(button, &r);
    // The menu is anchored at the button's top-right corner in screen coordinates.
    PopupMenuTrack(context->commandMenu, 0, r.right, r.top, 0, dialog, nullptr);
}

void DialogPreviewLater(HWND dialog, const FilterDialogContext* context, LPARAM lParam) {
    // A nonzero lParam is ignored. Killing and setting the timer again restarts the delay, so the
    // preview fires kPreviewDelay after the last change.
    if (lParam != 0 || !context || !context->autoPreview) return;
    KillTimer(dialog, kPreviewTimer);
    SetTimer(dialog, kPreviewTimer, kPreviewDelay, nullptr);
}

int DialogCommand(HWND dialog, WPARAM wParam, LPARAM) {
    FilterDialogContext* context = DialogContext(dialog);
    if (!context) return 0;
    const uint32_t id = LOWORD(wParam);
    const uint32_t code = HIWORD(wParam);
    switch (id) {
    case kIdDialogHelp:
        HelpShowTopic(g_filterModule.helpPath, dialog, uint32_t(context->dialogId));
        return 1;
    case kIdAutoPreview:
        context->autoPreview = !context->autoPreview;
        // Only the button is invalidated so it redraws its toggled state.
        InvalidateRect(GetDlgItem(dialog, kIdAutoPreview), nullptr, FALSE);
        return 1;
    case kIdShowOriginal:
    case kIdShowResult: {
        context->viewMode = id == kIdShowOriginal ? 1 : 2;
        ImageViewSetMode(GetDlgItem(dialog, kIdImageView), context->viewMode);
        // All three view buttons are repainted so none keeps showing the old mode.
        for (int button : {int(kIdShowOriginal), int(kIdShowResult), int(kIdSecondView)})
            if (HWND w = GetDlgItem(dialog, button)) InvalidateRect(w, nullptr, FALSE);
        return 1;
    }
    case kIdImageView:
        // Only notification code 1 from the image view posts the Preview command; any other code
        // is left unhandled.
        if (code != 1) return 0;
        PostMessageA(dialog, WM_COMMAND, kIdPreviewCommand, 0);
        return 1;
    case kIdHostCommandPopup:
        DialogHostCommandPopup(dialog, context, kIdHostCommandPopup);
        return 1;
    default:
        // Any other id is handled only when it falls in the host's command range.
        if (!DialogIsHostCommand(context, id)) return 0;
        DialogRunHostCommand(dialog, context, id);
        return 1;
    }
}

POINT DialogCenterPosition(const RECT& d, const RECT* parentRect, bool ownerIsParent,
                           const DialogPlacementMetrics& m) {
    // Window rectangles are treated as inclusive, hence the + 1 on width and height.
    const int w = d.right - d.left + 1, h = d.bottom - d.top + 1;
    const RECT screen = {0, 0, m.screenWidth - 1, m.screenHeight - 1};
    const RECT& p = parentRect ? *parentRect : screen;
    int x = (p.left + p.right - w) / 2;
    // With no parent, a 1024 x 768 screen and a 300 x 200 dialog, x = (0 + 1023 - 300) / 2 = 361
    // and y = (767 - 200) / 2 = 283.
    int y = (p.top + p.bottom - h) / 2;
    if (parentRect && ownerIsParent) {
        // When the owner is the parent, x stays centred and the top sits two caption heights plus
        // 8 dialog units below the parent's top.
        y = p.top + 2 * m.captionHeight + m.down8;
    } else if (w > p.right - p.left + 1 || h > p.bottom - p.top + 1) {
        // A dialog larger than its parent is offset 16 dialog units from the parent's top-left
        // corner instead.
        x = p.left + m.across16;
        y = p.top + m.down16;
    }
    // If the result runs off the screen the dialog is centred on the screen, and a dialog larger
    // than the screen is then clamped to 0.
    if (x + w > m.screenWidth || y + h > m.screenHeight) {
        x = (m.screenWidth - w) / 2;
        y = (m.screenHeight - h) / 2;
    }
    POINT at = {x < 0 ? 0 : x, y < 0 ? 0 : y};
    return at;
}

void DialogCenter(HWND dialog, HWND owner) {
    RECT d;
    GetWindowRect(dialog, &d);
    HWND parent = GetParent(dialog);
    RECT parentRect;
    const bool hasParent = parent && GetWindowRect(parent, &parentRect);
    RECT units = {0, 0, 16, 16}, eight = {0, 0, 0, 8};
    // MapDialogRect converts the dialog units into pixels for this dialog's font.
    MapDialogRect(dialog, &units);
    MapDialogRect(dialog, &eight);
    DialogPlacementMetrics m;
    m.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    m.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    m.captionHeight = GetSystemMetrics(SM_CYCAPTION);
    m.down8 = eight.bottom;
    m.across16 = units.right;
    m.down16 = units.bottom;
    // The owner counts as the parent only when a parent rectangle was actually obtained.
    POINT at = DialogCenterPosition(d, hasParent ? &parentRect : nullptr, hasParent && owner == parent, m);
    // Only the position changes; size and z-order stay the same and the dialog is not activated.
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int FilterPreview(HWND dialog, int previewItem, FilterDialogContext* context) {
    // A block of another kind fails before its type is checked; Pigmora and Ornavel with a bevel
    // block return 0.
    if (!context || !context->params || context->params->kind != kParamBevel) return kResultFailed;
    const int32_t type = context->params->filterType;
    if (type != kFilterGlass && type != kFilterVardane) return 0;
    return BevelPreview(dialog, previewItem, context);
}
