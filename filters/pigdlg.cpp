// Pigmora's main dialog: the tab pages, the style list and its Save, Save As and Delete, Reset,
// the auto-preview timer and the preview over the image view's visible part. The pages are in
// pigpages.cpp.
#include "filters/pigdlg.h"

#include <commctrl.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "colour/clrcontext.h"
#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "controls/help.h"
#include "controls/imageview.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "controls/tabpages.h"
#include "controls/windata.h"
#include "filters/bvldlg.h"
#include "filters/driver.h"
#include "filters/pigmora.h"
#include "gfx/core/context.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"

// ---- Rules of the controls ---------------------------------------------------------------------

int32_t PigmoraSeedShown(int32_t seed) { return seed <= 0 || seed >= 1000 ? 1 : seed; }

// Maps a draw of 0 to 32767 onto a seed of 1 to 999, with draws outside held to that range first.
// Draw 0 gives 0 × 999 / 32768 + 1 = 1, draw 16384 gives 499 + 1 = 500, and draw 32767 gives 998 +
// 1 = 999.
int32_t PigmoraRandomSeed(int32_t draw) {
    if (draw < 0) draw = 0;
    if (draw > 32767) draw = 32767;
    return int32_t(int64_t(draw) * 999 / 32768 + 1);
}

// Returns both flags clear when the text is the current seed. Otherwise it marks a change: text
// that is not a number, or is 0, becomes seed 1; 1000 or more becomes 999; in both cases the field
// is marked for rewriting. A value of 1 to 999 is taken as typed. Examples: "  42 " with seed 7
// gives 42 with no rewrite, "abc" gives 1, and "5000" gives 999.
SeedEdit PigmoraSeedEdit(const char* text, int32_t seed) {
    // An unsigned number, blanks allowed around it; past the range it only needs to stay large.
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t') ++p;
    // Only a digit at the first non-blank character makes this a number, so empty or all-blank
    // text falls to seed 1.
    bool number = *p >= '0' && *p <= '9';
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        // Past 10^11 the digits are still consumed but no longer added, so a long run of digits
        // cannot wrap around below 1000.
        if (value < 100000000000ULL) value = value * 10 + uint64_t(*p - '0');
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    // Anything but blanks after the digits, as in "12a", makes the whole text not a number.
    if (*p) number = false;
    SeedEdit edit = {0, 0, seed};
    if (number && value == uint64_t(int64_t(seed)) && seed >= 0) return edit;
    edit.changed = 1;
    if (!number || value == 0) {
        edit.seed = 1;
        edit.rewrite = 1;
    } else if (value >= 1000) {
        edit.seed = 999;
        edit.rewrite = 1;
    } else {
        edit.seed = int32_t(value);
    }
    return edit;
}

// Rejects a null or empty name, a name with a blank at either end (" Bold"), one holding '[', ']'
// or '=', and "PresetList" or "Brushes" in any letter case.
bool PigmoraStyleNameAcceptable(const char* name) {
    if (!name || !name[0]) return false;
    const size_t n = strlen(name);
    if (isspace(static_cast<unsigned char>(name[0])) || isspace(static_cast<unsigned char>(name[n - 1]))) return false;
    if (strpbrk(name, "[]=")) return false;
    return _stricmp(name, "PresetList") != 0 && _stricmp(name, "Brushes") != 0;
}

