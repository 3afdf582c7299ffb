/*
 * Implements the platform utilities as thin wrappers over Win32 calls, with four replaceable
 * function pointers standing in for key state, button swapping, cursor position and the colour
 * dialog. Event queries peek at this thread's message queue without removing anything; only
 * FlushUserEvents removes messages. Colours pass through one 256-entry gamma table shared by all
 * callers, built on first use with exponent 0.8 unless InitGammaTable has built it already.
 * CRegion owns one HRGN; the combining operations record the GDI result and replace this object's
 * region with an empty one when that result is ERROR.
 */
#include "CPDUtils.h"

#include "CTimer.h"

#include <cmath>
#include <cstdlib>

namespace {

CPDUtils::KeyStateProcPtr gKeyState = nullptr;
CPDUtils::ButtonsSwappedProcPtr gSwapped = nullptr;
CPDUtils::CursorPosProcPtr gCursorPos = nullptr;
CPDUtils::ChooseColorProcPtr gChooseColor = nullptr;

SHORT KeyState(int vk) { return gKeyState ? gKeyState(vk) : GetAsyncKeyState(vk); }
int Swapped() { return gSwapped ? gSwapped() : GetSystemMetrics(SM_SWAPBUTTON); }
// The point is zeroed first, so a failed lookup reports 0, 0.
void CursorPos(POINT& p) {
    p.x = p.y = 0;
    if (gCursorPos)
        gCursorPos(&p);
    else
        GetCursorPos(&p);
}

bool Waiting(UINT first, UINT last, MSG* msg = nullptr) {
    MSG m;
    // PM_NOREMOVE leaves the message queued; when msg is given it receives a copy of the first
    // match.
    return PeekMessageA(msg ? msg : &m, nullptr, first, last, PM_NOREMOVE | PM_NOYIELD) != 0;
}

unsigned char gGamma[256];
unsigned char gGammaBuilt = 0;

// Each entry is 255 * (i / 255) ^ g, clamped to 0..255 and truncated. With g = 0.8, entry 128
// comes out about 146, so mid tones get brighter.
void BuildGamma(float g) {
    const float step = 1.0f / 255.0f;
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) * step;
        const double p = std::pow(static_cast<double>(x), static_cast<double>(g));
        float v = static_cast<float>(255.0 * p);
        if (v > 255.0f) v = 255.0f;
        // Written as a negated comparison so that a NaN result also becomes 0.
        if (!(v > 0.0f)) v = 0.0f;
        gGamma[i] = static_cast<unsigned char>(v);
    }
    gGammaBuilt = 1;
}

void EnsureGamma() {
    if (!gGammaBuilt) BuildGamma(0.8f);
}

}  // namespace

void CPDUtils::SetKeyStateProc(KeyStateProcPtr proc) { gKeyState = proc; }
void CPDUtils::SetButtonsSwappedProc(ButtonsSwappedProcPtr proc) { gSwapped = proc; }
void CPDUtils::SetCursorPosProc(CursorPosProcPtr proc) { gCursorPos = proc; }
void CPDUtils::SetChooseColorProc(ChooseColorProcPtr proc) { gChooseColor = proc; }

unsigned char CPDUtils::IsCurrentPort(void*) { return 1; }
unsigned char CPDUtils::CheckPort(void*) { return 1; }
long CPDUtils::GetMenuFlash() { return 2; }

// The physical left button is the primary one unless the system reports the buttons swapped, in
// which case the right button is tested. The high bit of the key state means the button is down
// now.
unsigned char CPDUtils::IsButtonDown() { return (KeyState(Swapped() ? VK_RBUTTON : VK_LBUTTON) & 0x8000) ? 1 : 0; }

unsigned long CPDUtils::GetDblClickTicks() {
    // Converts milliseconds to sixtieths of a second: 500 ms gives 500 * 3 / 50 = 30.
    return static_cast<unsigned long>(GetDoubleClickTime()) * 3UL / 50UL;
}

