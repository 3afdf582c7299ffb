/*
 * Provides a dial control in which dragging on a drawn ball turns an orientation; ArcballRegister
 * makes the window class for it. CArcball maps the pointer onto a unit sphere and builds a
 * rotation quaternion from the press point to the current point. Holding Ctrl snaps the drag and
 * limits it to fixed axes. The drag is drawn through an off-screen surface, and each stage is
 * reported to the parent as WM_COMMAND. The order is Press, then DragAndNotify for each move or
 * Ctrl change, then FinishDrag. CArcballRTN adds a shaded model, the accumulated orientation, a
 * reset button, an optional three-box numeric panel and a private get/set message. Brushes and a
 * bitmap cache are shared by all instances and counted by use. Because the parent may destroy the
 * window while handling a notification, every Notify result must be checked before members are
 * touched.
 */
#include "controls/arcball.h"

#include <windowsx.h>

#include <math.h>
#include <new>

#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "controls/loadstr.h"
#include "controls/numbox.h"
#include "platform/heap/qheap.h"
#include "platform/mfc/mfcgdi.h"

namespace {

// This is 1/√2, so the diagonal vectors built with it in the axis and region tables have unit
// length.
const double kS = 0.7071067811865;
const double kHalfPi = 1.5707963267948966;
const double kTwoPi = 6.283185307179586;
const int32_t kSnapSteps = 24;  // 7.5 degrees
const double kModelSize = 0.375;

// GetArcColor returns this colour, and DrawDrag derives the darker constraint pen from it.
const COLORREF kArcColour = 0x00FFFF;
const COLORREF kAmbientColour = 0x606060;
const COLORREF kDirectionalColour = 0xA0A0A0;
const COLORREF kEnabledMain = 0x0000FF;    // red
const COLORREF kEnabledSecond = 0xFF0000;  // blue

// Face flags of the buttons.
const uint32_t kButtonFlat = 0x10;
const uint32_t kButtonDisabled = 0x04;
const uint32_t kButtonDown = 0x02;

// ---- Resources shared by all arcball controls, counted by use

struct Shared {
    // Counts live CArcball objects: the first one builds the brushes and cache, and the last one
    // frees them.
    int users = 0;
    // These are the system colours from the last refresh; OnCtlColorStatic and ColoursForState
    // read them between refreshes.
    COLORREF face = 0, shadow = 0, highlight = 0;
    HBRUSH faceBrush = nullptr, shadowBrush = nullptr, highlightBrush = nullptr;
    GdiCache* cache = nullptr;
};
Shared g_shared;

// Each handle is nulled after deletion, so a repeated call or a later refresh never deletes the
// same brush twice.
void DeleteSharedBrushes() {
    for (HBRUSH* b : {&g_shared.faceBrush, &g_shared.shadowBrush, &g_shared.highlightBrush}) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
}

// Runs on each press and each unpressed paint, so the brushes follow system colour changes; every
// call recreates all three. A brush that fails to be created stays null, and DrawBall then skips
// that disc.
void RefreshSharedResources() {
    g_shared.face = GetSysColor(COLOR_BTNFACE);
    g_shared.shadow = GetSysColor(COLOR_BTNSHADOW);
    g_shared.highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    DeleteSharedBrushes();
    g_shared.faceBrush = CreateSolidBrush(g_shared.face);
    g_shared.shadowBrush = CreateSolidBrush(g_shared.shadow);
    g_shared.highlightBrush = CreateSolidBrush(g_shared.highlight);
}

// Post-increment: only the call that lifts the count from 0 to 1 builds anything. The cache may
// come back null and is kept null.
void AcquireShared() {
    if (g_shared.users++ > 0) return;
    RefreshSharedResources();
    g_shared.cache = GdiCacheCreate(ControlsResourceInstance());
    if (g_shared.cache) GdiCachePreload(g_shared.cache, kIdArcballBitmap);
}

void ReleaseShared() {
    // The first test stops an unmatched release from pushing the count below zero. Only the
    // release that brings it to 0 frees resources; the colour values are kept.
    if (g_shared.users <= 0 || --g_shared.users > 0) return;
    DeleteSharedBrushes();
    if (g_shared.cache) {
        GdiCacheDropBitmap(g_shared.cache, kIdArcballBitmap);
        GdiCacheDestroy(g_shared.cache);
        g_shared.cache = nullptr;
    }
}

HCURSOR ControlCursor(int id) {
    return LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(id));
}

ArcballPointerFn g_pointer = nullptr;

// KeyStep needs this because key messages carry no pointer position. A function set through
// ArcballSetPointerSource replaces GetCursorPos.
BOOL PointerPosition(POINT* p) {
    return g_pointer ? g_pointer(p) : GetCursorPos(p);
}

// ---- Drawing through a device context

class DcCanvas : public ArcCanvas {
public:
    // Adapts the ArcCanvas drawing calls to a GDI device context; objects made through it are
    // released by the caller through Delete.
    explicit DcCanvas(HDC dc) : dc_(dc) {}
    ArcGdiObject NullPen() override { return GetStockObject(NULL_PEN); }
    ArcGdiObject MakeSolidBrush(COLORREF colour) override { return CreateSolidBrush(colour); }
    // Selecting null selects nothing and returns null.
    ArcGdiObject Select(ArcGdiObject object) override {
        return object ? SelectObject(dc_, static_cast<HGDIOBJ>(object)) : nullptr;
    }
    void Delete(ArcGdiObject object) override {
        if (object) DeleteObject(static_cast<HGDIOBJ>(object));
    }
    // Points are copied into a fixed stack array. A null list, or a count outside 1 to
    // kArcMaxPoints, draws nothing.
    void Polyline(const ArcPoint* points, int32_t count) override {
        POINT p[kArcMaxPoints];
        if (Copy(points, count, p)) ::Polyline(dc_, p, count);
    }
    void Polygon(const ArcPoint* points, int32_t count) override {
        POINT p[kArcMaxPoints];
        if (Copy(points, count, p)) ::Polygon(dc_, p, count);
    }

private:
    static bool Copy(const ArcPoint* in, int32_t count, POINT* out) {
        if (!in || count < 1 || count > kArcMaxPoints) return false;
        for (int32_t i = 0; i < count; ++i) out[i] = {in[i].x, in[i].y};
        return true;
    }
    HDC dc_;
};