// A type after kVaryNone, up to kVaryBrightness, picks its row counted from kVaryRandom. Any other
// type gets the page's single label and details with no second label. A page outside 0 to 2 is
// read as page 0. Only the Center/Edge row sets the centre flag.
VariationText PigmoraVariationText(int page, int32_t type) {
    static const char* const kFirst[3] = {"Size:", "Angle:", "Transparency:"};
    static const char* const kDetails[3] = {"Set brush size", "Set brush angle", "Set brush transparency"};
    struct Row {
        const char *first, *second, *details;
        int centre;
    };
    static const Row kRows[7] = {
        {"This:", "That:", "Between this and that", 0},
        {"Center:", "Edge:", "From center to edge", 1},
        {"Top:", "Bottom:", "From top to bottom", 0},
        {"Left:", "Right:", "From left to right", 0},
        {"Warm:", "Cool:", "From warm to cool", 0},
        {"Unsaturated:", "Saturated:", "From unsaturated to saturated", 0},
        {"Dark:", "Bright:", "From dark to bright", 0},
    };
    if (page < 0 || page > 2) page = 0;
    if (type > kVaryNone && type <= kVaryBrightness) {
        const Row& r = kRows[type - kVaryRandom];
        return {r.first, r.second, r.details, r.centre};
    }
    return {kFirst[page], nullptr, kDetails[page], 0};
}

// Gives the thumbnail three quarters of the box's width for a wide image, or of its height
// otherwise, and keeps the image's proportions. The result is centred in the box. Example: a 100 ×
// 80 box and a 200 × 100 image give tw = int(0.75 × 101) = 75 and th = 37, which places the
// rectangle at 13, 22 to 88, 59. Any size of zero or less gives an empty rectangle.
RECT CenterThumbRect(int w, int h, int imageWidth, int imageHeight) {
    RECT r = {0, 0, 0, 0};
    if (w <= 0 || h <= 0 || imageWidth <= 0 || imageHeight <= 0) return r;
    int tw, th;
    if (imageWidth > imageHeight) {
        tw = int(0.75 * (w + 1));
        th = int(double(imageHeight) / imageWidth * tw);
    } else {
        th = int(0.75 * (h + 1));
        tw = int(double(imageWidth) / imageHeight * th);
    }
    r.left = (w - tw + 1) / 2;
    r.top = (h - th + 1) / 2;
    r.right = r.left + tw;
    r.bottom = r.top + th;
    return r;
}

namespace {
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
}  // namespace

// The point as a fraction of the thumbnail, held to 0 to 1. A thumbnail of no width or height
// gives 0.5 on that axis.
void CenterFromPoint(POINT point, const RECT& thumb, double* x, double* y) {
    const int tw = thumb.right - thumb.left, th = thumb.bottom - thumb.top;
    *x = tw > 0 ? Clamp01(double(point.x - thumb.left) / tw) : 0.5;
    *y = th > 0 ? Clamp01(double(point.y - thumb.top) / th) : 0.5;
}

// The inverse of CenterFromPoint, rounded to the nearest pixel: x = 0.5 on a thumbnail from 13 to
// 88 gives 13 + int(37.5 + 0.5) = 51.
POINT CenterToPoint(double x, double y, const RECT& thumb) {
    POINT p;
    p.x = thumb.left + int(Clamp01(x) * (thumb.right - thumb.left) + 0.5);
    p.y = thumb.top + int(Clamp01(y) * (thumb.bottom - thumb.top) + 0.5);
    return p;
}

// ---- The main dialog -----------------------------------------------------------------------------

