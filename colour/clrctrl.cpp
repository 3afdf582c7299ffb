// The colour control: its class, its state record, the function interface, the window messages,
// the notifications to the parent, the colour-setting path with its incremental redraw, and the
// dispatch of painting and mouse input to the views.
#include "clrctrl.h"
#include "clrcms_settings.h"
#include "clrgrid.h"
#include "clrstrip.h"
#include "palfile.h"
#include "palmain.h"

#include "controls/ctlinit.h"
#include "gfx/core/context.h"
#include "gfx/core/fillstyle.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"
#include "gfx/display/view.h"

#include <cstring>

namespace {

// The state pointer lies after the first long of the extra bytes: 8 bytes on 32-bit builds.
const int kStateOffset = 4;
// Registers a window class whose procedure keeps a per-window state record in a locked heap block,
// reached through the window's extra bytes. Painting, mouse input and the custom message range go
// to process-wide tables of function pointers: one table per view, plus a strip table and a grid
// table, each filled from outside. A caller binds the control to a colour context and display,
// then picks a view with ColorCtrlSetView, which resets the colour, lays out the view and resizes
// and centres the window. Colours then arrive through ColorCtrlApplyColor, which converts them
// into the view's model, redraws the markers from prevColor to the new colour, and posts
// COLORCTRL_NOTIFY to the parent. Windows of another class can share the same state through
// ColorCtrlStateCreate, ColorCtrlStateDestroy and ColorCtrlDefProc.
const int kExtraBytes = kStateOffset + int(sizeof(LONG_PTR));
const char kCtrlProp[] = "CTRLPROP";
const int kPaintAreaWidthDlu = 74, kPaintAreaHeightDlu = 72;

// One hook table per view index, shared by every control in the process; a zeroed entry leaves all
// hooks null, so each call site tests the pointer before calling.
ColorCtrlViewOps g_views[COLORCTRL_VIEW_COUNT];
// Strip and grid hooks, set through ColorCtrlSetStripOps and ColorCtrlSetGridOps; every caller
// checks each hook for null first.
ColorCtrlStripOps g_strip;
ColorCtrlGridOps g_grid;
// The BUTTON class procedure, captured at registration; TakeDownNamesBox puts it back on the names
// box before destroying that box.
WNDPROC g_buttonProc;
// Loaded lazily by ColorCtrlPaletteDragCursor and shared by all controls.
HCURSOR g_paletteDragCursor;

// Cells per grid side for each size index; ColorCtrlGridSide turns index 0 into 3 and index 10
// into 25.
const int kGridSides[COLORCTRL_GRID_SIZES] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 25};

LRESULT CALLBACK ColorCtrlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Finds the module that contains this window procedure, by its address, without raising the
// module's reference count; it stays null if the lookup fails.
HINSTANCE ModuleInstance()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ColorCtrlProc), &module);
    return module;
}

// Guards every state lookup: the extra bytes are read as a state pointer only when the class name
// matches either class, compared without case; a name longer than the buffer is truncated and
// fails to match.
bool IsColorCtrl(HWND window)
{
    char name[32];
    return window && GetClassNameA(window, name, sizeof name) &&
           (lstrcmpiA(name, COLORCTRL_CLASS_NAME) == 0 || lstrcmpiA(name, FIXPALETTE_CLASS_NAME) == 0);
}

// A null dialog, a missing child or a window of another class all give null.
ColorCtrlState* StateFor(HWND dialog, int id)
{
    return dialog ? ColorCtrlStateOf(GetDlgItem(dialog, id)) : nullptr;
}

// A view index outside 0..COLORCTRL_VIEW_COUNT-1 gives null, so every caller must handle a missing
// table.
const ColorCtrlViewOps* Ops(const ColorCtrlState* s)
{
    return s->view >= 0 && s->view < COLORCTRL_VIEW_COUNT ? &g_views[s->view] : nullptr;
}

// Rectangles are {left, top, right, bottom}; for example {10, 20, 84, 92} gives a width of 74 and
// a height of 72.
int Width(const int32_t r[4]) { return r[2] - r[0]; }
int Height(const int32_t r[4]) { return r[3] - r[1]; }

// Zeroes the whole record, padding included, before setting the model and marking the source as
// user.
ColorSpec Plain(int model)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.model = int16_t(model);
    c.source = COLOR_SOURCE_USER;
    return c;
}

// Read again on each paint, so a change to the system colours shows at the next repaint.
ColorSpec ButtonFace()
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    return ColorMakeRGB(GetRValue(face), GetGValue(face), GetBValue(face));
}

// Sets hueDiffers when component 0 or 1 differs, so callers can choose a full repaint; it returns
// true only when all four components match.
bool SameHsb(const ColorSpec& a, const ColorSpec& b, bool* hueDiffers)
{
    *hueDiffers = a.c[0] != b.c[0] || a.c[1] != b.c[1];
    return !*hueDiffers && a.c[2] == b.c[2] && a.c[3] == b.c[3];
}

// Compares components 0 to 2 only; a change in component 3 alone counts as the same.
bool SameFirst3(const ColorSpec& a, const ColorSpec& b)
{
    return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2];
}

// If creating the fill style fails, the context is still returned with its own default fill; the
// replaced style is freed so it does not leak.
GfxContext* NewGc()
{
    GfxContext* gc = GcCreate();
    if (!gc) return nullptr;
    const ColorSpec white = ColorMakeRGB(255, 255, 255);
    FillStyle* style = FillStyleCreate(FILL_UNIFORM, 1, 1, &white, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr,
                                       nullptr, 1);
    if (style) {
        FillStyle* previous = GcSetFillStyle(gc, style);
        if (previous) FillStyleFree(previous);
    }
    GcSetZoom(gc, 1, 1, 1, -1);
    return gc;
}

// Nulls the pointer after freeing it, so calling it again on the same slot frees nothing twice.
void FreeImage(GfxImage** image)
{
    if (*image) ImageFree(*image);
    *image = nullptr;
}

// Restores the recorded button procedure and removes the CTRLPROP property before the window is
// destroyed; nulling namesBox also lets ColorCtrlSetView centre the control vertically again.
void TakeDownNamesBox(ColorCtrlState* s)
{
    if (!s->namesBox) return;
    if (g_buttonProc) SetWindowLongPtrA(s->namesBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_buttonProc));
    RemovePropA(s->namesBox, kCtrlProp);
    DestroyWindow(s->namesBox);
    s->namesBox = nullptr;
}