// v minus its part along the unit axis a, normalised and turned to the viewer's side; the
// fallback when nothing is left.
ArcVector Projected(const ArcVector& v, const ArcVector& a, const ArcVector& fallback) {
    double along = ArcVector::Dot(v, a);
    ArcVector p(v.x - along * a.x, v.y - along * a.y, v.z - along * a.z);
    // The negated comparison also sends a NaN length to the fallback.
    if (!(p.Length() > 0.0)) return fallback;
    p.Normalize();
    if (p.z < 0.0) p = ArcVector(-p.x, -p.y, -p.z);
    return p;
}

// Longitude and latitude moved to the 7.5-degree grid.
void Snap(ArcVector* v) {
    // The snapped angles are rebuilt as a unit vector, with the polar angle measured from +z.
    double lon = SnapAngle(v->Azimuth(), kSnapSteps);
    double lat = SnapAngle(v->Polar(), kSnapSteps);
    *v = ArcVector(sin(lat) * cos(lon), sin(lat) * sin(lon), cos(lat));
}

// The front half of the great circle perpendicular to the unit axis v (the whole rim for z).
void DrawConstraintCircle(ArcCanvas* canvas, const BallMap* map, const ArcVector& v) {
    // a is the length of the axis's xy part; clamping rest keeps sqrt away from small negative
    // rounding.
    double rest = 1.0 - v.z * v.z;
    double a = rest > 0.0 ? sqrt(rest) : 0.0;
    if (a > 0.0) {
        ArcVector t(-(v.z / a) * v.x, -(v.y / a) * v.z, a);
        double quarter = kHalfPi, back = -kHalfPi;
        DrawArc(canvas, map, &t, &v, &quarter);
        DrawArc(canvas, map, &t, &v, &back);
    } else {
        // The axis lies along z, so its great circle is the rim itself, drawn as one full turn
        // starting at (1,0,0).
        ArcVector start(1.0, 0.0, 0.0);
        double full = kTwoPi;
        DrawArc(canvas, map, &start, &v, &full);
    }
}

// Compares pointers only and never dereferences object, so it still answers after a parent's
// handler destroyed the window and PostNcDestroy deleted the object.
bool ObjectAlive(const CWnd* object, HWND hwnd) {
    return hwnd && CWnd::FromHandlePermanent(hwnd) == object;
}

void RedrawNow(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

POINT PointOf(LPARAM lParam) {
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Example: a 200×120 client gives 60−8 = 52; the 8-pixel margin leaves room for the offset discs
// in DrawBall. Any side under 18 pixels gives 1.
int32_t BallRadius(int32_t w, int32_t h) {
    int32_t r = (w < h ? w : h) / 2 - 8;
    return r < 1 ? 1 : r;
}

// Receives a new window's first message: it creates and attaches a CArcballRTN, then switches the
// window to CWnd::StandardWndProc, so later messages go through the message maps. If creation or
// attaching fails, the object is freed and the next message tries again.
LRESULT CALLBACK ArcballClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CArcballRTN* ball = new CArcballRTN;  // null when the heap has no room
    if (!ball || !ball->Attach(hwnd)) {
        delete ball;
        // Without its object the window is not made.
        if (message == WM_NCCREATE) return FALSE;
        if (message == WM_CREATE) return -1;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StandardWndProc));
    return CWnd::StandardWndProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Five constraint axes: z, y, x and the two diagonals of the xy plane.
const ArcVector kArcballAxis[kArcballAxes] = {
    ArcVector(0.0, 0.0, 1.0), ArcVector(0.0, 1.0, 0.0), ArcVector(1.0, 0.0, 0.0),
    ArcVector(kS, kS, 0.0),   ArcVector(-kS, kS, 0.0),
};

// Press targets for a Ctrl drag: the front centre, the four rim points on x and y, and the four
// diagonal rim points.
const ArcVector kArcballRegionStart[kArcballRegions] = {
    ArcVector(0.0, 0.0, 1.0), ArcVector(1.0, 0.0, 0.0), ArcVector(-1.0, 0.0, 0.0),
    ArcVector(0.0, 1.0, 0.0), ArcVector(0.0, -1.0, 0.0), ArcVector(-kS, kS, 0.0),
    ArcVector(kS, -kS, 0.0),  ArcVector(kS, kS, 0.0),    ArcVector(-kS, -kS, 0.0),
};

// For each region, the kArcballAxis indices a constrained drag may turn about, padded with -1; the
// first entry is the axis chosen at the press. Example: region 1, at (1,0,0), allows z and y.
const int32_t kArcballRegionAxes[kArcballRegions][5] = {
    {1, 2, 3, 4, -1}, {0, 1, -1, -1, -1}, {0, 1, -1, -1, -1}, {0, 2, -1, -1, -1}, {0, 2, -1, -1, -1},
    {0, 3, -1, -1, -1}, {0, 3, -1, -1, -1}, {0, 4, -1, -1, -1}, {0, 4, -1, -1, -1},
};

void ArcballSetPointerSource(ArcballPointerFn fn) {
    g_pointer = fn;
}

MFC_IMPLEMENT_DYNAMIC(CArcball, CWnd)
MFC_IMPLEMENT_DYNAMIC(CArcballRTN, CArcball)

// ---- CArcball

const MessageMapEntry kArcballEntries[] = {
    {WM_LBUTTONDOWN, MFC_HANDLER(CArcball, OnLButtonDown)},
    {WM_MOUSEMOVE, MFC_HANDLER(CArcball, OnMouseMove)},
    {WM_LBUTTONUP, MFC_HANDLER(CArcball, OnLButtonUp)},
    {WM_KEYDOWN, MFC_HANDLER(CArcball, OnKeyDown)},
    {WM_KEYUP, MFC_HANDLER(CArcball, OnKeyUp)},
    {WM_SIZE, MFC_HANDLER(CArcball, OnSize)},
    {WM_PAINT, MFC_HANDLER(CArcball, OnPaint)},
    {WM_ERASEBKGND, MFC_HANDLER(CArcball, OnEraseBkgnd)},
    {WM_ENABLE, MFC_HANDLER(CArcball, OnEnable)},
    {WM_SETCURSOR, MFC_HANDLER(CArcball, OnSetCursor)},
    {WM_CAPTURECHANGED, MFC_HANDLER(CArcball, OnCaptureChanged)},
    {WM_CANCELMODE, MFC_HANDLER(CArcball, OnCancelMode)},
    {0, nullptr},
};
const MessageMap CArcball::messageMap = {&CWnd::messageMap, kArcballEntries};

// The block is zero-filled, so members the constructors leave unset, such as the drag and panel
// flags, start at zero.
void* CArcball::operator new(size_t size) noexcept {
    return QHeapAlloc(size, QHEAP_ZERO);
}

void CArcball::operator delete(void* block) noexcept {
    QHeapFree(block);
}

CArcball::CArcball() {
    AcquireShared();
}

CArcball::~CArcball() {
    // A window destroyed during a drag leaves its surface and the context it holds.
    if (offscreen.Active()) delete offscreen.End();
    ReleaseShared();
}

// The window owns its object: it is deleted after the final window message, and from then on
// Notify returns false.
void CArcball::PostNcDestroy() {
    delete this;
}

COLORREF CArcball::GetArcColor() {
    return kArcColour;
}

// These hooks do nothing here; CArcballRTN overrides them to turn its model.
void CArcball::OnBeginDrag(const ArcVector*) {}
void CArcball::OnDrag(const ArcQuat*) {}
void CArcball::OnEndDrag(const ArcVector*, const ArcQuat*) {}
void CArcball::DrawContents(CDC*, const BallMap*) {}

void CArcball::RefreshShared() {
    RefreshSharedResources();
}

// Sends the control ID and code to the parent. The result says whether this object still owns its
// window, and callers return at once on false.
bool CArcball::Notify(int code) {
    HWND self = m_hWnd;
    HWND parent = GetParent(self);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(self));
    return ObjectAlive(this, self);
}