namespace {

// The one open dialog and its context. OpenDialog sets them and WM_DESTROY clears them. The
// procedure ignores messages for any other window.
HWND g_dialog = nullptr;
FilterDialogContext* g_context = nullptr;

// Null while no dialog is open. Otherwise the context's block, which WM_INITDIALOG has checked to
// be of the Pigmora kind.
PigmoraParams* Block() { return g_context ? reinterpret_cast<PigmoraParams*>(g_context->params) : nullptr; }

std::string Text(uint32_t id) {
    char text[256] = "";
    LoadTextInto(id, text, sizeof text);
    return text;
}

// Prefers the colour context's display, then the context's own, then the host's display from the
// call record. Null when none is set.
GfxDisplay* ViewDisplay(FilterDialogContext* context) {
    if (context->colourContext && context->colourContext->display) return context->colourContext->display;
    if (context->display) return context->display;
    return context->call ? context->call->hostDisplay : nullptr;
}

// Without both an image and a display the view is left as it was.
void AttachView(HWND dialog, FilterDialogContext* context) {
    GfxDisplay* display = ViewDisplay(context);
    if (context->hostImage && display) ImageViewAttach(dialog, kIdImageView, context->hostImage, display);
}

// Reads the page the tab state records as current, from the window data OpenDialog allocated. Null
// when there is no such data.
HWND ShownPage(HWND dialog) {
    auto* state = static_cast<TabPageState*>(WindowDataLock(dialog));
    HWND page = state ? state->current : nullptr;
    if (state) WindowDataUnlock(dialog);
    return page;
}

void FreePreview(FilterDialogContext* context) {
    PigmoraDialogState* s = PigmoraDialogStateOf(context);
    if (s->preview) ImageFree(s->preview);
    s->preview = nullptr;
}

// The globals are set first because Block() reads them. Zeroing the dialog state leaves no
// preview, so the later FreePreview finds nothing to free. The tab control is recorded in the
// window data before TabPagesCreate runs.
void OpenDialog(HWND dialog, FilterDialogContext* context) {
    g_dialog = dialog;
    g_context = context;
    PigmoraParams* block = Block();
    memset(PigmoraDialogStateOf(context), 0, sizeof(PigmoraDialogState));
    block->userBrushPath[0] = '\0';

    TabPageDesc pages[5] = {};
    const DLGPROC procedures[5] = {BrushPageProc, ColorPageProc, SizePageProc, AnglePageProc, TransPageProc};
    for (int i = 0; i < 5; ++i) {
        // The five page templates and their names use consecutive ids starting at kIdPigBrushPage
        // and kIdsPigPageFirst.
        pages[i].templateId = kIdPigBrushPage + i;
        pages[i].procedure = procedures[i];
        LoadTextInto(kIdsPigPageFirst + uint32_t(i), pages[i].name, sizeof pages[i].name);
    }
    if (auto* state = static_cast<TabPageState*>(WindowDataAlloc(dialog, sizeof(TabPageState)))) {
        memset(state, 0, sizeof *state);
        state->tabControl = GetDlgItem(dialog, kIdPigTabs);
        WindowDataUnlock(dialog);
    }
    TabPagesCreate(dialog, pages, 5, 0, g_filterModule.resourceInstance);
    SetDialogFont(dialog);
    DialogCenter(dialog, context->owner);
    AttachView(dialog, context);
    FreePreview(context);
    PigmoraStyleListLoad(dialog, block);
    StyleButtonsUpdate(dialog, block);
}

void Broadcast(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    TabPagesBroadcast(dialog, message, wParam, lParam);
}

// Each page sees the OK or Cancel command before the style list is saved. Any id but IDOK ends the
// dialog with 0.
void Close(HWND dialog, int id) {
    Broadcast(dialog, WM_COMMAND, WPARAM(id), 0);
    PigmoraStyleListSave(dialog, Block());
    EndDialog(dialog, id == IDOK ? IDOK : 0);
}

// Copies the block so a failed reload can restore it.
void Reset(HWND dialog, FilterDialogContext* context) {
    PigmoraParams* block = Block();
    const PigmoraParams before = *block;
    if (PigmoraParamsLoad(context->record) != 0) {
        // No current style to go back to: the dialog stays as it is.
        *block = before;
        return;
    }
    // After a reload, the view, the style list, the pages and the buttons are refreshed. The
    // preview is posted so that it runs once this message has returned.
    AttachView(dialog, context);
    PigmoraStyleSelect(dialog, block);
    Broadcast(dialog, kMsgPigReload);
    StyleButtonsUpdate(dialog, block);
    PostMessageA(dialog, WM_COMMAND, kIdPreviewCommand, 0);
}

// Returns false for commands it does not handle, so the dialog manager treats them as unprocessed.
bool Command(HWND dialog, FilterDialogContext* context, WPARAM wParam) {
    PigmoraParams* block = Block();
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDOK:
    case IDCANCEL: Close(dialog, id); return true;
    case kIdDialogHelp:
        if (HWND page = ShownPage(dialog)) SendMessageA(page, WM_COMMAND, wParam, 0);
        return true;
    case kIdAutoPreview:
        // Only the flag flips here. The button's face follows it when it is redrawn through
        // WM_DRAWITEM.
        context->autoPreview = !context->autoPreview;
        InvalidateRect(GetDlgItem(dialog, kIdAutoPreview), nullptr, FALSE);
        return true;
    case kIdImageView:
        // A change in the view posts a preview instead of running one inside the view's
        // notification.
        if (code == kImageViewChanged) PostMessageA(dialog, WM_COMMAND, kIdPreviewCommand, 0);
        return true;
    case kIdPreviewCommand:
        // Stops the timer and the view's repeat before rendering, so neither starts a second
        // preview on top of this one.
        KillTimer(dialog, kPreviewTimer);
        ImageViewStopRepeat(dialog, kIdImageView);
        PigmoraPreview(dialog, kIdImageView, context);
        return true;
    case kIdPigReset: Reset(dialog, context); return true;
    case kIdPigSave:
        PigmoraStyleSave(block);
        StyleButtonsUpdate(dialog, block);
        return true;
    case kIdPigSaveAsButton: PigmoraStyleSaveAs(dialog, block); return true;
    case kIdPigDelete: PigmoraStyleDeleteAsk(dialog, block); return true;
    case kStyleListId:
        // Only a change of selection reloads the style. Other combo box notifications are passed
        // on.
        if (code != CBN_SELCHANGE) return false;
        PigmoraStyleSelect(dialog, block);
        Broadcast(dialog, kMsgPigReload);
        StyleButtonsUpdate(dialog, block);
        return true;
    case kIdShowOriginal:
    case kIdShowResult:
        // Mode 1 shows the original and mode 2 the result. Both buttons are repainted so that only
        // the chosen one looks pressed.
        context->viewMode = id == kIdShowOriginal ? 1 : 2;
        ImageViewSetMode(GetDlgItem(dialog, kIdImageView), context->viewMode);
        for (int button : {int(kIdShowOriginal), int(kIdShowResult)})
            if (HWND w = GetDlgItem(dialog, button)) InvalidateRect(w, nullptr, FALSE);
        return true;
    case kIdHostCommandPopup: DialogHostCommandPopup(dialog, context, id); return true;
    default:
        // Ids that belong to neither this dialog nor the host fall through as unhandled.
        if (!DialogIsHostCommand(context, uint32_t(id))) return false;
        DialogRunHostCommand(dialog, context, uint32_t(id));
        return true;
    }
}