// Only the HSB and CMYK blend kinds keep their own model; every other kind stores corners as
// RGB255, unlike ColorCtrlBlendModel, which also keeps gray, Lab and XYZ.
int CornerModel(int blendKind)
{
    return blendKind == COLOR_MODEL_HSB ? COLOR_MODEL_HSB
           : blendKind == COLOR_MODEL_CMYK ? COLOR_MODEL_CMYK
                                           : COLOR_MODEL_RGB255;
}

void RebuildGrid(ColorCtrlState* s)
{
    if (g_grid.rebuild) g_grid.rebuild(s);
}

// The layout bounds and the view geometry that follows from them.
void Layout(ColorCtrlState* s, const int32_t r[4])
{
    // Image size starts out equal to the layout size, and the view's layout hook runs only after
    // these fields are set, so it sees the new rectangle.
    std::memcpy(s->layoutRect, r, sizeof s->layoutRect);
    s->imageWidth = s->layoutWidth = Width(r);
    s->imageHeight = s->layoutHeight = Height(r);
    const ColorCtrlViewOps* ops = Ops(s);
    if (ops && ops->layout) ops->layout(s);
}

// ---- creation and destruction ----

void PrepareStore(ColorCtrlState* s)
{
    // The path pointers point at buffers inside this same record, so the record must stay where it
    // is; it lives in a locked heap block for as long as the window exists.
    ColourContext& store = s->store;
    store.iniPath = store.iniPathBuffer;
    store.customDir = store.customDirBuffer;
    store.owner = s->window;
    store.dropDownPaletteType = COLOR_SOURCE_RGB_STANDARD;
    store.custom.paletteType = COLOR_SOURCE_USER;
    store.named.paletteType = 0;
    store.image.paletteType = COLOR_SOURCE_IMAGE;
    s->palette = &store;
}

void Create(HWND window)
{
    HeapBlock* block = nullptr;
    void* data = nullptr;
    // On failure the extra bytes are never written, so ColorCtrlStateOf returns null for this
    // window from then on.
    if (!HeapBlockAllocLocked(&block, &data, sizeof(ColorCtrlState))) {
        HeapBlockRelease(&block);
        return;   // stateless: every function answers 0
    }
    ColorCtrlState* s = static_cast<ColorCtrlState*>(data);
    s->ownBlock = block;
    s->window = window;
    // From here on, every message finds the state through this slot.
    SetWindowLongPtrA(window, kStateOffset, reinterpret_cast<LONG_PTR>(s));

    s->background = ButtonFace();
    // -1 marks no strip selection and no pressed entry.
    s->strip.selection = -1;
    s->stripSelection = -1;
    s->pressedIndex = -1;

    RECT home;
    // Child windows get their rectangle in parent client coordinates and popups keep screen
    // coordinates, which is the frame SetWindowPos expects for each when ColorCtrlSetView later
    // moves the window.
    GetWindowRect(window, &home);
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_POPUP))
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&home), 2);
    s->homeRect[0] = home.left;
    s->homeRect[1] = home.top;
    s->homeRect[2] = home.right;
    s->homeRect[3] = home.bottom;
    // The first layout uses the home rectangle in parent coordinates; ColorCtrlSetView lays out
    // again from a zero origin.
    Layout(s, s->homeRect);

    PrepareStore(s);
    // Two graphics contexts are used: viewGc performs the image copy in ConvertViewImage; either
    // may be null if creation fails.
    s->cellGc = NewGc();
    s->viewGc = NewGc();

    s->gridSizeIndex = COLORCTRL_DEFAULT_GRID_SIZE;
    s->gridSelected = 0;
    s->autoBlend = 0;
    // Default blend corners 1 to 4, in the order COLORCTRL_SET_CORNER and COLORCTRL_GET_CORNER
    // use.
    s->corners[0] = ColorMakeRGB(0, 0, 0);
    s->corners[1] = ColorMakeRGB(0, 255, 0);
    s->corners[2] = ColorMakeRGB(0, 0, 255);
    s->corners[3] = ColorMakeRGB(255, 255, 255);
}

void Destroy(HWND window)
{
    ColorCtrlState* s = ColorCtrlStateOf(window);
    if (!s) return;
    // The names box goes first, while its window can still be reached through the state.
    TakeDownNamesBox(s);
    GcFree(s->cellGc);
    GcFree(s->viewGc);
    FreeImage(&s->viewImage);
    for (GfxImage*& image : s->cellImages) FreeImage(&image);
    FreeImage(&s->labRow);
    FreeImage(&s->xyzRow);
    FreeImage(&s->yiqRow);
    HeapBlockRelease(&s->gridColors);
    if (s->dragCursor) DestroyCursor(s->dragCursor);
    PaletteRelease(&s->store.custom);
    PaletteRelease(&s->store.named);
    PaletteRelease(&s->store.image);
    // The slot is cleared before the block is released, so a later lookup gets null rather than
    // freed memory.
    SetWindowLongPtrA(window, kStateOffset, 0);
    // The handle is copied into a local because the ownBlock field lives inside the block being
    // released.
    HeapBlock* block = s->ownBlock;
    HeapBlockRelease(&block);
    // Loaded again by the next control that needs it.
    g_paletteDragCursor = nullptr;
}

// ---- painting ----

bool HasPicture(int view)
{
    // Views with an index from 1 to 10 (except the strip) and from 15 to 20 blit their rendered
    // image; the others draw overlays only.
    return (view >= 1 && view <= 10 && view != COLORCTRL_VIEW_STRIP) || (view >= 15 && view <= 20);
}

bool GamutAlarmView(int view)
{
    return view == COLORCTRL_VIEW_HSB || view == COLORCTRL_VIEW_LAB || view == COLORCTRL_VIEW_YIQ ||
           view == COLORCTRL_VIEW_XYZ || view == COLORCTRL_VIEW_HSB_FIELD;
}