// Points outside the unit disc are pulled to the rim at z=0, and points inside are lifted onto the
// front hemisphere. Examples: (0.6, 0) gives z=0.8, and (1.2, 1.6) becomes (0.6, 0.8, 0).
ArcVector CArcball::BallPoint(POINT p) const {
    ArcVector v = ballMap.ToBall({p.x, p.y});
    double q = v.x * v.x + v.y * v.y;
    if (q > 1.0) {
        double len = sqrt(q);
        v.x /= len;
        v.y /= len;
        v.z = 0.0;
    } else {
        v.z = sqrt(1.0 - q);
    }
    return v;
}

// Without Ctrl the drag is free. With Ctrl, the press snaps to the region start with the largest
// dot product. Example: (0.9, 0, 0.436) scores 0.9 against (1,0,0) but 0.436 against (0,0,1), so
// region 1 wins and axis 0 (z) is chosen.
void CArcball::PressProper(POINT p, UINT keyFlags) {
    constrained = 0;
    vFrom = BallPoint(p);
    if (!(keyFlags & MK_CONTROL)) {
        axisIndex = 0;
        return;
    }
    regionIndex = 0;
    constrained = 1;
    double best = 0.0;
    for (int32_t i = 0; i < kArcballRegions; ++i) {
        double d = ArcVector::Dot(kArcballRegionStart[i], vFrom);
        if (d > best) {
            best = d;
            regionIndex = i;
        }
    }
    vFrom = kArcballRegionStart[regionIndex];
    axisIndex = kArcballRegionAxes[regionIndex][0];
}

// Runs when Ctrl goes down during a drag that began without it. It picks the axis whose
// perpendicular plane passes closest to vFrom and moves vFrom into that plane. Because constrained
// stays 0, this repeats on every step while Ctrl is held.
void CArcball::FreeAxisChoice() {
    double best = 0.0;
    for (int32_t a = 0; a < kArcballAxes; ++a) {
        ArcVector p = Projected(vFrom, kArcballAxis[a], vFrom);
        double d = ArcVector::Dot(p, vFrom);
        if (d > best) {
            best = d;
            axisIndex = a;
        }
    }
    vFrom = Projected(vFrom, kArcballAxis[axisIndex], vFrom);
}

// Same choice for vTo, limited to the pressed region's axes. The fallback is vFrom when vTo lies
// along an axis.
void CArcball::ConstrainedProjection() {
    double best = 0.0;
    for (int32_t a : kArcballRegionAxes[regionIndex]) {
        if (a < 0) continue;
        ArcVector p = Projected(vTo, kArcballAxis[a], vFrom);
        double d = ArcVector::Dot(p, vTo);
        if (d > best) {
            best = d;
            axisIndex = a;
        }
    }
    vTo = Projected(vTo, kArcballAxis[axisIndex], vFrom);
}

// With Ctrl, vFrom is fixed and snapped before vTo is projected onto the chosen plane and snapped;
// without Ctrl, the rotation simply runs from the press point to the pointer.
void CArcball::DragStep(POINT p, UINT keyFlags) {
    vTo = BallPoint(p);
    if (keyFlags & MK_CONTROL) {
        if (!constrained) FreeAxisChoice();
        Snap(&vFrom);
        if (constrained) ConstrainedProjection();
        Snap(&vTo);
    }
    qDrag = ArcQuat::FromArc(vFrom, vTo);
    qDrag.Clean();
}