unsigned char CPDUtils::IsKeyPressed(EKeyConstants key) { return (KeyState(key) & 0x8000) ? 1 : 0; }
unsigned char CPDUtils::ShiftDown() { return IsKeyPressed(kShiftKey); }
unsigned char CPDUtils::ControlDown() { return IsKeyPressed(kControlKey); }
unsigned char CPDUtils::OptionDown() { return IsKeyPressed(kOptionKey); }
// Tests the control key, the same key as ControlDown.
unsigned char CPDUtils::CommandDown() { return IsKeyPressed(kControlKey); }

long CPDUtils::HCenter(const CiRect& r) { return vx::WAdd(r.left, r.right) >> 1; }
long CPDUtils::VCenter(const CiRect& r) { return vx::WAdd(r.top, r.bottom) >> 1; }

void CPDUtils::ToLocal(C2iVector& p, void* window) {
    POINT q = p;
    ScreenToClient(static_cast<HWND>(window), &q);
    p = C2iVector(q);
}

void CPDUtils::ToLocal(CiRect& r, void* window) {
    // Both corners are converted separately, so the rectangle keeps its size and is only shifted.
    POINT a = {r.left, r.top}, b = {r.right, r.bottom};
    ScreenToClient(static_cast<HWND>(window), &a);
    ScreenToClient(static_cast<HWND>(window), &b);
    r = CiRect(a.y, a.x, b.y, b.x);
}

void CPDUtils::ToGlobal(C2iVector& p, void* window) {
    POINT q = p;
    ClientToScreen(static_cast<HWND>(window), &q);
    p = C2iVector(q);
}

void CPDUtils::ToGlobal(CiRect& r, void* window) {
    POINT a = {r.left, r.top}, b = {r.right, r.bottom};
    ClientToScreen(static_cast<HWND>(window), &a);
    ClientToScreen(static_cast<HWND>(window), &b);
    r = CiRect(a.y, a.x, b.y, b.x);
}

void CPDUtils::AlignRectToRect(CiRect& r, const CiRect& ref, EAlignStyle style) {
    const unsigned long s = style;
    long a, b;
    // One horizontal offset is chosen, the first set bit in this order winning; with no bit, left
    // edges are matched. Example: r spanning 0..10 and ref spanning 100..200 gives 190..200 with
    // kAlignRight and 200..210 with kAlignRightOf.
    if (s & 0x0002) a = ref.right - r.right;
    else if (s & 0x0004) a = HCenter(ref) - HCenter(r);
    else if (s & 0x0100) a = ref.right - r.left;
    else if (s & 0x0200) a = HCenter(ref) - r.left;
    else if (s & 0x0400) a = ref.left - r.right;
    else if (s & 0x0800) a = HCenter(ref) - r.right;
    else a = ref.left - r.left;
    // The vertical offset is chosen the same way from its own bits, matching top edges when none
    // is set.
    if (s & 0x0040) b = ref.bottom - r.bottom;
    else if (s & 0x0020) b = VCenter(ref) - VCenter(r);
    else if (s & 0x1000) b = ref.bottom - r.top;
    else if (s & 0x2000) b = VCenter(ref) - r.top;
    else if (s & 0x4000) b = ref.top - r.bottom;
    else if (s & 0x8000) b = VCenter(ref) - r.bottom;
    else b = ref.top - r.top;
    // Every edge moves by the same offset, so r keeps its width and height.
    r.left += a;
    r.right += a;
    r.top += b;
    r.bottom += b;
}

void CPDUtils::MapRect(const C2iVector& size, CiRect& r) {
    const long w = r.right - r.left, h = r.bottom - r.top;
    long fx, fy;
    // A size that fits is kept as it is; otherwise it is scaled to fill the width or the height,
    // whichever limits it. Example: size 200 by 100 in a 100 by 100 rect gives 100 by 50, centred
    // with top moved down by 25.
    if (size.x <= w && size.y <= h) {
        fx = size.x;
        fy = size.y;
    } else if (vx::WMul(w, size.y) <= vx::WMul(h, size.x)) {
        fx = w;
        // A zero-width size has no proportions to keep: it fits with no height.
        fy = size.x != 0 ? static_cast<long>(w * (static_cast<double>(size.y) / size.x)) : 0;
    } else {
        fx = size.y != 0 ? static_cast<long>(h * (static_cast<double>(size.x) / size.y)) : 0;
        fy = h;
    }
    r.left += (w - fx) >> 1;
    r.right = r.left + fx;
    r.top += (h - fy) >> 1;
    r.bottom = r.top + fy;
}