// Converts only into RGB, CMYK or Lab. Any other displayImageType, including the -1 from
// DisplayTypeForKind, leaves the image as it was rendered. If allocation fails the original is
// kept; otherwise it is freed once copied.
void ConvertViewImage(ColorCtrlState* s)
{
    GfxImage* image = s->viewImage;
    const int type = s->displayImageType;
    if (!image || (type != IMAGE_RGB && type != IMAGE_CMYK && type != IMAGE_LAB) || image->type == type) return;
    GfxImage* converted = ImageAlloc(type, image->width, image->height, image->xResolution, image->yResolution,
                                     STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!converted) return;
    ImageCopyArea(s->viewGc, converted, 0, 0, image->width, image->height, image, 0, 0, image->width, image->height,
                  0);
    ImageFree(image);
    s->viewImage = converted;
}

// Draws into a memory bitmap and then copies it in one BitBlt. If the DC or the bitmap cannot be
// created, nothing is drawn but whichever one was created is still freed.
void DrawPicture(ColorCtrlState* s, HDC dc)
{
    GfxImage* image = s->viewImage;
    if (!image || !s->display) return;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, image->width, image->height);
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The bounds are inclusive, so a 74-pixel-wide image gets a right edge of 73.
        const GfxRect dest = {0, 0, image->width - 1, image->height - 1};   // window order, inclusive
        const bool alarm = s->gamutFlags == COLORCTRL_GAMUT_ALARM && GamutAlarmView(s->view) && s->context;
        uint32_t saved = 0;
        // In the alarm case the context's correction flags are swapped for the gamut-alarm set
        // only around DisplayDrawImage, then the saved flags are restored with the quiet flag
        // added.
        if (alarm) {
            saved = ColourContextGetCorrection(s->context);
            ColourContextSetCorrection(s->context, (COLOUR_CORRECT_EXACT | COLOUR_CORRECT_PRINTER_SIM |
                                                    COLOUR_CORRECT_GAMUT_ALARM) | COLOUR_CORRECT_QUIET);
            CmsGamutAlarmBegin(s->context->settings);
        }
        DisplayDrawImage(s->display, memory, image, &dest, nullptr);
        if (alarm) {
            CmsGamutAlarmEnd();
            ColourContextSetCorrection(s->context, saved | COLOUR_CORRECT_QUIET);
        }
        BitBlt(dc, 0, 0, image->width, image->height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
}

void Paint(HWND window)
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without state, so the update region is always validated and
    // WM_PAINT does not repeat.
    HDC dc = BeginPaint(window, &ps);
    ColorCtrlState* s = ColorCtrlStateOf(window);
    if (s && dc && !IsRectEmpty(&ps.rcPaint)) {
        // The match-mode override brackets the render and the draw and is restored at the end;
        // ColorConvertForContext picks its mode the same way.
        if (s->context) CmsMatchModeOverride(s->context->colourControlState == 0 ? 2 : 1);
        const ColorCtrlViewOps* ops = Ops(s);
        s->background = ButtonFace();
        if (ops && ops->render) ops->render(s);
        ConvertViewImage(s);
        if (s->bound) {
            if (HasPicture(s->view)) DrawPicture(s, dc);
            if (ops && ops->drawOverlays) ops->drawOverlays(s, dc);
            // Recording the shown colour lets UpdateMarkers erase from what is on screen, and
            // painted enables incremental redraws in ColorCtrlApplyColor; both are set only once
            // the control is bound.
            s->prevColor = s->color;
            s->painted = 1;
        }
        if (s->context) CmsMatchModeRestore();
    }
    EndPaint(window, &ps);
}

// The incremental redraw after a colour change: prevColor is what the screen shows.
void UpdateMarkers(ColorCtrlState* s)
{
    // Each marker is drawn for the old colour and then for the new one, through the view's hooks
    // on a window DC. A whole-window invalidation is added only where a component change alters
    // the picture behind the markers.
    const ColorCtrlViewOps* ops = Ops(s);
    if (!ops) return;
    HWND window = s->window;
    HDC dc = GetDC(window);
    if (!dc) return;
    const ColorSpec* prev = &s->prevColor;
    const ColorSpec* now = &s->color;
    auto axis = [&](const ColorSpec* c) { if (ops->axisMarkers) ops->axisMarkers(s, dc, c); };
    auto bar = [&](const ColorSpec* c) { if (ops->barMarker) ops->barMarker(s, dc, c); };
    auto field = [&](const ColorSpec* c) { if (ops->fieldMarker) ops->fieldMarker(s, dc, c); };
    auto valueBar = [&] { if (ops->valueBar) ops->valueBar(s, dc); };
    // Shared order for the field views: the bar marker at the old colour, the value bar, the bar
    // marker at the new colour, then the field marker at the old and at the new colour.
    auto fieldAndBar = [&] {
        bar(prev);
        valueBar();
        bar(now);
        field(prev);
        field(now);
    };
    bool hueDiffers = false;
    switch (s->view) {
    case COLORCTRL_VIEW_RGB:
    case COLORCTRL_VIEW_CMY:
        // For example, going from (10, 20, 30) to (10, 20, 31) redraws both axis markers, the
        // value bar and the new bar marker.
        if (!SameFirst3(*prev, *now)) {
            axis(prev);
            axis(now);
            valueBar();
            bar(now);
        }
        break;
    case COLORCTRL_VIEW_CMYK:
        // The axis markers are always redrawn; the value bar is redrawn only when component 3
        // changes.
        axis(prev);
        axis(now);
        if (prev->c[3] != now->c[3]) {
            valueBar();
            bar(now);
        }
        break;
    case COLORCTRL_VIEW_HSB:
    case COLORCTRL_VIEW_HSB_BRIGHTNESS:
    case COLORCTRL_VIEW_HSB_SATURATION:
    case COLORCTRL_VIEW_HSB_WHEEL:
    case COLORCTRL_VIEW_HLS:
        if (!SameHsb(*prev, *now, &hueDiffers)) {
            // Only the plain HSB view repaints fully when component 0 or 1 changes; the other
            // HSB-style views redraw their markers only.
            if (s->view == COLORCTRL_VIEW_HSB && hueDiffers) InvalidateRect(window, nullptr, FALSE);
            fieldAndBar();
        }
        break;
    case COLORCTRL_VIEW_HSB_FIELD:
        if (!SameHsb(*prev, *now, &hueDiffers)) {
            if (hueDiffers) InvalidateRect(window, nullptr, FALSE);
            field(prev);
            field(now);
        }
        break;
    case COLORCTRL_VIEW_LAB:
    case COLORCTRL_VIEW_YIQ:
        if (!SameFirst3(*prev, *now)) {
            fieldAndBar();
            // A change in component 0 repaints the whole window after the markers are drawn.
            if (prev->c[0] != now->c[0]) InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case COLORCTRL_VIEW_XYZ:
        if (!SameFirst3(*prev, *now)) {
            field(prev);
            field(now);
        }
        break;
    case COLORCTRL_VIEW_GREY:
    case COLORCTRL_VIEW_TINT:
    case COLORCTRL_VIEW_TABLE_BAR:
        if (prev->c[0] != now->c[0]) {
            bar(prev);
            bar(now);
        }
        break;
    case COLORCTRL_VIEW_STRIP:
        // The strip redraws its track marker whatever the colours are.
        if (ops->trackMarker) ops->trackMarker(s, dc);
        break;
    default:
        break;
    }
    ReleaseDC(window, dc);
}

// ---- mouse ----

bool SlotView(int view)
{
    return view == COLORCTRL_VIEW_SLOTS || view == COLORCTRL_VIEW_PLAIN_SLOTS ||
           view == COLORCTRL_VIEW_MIXER_SLOTS || view == COLORCTRL_VIEW_REGISTRATION;
}

POINT ClientPoint(LPARAM lParam)
{
    // The short casts keep negative coordinates, which arrive while the mouse is captured and left
    // of or above the client area.
    POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    return p;
}

void Drop(ColorCtrlState* s, POINT client)
{
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));   // IDC_ARROW
    POINT screen = client;
    ClientToScreen(s->window, &screen);
    // The parent gets the drop point in screen coordinates, x in wParam and y in lParam, and the
    // call waits for the parent to handle it.
    SendMessageA(GetParent(s->window), COLORCTRL_DROP, WPARAM(screen.x), LPARAM(screen.y));
}