// Paint order is face fill, then a highlight disc at offset 0, a shadow disc at 4 and a face disc
// at 2, leaving a light edge at the top left and a dark one at the bottom right. The contents
// follow, and the old pen and brush are restored.
void CArcball::DrawBall(CDC* dc) {
    HGDIOBJ oldPen = dc->SelectObject(GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = dc->SelectObject(GetStockObject(NULL_BRUSH));
    RECT client;
    GetClientRect(m_hWnd, &client);
    dc->FillRect(&client, g_shared.faceBrush);
    const int32_t w = client.right, h = client.bottom;
    const int32_t r = BallRadius(w, h);
    const int32_t x0 = w / 2 - r - 2, y0 = h / 2 - r - 2, size = 2 * r + 2;
    const struct {
        HBRUSH brush;
        int32_t offset;
    } discs[] = {{g_shared.highlightBrush, 0}, {g_shared.shadowBrush, 4}, {g_shared.faceBrush, 2}};
    for (const auto& disc : discs) {
        if (!disc.brush) continue;
        dc->SelectObject(disc.brush);
        dc->Ellipse(x0 + disc.offset, y0 + disc.offset, x0 + disc.offset + size, y0 + disc.offset + size);
    }
    DrawContents(dc, &ballMap);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

// Works only during a drag. It redraws the whole ball into the surface, draws the arcs over it,
// and copies the result to the window in one step.
void CArcball::DrawDrag() {
    if (!offscreen.Active()) return;
    HGDIOBJ oldPen = offscreen.SelectObject(GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = offscreen.SelectObject(GetStockObject(NULL_BRUSH));
    DrawBall(&offscreen);
    const COLORREF c = GetArcColor();
    CPen wide, thin;
    wide.CreatePen(PS_SOLID, 2, c);
    // Halves each channel: shifting moves each byte's low bit into the top of the next byte down,
    // and the mask clears it. Example: 0x00FFFF becomes 0x007F7F.
    thin.CreatePen(PS_SOLID, 0, (c >> 1) & 0x7F7F7F);
    DcCanvas canvas(offscreen.m_hDC);
    // The constraint circle is shown only for a drag that began with Ctrl.
    if (constrained && thin.m_hObject) {
        offscreen.SelectObject(thin.m_hObject);
        DrawConstraintCircle(&canvas, &ballMap, kArcballAxis[axisIndex]);
    }
    if (wide.m_hObject) {
        offscreen.SelectObject(wide.m_hObject);
        double half = qDrag.Angle() * 0.5;
        ArcVector axis(qDrag.x, qDrag.y, qDrag.z);
        // Normalize fails when the quaternion has no axis (no motion yet), so the current
        // constraint axis is used instead.
        if (axis.Normalize())
            DrawArc(&canvas, &ballMap, &vFrom, &axis, &half);
        else
            DrawArc(&canvas, &ballMap, &vFrom, &kArcballAxis[axisIndex], &half);
    }
    offscreen.SelectObject(oldPen);
    offscreen.SelectObject(oldBrush);
    offscreen.Copy();
}

// pressed is set first so OnPaint leaves the picture to DrawDrag. The heap CClientDC belongs to
// the surface until End hands it back in FinishDrag or the destructor.
bool CArcball::Press(POINT p, UINT keyFlags) {
    if (dragging) return true;  // a drag in progress keeps its surface
    CClientDC* dc = new (std::nothrow) CClientDC(this);
    pressed = 1;
    RefreshShared();
    bool started = false;
    if (dc && dc->m_hDC) {
        RECT client;
        GetClientRect(m_hWnd, &client);
        started = offscreen.Begin(dc, &client) != 0;
    }
    if (!started) {
        // No drag: nothing waits for a release, so painting goes on.
        delete dc;
        pressed = 0;
        return true;
    }
    // Capture sends moves and the release here even when the pointer leaves the control.
    SetCapture(m_hWnd);
    if (HCURSOR cursor = ControlCursor(kIdArcballDragCursor)) SetCursor(cursor);
    dragging = 1;
    PressProper(p, keyFlags);
    DragStep(p, keyFlags);
    OnBeginDrag(&vFrom);
    DrawDrag();
    // false means the parent destroyed the window on the begin notification.
    return Notify(kArcballNotifyDragBegin);
}

// The handle is saved first because OnEndDrag can notify, and the parent may destroy the window.
// With step false (capture lost or cancel mode) there is no final position and no cursor change.
bool CArcball::FinishDrag(bool step, POINT p, UINT keyFlags) {
    HWND self = m_hWnd;
    pressed = 0;
    if (step) DragStep(p, keyFlags);
    dragging = 0;
    OnEndDrag(&vTo, &qDrag);
    if (!ObjectAlive(this, self)) return false;
    if (offscreen.Active()) {
        DrawBall(&offscreen);
        offscreen.Copy();
        // End returns the CClientDC given at the press, which is deleted here.
        delete offscreen.End();
    }
    if (step) {
        if (HCURSOR cursor = ControlCursor(kIdArcballHandCursor)) SetCursor(cursor);
    }
    // Release only while the capture is still ours; after WM_CAPTURECHANGED it has already moved
    // on.
    if (GetCapture() == self) ReleaseCapture();
    return Notify(kArcballNotifyDragEnd);
}

bool CArcball::DragAndNotify(POINT p, UINT keyFlags) {
    DragStep(p, keyFlags);
    OnDrag(&qDrag);
    DrawDrag();
    return Notify(kArcballNotifyDragStep);
}

// Pressing or releasing Ctrl mid-drag re-runs the step at the current pointer. If the position
// cannot be read, nothing changes.
bool CArcball::KeyStep(UINT keyFlags) {
    POINT p = {0, 0};
    if (!PointerPosition(&p)) return true;
    ScreenToClient(m_hWnd, &p);
    return DragAndNotify(p, keyFlags);
}

LRESULT CArcball::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    // false means the window is gone, so Default is not called on a dead object.
    if (!Press(PointOf(lParam), static_cast<UINT>(wParam))) return 0;
    return Default();
}

LRESULT CArcball::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    if (dragging && !DragAndNotify(PointOf(lParam), static_cast<UINT>(wParam))) return 0;
    return Default();
}

LRESULT CArcball::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    // Cleared even without a drag, so painting resumes.
    pressed = 0;
    if (dragging && !FinishDrag(true, PointOf(lParam), static_cast<UINT>(wParam))) return 0;
    return Default();
}