void DrawAutoPreview(FilterDialogContext* context, const DRAWITEMSTRUCT* item) {
    BITMAP info = {};
    // If the cache has no such bitmap, the face is drawn with a width and height of zero.
    HBITMAP picture = GdiCacheGetBitmap(context->gdiCache, kBmpAutoPreview);
    if (picture) GetObjectA(picture, sizeof info, &info);
    DrawBitmapButton(context->gdiCache, item->hDC, &item->rcItem, kBmpAutoPreview, 0, 0, info.bmWidth, info.bmHeight,
                     context->autoPreview ? uint32_t(kFaceShownDown) : 0u);
}

}  // namespace

HWND PigmoraDialogWindow() { return g_dialog; }
FilterDialogContext* PigmoraDialogContext() { return g_context; }

// The context's dialog state is read as Pigmora's. The context must provide room for a
// PigmoraDialogState, which OpenDialog clears.
PigmoraDialogState* PigmoraDialogStateOf(FilterDialogContext* context) {
    return reinterpret_cast<PigmoraDialogState*>(context->dialogState);
}

void StyleButtonsUpdate(HWND dialog, const PigmoraParams* block) {
    if (!block) return;
    // Save needs a style that is both modified and writeable, and Delete only a writeable one; a
    // flag with any value other than 1 disables the button.
    EnableWindow(GetDlgItem(dialog, kIdPigSave), block->modified == 1 && block->writeable == 1);
    EnableWindow(GetDlgItem(dialog, kIdPigDelete), block->writeable == 1);
}

