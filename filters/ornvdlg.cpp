// Ornavel's dialog, its symmetry picker, Select an Area and the four preview windows.
#include "filters/ornvdlg.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "controls/help.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "controls/slider.h"
#include "filters/bvldlg.h"
#include "filters/driver.h"
#include "filters/ornavelrun.h"
#include "filters/ornoutline.h"
#include "filters/tileengine.h"
#include "filters/tilefile.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"
#include "gfx/core/merge.h"
#include "gfx/display/view.h"

// Indexed by symmetry type: OpenDialog loads entries 1 to 17 into g_dlg.pictures, and entry 0 is
// never read.
const uint16_t kOrnavelPictureIds[18] = {0, 67, 66, 81, 68, 65, 69, 73, 72, 74, 77, 75, 70, 76, 80, 71, 79, 78};

namespace {

// Images the call record holds for the dialog.
enum { kImgSourceFile = 0, kImgSourcePreview = 1, kImgPreviewSource = 2, kImgPreviewResult = 3 };

// The dialog's shared state lives in the single instance g_dlg, which the subclassed window
// procedures read and write directly. OpenDialog resets it with DialogState{} on every open, so
// nothing carries over from an earlier dialog.
struct DialogState {
    HWND dialog = nullptr;
    FilterDialogContext* context = nullptr;
    // Bitmaps indexed by symmetry type 1 to 17, with slot 0 left null. The picker cells and the
    // owner-drawn symmetry button draw from these, and CloseDialog deletes them.
    HBITMAP pictures[18] = {};
    // cursors[0] shows while moving something: the outline, the area rectangle, or while hovering
    // over the result picture. cursors[1] shows while dragging the result's tile offset.
    // CloseDialog destroys both.
    HCURSOR cursors[2] = {};
    // Subclassed windows' own procedures.
    WNDPROC sourceProc = nullptr, resultProc = nullptr, thumbProc = nullptr, cellProc = nullptr, areaProc = nullptr;
    // Source preview.
    int handle = -1;
    // Set on button-down in the source preview and cleared on button-up. Mouse moves are handled
    // only while it is set and the window holds the capture.
    bool capturing = false;
    // The pointer position of the previous drag step. Each mouse move measures its delta from
    // here, then stores the new position.
    POINT last = {0, 0};
    // Filled by FeatherRegion. While the outline is moved, its corners and clip are shifted by the
    // same delta, so the border follows without being recomputed.
    FeatherBorder border = {};
    // True only when OutlineFeatherBorder filled in border. OutlineDraw draws the feather border
    // only while this is set.
    bool hasBorder = false;
    // Result preview.
    bool resultDragging = false;
    // The pointer position of the previous step of a result-preview drag, used to compute the
    // offset change.
    POINT resultLast = {0, 0};
    // Picker.
    HWND picker = nullptr;
    // Holds the control id of the selected picker cell, not the type. The type is this id minus
    // (kIdOrnFirstCell - 1).
    int selectedCell = 0;
    bool cellDragging = false;
    // Select an Area.
    OrnavelRect area = {};
    // The file-pixel rectangle shown by the view rectangle, in view client coordinates. It is
    // clipped to areaPicture.
    RECT areaRect = {};       // in the view
    RECT areaPicture = {};    // the drawn file
    // View pixels per file pixel, horizontally and vertically. AreaViewInit sets them, and
    // button-up divides by them to get back to file pixels.
    double areaScale[2] = {1, 1};
    bool areaDragging = false;
    POINT areaLast = {0, 0};
    // Returned by OrnavelPreviewStateNow, which refreshes it from handle and resultDragging on
    // each call.
    OrnavelPreviewState exposed = {-1, 0};
};
DialogState g_dlg;

// The buffer starts empty, so the result is an empty string when nothing is written into it.
std::string Text(uint32_t id) {
    char text[512] = "";
    LoadTextInto(id, text, sizeof text);
    return text;
}

// Null until OpenDialog stores a context. OrnavelDialogProc checks that params is of kind
// kParamOrnavel before that happens, which makes the cast valid.
OrnavelParams* Block() {
    return g_dlg.context ? reinterpret_cast<OrnavelParams*>(g_dlg.context->params) : nullptr;
}
CallRecord* Call() { return g_dlg.context ? g_dlg.context->call : nullptr; }
// Returns a reference so callers can free and replace the image stored in the call record. Without
// a call record it returns a static null pointer, and that pointer is reset on each such call so
// an earlier write through it does not linger.
GfxImage*& Image(int which) {
    static GfxImage* none = nullptr;
    CallRecord* call = Call();
    if (!call) {
        none = nullptr;
        return none;
    }
    return call->ornavelImages[which];
}
// The context's own display is used first; the host display of the call record is the fallback.
GfxDisplay* Display() {
    if (!g_dlg.context) return nullptr;
    if (g_dlg.context->display) return g_dlg.context->display;
    return g_dlg.context->call ? g_dlg.context->call->hostDisplay : nullptr;
}

// Adds 0.5 and truncates toward zero, so 2.5 becomes 3 and 2.4 becomes 2. For negative values,
// -2.4 becomes -1 (from -1.9) and -2.7 becomes -2 (from -2.2).
int32_t Round(double v) { return int32_t(v + 0.5); }

// The filter area of the host's image, in the engine image's coordinates (rows from the bottom).
bool FilterAreaOfHost(const FilterRecord* record, const GfxImage* host, int* x, int* y, int* w, int* h) {
    if (!record || !host) return false;
    // filterRect counts rows from the top, so the bottom-up y is the host height minus the
    // filter's bottom. With host height 100 and filter rows 10 to 30, y is 70 and h is 20.
    const Rect16& f = record->filterRect;
    *w = f.right - f.left;
    *h = f.bottom - f.top;
    *x = f.left;
    *y = host->height - f.bottom;
    // An empty filter area, or one reaching outside the host image, falls back to the whole host
    // image.
    if (*w <= 0 || *h <= 0 || *x < 0 || *y < 0 || *x + *w > host->width || *y + *h > host->height) {
        *x = *y = 0;
        *w = host->width;
        *h = host->height;
    }
    // After the fallback this is false only when the host image itself has no pixels.
    return *w > 0 && *h > 0;
}

// The picture's rectangle when it is fitted into the window's client area.
RECT FitPicture(HWND window, int32_t width, int32_t height) {
    RECT c;
    GetClientRect(window, &c);
    // The client size less 4 pixels, leaving room for the sunken edge that PreviewFrame draws.
    const int w = c.right - c.left - 4, h = c.bottom - c.top - 4;
    int dw = width, dh = height;
    // A picture smaller than w and h in both directions keeps its own size. Otherwise it is scaled
    // to fit w - 8 by h - 8, keeping its proportions.
    if (!(width < w && height < h)) {
        // This compares the proportions by cross-multiplying. For a 200x150 client (w 196, h 146)
        // and a 400x200 picture, 200*188 = 37600 is less than 400*138 = 55200, so width limits: dw
        // is 188 and dh is int(0.5*188) = 94.
        if (double(height) * (w - 8) < double(width) * (h - 8)) {
            dw = w - 8;
            dh = int(double(height) / width * (w - 8));
        } else {
            dh = h - 8;
            dw = int(double(width) / height * (h - 8));
        }
    }
    dw = std::max(dw, 1);
    dh = std::max(dh, 1);
    // The picture is centred and then shifted 3 pixels. Continuing the example, left is
    // (196-188+1)/2+3 = 7 and top is (146-94+1)/2+3 = 29, giving {7, 29, 195, 123}, with right and
    // bottom exclusive.
    const int left = (w - dw + 1) / 2 + 1 + 2, top = (h - dh + 1) / 2 + 1 + 2;
    return RECT{left, top, left + dw, top + dh};
}

void DrawImageAt(HDC dc, GfxImage* image, const RECT& at) {
    GfxDisplay* display = Display();
    if (!display || !image) return;
    // GfxRect receives the last column and row (right - 1, bottom - 1) of the exclusive RECT.
    GfxRect dest = {at.left, at.top, at.right - 1, at.bottom - 1};
    DisplayDrawImage(display, dc, image, &dest, nullptr);
}

void BlackFrame(HDC dc, const RECT& at) {
    // The frame is grown by one pixel each way so it lies just outside the picture and does not
    // cover its edge pixels.
    RECT r = {at.left - 1, at.top - 1, at.right + 1, at.bottom + 1};
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// An image drawn at a preview rectangle inside a one-pixel black frame; false when there is none.
bool DrawFramed(HDC dc, GfxImage* image, const OrnavelRect& where) {
    if (!image) return false;
    const RECT at = {where.left, where.top, where.right, where.bottom};
    DrawImageAt(dc, image, at);
    BlackFrame(dc, at);
    return true;
}

// The frame of every preview window: the face colour, then a sunken border inside it.
void PreviewFrame(HDC dc, HWND window) {
    // Each preview window answers WM_ERASEBKGND with 1, so this fill is the only background the
    // window gets.
    RECT r;
    GetClientRect(window, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
}

}  // namespace

// ---- Message boxes ---------------------------------------------------------------------------

int OrnavelAsk(const char* text) {
    // Task-modal yes/no box with the Ornavel caption. It returns the button id that was pressed.
    return ControlsMessageBox(GetActiveWindow(), text, Text(kIdsOrnCaption).c_str(),
                              MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
}

int OrnavelWarn(const char* text) {
    return ControlsMessageBox(GetActiveWindow(), text, Text(kIdsOrnWarning).c_str(),
                              MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

// Refreshes the same static object from the live drag state on each call and returns it, so the
// values are those at the time of the last call.
const OrnavelPreviewState* OrnavelPreviewStateNow() {
    g_dlg.exposed.handle = g_dlg.handle;
    g_dlg.exposed.resultDragging = g_dlg.resultDragging ? 1 : 0;
    return &g_dlg.exposed;
}

// ---- Geometry between the outline and the block ----------------------------------------------

namespace {

// Width and height of what the source preview shows: the source area of a file, else the filter
// area.
void SourceAreaSize(const OrnavelParams* block, int32_t* w, int32_t* h) {
    // A file source measures its selected area; the host image source measures the filter area.
    if (block->sourceKind == kOrnavelSourceFile) {
        *w = block->sourceArea.right - block->sourceArea.left;
        *h = block->sourceArea.bottom - block->sourceArea.top;
    } else {
        *w = block->filterWidth;
        *h = block->filterHeight;
    }
    // Both sizes are at least 1, because OrnavelOutlineToGeometry divides by them.
    if (*w <= 0) *w = 1;
    if (*h <= 0) *h = 1;
}

// Fractions are stored in the order top, left, bottom, right. Top and bottom are multiplied by the
// preview height, left and right by the preview width.
OrnavelRect BoxFromFractions(const OrnavelParams* block) {
    const OrnavelRect& p = block->previewRect;
    const double pw = p.right - p.left, ph = p.bottom - p.top;
    const double* f = block->areaFractions;
    // Example: previewRect {10, 20, 210, 120} (200 by 100) with fractions {0.25, 0.1, 0.75, 0.6}
    // gives {30, 45, 130, 95}.
    return OrnavelRect{p.left + Round(f[1] * pw), p.top + Round(f[0] * ph), p.left + Round(f[3] * pw),
                       p.top + Round(f[2] * ph)};
}

}  // namespace

// Turns the outline into source pixels. The preview origin is subtracted and the result divided by
// the preview scale, then the file area's origin is added. The same box is stored as fractions of
// the source area, which BoxFromFractions reads back later.
void OrnavelOutlineToGeometry(OrnavelParams* block, const CallRecord*, int) {
    OrnavelRect box = OutlineBounds(block->outline, block->pointCount);
    box.left -= block->previewRect.left;
    box.right -= block->previewRect.left;
    box.top -= block->previewRect.top;
    box.bottom -= block->previewRect.top;
    // A scale that is not positive counts as 1, so the divisions below stay defined before
    // SourceChanged has set a scale.
    const double sx = block->previewScale[0] > 0 ? block->previewScale[0] : 1;
    const double sy = block->previewScale[1] > 0 ? block->previewScale[1] : 1;
    // Example: preview left 10 and outline left 40 give box.left 30; at scale 0.5, x is 60.
    const int32_t x = Round(box.left / sx), y = Round(box.top / sy);
    // The height is at least 1 because areaFractions[4] divides by it.
    const int32_t th = std::max(Round((box.bottom - box.top) / sy), int32_t(1));
    const int32_t tw = Round((box.right - box.left) / sx);
    int32_t shear = 0;
    // For type 1, the shear is the x distance from point 0 to point 1, divided by the scale and
    // truncated. A difference of -15 at scale 0.5 gives -30.
    if (block->symmetryType == 1) shear = int32_t((block->outline[1].x - block->outline[0].x) / sx);
    int32_t areaW, areaH;
    SourceAreaSize(block, &areaW, &areaH);
    const bool file = block->sourceKind == kOrnavelSourceFile;
    const int32_t ox = file ? block->sourceArea.left : 0, oy = file ? block->sourceArea.top : 0;
    block->tilePosition = OrnavelPoint{ox + x, oy + y};
    block->tileSize = OrnavelTileSize{th, tw, tw, 0};
    block->shear = shear;
    // Converting to int16_t wraps a value outside -32768 to 32767 modulo 65536. For example, 40000
    // becomes -25536.
    auto keep16 = [](int32_t v) { return int32_t(int16_t(v)); };
    block->tileBox = OrnavelRect{keep16(ox + x), keep16(oy + y), keep16(ox + x + tw), keep16(oy + y + th)};
    // The fractions are relative to the source area, which is the same area the preview shows.
    // With y 30 and areaH 120, the top fraction is 0.25.
    block->areaFractions[0] = double(y) / areaH;
    block->areaFractions[1] = double(x) / areaW;
    block->areaFractions[2] = double(y + th) / areaH;
    block->areaFractions[3] = double(x + tw) / areaW;
    block->areaFractions[4] = double(shear) / th;
    const OrnavelRect& r = block->resultPreviewRect;
    const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
    // The tile offset is stored as a fraction of the result preview size. It is 0 when that
    // rectangle is empty.
    block->offsetFractions[0] = rw > 0 ? double(block->tileOffset.x) / rw : 0;
    block->offsetFractions[1] = rh > 0 ? double(block->tileOffset.y) / rh : 0;
}

// ---- The source preview ----------------------------------------------------------------------

namespace {

// Returns null before OpenDialog has stored the dialog.
HWND Item(int id) { return g_dlg.dialog ? GetDlgItem(g_dlg.dialog, id) : nullptr; }

// Drawing with XOR means a second identical call erases the first. Callers therefore draw once
// before changing the outline, handles or border and once after. A null DC means the window's own
// DC is fetched and released here.
void OutlineDraw(HWND window, HDC given) {
    OrnavelParams* block = Block();
    // Only 3 to 5 points are drawn, so an outline emptied by a failed OutlineForType draws
    // nothing.
    if (!block || block->pointCount < 3 || block->pointCount > 5) return;
    HDC dc = given ? given : GetDC(window);
    const int oldRop = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    POINT pts[kOutlineMaxPoints];
    for (uint32_t i = 0; i < block->pointCount; ++i) pts[i] = POINT{block->outline[i].x, block->outline[i].y};
    // The last point repeats the first, so the polyline closes the shape.
    Polyline(dc, pts, int(block->pointCount));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The handle list ends at its first -1, after three entries, or at an index past the point
    // count.
    for (int i = 0; i < 3 && block->handles[i] >= 0; ++i) {
        if (uint32_t(block->handles[i]) >= block->pointCount) break;
        const OrnavelPoint& h = block->outline[block->handles[i]];
        // Filled white squares drawn with no pen, reaching kOutlineHandleHalf pixels around each
        // handle point. Under XOR they invert whatever lies beneath them.
        Rectangle(dc, h.x - kOutlineHandleHalf, h.y - kOutlineHandleHalf, h.x + kOutlineHandleHalf + 1,
                  h.y + kOutlineHandleHalf + 1);
    }
    // The border is drawn only when showing it is enabled, the feather is positive, and
    // FeatherRegion produced at least 3 corners.
    if (block->showFeatherBoundary && block->featherPixels > 0 && g_dlg.hasBorder && g_dlg.border.cornerCount >= 3) {
        const OrnavelRect& c = g_dlg.border.clip;
        // Clipping to border.clip cuts off the offset edges wherever they reach past the bounds
        // grown by the feather. SelectClipRgn takes a copy of the region, so the region can be
        // deleted once the clip is cleared.
        HRGN clip = CreateRectRgn(c.left, c.top, c.right, c.bottom);
        SelectClipRgn(dc, clip);
        SelectObject(dc, pen);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        POINT corners[kOutlineMaxPoints + 1];
        const uint32_t n = g_dlg.border.cornerCount;
        for (uint32_t i = 0; i < n; ++i) corners[i] = POINT{g_dlg.border.corners[i].x, g_dlg.border.corners[i].y};
        // Repeating the first corner closes the border. The array has one spare slot for it.
        corners[n] = corners[0];
        Polyline(dc, corners, int(n + 1));
        SelectClipRgn(dc, nullptr);
        DeleteObject(clip);
    }
    // The pen is deselected before DeleteObject, because a pen still selected into a DC is not
    // deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, oldRop);
    if (!given) ReleaseDC(window, dc);
}

// Measured in preview pixels; for types other than 1 it is always 0.
int32_t ShearOf(const OrnavelParams* block) {
    return block->symmetryType == 1 ? block->outline[1].x - block->outline[0].x : 0;
}

// OutlineFeatherBorder may lower both the percent and the pixels so the border stays inside the
// preview picture; both are written back. A negative percent is stored as 0 because the field is
// unsigned.
void FeatherRegion(OrnavelParams* block, int32_t shear) {
    int32_t percent = int32_t(block->featherPercent), feather = 0;
    g_dlg.hasBorder = OutlineFeatherBorder(int(block->symmetryType), block->outline, block->pointCount, shear,
                                           &percent, &feather, block->previewRect, &g_dlg.border) != 0;
    block->featherPixels = feather;
    block->featherPercent = uint32_t(std::max(percent, int32_t(0)));
}

// The limit depends on the feather, so it is recomputed after every feather change.
void LimitRect(OrnavelParams* block) { block->outlineLimit = OutlineLimitFor(block->previewRect, block->featherPixels); }

void EnableFeather(bool enable) {
    EnableWindow(Item(kIdOrnFeather), enable);
    EnableWindow(Item(kIdOrnShowFeather), enable);
}

void PreviewUpdate(bool rebuild, bool rerender);

// Rebuilds the outline of the current symmetry type in the current box. The old outline is erased
// first, while its points still match what was drawn.
void SymmetryChanged(HWND window) {
    OrnavelParams* block = Block();
    if (!block) return;
    OutlineDraw(window, nullptr);
    OrnavelRect box;
    // An existing outline keeps its bounds. Otherwise the box comes from the stored fractions, for
    // example after DefaultGeometry cleared outlineValid.
    if (block->outlineValid && block->pointCount >= 4) {
        box = OutlineBounds(block->outline, block->pointCount);
    } else {
        box = BoxFromFractions(block);
        block->outlineValid = 1;
    }
    // The limit is computed here with the previous feather so OutlineForType has one. It is
    // computed again after FeatherRegion settles the new feather.
    LimitRect(block);
    const int type = int(block->symmetryType);
    const int32_t bw = box.right - box.left, bh = box.bottom - box.top;
    // The shear is rebuilt from the stored ratio and the box height: a ratio of 0.5 with bh 40
    // gives -20.
    const int32_t shear = type == 1 ? -int32_t(block->areaFractions[4] * bh) : 0;
    // -1 means the type has no feather. The feather controls are then disabled and featherPixels
    // is stored as 0.
    int32_t feather = FeatherPixels(type, int32_t(block->featherPercent), bw, bh, shear);
    EnableFeather(feather != -1);
    block->featherPixels = std::max(feather, int32_t(0));
    // For a type outside 1 to 17 the outline is emptied: no points and no handles.
    if (!OutlineForType(type, box.left, box.top, bw, bh, shear, block->outline, block->handles, &block->pointCount,
                        block->outlineLimit)) {
        block->pointCount = 0;
        block->handles[0] = -1;
    }
    FeatherRegion(block, ShearOf(block));
    LimitRect(block);
    OutlineDraw(window, nullptr);
    // Both the tile and the result are rebuilt from the new outline.
    PreviewUpdate(true, true);
}

// The source changed: the preview image of the source (the file's area, else the filter area).
void SourceChanged(HWND window) {
    // Builds the scaled preview image of the current source and records where it sits and how it
    // is scaled, then rebuilds the outline for that picture.
    OrnavelParams* block = Block();
    CallRecord* call = Call();
    if (!block || !call) return;
    GfxImage*& preview = Image(kImgSourcePreview);
    if (preview) ImageFree(preview);
    preview = nullptr;
    GfxImage* source = nullptr;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    // The file is used only when its image is loaded. Otherwise the host image's filter area is
    // used.
    if (block->sourceKind == kOrnavelSourceFile && Image(kImgSourceFile)) {
        source = Image(kImgSourceFile);
        const OrnavelRect& a = block->sourceArea;
        sx = a.left;
        sw = a.right - a.left;
        sh = a.bottom - a.top;
        // The area's rows count from the top, but the image's rows count from the bottom, as in
        // FilterAreaOfHost.
        sy = source->height - a.bottom;
    } else {
        source = call->hostImage;
        if (source && !FilterAreaOfHost(g_dlg.context->record, source, &sx, &sy, &sw, &sh)) source = nullptr;
    }
    // Any handle in use is forgotten here; SymmetryChanged fills the handle list again.
    block->handles[0] = -1;
    g_dlg.handle = -1;
    // Without a source, the preview rectangle, scale and outline are left unchanged.
    if (!source || sw <= 0 || sh <= 0) return;
    const RECT at = FitPicture(window, sw, sh);
    const int dw = at.right - at.left, dh = at.bottom - at.top;
    // Preview pixels per source pixel. For example, dw 188 over sw 400 gives 0.47.
    block->previewScale[0] = double(dw) / sw;
    block->previewScale[1] = double(dh) / sh;
    preview = ImageCreateLike(source, dw, dh);
    // On a failed merge, the preview stays null. The rectangles are still set, but painting then
    // draws neither picture nor outline.
    if (preview && !MergeImage(nullptr, preview, 0, 0, dw, dh, nullptr, source, sx, sy, sw, sh, nullptr, 0)) {
        ImageFree(preview);
        preview = nullptr;
    }
    block->previewRect = OrnavelRect{at.left, at.top, at.right, at.bottom};
    // Until SymmetryChanged recomputes it with the feather, the whole picture is the limit.
    block->outlineLimit = block->previewRect;
    SymmetryChanged(window);
}

LRESULT CALLBACK SourcePreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OrnavelParams* block = Block();
    switch (message) {
    // OpenDialog sends WM_INITDIALOG to the subclassed control, and it is handled like a source
    // change.
    case WM_INITDIALOG:
    case kMsgOrnSource:
        SourceChanged(window);
        return 0;
    case kMsgOrnSymmetry:
        SymmetryChanged(window);
        return 0;
    // The outline's points are not moved here. Only the border and the limit follow the new
    // feather.
    case kMsgOrnFeather:
        if (!block) return 0;
        OutlineDraw(window, nullptr);
        FeatherRegion(block, ShearOf(block));
        LimitRect(block);
        OutlineDraw(window, nullptr);
        return 0;
    case kMsgOrnToggleOutline:
        OutlineDraw(window, nullptr);
        return 0;
    case WM_LBUTTONDOWN: {
        if (!block) return 0;
        // The casts to short keep coordinates signed, so positions left of or above the window
        // during capture come out negative.
        g_dlg.last = POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
        g_dlg.handle = OutlineHitTest(OrnavelPoint{g_dlg.last.x, g_dlg.last.y}, block->outline, block->handles,
                                      block->pointCount);
        // The cursor matches what will be dragged: type 1's handle 3 is a width handle (horizontal
        // arrows), other handles resize diagonally, and the inside moves the outline.
        if (g_dlg.handle == kOutlineInside)
            SetCursor(g_dlg.cursors[0]);
        else if (g_dlg.handle == 3 && block->symmetryType == 1)
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        else if (g_dlg.handle >= 0)
            SetCursor(LoadCursor(nullptr, IDC_SIZENWSE));
        // The capture is taken even for a press outside the outline, so the button-up still
        // arrives here. Mouse moves then ignore kOutlineOutside.
        SetCapture(window);
        g_dlg.capturing = true;
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!block || !g_dlg.capturing || GetCapture() != window) return 0;
        const POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
        OrnavelPoint delta = {at.x - g_dlg.last.x, at.y - g_dlg.last.y};
        // A press outside the outline, or a move of zero, changes nothing and draws nothing.
        if (g_dlg.handle == kOutlineOutside || (delta.x == 0 && delta.y == 0)) return 0;
        OutlineDraw(window, nullptr);
        if (g_dlg.handle == kOutlineInside) {
            // OutlineMove may shorten the delta to keep the outline inside the limit. The border
            // is then shifted by that shortened delta, so it stays aligned with the outline.
            OutlineMove(&delta, block->outline, block->pointCount, block->outlineLimit);
            for (uint32_t i = 0; i < g_dlg.border.cornerCount; ++i) {
                g_dlg.border.corners[i].x += delta.x;
                g_dlg.border.corners[i].y += delta.y;
            }
            g_dlg.border.clip.left += delta.x;
            g_dlg.border.clip.right += delta.x;
            g_dlg.border.clip.top += delta.y;
            g_dlg.border.clip.bottom += delta.y;
        } else {
            // A negative key state is taken to mean that Control is down.
            const bool control = ControlsKeyState(VK_CONTROL) < 0;
            OutlineDragHandle(int(block->symmetryType), delta, block->outline, block->handles, &block->pointCount,
                              g_dlg.handle, block->outlineLimit, control);
            // Reshaping changes the size, so the border, the feather it allows, and the limit are
            // all recomputed.
            FeatherRegion(block, 0);
            LimitRect(block);
        }
        OutlineDraw(window, nullptr);
        // last follows the pointer even when the move was limited, so the outline does not catch
        // up with the pointer afterwards.
        g_dlg.last = at;
        // With continuous preview off, the rebuild waits until the button is released.
        if (block->continuousPreview) PreviewUpdate(true, true);
        return 0;
    }
    case WM_LBUTTONUP:
        if (!g_dlg.capturing) return 0;
        g_dlg.capturing = false;
        ReleaseCapture();
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        // A rebuild follows any press that hit the outline, even one with no movement.
        if (g_dlg.handle != kOutlineOutside) PreviewUpdate(true, true);
        g_dlg.handle = -1;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        PreviewFrame(dc, window);
        // The outline is drawn with the paint DC, and only over a picture that was actually drawn.
        if (block && DrawFramed(dc, Image(kImgSourcePreview), block->previewRect)) OutlineDraw(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    // Clicking a preview does not activate it.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        // The control's own procedure is bypassed for this message. The default answer treats the
        // client area as client, so the window receives mouse messages.
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY: {
        GfxImage*& preview = Image(kImgSourcePreview);
        // The preview image is freed here. break lets the control's own procedure still see
        // WM_DESTROY.
        if (preview) ImageFree(preview);
        preview = nullptr;
        g_dlg.hasBorder = false;
        break;
    }
    default:
        break;
    }
    return CallWindowProcA(g_dlg.sourceProc, window, message, wParam, lParam);
}

// ---- The result preview and the thumbnail -----------------------------------------------------

void ResultInit(HWND window) {
    // Creates two copies of the host filter area, fitted to the window. The source copy is what
    // the render reads; the result starts as a duplicate of it and is what the render writes into.
    OrnavelParams* block = Block();
    CallRecord* call = Call();
    if (!block || !call || !call->hostImage) return;
    int sx, sy, sw, sh;
    if (!FilterAreaOfHost(g_dlg.context->record, call->hostImage, &sx, &sy, &sw, &sh)) return;
    const RECT at = FitPicture(window, sw, sh);
    const int dw = at.right - at.left, dh = at.bottom - at.top;
    GfxImage*& source = Image(kImgPreviewSource);
    GfxImage*& result = Image(kImgPreviewResult);
    if (source) ImageFree(source);
    if (result) ImageFree(result);
    result = nullptr;
    source = ImageCreateLike(call->hostImage, dw, dh);
    if (source && !ImageCopyArea(nullptr, source, 0, 0, dw, dh, call->hostImage, sx, sy, sw, sh, 0)) {
        ImageFree(source);
        source = nullptr;
    }
    // Without a source copy there is also no result, and painting draws only the frame.
    if (source) result = ImageDuplicate(source);
    block->resultPreviewRect = OrnavelRect{at.left, at.top, at.right, at.bottom};
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

bool InResult(const OrnavelParams* block, POINT p) {
    const OrnavelRect& r = block->resultPreviewRect;
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

LRESULT CALLBACK ResultPreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OrnavelParams* block = Block();
    TileEngine* e = OrnavelEngine();
    const POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (message) {
    case WM_INITDIALOG:
        ResultInit(window);
        return 0;
    case WM_LBUTTONDOWN:
        // A drag starts only inside the result picture.
        if (!block || !e || !InResult(block, at)) return 0;
        g_dlg.resultDragging = true;
        g_dlg.resultLast = at;
        // Seeding the engine's offsets from the block makes a new drag continue from the stored
        // offset.
        e->offsetX = block->tileOffset.x;
        e->offsetY = block->tileOffset.y;
        SetCursor(g_dlg.cursors[1]);
        SetCapture(window);
        return 0;
    case WM_MOUSEMOVE:
        if (!block || !e) return 0;
        if (g_dlg.resultDragging) {
            // The offset moves by this step, then the engine wraps it. The block takes the wrapped
            // values.
            TileEngineMoveOffsets(e, at.x - g_dlg.resultLast.x, at.y - g_dlg.resultLast.y);
            TileEngineWrapOffsets(e);
            block->tileOffset = OrnavelPoint{e->offsetX, e->offsetY};
            // The tile itself is unchanged, so only the result is re-rendered.
            PreviewUpdate(false, true);
            g_dlg.resultLast = at;
        } else if (InResult(block, at)) {
            SetCursor(g_dlg.cursors[0]);
        }
        return 0;
    case WM_LBUTTONUP:
        if (!g_dlg.resultDragging) return 0;
        ReleaseCapture();
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        g_dlg.resultDragging = false;
        // The engine's final offsets are copied to the block once more when the drag ends.
        if (block && e) block->tileOffset = OrnavelPoint{e->offsetX, e->offsetY};
        return 0;
    // PreviewUpdate sends this after rendering.
    case kMsgOrnRepaint:
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        PreviewFrame(dc, window);
        if (block) DrawFramed(dc, Image(kImgPreviewResult), block->resultPreviewRect);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY:
        for (int which : {kImgPreviewResult, kImgPreviewSource}) {
            GfxImage*& image = Image(which);
            if (image) ImageFree(image);
            image = nullptr;
        }
        break;
    default:
        break;
    }
    return CallWindowProcA(g_dlg.resultProc, window, message, wParam, lParam);
}

// The engine's tile (top row first) as an engine image (bottom row first).
GfxImage* TileImage() {
    // Mode 1 is grey at 1 byte per pixel, mode 4 is CMYK at 4 bytes, and any other mode is RGB at
    // 3 bytes. The caller owns the returned image and frees it.
    TileEngine* e = OrnavelEngine();
    if (!e || e->width <= 0 || e->height <= 0) return nullptr;
    const int type = e->mode == 1 ? IMAGE_GREY : e->mode == 4 ? IMAGE_CMYK : IMAGE_RGB;
    const int bytes = e->mode == 1 ? 1 : e->mode == 4 ? 4 : 3;
    uint8_t* tile = TileBufferLock(e);
    if (!tile) return nullptr;
    GfxImage* image = ImageAlloc(type, e->width, e->height, 2835, 2835, STORAGE_WANT_STRIP, nullptr, nullptr);
    // Tile row y goes to image row height - 1 - y; with height 10, row 0 lands in row 9. Only
    // width times bytes are copied from each tile row, which is rowBytes apart from the next.
    if (image)
        for (int32_t y = 0; y < e->height; ++y)
            if (uint8_t* row = ImagePixelAddress(image, 0, e->height - 1 - y))
                memcpy(row, tile + ptrdiff_t(y) * e->rowBytes, size_t(e->width) * bytes);
    // The tile is unlocked even when the image could not be allocated.
    TileBufferUnlock(e);
    return image;
}

LRESULT CALLBACK TileThumbnailProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OrnavelParams* block = Block();
    switch (message) {
    case WM_INITDIALOG:
        return 0;
    case kMsgOrnRepaint:
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        PreviewFrame(dc, window);
        if (block && block->showTile) {
            if (GfxImage* tile = TileImage()) {
                RECT c;
                GetClientRect(window, &c);
                // The drawing area keeps 3 pixels of margin on each side.
                const int w = c.right - 6, h = c.bottom - 6;
                int dw = tile->width, dh = tile->height;
                // Tiles are only ever scaled down. A 200x100 tile in a 94x60 area gets k =
                // min(0.47, 0.6) = 0.47 and is drawn at 94x47.
                if (dw > w || dh > h) {
                    const double k = std::min(double(w) / dw, double(h) / dh);
                    dw = std::max(1, Round(dw * k));
                    dh = std::max(1, Round(dh * k));
                }
                // The tile is centred. In that example, left is 3 + 0 and top is 3 + (60-47)/2 =
                // 9.
                const RECT at = {3 + (w - dw) / 2, 3 + (h - dh) / 2, 3 + (w - dw) / 2 + dw, 3 + (h - dh) / 2 + dh};
                DrawImageAt(dc, tile, at);
                BlackFrame(dc, at);
                // The image is rebuilt from the engine on every paint and freed right after
                // drawing.
                ImageFree(tile);
            }
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return CallWindowProcA(g_dlg.thumbProc, window, message, wParam, lParam);
}

// ---- Preview updates ---------------------------------------------------------------------------

void TileSizeText(OrnavelParams* block) {
    // OrnavelOutlineToGeometry overwrites tilePosition, so the previous position is put back after
    // the text is set.
    const OrnavelPoint position = block->tilePosition;
    OrnavelOutlineToGeometry(block, Call(), 0);
    int32_t w, h, tw = 0, th = 0;
    SourceAreaSize(block, &w, &h);
    OrnavelTileSizeOf(block, w, h, &tw, &th);
    char text[64];
    snprintf(text, sizeof text, "%d x %d", int(tw), int(th));
    SetDlgItemTextA(g_dlg.dialog, kIdOrnTileSize, text);
    block->tilePosition = position;
}

// The engine's tile from the source preview image with the outline's geometry; the preview zoom.
int PreviewBuildTile(OrnavelParams* block) {
    // Builds the engine tile from the scaled preview image with the outline's geometry. It returns
    // 1 on success and 0 with nothing changed otherwise.
    GfxImage* source = Image(kImgSourcePreview);
    GfxImage* target = Image(kImgPreviewSource);
    if (!source || !g_dlg.context) return 0;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    OrnavelOutlineToGeometry(block, Call(), 0);
    // The result preview's size is used when it exists, else the source preview's size.
    const int32_t w = target ? target->width : source->width, h = target ? target->height : source->height;
    const int result = OrnavelBuildPreviewTile(g_dlg.context->record, Call(), source, w, h);
    SetCursor(old);
    // A nonzero result from OrnavelBuildPreviewTile counts as failure.
    if (result != 0) return 0;
    TileEngine* e = OrnavelEngine();
    SymmetryPattern* p = SymmetryCurrent();
    // The zoom goes back to 1 on every rebuild. It drops below 1 only when the source area is
    // smaller than the filter area.
    g_ornavelPreviewZoom = 1.0;
    if (block->areaSmaller && target && e && block->filterWidth > 0 && block->filterHeight > 0) {
        // Example: a wide tile, target width 188, filterWidth 400 and scale 0.8 give 188/320 =
        // 0.5875. At scale 0.25 the zoom would be 1.88, which is kept at 1. !(z > 0) also catches
        // NaN.
        double z = e->width > e->height ? target->width / (block->filterWidth * block->previewScale[0])
                                        : target->height / (block->filterHeight * block->previewScale[1]);
        g_ornavelPreviewZoom = z > 1 || !(z > 0) ? 1.0 : z;
    }
    if (e && p) {
        TileEngineInit(e, p->cellX, p->cellY);
        block->tilePosition = OrnavelPoint{p->cellX, p->cellY};
    }
    // Every rebuild returns the tile to offset 0, discarding any offset dragged in the result
    // preview.
    block->tileOffset = OrnavelPoint{0, 0};
    return 1;
}

// rebuild makes a new tile (and refreshes the size text and thumbnail); rerender redraws the
// result from the tile already in the engine.
void PreviewUpdate(bool rebuild, bool rerender) {
    OrnavelParams* block = Block();
    if (!block || !g_dlg.dialog) return;
    if (rebuild) {
        if (block->showTile) TileSizeText(block);
        PreviewBuildTile(block);
        if (block->showTile) SendMessageA(Item(kIdOrnThumbnail), kMsgOrnRepaint, 0, 0);
    }
    if (rerender) {
        TileEngine* e = OrnavelEngine();
        // Opacity and blend mode are passed to the engine before each render.
        if (e) TileEngineSetBlend(e, OrnavelOpacityOf(block), block->blendMode);
        // tilePosition is kept across the render so the render cannot change it.
        const OrnavelPoint position = block->tilePosition;
        OrnavelRenderPreview(block, Image(kImgPreviewSource), Image(kImgPreviewResult));
        block->tilePosition = position;
        SendMessageA(Item(kIdOrnResultPreview), kMsgOrnRepaint, 0, 0);
    }
}

}  // namespace

// ---- The symmetry picker ----------------------------------------------------------------------

namespace {

void SelectCell(HWND picker, int cell) {
    // Ids outside the 17 cells, and the current selection, are ignored.
    if (cell < kIdOrnFirstCell || cell > kIdOrnFirstCell + 16 || cell == g_dlg.selectedCell) return;
    const int old = g_dlg.selectedCell;
    g_dlg.selectedCell = cell;
    // Only the old and the new cell are repainted.
    for (int id : {old, cell})
        if (HWND w = GetDlgItem(picker, id)) {
            InvalidateRect(w, nullptr, TRUE);
            UpdateWindow(w);
        }
}

// Each picker cell is a control with its own id. The type it stands for is its position counted
// from kIdOrnFirstCell.
LRESULT CALLBACK SymmetryCellProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int id = GetDlgCtrlID(window);
    HWND picker = GetParent(window);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT c;
        GetClientRect(window, &c);
        HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
        FillRect(dc, &c, grey);
        DeleteObject(grey);
        // The first cell is type 1.
        const int type = id - (kIdOrnFirstCell - 1);
        HBITMAP picture = type >= 1 && type <= 17 ? g_dlg.pictures[type] : nullptr;
        if (picture) {
            BITMAP info = {};
            GetObjectA(picture, sizeof info, &info);
            // Centres the picture: a 34-pixel bitmap in a 40-pixel cell starts at x 3.
            const int x0 = abs(info.bmWidth - c.right) / 2, y0 = abs(info.bmHeight - c.bottom) / 2;
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, picture);
            BitBlt(dc, x0, y0, std::min<int>(c.right, info.bmWidth), std::min<int>(c.bottom, info.bmHeight), memory, 0, 0,
                   SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
            LRESULT selected = 0;
            // The cell asks the picker which cell is selected; the picker writes the id into
            // selected.
            SendMessageA(picker, kMsgOrnCellSelected, 0, reinterpret_cast<LPARAM>(&selected));
            if (selected == id) {
                HPEN pen = CreatePen(PS_SOLID, 2, COLORREF(0xFF0000));
                HGDIOBJ oldPen = SelectObject(dc, pen);
                HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
                Rectangle(dc, x0, y0 + 1, x0 + info.bmWidth - 6, y0 + info.bmHeight - 4);
                SelectObject(dc, oldBrush);
                SelectObject(dc, oldPen);
                DeleteObject(pen);
            }
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        // Pressing selects the cell at once. Capturing the mouse lets a drag across other cells
        // move the selection.
        SendMessageA(picker, kMsgOrnSelectCell, WPARAM(id), 0);
        g_dlg.cellDragging = true;
        SetCapture(window);
        return 0;
    case WM_MOUSEMOVE:
        if (g_dlg.cellDragging && GetCapture() == window) {
            POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
            // The pointer is mapped into picker coordinates so ChildWindowFromPoint can find the
            // cell under it.
            MapWindowPoints(window, picker, &p, 1);
            HWND under = ChildWindowFromPoint(picker, p);
            const int other = under ? GetDlgCtrlID(under) : 0;
            if (other >= kIdOrnFirstCell && other <= kIdOrnFirstCell + 16)
                SendMessageA(picker, kMsgOrnSelectCell, WPARAM(other), 0);
        }
        return 0;
    case WM_LBUTTONUP:
        if (g_dlg.cellDragging) {
            g_dlg.cellDragging = false;
            ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        // A double-click posts IDOK, so the picker takes the selected type and closes.
        PostMessageA(picker, WM_COMMAND, IDOK, 0);
        return 0;
    case WM_NCHITTEST:
        // Every point counts as client area, so the cell gets mouse messages.
        return HTCLIENT;
    default:
        break;
    }
    return CallWindowProcA(g_dlg.cellProc, window, message, wParam, lParam);
}

}  // namespace

// Modal picker. The selection lives in g_dlg.selectedCell until OK writes it to the block as a
// type; cancelling leaves the block untouched.
INT_PTR CALLBACK SymmetryPickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        DialogCenter(dialog, g_dlg.context ? g_dlg.context->owner : nullptr);
        SetDialogFont(dialog);
        OrnavelParams* block = Block();
        g_dlg.picker = dialog;
        // Without a block, type 8 is preselected.
        g_dlg.selectedCell = kIdOrnFirstCell - 1 + int(block ? block->symmetryType : 8);
        for (int id = kIdOrnFirstCell; id <= kIdOrnFirstCell + 16; ++id) {
            HWND cell = GetDlgItem(dialog, id);
            if (!cell) continue;
            WNDPROC old = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(cell, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SymmetryCellProc)));
            // All cells share one saved original procedure. The check keeps SymmetryCellProc from
            // being saved as its own original when a cell is already subclassed.
            if (old != SymmetryCellProc) g_dlg.cellProc = old;
        }
        return TRUE;
    }
    case kMsgOrnCellSelected:
        // lParam points to the LRESULT the cell reads.
        if (lParam) *reinterpret_cast<LRESULT*>(lParam) = g_dlg.selectedCell;
        return TRUE;
    case kMsgOrnSelectCell:
        SelectCell(dialog, int(wParam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (OrnavelParams* block = Block()) block->symmetryType = uint32_t(g_dlg.selectedCell - (kIdOrnFirstCell - 1));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      kIdOrnPicker);
        return TRUE;
    case WM_CONTEXTMENU:
        HelpContextMenu(g_filterModule.instance, g_filterModule.helpPath, reinterpret_cast<HWND>(wParam), lParam,
                        kIdOrnPicker);
        return TRUE;
    case WM_DESTROY:
        g_dlg.picker = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- Select an Area ----------------------------------------------------------------------------

namespace {

// Draws a hollow rectangle with XOR, so drawing the same rectangle again erases it.
void XorRectangle(HWND window, const RECT& r) {
    HDC dc = GetDC(window);
    const int rop = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, rop);
    ReleaseDC(window, dc);
}

// Fits the file into the view, keeping its proportions, and places the area rectangle over it. A
// 200x150 view and an 800x400 file give a 200x100 picture at y 25.
void AreaViewInit(HWND view) {
    GfxImage* file = Image(kImgSourceFile);
    if (!file) return;
    RECT c;
    GetClientRect(view, &c);
    int dw = c.right, dh = c.bottom;
    if (file->width >= file->height)
        dh = std::max(1, int(double(file->height) / file->width * c.right));
    else
        dw = std::max(1, int(double(file->width) / file->height * c.bottom));
    const int x0 = (c.right - dw) / 2, y0 = (c.bottom - dh) / 2;
    g_dlg.areaPicture = RECT{x0, y0, x0 + dw, y0 + dh};
    g_dlg.areaScale[0] = double(dw) / file->width;
    g_dlg.areaScale[1] = double(dh) / file->height;
    const OrnavelRect& a = g_dlg.area;
    RECT r = {x0 + Round(a.left * g_dlg.areaScale[0]), y0 + Round(a.top * g_dlg.areaScale[1]),
              x0 + Round(a.right * g_dlg.areaScale[0]), y0 + Round(a.bottom * g_dlg.areaScale[1])};
    // The rectangle is clipped to the drawn picture.
    r.right = std::min(r.right, g_dlg.areaPicture.right);
    r.bottom = std::min(r.bottom, g_dlg.areaPicture.bottom);
    r.left = std::max(r.left, g_dlg.areaPicture.left);
    r.top = std::max(r.top, g_dlg.areaPicture.top);
    g_dlg.areaRect = r;
}

LRESULT CALLBACK AreaViewProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (message) {
    case WM_INITDIALOG:
        AreaViewInit(view);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(view, &ps);
        RECT c;
        GetClientRect(view, &c);
        FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
        // The rectangle is XOR-drawn with its own DC after EndPaint, so it lands on the finished
        // picture.
        DrawImageAt(dc, Image(kImgSourceFile), g_dlg.areaPicture);
        EndPaint(view, &ps);
        XorRectangle(view, g_dlg.areaRect);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        // A drag starts only inside the rectangle.
        if (PtInRect(&g_dlg.areaRect, at)) {
            g_dlg.areaDragging = true;
            g_dlg.areaLast = at;
            SetCursor(g_dlg.cursors[0]);
            SetCapture(view);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (g_dlg.areaDragging) {
            int dx = at.x - g_dlg.areaLast.x, dy = at.y - g_dlg.areaLast.y;
            RECT& r = g_dlg.areaRect;
            const RECT& p = g_dlg.areaPicture;
            // The step is limited so the rectangle stays inside the picture. With r.right 190 and
            // p.right 200, dx 15 becomes 10.
            dx = std::max(std::min<int>(dx, p.right - r.right), int(p.left - r.left));
            dy = std::max(std::min<int>(dy, p.bottom - r.bottom), int(p.top - r.top));
            // The old rectangle is erased, moved, and drawn again.
            XorRectangle(view, r);
            OffsetRect(&r, dx, dy);
            XorRectangle(view, r);
            // last advances only by the allowed step. The rectangle therefore stays at the edge
            // until the pointer comes back to where the rectangle stopped.
            g_dlg.areaLast = POINT{g_dlg.areaLast.x + dx, g_dlg.areaLast.y + dy};
            SetCursor(g_dlg.cursors[0]);
        }
        return 0;
    case WM_LBUTTONUP:
        if (g_dlg.areaDragging) {
            g_dlg.areaDragging = false;
            ReleaseCapture();
            const RECT& r = g_dlg.areaRect;
            const RECT& p = g_dlg.areaPicture;
            // The file pixels under the rectangle, its size kept.
            const OrnavelRect& old = g_dlg.area;
            const int32_t w = old.right - old.left, h = old.bottom - old.top;
            GfxImage* file = Image(kImgSourceFile);
            // View pixels go back to file pixels: 50 view pixels at scale 0.25 is 200. The size is
            // kept, and the corner is clamped so the area fits in the file.
            int32_t left = Round((r.left - p.left) / g_dlg.areaScale[0]);
            int32_t top = Round((r.top - p.top) / g_dlg.areaScale[1]);
            if (file) {
                left = std::max(0, std::min(left, file->width - w));
                top = std::max(0, std::min(top, file->height - h));
            }
            int32_t moved[4] = {left, top, left + w, top + h};
            // The parent dialog stores the new area. The block changes only when the user presses
            // OK.
            SendMessageA(GetParent(view), kMsgOrnAreaMoved, 0, reinterpret_cast<LPARAM>(moved));
        }
        return 0;
    default:
        break;
    }
    return CallWindowProcA(g_dlg.areaProc, view, message, wParam, lParam);
}

}  // namespace

INT_PTR CALLBACK SelectAreaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetDialogFont(dialog);
        OrnavelParams* block = Block();
        // The area is edited in g_dlg.area, a copy of the block's area.
        if (block) g_dlg.area = block->sourceArea;
        HWND view = GetDlgItem(dialog, kIdOrnAreaView);
        if (view) {
            WNDPROC old =
                reinterpret_cast<WNDPROC>(SetWindowLongPtrA(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AreaViewProc)));
            if (old != AreaViewProc) g_dlg.areaProc = old;
            // Sent after subclassing so AreaViewProc fits the file and places the rectangle.
            SendMessageA(view, WM_INITDIALOG, 0, 0);
        }
        DialogCenter(dialog, g_dlg.dialog);
        return TRUE;
    }
    case kMsgOrnAreaMoved:
        if (lParam) {
            const int32_t* r = reinterpret_cast<const int32_t*>(lParam);
            g_dlg.area = OrnavelRect{r[0], r[1], r[2], r[3]};
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (OrnavelParams* block = Block()) block->sourceArea = g_dlg.area;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // Returning 0 leaves the colours at their defaults.
        return 0;
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      kIdOrnArea);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- The dialog --------------------------------------------------------------------------------

namespace {

void InitControls(HWND dialog, const OrnavelParams* block) {
    // The feather slider is clamped to 100, and the blend mode to 1 to 9. Mode m selects combo
    // index m - 1.
    SliderSetup(dialog, kIdOrnFeather, 0, 100, 1, int32_t(std::min<uint32_t>(block->featherPercent, 100)));
    SliderSetup(dialog, kIdOrnOpacity, 1, 100, 1, OrnavelOpacityOf(block));
    const int32_t mode = std::clamp<int32_t>(block->blendMode, 1, 9);
    SendDlgItemMessageA(dialog, kIdOrnMode, CB_SETCURSEL, WPARAM(mode - 1), 0);
    CheckDlgButton(dialog, kIdOrnShowFeather, block->showFeatherBoundary ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kIdOrnContinuous, block->continuousPreview ? BST_CHECKED : BST_UNCHECKED);
}

void SourceComboSelect(HWND dialog, uint32_t stringId) {
    // Combo items follow the string ids from kIdsOrnOriginalImage, so the index is the id minus
    // that first id.
    SendDlgItemMessageA(dialog, kIdOrnSource, CB_SETCURSEL, WPARAM(stringId - kIdsOrnOriginalImage), 0);
}

// A third item means the Select an Area entry is present.
bool ComboHasArea(HWND dialog) { return SendDlgItemMessageA(dialog, kIdOrnSource, CB_GETCOUNT, 0, 0) > 2; }

void UseImage(HWND dialog, OrnavelParams* block) {
    // Going back to the host image, the source size becomes the filter size and the Select an Area
    // entry is removed.
    if (block->sourceKind != kOrnavelSourceImage) {
        block->sourceWidth = block->filterWidth;
        block->sourceHeight = block->filterHeight;
        block->sourceKind = kOrnavelSourceImage;
        block->areaSmaller = 0;
    }
    if (ComboHasArea(dialog)) SendDlgItemMessageA(dialog, kIdOrnSource, CB_DELETESTRING, 2, 0);
}

// The default square patch over what the preview shows (the filter area, or a file's area).
void DefaultGeometry(OrnavelParams* block) {
    // For a file, the defaults are replaced by a centred square one third of the shorter side. A
    // 300x120 area gives side 40, with fractions 40/120 and 130/300 for top and left, and 80/120
    // and 170/300 for bottom and right. The integer division happens before the division to a
    // fraction.
    OrnavelDefaultGeometry(block);
    if (block->sourceKind == kOrnavelSourceFile) {
        const OrnavelRect& a = block->sourceArea;
        const int32_t w = std::max(a.right - a.left, 1), h = std::max(a.bottom - a.top, 1);
        const int32_t side = std::min(w, h) / 3;
        block->areaFractions[0] = double((h - side) / 2) / h;
        block->areaFractions[1] = double((w - side) / 2) / w;
        block->areaFractions[2] = double((h - side) / 2 + side) / h;
        block->areaFractions[3] = double((w - side) / 2 + side) / w;
        block->areaFractions[4] = 0;
    }
    // Clearing outlineValid makes SymmetryChanged rebuild the outline from the fractions.
    block->outlineValid = 0;
}

// Returns 0 only when the Select an Area dialog is cancelled. With recentre, the area starts as a
// filter-sized box centred in the file, or spans the file along a side where the file is not
// larger.
int SelectArea(HWND dialog, OrnavelParams* block, bool recentre) {
    const int32_t sw = block->sourceWidth, sh = block->sourceHeight;
    const int32_t fw = block->filterWidth, fh = block->filterHeight;
    OrnavelRect& a = block->sourceArea;
    if (recentre) {
        if (sw > fw) {
            // Example: an 800x600 file and a 400x300 filter give the area {200, 150, 600, 450}.
            a.left = int16_t((sw - fw) / 2);
            a.right = int16_t(a.left + fw);
        } else {
            a.left = 0;
            a.right = sw;
        }
        if (sh > fh) {
            a.top = int16_t((sh - fh) / 2);
            a.bottom = int16_t(a.top + fh);
        } else {
            a.top = 0;
            a.bottom = sh;
        }
        // areaSmaller is 0 only when the file is larger than the filter in both directions.
        block->areaSmaller = sw > fw && sh > fh ? 0 : 1;
    }
    // A file that fits inside the filter both ways is taken with no dialog and no change to the
    // geometry.
    if (sw > fw || sh > fh || !recentre) {
        if (!ComboHasArea(dialog)) {
            // The Select an Area entry is inserted at index 2 only once.
            const std::string text = Text(kIdsOrnSelectArea);
            SendDlgItemMessageA(dialog, kIdOrnSource, CB_INSERTSTRING, 2, reinterpret_cast<LPARAM>(text.c_str()));
        }
        if (DialogBoxParamA(g_filterModule.instance, MAKEINTRESOURCEA(kIdOrnArea), dialog, SelectAreaProc, 0) != IDOK)
            return 0;
        DefaultGeometry(block);
    }
    return 1;
}

int LoadSourceFile(HWND dialog, OrnavelParams* block) {
    FilterRecord* record = g_dlg.context->record;
    GfxImage* image = nullptr;
    char path[260] = "";
    // Returns 0 and leaves the source as it was when loading fails or the file is too small.
    if (!LoadSource(&image, path, record->imageMode, dialog) || !image) return 0;
    if (image->width < kOrnavelLeastFileSide || image->height < kOrnavelLeastFileSide) {
        ImageFree(image);
        OrnavelError(Text(kIdsImageTooSmall).c_str());
        return 0;
    }
    memcpy(block->sourcePath, path, sizeof block->sourcePath);
    // The last byte is forced to 0 so the stored path is always terminated.
    block->sourcePath[sizeof block->sourcePath - 1] = 0;
    GfxImage*& file = Image(kImgSourceFile);
    if (file) ImageFree(file);
    file = image;
    // Mode 1 is grey, 4 is CMYK, and 3 is anything else.
    block->sourceFileMode = image->type == IMAGE_GREY ? 1 : image->type == IMAGE_CMYK ? 4 : 3;
    block->sourceWidth = image->width;
    block->sourceHeight = image->height;
    block->sourceKind = kOrnavelSourceFile;
    // If area selection is cancelled, the source falls back to the host image. The function still
    // returns 1, so SourceChoice checks sourceKind afterwards.
    if (!SelectArea(dialog, block, true)) UseImage(dialog, block);
    DefaultGeometry(block);
    return 1;
}

// After the choice, the combo shows the source actually in use, not necessarily the entry that was
// clicked.
void SourceChoice(HWND dialog, OrnavelParams* block, uint32_t id) {
    if (id == kIdsOrnOriginalImage) {
        UseImage(dialog, block);
        DefaultGeometry(block);
    } else if (id == kIdsOrnNewImage) {
        // A failed load keeps the previous source. A file already in use stays selected.
        if (!LoadSourceFile(dialog, block))
            id = block->sourceKind == kOrnavelSourceFile ? kIdsOrnNewImage : kIdsOrnOriginalImage;
        else if (block->sourceKind != kOrnavelSourceFile)
            id = kIdsOrnOriginalImage;
    } else if (id == kIdsOrnSelectArea) {
        // Select an Area is an action rather than a source: only OK brings new geometry, and the
        // combo always goes back to the file entry.
        if (SelectArea(dialog, block, false)) DefaultGeometry(block);
        id = kIdsOrnNewImage;
    }
    SourceComboSelect(dialog, id);
}

// Builds the tile at the source's own scale with the run's code and saves it. The run state is
// then cleared, and the preview tile, which the full-size tile replaced in the engine, is rebuilt.
void SaveTileNow(HWND dialog, OrnavelParams* block) {
    FilterRecord* record = g_dlg.context->record;
    CallRecord* call = Call();
    // The offset and the applied flag are copied first, so the dialog keeps them whatever the run
    // does.
    const OrnavelParams kept = *block;
    OrnavelOutlineToGeometry(block, call, 0);
    // The tile the run would make, at the source's own scale.
    if (OrnavelStart(record, call) == 0 && OrnavelBuildTile(1, record, call) == 0) {
        TileEngine* e = OrnavelEngine();
        if (uint8_t* pixels = e ? TileBufferLock(e) : nullptr) {
            SaveTile(pixels, e->width, e->height, e->mode, dialog);
            TileBufferUnlock(e);
        }
    }
    // The phase and the in and out rectangles are reset whether or not the build succeeded.
    g_ornavel.phase = 0;
    record->inRect = record->outRect = Rect16{0, 0, 0, 0};
    // The dialog's geometry stays as the outline gives it.
    block->tileOffset = kept.tileOffset;
    block->applied = kept.applied;
    // Only the tile is rebuilt; the result image is not re-rendered.
    PreviewUpdate(true, false);
}

void Reset(HWND dialog, OrnavelParams* block) {
    // After the defaults, the controls and combo are set to match, the symmetry button is
    // repainted, and the source preview is rebuilt through kMsgOrnSource.
    OrnavelDefaults(g_dlg.context->record, block);
    InitControls(dialog, block);
    UseImage(dialog, block);
    SourceComboSelect(dialog, kIdsOrnOriginalImage);
    InvalidateRect(GetDlgItem(dialog, kIdOrnSymmetry), nullptr, FALSE);
    SendMessageA(Item(kIdOrnSourcePreview), kMsgOrnSource, 0, 0);
    InvalidateRect(Item(kIdOrnSourcePreview), nullptr, FALSE);
}

void Subclass(HWND dialog, int id, WNDPROC proc, WNDPROC* old) {
    // The check keeps proc from being saved as its own original when the control is already
    // subclassed, which would make the forwarding call itself.
    HWND w = GetDlgItem(dialog, id);
    if (!w) return;
    WNDPROC was = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    if (was != proc) *old = was;
}

// A non-negative state is taken to mean that the left button is up. While a slider is dragged, the
// heavy rebuild is left for its end.
bool LeftButtonUp() { return ControlsKeyState(VK_LBUTTON) >= 0; }

// Sets up the dialog in order: reset state and resources, controls, subclassing, filter size,
// reloading a file source, then the previews. The previews come last because they read everything
// set up before them.
void OpenDialog(HWND dialog, FilterDialogContext* context) {
    OrnavelParams* block = reinterpret_cast<OrnavelParams*>(context->params);
    FilterRecord* record = context->record;
    // The reset clears everything left over from a previous open.
    g_dlg = DialogState{};
    g_dlg.dialog = dialog;
    g_dlg.context = context;
    g_filterModule.currentRecord = record;
    DialogCenter(dialog, context->owner);
    SetDialogFont(dialog);
    for (int type = 1; type <= 17; ++type)
        g_dlg.pictures[type] = LoadBitmapA(g_filterModule.resourceInstance, MAKEINTRESOURCEA(kOrnavelPictureIds[type]));
    TileEngineCreate();
    OrnavelBudget();
    ComboFillStrings(dialog, kIdOrnSource, kIdsOrnOriginalImage, kIdsOrnNewImage, kIdsOrnOriginalImage);
    ComboFillStrings(dialog, kIdOrnMode, kIdsOrnFirstMode, kIdsOrnLastMode,
                     kIdsOrnFirstMode - 1 + uint32_t(std::clamp<int32_t>(block->blendMode, 1, 9)));
    // 1.
    g_dlg.cursors[0] = LoadCursorA(g_filterModule.resourceInstance, MAKEINTRESOURCEA(3000));
    // cursors[1] is the cursor shown while dragging the result's offset.
    g_dlg.cursors[1] = LoadCursorA(g_filterModule.resourceInstance, MAKEINTRESOURCEA(3001));
    InitControls(dialog, block);
    // The previews are subclassed before step 5 sends them WM_INITDIALOG.
    Subclass(dialog, kIdOrnSourcePreview, SourcePreviewProc, &g_dlg.sourceProc);
    Subclass(dialog, kIdOrnResultPreview, ResultPreviewProc, &g_dlg.resultProc);
    Subclass(dialog, kIdOrnThumbnail, TileThumbnailProc, &g_dlg.thumbProc);
    // 2.
    const int32_t fw = record->filterRect.right - record->filterRect.left;
    const int32_t fh = record->filterRect.bottom - record->filterRect.top;
    // Any change of the filter size since the block was saved is remembered. The source size is
    // then reset to the filter size.
    bool sizeChanged = fw != block->filterWidth || fh != block->filterHeight;
    block->filterWidth = fw;
    block->filterHeight = fh;
    block->sourceWidth = fw;
    block->sourceHeight = fh;
    // 3.
    if (block->sourceKind == kOrnavelSourceFile) {
        // A block that used a file asks to reload it. Any answer but No reads it.
        bool read = false;
        char text[600];
        snprintf(text, sizeof text, Text(kIdsOrnReload).c_str(), block->sourcePath);
        if (OrnavelAsk(text) != IDNO) {
            GfxImage* image = nullptr;
            // A code of 0 with an image means the read succeeded.
            const int code = BmpReadImage(block->sourcePath, &image, record->imageMode);
            if (code == 0 && image &&
                (image->width < kOrnavelLeastFileSide || image->height < kOrnavelLeastFileSide)) {
                ImageFree(image);
                image = nullptr;
                OrnavelError(Text(kIdsImageTooSmall).c_str());
            } else if (code == 0 && image) {
                GfxImage*& file = Image(kImgSourceFile);
                if (file) ImageFree(file);
                file = image;
                block->sourceWidth = image->width;
                block->sourceHeight = image->height;
                read = true;
                // A file larger than the filter in either direction forces area selection.
                if (image->width > fw || image->height > fh) sizeChanged = true;
            } else {
                // The dialog goes on from the image; the user is told why the file was not taken.
                TileFileError(dialog, block->sourcePath, code);
            }
        }
        // The host image is used when the file was not read, or when a needed area selection was
        // cancelled.
        if (!read || (sizeChanged && !SelectArea(dialog, block, true))) {
            UseImage(dialog, block);
            DefaultGeometry(block);
        } else {
            SourceComboSelect(dialog, kIdsOrnNewImage);
        }
    }
    // 4.
    if (record->imageMode == plugInModeCMYKColor) EnableWindow(GetDlgItem(dialog, kIdOrnSaveTile), FALSE);
    // 5.
    for (int id : {kIdOrnThumbnail, kIdOrnResultPreview, kIdOrnSourcePreview})
        SendMessageA(GetDlgItem(dialog, id), WM_INITDIALOG, 0, 0);
}

void Command(HWND dialog, WPARAM wParam, LPARAM lParam) {
    OrnavelParams* block = Block();
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDOK:
        // The outline's geometry is stored and applied is set before the dialog ends with IDOK.
        OrnavelOutlineToGeometry(block, Call(), 1);
        block->applied = 1;
        EndDialog(dialog, IDOK);
        return;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return;
    case kIdDialogHelp:
        HelpShowTopic(g_filterModule.helpPath, dialog, kIdOrnDialog);
        return;
    case kIdOrnReset:
        Reset(dialog, block);
        return;
    case kIdOrnSaveTile:
        SaveTileNow(dialog, block);
        return;
    case kIdOrnSymmetry:
        if (DialogBoxParamA(g_filterModule.instance, MAKEINTRESOURCEA(kIdOrnPicker), dialog, SymmetryPickerProc, 0) ==
            IDOK) {
            // Everything is repainted first so the symmetry button shows the new type. The outline
            // is then rebuilt.
            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            SendMessageA(Item(kIdOrnSourcePreview), kMsgOrnSymmetry, 0, 0);
        }
        return;
    case kIdOrnSource:
        if (code == CBN_SELCHANGE) {
            const LRESULT at = SendDlgItemMessageA(dialog, kIdOrnSource, CB_GETCURSEL, 0, 0);
            // The combo index is turned back into a string id. The source preview is rebuilt
            // afterwards even when the choice failed.
            if (at >= 0) SourceChoice(dialog, block, uint32_t(at) + kIdsOrnOriginalImage);
            SendMessageA(Item(kIdOrnSourcePreview), kMsgOrnSource, 0, 0);
            InvalidateRect(Item(kIdOrnSourcePreview), nullptr, FALSE);
        }
        return;
    case kIdOrnMode:
        if (code == CBN_SELCHANGE) {
            const LRESULT at = SendDlgItemMessageA(dialog, kIdOrnMode, CB_GETCURSEL, 0, 0);
            // Combo index i stands for blend mode i + 1.
            if (at >= 0) block->blendMode = int32_t(at) + 1;
            PreviewUpdate(false, true);
        }
        return;
    case kIdOrnContinuous:
        block->continuousPreview = IsDlgButtonChecked(dialog, kIdOrnContinuous) == BST_CHECKED ? 1 : 0;
        return;
    case kIdOrnShowFeather:
        // Under XOR, the border must be erased with the setting that drew it. So the outline is
        // drawn once before the flag changes and once after.
        SendMessageA(Item(kIdOrnSourcePreview), kMsgOrnToggleOutline, 0, 0);
        block->showFeatherBoundary = IsDlgButtonChecked(dialog, kIdOrnShowFeather) == BST_CHECKED ? 1 : 0;
        SendMessageA(Item(kIdOrnSourcePreview), kMsgOrnToggleOutline, 0, 0);
        return;
    case kIdOrnFeather: {
        // The source preview may lower the percent so the border fits. When it does, a warning is
        // shown, the slider is set back, and a button-up is posted to the slider.
        const uint32_t asked = uint32_t(SliderGetValue(dialog, kIdOrnFeather));
        block->featherPercent = asked;
        SendMessageA(Item(kIdOrnSourcePreview), kMsgOrnFeather, 0, 0);
        if (block->featherPercent < asked) {
            OrnavelWarn(Text(kIdsOrnFeatherInside).c_str());
            SliderSetValue(dialog, kIdOrnFeather, int32_t(block->featherPercent));
            PostMessageA(GetDlgItem(dialog, kIdOrnFeather), WM_LBUTTONUP, 0, 0);
        }
        // A rebuild runs on each change with continuous preview. Otherwise it runs once the button
        // is up, at the end of a drag or on a keyboard change.
        if (block->continuousPreview || LeftButtonUp()) PreviewUpdate(true, true);
        return;
    }
    case kIdOrnOpacity:
        block->opacity = uint32_t(SliderGetValue(dialog, kIdOrnOpacity));
        // Opacity changes only the render, not the tile.
        if (block->continuousPreview || LeftButtonUp()) PreviewUpdate(false, true);
        return;
    default:
        DialogCommand(dialog, wParam, lParam);
        return;
    }
}

void DrawSymmetryButton(const DRAWITEMSTRUCT* item) {
    OrnavelParams* block = Block();
    // The type is clamped to 1 to 17, and type 8 is used without a block.
    const int type = block ? std::clamp<int>(int(block->symmetryType), 1, 17) : 8;
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    RECT r = item->rcItem;
    DrawEdge(item->hDC, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if (HBITMAP picture = g_dlg.pictures[type]) {
        BITMAP info = {};
        GetObjectA(picture, sizeof info, &info);
        // A pressed button shifts the picture one pixel right and down.
        const int x = (r.right - r.left - info.bmWidth) / 2 + (pressed ? 1 : 0);
        const int y = (r.bottom - r.top - info.bmHeight) / 2 + (pressed ? 1 : 0);
        HDC memory = CreateCompatibleDC(item->hDC);
        HGDIOBJ old = SelectObject(memory, picture);
        BitBlt(item->hDC, r.left + x, r.top + y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    if (item->itemState & ODS_FOCUS) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        DrawFocusRect(item->hDC, &f);
    }
}

// Frees the cursors, bitmaps and engine, then clears g_dlg.dialog so OrnavelDialogProc ignores any
// later messages.
void CloseDialog() {
    for (HCURSOR& c : g_dlg.cursors) {
        if (c) DestroyCursor(c);
        c = nullptr;
    }
    for (HBITMAP& b : g_dlg.pictures) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
    TileEngineDestroy();
    g_dlg.dialog = nullptr;
}

}  // namespace

INT_PTR CALLBACK OrnavelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* context = reinterpret_cast<FilterDialogContext*>(lParam);
        // The context is stored as the window's user data even when it is rejected.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        if (!context || !context->params || context->params->kind != kParamOrnavel) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        OpenDialog(dialog, context);
        return TRUE;
    }
    // Messages arriving before OpenDialog, after CloseDialog, or for another dialog are ignored.
    if (!g_dlg.dialog || g_dlg.dialog != dialog || !Block()) return FALSE;
    switch (message) {
    case WM_COMMAND:
        Command(dialog, wParam, lParam);
        return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || item->CtlID != UINT(kIdOrnSymmetry)) return FALSE;
        DrawSymmetryButton(item);
        return TRUE;
    }
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      kIdOrnDialog);
        return TRUE;
    case WM_CONTEXTMENU:
        HelpContextMenu(g_filterModule.instance, g_filterModule.helpPath, reinterpret_cast<HWND>(wParam), lParam,
                        kIdOrnDialog);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_DESTROY:
        CloseDialog();
        return FALSE;
    default:
        return FALSE;
    }
}