LRESULT CArcball::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    // Bit 30 is set on auto-repeat, so only the first Ctrl press re-steps.
    const bool repeat = (lParam & 0x40000000) != 0;
    if (dragging && wParam == VK_CONTROL && !repeat && !KeyStep(MK_CONTROL)) return 0;
    return Default();
}

LRESULT CArcball::OnKeyUp(WPARAM wParam, LPARAM) {
    if (dragging && wParam == VK_CONTROL && !KeyStep(0)) return 0;
    return Default();
}

LRESULT CArcball::OnSize(WPARAM, LPARAM lParam) {
    LRESULT result = Default();
    const int32_t cx = LOWORD(lParam), cy = HIWORD(lParam);
    // Recomputed on every resize, so BallPoint and the drawing follow the client size.
    const int32_t r = BallRadius(cx, cy);
    ballMap.SetScale(r, -r);
    ballMap.SetCentre(cx / 2, cy / 2);
    return result;
}

LRESULT CArcball::OnPaint(WPARAM, LPARAM) {
    // The paint DC is always made so the update region is validated, even while a drag owns the
    // picture. End here hands back this stack DC, which is not deleted.
    CPaintDC dc(this);
    if (!pressed) {
        RefreshShared();
        RECT client;
        GetClientRect(m_hWnd, &client);
        if (offscreen.Begin(&dc, &client)) {
            DrawBall(&offscreen);
            offscreen.Copy();
            offscreen.End();
        }
    }
    return 0;
}

LRESULT CArcball::OnEraseBkgnd(WPARAM, LPARAM) {
    // Nothing is erased because OnPaint fills the whole client area itself.
    return 1;
}

LRESULT CArcball::OnEnable(WPARAM wParam, LPARAM) {
    LRESULT result = Default();
    // OnDrawItem reads this value to pick the button faces.
    enabled = wParam ? 1 : 0;
    RedrawNow(m_hWnd);
    return result;
}

LRESULT CArcball::OnSetCursor(WPARAM wParam, LPARAM) {
    // The hand cursor is shown only over the control's own client area; over a child, wParam is
    // the child and default handling applies.
    if (reinterpret_cast<HWND>(wParam) == m_hWnd) {
        if (HCURSOR cursor = ControlCursor(kIdArcballHandCursor)) {
            SetCursor(cursor);
            return TRUE;
        }
    }
    return Default();
}

LRESULT CArcball::OnCaptureChanged(WPARAM, LPARAM lParam) {
    // The capture went elsewhere: the drag ends where it last stood.  A decision beside the
    // release that ends a drag: once the capture is gone the release goes to another window (a
    // message box, another program), and the drag would stay open, holding the surface's device
    // context and taking later mouse moves for itself.
    if (dragging && reinterpret_cast<HWND>(lParam) != m_hWnd && !FinishDrag(false, POINT{0, 0}, 0)) return 0;
    return Default();
}

LRESULT CArcball::OnCancelMode(WPARAM, LPARAM) {
    // Cancel mode ends a drag without a final step, as a lost capture does.
    if (dragging && !FinishDrag(false, POINT{0, 0}, 0)) return 0;
    return Default();
}

// ---- CArcballRTN

const MessageMapEntry kArcballRTNEntries[] = {
    {WM_CREATE, MFC_HANDLER(CArcballRTN, OnCreate)},
    {WM_SIZE, MFC_HANDLER(CArcballRTN, OnSizeRTN)},
    {WM_PAINT, MFC_HANDLER(CArcballRTN, OnPaintRTN)},
    {WM_ERASEBKGND, MFC_HANDLER(CArcballRTN, OnEraseBkgndRTN)},
    {WM_LBUTTONDOWN, MFC_HANDLER(CArcballRTN, OnLButtonDownRTN)},
    {WM_SETCURSOR, MFC_HANDLER(CArcballRTN, OnSetCursorRTN)},
    {WM_ENABLE, MFC_HANDLER(CArcballRTN, OnEnableRTN)},
    {WM_CTLCOLORSTATIC, MFC_HANDLER(CArcballRTN, OnCtlColorStatic)},
    {WM_DRAWITEM, MFC_HANDLER(CArcballRTN, OnDrawItem)},
    {WM_SETFOCUS, MFC_HANDLER(CArcballRTN, OnSetFocus)},
    {WM_NEXTDLGCTL, MFC_HANDLER(CArcballRTN, OnNextDlgCtl)},
    {WM_COMMAND, MFC_HANDLER(CArcballRTN, OnCommand)},
    {kArcballMessage, MFC_HANDLER(CArcballRTN, OnOrientation)},
    {0, nullptr},
};
const MessageMap CArcballRTN::messageMap = {&CArcball::messageMap, kArcballRTNEntries};

CArcballRTN::CArcballRTN() {
    lighting.ambient.SetColour(kAmbientColour);
    lighting.directional.SetColour(kDirectionalColour);
    // 0.57735 is 1/√3, so this direction has unit length.
    lighting.directional.SetDirection(ArcVector(-0.57735, 0.57735, 0.57735));
    ResetOrientation();
}

CArcballRTN::~CArcballRTN() = default;

void CArcballRTN::OnBeginDrag(const ArcVector*) {
    // Snapshots the start, so each OnDrag turns the rest model by the whole drag instead of adding
    // up steps.
    qDown = qNow;
    restModel = model;
}

void CArcballRTN::OnDrag(const ArcQuat* drag) {
    model = restModel;
    model.Rotate(drag);
    model.Prepare(&lighting);
}