INT_PTR CALLBACK PigmoraSaveAsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // lParam is the caller's name buffer of kStyleNameSize bytes. It is kept in the dialog's
        // user data until OK.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetDialogFont(dialog);
        DialogCenter(dialog, GetParent(dialog));
        // At most kStyleNameSize - 1 characters, so the name and its terminating zero fit the
        // buffer.
        SendDlgItemMessageA(dialog, kIdPigSaveAsName, EM_LIMITTEXT, kStyleNameSize - 1, 0);
        SetFocus(GetDlgItem(dialog, kIdPigSaveAsName));
        // FALSE because focus has already been put on the name field.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            char name[kStyleNameSize] = "";
            GetDlgItemTextA(dialog, kIdPigSaveAsName, name, sizeof name);
            // An empty name leaves the dialog open with nothing saved.
            if (!name[0]) return TRUE;
            if (!PigmoraStyleNameAcceptable(name)) {
                // The name would break the style file or overwrite one of its own sections.
                ControlsMessageBox(dialog, Text(kIdsPigBadName).c_str(), Text(kIdsError).c_str(), MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(dialog, kIdPigSaveAsName));
                return TRUE;
            }
            auto* out = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
            if (out) memcpy(out, name, sizeof name);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kIdDialogHelp: HelpShowTopic(g_filterModule.helpPath, dialog, kIdPigSaveAs); return TRUE;
        }
        return FALSE;
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      kIdPigSaveAs);
        return TRUE;
    case WM_CONTEXTMENU:
        HelpContextMenu(g_filterModule.instance, g_filterModule.helpPath, reinterpret_cast<HWND>(wParam), lParam,
                        kIdPigSaveAs);
        return TRUE;
    }
    return FALSE;
}

// Returns 1 when Save As was cancelled and 0 otherwise, including when the name already exists.
int PigmoraStyleSaveAs(HWND dialog, PigmoraParams* block) {
    char name[kStyleNameSize] = "";
    if (ShowDialog(kIdPigSaveAs, PigmoraSaveAsProc, dialog, reinterpret_cast<LPARAM>(name)) != IDOK) return 1;
    HWND list = GetDlgItem(dialog, kStyleListId);
    // A name that is there already (in any letter case) saves nothing, and the block keeps its own
    // name so that the next Save cannot overwrite the other style.
    if (SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name)) != CB_ERR) return 0;
    memcpy(block->styleName, name, sizeof block->styleName);
    // The new style is added to the list and selected, made writeable, and saved under the new
    // name.
    const LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageA(list, CB_SETCURSEL, WPARAM(at), 0);
    block->writeable = 1;
    PigmoraStyleSave(block);
    StyleButtonsUpdate(dialog, block);
    return 0;
}

