// The mixing area: a canvas of the colour context painted with a soft round nib and picked back
// with an eyedropper; its setup from the mixing area's bitmap, the brush settings, the fill and
// the scatter of the custom palette, and the switch between RGB and CMYK canvases.
#include "paintarea.h"

#include "palfile.h"
#include "palwnd.h"

#include "controls/ctlinit.h"
#include "gfx/core/context.h"
#include "gfx/core/convert.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"
#include "gfx/core/nib.h"
#include "gfx/core/pixel.h"
#include "gfx/display/view.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

namespace {

// The state pointer lies after the first long of the extra bytes: 8 bytes on 32-bit builds.
const int kStateOffset = 4;
// The extra bytes hold the state pointer at kStateOffset, so their count follows the pointer size:
// 8 on 32-bit builds, 12 on 64-bit.
const int kExtraBytes = kStateOffset + int(sizeof(LONG_PTR));
// The same default level is used for both the brush type and the blend.
const int16_t kDefaultSize = 25, kDefaultLevel = 50;

LRESULT CALLBACK PaintAreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

PaintAreaState* StateFor(HWND dialog, int id)
{
    // A null dialog yields null, and PaintAreaStateOf also yields null for a control of another
    // class.
    return dialog ? PaintAreaStateOf(GetDlgItem(dialog, id)) : nullptr;
}

// The low word is sign-extended, so a point left of or above the client area under capture comes
// out negative: 0xFFFF gives -1.
int PointX(LPARAM lParam) { return int(int16_t(LOWORD(lParam))); }
int PointY(LPARAM lParam) { return int(int16_t(HIWORD(lParam))); }

BrushNib* MakeNib(const PaintAreaState* s, const ColorSpec* colour)
{
    return NibCreate(s->brushSize, NIB_ELLIPSE, 100, 0, s->brushType, s->blend, NIB_SQUARED, colour, nullptr);
}

// The nib again after a change of size, type or blend, in the colour it had.
void RemakeNib(PaintAreaState* s)
{
    // Before setup there is no graphics context; settings stored then are overwritten by setup's
    // defaults.
    if (!s->gc) return;
    ColorSpec colour;
    // Zeroed so a context without a nib hands the new nib a defined colour.
    memset(&colour, 0, sizeof colour);
    BrushNib* old = GcGetNib(s->gc);
    if (old) NibGetColor(&colour, old);
    BrushNib* nib = MakeNib(s, &colour);
    // On failure the old nib stays, though the state fields already hold the new settings.
    if (!nib) return;
    old = GcSetNib(s->gc, nib);
    // GcSetNib hands back the nib it replaced, which is freed unless it is the one just set.
    if (old && old != nib) NibFree(old);
}

GfxImage** CanvasSlot(PaintAreaState* s)
{
    if (!s->context) return nullptr;
    // The rollup flag chooses which context member holds this canvas.
    return s->rollup ? &s->context->rollupPaintAreaImage : &s->context->paintAreaImage;
}

void Stamp(PaintAreaState* s, int x, int y)
{
    GcStampNib(s->gc, s->image, x, y);
    InvalidateRect(s->window, nullptr, FALSE);
}

// The colour is kept only when the pixel could be read, but the parent is told either way; the
// press point lets ButtonUp tell a click from a drag, and capture keeps the release seen outside
// the window.
void Pick(PaintAreaState* s, int x, int y)
{
    ColorSpec picked;
    if (GetPixelAtPoint(&picked, s->gc, s->image, x, y)) s->current = picked;
    PostMessageA(GetParent(s->window), PAINTAREA_PICKED, 0, 0);
    s->pressX = x;
    s->pressY = y;
    SetCapture(s->window);
}

void Fill(PaintAreaState* s, const ColorSpec* colour)
{
    // A null colour fills with the current colour; a given one is converted to RGB255 first, and a
    // failed conversion leaves the canvas untouched.
    if (!s->image) return;
    ColorSpec rgb;
    if (colour) {
        if (!ColorConvert(&rgb, COLOR_MODEL_RGB255, colour)) return;
    } else {
        rgb = s->current;
    }
    ImageFillColor(s->image, &rgb);
    InvalidateRect(s->window, nullptr, TRUE);
}

void Scatter(PaintAreaState* s)
{
    // Wipes the canvas white and stamps each readable user palette entry once at a random point.
    // The nib keeps the last entry's colour, which is why ButtonDown recolours it before painting.
    if (!s->image || !s->context || !s->gc) return;
    BusyCursorBegin();
    const ColorSpec white = ColorMakeRGB(255, 255, 255);
    ImageFillColor(s->image, &white);
    const int count = PaletteCount(s->context, COLOR_SOURCE_USER);
    BrushNib* nib = GcGetNib(s->gc);
    for (int i = 0; i < count; ++i) {
        if (i % 20 == 0) BusyCursorStep();
        ColorSpec colour;
        if (!PaletteGetEntry(s->context, COLOR_SOURCE_USER, i, &colour, nullptr)) continue;
        NibSetColor(nullptr, nib, &colour);
        // Shifting drops rand's low bits before the modulo; with width 200, rand 12864 gives 201 %
        // 200 = 1.
        const int x = (rand() >> 6) % s->image->width;
        const int y = (rand() >> 6) % s->image->height;
        GcStampNib(s->gc, s->image, x, y);
    }
    InvalidateRect(s->window, nullptr, FALSE);
    BusyCursorEnd();
}

void Paint(PaintAreaState* s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(s->window, &ps);
    if (s->ready && s->image && s->display) {
        // Inclusive corners: a 200 by 100 canvas draws into 0..199 and 0..99.
        const GfxRect dest = {0, 0, s->image->width - 1, s->image->height - 1};   // window order, inclusive
        DisplayDrawImage(s->display, dc, s->image, &dest, nullptr);
    }
    EndPaint(s->window, &ps);
}

void Create(HWND window)
{
    HeapBlock* block = nullptr;
    void* data = nullptr;
    // On failure no pointer is stored, so PaintAreaStateOf finds none and the exported calls
    // answer 0.
    if (!HeapBlockAllocLocked(&block, &data, sizeof(PaintAreaState))) {
        HeapBlockRelease(&block);
        return;   // stateless: every function answers 0
    }
    PaintAreaState* s = static_cast<PaintAreaState*>(data);
    s->ownBlock = block;
    s->window = window;
    SetWindowLongPtrA(window, kStateOffset, reinterpret_cast<LONG_PTR>(s));
}

void Destroy(HWND window)
{
    PaintAreaState* s = PaintAreaStateOf(window);
    if (!s) return;
    // The parent is told while the state is still intact.
    SendMessageA(GetParent(window), PAINTAREA_DESTROYED, 0, 0);
    if (s->gc) GcFree(s->gc);   // frees its nib
    if (s->image) {
        // Context members are cleared so neither keeps pointing at the freed canvas.
        if (s->context && s->context->paintAreaImage == s->image) s->context->paintAreaImage = nullptr;
        if (s->context && s->context->rollupPaintAreaImage == s->image) s->context->rollupPaintAreaImage = nullptr;
        ImageFree(s->image);
    }
    for (HCURSOR c : {s->cursorIdle, s->cursorPaint, s->cursorPicking})
        if (c) DestroyCursor(c);
    // The pointer is cleared before the block goes, so later messages find no state.
    SetWindowLongPtrA(window, kStateOffset, 0);
    HeapBlock* block = s->ownBlock;
    HeapBlockRelease(&block);
}

void MouseMove(PaintAreaState* s, WPARAM keys, int x, int y)
{
    if ((keys & MK_LBUTTON) && s->image) {
        if (s->mode == PAINTAREA_MODE_PAINT) {
            // Setup sets this flag, so the first dragged point after setup is not stamped; the
            // press itself is stamped by ButtonDown.
            if (s->skipNextStrokePoint)
                s->skipNextStrokePoint = 0;
            else
                Stamp(s, x, y);
            SetCursor(s->cursorPaint);
        } else {
            SetCursor(s->cursorPicking);
        }
        return;
    }
    // The class cursor is cleared in setup, so the cursor is chosen here on every move.
    SetCursor(s->mode == PAINTAREA_MODE_PAINT ? s->cursorPaint : s->cursorIdle);
}

void ButtonDown(PaintAreaState* s, int x, int y)
{
    if (!s->image) return;
    if (s->mode == PAINTAREA_MODE_PAINT) {
        // The nib takes the current colour first, since Scatter may have left another colour in
        // it.
        NibSetColor(nullptr, GcGetNib(s->gc), &s->current);
        Stamp(s, x, y);
    } else {
        // Mode 0 (not yet set) picks like pick mode, and its release ends the capture.
        Pick(s, x, y);
    }
}

void ButtonUp(PaintAreaState* s, int x, int y)
{
    // Only a pick that took capture ends here; paint mode keeps no capture.
    if (s->mode == PAINTAREA_MODE_PAINT || GetCapture() != s->window) return;
    ReleaseCapture();
    // A release at the press point is a plain click and drops nothing; otherwise the parent gets
    // the release point in screen coordinates.
    if (x == s->pressX && y == s->pressY) return;
    POINT p = {x, y};
    ClientToScreen(s->window, &p);
    SendMessageA(GetParent(s->window), PAINTAREA_DROPPED, WPARAM(p.x), LPARAM(p.y));
}

LRESULT CALLBACK PaintAreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PaintAreaState* s = PaintAreaStateOf(window);
    switch (message) {
    // Creation, destruction and activation are handled before the state is needed; clicks never
    // activate the window.
    case WM_CREATE:
        Create(window);
        return 0;
    case WM_DESTROY:
        Destroy(window);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        break;
    }
    if (!s) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        Paint(s);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(s, wParam, PointX(lParam), PointY(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        ButtonDown(s, PointX(lParam), PointY(lParam));
        return 0;
    case WM_LBUTTONUP:
        ButtonUp(s, PointX(lParam), PointY(lParam));
        return 0;
    case PAINTAREA_FILL:
        Fill(s, reinterpret_cast<const ColorSpec*>(lParam));
        return 0;
    case PAINTAREA_SCATTER:
        Scatter(s);
        return 0;
    case PAINTAREA_GET_COLOR:
        if (lParam) *reinterpret_cast<ColorSpec*>(lParam) = s->current;
        return 0;
    case PAINTAREA_SET_COLOR:
        // Goes through the exported setter so the colour is converted to the canvas's model.
        if (lParam) PaintAreaSetColor(GetParent(window), GetDlgCtrlID(window), reinterpret_cast<const ColorSpec*>(lParam));
        return 0;
    case PAINTAREA_GET_MODE:
        return s->mode;
    case PAINTAREA_SET_MODE:
        s->mode = int32_t(wParam);
        return 0;
    case PAINTAREA_SET_BLEND:
        s->blend = int16_t(wParam);
        RemakeNib(s);
        return 0;
    case PAINTAREA_GET_BLEND:
        return s->blend;
    case PAINTAREA_SET_SIZE:
        s->brushSize = int16_t(wParam);
        RemakeNib(s);
        return 0;
    case PAINTAREA_GET_SIZE:
        return s->brushSize;
    case PAINTAREA_SET_BRUSH_TYPE:
        s->brushType = int16_t(wParam);
        RemakeNib(s);
        return 0;
    case PAINTAREA_GET_BRUSH_TYPE:
        return s->brushType;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

extern "C" PaintAreaState* PaintAreaStateOf(HWND window)
{
    if (!window) return nullptr;
    char name[32];
    // The class check keeps the extra bytes of any other window from being read as state.
    if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, PAINTAREA_CLASS_NAME) != 0) return nullptr;
    return reinterpret_cast<PaintAreaState*>(GetWindowLongPtrA(window, kStateOffset));
}

extern "C" int PaintAreaRegister(HINSTANCE instance)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PaintAreaProc;
    wc.cbWndExtra = kExtraBytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));   // the arrow, until setup clears it
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = PAINTAREA_CLASS_NAME;
    // An already registered class counts as success, so repeated registration answers 1.
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