// The drag is undone and then applied once through SetOrientation, which updates qNow, the model
// and the parent together. When SetOrientation reports the window gone, ShowNumbers is skipped.
void CArcballRTN::OnEndDrag(const ArcVector*, const ArcQuat* drag) {
    const ArcQuat q = *drag;
    qNow = qDown;
    model = restModel;
    if (!SetOrientation(&q)) return;
    ShowNumbers();
}

void CArcballRTN::DrawContents(CDC* dc, const BallMap* map) {
    if (!dc || !dc->m_hDC) return;
    DcCanvas canvas(dc->m_hDC);
    model.Draw(&canvas, map);
}

bool CArcballRTN::SetOrientation(const ArcQuat* q) {
    // q is applied after the current orientation; starting from the identity, the result is q
    // itself. The model already holds qNow, so only q is applied to it.
    qNow = ArcQuat::Product(*q, qNow);
    model.Rotate(q);
    model.Prepare(&lighting);
    return Notify(kArcballNotifyChanged);
}

void CArcballRTN::ResetOrientation() {
    qNow = ArcQuat::Identity();
    // The model is rebuilt at its base size and lit again.
    model.Setup(kModelSize);
    model.Prepare(&lighting);
}

void CArcballRTN::ShowNumbers() {
    if (!panelCreated) return;
    double v[3] = {qNow.x * 100.0, qNow.y * 100.0, qNow.z * 100.0};
    for (int i = 0; i < 3; ++i) {
        // q and −q are the same rotation, so the parts are shown for w ≥ 0. Example: x = −0.004
        // gives −0.4, which rounds to −0 and is shown as 0.
        if (qNow.w < 0.0) v[i] = -v[i];
        // Halves away from zero; a zero shows without a sign.
        v[i] = (v[i] > 0.0 ? trunc(v[i] + 0.5) : trunc(v[i] - 0.5)) + 0.0;
        shownValues[i] = v[i];
        if (valueBoxes[i]) valueBoxes[i]->SetValue(v[i], -1);
    }
}

// When disabled, the model uses the system highlight and shadow colours from the last refresh.
void CArcballRTN::ColoursForState(bool on) {
    if (on)
        model.SetColours(kEnabledMain, kEnabledSecond);
    else
        model.SetColours(g_shared.highlight, g_shared.shadow);
    model.Prepare(&lighting);
}

// Boxes are sized in dialog units: 25 wide and 11 high. Labels and title start at 1×1 and hidden;
// Layout places them and TogglePanel shows them. Any failure removes the whole panel.
bool CArcballRTN::MakePanel() {
    const LONG base = GetDialogBaseUnits();
    const int bx = LOWORD(base), by = HIWORD(base);
    const RECT one = {0, 0, 1, 1};
    for (int i = 0; i < 3; ++i)
        valueLabels[i].Create(LoadText(static_cast<uint32_t>(kIdsArcballFirstLabel + i)), WS_CHILD, one, this, 0xFFFF);
    panelTitle.Create(LoadText(kIdsArcballTitle), WS_CHILD, one, this, 0xFFFF);
    for (int i = 0; i < 3; ++i) {
        const int id = kArcballFirstBoxId + i;
        HWND box = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_TABSTOP, 0, 0, 25 * bx / 4, 11 * by / 8,
                                   m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ControlsResourceInstance(), nullptr);
        valueBoxes[i] = box ? WNumbox::FromDialogItem(m_hWnd, id) : nullptr;
        if (!valueBoxes[i]) {
            if (box) DestroyWindow(box);
            DropPanel();
            return false;
        }
    }
    for (WNumbox* box : valueBoxes) {
        if (!box->Init(0x0200, -1, -1, -1, nullptr)) {
            DropPanel();
            return false;
        }
        // Each box holds one quaternion part as a percentage, from −100 to 100.
        box->Setup(-100.0, 100.0, 0.0, nullptr, 0, 0.0, 1.0, kUnitPlainInteger);
    }
    SetDialogFont(m_hWnd);
    panelCreated = 1;
    ShowNumbers();
    return true;
}

void CArcballRTN::DropPanel() {
    for (WNumbox*& box : valueBoxes) {
        if (box && box->m_hWnd) DestroyWindow(box->m_hWnd);  // the box deletes itself
        box = nullptr;
    }
    if (panelTitle.m_hWnd) DestroyWindow(panelTitle.m_hWnd);
    for (CStatic& label : valueLabels)
        if (label.m_hWnd) DestroyWindow(label.m_hWnd);
    panelCreated = 0;
}

// The reset button and the panel take turns being visible, while the panel button stays.
void CArcballRTN::TogglePanel() {
    const bool show = !panelShown;
    if (resetButton.m_hWnd) ShowWindow(resetButton.m_hWnd, show ? SW_HIDE : SW_SHOW);
    if (panelCreated) {
        const int how = show ? SW_SHOW : SW_HIDE;
        if (panelTitle.m_hWnd) ShowWindow(panelTitle.m_hWnd, how);
        for (WNumbox* box : valueBoxes)
            if (box && box->m_hWnd) ShowWindow(box->m_hWnd, how);
        for (CStatic& label : valueLabels)
            if (label.m_hWnd) ShowWindow(label.m_hWnd, how);
    }
    panelShown = show ? 1 : 0;
    RedrawNow(m_hWnd);
}

// Entries are percentages of x, y and z, and w is derived as √(1−s) ≥ 0. Example: 60, 0, 0 gives x
// = 0.6 and w = 0.8. When s > 1, no unit quaternion exists, so the last shown values are put back.
void CArcballRTN::NumericEntry() {
    if (!panelCreated) return;
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = valueBoxes[i] ? valueBoxes[i]->GetValue(-1) : 0.0;
    const double x = v[0] * 0.01, y = v[1] * 0.01, z = v[2] * 0.01;
    const double s = x * x + y * y + z * z;
    if (s > 1.0) {
        for (int i = 0; i < 3; ++i)
            if (valueBoxes[i]) valueBoxes[i]->SetValue(shownValues[i], -1);
        return;
    }
    // Resetting first makes SetOrientation's product equal to q itself.
    ResetOrientation();
    for (int i = 0; i < 3; ++i) shownValues[i] = v[i];
    const ArcQuat q = {x, y, z, sqrt(1.0 - s)};
    SetOrientation(&q);
}

