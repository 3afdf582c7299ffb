/*
 * Implements the image view window class: a framed child window that shows an image through a
 * GfxContext mapping and a GfxDisplay, and offers pan, zoom, pick and marker modes driven by the
 * mouse. Each window keeps its state in a HeapBlock whose handle sits in the window's extra bytes;
 * ImageViewProc creates it on WM_CREATE, locks it for every other message and frees it on
 * WM_DESTROY. The attach functions build the mapping from zoom terms, a target origin and a source
 * origin, and the mouse handlers then shift that origin or change the zoom and invalidate. A pan
 * or zoom release restarts a timer, and when it fires the parent gets a WM_COMMAND with
 * kImageViewChanged. Picks and marker moves are reported with WM_NOTIFY. Registration is counted
 * across uses.
 */
#include "controls/imageview.h"

#include <windowsx.h>
#include <stdio.h>
#include <stdlib.h>

#include "colour/clrcms_settings.h"
#include "controls/ctlinit.h"
#include "controls/utils.h"
#include "gfx/core/context.h"
#include "gfx/core/geometry.h"
#include "gfx/core/pixel.h"
#include "gfx/display/view.h"

const char kImageViewClass[] = IMAGEVIEW_CLASS_NAME;

namespace {

// Count of registrations. The first ImageViewRegister registers the class, and the class is
// unregistered when the count falls back to zero.
int g_uses = 0;
HINSTANCE g_resource = nullptr;  // the instance the class was registered for; the cursors come from it

// Pixels the pointer must travel from the press, on either axis, before a pan begins. Smaller
// moves leave the release to act as a zoom click.
const int kPanThreshold = 3;
const int kMarkerReach = 12;   // the marker is drawn while its centre lies this close to the view area
const int kMarkerSquare = 9;   // half the side of the square a moved marker invalidates

// The state block's handle, kept at offset 0 of the window's extra bytes. This does no class
// check.
HeapBlock* Block(HWND view) {
    return reinterpret_cast<HeapBlock*>(GetWindowLongPtrA(view, 0));
}

bool IsImageView(HWND wnd) {
    char name[32];
    return wnd && GetClassNameA(wnd, name, sizeof name) && lstrcmpiA(name, IMAGEVIEW_CLASS_NAME) == 0;
}

// Null for any window not of this class, so the exported functions can be handed any dialog item.
ImageViewState* Data(HWND view) {
    HeapBlock* b = IsImageView(view) ? Block(view) : nullptr;
    return b ? static_cast<ImageViewState*>(HeapBlockLock(b)) : nullptr;
}

HWND ViewOf(HWND dialog, int id) {
    if (!dialog) return nullptr;
    HWND view = GetDlgItem(dialog, id);
    return Data(view) ? view : nullptr;
}

// Keeps only the low 16 bits, where the view's own style flags live.
uint32_t Style(HWND view) {
    return static_cast<uint32_t>(GetWindowLongA(view, GWL_STYLE)) & 0xFFFFu;
}

// The view area: the client rectangle inset by the frame. Its right and bottom edges count as
// inclusive where the view hands widths to the engine (right - left + 1); centring and clamping
// take the plain difference.
RECT Inset(HWND view) {
    RECT c;
    GetClientRect(view, &c);
    return RECT{c.left + kImageViewFrame, c.top + kImageViewFrame, c.right - kImageViewFrame,
                c.bottom - kImageViewFrame};
}

// Inclusive count high - low + 1, computed in 64 bits and clamped to int32. For example, 0 to 99
// gives 100, and the empty range 0 to -1 gives 0.
int32_t Extent(int32_t low, int32_t high) {
    const int64_t n = static_cast<int64_t>(high) - low + 1;
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
}

// Settles a candidate source origin (the window position of the rectangle's top-left corner),
// x then y.
void PlaceOrigin(const GfxContext* mapping, const GfxRect& rect, const RECT& inset, GfxPoint* origin) {
    // The rectangle's width and height in window pixels at the current zoom. abs is taken because
    // the unmapped extent can come out negative.
    const int32_t a = abs(GcUnmapWidth(mapping, Extent(rect.left, rect.right)));
    origin->x = ImageViewPlaceAxis(origin->x, a, inset.left, inset.right);
    const int32_t b = abs(GcUnmapHeight(mapping, Extent(rect.bottom, rect.top)));
    origin->y = ImageViewPlaceAxis(origin->y, b, inset.top, inset.bottom);
}

// ---- drawing ----

void FillEdge(HDC dc, int left, int top, int right, int bottom, int colour) {
    // Empty or inverted spans draw nothing.
    if (right <= left || bottom <= top) return;
    RECT r = {left, top, right, bottom};
    FillRect(dc, &r, GetSysColorBrush(colour));
}

// A sunken border three pixels wide. In each ring the top and left edges hold the top-left
// corner, the right and bottom edges the other three.
void DrawFrame(HDC dc, int cx, int cy) {
    // Ring 0 is all button face. Ring 1 has shadow at the top and left and highlight at the bottom
    // and right. Ring 2, the innermost, has text colour at the top and left and face at the bottom
    // and right.
    static const int kColours[3][2] = {
        {COLOR_BTNFACE, COLOR_BTNFACE},
        {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
        {COLOR_BTNTEXT, COLOR_BTNFACE},
    };
    for (int k = 0; k < 3; ++k) {
        // Ring k is inset by k on every side. A 100 by 60 client gives ring 0 from (0,0) to
        // (99,59) and ring 2 from (2,2) to (97,57).
        const int l = k, t = k, r = cx - 1 - k, b = cy - 1 - k;
        // Stops once the window is too small for this ring.
        if (r < l || b < t) break;
        FillEdge(dc, l, t, r, t + 1, kColours[k][0]);          // top
        FillEdge(dc, l, t, l + 1, b, kColours[k][0]);          // left
        FillEdge(dc, r, t, r + 1, b + 1, kColours[k][1]);      // right
        FillEdge(dc, l, b, r + 1, b + 1, kColours[k][1]);      // bottom
    }
}

// The zoom caption, drawn by inversion: drawing it a second time removes it.
void DrawCaption(HWND view, HDC dc, GfxContext* mapping, const GfxRect& rect) {
    // While a pan is under way the caption stays off, even when Draw repaints. This keeps the
    // inverting calls at the start and end of a pan paired.
    if (!(Style(view) & kImageViewStyleCaption) || !mapping) return;
    const ImageViewState* s = Data(view);
    if (s && s->panning) return;
    int sx = 0, sy = 0, tx = 0, ty = 0;
    GcGetZoom(mapping, &sx, &sy, &tx, &ty);
    char text[24];
    // The buffer is large enough for any long, the percent sign and the terminator.
    const int length = snprintf(text, sizeof text, "%ld%%", static_cast<long>(ImageViewZoomPercent(sx, tx)));
    const RECT inset = Inset(view);
    ViewRecord record;
    ViewInit(mapping, &record, &rect, 0, 0);
    const GfxRect window = {inset.left, inset.bottom + 1, inset.right + 1, inset.top};
    GfxRect place;
    // Draws nothing when the shown rectangle's device area does not meet the view area.
    if (!RectIntersect(&place, &window, &record.deviceRect)) return;
    SIZE extent = {};
    if (!GetTextExtentPoint32A(dc, text, length, &extent) || extent.cx <= 0 || extent.cy <= 0) return;
    HDC memory = CreateCompatibleDC(dc);
    // A monochrome bitmap exactly the size of the measured text.
    HBITMAP bitmap = memory ? CreateBitmap(extent.cx, extent.cy, 1, 1, nullptr) : nullptr;
    if (!memory || !bitmap) {
        if (memory) DeleteDC(memory);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // The view DC's current font, so the glyphs match the extent measured below.
    HGDIOBJ oldFont = SelectObject(memory, GetCurrentObject(dc, OBJ_FONT));
    // Glyphs become 1-bits on a background of 0-bits.
    SetTextColor(memory, RGB(255, 255, 255));
    SetBkColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, OPAQUE);
    TextOutA(memory, 0, 0, text, length);
    // Glyph bits (1) take the view's background colour, white, and invert what lies beneath; the
    // rest take its text colour, black, and leave it.
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    const int oldMode = SetBkMode(dc, OPAQUE);
    // Placed 2 pixels right of the meeting rectangle's left edge. SRCINVERT means that a second
    // identical call at the same spot restores the pixels.
    BitBlt(dc, place.left + 2, place.bottom, extent.cx, extent.cy, memory, 0, 0, SRCINVERT);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    SetBkMode(dc, oldMode);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// Toggles the caption directly on the window, outside WM_PAINT. Because DrawCaption inverts, a
// shown caption disappears and a hidden one reappears.
void DrawCaptionNow(HWND view, ImageViewState* s) {
    if (!s->mapping || !s->display) return;
    HDC dc = GetDC(view);
    if (!dc) return;
    DrawCaption(view, dc, s->mapping, s->imageRect);
    ReleaseDC(view, dc);
}

// The marker: a black cross with a white outline.
void DrawMarker(HWND view, HDC dc, const ImageViewState* s) {
    if (!s->mapping) return;
    const RECT inset = Inset(view);
    GfxPoint p;
    GcUnmapPoint(&p, s->mapping, &s->marker);
    // Skips the cross when its centre lies outside the view area widened by kMarkerReach on every
    // side.
    if (!(inset.left - kMarkerReach < p.x && p.x < inset.right + kMarkerReach && inset.top - kMarkerReach < p.y &&
          p.y < inset.bottom + kMarkerReach))
        return;
    const int x = p.x, y = p.y;
    // R2_BLACK draws black whatever the pen. Each arm runs from centre - 7 to centre + 7, because
    // LineTo leaves out its end point.
    const int oldMode = SetROP2(dc, R2_BLACK);
    MoveToEx(dc, x, y - 7, nullptr);
    LineTo(dc, x, y + 8);
    MoveToEx(dc, x - 7, y, nullptr);
    LineTo(dc, x + 8, y);
    // R2_WHITE traces an outline one pixel outside the arms, closed back on its starting point.
    SetROP2(dc, R2_WHITE);
    const POINT outline[13] = {{x + 1, y - 8}, {x + 1, y - 1}, {x + 8, y - 1}, {x + 8, y + 1}, {x + 1, y + 1},
                               {x + 1, y + 8}, {x - 1, y + 8}, {x - 1, y + 1}, {x - 8, y + 1}, {x - 8, y - 1},
                               {x - 1, y - 1}, {x - 1, y - 8}, {x + 1, y - 8}};
    Polyline(dc, outline, 13);
    SetROP2(dc, oldMode);
}

void FillArea(HDC dc, const RECT& area, COLORREF colour) {
    // The area's edges are inclusive, while FillRect excludes its right and bottom edges; hence
    // the +1.
    RECT r = {area.left, area.top, area.right + 1, area.bottom + 1};
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    } else {
        // Falls back to the button-face system brush when the solid brush cannot be made.
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// Draws the requested part of the view area (inclusive edges) and the frame.
void Draw(HWND view, HDC dc, const RECT& requested, GfxImage* image, GfxContext* mapping, GfxDisplay* display,
          const GfxRect* rect) {
    const RECT inset = Inset(view);
    // Clips the request to the view area so the image never paints over the frame.
    RECT area = {inset.left > requested.left ? inset.left : requested.left,
                 inset.top > requested.top ? inset.top : requested.top,
                 inset.right < requested.right ? inset.right : requested.right,
                 inset.bottom < requested.bottom ? inset.bottom : requested.bottom};
    if (area.left <= area.right && area.top <= area.bottom) {
        if (mapping && display) {
            GfxRect shown;
            if (image && rect)
                shown = *rect;
            else
                RectSetLTRB(&shown, 0, -1, -1, 0);
            ViewRecord record;
            ViewInit(mapping, &record, &shown, 0, 0);
            CmsGamutAlarmBegin(DisplayGetCms(display));
            // Inclusive edges: an area running from 3 to 102 gives a width of 100.
            const int drawn = DisplayDrawView(display, mapping, dc, area.left, area.top, area.right - area.left + 1,
                                              area.bottom - area.top + 1, image, &record, nullptr);
            CmsGamutAlarmEnd();
            // Nothing to draw (no image, or a view the engine cannot draw by): the display's
            // background throughout.
            if (!drawn) FillArea(dc, area, RGB(display->background[2], display->background[1], display->background[0]));
            DrawCaption(view, dc, mapping, shown);
        } else {
            // With no mapping or no display, the area is plain button face.
            RECT r = {area.left, area.top, area.right + 1, area.bottom + 1};
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        }
    }
    RECT c;
    GetClientRect(view, &c);
    // The frame is drawn after the interior on every call.
    DrawFrame(dc, c.right, c.bottom);
}

void Paint(HWND view, ImageViewState* s) {
    PAINTSTRUCT ps;
    HDC paintDc = BeginPaint(view, &ps);
    const RECT inset = Inset(view);
    const RECT area = {inset.left, inset.top, inset.right + 1, inset.bottom + 1};
    RECT meet;
    // The image is redrawn only when the update region touches the view area.
    if (IntersectRect(&meet, &ps.rcPaint, &area)) {
        // The whole window, not the clipped paint context: every repaint redraws the whole view
        // area, with the caption and the marker drawn afresh over it.
        HDC dc = GetDC(view);
        if (dc) {
            Draw(view, dc, inset, s->image, s->mapping, s->display, &s->imageRect);
            // The marker is drawn over the freshly drawn image and caption. The whole area was
            // repainted, so an old marker needs no separate erasing.
            if (s->markerShown) DrawMarker(view, dc, s);
            ReleaseDC(view, dc);
        }
    } else if (paintDc) {
        // Only the frame was uncovered (and erased): draw it again.
        RECT c;
        GetClientRect(view, &c);
        DrawFrame(paintDc, c.right, c.bottom);
    }
    // EndPaint runs on every path so that the update region is validated.
    EndPaint(view, &ps);
}

// ---- the update timer ----

void StartTimer(HWND view, ImageViewState* s) {
    // timerRunning is set only when SetTimer succeeds, so WM_TIMER ignores a timer that never
    // started.
    if (SetTimer(view, kImageViewTimer, kImageViewTimerPeriod, nullptr)) s->timerRunning = 1;
}

void StopTimer(HWND view, ImageViewState* s) {
    // Clears the flag even when no timer was running.
    KillTimer(view, kImageViewTimer);
    s->timerRunning = 0;
}

// ---- reports to the parent ----

void Notify(HWND view, UINT code, const ColorSpec* colour, const GfxPoint* point) {
    HWND parent = GetParent(view);
    if (!parent) return;
    // Zeroed, so that a colour or point not supplied reaches the parent as zeros.
    ImageViewNotify n = {};
    n.header.hwndFrom = view;
    n.header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(view));
    n.header.code = code;
    if (colour) n.color = *colour;
    if (point) n.point = *point;
    // Sent synchronously: the parent may read n only during this call.
    SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(n.header.idFrom), reinterpret_cast<LPARAM>(&n));
}

void ReleaseOwnCapture(HWND view) {
    // Releases the capture only when this view holds it, leaving another window's capture
    // untouched.
    if (GetCapture() == view) ReleaseCapture();
}

// ---- pan, zoom, pick and marker ----

void Scroll(HWND view, ImageViewState* s, int dx, int dy) {
    if (s->mode != kImageViewModePan || !s->image || !s->mapping) return;
    const RECT inset = Inset(view);
    // Each axis is handled alone. The origin moves by d, PlaceOrigin settles it, and the window
    // scrolls by the change actually made. If d is 5 but only 2 is allowed, the window scrolls 2;
    // if nothing is allowed, it does not scroll.
    for (int axis = 0; axis < 2; ++axis) {
        const int d = axis == 0 ? dx : dy;
        if (d == 0) continue;
        GfxPoint old, placed;
        GcGetSourceOrigin(&old, s->mapping);
        placed = old;
        if (axis == 0)
            placed.x += d;
        else
            placed.y += d;
        PlaceOrigin(s->mapping, s->imageRect, inset, &placed);
        const int moved = axis == 0 ? placed.x - old.x : placed.y - old.y;
        if (moved == 0) continue;
        GcSetSourceOrigin(nullptr, s->mapping, &placed);
        // Scrolls and clips to the view area so the frame stays put. SW_INVALIDATE queues the
        // uncovered strip for repainting.
        ScrollWindowEx(view, axis == 0 ? moved : 0, axis == 0 ? 0 : moved, &inset, &inset, nullptr, nullptr,
                       SW_INVALIDATE);
    }
}

void ZoomAt(HWND view, ImageViewState* s, int32_t a, int32_t b, int x, int y) {
    const RECT inset = Inset(view);
    const GfxPoint c = {x, y};
    GfxPoint q, r;
    // q is the image point under the click at the old zoom.
    GcMapPoint(&q, s->mapping, &c);
    // Both axes take a/b, with y negated as in the attach functions.
    GcSetZoom(s->mapping, a, a, b, -b);
    const GfxPoint corner = {inset.left, inset.top};
    // A temporary origin at the view area's corner, used only to find where q lands at the new
    // zoom.
    GcSetSourceOrigin(nullptr, s->mapping, &corner);
    GcUnmapPoint(&r, s->mapping, &q);
    // r is where q lies with the image's corner at the view area's corner; move it by what puts q
    // on the middle of the view area.  A decision: half the view area less r, taken as it stands,
    // would land q off the middle by the frame's width on each axis (r counts from the window's
    // corner, not the view area's), so a click would not zoom about the point clicked.
    GfxPoint candidate = {inset.left + (Extent(inset.left, inset.right) / 2 - (r.x - inset.left)),
                          inset.top + (Extent(inset.top, inset.bottom) / 2 - (r.y - inset.top))};
    // The centred candidate is settled like any other origin, so near the image's edges q can end
    // up away from the middle.
    PlaceOrigin(s->mapping, s->imageRect, inset, &candidate);
    GcSetSourceOrigin(nullptr, s->mapping, &candidate);
    const RECT area = {inset.left, inset.top, inset.right + 1, inset.bottom + 1};
    // No erase is requested because Draw fills the whole view area. UpdateWindow repaints now
    // rather than when the queue gets to it.
    InvalidateRect(view, &area, FALSE);
    UpdateWindow(view);
}

void Pick(HWND view, ImageViewState* s, int x, int y, UINT code) {
    if (!s->image || !s->mapping) return;
    const GfxPoint p = {x, y};
    // Moves the mapping to the window point so that GetPixelAtCurrent reads the pixel under it.
    // The parent is told only when a pixel is read.
    GcMoveTo(s->mapping, &p);
    ColorSpec colour = {};
    if (GetPixelAtCurrent(&colour, s->mapping, s->image)) Notify(view, code, &colour, nullptr);
}

void MoveMarker(HWND view, ImageViewState* s, int x, int y) {
    // Acts only when the marker style put a marker up at attach time.
    if (!s->markerShown || !s->mapping) return;
    const RECT inset = Inset(view);
    // The right and bottom edges count as exclusive here.
    if (!(inset.left <= x && x < inset.right && inset.top <= y && y < inset.bottom)) return;
    const GfxPoint c = {x, y};
    GfxPoint q;
    GcMapPoint(&q, s->mapping, &c);
    const GfxRect& r = s->imageRect;
    // Ignores clicks outside the attached rectangle, which is tested in image space where bottom
    // is at most top.
    if (!(r.left <= q.x && q.x <= r.right && r.bottom <= q.y && q.y <= r.top)) return;
    GfxPoint old;
    GcUnmapPoint(&old, s->mapping, &s->marker);
    const int k = kMarkerSquare;
    // The old square is invalidated only when its centre is near the view area; the new one is
    // always invalidated. With k = 9 each square is 18 pixels wide.
    if (inset.left - k < old.x && old.x < inset.right + k && inset.top - k < old.y && old.y < inset.bottom + k) {
        const RECT square = {old.x - k, old.y - k, old.x + k, old.y + k};
        InvalidateRect(view, &square, FALSE);
    }
    const RECT square = {x - k, y - k, x + k, y + k};
    InvalidateRect(view, &square, FALSE);
    // Kept in image coordinates, so the marker stays on the same image point across pans and
    // zooms.
    s->marker = q;
    Notify(view, kImageViewNotifyMarker, nullptr, &q);
}

void Press(HWND view, ImageViewState* s, int x, int y) {
    s->pressed = 1;
    // Only modes from pan through marker, and only with an image, record the press point and take
    // the capture. In any other case just pressed is set.
    if (s->mode >= kImageViewModePan && s->mode <= kImageViewModeMarker && s->image) {
        s->panning = 0;
        s->pressX = x;
        s->pressY = y;
        SetCapture(view);
    }
}

void Move(HWND view, ImageViewState* s, int x, int y) {
    switch (s->mode) {
    case kImageViewModePan:
        SetCursor(s->cursors[0]);
        if (s->image && s->mapping && GetCapture() == view) {
            const int dx = x - s->pressX, dy = y - s->pressY;
            // A pan begins once either axis moves more than 3 pixels: moves of 2 or 3 stay a
            // click, and a move of 4 starts the pan.
            if (!s->panning && (abs(dx) > kPanThreshold || abs(dy) > kPanThreshold)) {
                DrawCaptionNow(view, s);  // removes it while the image moves
                s->panning = 1;
            }
            if (s->panning) {
                Scroll(view, s, dx, dy);
                // The press point follows the pointer, so each move scrolls only by what changed
                // since the last move.
                s->pressX = x;
                s->pressY = y;
            }
        }
        break;
    case kImageViewModeZoom:
        SetCursor(s->cursors[1]);
        break;
    case kImageViewModePick:
        if (!s->image) break;
        Pick(view, s, x, y, kImageViewNotifyHover);
        SetCursor(s->cursors[2]);
        break;
    case kImageViewModeMarker:
        SetCursor(s->cursors[3]);
        break;
    default:
        // 32512 is the system arrow cursor, IDC_ARROW.
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
        break;
    }
}

// What a release means for the update timer. Ignored means there was no press. NoTimer restarts it
// only if it was running before the press. Timer always restarts it.
enum ReleaseResult { kReleaseIgnored, kReleaseNoTimer, kReleaseTimer };

ReleaseResult Release(HWND view, ImageViewState* s, int x, int y, bool right, bool shift) {
    if (!s->pressed) return kReleaseIgnored;
    // Cleared before the capture goes, so that losing it here is not taken for a cancelled drag.
    s->pressed = 0;
    ReleaseResult result = kReleaseNoTimer;
    switch (s->mode) {
    case kImageViewModePassive:
        // In passive mode a right release asks the parent for a context menu at that point in
        // screen coordinates.
        if (right) {
            if (HWND parent = GetParent(view)) {
                POINT p = {x, y};
                ClientToScreen(view, &p);
                SendMessageA(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view), MAKELPARAM(p.x, p.y));
            }
        }
        break;
    case kImageViewModePan:
    case kImageViewModeZoom:
        result = kReleaseTimer;
        if (s->image && s->mapping) {
            ReleaseOwnCapture(view);
            if (s->panning) {
                s->panning = 0;
                DrawCaptionNow(view, s);  // shows it again
            } else {
                int sx = 0, sy = 0, tx = 0, ty = 0;
                GcGetZoom(s->mapping, &sx, &sy, &tx, &ty);
                int32_t a = 1, b = 1;
                // The direction flag is true only for a left release without shift. A step that
                // ImageViewZoomStep rejects leaves the timer stopped unless it was running before
                // the press.
                if (ImageViewZoomStep(sx, tx, !(right || shift), &a, &b))
                    ZoomAt(view, s, a, b, x, y);
                else
                    result = kReleaseNoTimer;
            }
        }
        break;
    case kImageViewModePick:
        ReleaseOwnCapture(view);
        Pick(view, s, x, y, kImageViewNotifyPicked);
        break;
    case kImageViewModeMarker:
        ReleaseOwnCapture(view);
        MoveMarker(view, s, x, y);
        break;
    default:
        result = kReleaseTimer;
        break;
    }
    return result;
}

// The press ends without its release (the capture was taken away, or the system cancelled the
// mode): a pan ends as a release ends it, with the caption shown again and the timer restarted so
// that the parent still hears of it; a click does nothing.
void CancelPress(HWND view, ImageViewState* s) {
    if (!s->pressed) return;
    s->pressed = 0;
    // The timer restarts if it was running before the press, and always after a pan.
    bool timer = s->timerWasRunning != 0;
    if (s->panning) {
        s->panning = 0;
        DrawCaptionNow(view, s);
        timer = true;
    }
    if (timer) StartTimer(view, s);
}

LRESULT OnCreate(HWND view) {
    // Returning -1 from WM_CREATE makes the window creation fail.
    HeapBlock* block = HeapBlockAlloc(sizeof(ImageViewState));
    if (!block) return -1;
    ImageViewState* s = static_cast<ImageViewState*>(HeapBlockLock(block));
    HINSTANCE instance = g_resource ? g_resource : ControlsResourceInstance();
    // Four cursors from consecutive resource ids, in the order Move uses them: pan, zoom, pick,
    // marker.
    for (int i = 0; i < 4; ++i)
        s->cursors[i] = static_cast<HCURSOR>(
            LoadImageA(instance, MAKEINTRESOURCEA(kIdImageViewCursorHand + i), IMAGE_CURSOR, 0, 0, 0));
    // The pan style starts the view in pan mode; otherwise it starts passive.
    s->mode = (Style(view) & kImageViewStylePan) ? kImageViewModePan : kImageViewModePassive;
    // Stored last; until then ImageViewProc finds no block and passes messages to DefWindowProcA.
    SetWindowLongPtrA(view, 0, reinterpret_cast<LONG_PTR>(block));
    return 0;
}

void OnDestroy(HWND view, ImageViewState* s) {
    KillTimer(view, kImageViewTimer);
    // The view frees only the mapping and cursors it created, not the image or the display.
    GcFree(s->mapping);
    for (HCURSOR& c : s->cursors) {
        if (c) DestroyCursor(c);
        c = nullptr;
    }
    HeapBlock* block = Block(view);
    // The extra bytes are cleared before the block is freed, so any later message finds no state.
    SetWindowLongPtrA(view, 0, 0);
    HeapBlockFree(block);
}

LRESULT CALLBACK ImageViewProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return OnCreate(view);
    HeapBlock* block = Block(view);
    // Messages that arrive before WM_CREATE stores the block, or after WM_DESTROY clears it, go to
    // DefWindowProcA.
    ImageViewState* s = block ? static_cast<ImageViewState*>(HeapBlockLock(block)) : nullptr;
    if (!s) return DefWindowProcA(view, message, wParam, lParam);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_DESTROY:
        OnDestroy(view, s);
        return 0;
    case WM_PAINT:
        Paint(view, s);
        return 0;
    case WM_TIMER:
        // Only the view's own timer, only while the flag says it is running, and only in pan or
        // zoom mode.
        if (wParam == kImageViewTimer && s->timerRunning &&
            (s->mode == kImageViewModePan || s->mode == kImageViewModeZoom)) {
            // Stopped before the parent hears, so that a parent that pumps messages while it
            // computes its preview is not told twice.
            StopTimer(view, s);
            if (HWND parent = GetParent(view))
                SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(view) & 0xFFFF, kImageViewChanged),
                             reinterpret_cast<LPARAM>(view));
        }
        return 0;
    case WM_MOUSEMOVE:
        Move(view, s, x, y);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        Press(view, s, x, y);
        // Remembers whether the timer was running so that a release which changes nothing can
        // restart it. The timer is then stopped so that no change report fires during the drag.
        s->timerWasRunning = s->timerRunning;
        StopTimer(view, s);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        const ReleaseResult r =
            Release(view, s, x, y, message == WM_RBUTTONUP, (wParam & MK_SHIFT) != 0);
        // kReleaseIgnored never restarts the timer.
        if (r == kReleaseTimer || (r == kReleaseNoTimer && s->timerWasRunning)) StartTimer(view, s);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture to another window cancels the press.
        if (reinterpret_cast<HWND>(lParam) != view) CancelPress(view, s);
        return 0;
    case WM_CANCELMODE:
        CancelPress(view, s);
        ReleaseOwnCapture(view);
        return 0;
    case WM_KEYDOWN:
        // Key presses are swallowed rather than passed to DefWindowProcA.
        return 1;
    case WM_KEYUP:
    case WM_LBUTTONDBLCLK:
        return 0;
    default:
        return DefWindowProcA(view, message, wParam, lParam);
    }
}