void Press(ColorCtrlState* s, WPARAM keys, POINT p)
{
    // Ignored while the right button's key state has its high bit set.
    if (ControlsKeyState(VK_RBUTTON) & 0x8000) return;
    s->pressPoint = p;
    ClientToScreen(s->window, &s->pressPoint);
    const ColorCtrlViewOps* ops = Ops(s);
    // Slot views apply the colour of the first slot that contains the point, and notify the
    // parent. Dragging starts even when no slot is hit.
    if (SlotView(s->view)) {
        for (const ColorCtrlSlot& slot : s->slots) {
            const RECT r = {slot.rect[0], slot.rect[1], slot.rect[2], slot.rect[3]};
            if (PtInRect(&r, p)) {
                const ColorSpec colour = slot.color;
                ColorCtrlApplyColor(s, &colour, 1, keys, 1, 0);
                break;
            }
        }
        s->dragMode = 1;
    } else if (ops && ops->press) {
        ops->press(s, p.x, p.y, keys);
    }
    // Capture is taken only when a drag began, here or inside the press hook, so moves and the
    // release outside the window still arrive.
    if (s->dragMode) SetCapture(s->window);
}

void Move(ColorCtrlState* s, WPARAM keys, POINT p)
{
    const ColorCtrlViewOps* ops = Ops(s);
    // During a drag, slot views and the blend grid show a drag cursor; every other view forwards
    // the drag. Without a drag, only views other than those get hover calls.
    if (s->dragMode) {
        if (SlotView(s->view)) {
            if (HCURSOR cursor = ColorCtrlPaletteDragCursor()) SetCursor(cursor);
        } else if (s->view == COLORCTRL_VIEW_BLEND_GRID) {
            if (s->dragCursor) SetCursor(s->dragCursor);
        } else if (ops && ops->drag) {
            ops->drag(s, p.x, p.y, keys);
        }
    } else if (!SlotView(s->view) && s->view != COLORCTRL_VIEW_BLEND_GRID && ops && ops->hover) {
        ops->hover(s, p.x, p.y);
    }
}

void Release(ColorCtrlState* s, WPARAM keys, POINT p)
{
    // A release with no drag in progress does nothing.
    if (!s->dragMode) return;
    const ColorCtrlViewOps* ops = Ops(s);
    switch (s->view) {
    case COLORCTRL_VIEW_SLOTS:
    case COLORCTRL_VIEW_PLAIN_SLOTS:
    case COLORCTRL_VIEW_MIXER_SLOTS:
    case COLORCTRL_VIEW_TINT:
    case COLORCTRL_VIEW_TABLE_BAR:
        Drop(s, p);
        break;
    case COLORCTRL_VIEW_HSB:
    case COLORCTRL_VIEW_HLS:
    case COLORCTRL_VIEW_HSB_FIELD:
    case COLORCTRL_VIEW_HSB_BRIGHTNESS:
    case COLORCTRL_VIEW_HSB_SATURATION:
    case COLORCTRL_VIEW_HSB_WHEEL:
        // The HSB family takes one last drag step at the release point.
        if (ops && ops->drag) ops->drag(s, p.x, p.y, keys);
        break;
    case COLORCTRL_VIEW_LAB:
    case COLORCTRL_VIEW_YIQ:
    case COLORCTRL_VIEW_XYZ:
        // Drag mode 2 makes the Lab, YIQ and XYZ views repaint fully.
        if (s->dragMode == 2) InvalidateRect(s->window, nullptr, FALSE);
        break;
    case COLORCTRL_VIEW_STRIP:
        if (ops && ops->release) ops->release(s, p.x, p.y, keys);
        break;
    case COLORCTRL_VIEW_BLEND_GRID: {
        RECT client;
        GetClientRect(s->window, &client);
        // A release inside the client area only restores the arrow; outside it the grid colour is
        // dropped onto the parent.
        if (PtInRect(&client, p)) SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
        else Drop(s, p);
        break;
    }
    default:
        break;
    }
    // Drag mode is cleared and capture released on every path through the switch.
    s->dragMode = 0;
    ReleaseCapture();
}

// ---- messages ----

LRESULT StripMessage(ColorCtrlState* s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT otherwise)
{
    // Forwards only in the strip view with a hook installed; otherwise the caller's fallback value
    // is returned.
    if (s->view != COLORCTRL_VIEW_STRIP || !g_strip.message) return otherwise;
    return g_strip.message(s, message, wParam, lParam);
}