void CArcballRTN::Layout(int cx, int cy) {
    int32_t units[2] = {0, 0};
    DialogFontUnits(units);
    const int U = units[0], V = units[1];
    // Buttons are 12 by 11 dialog units, set a small margin in from the bottom corners: reset at
    // the left, the panel button at the right.
    const int bw = U * 12 / 4, bh = V * 11 / 8, dx = U * 2 / 4, dy = -(V * 2 / 8);
    if (resetButton.m_hWnd) MoveWindow(resetButton.m_hWnd, dx, cy - bh + dy, bw, bh, TRUE);
    if (!panelCreated) return;
    if (panelButton.m_hWnd) MoveWindow(panelButton.m_hWnd, cx - bw - dx, cy - bh + dy, bw, bh, TRUE);
    const LONG base = GetDialogBaseUnits();
    const int bx = static_cast<int16_t>(LOWORD(base)), by = static_cast<int16_t>(HIWORD(base));
    RECT boxRect = {0, 0, 0, 0}, own = {0, 0, 0, 0};
    if (valueBoxes[0] && valueBoxes[0]->m_hWnd) GetWindowRect(valueBoxes[0]->m_hWnd, &boxRect);
    GetWindowRect(m_hWnd, &own);
    const int boxW = boxRect.right - boxRect.left, boxH = boxRect.bottom - boxRect.top;
    const int ww = own.right - own.left;
    if (panelTitle.m_hWnd) MoveWindow(panelTitle.m_hWnd, 6 * bx / 4, 0, ww, 9 * by / 8, TRUE);
    for (int i = 0; i < 3; ++i) {
        if (valueLabels[i].m_hWnd)
            MoveWindow(valueLabels[i].m_hWnd, 6 * bx / 4, (13 + 21 * i) * by / 8, 10 * bx / 4, 9 * by / 8, TRUE);
    }
    // Labels sit at 13, 34 and 55 eighths and boxes at 11, 32 and 53 eighths, 21 apart; the boxes
    // keep the size they were created with.
    const int boxY[3] = {11 * by / 8, 32 * by / 8, 53 * by / 8};
    for (int i = 0; i < 3; ++i) {
        if (valueBoxes[i] && valueBoxes[i]->m_hWnd)
            MoveWindow(valueBoxes[i]->m_hWnd, 17 * bx / 4, boxY[i], boxW, boxH, TRUE);
    }
}

LRESULT CArcballRTN::OnCreate(WPARAM, LPARAM) {
    // The panel button exists only when the window has the panel style and MakePanel succeeded;
    // both buttons are owner-drawn through OnDrawItem.
    if (Default() == -1) return -1;
    const RECT one = {0, 0, 1, 1};
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    resetButton.Create("", style, one, this, kArcballResetButtonId);
    if ((GetWindowLongA(m_hWnd, GWL_STYLE) & kArcballPanelStyle) && MakePanel())
        panelButton.Create("", style, one, this, kArcballPanelButtonId);
    return 0;
}

LRESULT CArcballRTN::OnSizeRTN(WPARAM wParam, LPARAM lParam) {
    LRESULT result = CArcball::OnSize(wParam, lParam);
    Layout(LOWORD(lParam), HIWORD(lParam));
    return result;
}