bool RegisterFor(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ImageViewProc;
    // One LONG_PTR of extra bytes, holding the state block's handle.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    // The system-colour index plus one, as a class background brush, gives button face.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = IMAGEVIEW_CLASS_NAME;
    return ControlClassRegister(&wc) != 0;
}

}  // namespace

// ---- registration ----

int ImageViewRegister(HINSTANCE resourceInstance) {
    int ok = 1;
    // Only the first use registers the class; later calls just count and answer 1.
    if (g_uses == 0) {
        g_resource = resourceInstance;
        HINSTANCE module = ControlsRegistrationInstance();
        ok = RegisterFor(resourceInstance) ? 1 : 0;
        // When the registration instance differs, the class is registered there too, and both
        // registrations must succeed for 1.
        if (module && module != resourceInstance) ok = RegisterFor(module) && ok;
    }
    ++g_uses;
    return ok;
}

int ImageViewUnregister(HINSTANCE resourceInstance) {
    // A call with no registration outstanding answers 0.
    if (g_uses <= 0) return 0;
    // The class stays registered until the last user unregisters.
    if (--g_uses > 0) return 1;
    HINSTANCE module = ControlsRegistrationInstance();
    bool ok = UnregisterClassA(IMAGEVIEW_CLASS_NAME, resourceInstance) != 0;
    if (module && module != resourceInstance) ok = UnregisterClassA(IMAGEVIEW_CLASS_NAME, module) != 0 && ok;
    g_resource = nullptr;
    return ok ? 1 : 0;
}