int PigmoraStyleDeleteAsk(HWND dialog, PigmoraParams* block) {
    char name[kStyleNameSize];
    // A terminated copy of the name, because PigmoraStyleSelect below replaces the block's name
    // before the list entry is looked up.
    memcpy(name, block->styleName, sizeof name);
    name[sizeof name - 1] = '\0';
    char text[512];
    snprintf(text, sizeof text, Text(kIdsPigDeleteAsk).c_str(), name);
    const int answer = ControlsMessageBox(dialog, text, Text(kIdsPigDeleteCaption).c_str(), MB_OKCANCEL | MB_TASKMODAL);
    if (answer != IDOK) return answer;
    PigmoraStyleDelete(name);
    HWND list = GetDlgItem(dialog, kStyleListId);
    LRESULT at = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name));
    // An exact match is tried first, then an entry that begins with the name.
    if (at == CB_ERR) at = SendMessageA(list, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(name));
    if (at != CB_ERR) SendMessageA(list, CB_DELETESTRING, WPARAM(at), 0);
    const std::string fallback = Text(kIdsPigDefault);
    // Selects the entry that starts with the default style's name, or no entry when there is none,
    // and then loads whatever is selected.
    const LRESULT def = SendMessageA(list, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(fallback.c_str()));
    SendMessageA(list, CB_SETCURSEL, def == CB_ERR ? WPARAM(-1) : WPARAM(def), 0);
    PigmoraStyleSelect(dialog, block);
    StyleButtonsUpdate(dialog, block);
    Broadcast(dialog, kMsgPigReload);
    return answer;
}

// ---- The preview -------------------------------------------------------------------------------

int PigmoraPreview(HWND dialog, int viewId, FilterDialogContext* context) {
    // Returns 1 on every failure and 0 once the preview is drawn. Each return goes through done,
    // which restores the cursor.
    if (!context || !context->record) return 1;
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    auto done = [&](int result) {
        SetCursor(cursor);
        return result;
    };
    GfxImage* image = ImageViewGetImage(dialog, viewId);
    GfxRect area, visible;
    if (!image || !ImageViewGetVisibleArea(dialog, viewId, &area) || !ImageViewGetVisibleRect(dialog, viewId, &visible))
        return done(1);
    // The visible area's corners are inclusive. The visible rectangle may come either way round: a
    // left of 50 and a right of 10 give sx = 10 and sw = 41.
    const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
    const int sx = visible.left < visible.right ? visible.left : visible.right;
    const int sy = visible.top < visible.bottom ? visible.top : visible.bottom;
    const int sw = (visible.right > visible.left ? visible.right - visible.left : visible.left - visible.right) + 1;
    const int sh = (visible.bottom > visible.top ? visible.bottom - visible.top : visible.top - visible.bottom) + 1;
    // Both sizes must fit the 16-bit fields of filterRect.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return done(1);

    PigmoraDialogState* s = PigmoraDialogStateOf(context);
    FreePreview(context);
    // The preview has the view image's type and resolution at the visible area's size.
    s->preview = ImageAlloc(image->type, w, h, image->xResolution, image->yResolution, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxContext* gc = GcCreate();
    if (!s->preview || !gc) {
        FreePreview(context);
        if (gc) GcFree(gc);
        return done(1);
    }
    GfxImage* source = nullptr;
    // The visible part is copied into the preview at the preview's size. The duplicate then serves
    // as the engine's unchanged input while the preview receives its output.
    if (ImageCopyArea(gc, s->preview, 0, 0, w, h, image, sx, sy, sw, sh, 0)) source = ImageDuplicate(s->preview);
    const int pixelBytes = (s->preview->bitsPerPixel * s->preview->planes + 7) / 8;
    // Only images of three bytes per pixel can be filtered here.
    if (!source || pixelBytes != 3) {
        if (source) ImageFree(source);
        GcFree(gc);
        return done(1);
    }

    // The engine takes rows as the host hands them: top row first, red first. The images keep
    // their bottom row first and blue first.
    FilterRecord* record = context->record;
    if (record->progressProc) record->progressProc(-2, 100);
    const Rect16 savedArea = record->filterRect;
    // The host's filter area is swapped for the preview's w × h area and restored once the run
    // ends.
    record->filterRect = Rect16{0, 0, int16(h), int16(w)};
    std::vector<uint8_t> in(size_t(w) * 3), out(size_t(w) * 3);
    record->inData = in.data();
    record->outData = out.data();
    auto readRow = [&](int top) {
        // Row `top` counted from the top is image row h - 1 - top, and each pixel's three bytes
        // are reversed.
        const uint8_t* row = ImagePixelAddress(source, 0, h - 1 - top);
        if (!row) return;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) in[size_t(x) * 3 + k] = row[x * 3 + 2 - k];
    };
    auto writeRow = [&](int top) {
        // A row outside the preview is not written.
        uint8_t* row = top >= 0 && top < h ? ImagePixelAddress(s->preview, 0, h - 1 - top) : nullptr;
        if (!row) return;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) row[x * 3 + 2 - k] = out[size_t(x) * 3 + k];
    };

    int aborted = 0;
    int result = PigmoraStart(record, context->call);
    if (result == 0) {
        readRow(record->inRect.top);
        for (;;) {
            // The row the engine writes is the one it was handed, not the one it asks for next.
            const int written = record->outRect.top;
            // The output row starts as a copy of the input, so any pixel the engine leaves alone
            // keeps its value.
            memcpy(out.data(), in.data(), out.size());
            const int step = PigmoraContinueWithAbort(record);
            // A step result of 1 is the user's abort; any other non-zero result is an error and
            // ends the run with that code.
            if (step == 1) {
                aborted = 1;
                break;
            }
            if (step != 0) {
                result = step;
                break;
            }
            writeRow(written);
            const Rect16& r = record->inRect;
            // An all-zero inRect means the engine asks for no further row.
            if (r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0) break;
            readRow(r.top);
        }
    }
    // Finish runs whatever the outcome. The filter area is restored, and the row pointers are
    // cleared because the vectors they point into end with this function.
    PigmoraFinish(record);
    record->filterRect = savedArea;
    record->inData = nullptr;
    record->outData = nullptr;
    ImageFree(source);
    GcFree(gc);
    if (aborted || result != 0) return done(1);
    ImageViewRedraw(dialog, viewId, s->preview, ImageViewIsZoomedIn(dialog, viewId));
    return done(0);
}