LRESULT ControlMessage(ColorCtrlState* s, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool strip = s->view == COLORCTRL_VIEW_STRIP;
    switch (message) {
    case COLORCTRL_NOTIFY:
        return 0;
    case COLORCTRL_DROP: {
        // Answers 1 unless the control is a strip showing the user palette; in that case the strip
        // hook handles the drop and 0 is returned.
        const bool custom = strip && s->paletteType == COLOR_SOURCE_USER;
        if (!custom) return 1;
        StripMessage(s, message, wParam, lParam, 0);
        return 0;
    }
    case COLORCTRL_GET_COLOR:
        if (lParam) *reinterpret_cast<ColorSpec*>(lParam) = s->color;
        return 0;
    case COLORCTRL_APPEND_PARENT:
    case COLORCTRL_DELETE_SELECTED:
    case COLORCTRL_GET_SELECTED:
    case COLORCTRL_REPLACE_SELECTED:
    case COLORCTRL_NAMES_CLICKED:
    case COLORCTRL_SELECT_ENTRY:
    case COLORCTRL_REPAINT_STRIP:
    case COLORCTRL_ENTRY_AT_POINTER:
    case COLORCTRL_ADD_USER_INK:
        StripMessage(s, message, wParam, lParam, 0);
        return 0;
    case COLORCTRL_GET_SELECTION:
        return strip ? s->stripSelection : -1;
    case COLORCTRL_GET_STRIP:
        if (lParam) {
            StripDesc* out = reinterpret_cast<StripDesc*>(lParam);
            *out = s->strip;
            // The copy has its pointers cleared, so the caller gets none of the control's palette
            // memory.
            out->palette = nullptr;
            out->fixedColors = nullptr;
        }
        return 0;
    case COLORCTRL_SCROLL_TO:
        return StripMessage(s, message, wParam, lParam, -1);
    case COLORCTRL_LINE_UP:
    case COLORCTRL_LINE_DOWN:
    case COLORCTRL_PAGE_UP:
    case COLORCTRL_PAGE_DOWN: {
        // Indexed by message - COLORCTRL_LINE_UP, which requires the four message codes to be
        // consecutive and in this order.
        static const WPARAM kCodes[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN};
        SendMessageA(s->window, WM_VSCROLL, kCodes[message - COLORCTRL_LINE_UP], 0);
        return 0;
    }
    case COLORCTRL_FIND_IN_STRIP:
        return -1;
    case COLORCTRL_FIRST_VISIBLE:
        return strip ? s->firstLine * (s->strip.horizontal ? s->stripRows : s->stripColumns) : -1;
    case COLORCTRL_SET_CORNER:
        // The corner index runs from 1 to 4. The colour is stored converted into
        // CornerModel(blendKind), and the grid is rebuilt and repainted only while auto blend is
        // on.
        if (wParam >= 1 && wParam <= 4 && lParam) {
            const ColorSpec in = *reinterpret_cast<const ColorSpec*>(lParam);
            ColorSpec& corner = s->corners[wParam - 1];
            ColorConvertForContext(s->context, &corner, CornerModel(s->blendKind), &in);
            if (s->autoBlend) {
                RebuildGrid(s);
                InvalidateRect(s->window, nullptr, FALSE);
            }
        }
        return 0;
    case COLORCTRL_GET_CORNER:
        if (wParam >= 1 && wParam <= 4 && lParam) *reinterpret_cast<ColorSpec*>(lParam) = s->corners[wParam - 1];
        return 0;
    case COLORCTRL_SET_GRID_SIZE:
        // wParam is unsigned, so negative sizes fail this test as well; the grid is rebuilt but
        // not repainted.
        if (wParam < COLORCTRL_GRID_SIZES) {
            s->gridSizeIndex = int32_t(wParam);
            RebuildGrid(s);
        }
        return 0;
    case COLORCTRL_GET_GRID_SIZE:
        return s->gridSizeIndex;
    case COLORCTRL_GRID_ROWS:
    case COLORCTRL_GRID_COLUMNS:
        // Rows and columns give the same count, so the grid is square.
        return ColorCtrlGridSide(int(wParam));
    case COLORCTRL_SELECT_CELL:
        if (s->view == COLORCTRL_VIEW_BLEND_GRID && g_grid.select) g_grid.select(s, int(wParam));
        return 0;
    case COLORCTRL_FIND_CELL:
        if (s->view != COLORCTRL_VIEW_BLEND_GRID) return 0;
        // Gives 0 outside the grid view and -1 without a colour pointer or a find hook.
        return lParam && g_grid.find ? g_grid.find(s, reinterpret_cast<const ColorSpec*>(lParam)) : -1;
    case COLORCTRL_REBUILD_GRID:
        RebuildGrid(s);
        return 0;
    case COLORCTRL_TOGGLE_AUTO_BLEND:
        // The grid is rebuilt only when auto blend is turned on.
        s->autoBlend = !s->autoBlend;
        if (s->autoBlend) {
            RebuildGrid(s);
            InvalidateRect(s->window, nullptr, FALSE);
        }
        return 0;
    case COLORCTRL_GET_AUTO_BLEND:
        if (lParam) *reinterpret_cast<int32_t*>(lParam) = s->autoBlend;
        return 0;
    case COLORCTRL_SET_BLEND_KIND:
        s->blendKind = int32_t(wParam);
        RebuildGrid(s);
        return 0;
    case COLORCTRL_GET_BLEND_KIND:
        return s->blendKind;
    case COLORCTRL_ADD_GRID:
        if (g_grid.addAll) g_grid.addAll(s);
        return 0;
    case COLORCTRL_SET_GAMUT_FLAGS:
        // Read by DrawPicture at the next paint.
        s->gamutFlags = int32_t(lParam);
        return 0;
    default:
        return 0;
    }
}