int ImageViewUseCount() {
    return g_uses;
}

const ImageViewState* ImageViewGetState(HWND view) {
    return Data(view);
}

// ---- the function interface ----

int ImageViewAttach(HWND dialog, int id, GfxImage* image, GfxDisplay* display) {
    GfxRect rect;
    // An image with no rectangle is attached with an empty one.
    if (!RectOfImage(&rect, image)) RectSetLTRB(&rect, 0, -1, -1, 0);
    return ImageViewAttachRect(dialog, id, image, display, &rect);
}

int ImageViewAttachRect(HWND dialog, int id, GfxImage* image, GfxDisplay* display, const GfxRect* rect) {
    HWND view = ViewOf(dialog, id);
    ImageViewState* s = Data(view);
    // A display and a rectangle are required; the image may be null.
    if (!s || !display || !rect) return 0;
    GfxContext* mapping = GcCreate();
    if (!mapping) return 0;
    // The old mapping is freed only once the new one exists, so a failure leaves the view as it
    // was.
    GcFree(s->mapping);
    s->image = image;
    s->mapping = mapping;
    s->display = display;
    s->imageRect = *rect;
    const RECT inset = Inset(view);
    const int32_t width = Extent(rect->left, rect->right), height = Extent(rect->bottom, rect->top);
    // 1:1 with y negated, unless the fit style computes other terms.
    int32_t terms[4] = {1, 1, 1, -1};
    if (Style(view) & kImageViewStyleFit)
        ImageViewFitTerms(Extent(inset.left, inset.right), Extent(inset.top, inset.bottom), width, height, terms);
    GcSetZoom(mapping, terms[0], terms[1], terms[2], terms[3]);
    // The target origin is the rectangle's left-top corner in image space. The source origin
    // starts at the view area's corner and is then settled.
    const GfxPoint target = {rect->left, rect->top};
    GcSetTargetOrigin(nullptr, mapping, &target);
    GfxPoint origin = {inset.left, inset.top};
    PlaceOrigin(mapping, *rect, inset, &origin);
    GcSetSourceOrigin(nullptr, mapping, &origin);
    if (Style(view) & kImageViewStyleMarker) {
        // The centre of the attached rectangle, in image space.
        s->markerShown = 1;
        // For a rectangle with left 0, right 99, bottom 0 and top 49, the width is 100, the height
        // is 50 and the marker lands at (50, 25).
        s->marker.x = rect->left + width / 2;
        s->marker.y = rect->bottom + height / 2;
    }
    return 1;
}