LRESULT CArcballRTN::OnPaintRTN(WPARAM wParam, LPARAM lParam) {
    // While the panel shows, only the face colour is painted and the ball is not drawn. The paint
    // DC closes before the panel button is invalidated.
    if (panelShown) {
        RefreshShared();
        {
            CPaintDC dc(this);
            RECT client;
            GetClientRect(m_hWnd, &client);
            dc.FillRect(&client, g_shared.faceBrush);
        }
        if (panelButton.m_hWnd) InvalidateRect(panelButton.m_hWnd, nullptr, TRUE);
        return 0;
    }
    CArcball::OnPaint(wParam, lParam);
    // The buttons draw again over the copied picture.
    if (resetButton.m_hWnd) InvalidateRect(resetButton.m_hWnd, nullptr, TRUE);
    if (panelCreated && panelButton.m_hWnd) InvalidateRect(panelButton.m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT CArcballRTN::OnEraseBkgndRTN(WPARAM, LPARAM) {
    return panelShown ? Default() : 1;
}

LRESULT CArcballRTN::OnLButtonDownRTN(WPARAM wParam, LPARAM lParam) {
    // While the panel shows, clicks go to default handling, so no drag can start.
    return panelShown ? Default() : CArcball::OnLButtonDown(wParam, lParam);
}

LRESULT CArcballRTN::OnSetCursorRTN(WPARAM wParam, LPARAM lParam) {
    return panelShown ? Default() : CArcball::OnSetCursor(wParam, lParam);
}

LRESULT CArcballRTN::OnEnableRTN(WPARAM wParam, LPARAM lParam) {
    const BOOL on = wParam ? TRUE : FALSE;
    // Colours are set before the base handler because it redraws at once.
    ColoursForState(on != FALSE);
    LRESULT result = CArcball::OnEnable(wParam, lParam);
    if (resetButton.m_hWnd) EnableWindow(resetButton.m_hWnd, on);
    if (panelCreated) {
        if (panelButton.m_hWnd) EnableWindow(panelButton.m_hWnd, on);
        if (panelTitle.m_hWnd) EnableWindow(panelTitle.m_hWnd, on);
        for (CStatic& label : valueLabels)
            if (label.m_hWnd) EnableWindow(label.m_hWnd, on);
        for (WNumbox* box : valueBoxes)
            if (box && box->m_hWnd) EnableWindow(box->m_hWnd, on);
    }
    return result;
}

LRESULT CArcballRTN::OnCtlColorStatic(WPARAM wParam, LPARAM) {
    // The panel's static labels draw on the face colour.
    SetBkColor(reinterpret_cast<HDC>(wParam), g_shared.face);
    return reinterpret_cast<LRESULT>(g_shared.faceBrush);
}

LRESULT CArcballRTN::OnDrawItem(WPARAM, LPARAM lParam) {
    const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (!item || (item->CtlID != kArcballPanelButtonId && item->CtlID != kArcballResetButtonId)) return Default();
    uint32_t flags = enabled ? kButtonFlat : kButtonFlat | kButtonDisabled;
    if (item->itemState & ODS_SELECTED) flags |= kButtonDown;
    // The bitmap holds 12×12 cells: the reset face at x=0 and the panel face at x=12.
    const int sourceX = item->CtlID == kArcballPanelButtonId ? 12 : 0;
    DrawBitmapButton(g_shared.cache, item->hDC, &item->rcItem, kIdArcballBitmap, sourceX, 0, 12, 12, flags);
    return TRUE;
}

HWND CArcballRTN::TabNeighbour(HWND from, bool previous) const {
    return from ? GetNextDlgTabItem(m_hWnd, from, previous ? TRUE : FALSE) : nullptr;
}

LRESULT CArcballRTN::OnSetFocus(WPARAM, LPARAM) {
    LRESULT result = Default();
    HWND first = GetWindow(m_hWnd, GW_CHILD);
    HWND last = TabNeighbour(first, true);
    // Focus entering the control passes to a child. With Shift held (a back-tab) it goes to the
    // last tab item; otherwise it goes to the one after last, wrapping to the first.
    HWND target = (ControlsKeyState(VK_SHIFT) & 0x8000) ? last : TabNeighbour(last, false);
    if (target && IsChild(m_hWnd, target)) SetFocus(target);
    return result;
}

LRESULT CArcballRTN::OnNextDlgCtl(WPARAM wParam, LPARAM lParam) {
    // A nonzero lParam means wParam is the window to focus; otherwise a nonzero wParam means
    // moving backward.
    if (lParam) {
        SetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    }
    HWND focus = GetFocus();
    if (focus && IsChild(m_hWnd, focus)) {
        HWND f = focus;
        while (GetParent(f) != m_hWnd) f = GetParent(f);
        HWND last = TabNeighbour(GetWindow(m_hWnd, GW_CHILD), true);
        HWND next = TabNeighbour(f, wParam != 0);
        // Moving past either end hands the move to the parent dialog, so the tab order continues
        // outside the control.
        const bool passOn = wParam ? next == last : f == last;
        if (!passOn && next) {
            SetFocus(next);
            return 0;
        }
    }
    HWND parent = GetParent(m_hWnd);
    return parent ? SendMessageA(parent, WM_NEXTDLGCTL, wParam, lParam) : 0;
}

LRESULT CArcballRTN::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kArcballPanelButtonId && code == BN_CLICKED) {
        TogglePanel();
    } else if (id == kArcballResetButtonId && code == BN_CLICKED) {
        ResetOrientation();
        ShowNumbers();
        // The handle is saved because the parent may destroy the window during Notify.
        HWND self = m_hWnd;
        if (!Notify(kArcballNotifyChanged)) return 0;
        RedrawNow(self);
    } else if (id >= kArcballFirstBoxId && id < kArcballFirstBoxId + 3 &&
               (code == kNbxNotifyTaken || code == kNbxNotifyStep || code == kNbxNotifyChar)) {
        NumericEntry();
    }
    return 0;
}

LRESULT CArcballRTN::OnOrientation(WPARAM wParam, LPARAM lParam) {
    // lParam points to four doubles: x, y, z, w. Set replaces the orientation and Get copies it
    // out; unknown commands and null pointers return 0.
    switch (wParam) {
    case kArcballReset:
        ResetOrientation();
        ShowNumbers();
        return 1;
    case kArcballSet: {
        const double* in = reinterpret_cast<const double*>(lParam);
        if (!in) return 0;
        const ArcQuat q = {in[0], in[1], in[2], in[3]};
        ResetOrientation();
        if (SetOrientation(&q)) ShowNumbers();
        return 1;
    }
    case kArcballGet: {
        double* out = reinterpret_cast<double*>(lParam);
        if (!out) return 0;
        out[0] = qNow.x;
        out[1] = qNow.y;
        out[2] = qNow.z;
        out[3] = qNow.w;
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Registration and lookup

int ArcballRegister() {
    HINSTANCE instance = ControlsResourceInstance();
    WNDCLASSA existing;
    // If the class already exists, this returns 1 only when it was registered with this procedure,
    // and 0 when the name belongs to another procedure.
    if (GetClassInfoA(instance, ARCBALL_CLASS_NAME, &existing)) return existing.lpfnWndProc == &ArcballClassProc ? 1 : 0;
    WNDCLASSA wc = {};
    wc.style = CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &ArcballClassProc;
    wc.hInstance = instance;
    wc.lpszClassName = ARCBALL_CLASS_NAME;
    return RegisterClassA(&wc);
}

int ArcballUnregister() {
    return UnregisterClassA(ARCBALL_CLASS_NAME, ControlsResourceInstance());
}

CArcballRTN* ArcballFromDialogItem(HWND dialog, int id) {
    HWND item = dialog ? GetDlgItem(dialog, id) : nullptr;
    if (!item) return nullptr;
    // Checks the procedure first, so only windows already handed to an attached object are looked
    // up in the permanent map.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(item, GWLP_WNDPROC)) != &CWnd::StandardWndProc) return nullptr;
    CWnd* wnd = CWnd::FromHandlePermanent(item);
    return wnd && wnd->IsKindOf(MFC_RUNTIME_CLASS(CArcballRTN)) ? static_cast<CArcballRTN*>(wnd) : nullptr;
}