// ---- The dialog procedure ------------------------------------------------------------------------

INT_PTR CALLBACK PigmoraDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* context = reinterpret_cast<FilterDialogContext*>(lParam);
        // Without a context holding a Pigmora block, the dialog ends at once with 0.
        if (!context || !context->params || context->params->kind != kParamPigmora) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        OpenDialog(dialog, context);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG, or for any window other than the open dialog, are
    // left unhandled.
    if (dialog != g_dialog || !g_context) return FALSE;
    FilterDialogContext* context = g_context;
    switch (message) {
    case WM_COMMAND: return Command(dialog, context, wParam) ? TRUE : FALSE;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (!hdr || int(hdr->idFrom) != kIdPigTabs || hdr->code != TCN_SELCHANGE) return FALSE;
        TabPagesShowSelected(dialog);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || int(item->CtlID) != kIdAutoPreview) return FALSE;
        DrawAutoPreview(context, item);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam != kPreviewTimer) return FALSE;
        // The timer posts the preview command, and that command stops the timer.
        PostMessageA(dialog, WM_COMMAND, kIdPreviewCommand, 0);
        return TRUE;
    case kMsgPreviewLater: DialogPreviewLater(dialog, context, lParam); return TRUE;
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      kIdPigDialog);
        return TRUE;
    case WM_CONTEXTMENU:
        HelpContextMenu(g_filterModule.instance, g_filterModule.helpPath, reinterpret_cast<HWND>(wParam), lParam,
                        kIdPigDialog);
        return TRUE;
    case WM_DESTROY:
        // The timer and the pages go before the preview is freed and the globals are cleared.
        // FALSE lets default destruction continue.
        KillTimer(dialog, kPreviewTimer);
        TabPagesDestroy(dialog);
        FreePreview(context);
        g_dialog = nullptr;
        g_context = nullptr;
        return FALSE;
    default: return FALSE;
    }
}