int ImageViewRedraw(HWND dialog, int id, GfxImage* image, int32_t keepZoom) {
    GfxRect rect;
    if (!RectOfImage(&rect, image)) RectSetLTRB(&rect, 0, -1, -1, 0);
    return ImageViewRedrawRect(dialog, id, image, keepZoom, &rect);
}

// Draws once into the window's DC with a throwaway mapping. Nothing in the state changes, so the
// next WM_PAINT shows the attached image again.
int ImageViewRedrawRect(HWND dialog, int id, GfxImage* image, int32_t keepZoom, const GfxRect* rect) {
    HWND view = ViewOf(dialog, id);
    ImageViewState* s = Data(view);
    if (!s || !rect) return 0;
    HDC dc = GetDC(view);
    if (!dc) return 0;
    GfxContext* mapping = GcCreate();
    if (!mapping) {
        ReleaseDC(view, dc);
        return 0;
    }
    int terms[4] = {1, 1, 1, -1};
    // Only keepZoom equal to 1 keeps the current zoom. Any other value resets to 1:1 with y
    // negated, even in a view that has the fit style.
    if (keepZoom == 1 && s->mapping) GcGetZoom(s->mapping, &terms[0], &terms[1], &terms[2], &terms[3]);
    GcSetZoom(mapping, terms[0], terms[1], terms[2], terms[3]);
    const GfxPoint target = {rect->left, rect->top};
    GcSetTargetOrigin(nullptr, mapping, &target);
    const RECT inset = Inset(view);
    GfxPoint origin = {inset.left, inset.top};
    PlaceOrigin(mapping, *rect, inset, &origin);
    GcSetSourceOrigin(nullptr, mapping, &origin);
    Draw(view, dc, inset, image, mapping, s->display, rect);
    ReleaseDC(view, dc);
    GcFree(mapping);
    return 1;
}