LRESULT CALLBACK ColorCtrlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handled before the state lookup, because the state is created here.
    if (message == WM_CREATE) {
        Create(window);
        return 0;
    }
    ColorCtrlState* s = ColorCtrlStateOf(window);
    switch (message) {
    case WM_DESTROY:
        Destroy(window);
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased so nothing is drawn under the painted image.
        return 1;
    case WM_MOUSEACTIVATE:
        // Clicking the control does not activate its window, and the click is still delivered.
        return MA_NOACTIVATE;
    case WM_TIMER:
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (s && s->view == COLORCTRL_VIEW_STRIP && g_strip.message) return g_strip.message(s, message, wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        if (s) Press(s, wParam, ClientPoint(lParam));
        return 0;
    case WM_MOUSEMOVE:
        if (s) Move(s, wParam, ClientPoint(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (s) Release(s, wParam, ClientPoint(lParam));
        return 0;
    default:
        // The custom range relies on COLORCTRL_NOTIFY and COLORCTRL_ADD_USER_INK being its lowest
        // and highest codes.
        if (message >= COLORCTRL_NOTIFY && message <= COLORCTRL_ADD_USER_INK)
            return s ? ControlMessage(s, message, wParam, lParam) : 0;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterFor(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    // Resizing in either direction repaints the whole control.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ColorCtrlProc;
    // Reserves room for the first long plus the state pointer at kStateOffset.
    wc.cbWndExtra = kExtraBytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));   // IDC_ARROW
    wc.lpszClassName = COLORCTRL_CLASS_NAME;
    return ControlClassRegister(&wc) != 0;
}

// The view's colour after a switch: its model with zero components.
bool ResetColour(ColorCtrlState* s, int view, const void* description)
{
    // Slot views and the strip keep their current colour. An unknown view returns false, which
    // makes ColorCtrlSetView fail.
    switch (view) {
    case COLORCTRL_VIEW_SLOTS:
    case COLORCTRL_VIEW_PLAIN_SLOTS:
    case COLORCTRL_VIEW_STRIP:
        return true;
    case COLORCTRL_VIEW_RGB: s->color = Plain(COLOR_MODEL_RGB255); return true;
    case COLORCTRL_VIEW_CMY: s->color = Plain(COLOR_MODEL_CMY255); return true;
    case COLORCTRL_VIEW_HSB:
    case COLORCTRL_VIEW_HSB_FIELD:
    case COLORCTRL_VIEW_HSB_BRIGHTNESS:
    case COLORCTRL_VIEW_HSB_SATURATION:
    case COLORCTRL_VIEW_HSB_WHEEL: s->color = Plain(COLOR_MODEL_HSB); return true;
    case COLORCTRL_VIEW_CMYK: s->color = Plain(COLOR_MODEL_CMYK255); return true;
    case COLORCTRL_VIEW_GREY:
    case COLORCTRL_VIEW_TABLE_BAR:
        s->color = Plain(COLOR_MODEL_GRAY255);
        s->barFrom = ColorMakeRGB(0, 0, 0);
        s->barTo = ColorMakeRGB(255, 255, 255);
        return true;
    case COLORCTRL_VIEW_LAB: s->color = Plain(COLOR_MODEL_LAB); return true;
    case COLORCTRL_VIEW_TINT:
        s->color = Plain(COLOR_MODEL_GRAY255);
        // Without a description, the tint bar keeps its previous end colours.
        if (description) {
            const StripDesc* d = static_cast<const StripDesc*>(description);
            s->barFrom = d->viewColors[0];
            s->barTo = d->viewColors[1];
        }
        return true;
    case COLORCTRL_VIEW_YIQ: s->color = Plain(COLOR_MODEL_YIQ255); return true;
    case COLORCTRL_VIEW_HLS: s->color = Plain(COLOR_MODEL_HLS); return true;
    case COLORCTRL_VIEW_MIXER_SLOTS:
    case COLORCTRL_VIEW_BLEND_GRID: s->color = Plain(ColorCtrlBlendModel(s->blendKind)); return true;
    case COLORCTRL_VIEW_REGISTRATION:
        s->color = Plain(COLOR_MODEL_REGISTRATION);
        std::memset(s->color.c, 100, sizeof s->color.c);
        return true;
    case COLORCTRL_VIEW_XYZ: s->color = Plain(COLOR_MODEL_XYZ); return true;
    default:
        return false;
    }
}

int DisplayTypeForKind(int kind, int current)
{
    // Kinds that are listed pick a display image type or keep the current one; any other kind
    // gives -1, which ConvertViewImage treats as no conversion.
    switch (kind) {
    case 2: case 3: case 13: return IMAGE_CMYK;
    case 4: case 5: return IMAGE_RGB;
    case 12: case 18: return IMAGE_LAB;
    case 0: case 6: case 7: case 11: case 19: return current;
    default: return -1;
    }
}

bool WidthFromValueBar(int view)
{
    // Views whose window width follows the right edge of the value bar.
    return (view >= 1 && view <= 10 && view != COLORCTRL_VIEW_STRIP && view != COLORCTRL_VIEW_TINT) ||
           (view >= 14 && view <= 20);
}

int SetSlot(HWND dialog, int id, int slot, const ColorSpec* color)
{
    // The slot's rectangle becomes the whole client area. A null colour keeps the slot's colour
    // and only refits the rectangle.
    ColorCtrlState* s = StateFor(dialog, id);
    if (!s) return 0;
    if (color) s->slots[slot].color = *color;
    RECT client;
    GetClientRect(s->window, &client);
    s->slots[slot].rect[0] = client.left;
    s->slots[slot].rect[1] = client.top;
    s->slots[slot].rect[2] = client.right;
    s->slots[slot].rect[3] = client.bottom;
    return 1;
}

}  // namespace

extern "C" {

int ColorCtrlRegister(HINSTANCE instance)
{
    // The palette strip (view 4) and the blend grid (view 13).
    StripInstall();
    GridInstall();
    // The class is registered for the given instance and, if it differs, for this code's own
    // module as well; the result is 1 only if every registration succeeds.
    bool ok = RegisterFor(instance);
    const HINSTANCE module = ModuleInstance();
    // RegisterFor runs before the && test, so the second registration is tried even after the
    // first one fails.
    if (module && module != instance) ok = RegisterFor(module) && ok;
    WNDCLASSA button;
    if (GetClassInfoA(nullptr, "BUTTON", &button)) g_buttonProc = button.lpfnWndProc;
    return ok ? 1 : 0;
}

int ColorCtrlUnregister(HINSTANCE instance)
{
    bool ok = UnregisterClassA(COLORCTRL_CLASS_NAME, instance) != 0;
    const HINSTANCE module = ModuleInstance();
    if (module && module != instance) ok = UnregisterClassA(COLORCTRL_CLASS_NAME, module) != 0 && ok;
    return ok ? 1 : 0;
}

ColorCtrlState* ColorCtrlStateOf(HWND control)
{
    // Gives null for other classes, and also before Create or after Destroy, since the slot then
    // holds 0.
    if (!IsColorCtrl(control)) return nullptr;
    return reinterpret_cast<ColorCtrlState*>(GetWindowLongPtrA(control, kStateOffset));
}

int ColorCtrlBind(ColourContext* context, HWND window, int byHandle, int id, HINSTANCE instance, GfxDisplay* display)
{
    // byHandle selects whether window is the control itself or the dialog that holds control id.
    ColorCtrlState* s = byHandle ? ColorCtrlStateOf(window) : StateFor(window, id);
    if (!s) return 0;
    s->bound = 1;
    s->display = display;
    s->instance = instance;
    s->context = context;
    // The drag cursor is loaded once per control and destroyed in Destroy.
    if (!s->dragCursor)
        s->dragCursor = LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(COLORCTRL_DRAG_CURSOR));
    return 1;
}

int ColorCtrlSetView(HWND dialog, int id, int view, const void* description, int kind)
{
    ColorCtrlState* s = StateFor(dialog, id);
    if (!s) return 0;
    s->view = view;
    if (view < 0 || view >= COLORCTRL_VIEW_COUNT) return 0;
    if (view != COLORCTRL_VIEW_STRIP) TakeDownNamesBox(s);
    FreeImage(&s->labRow);
    FreeImage(&s->yiqRow);

    const int homeWidth = Width(s->homeRect), homeHeight = Height(s->homeRect);
    const int32_t origin[4] = {0, 0, homeWidth, homeHeight};
    // Every view except the strip converts incoming colours into its own model.
    s->convertOnSet = 1;
    s->displayImageType = DisplayTypeForKind(kind, s->displayImageType);
    if (!ResetColour(s, view, description)) return 0;
    // Laid out from a zero origin, so the view's geometry is in client coordinates.
    Layout(s, origin);

    int width = homeWidth, height = homeHeight;
    const StripDesc* strip = static_cast<const StripDesc*>(description);
    if (view == COLORCTRL_VIEW_STRIP) {
        s->convertOnSet = 0;
        // The strip setup hook may change the window size; value-bar views take the bar's right
        // edge plus 5, so a bar ending at 60 gives a width of 65.
        if (g_strip.setup && strip) {
            SIZE size = {width, height};
            g_strip.setup(s, strip, &size);
            width = size.cx;
            height = size.cy;
        }
    } else if (WidthFromValueBar(view) && s->valueBar[2] > 0) {
        width = s->valueBar[2] + 5;
    }
    if (view == COLORCTRL_VIEW_BLEND_GRID) {
        // Each stored corner is sent through COLORCTRL_SET_CORNER again, so it is converted into
        // the model of the current blend kind before the grid is rebuilt.
        for (WPARAM corner = 1; corner <= 4; ++corner) {
            const ColorSpec stored = s->corners[corner - 1];
            SendMessageA(s->window, COLORCTRL_SET_CORNER, corner, reinterpret_cast<LPARAM>(&stored));
        }
        RebuildGrid(s);
    }

    // Centred within the home rectangle: a home width of 100 and a width of 65 put the left edge
    // 17 pixels in, by integer division. With a names box the top stays at the home top.
    const int left = s->homeRect[0] + (homeWidth - width) / 2;
    const int top = s->namesBox ? s->homeRect[1] : s->homeRect[1] + (homeHeight - height) / 2;

    // Both scroll-bar styles are cleared first, then the strip's own bar is added unless its
    // description turns it off.
    LONG style = GetWindowLongA(s->window, GWL_STYLE) & ~LONG(WS_VSCROLL | WS_HSCROLL);
    const bool scrollBar = view == COLORCTRL_VIEW_STRIP && strip && !strip->noScrollBar;
    if (scrollBar) style |= strip->horizontal ? WS_HSCROLL : WS_VSCROLL;
    SetWindowLongA(s->window, GWL_STYLE, style);
    if (scrollBar) {
        const int bar = strip->horizontal ? SB_HORZ : SB_VERT;
        // The vertical bar runs from 0 to 100; the horizontal one is given a range of 0 to 0.
        SetScrollRange(s->window, bar, 0, strip->horizontal ? 0 : 100, FALSE);
        SetScrollPos(s->window, bar, 0, FALSE);
    }
    // SWP_FRAMECHANGED makes the scroll-bar style change take effect.
    SetWindowPos(s->window, nullptr, left, top, width, height + 1,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (view == COLORCTRL_VIEW_STRIP && strip && g_strip.scrollBars) g_strip.scrollBars(s);
    InvalidateRect(s->window, nullptr, FALSE);
    return 1;
}

int ColorCtrlApplyColor(ColorCtrlState* s, const ColorSpec* color, int draw, WPARAM keyFlags, int notify, int quiet)
{
    if (!s || !color) return 0;
    // If conversion fails and the control holds no model yet, the colour is kept as given.
    if (s->convertOnSet) {
        ColorSpec converted = s->color;
        // A control that holds no model yet takes the colour as it comes.
        if (!ColorConvertForContext(s->context, &converted, s->color.model, color) && s->color.model == 0)
            converted = *color;
        s->color = converted;
    } else {
        s->color = *color;
    }
    // Markers are redrawn only after the first paint. prevColor follows on every call, so the next
    // redraw starts from this colour.
    if (draw && s->painted) UpdateMarkers(s);
    s->prevColor = s->color;
    // Posted, not sent, with the control id and the key flags; only notify == 1 without quiet
    // produces it.
    if (notify == 1 && !quiet)
        PostMessageA(GetParent(s->window), COLORCTRL_NOTIFY, WPARAM(GetDlgCtrlID(s->window)), LPARAM(keyFlags));
    return 1;
}

int ColorCtrlSetColor(HWND dialog, int id, const ColorSpec* color, int draw, int quiet)
{
    ColorCtrlState* s = StateFor(dialog, id);
    if (!s) return 0;
    // The strip view ignores colours but still reports success.
    if (s->view == COLORCTRL_VIEW_STRIP) return 1;
    return ColorCtrlApplyColor(s, color, draw, 0, 1, quiet);
}

int ColorCtrlSetBounds(HWND control, const RECT* bounds)
{
    ColorCtrlState* s = ColorCtrlStateOf(control);
    if (!s || !bounds) return 0;
    const int32_t r[4] = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    // Only the layout changes; the window is not moved.
    Layout(s, r);
    return 1;
}

int ColorCtrlMeasureStrip(HWND control, StripDesc* description, RECT* out)
{
    ColorCtrlState* s = ColorCtrlStateOf(control);
    if (!s || !description || !out) return 0;
    // Starts from the home size, which is returned unchanged when there is no measure hook.
    SIZE size = {Width(s->homeRect), Height(s->homeRect)};
    if (g_strip.measure) g_strip.measure(s, description, &size);
    SetRect(out, 0, 0, size.cx, size.cy);
    return 1;
}

int ColorCtrlFitSlot1(HWND dialog, int id) { return SetSlot(dialog, id, 0, nullptr); }
int ColorCtrlFitSlot2(HWND dialog, int id) { return SetSlot(dialog, id, 1, nullptr); }
int ColorCtrlFitSlot3(HWND dialog, int id) { return SetSlot(dialog, id, 2, nullptr); }
int ColorCtrlSetSlot1(HWND dialog, int id, const ColorSpec* color) { return SetSlot(dialog, id, 0, color); }
int ColorCtrlSetSlot2(HWND dialog, int id, const ColorSpec* color) { return SetSlot(dialog, id, 1, color); }
int ColorCtrlSetSlot3(HWND dialog, int id, const ColorSpec* color) { return SetSlot(dialog, id, 2, color); }

int ColorConvertForContext(ColourContext* context, ColorSpec* out, int targetModel, const ColorSpec* in)
{
    // Without a context the conversion is handed to ColorConvertInContext; with one it is
    // bracketed by the same match-mode override as Paint.
    if (!context) return ColorConvertInContext(nullptr, out, targetModel, in);
    CmsMatchModeOverride(context->colourControlState == 0 ? 2 : 1);
    const int converted = ColorConvert(out, targetModel, in);
    CmsMatchModeRestore();
    return converted;
}

void PaintAreaSizeDlu(int* width, int* height)
{
    if (width) *width = kPaintAreaWidthDlu;
    if (height) *height = kPaintAreaHeightDlu;
}

void ColorUiNotifyColorDialog(ColourContext* context)
{
    // Sent synchronously, and only when the context has an owner window.
    if (context && context->owner)
        SendMessageA(context->owner, COLORUI_OWNER_MESSAGE, COLORUI_DIALOG_CLOSED, 0);
}

int ColorCtrlGridSide(int sizeIndex)
{
    return sizeIndex >= 0 && sizeIndex < COLORCTRL_GRID_SIZES ? kGridSides[sizeIndex] : 0;
}

// Gray, Lab and XYZ keep their own model here, unlike CornerModel; any unlisted kind falls back to
// RGB255.
int ColorCtrlBlendModel(int blendKind)
{
    switch (blendKind) {
    case COLOR_MODEL_CMYK:
    case COLOR_MODEL_HSB:
    case COLOR_MODEL_GRAY255:
    case COLOR_MODEL_LAB:
    case COLOR_MODEL_XYZ:
        return blendKind;
    default:
        return COLOR_MODEL_RGB255;
    }
}

void ColorCtrlSetViewOps(int view, const ColorCtrlViewOps* ops)
{
    if (view < 0 || view >= COLORCTRL_VIEW_COUNT) return;
    // The table is copied, so the caller's struct need not outlive the call; a null pointer clears
    // every hook of that view.
    if (ops) g_views[view] = *ops;
    else std::memset(&g_views[view], 0, sizeof g_views[view]);
}

void ColorCtrlSetStripOps(const ColorCtrlStripOps* ops)
{
    if (ops) g_strip = *ops;
    else std::memset(&g_strip, 0, sizeof g_strip);
}

void ColorCtrlSetGridOps(const ColorCtrlGridOps* ops)
{
    if (ops) g_grid = *ops;
    else std::memset(&g_grid, 0, sizeof g_grid);
}

HCURSOR ColorCtrlPaletteDragCursor(void)
{
    // Loaded on first use, and loaded again after Destroy of any control has reset it to null.
    if (!g_paletteDragCursor)
        g_paletteDragCursor =
            LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(COLORCTRL_PALETTE_DRAG_CURSOR));
    return g_paletteDragCursor;
}

}  // extern "C"