unsigned char CPDUtils::KeyPressEventAvail() { return Waiting(WM_KEYFIRST, WM_KEYLAST) ? 1 : 0; }

unsigned char CPDUtils::MouseClickEventAvail(C2iVector* where) {
    MSG m;
    // Left-button presses are checked before right ones; the reported point is the message's
    // screen position.
    if (!Waiting(WM_LBUTTONDOWN, WM_LBUTTONDOWN, &m) && !Waiting(WM_RBUTTONDOWN, WM_RBUTTONDOWN, &m)) return 0;
    if (where) where->Set(m.pt.x, m.pt.y);
    return 1;
}

unsigned char CPDUtils::UserEventAvail() {
    if (Waiting(WM_LBUTTONDOWN, WM_LBUTTONDOWN) || Waiting(WM_RBUTTONDOWN, WM_RBUTTONDOWN)) return 1;
    MSG m;
    if (!Waiting(WM_KEYDOWN, WM_KEYDOWN, &m)) return 0;
    // Only the first queued key-down is examined, and a press of Shift or Control alone does not
    // count as user input.
    return m.wParam != VK_SHIFT && m.wParam != VK_CONTROL ? 1 : 0;
}

void CPDUtils::FlushUserEvents() {
    MSG m;
    // Removes every queued mouse message and then every keyboard message of this thread, for all
    // of its windows.
    while (PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {}
    while (PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {}
}

void CPDUtils::GetGlobalMouse(C2iVector& p) {
    POINT q;
    CursorPos(q);
    p = C2iVector(q);
}

void CPDUtils::GetLocalMouse(void* window, C2iVector& p) {
    GetGlobalMouse(p);
    ToLocal(p, window);
}

void CPDUtils::SetGlobalMouse(long x, long y, long) { SetCursorPos(x, y); }

void CPDUtils::SetLocalMouse(void* window, long x, long y) {
    C2iVector p(x, y);
    ToGlobal(p, window);
    SetCursorPos(p.x, p.y);
}

long CPDUtils::MouseHysteresis(long distance, unsigned long ticks, const C2iVector* start) {
    CTimer timer;
    timer.RememberTicks();
    C2iVector from;
    if (start)
        from = *start;
    else
        GetGlobalMouse(from);
    // Polls without sleeping while the button stays down. Returns 4 once the mouse has moved more
    // than distance on either axis, 2 once more than ticks have passed, and 1 if the button is
    // released first. Movement is checked before time.
    while (IsButtonDown()) {
        C2iVector now;
        GetGlobalMouse(now);
        if (std::labs(now.x - from.x) > distance || std::labs(now.y - from.y) > distance) return 4;
        if (timer.DeltaTicks() > ticks) return 2;
    }
    return 1;
}

float CPDUtils::PtToAngle(const CiRect& r, const C2iVector& p) {
    const C2iVector c = r.Center();
    const double dy = static_cast<double>(c.y - p.y), dx = static_cast<double>(c.x - p.x);
    // The angle, in degrees from -180 to 180, of the line from p to the centre of r. A point
    // directly left of the centre gives 0.
    return static_cast<float>(std::atan2(dy, dx) * 57.29577951308);
}

void CPDUtils::SetCursorState(ECursorState state) {
    switch (state) {
    case kCursorShow:
        // ShowCursor returns the new display count. Showing repeats until the count is above 0;
        // hiding repeats until it is -2 or lower.
        while (ShowCursor(TRUE) <= 0) {}
        break;
    case kCursorHide:
        while (ShowCursor(FALSE) > -2) {}
        break;
    case kCursorForceArrow:
        // Raises the count until the cursor is shown, giving up after a fixed number of tries, and
        // then sets the arrow cursor either way.
        for (long n = 0; n < 100002; ++n)
            if (ShowCursor(TRUE) >= 0) break;
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        break;
    default:
        break;
    }
}

void CPDUtils::SetCursor(long id) {
    HCURSOR c = LoadCursor(nullptr, MAKEINTRESOURCE(id));
    // An id with no system cursor leaves the current cursor unchanged.
    if (c) ::SetCursor(c);
}

void CPDUtils::GetScreenSize(C2iVector& p) { p.Set(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)); }

void* CPDUtils::GlobalFindWindow(long x, long y) {
    POINT p = {x, y};
    return WindowFromPoint(p);
}

long CPDUtils::BitDepth(void* port) { return GetDeviceCaps(static_cast<HDC>(port), BITSPIXEL); }

unsigned char CPDUtils::SysPickColor(RGBColor& colour, void* owner, const C2iVector*) {
    COLORREF custom[16];
    // Custom colours start white and are discarded when the dialog closes.
    for (COLORREF& c : custom) c = RGB(255, 255, 255);
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner ? static_cast<HWND>(owner) : GetForegroundWindow();
    // The dialog starts on the colour's high bytes without gamma. On cancel the colour is left
    // unchanged and 0 is returned.
    cc.rgbResult = ToWinColor(colour);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    const BOOL chosen = gChooseColor ? gChooseColor(&cc) : ChooseColorA(&cc);
    if (chosen) ToRGBColor(cc.rgbResult, colour);
    return chosen ? 1 : 0;
}

// --- colours ----------------------------------------------------------------------------------

unsigned long CPDUtils::GammaAdjust(unsigned long w) {
    EnsureGamma();
    // Each of the low three bytes goes through the table separately; any fourth byte is dropped.
    return gGamma[w & 0xFF] | (static_cast<unsigned long>(gGamma[(w >> 8) & 0xFF]) << 8) |
           (static_cast<unsigned long>(gGamma[(w >> 16) & 0xFF]) << 16);
}

unsigned char CPDUtils::GammaLookup(unsigned char v) { return gGamma[v]; }
void CPDUtils::InitGammaTable(float g) { BuildGamma(g); }

void CPDUtils::SetColor(RGBColor& c, unsigned short r, unsigned short g, unsigned short b) {
    // Eight-bit channels are widened by shifting: 255 becomes 0xFF00, and the low byte is always
    // 0.
    c.red = static_cast<unsigned short>(r << 8);
    c.green = static_cast<unsigned short>(g << 8);
    c.blue = static_cast<unsigned short>(b << 8);
}

void CPDUtils::SetColor(RGBColor& c, unsigned short grey) { SetColor(c, grey, grey, grey); }

// Channels are stored as given; only their high bytes survive ToWinColor, so values below 256
// reach the device as 0.
void CPDUtils::SetColorDirect(RGBColor& c, unsigned short r, unsigned short g, unsigned short b) {
    c.red = r;
    c.green = g;
    c.blue = b;
}

unsigned long CPDUtils::ToWinColor(const RGBColor& c) {
    return static_cast<unsigned long>(c.red >> 8) | (static_cast<unsigned long>(c.green >> 8) << 8) |
           (static_cast<unsigned long>(c.blue >> 8) << 16);
}

void CPDUtils::ToRGBColor(unsigned long w, RGBColor& c) {
    c.red = static_cast<unsigned short>((w & 0xFF) << 8);
    c.green = static_cast<unsigned short>(((w >> 8) & 0xFF) << 8);
    c.blue = static_cast<unsigned short>(((w >> 16) & 0xFF) << 8);
}

unsigned long CPDUtils::GammaColor(const RGBColor& c) { return GammaAdjust(ToWinColor(c)); }

// --- regions ----------------------------------------------------------------------------------

CRegion::CRegion() : valid(0), lastResult(0), region(CreateRectRgn(0, 0, 0, 0)) { valid = region ? 1 : 0; }

// If the source or its handle is missing, or the copy fails, the new object is left invalid with a
// null handle.
CRegion::CRegion(const CRegion* other) : valid(0), lastResult(0), region(CreateRectRgn(0, 0, 0, 0)) {
    if (!region) return;
    if (!other || !other->region || CombineRgn(region, other->region, nullptr, RGN_COPY) == ERROR) {
        DeleteObject(region);
        region = nullptr;
        return;
    }
    valid = 1;
}

// A copy owns a region of its own, so each object deletes only its own handle.
CRegion::CRegion(const CRegion& other) : CRegion(&other) { lastResult = other.lastResult; }

CRegion& CRegion::operator=(const CRegion& other) {
    if (this != &other) {
        // An invalid target first gets a fresh empty region so that Copy has a handle to write
        // into.
        if (!valid) {
            region = CreateRectRgn(0, 0, 0, 0);
            valid = region ? 1 : 0;
        }
        if (valid) Copy(&other);
        lastResult = other.lastResult;
    }
    return *this;
}

CRegion::~CRegion() {
    // Only a valid object deletes its handle, so an object left invalid by a failed construction
    // deletes nothing.
    if (valid && region) DeleteObject(region);
}

unsigned char CRegion::IsValid() const { return valid; }
HRGN CRegion::Handle() const { return region; }
long CRegion::LastResult() const { return lastResult; }

unsigned char CRegion::RectRegion(const CiRect& r) {
    // The old region is deleted only once the new one exists, so a failed call keeps the previous
    // region.
    HRGN n = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    if (!n) return 0;
    if (region) DeleteObject(region);
    region = n;
    valid = 1;
    return 1;
}

unsigned char CRegion::RoundRegion(const CiRect& r) {
    HRGN n = CreateEllipticRgn(r.left, r.top, r.right, r.bottom);
    if (!n) return 0;
    if (region) DeleteObject(region);
    region = n;
    valid = 1;
    return 1;
}

unsigned char CRegion::Copy(const CRegion* other) {
    if (!region || !other || !other->region) return 0;
    // RGN_COPY writes into this object's existing handle, so its handle stays the same.
    return CombineRgn(region, other->region, nullptr, RGN_COPY) != ERROR ? 1 : 0;
}

unsigned char CRegion::CheckRgnError() {
    // GDI's ERROR is 0. After a failed combination this object's region is replaced by an empty
    // one and 0 is returned; any other result returns 1 and leaves it alone.
    if (lastResult != 0) return 1;
    HRGN n = CreateRectRgn(0, 0, 0, 0);
    if (region) DeleteObject(region);
    region = n;
    valid = n ? 1 : 0;
    return 0;
}

unsigned char CRegion::Combine(const CRegion* other, CRegion* result, int mode) {
    // The result is written into result's region when one is given, otherwise into this object's
    // own region; a missing handle counts as a failed combination.
    HRGN dest = result ? result->region : region;
    if (!dest || !region || !other || !other->region)
        lastResult = 0;
    else
        lastResult = CombineRgn(dest, region, other->region, mode);
    return CheckRgnError();
}

unsigned char CRegion::Union(const CRegion* o, CRegion* r) { return Combine(o, r, RGN_OR); }
unsigned char CRegion::Intersection(const CRegion* o, CRegion* r) { return Combine(o, r, RGN_AND); }
unsigned char CRegion::Difference(const CRegion* o, CRegion* r) { return Combine(o, r, RGN_DIFF); }
unsigned char CRegion::XOR(const CRegion* o, CRegion* r) { return Combine(o, r, RGN_XOR); }

unsigned char CRegion::Equal(const CRegion* other) const {
    if (!region || !other || !other->region) return 0;
    return EqualRgn(region, other->region) ? 1 : 0;
}

unsigned char CRegion::Intersects(const CiRect& r) const {
    if (!region) return 0;
    RECT w = {r.left, r.top, r.right, r.bottom};
    // Nonzero when any part of the rectangle lies inside the region.
    return RectInRegion(region, &w) ? 1 : 0;
}

unsigned char CRegion::Encloses(const C2iVector& p) const {
    if (!region) return 0;
    return PtInRegion(region, p.x, p.y) ? 1 : 0;
}