GfxImage* ImageViewGetImage(HWND dialog, int id) {
    const ImageViewState* s = Data(ViewOf(dialog, id));
    return s ? s->image : nullptr;
}

int ImageViewGetVisibleRect(HWND dialog, int id, GfxRect* out) {
    // Cleared first, so every failure leaves zeros in out.
    if (!out) return 0;
    *out = GfxRect{0, 0, 0, 0};
    HWND view = ViewOf(dialog, id);
    const ImageViewState* s = Data(view);
    if (!s || !s->image || !s->mapping) return 0;
    const RECT inset = Inset(view);
    GfxRect shown;
    // Maps the view area into image space and clips it to the attached rectangle. The
    // intersection's result is not checked, so 1 comes back even when they do not overlap.
    GcMapRect(&shown, s->mapping, inset.left, inset.top, inset.right - inset.left, inset.bottom - inset.top);
    RectIntersect(out, &shown, &s->imageRect);
    return 1;
}

int ImageViewGetVisibleArea(HWND dialog, int id, GfxRect* out) {
    if (!out) return 0;
    GfxRect visible;
    if (!ImageViewGetVisibleRect(dialog, id, &visible)) {
        *out = visible;
        return 0;
    }
    const ImageViewState* s = Data(ViewOf(dialog, id));
    int x = 0, y = 0, w = 0, h = 0;
    // Maps back to window coordinates with inclusive right and bottom: x 2 with w 100 gives right
    // 101.
    GcUnmapRect(s->mapping, &x, &y, &w, &h, &visible);
    *out = GfxRect{x, y, x + w - 1, y + h - 1};
    return 1;
}

int ImageViewIsZoomedIn(HWND dialog, int id) {
    const ImageViewState* s = Data(ViewOf(dialog, id));
    if (!s || !s->mapping) return 0;
    int sx = 0, sy = 0, tx = 0, ty = 0;
    GcGetZoom(s->mapping, &sx, &sy, &tx, &ty);
    // Magnitudes are taken in 64 bits so that INT_MIN negates without overflow.
    const auto mag = [](int v) { return v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v); };
    // For example, sx 2 with tx 1 answers 1, and equal terms on both axes answer 0.
    return mag(tx) < mag(sx) || mag(ty) < mag(sy) ? 1 : 0;
}

int ImageViewStopRepeat(HWND dialog, int id) {
    HWND view = ViewOf(dialog, id);
    ImageViewState* s = Data(view);
    if (!s) return 0;
    // Cancels a pending change report; the next pan or zoom release restarts the timer.
    StopTimer(view, s);
    return 1;
}

void ImageViewSetMode(HWND view, int32_t mode) {
    // The mode value is not checked. The cursor changes at the next mouse move.
    if (ImageViewState* s = Data(view)) s->mode = mode;
}
