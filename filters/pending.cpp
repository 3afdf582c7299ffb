// Stand-ins for services not built yet (see pending.h). Each is deleted by whoever builds the
// real one.
#include "filters/pending.h"

#include "filters/driver.h"
#include "gfx/core/engine.h"
#include "gfx/display/display.h"

#include <commdlg.h>

#include <new>

namespace {

int g_colourUiOpened = 0;

// A process without a display device (a run from a bare terminal) still gets a display object,
// of an ordinary 24-bit screen.
int OrdinaryScreen(DisplayCaps* caps) {
    *caps = DisplayCaps{};
    caps->horzRes = 1024;
    caps->vertRes = 768;
    caps->logPixelsX = caps->logPixelsY = 96;
    caps->bitsPixel = 24;
    caps->planes = 1;
    caps->buttonFace[0] = caps->buttonFace[1] = caps->buttonFace[2] = 192;
    return 1;
}

GfxDisplay* ScreenDisplay() {
    if (GfxDisplay* d = DisplayCreate()) return d;
    DisplayCapsReader system = DisplaySetCapsReader(OrdinaryScreen);
    GfxDisplay* d = DisplayCreate();
    DisplaySetCapsReader(system);
    return d;
}

}  // namespace


ColourContext* ColorUiOpen(const char* iniPath, HWND owner, int paletteType, GfxDisplay* display) {
    if (!EngineInit()) {
        EngineTerm();  // a failed open keeps no engine reference
        return nullptr;
    }
    ColourContext* context = ColourContextCreate(iniPath, owner, paletteType);
    GfxDisplay* own = display ? nullptr : ScreenDisplay();
    if (!context || !(display || own)) {
        DisplayFree(own);
        ColourContextDestroy(context);
        EngineTerm();
        return nullptr;
    }
    context->display = display ? display : own;
    DisplaySetCms(context->display, context->settings);
    g_colourUiOpened = 1;
    return context;
}

void ColorUiClose(ColourContext* context) {
    if (!g_colourUiOpened) return;
    if (context) {
        DisplayFree(context->display);
        context->display = nullptr;
        ColourContextDestroy(context);
    }
    EngineTerm();
    g_colourUiOpened = 0;
}

int ColorUiOpened(const ColourContext* context) { return g_colourUiOpened && context; }

CmsSettings* ColourContextCms(ColourContext* context) { return context ? context->settings : nullptr; }
GfxDisplay* ColourContextDisplay(ColourContext* context) { return context ? context->display : nullptr; }

DLGPROC FilterDialogProcedure(int32_t) { return nullptr; }

// ---- Stand-in colour drop-down -------------------------------------------------------------------

namespace {

const char kStandInProp[] = "Q62ColourDropStandIn";

struct StandInDrop {
    ColorSpec kept;
    ColorSpec chosen;
    int hasChoice;
    WNDPROC old;
};

StandInDrop* DropOf(HWND item) { return item ? static_cast<StandInDrop*>(GetPropA(item, kStandInProp)) : nullptr; }

void Chosen(HWND item, StandInDrop* drop, const ColorSpec& colour) {
    drop->chosen = colour;
    drop->hasChoice = 1;
    SendMessageA(GetParent(item), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(item), 1), reinterpret_cast<LPARAM>(item));
}

LRESULT CALLBACK StandInProc(HWND item, UINT message, WPARAM wParam, LPARAM lParam) {
    StandInDrop* drop = DropOf(item);
    if (!drop) return DefWindowProcA(item, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(item, &ps);
        RECT r;
        GetClientRect(item, &r);
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        const ColorSpec& c = drop->kept;
        HBRUSH swatch = CreateSolidBrush(c.model ? RGB(c.c[0], c.c[1], c.c[2]) : GetSysColor(COLOR_BTNFACE));
        FillRect(dc, &r, swatch);
        DeleteObject(swatch);
        EndPaint(item, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_BUTTON;
    case WM_LBUTTONUP: {
        static COLORREF custom[16];
        CHOOSECOLORA request = {};
        request.lStructSize = sizeof request;
        request.hwndOwner = GetParent(item);
        request.rgbResult = RGB(drop->kept.c[0], drop->kept.c[1], drop->kept.c[2]);
        request.lpCustColors = custom;
        request.Flags = CC_RGBINIT | CC_FULLOPEN;
        if (ChooseColorA(&request)) {
            const ColorSpec colour = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0,
                                      {GetRValue(request.rgbResult), GetGValue(request.rgbResult),
                                       GetBValue(request.rgbResult), 0}};
            Chosen(item, drop, colour);
        }
        return 0;
    }
    case kMsgColourDropStandInPick:
        if (lParam) Chosen(item, drop, *reinterpret_cast<const ColorSpec*>(lParam));
        return 0;
    case WM_DESTROY:
    case WM_NCDESTROY: {
        WNDPROC old = drop->old;
        return old ? CallWindowProcA(old, item, message, wParam, lParam) : DefWindowProcA(item, message, wParam, lParam);
    }
    default: return DefWindowProcA(item, message, wParam, lParam);
    }
}

}  // namespace

int ColourDropStandInCreate(HWND dialog, int id, const ColorSpec* initial) {
    HWND item = GetDlgItem(dialog, id);
    if (!item || DropOf(item)) return 0;
    auto* drop = new (std::nothrow) StandInDrop{};
    if (!drop) return 0;
    if (initial) drop->kept = *initial;
    SetPropA(item, kStandInProp, drop);
    drop->old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StandInProc)));
    InvalidateRect(item, nullptr, TRUE);
    return 1;
}

int ColourDropStandInSetColor(HWND dialog, int id, const ColorSpec* colour) {
    HWND item = GetDlgItem(dialog, id);
    StandInDrop* drop = DropOf(item);
    if (!drop || !colour) return 0;
    drop->kept = *colour;
    InvalidateRect(item, nullptr, TRUE);
    return 1;
}

int ColourDropStandInNotify(HWND dialog, WPARAM wParam, ColorSpec* out) {
    StandInDrop* drop = DropOf(GetDlgItem(dialog, LOWORD(wParam)));
    if (!drop || HIWORD(wParam) != 1 || !drop->hasChoice || !out) return 0;
    drop->hasChoice = 0;
    drop->kept = drop->chosen;
    *out = drop->chosen;
    return 1;
}

const ColorSpec* ColourDropStandInColor(HWND dialog, int id) {
    StandInDrop* drop = DropOf(GetDlgItem(dialog, id));
    return drop ? &drop->kept : nullptr;
}

void ColourDropStandInDestroy(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    StandInDrop* drop = DropOf(item);
    if (!drop) return;
    SetWindowLongPtrA(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(drop->old));
    RemovePropA(item, kStandInProp);
    delete drop;
}