extern "C" void PaintAreaUnregister(HINSTANCE instance)
{
    UnregisterClassA(PAINTAREA_CLASS_NAME, instance);
}

extern "C" int PaintAreaSetup(HWND dialog, int id, HINSTANCE instance, ColourContext* context, int rollup)
{
    PaintAreaState* s = StateFor(dialog, id);
    if (!s || !context) return 0;
    // The canvas of an earlier setup goes; no context member is left pointing at it.
    if (s->image) {
        if (s->context && s->context->paintAreaImage == s->image) s->context->paintAreaImage = nullptr;
        if (s->context && s->context->rollupPaintAreaImage == s->image) s->context->rollupPaintAreaImage = nullptr;
        ImageFree(s->image);
        s->image = nullptr;
    }
    s->ready = 1;
    s->skipNextStrokePoint = 1;
    s->context = context;
    s->display = context->display;
    s->rollup = rollup ? 1 : 0;
    RECT r;
    GetWindowRect(s->window, &r);
    s->width = r.right - r.left + 1;
    s->height = r.bottom - r.top + 1;

    // A new canvas in place of the context's image.
    GfxImage** slot = CanvasSlot(s);
    // The context's existing image in that slot is freed and replaced; if allocation fails the
    // slot and s->image stay null and 0 is returned.
    if (*slot) ImageFree(*slot);
    *slot = ImageAlloc(IMAGE_RGB, s->width, s->height, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    if (!*slot) return 0;
    s->image = *slot;
    // The flag chooses whether the rollup's or the main mixing area's picture is loaded into the
    // new canvas.
    if (rollup)
        MixingAreaLoadRollup(context, s->window, 0);
    else
        MixingAreaLoad(context, s->window, 0);

    const struct {
        HCURSOR* cursor;
        int id;
    } cursors[] = {{&s->cursorIdle, PAINTAREA_CURSOR_IDLE},
                   {&s->cursorPicking, PAINTAREA_CURSOR_PICKING},
                   {&s->cursorPaint, PAINTAREA_CURSOR_PAINT}};
    for (const auto& c : cursors) {
        // Cursors of an earlier setup are destroyed before reloading, so repeated setups do not
        // pile them up.
        if (*c.cursor) DestroyCursor(*c.cursor);
        *c.cursor = static_cast<HCURSOR>(LoadImageA(instance, MAKEINTRESOURCEA(c.id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    }

    // The earlier context goes, and its nib with it.
    if (s->gc) GcFree(s->gc);
    s->gc = GcCreate();
    if (!s->gc) return 0;
    // The origin sits on the last row and the zoom's canvas height is negated, so y is flipped
    // between window and canvas.
    const GfxPoint origin = {0, s->image->height - 1};
    GcSetTargetOrigin(nullptr, s->gc, &origin);
    GcSetZoom(s->gc, s->width, s->height, s->image->width, -s->image->height);

    // Every setup restores the defaults, whatever was set before.
    s->brushSize = kDefaultSize;
    s->brushType = kDefaultLevel;
    s->blend = kDefaultLevel;
    // The starting nib is magenta; painting recolours it from the current colour on each press.
    const ColorSpec magenta = ColorMakeRGB(255, 0, 255);
    BrushNib* nib = MakeNib(s, &magenta);
    if (nib) {
        BrushNib* old = GcSetNib(s->gc, nib);
        if (old && old != nib) NibFree(old);
    }
    // The window sets its cursor on every mouse move.
    SetClassLongPtrA(s->window, GCLP_HCURSOR, 0);
    return 1;
}

extern "C" int PaintAreaSetMode(HWND dialog, int id, int mode)
{
    PaintAreaState* s = StateFor(dialog, id);
    if (!s) return 0;
    // Stored unchecked; any mode other than paint behaves as picking.
    s->mode = mode;
    return 1;
}

// Size, brush type and blend all shape the nib: each setter remakes it.
static int SetNibSetting(HWND dialog, int id, int16_t PaintAreaState::*setting, int16_t value)
{
    PaintAreaState* s = StateFor(dialog, id);
    if (!s) return 0;
    s->*setting = value;
    RemakeNib(s);
    return 1;
}

extern "C" int PaintAreaSetSize(HWND dialog, int id, int16_t size)
{
    return SetNibSetting(dialog, id, &PaintAreaState::brushSize, size);
}

extern "C" int PaintAreaSetBrushType(HWND dialog, int id, int16_t level)
{
    return SetNibSetting(dialog, id, &PaintAreaState::brushType, level);
}

extern "C" int PaintAreaSetBlend(HWND dialog, int id, int16_t level)
{
    return SetNibSetting(dialog, id, &PaintAreaState::blend, level);
}

extern "C" int PaintAreaRedraw(HWND dialog, int id)
{
    PaintAreaState* s = StateFor(dialog, id);
    if (!s) return 0;
    InvalidateRect(s->window, nullptr, FALSE);
    return 1;
}

extern "C" int PaintAreaCopyImage(HWND dialog, int id, const GfxImage* source)
{
    PaintAreaState* s = StateFor(dialog, id);
    if (!s || !s->image || !source) return 0;
    // ImageCopyArea takes a non-const source; the whole source area is copied onto the whole
    // canvas rectangle.
    GfxImage* src = const_cast<GfxImage*>(source);
    ImageCopyArea(nullptr, s->image, 0, 0, s->image->width, s->image->height, src, 0, 0, src->width, src->height, 0);
    InvalidateRect(s->window, nullptr, FALSE);
    return 1;
}

extern "C" int PaintAreaGetColor(HWND dialog, int id, ColorSpec* out)
{
    if (!out) return 0;
    PaintAreaState* s = StateFor(dialog, id);
    // Without state the output is a zeroed colour marked as a user colour, and 0 is returned.
    if (!s) {
        memset(out, 0, sizeof *out);
        out->source = COLOR_SOURCE_USER;
        return 0;
    }
    *out = s->current;
    return 1;
}

extern "C" int PaintAreaSetColor(HWND dialog, int id, const ColorSpec* colour)
{
    PaintAreaState* s = StateFor(dialog, id);
    if (!s || !colour) return 0;
    // CMYK only for a CMYK canvas; with no canvas yet the colour is kept as RGB255, and a failed
    // conversion leaves the current colour as it was.
    const int model = s->image && s->image->type == IMAGE_CMYK ? COLOR_MODEL_CMYK : COLOR_MODEL_RGB255;
    ColorSpec converted;
    if (!ColorConvert(&converted, model, colour)) return 0;
    s->current = converted;
    return 1;
}

extern "C" int PaintAreaSetPixelType(HWND dialog, int id, int type)
{
    PaintAreaState* s = StateFor(dialog, id);
    if (!s) return 0;
    // Only RGB and CMYK are accepted, and only when they differ from the canvas; otherwise the
    // call just redraws and still answers 1.
    if ((type == IMAGE_RGB || type == IMAGE_CMYK) && s->image && s->image->type != type) {
        GfxImage* old = s->image;
        // The new canvas keeps the old size and resolution, and any failure below leaves the old
        // canvas in use.
        GfxImage* made = ImageAlloc(type, old->width, old->height, old->xResolution, old->yResolution,
                                    STORAGE_ALLOW_TILES, nullptr, nullptr);
        GfxContext* gc = made ? GcCreate() : nullptr;
        if (gc && ConvertArea(gc, made, 0, 0, old, 0, 0, old->width, old->height)) {
            GfxImage** slot = CanvasSlot(s);
            // The context slot is moved only when it still holds the old canvas.
            if (slot && *slot == old) *slot = made;
            s->image = made;
            ImageFree(old);
            // Nulled so the cleanup below does not free the canvas now in use.
            made = nullptr;
            // The current colour follows the canvas's model.
            ColorSpec converted;
            if (ColorConvert(&converted, type == IMAGE_CMYK ? COLOR_MODEL_CMYK : COLOR_MODEL_RGB255, &s->current))
                s->current = converted;
        }
        if (gc) GcFree(gc);
        if (made) ImageFree(made);
    }
    InvalidateRect(s->window, nullptr, FALSE);
    return 1;
}