// ---- windows of other classes that keep a colour control's state ----

int ColorCtrlStateCreate(HWND window)
{
    // Returns 1 only when a state pointer was stored. The window must reserve the same extra
    // bytes, and ColorCtrlStateOf finds the state only for the two accepted class names.
    Create(window);
    return GetWindowLongPtrA(window, kStateOffset) != 0;
}

// Releases the state only for windows that ColorCtrlStateOf accepts.
void ColorCtrlStateDestroy(HWND window) { Destroy(window); }

LRESULT ColorCtrlDefProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ColorCtrlProc(window, message, wParam, lParam);
}

int ColorCtrlApplyStrip(ColorCtrlState* s, const StripDesc* description, SIZE* size)
{
    if (!s || !description) return 0;
    // Follows the strip path of ColorCtrlSetView without touching the window's style, size or
    // position; the size the strip needs goes back to the caller.
    s->view = COLORCTRL_VIEW_STRIP;
    FreeImage(&s->labRow);
    FreeImage(&s->yiqRow);
    const int32_t origin[4] = {0, 0, Width(s->homeRect), Height(s->homeRect)};
    s->convertOnSet = 0;
    Layout(s, origin);
    SIZE need = {origin[2], origin[3]};
    if (g_strip.setup) g_strip.setup(s, description, &need);
    if (size) *size = need;
    return 1;
}

void ColorCtrlStripScrollBars(ColorCtrlState* s)
{
    // Does nothing unless the control is in the strip view and the hook is installed.
    if (s && s->view == COLORCTRL_VIEW_STRIP && g_strip.scrollBars) g_strip.scrollBars(s);
}
